#pragma once

#include "domain/entities/clinic_member.h"
#include "presentation/features/settings/settings_page_id.h"

#include <QList>
#include <QString>
#include <optional>

namespace qiv {

class AppLocalizations;
struct SettingsContext;

// One thing the settings search can find: a page, or an entry on it.
struct SettingsSearchItem {
  SettingsPageId page = SettingsPageId::languageDisplay;
  // The line shown, in the interface language.
  QString title;
  // Titles and keywords in both languages.
  QString searchText;
  // The entry to reveal; none for a page.
  std::optional<QString> anchor;
};

// The items of the given pages (the visible ones), each page before its
// entries; entries of a page with a screen of its own are not searched.
QList<SettingsSearchItem> settingsSearchItems(const AppLocalizations& texts, const QList<SettingsPageId>& pages,
                                              const SettingsContext& context);
// Items whose folded title starts with the folded query, then those whose
// title holds it, then those whose search text holds it; each in item order.
QList<SettingsSearchItem> searchSettings(const QList<SettingsSearchItem>& items, const QString& query);
// The route that opens a found item: its page, and the entry to reveal on it.
QString settingsItemRoute(const SettingsSearchItem& item);

}  // namespace qiv
