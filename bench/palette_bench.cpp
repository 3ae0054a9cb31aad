// One keystroke in the command palette over 50,000 patients in the encrypted
// store, as the palette runs it: the typed text, the member's commands ranked,
// the patient repository asked for the first page and the count of all
// matches, the state handed to the page. The goal: under 8 ms on two cores (half a
// frame). The baseline, interleaved: the repository's plain first page of the
// same query, what the patient list's search runs for the same keystroke.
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
  qsizetype rows = 0;
  const Paired paired = interleave(
      41,
      [&] {
        palette.setQuery(kQueries[k++ % 4]);
        // Enter runs the waiting search at once instead of after the pause.
        runTask(palette.enter());
        rows += palette.state().patients.size();
        palette.unfocus();
      },
      [&] { rows += runTask(device.patients->searchPatients(kQueries[j++ % 4], PaletteRules::kPatientRows)).size(); });
  report({QStringLiteral("palette keystroke, 50,000 patients"), millis(paired.subject), millis(paired.baseline),
          ratioText(paired.ratio), QStringLiteral("< 8 ms on two cores"), paired.subject.median < 0.008});
}
QIV_BENCH_GOAL(paletteKeystroke);

}  // namespace
}  // namespace qiv::bench
