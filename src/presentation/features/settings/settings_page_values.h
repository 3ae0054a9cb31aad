#pragma once

#include "domain/entities/clinic_member.h"
#include "domain/entities/clinic_settings.h"
#include "presentation/features/settings/settings_page_id.h"
#include "uikit/theme/display_settings.h"

#include <QList>
#include <QLocale>
#include <QString>
#include <optional>

namespace qiv {

class AppLocalizations;
struct SettingsServices;

// What this device shows of its own settings: its language and look.
struct SettingsDeviceLook {
  QLocale language;
  ThemeModeSetting themeMode = ThemeModeSetting::system;
  double textScale = 1.0;
};

// The one-line summary of a page's current value on the settings home; none
// when the page has nothing to say (or the service that knows is not here).
std::optional<QString> settingsPageValue(const AppLocalizations& texts, SettingsPageId page,
                                         const QList<Provider>& providers, const ClinicSettings& settings,
                                         const SettingsServices* services, const SettingsDeviceLook& look);
// "08:00–19:00", or "08:00–13:00, 14:00–19:00" with a break.
QString dayHoursSummary(const ClinicSettings& settings, bool persian);
// Runs of working days in the week order of the interface ("Mon–Wed, Sat");
// `everyDay` for none or all seven.
QString weekdaysSummary(const QList<int>& days, const QString& everyDay, bool persian);

}  // namespace qiv
