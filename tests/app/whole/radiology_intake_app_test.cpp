// A radiology page's state holder built through the app's own wiring: the
// composition root's factory over the real store, the film write check, the
// object storage of the local backend and sync. A picked picture becomes a
// film whose file is uploaded and whose record reaches the clinic's backend;
// while the clinic's cloud storage is full, the sync status says so.

#include "core/di/service_registry.h"
#include "core/locale/locale_cubit.h"
#include "data/sync/pending_upload_retrier.h"
#include "data/sync/sync_engine.h"
#include "domain/imaging/radiograph_repository.h"
#include "domain/patients/patient_repository.h"
#include "presentation/features/radiology/radiology_cubit.h"
#include "presentation/features/radiology/radiology_intake_hub.h"
#include "presentation/features/shell/app_root.h"
#include "presentation/features/sync_status/sync_status_button.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QFile>
#include <QImage>

namespace qiv::test {
namespace {

// Takes a drawn picture through the page's state holder twice, once with room in the cloud and
// once without. Each test waits for an active patient, makes the holder, loads it and resumes
// intake before it ingests, because the holder starts suspended. The first follows the film from
// the holder's state to the local repository, then to the backend's row and stored bytes. The
// second sets a one-byte quota before ingesting, so the film is saved here but gets no remote URL.
// Work that ends later is polled with waitUntil, and both tests close the holder before the app
// goes.
QByteArray pickedPicture() {
  QImage image(320, 240, QImage::Format_RGB32);
  image.fill(Qt::gray);
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG");
  return out;
}

TEST(RadiologyIntakeApp, APickedPictureBecomesAnUploadedFilmOnTheClinicsBackend) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("dentist")));
  ASSERT_TRUE(app.waitForSession());
  ServiceRegistry& registry = app.registry();
  QString patientId;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    // The isEmpty() test keeps the first active patient, so later ones do not replace it; a round
    // that finds none is simply repeated.
    for (const Patient& p : runTask(registry.get<PatientRepository>().getAllPatients()))
      if (p.status == u"active" && patientId.isEmpty()) patientId = p.id;
    return !patientId.isEmpty();
  }));

  std::unique_ptr<RadiologyCubit> page = registry.get<RadiologyCubitFactory>().make(patientId);
  // make() alone registers the page with the hub, before load() is called.
  EXPECT_EQ(registry.get<RadiologyIntakeHub>().topPage(), page.get());
  page->load();
  // The patient is dereferenced on the next line, so the end of loading alone is not enough to go
  // on.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !page->state().loading && page->state().patient; }));
  EXPECT_EQ(page->state().patient->id, patientId);
  EXPECT_TRUE(page->intakeSuspended());
  // A dentist of the demo clinic may write this patient's films.
  runTask(page->resumeIntake());
  EXPECT_FALSE(page->intakeSuspended());

  const int before = int(page->state().items.size());
  const QByteArray picture = pickedPicture();
  // "Saved" speaks of the local save only. The list in the state and the remote URL may follow
  // later, so each gets its own wait.
  const IngestResult result = runTask(page->ingest(picture, QStringLiteral(".jpg"), CaptureOrigin::file,
                                                   RadiographType::periapical, {QStringLiteral("scan.jpg")}));
  ASSERT_EQ(result.outcome, IngestOutcome::saved);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->state().items.size() == before + 1; }));
  RadiographRepository& films = registry.get<RadiographRepository>();
  std::optional<Radiograph> film;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const Radiograph& f : runTask(films.getRadiographsForPatient(patientId)))
      if (f.remoteUrl) film = f;
    return film.has_value();
  }));
  EXPECT_EQ(film->source, QStringLiteral("import"));
  ASSERT_TRUE(film->localPath);
  EXPECT_TRUE(QFile::exists(*film->localPath));

  SyncEngine& sync = registry.get<SyncEngine>();
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    // Each round asks for a sync and compares the URL, not just the row's presence: a row sent
    // before the upload finished would lack it.
    runTask(sync.syncNow());
    const auto row = app.backend().row(QStringLiteral("radiographs"), film->id);
    return row && row->value("remote_url", std::string()) == film->remoteUrl->toStdString();
  }));
  // The film went up once: the page's own upload and the pending-upload
  // retrier did not both send it, leaving an object nothing points at.
  EXPECT_EQ(app.backend().storedObjectsHolding(picture), 1);
  // The whole content is compared, so the picture must arrive as it was picked, without being
  // encoded again.
  EXPECT_EQ(app.backend().storedObject(*film->remoteUrl), picture);
  runTask(page->close());
  // The page object still exists here, so it is close() and not its destructor that takes it off
  // the hub.
  EXPECT_EQ(registry.get<RadiologyIntakeHub>().topPage(), nullptr);
}

TEST(RadiologyIntakeApp, AFilmTheFullCloudStorageRefusedStaysHereAndTheSyncStatusSaysWhy) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("dentist")));
  ASSERT_TRUE(app.waitForSplashDone());
  // The button's text is compared in English at the end, so the language is fixed first.
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
  ServiceRegistry& registry = app.registry();
  QString patientId;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const Patient& p : runTask(registry.get<PatientRepository>().getAllPatients()))
      if (p.status == u"active" && patientId.isEmpty()) patientId = p.id;
    return !patientId.isEmpty();
  }));
  std::unique_ptr<RadiologyCubit> page = registry.get<RadiologyCubitFactory>().make(patientId);
  page->load();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !page->state().loading && page->state().patient; }));
  runTask(page->resumeIntake());

  // One byte is less than any JPEG, so this film cannot fit.
  app.backend().setStorageQuota(qint64(1));
  const IngestResult result = runTask(page->ingest(pickedPicture(), QStringLiteral(".jpg"), CaptureOrigin::file,
                                                   RadiographType::periapical, {QStringLiteral("full.jpg")}));
  ASSERT_EQ(result.outcome, IngestOutcome::saved);
  runTask(registry.get<PendingUploadRetrier>().runOnce());
  SyncEngine& sync = registry.get<SyncEngine>();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return sync.snapshot().storageFull; }));
  // The loop covers every film of the patient, so ones there before this test must have no remote
  // URL either.
  for (const Radiograph& f : runTask(registry.get<RadiographRepository>().getRadiographsForPatient(patientId)))
    EXPECT_FALSE(f.remoteUrl) << f.id.toStdString();
  auto* button = app.appWindow()->findChild<SyncStatusButton*>();
  ASSERT_TRUE(button);
  // The engine's snapshot can change before the button does, hence a second wait.
  EXPECT_TRUE(AppHarness::waitUntil([&] { return button->text() == u"Cloud storage full"; }))
      << button->text().toStdString();
  app.backend().setStorageQuota(std::nullopt);
  runTask(page->close());
}

}  // namespace
}  // namespace qiv::test
