#include "l10n/alert_localizations.h"

#include "core/settings/preferences.h"
#include "l10n/app_localizations.h"

#include <QLocale>
#include <exception>

namespace qiv {

namespace {

// The first stored language; none when neither key holds a text.
QString storedLanguage(const Preferences& prefs) {
  for (const char* key : {"app_locale", "clinic_default_locale"}) {
    const auto value = prefs.getString(QString::fromLatin1(key));
    if (value && !value->trimmed().isEmpty()) return value->trimmed();
  }
  return {};
}

}  // namespace

const AppLocalizations& currentAlertLocalizations(const Preferences& prefs) {
  const QLocale english(QLocale::English);
  QString code;
  try {
    code = storedLanguage(prefs);
  } catch (const std::exception&) {
    return lookupAppLocalizations(english);
  }
  // "fa" and "fa_IR" are Persian; "de", "en_GB" and anything unreadable read as English.
  const QLocale chosen(code);
  return lookupAppLocalizations(!code.isEmpty() && chosen.language() == QLocale::Persian ? QLocale(QLocale::Persian)
                                                                                         : english);
}

}  // namespace qiv
