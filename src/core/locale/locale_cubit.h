#pragma once

#include <QCoro/QCoroTask>
#include <QLocale>
#include <QObject>
#include <QStringList>
#include <optional>

namespace qiv {

class Preferences;

// The interface language: "en" or "fa", a language code alone. The user's
// choice is kept under "app_locale"; a clinic's default language, mirrored
// under "clinic_default_locale", only applies at a start without a choice.
class LocaleCubit : public QObject {
  Q_OBJECT
 public:
  static constexpr const char* kAppLocaleKey = "app_locale";
  static constexpr const char* kClinicDefaultKey = "clinic_default_locale";

  LocaleCubit(Preferences& prefs, const QLocale& initial, QObject* parent = nullptr);

  const QLocale& state() const { return state_; }
  QString languageCode() const { return codeOf(state_); }
  bool isPersian() const { return languageCode() == QLatin1String("fa"); }

  // Stores the choice (also when it is the language in use) and then, when the
  // language differs, switches to it. A refused write fails with
  // PreferencesException and changes nothing.
  QCoro::Task<> setLocale(QLocale locale);

  // "en", "fa", in this order.
  static const QStringList& supportedCodes();
  // The language code in its current form ("iw" reads "he"); empty for none.
  static QString codeOf(const QLocale& locale);
  static QString canonicalCode(const QString& code);
  // The first value: the stored choice, else the clinic's default, else
  // firstRunLocale. A stored value counts only when it is exactly "en" or "fa".
  static QLocale initial(const Preferences& prefs, const QStringList& systemLocales);
  // The first of the system's languages that is English or Persian; Persian
  // when there is none.
  static QLocale firstRunLocale(const QStringList& systemLocales);
  // `initial` with the system's current preferred languages; for code without
  // a screen at hand (crash facts, service wiring). An unreadable store counts
  // as one without stored values.
  static QLocale current(const Preferences& prefs);
  // The clinic's new default language to offer after a settings save, or none.
  static std::optional<QString> clinicSwitchOffer(const std::optional<QString>& newDefault,
                                                  const std::optional<QString>& oldDefault, const QString& current);

 Q_SIGNALS:
  void stateChanged(const QLocale& locale);

 private:
  Preferences& prefs_;
  QLocale state_;
};

// The name of a supported language in that language: "English", "فارسی".
QString ownLanguageName(const QLocale& locale);

}  // namespace qiv
