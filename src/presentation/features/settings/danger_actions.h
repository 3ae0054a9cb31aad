#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QString>
#include <functional>
#include <optional>

#include "uikit/icons/app_icon.h"

class QLineEdit;

namespace qiv {

class OrvaneButton;
class ThemedLabel;

// The word a destructive settings action is confirmed with: "DELETE", or
// "حذف" in Persian.
QString typedConfirmWord(bool fa);
// Trimmed and upper-cased, the text is the word.
bool typedConfirmMatches(const QString& typed, bool fa);
// "To confirm, type “DELETE”" and its Persian form.
QString typedConfirmLabel(bool fa);

// An outlined button whose label takes the danger colour, in every look.
OrvaneButton* dangerButton(const QString& label, std::function<void()> action, std::optional<AppIconKind> icon,
                           QWidget* parent);

// A destructive action in the settings: its title, what it does, and an
// outlined button in the danger colour (a spinner instead while busy).
class DangerRow : public QWidget {
  Q_OBJECT

 public:
  DangerRow(const QString& title, const QString& body, const QString& buttonLabel, std::function<void()> action,
            QWidget* parent = nullptr);
  void setBusy(bool busy);
  OrvaneButton* button() const { return button_; }

 private:
  OrvaneButton* button_;
};

// Asks before a destructive action; its action is enabled only once the
// confirm word is typed.
class TypedConfirmDialog : public QDialog {
  Q_OBJECT

 public:
  TypedConfirmDialog(const QString& title, const QString& body, const QString& confirmLabel, QWidget* parent);
  QLineEdit* field() const { return field_; }
  OrvaneButton* confirmButton() const { return confirm_; }
  // True confirmed, false cancelled, none dismissed (or gone).
  static QCoro::Task<std::optional<bool>> ask(QWidget* over, QString title, QString body, QString confirmLabel);

 private:
  void refresh();
  bool fa() const;

  QLineEdit* field_;
  OrvaneButton* confirm_;
};

}  // namespace qiv
