// Films and stored files across two devices of the demo clinic, through the
// app's own wiring: a film that device A (a dentist's client of the local
// backend) imported and uploaded is shown by this device's renderer from its
// signed link, a fresh store and no file of it here; cut off from the
// backend, the film gives nothing (its tile shows a placeholder). Documents
// and prescription photos still go up and open through the same client.

#include "backend/backend_client.h"
#include "core/di/service_registry.h"
#include "data/imaging/object_file_store.h"
#include "data/imaging/r2_storage_datasource.h"
#include "data/imaging/radiograph_renderer.h"
#include "data/imaging/radiograph_storage.h"
#include "presentation/features/prescription/rx_attachment_service.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/dicom_film.h"
#include "support/qstring_printer.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>

namespace qiv::test {
namespace {

// Device A: its own client of the clinic's backend, signed in as the dentist.
class FilmDevice {
 public:
  explicit FilmDevice(AppHarness& app) {
    BackendConfig config;
    config.baseUrl = app.backend().baseUrl();
    config.anonKey = app.backend().anonKey();
    client_ = std::make_unique<BackendClient>(config, nullptr);
    const auto& user = app.demoUser(QStringLiteral("dentist"));
    runTask(client_->auth().signInWithPassword(user.username + app.backend().syntheticDomain(), user.password));
    storage_ = std::make_unique<R2StorageDatasource>(*client_);
  }
  // Uploads the film as the workspace does once it is saved on the device.
  QString upload(const QByteArray& bytes) { return runTask(storage_->uploadImageBytes(bytes, QStringLiteral(".dcm"))); }

 private:
  std::unique_ptr<BackendClient> client_;
  std::unique_ptr<R2StorageDatasource> storage_;
};

QByteArray photo(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG");
  return out;
}

TEST(WholeAppFilms, AFilmUploadedOnAnotherDeviceIsShownHereFromItsSignedLink) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner"))) << app.location().toStdString();
  ServiceRegistry& registry = app.registry();
  // One client: the object store of documents and photos is the film storage.
  ASSERT_TRUE(registry.isRegistered<R2StorageDatasource>());
  EXPECT_EQ(&registry.get<ObjectFileStore>(), static_cast<ObjectFileStore*>(&registry.get<R2StorageDatasource>()));
  RadiographRenderer& renderer = registry.get<RadiographRenderer>();
  EXPECT_EQ(&registry.get<RadiographRenderer>(), &renderer);

  FilmDevice deviceA(app);
  Radiograph film;
  film.id = QStringLiteral("film-from-a");
  film.source = QStringLiteral("dicom");
  film.type = RadiographType::periapical;
  // Device A's own path: no such file on this device.
  film.localPath = RadiographStorage::folder() + QStringLiteral("/0e9c2a1e-0000-4000-8000-000000000001.dcm");
  film.remoteUrl = deviceA.upload(nativeDicomFilm(1200, 900, [](int x, int y) {
    return std::uint16_t(500 + (x * 3000) / 1200 + ((x / 100 + y / 100) % 2) * 300);
  }));

  const RasterPtr thumb = runTask(renderer.thumbnail(film));
  ASSERT_TRUE(thumb);
  EXPECT_EQ(std::pair(thumb->width(), thumb->height()), std::pair(384, 288));
  const QString shots = testBuildDir() + QStringLiteral("/../shots");
  QDir().mkpath(shots);
  RadiographRenderer::toUiImage(thumb).save(shots + QStringLiteral("/film_from_another_device.png"));
  const RasterPtr whole = runTask(renderer.sourceRaster(film));
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->width(), 1200);

  // Another film once the backend is out of reach: nothing, so the tile shows its placeholder.
  Radiograph unreachable = film;
  unreachable.id = QStringLiteral("film-offline");
  unreachable.remoteUrl = deviceA.upload(nativeDicomFilm(64, 64, [](int x, int) { return std::uint16_t(x * 60); }));
  app.stopBackend();
  EXPECT_EQ(runTask(renderer.thumbnail(unreachable), std::chrono::seconds(60)), nullptr);
  ASSERT_TRUE(app.startBackend());

  // Documents and prescription photos still go up and open through it.
  ObjectFileStore& files = registry.get<ObjectFileStore>();
  const QString letter = runTask(files.uploadBytes("%PDF-1.4 referral", QStringLiteral("pdf")));
  const auto signedLetter = runTask(files.signedDownloadUrl(letter));
  ASSERT_TRUE(signedLetter);
  EXPECT_EQ(runTask(registry.get<BackendClient>().storage().download(QUrl(*signedLetter), std::chrono::seconds(10))),
            QByteArray("%PDF-1.4 referral"));
  RxAttachmentService rx(&files);
  const RxImage attached = runTask(rx.attach(photo(4000, 3000), QStringLiteral("jpg")), std::chrono::seconds(60));
  ASSERT_TRUE(attached.hasUrl());
  ASSERT_TRUE(QFile::remove(*attached.path));
  const auto shrunk = runTask(rx.bytesFor(attached));
  ASSERT_TRUE(shrunk);
  QImage read;
  ASSERT_TRUE(read.loadFromData(*shrunk));
  EXPECT_EQ(read.size(), QSize(1600, 1200));
  EXPECT_FALSE(shrunk->contains("Exif"));
}

}  // namespace
}  // namespace qiv::test
