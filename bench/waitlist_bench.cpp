// The waitlist's two busy paths, each against a plain pass over the same data
// interleaved in the same run:
// - a waitlist of 2,000 requests read again after a pull burst that wrote 500
//   of them: the page's read and its grid rebuilt by request id (the kept
//   cards stay, the changed ones take their new texts), against a plain read
//   of the same 2,000 rows. The burst itself must give exactly one reload.
// - the request editor's patient search on every keystroke of a typed name
//   over a roster of 20,000 patients, into its model/view list, against the
//   patient repository's search alone for the same keystrokes.
#include "data/appointments/offline_appointment_request_repository.h"
#include "data/local/connection.h"
#include "data/local/tables/appointment_requests_table.h"
#include "presentation/features/waitlist/request_editor.h"
#include "presentation/features/waitlist/waitlist_page.h"
#include "uikit/fields/app_text_field.h"

#include "bench_goal.h"
#include "bench_patients.h"
#include "data/sync/live_tables.h"

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>

namespace qiv::bench {
namespace {

constexpr int kRequests = 2000;
constexpr int kBurst = 500;
constexpr int kRoster = 20000;

// A pulled row of request i; `round` changes its reason.
Json pulledRequest(const QString& clinic, int i, int round) {
  // Patients whose number is a multiple of 11 are archived in the bench roster.
  const int patient = i + i / 10 + 1;
  const QString at = QStringLiteral("2026-12-%1T08:00:00Z").arg(1 + i % 28, 2, 10, QLatin1Char('0'));
  return Json{{"id", QStringLiteral("req-%1").arg(i)},
              {"clinic_id", clinic},
              {"patient_id", QStringLiteral("r-%1").arg(patient)},
              {"reason", QStringLiteral("Check-up %1/%2").arg(i).arg(round)},
              {"preferred_window", i % 4 == 0 ? "morning" : "any"},
              {"priority", i % 9 == 0 ? "urgent" : "normal"},
              {"status", "waiting"},
              {"source", "staff"},
              {"created_at", at},
              {"updated_at", QStringLiteral("2026-12-30T%1:00:00Z").arg(round % 24, 2, 10, QLatin1Char('0'))},
              {"deleted", false}};
}

void applyBurst(BenchDevice& d, int first, int count, int round) {
  QList<Json> rows;
  for (int i = first; i < first + count; ++i) rows << pulledRequest(d.session.clinicId, i, round);
  d.run([rows](Connection& c) {
    c.transaction([&rows](Connection& t) {
      for (const Json& row : rows) OfflineAppointmentRequestRepository::applyRemote(t, row);
    });
    return 0;
  });
}

// Runs the event loop until the page has finished `loads` reads.
bool waitLoads(WaitlistPage& page, int loads) {
  QElapsedTimer clock;
  clock.start();
  while (page.loadsDone() < loads && clock.elapsed() < 60000)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  return page.loadsDone() >= loads;
}

void spinFor(int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

// Goal: a pull of 500 requests shows on the open 2,000-card waitlist within
// 150 ms of its one reload (a tenth of a second more than the table watch's
// quiet time), and within 25x a plain read of the rows.
void waitlistReloadAfterABurst() {
  BenchDevice d;
  d.fillRoster(kRequests + kRequests / 10 + 10);
  applyBurst(d, 0, kRequests, 0);
  OfflineAppointmentRequestRepository requests(*d.db, *d.engine, d.session, *d.permissions);

  // The watch gives one read for the whole burst.
  WaitlistPageDeps watched;
  watched.requests = &requests;
  watched.db = d.db.get();
  watched.canSchedule = [] { return true; };
  int readsForTheBurst = 0;
  {
    WaitlistPage page(watched, std::nullopt);
    page.resize(1920, 1080);
    page.show();
    waitLoads(page, 1);
    const int before = page.loadsDone();
    const LiveTables* watch = page.findChild<LiveTables*>();
    if (!watch) qFatal("the waitlist page does not watch its tables");
    applyBurst(d, 0, kBurst, 1);
    // The burst's notices, the watch's quiet period and the read it gave: over
    // once a read has ended, the watch waits for nothing and the store is idle.
    if (!spinUntil([&] { return page.loadsDone() > before && !watch->pending() && d.db->unitsInFlight() == 0; }))
      qFatal("the waitlist page never read the burst");
    readsForTheBurst = page.loadsDone() - before;
  }

  // The timed read: the burst lands between rounds, untimed.
  WaitlistPageDeps deps = watched;
  deps.db = nullptr;
  WaitlistPage page(deps, std::nullopt);
  page.resize(1920, 1080);
  page.show();
  waitLoads(page, 1);
  spinFor(200);
  int round = 2;
  const Paired paired = interleave(
      15,
      [&] {
        const int loads = page.loadsDone();
        page.reload();
        waitLoads(page, loads + 1);
        // The grid's layout and the paint of what the window shows belong to the reload.
        QCoreApplication::sendPostedEvents();
        page.repaint();
      },
      [&] {
        benchmark::DoNotOptimize(d.run([](Connection& c) {
          return c.selectRows<AppointmentRequestsTable>(
              QStringLiteral("WHERE deleted = 0 AND status = 'waiting' ORDER BY created_at"));
        }));
      },
      [&] {
        applyBurst(d, (round * 37) % (kRequests - kBurst), kBurst, round);
        ++round;
        QCoreApplication::processEvents();
      });
  const bool shown = page.shownIds().size() == kRequests;
  report({QStringLiteral("waitlist of 2,000 read again after a pull of 500"), millis(paired.subject),
          millis(paired.baseline), ratioText(paired.ratio),
          QStringLiteral("< 150 ms, < 25x, one read per burst (%1), all shown").arg(readsForTheBurst),
          paired.subject.median < 0.150 && paired.ratio.median < 25 && readsForTheBurst == 1 && shown});
}
QIV_BENCH_GOAL(waitlistReloadAfterABurst);

// Goal: each keystroke's search, its kept statuses and the list's rows within
// 16 ms (a frame), and within 2x the repository's search alone.
void requestEditorSearchPerKeystroke() {
  BenchDevice d;
  d.fillRoster(kRoster);
  OfflineAppointmentRequestRepository requests(*d.db, *d.engine, d.session, *d.permissions);
  RequestEditorDeps deps;
  deps.requests = &requests;
  deps.patients = d.patients.get();
  RequestEditor editor(deps, std::nullopt, std::nullopt, nullptr);
  editor.resize(560, 760);
  editor.show();
  const QString typed = QStringLiteral("Sara Miller 12");
  const int keys = int(typed.size());
  // The roster is read once, then cached, as it is when the sheet opens.
  runTask(d.patients->searchPatients(QStringLiteral("warm")));
  const Paired paired = interleave(
      9,
      [&] {
        for (int k = 1; k <= keys; ++k) runTask(editor.runSearch(typed.left(k)));
      },
      [&] {
        for (int k = 1; k <= keys; ++k) benchmark::DoNotOptimize(runTask(d.patients->searchPatients(typed.left(k))));
      });
  const Spread perKey{paired.subject.min / keys, paired.subject.median / keys, paired.subject.max / keys};
  const Spread basePerKey{paired.baseline.min / keys, paired.baseline.median / keys, paired.baseline.max / keys};
  report({QStringLiteral("request editor search per keystroke, 20,000 patients"), millis(perKey), millis(basePerKey),
          ratioText(paired.ratio), QStringLiteral("< 16 ms, < 2x"), perKey.median < 0.016 && paired.ratio.median < 2});
}
QIV_BENCH_GOAL(requestEditorSearchPerKeystroke);

}  // namespace
}  // namespace qiv::bench
