#pragma once

namespace qiv {

class AppLocalizations;
class Preferences;

// The texts of what the app says outside any screen (desktop notifications
// of reminders and alerts): the language the member chose on this device
// ("app_locale"), else the clinic's default language
// ("clinic_default_locale"), else English. A language other than English or
// Persian, and a store that cannot be read, give English; never fails.
const AppLocalizations& currentAlertLocalizations(const Preferences& prefs);

}  // namespace qiv
