#pragma once

#include "presentation/features/settings/settings_page_id.h"
#include "uikit/icons/app_icon.h"

#include <QList>
#include <QString>
#include <optional>

namespace qiv {

class AppLocalizations;

// The sections of the settings home, in their order.
enum class SettingsGroup { thisDevice, clinic, teamDevices, dataHelp };

// What the signed-in member may see of the settings, taken afresh for each layout.
struct SettingsAccess {
  // May change the clinic's settings.
  bool clinic = false;
  bool team = false;
  bool devices = false;
  // "My schedule" has something to show.
  bool mySchedule = false;
  friend bool operator==(const SettingsAccess&, const SettingsAccess&) = default;
};

// Every page, in list order.
const QList<SettingsPageId>& allSettingsPages();
// The page's word in its route and the value kept as the last page.
QString settingsPageSlug(SettingsPageId page);
SettingsGroup settingsPageGroup(SettingsPageId page);
// A screen of its own that opening the page pushes instead of a page view.
std::optional<QString> settingsPageOwnRoute(SettingsPageId page);
// The own route, else "/admin/clinic/" and the slug.
QString settingsPageRoute(SettingsPageId page);
// The page of a slug that has no route of its own; none otherwise.
std::optional<SettingsPageId> settingsPageBySlug(const std::optional<QString>& slug);
// The page of an old settings section name ("reminders", "schedule", ...).
std::optional<SettingsPageId> settingsPageFromLegacySection(const std::optional<QString>& section);
QString settingsPageTitle(const AppLocalizations& texts, SettingsPageId page);
QString settingsGroupTitle(const AppLocalizations& texts, SettingsGroup group);
AppIconKind settingsPageIcon(SettingsPageId page);
bool settingsPageVisible(SettingsPageId page, const SettingsAccess& access);
QList<SettingsPageId> visibleSettingsPages(const SettingsAccess& access);

}  // namespace qiv
