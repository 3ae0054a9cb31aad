// Prescription photos against the local backend's object storage on
// 127.0.0.1: shrunk and stored on the device, uploaded, kept on the device
// when the storage is full or slow, and read back for the printed script.

#include "presentation/features/prescription/rx_attachment_service.h"
#include "core/utils/app_logger.h"
#include "data/documents/document_storage.h"
#include "data/imaging/r2_storage_datasource.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/rx_device_fixture.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

namespace qiv::test {
namespace {

QByteArray photoBytes(int w, int h, const char* format) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::darkMagenta);
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return out;
}

QSize sizeOf(const QByteArray& bytes) {
  QBuffer b;
  b.setData(bytes);
  b.open(QIODevice::ReadOnly);
  return QImageReader(&b).size();
}

bool loggedSince(int before, const QString& text) {
  const QStringList lines = AppLogger::recentLines();
  for (int i = before; i < lines.size(); ++i)
    if (lines[i].contains(text)) return true;
  return false;
}

TEST(RxAttachmentRulesTest, ExtensionsAndShrinking) {
  struct Case {
    const char* name;
    const char* extension;
  };
  const Case cases[] = {{"scan.JPG", "jpg"},    {"C:\\Users\\dr\\box.PnG", "png"},
                        {"noextension", "jpg"}, {"photo.heic", "heic"},
                        {"odd.jpeg~", "jpg"},   {"long.abcdef", "jpg"},
                        {"x.tar.webp", "webp"}};
  for (const Case& c : cases)
    EXPECT_EQ(RxAttachmentService::extensionOf(QString::fromUtf8(c.name)), QString::fromUtf8(c.extension)) << c.name;

  // Without a store the photo is kept on this device only: upright, at most
  // 1600 px, re-encoded as JPEG (a PNG too), and what is no picture as it came.
  RxAttachmentService local(nullptr);
  struct Shrunk {
    QByteArray bytes;
    const char* extension;
    QSize size;
    const char* stored;
  };
  const QByteArray heic(
      "\0\0\0\x18"
      "ftypheic",
      12);
  for (const Shrunk& c :
       {Shrunk{photoBytes(3200, 1200, "JPEG"), "jpg", {1600, 600}, "jpg"},
        Shrunk{photoBytes(900, 2400, "PNG"), "png", {600, 1600}, "jpg"},
        Shrunk{photoBytes(800, 600, "PNG"), ".png", {800, 600}, "jpg"}, Shrunk{heic, "heic", {}, "heic"}}) {
    const RxImage kept = runTask(local.attach(c.bytes, QString::fromLatin1(c.extension)));
    ASSERT_TRUE(kept.hasPath());
    EXPECT_TRUE(kept.path->endsWith(u'.' + QString::fromLatin1(c.stored))) << kept.path->toStdString();
    QFile file(*kept.path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    if (c.size.isValid()) {
      EXPECT_EQ(sizeOf(stored), c.size);
      EXPECT_TRUE(stored.startsWith("\xff\xd8\xff"));
    } else {
      EXPECT_EQ(stored, heic);
    }
  }
}

using RxAttachmentServiceTest = RxStoreFixture;

TEST_F(RxAttachmentServiceTest, UploadedKeptLocalWhenTheStorageIsFullAndReadBack) {
  R2StorageDatasource store(*device_->client);
  RxAttachmentService service(&store);

  const RxImage sent = runTask(service.attach(photoBytes(2000, 1000, "JPEG"), QStringLiteral(".jpg")));
  ASSERT_TRUE(sent.hasPath());
  ASSERT_TRUE(sent.hasUrl()) << "uploaded at once";
  EXPECT_TRUE(sent.hasId());
  EXPECT_TRUE(sent.path->startsWith(DocumentStorage::folder()));
  QFile stored(*sent.path);
  ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
  const QByteArray local = stored.readAll();
  stored.close();
  EXPECT_EQ(sizeOf(local), QSize(1600, 800));
  // The device's file first; without it, a signed download of the stored copy.
  EXPECT_EQ(runTask(service.bytesFor(sent)), local);
  ASSERT_TRUE(QFile::remove(*sent.path));
  EXPECT_EQ(runTask(service.bytesFor(sent)), local);

  // The storage full: the photo stays on the device without a link.
  standIn_->setStorageQuota(qint64(16));
  const int before = int(AppLogger::recentLines().size());
  const RxImage kept = runTask(service.attach(photoBytes(400, 300, "PNG"), QStringLiteral("png")));
  ASSERT_TRUE(kept.hasPath());
  EXPECT_FALSE(kept.hasUrl());
  EXPECT_TRUE(QFile::exists(*kept.path));
  EXPECT_TRUE(loggedSince(before, QStringLiteral("upload deferred (kept local): ")));
  EXPECT_TRUE(loggedSince(before, QStringLiteral("storage full")));
  standIn_->setStorageQuota(std::nullopt);

  // A link the storage does not hold, a link that is no stored key, and a
  // file outside the app's folders give nothing.
  RxImage missing;
  missing.url = standIn_->baseUrl().toString() + QStringLiteral("/storage/v1/object/") + device_->session.clinicId +
                QStringLiteral("/record/none.jpg");
  EXPECT_EQ(runTask(service.bytesFor(missing)), std::nullopt);
  QTemporaryDir elsewhere;
  const QString outside = elsewhere.filePath(QStringLiteral("outside.jpg"));
  QFile out(outside);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(local);
  out.close();
  RxImage foreign;
  foreign.path = outside;
  foreign.url = QStringLiteral("https://example.invalid/raw.jpg");
  EXPECT_EQ(runTask(service.bytesFor(foreign)), std::nullopt);
}

TEST_F(RxAttachmentServiceTest, ADownloadSlowerThanTheFetchLimitGivesNothing) {
  R2StorageDatasource store(*device_->client);
  // A limit of a second stands in for the app's six: the download below is
  // held back far longer than either.
  RxAttachmentService service(&store, {}, std::chrono::seconds(1));
  RxImage sent = runTask(service.attach(photoBytes(300, 300, "JPEG"), QStringLiteral("jpg")));
  ASSERT_TRUE(sent.hasUrl());
  sent.path.reset();
  StandInFault slow;
  slow.path = QStringLiteral("/storage/v1/object/");
  slow.method = "GET";
  slow.action = StandInFault::Action::delay;
  slow.delayMs = 7000;
  standIn_->addFault(slow);
  const int before = int(AppLogger::recentLines().size());
  EXPECT_EQ(runTask(service.bytesFor(sent), std::chrono::seconds(20)), std::nullopt);
  EXPECT_TRUE(loggedSince(before, QStringLiteral("attachment fetch skipped: ")));
}

}  // namespace
}  // namespace qiv::test
