// One keystroke of a patient search over 100,000 patients whose roster is
// already built (the repository keeps it between keystrokes), on two cores:
// - the repository's first page of a search, 50 rows: more than the patient
//   search dialog asks for (21 at most). The booking form's patient sheet
//   pages its own roster instead, timed in booking_bench. Goal: under 2 ms.
// - the patient list's keystroke: every match with the counts of each
//   segment, through the list's state holder. Goal: under 16 ms (one frame).
// The baseline of both, interleaved: one plain pass over the same folded
// names testing each for the folded query, with nothing else of the search.
#include <benchmark/benchmark.h>
#include "bench_goal.h"
#include "bench_patients.h"
#include "core/utils/search_text.h"
#include "data/patients/offline_patient_tag_repository.h"
#include "presentation/features/patients/patient_list_state.h"

namespace qiv::bench {
namespace {

constexpr int kRoster = 100000;
const QString kQueries[] = {QStringLiteral("ali"),    QStringLiteral("علي"),  QStringLiteral("کریمی"),
                            QStringLiteral("sara m"), QStringLiteral("0912"), QStringLiteral("xyzq")};

struct SearchWorld {
  BenchDevice device;
  QStringList folded;  // first and last name of each patient, folded
  SearchWorld() {
    device.fillRoster(kRoster);
    for (const Patient& p : runTask(device.patients->getAllPatients()))
      folded.append(normalizeSearchText(p.firstName) + normalizeSearchText(p.lastName));
    runTask(device.patients->searchPatients(QStringLiteral("warm"), 1));
  }
  // The floor: a plain substring pass, stopping at `limit` when it is set.
  qsizetype plainPass(const QString& query, qsizetype limit) const {
    const QString q = normalizeSearchText(query);
    qsizetype found = 0;
    for (const QString& name : folded) {
      if (name.contains(q)) ++found;
      if (limit >= 0 && found >= limit) break;
    }
    return found;
  }
};

SearchWorld& world() {
  static SearchWorld w;
  return w;
}

void firstPage() {
  SearchWorld& w = world();
  int k = 0, j = 0;
  MatchCounts found;
  qsizetype rows = 0;
  const Paired paired = interleave(
      61,
      [&] {
        const QString& query = kQueries[k++ % 6];
        found.add(query, runTask(w.device.patients->searchPatients(query, 50)).size());
      },
      [&] { rows += w.plainPass(kQueries[j++ % 6], 50); });
  benchmark::DoNotOptimize(rows);
  // A full first page for each query the roster holds many of; its names are
  // Persian, so the Latin ones find no one.
  const bool right = found.are(
      {{kQueries[0], 0}, {kQueries[1], 50}, {kQueries[2], 50}, {kQueries[3], 0}, {kQueries[4], 50}, {kQueries[5], 0}});
  if (!right) qWarning("patient search: %s", qPrintable(found.text()));
  report({QStringLiteral("patient search first page, 100,000 patients (%1)").arg(found.text()), millis(paired.subject),
          millis(paired.baseline), ratioText(paired.ratio), QStringLiteral("< 2 ms on two cores, full pages"),
          paired.subject.median < 0.002 && right});
}
QIV_BENCH_GOAL(firstPage);

void listKeystroke() {
  SearchWorld& w = world();
  OfflinePatientTagRepository tags(*w.device.db, *w.device.engine, w.device.session, *w.device.permissions);
  PatientListBloc list(QString(), *w.device.patients, tags);
  list.loadPatients();
  while (list.state().kind != PatientListState::Kind::loaded)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  int k = 0, j = 0;
  MatchCounts found;
  qsizetype rows = 0;
  const Paired paired = interleave(
      31,
      [&] {
        const QString& query = kQueries[k++ % 6];
        list.searchPatients(query);
        found.add(query, list.state().patients.size());
      },
      [&] { rows += w.plainPass(kQueries[j++ % 6], -1); });
  benchmark::DoNotOptimize(rows);
  // Every match of the roster: its names hold each Persian query this often, and every phone 0912.
  const bool right = found.are({{kQueries[0], 0},
                                {kQueries[1], 15151},
                                {kQueries[2], 12124},
                                {kQueries[3], 0},
                                {kQueries[4], 90909},
                                {kQueries[5], 0}});
  if (!right) qWarning("patient list: %s", qPrintable(found.text()));
  report({QStringLiteral("patient list keystroke, 100,000 patients (%1)").arg(found.text()), millis(paired.subject),
          millis(paired.baseline), ratioText(paired.ratio), QStringLiteral("< 16 ms on two cores, every match listed"),
          paired.subject.median < 0.016 && right});
}
QIV_BENCH_GOAL(listKeystroke);

}  // namespace
}  // namespace qiv::bench
