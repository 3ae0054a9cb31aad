// Films through the app's own wiring: the composition root's film store on
// the real store, a second device of the clinic over the same local backend
// that saves a film and writes its note while this app draws a length on
// it, the patient timeline's radiograph row, and the write check.

#include "core/di/service_registry.h"
#include "data/imaging/film_write_check.h"
#include "data/imaging/offline_radiograph_repository.h"
#include "data/imaging/radiograph_renderer.h"
#include "data/imaging/radiograph_storage.h"
#include "data/local/app_database.h"
#include "data/local/tables/radiographs_table.h"
#include "data/sync/sync_clock.h"
#include "data/sync/sync_engine.h"
#include "domain/imaging/radiograph_mount_repository.h"
#include "domain/imaging/radiograph_repository.h"
#include "domain/patients/patient_repository.h"
#include "presentation/features/radiology/viewer/radiograph_viewer_cubit.h"
#include "presentation/features/timeline/patient_timeline_page.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/dicom_film.h"
#include "support/qstring_printer.h"
#include "support/synced_device.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

namespace qiv::test {
namespace {

// The other chair: a dentist with a store of their own.
class FilmChairDevice : public SyncedDevice {
 public:
  FilmChairDevice(const QString& storePath, BackendStandIn& standIn, const BackendStandIn::Account& member)
      : SyncedDevice(storePath, standIn, member, UserRole::dentist) {
    session.isProvider = true;
    session.bumpRevision();
    films = std::make_unique<OfflineRadiographRepository>(*db, *engine, session, *permissions);
  }
  ~FilmChairDevice() override {
    stop();
    films.reset();
  }
  std::unique_ptr<OfflineRadiographRepository> films;
};

std::optional<TimelineEvent> filmEntry(PatientTimelinePage* page) {
  for (const TimelineListItem& item : page->items())
    if (item.event && item.event->key.startsWith(QStringLiteral("radiographs"))) return item.event;
  return std::nullopt;
}

TEST(RadiologyStoreApp, AFilmSavedOnOneDeviceReachesTheOtherAndBothDevicesKeepBothEdits) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("dentist")));
  ASSERT_TRUE(app.waitForSession());
  ServiceRegistry& registry = app.registry();
  SyncEngine& sync = registry.get<SyncEngine>();
  RadiographRepository& films = registry.get<RadiographRepository>();
  ASSERT_TRUE(registry.isRegistered<RadiographMountRepository>());
  QString patientId;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const Patient& p : runTask(registry.get<PatientRepository>().getAllPatients()))
      if (p.status == u"active" && patientId.isEmpty()) patientId = p.id;
    return !patientId.isEmpty();
  }));
  // A dentist of the demo clinic may change this patient's films.
  EXPECT_FALSE(runTask(registry.get<FilmWriteCheck>().blockerForPatient(patientId)));

  // Saved at the other chair, with its picture already uploaded.
  QTemporaryDir dir;
  const auto member =
      app.backend().addMember(app.demoClinicId(), QStringLiteral("films@clinic.test"), QStringLiteral("films-pass-1"),
                              QStringLiteral("dentist"), QStringLiteral("Dr Rahimi"));
  auto chair = std::make_unique<FilmChairDevice>(dir.filePath(QStringLiteral("chair.db")), app.backend(), member);
  Radiograph film;
  film.id = QStringLiteral("film-from-chair");
  film.patientId = patientId;
  film.type = RadiographType::panoramic;
  film.localPath = QStringLiteral("/chair/films/pano.png");
  film.remoteUrl = QStringLiteral("films/pano.png");
  film.source = QStringLiteral("twain");
  film.captureDate = SyncClock::now().truncatedToSeconds();
  runTask(chair->films->saveRadiograph(film));
  chair->sync();

  // This app pulls it; its timeline lists the day's radiograph.
  runTask(sync.syncNow());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return runTask(films.getRadiograph(film.id)).has_value(); }));
  const Radiograph here = *runTask(films.getRadiograph(film.id));
  EXPECT_EQ(here.localPath, std::nullopt);  // the chair's path is the chair's own
  EXPECT_EQ(here.remoteUrl, "films/pano.png");
  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patientId + QStringLiteral("/timeline")));
  auto* timeline = app.pageAs<PatientTimelinePage>();
  ASSERT_TRUE(timeline);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return filmEntry(timeline).has_value(); }));
  const auto entry = *filmEntry(timeline);
  EXPECT_TRUE(entry.title == u"Radiograph" || entry.title == u"رادیوگرافی") << entry.title.toStdString();
  EXPECT_TRUE(entry.subtitle.contains(QStringLiteral("Panoramic")) ||
              entry.subtitle.contains(QStringLiteral("پانورامیک")))
      << entry.subtitle.toStdString();
  app.shootEveryLook(QStringLiteral("radiology"), QStringLiteral("timeline_film"));

  // A note at the chair and a length here, at the same time.
  ASSERT_TRUE(runTask(chair->films->saveNote(film.id, QStringLiteral("impacted 38"))));
  ASSERT_TRUE(runTask(films.saveAnnotations(film.id, QStringLiteral("[{\"kind\":\"length\"}]"))));
  chair->sync();
  runTask(sync.syncNow());
  chair->sync();
  const auto mine = runTask(films.getRadiograph(film.id));
  const auto theirs = runTask(chair->films->getRadiograph(film.id));
  ASSERT_TRUE(mine && theirs);
  for (const Radiograph& f : {*mine, *theirs}) {
    EXPECT_EQ(f.note, "impacted 38");
    EXPECT_EQ(f.annotations, "[{\"kind\":\"length\"}]");
  }
  EXPECT_EQ(chair->outboxCount(), 0);
  chair.reset();
}

// The viewer's state holder over the app's own renderer and film store, on a
// 16-bit film, while the other chair adds an angle to it.
TEST(RadiologyStoreApp, TheViewerKeepsEveryEditMadeHereAndTheAngleDrawnAtTheOtherChair) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("dentist")));
  ASSERT_TRUE(app.waitForSession());
  ServiceRegistry& registry = app.registry();
  SyncEngine& sync = registry.get<SyncEngine>();
  RadiographRepository& films = registry.get<RadiographRepository>();
  QString patientId;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const Patient& p : runTask(registry.get<PatientRepository>().getAllPatients()))
      if (p.status == u"active" && patientId.isEmpty()) patientId = p.id;
    return !patientId.isEmpty();
  }));

  Radiograph film;
  film.id = QStringLiteral("film-16-bit");
  film.patientId = patientId;
  film.source = QStringLiteral("dicom");
  film.captureDate = SyncClock::now().truncatedToSeconds();
  film.localPath = RadiographStorage().saveBytes(
      nativeDicomFilm(600, 400, [](int x, int y) { return std::uint16_t(300 + x * 5 + (y % 50) * 3); }),
      QStringLiteral("dcm"));
  runTask(films.saveRadiograph(film));
  runTask(sync.syncNow());

  QTemporaryDir dir;
  const auto member =
      app.backend().addMember(app.demoClinicId(), QStringLiteral("angles@clinic.test"), QStringLiteral("angles-pass-1"),
                              QStringLiteral("dentist"), QStringLiteral("Dr Karimi"));
  auto chair = std::make_unique<FilmChairDevice>(dir.filePath(QStringLiteral("chair.db")), app.backend(), member);
  chair->sync();
  ASSERT_TRUE(runTask(chair->films->getRadiograph(film.id)));

  RadiographViewerCubit viewer(true, *runTask(films.getRadiograph(film.id)),
                               RadiographViewerDeps{registry.get<RadiographRenderer>(), films, nullptr, true});
  runTask(viewer.load());
  ASSERT_TRUE(viewer.isSixteenBit());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !viewer.state().frame.isNull(); }));
  for (int i = 0; i < 30; ++i) viewer.setWindow(300 + i * 10, 3000 - i * 20);
  viewer.rotateClockwise();
  viewer.setTool(ViewerTool::length);
  viewer.dragStart({0.2, 0.2});
  viewer.dragUpdate({0.7, 0.6});
  viewer.dragEnd(4);
  ASSERT_EQ(viewer.state().annotations.size(), 1);

  // Meanwhile the other chair draws an angle; this app pulls it while its own edits wait.
  const ImageAnnotation angle =
      ImageAnnotation::angle(QStringLiteral("angle-there"), {0.1, 0.5}, {0.3, 0.3}, {0.5, 0.5});
  ASSERT_TRUE(runTask(chair->films->saveAnnotations(film.id, encodeAnnotations({angle}))));
  chair->sync();
  runTask(sync.syncNow());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return viewer.state().annotations.size() == 2; }));

  // Closed within the save delay: everything is written, and both devices end with all of it.
  runTask(viewer.close());
  runTask(sync.syncNow());
  chair->sync();
  for (const std::optional<Radiograph>& f :
       {runTask(films.getRadiograph(film.id)), runTask(chair->films->getRadiograph(film.id))}) {
    ASSERT_TRUE(f);
    EXPECT_EQ(decodeAnnotations(f->annotations).size(), 2);
    const ImageAdjustments stored = ImageAdjustments::decode(f->imageEdits.value_or(QString()));
    EXPECT_EQ(stored.windowLow, 590);
    EXPECT_EQ(stored.windowHigh, 2420);
    EXPECT_EQ(stored.rotation, ImageRotation::r90);
  }
  chair.reset();
}

}  // namespace
}  // namespace qiv::test
