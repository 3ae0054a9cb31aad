#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;

namespace qiv {

class AppTextField;
class OrvaneButton;
class TextEditingController;

struct SettingTagEditorOptions {
  std::optional<QString> label;
  QStringList tags;
  bool enabled = true;
  // Gets the whole new list after an add or a removal; the caller stores it.
  std::function<void(const QStringList&)> onChanged;
  // The display text of a value; the value itself without one.
  std::function<QString(const QString&)> optionLabel;
  // Given when the caller needs the typed text (to save it when the page is
  // left); without one the editor keeps its own.
  TextEditingController* controller = nullptr;
  // The last chip cannot be removed (a clinic keeps at least one chair).
  bool keepOne = false;
};

// Edits a list setting as chips: one removable chip per value, in order, in
// rows that wrap, and a field with an "Add" button below them.
class SettingTagEditor : public QWidget {
  Q_OBJECT
 public:
  explicit SettingTagEditor(SettingTagEditorOptions options, QWidget* parent = nullptr);

  void setTags(const QStringList& tags);
  const QStringList& tags() const { return options_.tags; }
  void setEditorEnabled(bool enabled);

  // Adds the typed text as a chip when it passes; a blank input is only cleared.
  void add();

  AppTextField* input() const { return input_; }
  OrvaneButton* addButton() const { return addButton_; }
  // The remove buttons of the chips now offered, in chip order.
  QList<QAbstractButton*> removeButtons() const;
  QStringList shownChips() const;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void rebuildChips();
  void showTypedProblem();
  void retranslate();
  void remove(const QString& value);
  QString typed() const;

  SettingTagEditorOptions options_;
  QPointer<TextEditingController> controller_;
  QLabel* label_ = nullptr;
  QWidget* chipArea_ = nullptr;
  QWidget* inputRow_ = nullptr;
  AppTextField* input_ = nullptr;
  OrvaneButton* addButton_ = nullptr;
};

}  // namespace qiv
