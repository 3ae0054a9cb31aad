#pragma once

#include "domain/clinical_notes/dot_phrases.h"

#include <QDialog>
#include <QWidget>
#include <functional>

namespace qiv {

class AppTextField;
class DetailHeader;
class PrimaryButton;
class RecordListView;
class TextEditingController;
template <typename Record>
class RecordListModel;

// Creates or edits one macro: the trigger (normalised, written left to right)
// and the text it expands to. Accepting needs both.
class MacroDialog : public QDialog {
  Q_OBJECT
 public:
  // `editing`: the macro changed in place; else a new one, from `start` when given.
  MacroDialog(QWidget* context, std::optional<DotPhraseMacro> editing,
              std::optional<QPair<QString, QString>> start = std::nullopt, std::function<QString()> newId = {});

  AppTextField* triggerField() const { return trigger_; }
  AppTextField* expansionField() const { return expansion_; }
  TextEditingController* trigger() const { return triggerText_; }
  TextEditingController* expansion() const { return expansionText_; }
  // Set once Save accepted the texts.
  const std::optional<DotPhraseMacro>& macro() const { return result_; }
  void submit();

 private:
  std::optional<DotPhraseMacro> editing_;
  std::function<QString()> newId_;
  TextEditingController* triggerText_;
  TextEditingController* expansionText_;
  AppTextField* trigger_;
  AppTextField* expansion_;
  std::optional<DotPhraseMacro> result_;
};

// One line of the macros page: a heading, a note, a clinic macro or a built-in phrase.
struct MacroListItem {
  enum class Kind { heading, note, macro, builtIn };
  Kind kind = Kind::note;
  QString key;
  QString title;
  QString text;
  std::optional<DotPhraseMacro> macro;
  friend bool operator==(const MacroListItem&, const MacroListItem&) = default;
};

// The clinic's own dot phrases: listed newest first and kept live (macros
// pulled from other devices appear at once), created, edited and deleted
// (with Undo); a built-in phrase starts a new macro of the same token.
class DotPhraseMacrosPage : public QWidget {
  Q_OBJECT
 public:
  explicit DotPhraseMacrosPage(DotPhraseMacroRepository& macros, std::function<QString()> newId = {},
                               QWidget* parent = nullptr);
  ~DotPhraseMacrosPage() override;

  RecordListView* list() const { return list_; }
  const QList<MacroListItem>& items() const;
  PrimaryButton* newMacroButton() const { return newMacro_; }
  // The dialog while it is open.
  MacroDialog* dialog() const { return dialog_; }

  // Opens the dialog (on a macro, from a built-in, or empty) and saves what it returns.
  QCoro::Task<> edit(std::optional<DotPhraseMacro> macro, std::optional<QPair<QString, QString>> start);
  QCoro::Task<> remove(DotPhraseMacro macro);
  void activate(const QString& key);
  void deleteAt(const QString& key);

 protected:
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void render();
  void relabel();

  DotPhraseMacroRepository& macros_;
  std::function<QString()> newId_;
  std::unique_ptr<ValueWatch<QList<DotPhraseMacro>>> watch_;
  DetailHeader* header_;
  RecordListView* list_;
  RecordListModel<MacroListItem>* model_;
  PrimaryButton* newMacro_;
  MacroDialog* dialog_ = nullptr;
};

}  // namespace qiv
