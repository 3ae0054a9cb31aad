// The radiograph renderer over real files in the test's support folder and,
// for films stored elsewhere, the local backend's object storage on
// 127.0.0.1: joined callers, the caches, the gate of two decodes, missing
// and unreadable films, and the bytes it hands to PDFs and AI reading.

#include "data/imaging/radiograph_renderer.h"

#include "core/imaging/dicom/dicom_dataset.h"
#include "core/imaging/dicom/dicom_image.h"
#include "core/imaging/gray16_raster.h"
#include "core/imaging/image_codec.h"
#include "core/utils/app_logger.h"
#include "core/utils/app_support_dir.h"
#include "data/imaging/r2_storage_datasource.h"
#include "data/imaging/radiograph_storage.h"
#include "support/backend/backend_fixture.h"
#include "support/backend/run_task.h"
#include "support/dicom_film.h"
#include "support/qstring_printer.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMutex>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <map>

namespace qiv::test {
namespace {

QByteArray pngOf(int w, int h, QColor colour) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return out;
}

// A 12-bit film-like field: a gradient with a bright "tooth" in the middle.
QByteArray dicomFilm(int w, int h) {
  return nativeDicomFilm(w, h, [w, h](int x, int y) {
    const int dx = x - w / 2, dy = y - h / 2;
    const bool tooth = dx * dx * 4 + dy * dy < (h / 3) * (h / 3);
    return std::uint16_t(std::min(4095, 600 + x * 1500 / w + y * 700 / h + (tooth ? 1600 : 0) + (x * 7 + y * 3) % 40));
  });
}

Radiograph filmAt(const QString& id, const QByteArray& bytes, const QString& extension, const QString& source) {
  Radiograph film;
  film.id = id;
  film.source = source;
  film.localPath = RadiographStorage().saveBytes(bytes, extension);
  return film;
}

bool loggedSince(qsizetype before, const QString& text) {
  const QStringList lines = AppLogger::recentLines();
  for (qsizetype i = before; i < lines.size(); ++i)
    if (lines[i].contains(text)) return true;
  return false;
}

// A decoder that holds each film's decode until the test lets that film go
// (or opens for all), and counts how many run at once.
struct HeldDecoder {
  std::atomic<bool> open{false};
  std::atomic<int> running{0};
  std::atomic<int> started{0};
  std::atomic<int> most{0};
  QSemaphore starts;  // one for each decode started
  QMutex mutex;
  std::map<QByteArray, std::unique_ptr<QSemaphore>> gates;

  // A test that stops at a failed check leaves no worker of the shared pool
  // held: the tests after it need them.
  ~HeldDecoder() {
    open = true;
    const QDeadlineTimer limit(safetyNet(std::chrono::seconds(10)));
    while (running > 0 && !limit.hasExpired()) {
      {
        QMutexLocker lock(&mutex);
        for (auto& entry : gates) entry.second->release();
      }
      QThread::msleep(1);
    }
  }

  QSemaphore& gateFor(const QByteArray& bytes) {
    QMutexLocker lock(&mutex);
    auto& gate = gates[bytes];
    if (!gate) gate = std::make_unique<QSemaphore>();
    return *gate;
  }
  void release(const QByteArray& bytes) { gateFor(bytes).release(); }
  RadiographRenderer::Decoder decoder() {
    return [this](const QByteArray& bytes, bool dicom, int edge) -> RasterPtr {
      const int now = ++running;
      ++started;
      starts.release();
      int seen = most.load();
      while (now > seen && !most.compare_exchange_weak(seen, now)) {
      }
      if (!open) gateFor(bytes).acquire();
      --running;
      return RadiographRenderer::decodePicture(bytes, dicom, edge);
    };
  }
};

QByteArray fileOf(const Radiograph& film) {
  QFile file(*film.localPath);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A DICOM film asked smaller is the decoded film averaged down, window and
// range included, whatever its encoding: the films whose words are averaged
// where the file holds them (native little-endian, unsigned, unshifted) and
// those that are decoded first (shifted, signed, big-endian, deflated, RLE,
// a word with bits above the stored ones, which decoding clears).
TEST(RadiographRendererTest, ASmallerDicomFilmIsTheDecodedFilmAveragedDown) {
  const auto fixture = [](const char* name) {
    QFile file(QDir(testSourceDir()).filePath(QStringLiteral("support/fixtures/dicom/") + QLatin1String(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  };
  struct Case {
    const char* what;
    QByteArray bytes;
  };
  const Case cases[] = {
      {"native, 12 bits stored", fixture("native_u12_hb11.dcm")},
      {"native, high bit 15", fixture("native_u12_hb15.dcm")},
      {"signed", fixture("native_s12.dcm")},
      {"implicit", fixture("implicit_u12.dcm")},
      {"big-endian", fixture("big_u12.dcm")},
      {"deflated", fixture("deflated_u12.dcm")},
      {"RLE", fixture("rle_u12.dcm")},
      {"words with bits above the stored ones",
       nativeDicomFilm(90, 60,
                       [](int x, int y) { return std::uint16_t((x * 40 + y * 7) % 4096 | (x % 3 ? 0 : 0xF000)); })},
      {"a sensor's film", dicomFilm(90, 60)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.bytes.isEmpty());
    const auto set = DicomDataset::parse(c.bytes);
    ASSERT_TRUE(set.has_value());
    const auto image = decodeDicomImage(*set);
    ASSERT_TRUE(image && image->gray16);
    const auto expected =
        std::dynamic_pointer_cast<const Gray16Raster>(gray16Picture(image->width, image->height, *image->gray16, 20));
    const auto made =
        std::dynamic_pointer_cast<const Gray16Raster>(RadiographRenderer::decodePicture(c.bytes, true, 20));
    ASSERT_TRUE(expected && made);
    EXPECT_EQ(made->width(), expected->width());
    EXPECT_EQ(made->height(), expected->height());
    EXPECT_EQ(made->values(), expected->values());
    EXPECT_EQ(made->rgba(), expected->rgba());
    EXPECT_EQ(std::pair(made->windowLow(), made->windowHigh()),
              std::pair(expected->windowLow(), expected->windowHigh()));
    EXPECT_EQ(std::pair(made->minValue(), made->maxValue()), std::pair(expected->minValue(), expected->maxValue()));
  }
}

TEST(RadiographRendererTest, CallersOfOneFilmShareOneDecodeAndTheCachesKeepTheMostRecent) {
  HeldDecoder held;
  RadiographRenderer renderer(nullptr, held.decoder());
  QList<Radiograph> films;
  for (int i = 0; i < 4; ++i)
    films << filmAt(QStringLiteral("f%1").arg(i), pngOf(40 + i, 30, Qt::gray), QStringLiteral("png"),
                    QStringLiteral("import"));

  auto first = renderer.sourceRaster(films[0]);
  auto second = renderer.sourceRaster(films[0]);
  ASSERT_TRUE(waitUntil([&] { return held.started == 1; }));
  held.open = true;
  held.release(fileOf(films[0]));
  const RasterPtr a = runTask(std::move(first));
  EXPECT_EQ(runTask(std::move(second)), a);
  EXPECT_EQ(held.started, 1);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->width(), 40);

  for (int i = 1; i < 3; ++i) runTask(renderer.sourceRaster(films[i]));
  EXPECT_EQ(renderer.fullKeys(), (QStringList{"f0", "f1", "f2"}));
  // A hit makes a film the most recent; a fourth film drops the oldest.
  EXPECT_EQ(runTask(renderer.sourceRaster(films[0])), a);
  EXPECT_EQ(renderer.fullKeys(), (QStringList{"f1", "f2", "f0"}));
  runTask(renderer.sourceRaster(films[3]));
  EXPECT_EQ(renderer.fullKeys(), (QStringList{"f2", "f0", "f3"}));
  EXPECT_EQ(held.started, 4);
}

// A page or session closed while a film decodes takes the renderer with it;
// the decode ends later, and the coroutines it resumes leave the gone
// renderer's caches alone (under the sanitizers the thumbnail's cache entry
// was a write into freed memory; unsanitized, a crash in whichever test ran
// next).
TEST(RadiographRendererTest, ARendererGoneWhileItsDecodeRunsIsLeftAloneWhenItEnds) {
  HeldDecoder held;
  const Radiograph film =
      filmAt(QStringLiteral("gone"), pngOf(64, 48, Qt::gray), QStringLiteral("png"), QStringLiteral("import"));
  auto renderer = std::make_unique<RadiographRenderer>(nullptr, held.decoder());
  auto thumbnail = renderer->thumbnail(film);
  ASSERT_TRUE(waitUntil([&] { return held.started == 1; }));
  renderer.reset();
  held.open = true;
  held.release(fileOf(film));
  // What awaited it still hears the decode, and nothing else happens.
  const RasterPtr small = runTask(std::move(thumbnail));
  ASSERT_TRUE(small);
  EXPECT_EQ(small->width(), 64);
}

// The gate is the renderer's own (two, one on a machine of one core):
// it fills with the failing film and held ones, and one more film waits.
TEST(RadiographRendererTest, DecodesBeyondTheGateWaitInArrivalOrderAndAFailureFreesItsPlace) {
  // A held decode takes a worker, and the films' files are read on another.
  if (QThreadPool::globalInstance()->maxThreadCount() < 2) GTEST_SKIP() << "a pool of one worker";
  HeldDecoder held;
  RadiographRenderer renderer(nullptr, held.decoder());
  const int gate = RadiographRenderer::decodeGate();
  ASSERT_GE(gate, 1);
  ASSERT_LE(gate, RadiographRenderer::kMostDecodes);
  const Radiograph bad =
      filmAt(QStringLiteral("bad"), "not a picture", QStringLiteral("png"), QStringLiteral("import"));
  QList<Radiograph> films;  // the held ones, then the one that waits
  for (int i = 0; i < gate; ++i)
    films << filmAt(QStringLiteral("f%1").arg(i), pngOf(20 + 10 * i, 20, Qt::white), QStringLiteral("png"),
                    QStringLiteral("import"));
  auto failing = renderer.sourceRaster(bad);
  ASSERT_TRUE(waitUntil([&] { return held.started == 1; }));
  std::vector<QCoro::Task<RasterPtr>> others;
  for (int i = 0; i + 1 < gate; ++i) {
    others.push_back(renderer.sourceRaster(films[i]));
    ASSERT_TRUE(waitUntil([&] { return held.started == i + 2; }));
  }
  others.push_back(renderer.sourceRaster(films.last()));
  ASSERT_TRUE(waitUntil([&] { return renderer.waitingDecodes() == 1; }));
  EXPECT_EQ(renderer.runningDecodes(), gate);
  EXPECT_EQ(held.started, gate);

  // The failing decode ends first: its place goes to the waiting one, which
  // its worker starts while the event loop stands still.
  held.release(fileOf(bad));
  ASSERT_TRUE(held.starts.tryAcquire(gate + 1, int(safetyNet(std::chrono::seconds(10)).count())));
  QString text;
  try {
    runTask(std::move(failing));
    ADD_FAILURE() << "an undecodable film raises";
  } catch (const RadiographUndecodable& e) {
    text = e.text();
    EXPECT_FALSE(e.dicom());
  }
  EXPECT_EQ(text, QStringLiteral("RadiographUndecodable(bad)"));
  ASSERT_TRUE(waitUntil([&] { return held.started == gate + 1; }));
  EXPECT_EQ(renderer.waitingDecodes(), 0);
  QStringList keys;
  for (int i = 0; i < gate; ++i) {
    held.release(fileOf(films[i]));
    EXPECT_EQ(runTask(std::move(others[i]))->width(), 20 + 10 * i);
    keys << films[i].id;
  }
  EXPECT_EQ(held.most, gate);
  EXPECT_EQ(renderer.runningDecodes(), 0);
  // Nothing of the failure is kept: the next request decodes again.
  QStringList kept = renderer.fullKeys();
  kept.sort();
  EXPECT_EQ(kept, keys);
  held.open = true;
  EXPECT_THROW(runTask(renderer.sourceRaster(bad)), RadiographUndecodable);
  EXPECT_EQ(held.started, gate + 2);
}

// Forty thumbnails asked at once hold the files of the running decodes only:
// a film waiting for the gate is read when its decode starts, so a file
// changed or removed meanwhile is the one decoded (or nothing, not an
// undecodable film).
TEST(RadiographRendererTest, AFilmWaitingForTheGateIsReadWhenItsDecodeStarts) {
  HeldDecoder held;
  RadiographRenderer renderer(nullptr, held.decoder());
  const int gate = RadiographRenderer::decodeGate();
  QList<Radiograph> running;
  std::vector<QCoro::Task<RasterPtr>> asked;
  for (int i = 0; i < gate; ++i) {
    running << filmAt(QStringLiteral("r%1").arg(i), pngOf(20 + i, 20, Qt::white), QStringLiteral("png"),
                      QStringLiteral("import"));
    asked.push_back(renderer.thumbnailSource(running.last()));
  }
  ASSERT_TRUE(waitUntil([&] { return held.started == gate; }));
  const Radiograph changed =
      filmAt(QStringLiteral("changed"), pngOf(30, 20, Qt::gray), QStringLiteral("png"), QStringLiteral("import"));
  const Radiograph removed =
      filmAt(QStringLiteral("removed"), pngOf(40, 20, Qt::gray), QStringLiteral("png"), QStringLiteral("import"));
  auto changedThumb = renderer.thumbnailSource(changed);
  auto removedThumb = renderer.thumbnailSource(removed);
  ASSERT_TRUE(waitUntil([&] { return renderer.waitingDecodes() == 2; }));
  {
    QFile file(*changed.localPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(pngOf(50, 20, Qt::gray));
  }
  ASSERT_TRUE(QFile::remove(*removed.localPath));
  const qsizetype before = AppLogger::recentLines().size();
  held.open = true;
  for (const Radiograph& film : running) held.release(fileOf(film));
  for (int i = 0; i < gate; ++i) EXPECT_EQ(runTask(std::move(asked[size_t(i)]))->width(), 20 + i);
  const RasterPtr thumb = runTask(std::move(changedThumb));
  ASSERT_TRUE(thumb);
  EXPECT_EQ(thumb->width(), 50);
  EXPECT_EQ(runTask(std::move(removedThumb)), nullptr);
  EXPECT_TRUE(loggedSince(before, QStringLiteral("local read failed for removed")));
  EXPECT_FALSE(renderer.thumbnailKeys().contains(QStringLiteral("removed")));
}

TEST(RadiographRendererTest, ThumbnailsAndPreviewsComeFromTheCachedFilmOrOneDecode) {
  RadiographRenderer renderer(nullptr);
  const Radiograph film =
      filmAt(QStringLiteral("pan"), dicomFilm(3000, 2000), QStringLiteral("dcm"), QStringLiteral("dicom"));
  // Not cached at full size: decoded and scaled in one job, the full film not kept.
  const RasterPtr thumb = runTask(renderer.thumbnailSource(film));
  ASSERT_TRUE(thumb);
  EXPECT_EQ(std::max(thumb->width(), thumb->height()), 384);
  EXPECT_TRUE(renderer.fullKeys().isEmpty());
  // Identity adjustments hand back the cached thumbnail itself.
  EXPECT_EQ(runTask(renderer.thumbnail(film)), thumb);

  // The one-pass thumbnail has the very pixels of the full film scaled down.
  const RasterPtr whole = runTask(renderer.sourceRaster(film));
  ASSERT_EQ(whole->width(), 3000);
  const auto scaled = std::dynamic_pointer_cast<const Gray16Raster>(whole->downscaled(384));
  const auto fused = std::dynamic_pointer_cast<const Gray16Raster>(thumb);
  ASSERT_TRUE(scaled && fused);
  EXPECT_EQ(fused->rgba(), scaled->rgba());
  EXPECT_EQ(fused->values(), scaled->values());
  EXPECT_EQ(std::pair(fused->minValue(), fused->maxValue()), std::pair(scaled->minValue(), scaled->maxValue()));

  // A bound above the cached film is the film itself; below it, a cached preview.
  EXPECT_EQ(runTask(renderer.sizedSource(film, 5000)), whole);
  EXPECT_TRUE(renderer.sizedKeys().isEmpty());
  const RasterPtr preview = runTask(renderer.sizedSource(film, 1000));
  EXPECT_EQ(std::pair(preview->width(), preview->height()), std::pair(1000, 667));
  EXPECT_EQ(renderer.sizedKeys(), (QStringList{"pan@1000"}));
  EXPECT_EQ(runTask(renderer.sizedSource(film, 1000)), preview);
  for (int edge = 100; edge <= 600; edge += 100) runTask(renderer.sizedSource(film, edge));
  EXPECT_EQ(renderer.sizedKeys(), (QStringList{"pan@100", "pan@200", "pan@300", "pan@400", "pan@500", "pan@600"}));

  // Stored adjustments apply to what is shown, never to what is cached.
  Radiograph inverted = film;
  inverted.imageEdits = QStringLiteral("{\"inv\":true}");
  const RasterPtr shown = runTask(renderer.thumbnail(inverted));
  ASSERT_NE(shown, thumb);
  EXPECT_EQ(shown->rgba()[0], 255 - thumb->rgba()[0]);
  EXPECT_EQ(runTask(renderer.thumbnailSource(inverted)), thumb);
  EXPECT_NE(runTask(renderer.render(inverted)), whole);
  EXPECT_EQ(runTask(renderer.render(film)), whole);
}

TEST(RadiographRendererTest, FortyEightThumbnailsAreKept) {
  RadiographRenderer renderer(nullptr);
  QList<Radiograph> films;
  for (int i = 0; i < 49; ++i) {
    films << filmAt(QStringLiteral("t%1").arg(i), pngOf(4 + i, 4, Qt::gray), QStringLiteral("png"),
                    QStringLiteral("capture"));
    runTask(renderer.thumbnailSource(films.last()));
  }
  const QStringList kept = renderer.thumbnailKeys();
  EXPECT_EQ(kept.size(), 48);
  EXPECT_EQ(kept.first(), QStringLiteral("t1"));
  EXPECT_EQ(kept.last(), QStringLiteral("t48"));
}

TEST(RadiographRendererTest, MissingFilesAndPathsOutsideTheFilmFoldersGiveNothing) {
  RadiographRenderer renderer(nullptr);
  Radiograph missing;
  missing.id = QStringLiteral("gone");
  missing.localPath = RadiographStorage::folder() + QStringLiteral("/gone.png");
  missing.remoteUrl = QString();
  EXPECT_EQ(runTask(renderer.sourceRaster(missing)), nullptr);
  EXPECT_EQ(runTask(renderer.thumbnail(missing)), nullptr);
  EXPECT_EQ(runTask(renderer.sourceBytes(missing)), std::nullopt);
  EXPECT_EQ(runTask(renderer.bytesForAi(missing)), std::nullopt);
  EXPECT_EQ(runTask(renderer.renderPng(missing, ImageAdjustments{})), std::nullopt);

  // A readable picture the row points at outside the app's film folders is no film of it.
  QTemporaryDir elsewhere;
  Radiograph foreign;
  foreign.id = QStringLiteral("foreign");
  foreign.localPath = elsewhere.filePath(QStringLiteral("x.png"));
  QFile out(*foreign.localPath);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(pngOf(10, 10, Qt::red));
  out.close();
  EXPECT_EQ(runTask(renderer.sourceRaster(foreign)), nullptr);
  foreign.localPath = RadiographStorage::folder() + QStringLiteral("/../../") +
                      QDir(AppSupportDir::get()).relativeFilePath(*foreign.localPath);
  EXPECT_EQ(runTask(renderer.sourceRaster(foreign)), nullptr);
}

TEST(RadiographRendererTest, UndecodableFilmsAndTheBytesForAi) {
  RadiographRenderer renderer(nullptr);
  const Radiograph brokenDicom =
      filmAt(QStringLiteral("d1"), QByteArray(200, 'x'), QStringLiteral("dcm"), QStringLiteral("dicom"));
  try {
    runTask(renderer.sourceRaster(brokenDicom));
    ADD_FAILURE() << "raises";
  } catch (const RadiographUndecodable& e) {
    EXPECT_TRUE(e.dicom());
    EXPECT_EQ(e.text(), QStringLiteral("RadiographUndecodable(d1, dicom)"));
  }
  EXPECT_THROW(runTask(renderer.thumbnailSource(brokenDicom)), RadiographUndecodable);
  EXPECT_THROW(runTask(renderer.sizedSource(brokenDicom, 800)), RadiographUndecodable);
  EXPECT_EQ(runTask(renderer.bytesForAi(brokenDicom)), std::nullopt);
  EXPECT_EQ(runTask(renderer.sourceBytes(brokenDicom)), std::nullopt);

  // A picture whose bytes do not decode goes to the reader as it was stored.
  const QByteArray heic(
      "\0\0\0\x18"
      "ftypheic-data",
      17);
  const Radiograph photo = filmAt(QStringLiteral("p1"), heic, QStringLiteral("heic"), QStringLiteral("import"));
  EXPECT_THROW(runTask(renderer.sourceRaster(photo)), RadiographUndecodable);
  EXPECT_EQ(runTask(renderer.bytesForAi(photo)), heic);

  // A readable DICOM film: a JPEG for the reader (inversion off), a PNG of its pixels otherwise.
  Radiograph film = filmAt(QStringLiteral("d2"), dicomFilm(300, 200), QStringLiteral("dcm"), QStringLiteral("dicom"));
  film.imageEdits = QStringLiteral("{\"inv\":true}");
  const auto jpeg = runTask(renderer.bytesForAi(film));
  ASSERT_TRUE(jpeg);
  EXPECT_TRUE(jpeg->startsWith("\xff\xd8\xff"));
  const RasterPtr read = decodeRaster(*jpeg);
  const RasterPtr plain = runTask(renderer.sourceRaster(film));
  EXPECT_NEAR(read->rgba()[0], plain->rgba()[0], 6) << "not inverted";
  const auto png = runTask(renderer.sourceBytes(film));
  ASSERT_TRUE(png);
  EXPECT_TRUE(png->startsWith("\x89PNG"));
  const auto rendered = runTask(renderer.renderPng(film, ImageAdjustments{}));
  ASSERT_TRUE(rendered);
  EXPECT_EQ(decodeRaster(*rendered)->rgba(), plain->rgba());
}

TEST(RadiographRendererTest, ToUiImage) {
  const RasterPtr empty = RgbaRaster::make(0, 10, {});
  ASSERT_TRUE(empty);
  try {
    RadiographRenderer::toUiImage(empty);
    ADD_FAILURE() << "an empty raster has no image";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "toUiImage: empty raster");
  }
  RasterPtr raster = RgbaRaster::make(2, 1, {10, 20, 30, 255, 200, 100, 50, 128});
  const std::weak_ptr<const RgbaRaster> pixels = raster;
  QImage image = RadiographRenderer::toUiImage(raster);
  // The image shares the raster's pixels and keeps them while it lives.
  raster.reset();
  EXPECT_FALSE(pixels.expired());
  EXPECT_EQ(image.size(), QSize(2, 1));
  EXPECT_EQ(image.pixelColor(0, 0), QColor(10, 20, 30, 255));
  EXPECT_EQ(image.pixelColor(1, 0), QColor(200, 100, 50, 128));
  // A write goes to the image's own copy, never to the raster others share.
  QImage written = image;
  written.setPixelColor(0, 0, QColor(1, 2, 3, 255));
  ASSERT_FALSE(pixels.expired());
  EXPECT_EQ(pixels.lock()->rgba()[0], 10);
  EXPECT_EQ(image.pixelColor(0, 0), QColor(10, 20, 30, 255));
  image = QImage();
  EXPECT_TRUE(pixels.expired());
}

// The thumbnails of the DICOM fixtures, saved for a person to look at.
TEST(RadiographRendererTest, ThumbnailsOfTheFixtures) {
  RadiographRenderer renderer(nullptr);
  const QDir fixtures(testSourceDir() + QStringLiteral("/support/fixtures/dicom"));
  const QString shots = testBuildDir() + QStringLiteral("/../shots/film_thumbnails");
  QDir().mkpath(shots);
  int shown = 0;
  for (const QString& name : fixtures.entryList({QStringLiteral("*.dcm")})) {
    QFile file(fixtures.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const Radiograph film = filmAt(name, file.readAll(), QStringLiteral("dcm"), QStringLiteral("dicom"));
    try {
      const RasterPtr thumb = runTask(renderer.thumbnail(film));
      ASSERT_TRUE(thumb) << name.toStdString();
      EXPECT_LE(std::max(thumb->width(), thumb->height()), 384);
      const QImage small = RadiographRenderer::toUiImage(thumb);
      small.save(shots + u'/' + name + QStringLiteral(".png"));
      // The thumbnail is the film made small: the full render scaled to its
      // size, pixel for pixel within the scalings' rounding, the same way up,
      // neither inverted, blank nor cut.
      const QImage full = RadiographRenderer::toUiImage(runTask(renderer.render(film)));
      EXPECT_NEAR(double(small.width()) / small.height(), double(full.width()) / full.height(),
                  2.0 / std::min(small.width(), small.height()))
          << name.toStdString();
      const QImage expected =
          full.scaled(small.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(small.format());
      double off = 0, spread = 0, mean = 0;
      for (int y = 0; y < small.height(); ++y)
        for (int x = 0; x < small.width(); ++x) mean += qGray(expected.pixel(x, y));
      mean /= double(small.width()) * small.height();
      for (int y = 0; y < small.height(); ++y)
        for (int x = 0; x < small.width(); ++x) {
          off += std::abs(qGray(small.pixel(x, y)) - qGray(expected.pixel(x, y)));
          spread += std::abs(qGray(expected.pixel(x, y)) - mean);
        }
      const double pixels = double(small.width()) * small.height();
      EXPECT_LT(off / pixels, 6) << name.toStdString() << ": the thumbnail does not show the film";
      if (spread / pixels > 6) EXPECT_LT(off, spread / 3) << name.toStdString();
      ++shown;
    } catch (const RadiographUndecodable&) {
      // Compressed kinds the reader does not take (JPEG, JPEG-LS) and the directory file.
    }
  }
  EXPECT_GE(shown, 12);
}

// Films kept in the clinic's object storage, over the local backend.
class RemoteFilmTest : public BackendFixture {
 protected:
  void SetUp() override {
    BackendFixture::SetUp();
    storage_ = std::make_unique<R2StorageDatasource>(signedInClient(owner_));
    renderer_ = std::make_unique<RadiographRenderer>(storage_.get());
  }
  void TearDown() override {
    renderer_.reset();
    storage_.reset();
    BackendFixture::TearDown();
  }
  std::unique_ptr<R2StorageDatasource> storage_;
  std::unique_ptr<RadiographRenderer> renderer_;
};

TEST_F(RemoteFilmTest, AStoredFilmIsFetchedThroughItsSignedAddressAndAMissingOneGivesNothing) {
  Radiograph film;
  film.id = QStringLiteral("r1");
  film.source = QStringLiteral("dicom");
  film.localPath = RadiographStorage::folder() + QStringLiteral("/not-on-this-device.dcm");
  film.remoteUrl = runTask(storage_->uploadImageBytes(dicomFilm(600, 400), QStringLiteral("dcm")));
  const RasterPtr raster = runTask(renderer_->sourceRaster(film));
  ASSERT_TRUE(raster);
  EXPECT_EQ(raster->width(), 600);

  // The storage answering 404 for the object itself: nothing, logged.
  Radiograph other = film;
  other.id = QStringLiteral("r2");
  StandInFault gone;
  gone.path = QStringLiteral("/storage/v1/object/");
  gone.method = "GET";
  gone.status = 404;
  gone.body = Json{{"message", "not found"}};
  standIn_->addFault(gone);
  const qsizetype before = AppLogger::recentLines().size();
  EXPECT_EQ(runTask(renderer_->sourceRaster(other)), nullptr);
  EXPECT_TRUE(loggedSince(before, QStringLiteral("remote fetch 404 for r2")));

  // An object the storage does not hold is not signed, and the stored URL is never fetched as it stands.
  Radiograph unknown = other;
  unknown.id = QStringLiteral("r3");
  unknown.remoteUrl = film.remoteUrl->left(film.remoteUrl->lastIndexOf(u'/') + 1) + QStringLiteral("none.dcm");
  const int gets = standIn_->requestCount(QStringLiteral("/storage/v1/object/"));
  EXPECT_EQ(runTask(renderer_->sourceRaster(unknown)), nullptr);
  EXPECT_EQ(standIn_->requestCount(QStringLiteral("/storage/v1/object/")), gets);
}

}  // namespace
}  // namespace qiv::test
