// Typing into the settings search over the whole catalogue an owner sees (all
// fifteen pages, their hand-made entries and generated cards, titles and
// keywords in both languages), as the home runs it: the items built anew and
// searched on every keystroke, twenty keystrokes in English and twenty in
// Persian each round. The goal: a keystroke under 0.8 ms, the whole typed
// label found in each language (measured 0.28 ms, 0.21-0.34, release, cores
// 0-1, load about 23 on 15 cores: the goal is about 3 times that). The baseline, interleaved:
// a plain lower-case substring pass over the same texts of each language,
// prepared once, for the same keystrokes.
#include "bench_goal.h"
#include "l10n/app_localizations.h"
#include "presentation/features/settings/settings_catalog.h"
#include "presentation/features/settings/settings_entries.h"
#include "presentation/features/settings/settings_search.h"
#include "presentation/features/settings/settings_services.h"

#include <QLocale>

namespace qiv::bench {
namespace {

// Well under a frame.
constexpr double kKeystrokeGoal = 0.0008;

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
  // Twenty keystrokes each, an English run over the English texts and a
  // Persian run over the Persian ones, on both sides every round.
  struct Run {
    const AppLocalizations& strings;
    QStringList keys;
    QStringList prepared;  // the baseline's texts, lower-cased once
  };
  Run runs[] = {{en, typingRun(QStringLiteral("reminder lead time (days)"), 20), {}},
                {fa, typingRun(QStringLiteral("فاصلهٔ یادآوری مراجعه (ماه)"), 20), {}}};
  for (Run& r : runs)
    for (const SettingsSearchItem& item : settingsSearchItems(r.strings, pages, context))
      r.prepared << (item.title + u' ' + item.searchText).toLower();
  const qsizetype items = runs[0].prepared.size();
  // Each side's matches of one round, keystroke by keystroke.
  QList<qsizetype> subjectFound, baselineFound;
  const Paired paired = interleave(
      21,
      [&] {
        subjectFound.clear();
        for (const Run& r : runs)
          for (const QString& query : r.keys)
            subjectFound << searchSettings(settingsSearchItems(r.strings, pages, context), query).size();
      },
      [&] {
        baselineFound.clear();
        for (const Run& r : runs)
          for (const QString& query : r.keys) {
            const QString q = query.toLower();
            qsizetype found = 0;
            for (const QString& text : r.prepared) found += text.contains(q) ? 1 : 0;
            baselineFound << found;
          }
      });
  // The whole typed label finds its setting in each language.
  const bool foundEach = subjectFound.size() == 40 && subjectFound[19] > 0 && subjectFound[39] > 0;
  if (!foundEach) qWarning("settings search: the typed label was not found in each language");
  const auto perKey = [](Spread s) {
    s.min /= 40;
    s.median /= 40;
    s.max /= 40;
    return s;
  };
  const Spread subjectKey = perKey(paired.subject);
  report({QStringLiteral("settings search keystroke, 15 pages, items rebuilt (%1 items)").arg(items),
          millis(subjectKey), millis(perKey(paired.baseline)), ratioText(paired.ratio),
          QStringLiteral("< %1 ms a keystroke, the typed label found").arg(kKeystrokeGoal * 1000),
          subjectKey.median < kKeystrokeGoal && foundEach});
}
QIV_BENCH_GOAL(settingsSearchKeystroke);

}  // namespace
}  // namespace qiv::bench
