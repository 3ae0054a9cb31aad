/*
 * Turns the visible settings pages and their entries into a flat list of items, ranks that list
 * against a typed query, and gives the route that opens a hit. Callers build the items first with
 * settingsSearchItems, pass them to searchSettings for each query, and hand a chosen item to
 * settingsItemRoute. The functions share no state, so the items need building again when the
 * language, the visible pages or the context changes.
 */
#include "presentation/features/settings/settings_search.h"

#include "core/utils/search_text.h"
#include "l10n/app_localizations.h"
#include "presentation/features/settings/settings_catalog.h"
#include "presentation/features/settings/settings_entries.h"

#include <QLocale>

namespace qiv {

QList<SettingsSearchItem> settingsSearchItems(const AppLocalizations& texts, const QList<SettingsPageId>& pages,
                                              const SettingsContext& context) {
  // The language that is not on screen, so a title typed in English is found in the Persian
  // interface and the reverse.
  const AppLocalizations& other = lookupAppLocalizations(
      texts.isPersian() ? QLocale(QLocale::English, QLocale::UnitedStates) : QLocale(QLocale::Persian, QLocale::Iran));
  QList<SettingsSearchItem> items;
  for (SettingsPageId page : pages) {
    const QString title = settingsPageTitle(texts, page);
    items.append({page, title, title + u' ' + settingsPageTitle(other, page), std::nullopt});
    if (settingsPageOwnRoute(page)) continue;
    for (const SettingsEntry& e : entriesOn(page, context)) {
      const QString own = e.title(texts);
      const QString keywords = e.keywords ? e.keywords(texts) : QString();
      const QString otherKeywords = e.keywords ? e.keywords(other) : QString();
      items.append({page, own, QStringList{own, e.title(other), keywords, otherKeywords}.join(u' '), e.id});
    }
  }
  return items;
}

QString settingsItemRoute(const SettingsSearchItem& item) {
  // A page with its own route opens there and any anchor is dropped.
  if (const auto own = settingsPageOwnRoute(item.page)) return *own;
  QString route = settingsPageRoute(item.page);
  if (item.anchor) route += QStringLiteral("?at=") + *item.anchor;
  return route;
}

QList<SettingsSearchItem> searchSettings(const QList<SettingsSearchItem>& items, const QString& query) {
  const QString q = normalizeSearchText(query);
  // Every title starts with an empty text, so without this return a blank query would list
  // everything.
  if (q.isEmpty()) return {};
  QList<SettingsSearchItem> ranks[3];
  for (const SettingsSearchItem& item : items) {
    const QString title = normalizeSearchText(item.title);
    // The else chain puts an item in one rank at most, so joining the ranks repeats none.
    if (title.startsWith(q)) ranks[0] << item;
    else if (title.contains(q)) ranks[1] << item;
    else if (normalizeSearchText(item.searchText).contains(q)) ranks[2] << item;
  }
  return ranks[0] + ranks[1] + ranks[2];
}

}  // namespace qiv
