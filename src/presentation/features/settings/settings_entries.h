#pragma once

#include "domain/entities/clinic_member.h"
#include "presentation/features/settings/settings_page_id.h"

#include <QList>
#include <QString>
#include <functional>

class QWidget;

namespace qiv {

class AppLocalizations;
class ClinicSettingsEditor;
class SettingsEditGuard;
struct SettingSpec;
struct SettingsServices;

// Where an entry stands on its page: above the generated cards, below them,
// or in the page's danger zone.
enum class SettingsPlace { before, after, danger };

// What a page hands to its entries.
struct SettingsContext {
  QList<Provider> providers;
  const SettingsServices* services = nullptr;
};

// What a settings shell hands to every card below it: its one editor and its
// one edit guard.
struct SettingsScope {
  // The interface language of the page.
  const AppLocalizations* texts = nullptr;
  ClinicSettingsEditor* editor = nullptr;
  SettingsEditGuard* guard = nullptr;
  const SettingsServices* services = nullptr;
};

// One card of a settings page, made by hand or generated from the schema.
struct SettingsEntry {
  QString id;
  SettingsPageId page = SettingsPageId::languageDisplay;
  SettingsPlace place = SettingsPlace::after;
  std::function<QString(const AppLocalizations&)> title;
  // Further words the search matches; empty for none.
  std::function<QString(const AppLocalizations&)> keywords;
  // Empty: always shown.
  std::function<bool(const SettingsContext&)> visible;
  std::function<QWidget*(const SettingsScope&, const SettingsContext&)> builder;
};

// The hand-made entries whose cards this build has, in page order.
const QList<SettingsEntry>& settingsEntries();
// The page's entries in display order: the shown entries placed before, the
// generated cards, the entries placed after, then the danger zone's.
QList<SettingsEntry> entriesOn(SettingsPageId page, const SettingsContext& context);
// The entry of one generated card (a setting, or the settings of one group).
SettingsEntry generatedEntry(const QList<SettingSpec>& specs);
// E-mail settings show only while patients are written to by e-mail.
bool generatedSettingShown(const SettingSpec& spec, const SettingsContext& context);
QList<QList<SettingSpec>> generatedCardsOn(SettingsPageId page);

}  // namespace qiv
