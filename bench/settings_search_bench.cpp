// Typing into the settings search over the whole catalogue an owner sees (all
// fifteen pages, their hand-made entries and generated cards, titles and
// keywords in both languages), as the home runs it: the items built anew and
// searched on every keystroke, twenty keystrokes in a row. The goal: a
// keystroke well under one frame (< 4 ms). The baseline, interleaved: a plain
// lower-case substring pass over the same texts, prepared once.
#include "bench_goal.h"
#include "l10n/app_localizations.h"
#include "presentation/features/settings/settings_catalog.h"
#include "presentation/features/settings/settings_entries.h"
#include "presentation/features/settings/settings_search.h"
#include "presentation/features/settings/settings_services.h"

#include <QLocale>

namespace qiv::bench {
namespace {

QStringList typingRun(const QString& text, int keystrokes) {
  QStringList out;
  for (int i = 1; i <= keystrokes; ++i) out << text.left(i);
  return out;
}

void settingsSearchKeystroke() {
  SettingsServices services;
  services.canSeeSurface = [](const QString&) { return true; };
  services.emailIsChannel = [] { return std::optional(true); };
  const SettingsContext context{{}, &services};
  const QList<SettingsPageId> pages = visibleSettingsPages({true, true, true, true});
  const AppLocalizations& en = lookupAppLocalizations(QLocale(QLocale::English, QLocale::UnitedStates));
  const AppLocalizations& fa = lookupAppLocalizations(QLocale(QLocale::Persian, QLocale::Iran));
  // Twenty keystrokes each: an English run and a Persian one.
  const QStringList english = typingRun(QStringLiteral("reminder lead time (days)"), 20);
  const QStringList persian = typingRun(QStringLiteral("فاصلهٔ یادآوری مراجعه (ماه)"), 20);
  QStringList prepared;
  for (const SettingsSearchItem& item : settingsSearchItems(en, pages, context))
    prepared << (item.title + u' ' + item.searchText).toLower();
  qsizetype found = 0;
  int run = 0;
  const Paired paired = interleave(
      21,
      [&] {
        const bool persianRun = run++ % 2 == 1;
        for (const QString& query : persianRun ? persian : english)
          found += searchSettings(settingsSearchItems(persianRun ? fa : en, pages, context), query).size();
      },
      [&] {
        for (const QString& query : run % 2 == 1 ? persian : english) {
          const QString q = query.toLower();
          for (const QString& text : prepared) found += text.contains(q) ? 1 : 0;
        }
      });
  Spread perKey = paired.subject;
  perKey.min /= 20;
  perKey.median /= 20;
  perKey.max /= 20;
  Spread basePerKey = paired.baseline;
  basePerKey.min /= 20;
  basePerKey.median /= 20;
  basePerKey.max /= 20;
  report({QStringLiteral("settings search keystroke, 15 pages, items rebuilt (%1 items)").arg(prepared.size()),
          millis(perKey), millis(basePerKey), ratioText(paired.ratio), QStringLiteral("< 4 ms a keystroke"),
          perKey.median < 0.004 && found > 0});
}
QIV_BENCH_GOAL(settingsSearchKeystroke);

}  // namespace
}  // namespace qiv::bench
