/*
 * Holds the interface language and decides which one a start uses. The static functions reduce
 * locale names to bare language codes and choose among the stored choice, the clinic default and
 * the system's list; an instance then keeps the current locale and announces changes through
 * stateChanged. Stored text is matched exactly, while system names are first brought to canonical
 * form.
 */
#include "core/locale/locale_cubit.h"

#include "core/settings/preferences.h"

#include <QRegularExpression>

namespace qiv {

LocaleCubit::LocaleCubit(Preferences& prefs, const QLocale& initial, QObject* parent)
    : QObject(parent), prefs_(prefs), state_(QLocale(codeOf(initial))) {}

QCoro::Task<> LocaleCubit::setLocale(QLocale locale) {
  const QString code = codeOf(locale);
  // The write comes before the state change, so a failure leaves the language in use untouched and
  // emits nothing. Being thrown inside a coroutine, the exception reaches the caller when the task
  // is awaited.
  if (!prefs_.setString(QString::fromLatin1(kAppLocaleKey), code)) {
    throw PreferencesException("the language choice could not be stored");
  }
  if (code != languageCode()) {
    state_ = QLocale(code);
    Q_EMIT stateChanged(state_);
  }
  co_return;
}

const QStringList& LocaleCubit::supportedCodes() {
  static const QStringList codes{QStringLiteral("en"), QStringLiteral("fa")};
  return codes;
}

QString LocaleCubit::codeOf(const QLocale& locale) {
  if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage) return {};
  return QLocale::languageToCode(locale.language());
}

QString LocaleCubit::canonicalCode(const QString& code) {
  const QString trimmed = code.trimmed();
  if (trimmed.isEmpty()) return {};
  // The toolkit maps deprecated codes ("iw", "in") to their current ones.
  const QLocale locale(trimmed);
  const QString canonical = codeOf(locale);
  // For a name the toolkit maps to no language, the part before the first "-" or "_" is kept:
  // "qq_ZZ" gives "qq".
  return canonical.isEmpty() ? trimmed.section(QRegularExpression(QStringLiteral("[-_]")), 0, 0) : canonical;
}

namespace {
std::optional<QString> supportedStored(const Preferences& prefs, const char* key) {
  std::optional<QString> value;
  try {
    value = prefs.getString(QString::fromLatin1(key));
  } catch (const PreferencesException&) {
    return std::nullopt;
  }
  // An unreadable, absent or unsupported value all end as nothing, so the caller moves on to its
  // next source. "en-US" does not count here.
  if (value && LocaleCubit::supportedCodes().contains(*value)) return value;
  return std::nullopt;
}
}  // namespace

QLocale LocaleCubit::initial(const Preferences& prefs, const QStringList& systemLocales) {
  if (auto code = supportedStored(prefs, kAppLocaleKey)) return QLocale(*code);
  if (auto code = supportedStored(prefs, kClinicDefaultKey)) return QLocale(*code);
  return firstRunLocale(systemLocales);
}

QLocale LocaleCubit::firstRunLocale(const QStringList& systemLocales) {
  // The system's order decides, not that of supportedCodes(): "de-DE", "fa-IR", "en-US" gives
  // Persian.
  for (const QString& system : systemLocales) {
    const QString code = canonicalCode(system);
    for (const QString& supported : supportedCodes()) {
      if (code == supported) return QLocale(supported);
    }
  }
  return QLocale(QStringLiteral("fa"));
}

QLocale LocaleCubit::current(const Preferences& prefs) { return initial(prefs, QLocale::system().uiLanguages()); }

std::optional<QString> LocaleCubit::clinicSwitchOffer(const std::optional<QString>& newDefault,
                                                      const std::optional<QString>& oldDefault,
                                                      const QString& current) {
  const QString next = newDefault.value_or(QString()).trimmed();
  if (next.isEmpty()) return std::nullopt;
  // Saving settings without changing the default makes no offer. Going from "en" to "fa" while
  // "en" is in use offers "fa"; with "fa" already in use it offers nothing.
  if (next == oldDefault.value_or(QString()).trimmed()) return std::nullopt;
  if (!supportedCodes().contains(canonicalCode(next))) return std::nullopt;
  if (next == current) return std::nullopt;
  return next;
}

QString ownLanguageName(const QLocale& locale) {
  return LocaleCubit::codeOf(locale) == QLatin1String("fa") ? QStringLiteral("فارسی") : QStringLiteral("English");
}

}  // namespace qiv
