#pragma once

#include "core/errors/app_error_kind.h"

#include <QFrame>
#include <QStringList>
#include <exception>
#include <functional>

class QVBoxLayout;

namespace qiv {

class ThemedLabel;

// An editor's word, above its fields, that its save was refused because a
// value the member changed was changed on another device meanwhile: the
// sentence, then each such value as the store holds it now beside the
// member's, so the member can check it and save again. Hidden until shown.
class ChangedElsewhereNote : public QFrame {
  Q_OBJECT
 public:
  // The field's name a clash is shown under, in the language asked (empty:
  // the column's own name); how a value reads (none: its text, or the item's
  // own name). Both are asked again when the language changes.
  using FieldName = std::function<QString(const ColumnClash&, bool persian)>;
  using ValueText = std::function<QString(const ColumnClash&, const Json& value)>;

  explicit ChangedElsewhereNote(QWidget* parent = nullptr);

  // Shows the refusal `error` holds; false (and hidden) when it holds another failure.
  bool showFor(const std::exception_ptr& error, FieldName name = {}, ValueText text = {});
  void showFor(const ChangedElsewhereRefused& refusal, FieldName name = {}, ValueText text = {});
  void clear();
  // The lines shown under the sentence, one per value.
  const QStringList& lines() const { return lines_; }
  QString sentence() const;

  // How a stored value reads by default: text as it is, a list item by its
  // name, nothing as "(empty)".
  static QString plainText(const Json& value, bool persian);
  // One value of a clash as the editor shows it: as `text` reads it (else
  // plainText), in the screen's digits.
  static QString shownValue(const ColumnClash& clash, const Json& value, bool persian, const ValueText& text = {});
  // The line of one refused value: its field, the value now, the member's.
  static QString lineOf(const ColumnClash& clash, bool persian, const FieldName& name = {}, const ValueText& text = {});

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void retranslate();
  bool fa() const;

  ThemedLabel* title_;
  QVBoxLayout* rows_;
  QStringList lines_;
  std::vector<ColumnClash> shown_;
  FieldName name_;
  ValueText text_;
};

// Where an editor is a dialog gone by the time its save is refused: the same
// words as a notice over `context` (the sentence, then one line per value).
// False, and nothing shown, when `error` is no ChangedElsewhereRefused.
bool showChangedElsewhere(QWidget* context, const std::exception_ptr& error,
                          const ChangedElsewhereNote::FieldName& name = {},
                          const ChangedElsewhereNote::ValueText& text = {});

}  // namespace qiv
