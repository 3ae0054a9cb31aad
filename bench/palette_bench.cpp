// One keystroke in the command palette over 50,000 patients in the encrypted
// store, as the palette runs it: the typed text, the member's commands ranked,
// the patient repository asked for the first page and the count of all
// matches, the state handed to the page. The goal: under 8 ms on two cores (half a
// frame). The baseline, interleaved: the repository's plain first page of the
// same query, what the patient list's search runs for the same keystroke.
#include <benchmark/benchmark.h>
#include "bench_goal.h"
#include "bench_patients.h"
#include "data/access/access.h"
#include "presentation/features/navigation/command_palette_model.h"

namespace qiv::bench {
namespace {

constexpr int kRoster = 50000;
const QString kQueries[] = {QStringLiteral("کریم"), QStringLiteral("sara"), QStringLiteral("0912"),
                            QStringLiteral("ع")};

void paletteKeystroke() {
  BenchDevice device;
  device.fillRoster(kRoster);
  Access access(*device.permissions);
  CommandPaletteServices services;
  services.access = &access;
  services.isAdmin = [] { return true; };
  services.pickPatients = [&device](QString query, qsizetype limit) {
    return device.patients->pickPatients(query, limit);
  };
  CommandPaletteModel palette(services, false);
  // The roster is built once, when the first search of a session needs it.
  runTask(device.patients->searchPatients(QStringLiteral("warm"), 1));
  int k = 0, j = 0;
  MatchCounts shown;
  qsizetype rows = 0;
  const Paired paired = interleave(
      41,
      [&] {
        const QString& query = kQueries[k++ % 4];
        palette.setQuery(query);
        // Enter runs the waiting search at once instead of after the pause.
        runTask(palette.enter());
        shown.add(query, palette.state().patients.size());
        palette.unfocus();
      },
      [&] { rows += runTask(device.patients->searchPatients(kQueries[j++ % 4], PaletteRules::kPatientRows)).size(); });
  benchmark::DoNotOptimize(rows);
  // The roster's names are Persian: a Latin name finds no one, the rest fill the palette's rows.
  const qsizetype rowsShown = PaletteRules::kPatientRows;
  const bool full =
      shown.are({{kQueries[0], rowsShown}, {kQueries[1], 0}, {kQueries[2], rowsShown}, {kQueries[3], rowsShown}});
  if (!full) qWarning("palette: rows short: %s", qPrintable(shown.text()));
  report({QStringLiteral("palette keystroke, 50,000 patients (%1)").arg(shown.text()), millis(paired.subject),
          millis(paired.baseline), ratioText(paired.ratio), QStringLiteral("< 8 ms on two cores, every row shown"),
          paired.subject.median < 0.008 && full});
}
QIV_BENCH_GOAL(paletteKeystroke);

}  // namespace
}  // namespace qiv::bench
