// Files through the app's own wiring: what a screen saved on this device goes
// up to the clinic's storage, and stored images come back down, against the
// local backend and the real store.

#include "app/session/session_services.h"
#include "app/startup/startup_fixture.h"
#include "backend/backend_client.h"
#include "data/documents/document_storage.h"
#include "data/local/app_database.h"
#include "data/local/connection.h"
#include "data/sync/pending_upload_retrier.h"
#include "data/sync/sync_engine.h"
#include "domain/consents/consent_repository.h"
#include "domain/documents/patient_document_repository.h"
#include "presentation/features/documents/stored_files.h"
#include "support/qstring_printer.h"
#include "uikit/remote/r2_image.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QTest>

namespace qiv::test {
namespace {

class AppFilesTest : public StartupFixture {
 protected:
  void SetUp() override {
    StartupFixture::SetUp();
    ASSERT_TRUE(workingDir_.isValid());
    formerWorkingDir_ = QDir::currentPath();
    // The app started from a folder that holds folders named like the app's own.
    ASSERT_TRUE(QDir::setCurrent(workingDir_.path()));
    ASSERT_EQ(boot(), nullptr);
    runTask(registry().get<BackendClient>().auth().signInWithPassword(clinicA_.email, clinicA_.password));
    SessionServices& services = registry().get<SessionServices>();
    ASSERT_TRUE(waitUntil([&] { return services.sessionClinic() == clinicA_.clinicId && !services.isStarting(); }))
        << AppLogger::recentLines().join(u'\n').toStdString();
  }
  void TearDown() override {
    QDir::setCurrent(formerWorkingDir_);
    StartupFixture::TearDown();
  }

  // One pass of the app's retrier; a pass that the session started runs first.
  PendingUploadPass uploadPass() {
    PendingUploadRetrier& retrier = registry().get<PendingUploadRetrier>();
    PendingUploadPass pass;
    EXPECT_TRUE(waitUntil([&] {
      pass = runTask(retrier.runOnce());
      return pass.skipped != QStringLiteral("running");
    })) << "the session's pass never ended";
    return pass;
  }
  std::optional<PatientDocument> document(const QString& id) {
    for (const PatientDocument& d :
         runTask(registry().get<PatientDocumentRepository>().getDocumentsForPatient(QStringLiteral("patient-1"))))
      if (d.id == id) return d;
    return std::nullopt;
  }
  std::optional<Consent> consent(const QString& id) {
    for (const Consent& c :
         runTask(registry().get<ConsentRepository>().getConsentsForPatient(QStringLiteral("patient-1"))))
      if (c.id == id) return c;
    return std::nullopt;
  }
  static PatientDocument newDocument(const QString& id, const QString& path) {
    return PatientDocument{.id = id,
                           .patientId = QStringLiteral("patient-1"),
                           .title = id,
                           .category = DocumentCategory::other,
                           .fileName = id + QStringLiteral(".pdf"),
                           .localPath = path,
                           .remoteUrl = std::nullopt,
                           .createdAt = DateTime::now()};
  }

  QTemporaryDir workingDir_;
  QString formerWorkingDir_;
};

// A document added on this device and a consent signature whose first upload
// failed both wait in the app's folders under the support folder; the app's
// retrier sends them and links them. A file in a folder of the same name
// under the working directory is no file of the app's and stays put.
TEST_F(AppFilesTest, FilesSavedOnThisDeviceGoUpAndOnlyThoseOfTheAppsFolders) {
  // The test runs the passes itself: none after the session's syncs.
  registry().get<PendingUploadRetrier>().stop();
  const QString added = DocumentStorage::saveBytes("%PDF-added", QStringLiteral("pdf"));
  ASSERT_TRUE(added.startsWith(supportPath() + u'/')) << added.toStdString();
  runTask(registry().get<PatientDocumentRepository>().saveDocument(newDocument(QStringLiteral("added"), added)));

  const QString signature = saveAppFile(QStringLiteral("radiographs"), "PNG-signature", QStringLiteral("png"));
  runTask(registry().get<ConsentRepository>().saveConsent(Consent{.id = QStringLiteral("signed"),
                                                                  .patientId = QStringLiteral("patient-1"),
                                                                  .type = ConsentType::treatment,
                                                                  .title = QStringLiteral("Treatment consent"),
                                                                  .body = QStringLiteral("I consent."),
                                                                  .status = QStringLiteral("signed"),
                                                                  .signedAt = DateTime::now(),
                                                                  .signaturePath = signature,
                                                                  .createdAt = DateTime::now()},
                                                          std::nullopt));

  ASSERT_TRUE(QDir(workingDir_.path()).mkpath(QStringLiteral("documents")));
  const QString stray = QDir(workingDir_.path()).filePath(QStringLiteral("documents/stray.pdf"));
  {
    QFile file(stray);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("%PDF-stray");
  }
  runTask(registry().get<PatientDocumentRepository>().saveDocument(newDocument(QStringLiteral("stray"), stray)));

  // The sync sheet counts the two of the app's files as waiting, not the stray one.
  runTask(registry().get<PendingUploadRetrier>().publishWaiting());
  EXPECT_EQ(registry().get<SyncEngine>().snapshot().filesWaiting, 2);

  const PendingUploadPass pass = uploadPass();
  EXPECT_EQ(pass.uploaded, 2) << pass.toString().toStdString();
  EXPECT_EQ(pass.failed, 0) << pass.toString().toStdString();
  ASSERT_TRUE(document(QStringLiteral("added")));
  EXPECT_TRUE(document(QStringLiteral("added"))->remoteUrl.has_value());
  ASSERT_TRUE(consent(QStringLiteral("signed")));
  EXPECT_TRUE(consent(QStringLiteral("signed"))->signatureUrl.has_value());
  ASSERT_TRUE(document(QStringLiteral("stray")));
  EXPECT_FALSE(document(QStringLiteral("stray"))->remoteUrl.has_value());
  // Once the links have gone out with their rows, nothing waits.
  EXPECT_TRUE(waitUntil([&] {
    runTask(registry().get<PendingUploadRetrier>().publishWaiting());
    return registry().get<SyncEngine>().snapshot().filesWaiting == 0;
  })) << registry().get<SyncEngine>().snapshot().filesWaiting;
}

// With the session's retrier running, a document and a consent signature
// saved on this device go up and are linked at once, not at the next full
// sync, and the sync status counts them until they are up.
TEST_F(AppFilesTest, FilesSavedOnThisDeviceGoUpWithoutWaitingForASync) {
  SyncEngine& engine = registry().get<SyncEngine>();
  ASSERT_TRUE(waitUntil([&] { return engine.snapshot().lastSyncedAt.has_value(); }));
  const std::optional<DateTime> synced = engine.snapshot().lastSyncedAt;
  QList<int> waiting;
  QObject watch;  // the counting ends with this test
  QObject::connect(&engine.status(), &SyncStatus::changed, &watch,
                   [&waiting](const SyncSnapshot& s) { waiting.append(s.filesWaiting); });

  const QString added = DocumentStorage::saveBytes("%PDF-added", QStringLiteral("pdf"));
  runTask(registry().get<PatientDocumentRepository>().saveDocument(newDocument(QStringLiteral("added"), added)));
  const QString signature = saveAppFile(QStringLiteral("documents"), "PNG-signature", QStringLiteral("png"));
  runTask(registry().get<ConsentRepository>().saveConsent(Consent{.id = QStringLiteral("signed"),
                                                                  .patientId = QStringLiteral("patient-1"),
                                                                  .type = ConsentType::treatment,
                                                                  .title = QStringLiteral("Treatment consent"),
                                                                  .body = QStringLiteral("I consent."),
                                                                  .status = QStringLiteral("signed"),
                                                                  .signedAt = DateTime::now(),
                                                                  .signaturePath = signature,
                                                                  .createdAt = DateTime::now()},
                                                          std::nullopt));

  ASSERT_TRUE(waitUntil([&] {
    const auto d = document(QStringLiteral("added"));
    const auto c = consent(QStringLiteral("signed"));
    return d && d->remoteUrl && c && c->signatureUrl && engine.snapshot().filesWaiting == 0;
  })) << "files waiting: "
      << engine.snapshot().filesWaiting;
  EXPECT_EQ(engine.snapshot().lastSyncedAt, synced) << "a full sync ran meanwhile: the test proves nothing";
  EXPECT_TRUE(waiting.contains(1) || waiting.contains(2)) << "the files were never counted as waiting";
}

// An image kept in the clinic's storage loads by its stored reference, as an
// avatar, a document or a signature does on a device that did not make it.
TEST_F(AppFilesTest, AStoredImageLoadsThroughTheStoragesSignedAddress) {
  QImage picture(8, 8, QImage::Format_RGB32);
  picture.fill(Qt::darkCyan);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(picture.save(&buffer, "PNG"));
  const QString reference = runTask(registry().get<ObjectFileStore>().uploadBytes(png, QStringLiteral(".png")));

  R2Image image(reference, R2Image::Fit::contain, 64, 64);
  image.show();
  ASSERT_TRUE(
      waitUntil([&] { return image.phase() == R2Image::Phase::shown || image.phase() == R2Image::Phase::failed; }));
  EXPECT_EQ(image.phase(), R2Image::Phase::shown);
}

}  // namespace
}  // namespace qiv::test
