// What the film store costs where users wait for it, on the real encrypted store:
// - a pulled page of 1,000 films into a store of 20,000, while 200 of the
//   page's films have a column save of this device queued: the film handler
//   merges those 200 around their queued columns. Baseline: the same page
//   through a handler that leaves films with a queued change alone (the
//   engine then skips them, as it does for other tables). Goal: at most 1.3x.
// - 100 annotation saves, each its own unit (the row read, the rights asked,
//   the column written with its queued change and audit entry). Baseline: the
//   same 100 writes as plain UPDATE statements, each queued with its change
//   and audit entry. Goal: at most 1.3x.

#include "bench_goal.h"
#include "bench_patients.h"
#include "core/utils/sync_date.h"
#include "data/imaging/offline_radiograph_repository.h"
#include "data/local/tables/radiographs_table.h"
#include "data/sync/pulled_rows.h"
#include "data/sync/sync_clock.h"

#include <benchmark/benchmark.h>

namespace qiv::bench {
namespace {

constexpr int kStoredFilms = 20000;
constexpr int kPage = 1000;
constexpr int kQueued = 200;

QString filmId(int i) { return QStringLiteral("film-%1").arg(i, 5, 10, QLatin1Char('0')); }

// The device's dentist, who may change every patient's films.
struct FilmBenchDevice : BenchDevice {
  std::unique_ptr<OfflineRadiographRepository> films;
  FilmBenchDevice() {
    session.role = UserRole::dentist;
    session.isProvider = true;
    session.bumpRevision();
    films = std::make_unique<OfflineRadiographRepository>(*db, *engine, session, *permissions);
    const DateTime stamp = SyncClock::now().truncatedToSeconds().subtract(std::chrono::hours(24));
    run([stamp, clinic = session.clinicId](Connection& c) {
      c.transaction([&](Connection& t) {
        for (int i = 0; i < kStoredFilms; ++i) {
          RadiographsCompanion row =
              RadiographsCompanion::insert(filmId(i), QStringLiteral("patient-%1").arg(i % 900),
                                           DateTime::utc(2024, 1, 1).add(std::chrono::minutes(i)), clinic, stamp);
          row.type = QStringLiteral("periapical");
          row.localPath = QStringLiteral("/films/%1.png").arg(i);
          row.remoteUrl = QStringLiteral("films/%1.png").arg(i);
          row.note = QStringLiteral("note %1").arg(i);
          row.annotations = QStringLiteral("[]");
          t.insert(row);
        }
      });
      return 0;
    });
  }
  ~FilmBenchDevice() {
    runTask(engine->dispose());
    films.reset();
  }
};

// The server's rows of the page, each stamped `round` seconds later than the one before.
std::vector<Json> pulledPage(const QString& clinic, int round) {
  std::vector<Json> rows;
  rows.reserve(kPage);
  const QString stamp = SyncDate::toIso(SyncClock::now().truncatedToSeconds().add(std::chrono::seconds(round)));
  for (int i = 0; i < kPage; ++i) {
    const int n = i * (kStoredFilms / kPage);
    rows.push_back(Json{{"id", filmId(n)},
                        {"patient_id", QStringLiteral("patient-%1").arg(n % 900)},
                        {"type", "bitewing"},
                        {"tooth_numbers", "16, 17"},
                        {"remote_url", QStringLiteral("films/%1.png").arg(n)},
                        {"source", "import"},
                        {"capture_date", "2024-03-04T10:00:00.000Z"},
                        {"note", QStringLiteral("round %1").arg(round)},
                        {"ai_findings", nullptr},
                        {"image_edits", nullptr},
                        {"annotations", "[{\"kind\":\"angle\"}]"},
                        {"pixel_spacing_mm", 0.04},
                        {"calibration_source", "dicom"},
                        {"clinic_id", clinic},
                        {"updated_at", stamp},
                        {"deleted", false},
                        {"patient_moved_at", nullptr}});
  }
  return rows;
}

void pullAroundQueuedColumns() {
  FilmBenchDevice device;
  // 200 films of the page with an annotation save queued here.
  for (int i = 0; i < kQueued; ++i)
    runTask(device.films->saveAnnotations(filmId(i * 5 * (kStoredFilms / kPage)),
                                          QStringLiteral("[{\"kind\":\"length\"}]")));
  SyncTableHandler& films = *device.engine->handlerFor(QStringLiteral("radiographs"));
  // Without the merge: rows of films with a queued change are the engine's to skip.
  FunctionSyncHandler plain(QStringLiteral("radiographs"), &OfflineRadiographRepository::applyRemote);
  int round = 0;
  int failures = 0;
  const auto apply = [&](SyncTableHandler& handler) {
    const std::vector<Json> rows = pulledPage(device.session.clinicId, ++round);
    std::vector<std::optional<QString>> ids;
    std::vector<size_t> indices;
    for (size_t i = 0; i < rows.size(); ++i) {
      ids.push_back(jsonOptString(rows[i], "id"));
      indices.push_back(i);
    }
    failures +=
        int(device
                .run([&](Connection& c) {
                  return c.transaction([&](Connection& t) { return applyPulledRows(t, handler, rows, ids, indices); });
                })
                .size());
  };
  const Paired paired = interleave(
      10, [&] { apply(films); }, [&] { apply(plain); });
  // The queued columns stayed, the others came in.
  const auto [kept, merged] = device.run([](Connection& c) {
    return std::pair(
        c.scalar(QStringLiteral("SELECT COUNT(*) FROM radiographs WHERE annotations LIKE '%length%'")).toInteger(),
        c.scalar(QStringLiteral("SELECT COUNT(*) FROM radiographs WHERE type = 'bitewing'")).toInteger());
  });
  const bool whole = failures == 0 && kept == kQueued && merged == kPage;
  report({QStringLiteral("pulled page of 1,000 films into 20,000, 200 with queued column saves"),
          millis(paired.subject), millis(paired.baseline), ratioText(paired.ratio),
          QStringLiteral("<= 1.3x the page without the merge"), whole && paired.ratio.median <= 1.3});
}
QIV_BENCH_GOAL(pullAroundQueuedColumns);

void annotationSaves() {
  FilmBenchDevice device;
  int subjectRound = 0;
  int baselineRound = 0;
  int written = 0;
  const Paired paired = interleave(
      10,
      [&] {
        ++subjectRound;
        for (int i = 0; i < 100; ++i)
          written += runTask(device.films->saveAnnotations(
              filmId(i), QStringLiteral("[{\"kind\":\"length\",\"round\":%1}]").arg(subjectRound)));
      },
      [&] {
        ++baselineRound;
        for (int i = 0; i < 100; ++i) {
          const QString id = filmId(100 + i);
          const QString text = QStringLiteral("[{\"kind\":\"length\",\"round\":%1}]").arg(baselineRound);
          const DateTime stamp = SyncClock::now().truncatedToSeconds();
          Json payload{{"id", id},
                       {"patient_id", QStringLiteral("patient-%1").arg((100 + i) % 900)},
                       {"clinic_id", device.session.clinicId},
                       {"source", "import"},
                       {"annotations", text},
                       {"updated_at", SyncDate::toIso(stamp)}};
          runTask(device.engine->enqueueUpsert(QStringLiteral("radiographs"), id, std::move(payload),
                                               [id, text, stamp](Connection& c) {
                                                 c.execute(QStringLiteral("UPDATE radiographs SET annotations = ?, "
                                                                          "updated_at = ? WHERE id = ?"),
                                                           {text, stamp.millisecondsSinceEpoch() / 1000, id});
                                               }));
        }
      },
      [&] { device.run([](Connection& c) { return c.execute(QStringLiteral("DELETE FROM outbox_entries")); }); });
  const bool whole = written == 100 * subjectRound;
  report({QStringLiteral("100 annotation saves, each its own unit"), millis(paired.subject), millis(paired.baseline),
          ratioText(paired.ratio), QStringLiteral("<= 1.3x plain updates queued the same way"),
          whole && paired.ratio.median <= 1.3});
}
QIV_BENCH_GOAL(annotationSaves);

}  // namespace
}  // namespace qiv::bench
