#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace qiv {

class LocaleCubit;

// A two-option English / Persian switch. Each option names its language in
// that language; the selected one sits on the brand colour and cannot be
// tapped. Without a change callback the toggle shows the choice and ignores
// taps. `onChanged` receives true when Persian was chosen.
class LanguageToggle : public QWidget {
  Q_OBJECT
  Q_PROPERTY(bool persian READ persian WRITE setPersian NOTIFY persianChanged)
 public:
  LanguageToggle(bool persian, std::function<void(bool persian)> onChanged = {}, bool large = false,
                 QWidget* parent = nullptr);

  bool persian() const { return persian_; }
  // Shows another choice without calling back (the bound holder changed).
  void setPersian(bool persian);
  // The option of a language code ("en", "fa"); also found by object name
  // "languageSwitch:<code>".
  QAbstractButton* option(const QString& code) const;

 Q_SIGNALS:
  void persianChanged(bool persian);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void retip();
  bool persian_;
  std::function<void(bool)> onChanged_;
  bool large_;
  QAbstractButton* english_;
  QAbstractButton* farsi_;
};

// The toggle bound to the language holder: shows its language and switches
// it (the sign-in pages place it in a corner). Without a holder it is an
// empty box of no size.
class LanguageSwitch : public QWidget {
  Q_OBJECT
 public:
  explicit LanguageSwitch(LocaleCubit* locale, QWidget* parent = nullptr);
  LanguageToggle* toggle() const { return toggle_; }

 private:
  QPointer<LocaleCubit> locale_;
  LanguageToggle* toggle_ = nullptr;
};

}  // namespace qiv
