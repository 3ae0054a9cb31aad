// A film's picture in a box over the real renderer and real files: the
// render edge of sized boxes, what reloads, the newest load winning, a
// failure keeping the earlier picture, and why a film cannot be shown, with
// the notices in every look.

#include "presentation/features/radiology/radiograph_thumbnail.h"

#include "data/imaging/radiograph_renderer.h"
#include "data/imaging/radiograph_storage.h"
#include "presentation/features/radiology/film_gap_notice.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/ui_test_helpers.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QGridLayout>
#include <QLabel>
#include <QMutex>
#include <QSemaphore>
#include <atomic>
#include <cmath>
#include <limits>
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

Radiograph filmWith(const QString& id, const QByteArray& bytes, const QString& source = QStringLiteral("import")) {
  Radiograph film;
  film.id = id;
  film.source = source;
  film.localPath = RadiographStorage().saveBytes(bytes, QStringLiteral("png"));
  return film;
}

// Decodes as the app does, but holds the decode of the bytes a test names
// until it lets them go.
struct GatedDecoder {
  QMutex mutex;
  std::map<QByteArray, std::unique_ptr<QSemaphore>> gates;
  std::atomic<int> waiting{0};
  QSemaphore* gateFor(const QByteArray& bytes, bool make) {
    QMutexLocker lock(&mutex);
    auto it = gates.find(bytes);
    if (it == gates.end()) {
      if (!make) return nullptr;
      it = gates.emplace(bytes, std::make_unique<QSemaphore>()).first;
    }
    return it->second.get();
  }
  void hold(const QByteArray& bytes) { gateFor(bytes, true); }
  void release(const QByteArray& bytes) { gateFor(bytes, true)->release(); }
  RadiographRenderer::Decoder decoder() {
    return [this](const QByteArray& bytes, bool dicom, int edge) -> RasterPtr {
      if (QSemaphore* gate = gateFor(bytes, false)) {
        ++waiting;
        gate->acquire();
        --waiting;
      }
      return RadiographRenderer::decodePicture(bytes, dicom, edge);
    };
  }
};

QColor centreOf(const QImage& picture) { return picture.pixelColor(picture.width() / 2, picture.height() / 2); }

TEST(RadiographThumbnailTest, ASizedBoxAsksForARenderOnlyPast768DevicePixelsInStepsOf256) {
  struct Case {
    QSizeF box;
    qreal ratio;
    std::optional<int> edge;
  };
  const Case cases[] = {
      {{400, 300}, 1, std::nullopt},
      {{400, 300}, 2, 1024},
      {{768, 100}, 1, std::nullopt},
      {{769, 100}, 1, 1024},
      {{1024, 10}, 1, 1024},
      {{1025, 10}, 1, 1280},
      {{1024.2, 10}, 1, 1280},
      {{300, 900}, 0, 1024},  // a screen that gives no ratio counts as 1
      {{std::numeric_limits<qreal>::infinity(), 10}, 1, std::nullopt},
      {{std::nan(""), 10}, 1, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RadiographThumbnail::renderEdgeFor(c.box, c.ratio), c.edge)
        << c.box.width() << "x" << c.box.height() << " at " << c.ratio;
}

TEST(RadiographThumbnailTest, EachGapHasItsIconAndSentenceInBothLanguages) {
  struct Case {
    std::optional<FilmGap> gap;
    bool dicom;
    AppIconKind icon;
    const char* english;
  };
  const Case cases[] = {
      {FilmGap::waitingForUpload, false, AppIconKind::cloudUpload, "Not uploaded yet."},
      {FilmGap::downloadFailed, true, AppIconKind::cloudOff, "Couldn't download this image."},
      {FilmGap::unreadable, true, AppIconKind::medicalInformation, "This DICOM file can't be previewed"},
      {FilmGap::unreadable, false, AppIconKind::brokenImage, "This image's file can't be read"},
      {FilmGap::missing, false, AppIconKind::brokenImage, "no longer on the device that took it"},
      {std::nullopt, false, AppIconKind::brokenImage, "This image can't be loaded on this device."},
  };
  for (const Case& c : cases) {
    const FilmGapNotice en = filmGapNotice(false, c.gap, c.dicom);
    const FilmGapNotice fa = filmGapNotice(true, c.gap, c.dicom);
    EXPECT_EQ(en.icon, c.icon) << c.english;
    EXPECT_EQ(fa.icon, c.icon) << c.english;
    EXPECT_TRUE(en.sentence.contains(QString::fromUtf8(c.english))) << en.sentence.toStdString();
    EXPECT_NE(fa.sentence, en.sentence);
    EXPECT_FALSE(fa.sentence.contains(QStringLiteral("ی ش"))) << "half-spaces kept";
  }
  EXPECT_TRUE(
      filmGapNotice(true, FilmGap::waitingForUpload, false).sentence.contains(QString::fromUtf8("می‌شود")));
}

TEST(RadiographThumbnailTest, AFailedLoadSaysWhyFromWhatTheDeviceHolds) {
  RadiographRenderer renderer(nullptr);
  struct Case {
    const char* name;
    Radiograph film;
    std::optional<FilmGap> gap;
    AppIconKind icon;
  };
  Radiograph gone;
  gone.id = QStringLiteral("gone");
  gone.localPath = RadiographStorage::folder() + QStringLiteral("/0e9c2a1e-0000-4000-8000-00000000dead.png");
  Radiograph uploaded = gone;
  uploaded.id = QStringLiteral("uploaded");
  uploaded.remoteUrl = QStringLiteral("films/uploaded.png");  // no storage here to fetch it from
  Radiograph nowhere;
  nowhere.id = QStringLiteral("nowhere");
  const std::vector<Case> cases = {
      {"damaged picture", filmWith(QStringLiteral("bad"), "not a picture"), FilmGap::unreadable,
       AppIconKind::brokenImage},
      {"damaged DICOM", filmWith(QStringLiteral("bad-dcm"), "not DICOM either", QStringLiteral("dicom")),
       FilmGap::unreadable, AppIconKind::medicalInformation},
      {"file gone", gone, FilmGap::missing, AppIconKind::brokenImage},
      {"uploaded copy not reachable", uploaded, FilmGap::downloadFailed, AppIconKind::cloudOff},
      {"only on the device that took it", nowhere, FilmGap::waitingForUpload, AppIconKind::cloudUpload},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RadiographThumbnail tile(&renderer, c.film, FilmFit::cover);
    ASSERT_TRUE(waitUntil([&] { return tile.failed(); }));
    EXPECT_FALSE(tile.hasPicture());
    EXPECT_EQ(tile.gap(), c.gap);
    EXPECT_EQ(tile.accessibleName(), filmGapNotice(false, c.gap, c.film.source == u"dicom").sentence);
  }
  // Without a renderer: failed, and no reason given.
  RadiographThumbnail orphan(nullptr, nowhere, FilmFit::contain);
  ASSERT_TRUE(waitUntil([&] { return orphan.failed(); }));
  EXPECT_EQ(orphan.gap(), std::nullopt);
}

TEST(RadiographThumbnailTest, OnlyPictureChangesReloadTheNewestLoadWinsAndAFailureKeepsThePicture) {
  GatedDecoder gated;
  RadiographRenderer renderer(nullptr, gated.decoder());
  const QByteArray redBytes = pngOf(60, 40, Qt::red);
  const QByteArray blueBytes = pngOf(60, 40, Qt::blue);
  const Radiograph red = filmWith(QStringLiteral("red"), redBytes);
  RadiographThumbnail tile(&renderer, red, FilmFit::contain);
  tile.resize(120, 80);
  ASSERT_TRUE(waitUntil([&] { return tile.hasPicture(); }));
  EXPECT_EQ(centreOf(tile.picture()), QColor(Qt::red));
  EXPECT_EQ(tile.loads(), 1);

  // A new note changes nothing of the picture: no load.
  Radiograph noted = red;
  noted.note = QStringLiteral("seen");
  tile.setFilm(noted);
  settleEvents();
  EXPECT_EQ(tile.loads(), 1);

  // Two quick changes: the first's late result is dropped, whether it comes
  // after the second's (two decodes at once) or before it (one at a time,
  // on a machine of one core: the second waits for the first).
  Radiograph slow = filmWith(QStringLiteral("slow"), pngOf(60, 40, Qt::green));
  gated.hold(pngOf(60, 40, Qt::green));
  tile.setFilm(slow);
  ASSERT_TRUE(waitUntil([&] { return gated.waiting == 1; }));
  const Radiograph blue = filmWith(QStringLiteral("blue"), blueBytes);
  QSignalSpy ended(&tile, &RadiographThumbnail::loadEnded);
  tile.setFilm(blue);
  if (RadiographRenderer::decodeGate() > 1) {
    ASSERT_TRUE(waitUntil([&] { return ended.count() == 1; }));
    EXPECT_EQ(centreOf(tile.picture()), QColor(Qt::blue));
  }
  gated.release(pngOf(60, 40, Qt::green));
  ASSERT_TRUE(waitUntil([&] { return ended.count() == 1 && renderer.runningDecodes() == 0 && gated.waiting == 0; }));
  settleEvents();
  EXPECT_EQ(centreOf(tile.picture()), QColor(Qt::blue));
  EXPECT_EQ(ended.count(), 1);

  // New adjustments reload.
  Radiograph edited = blue;
  edited.imageEdits = QStringLiteral("{\"inv\":true}");
  tile.setFilm(edited);
  ASSERT_TRUE(waitUntil([&] { return ended.count() == 2; }));
  const QColor inverted = centreOf(tile.picture());
  EXPECT_NE(inverted, QColor(Qt::blue));
  // A film whose file has gone fails, and the picture shown stays.
  Radiograph lost = blue;
  lost.id = QStringLiteral("lost");
  lost.localPath = RadiographStorage::folder() + QStringLiteral("/0e9c2a1e-0000-4000-8000-0000000000ff.png");
  tile.setFilm(lost);
  ASSERT_TRUE(waitUntil([&] { return tile.failed(); }));
  EXPECT_TRUE(tile.failed());
  EXPECT_EQ(tile.gap(), FilmGap::missing);
  EXPECT_TRUE(tile.hasPicture());
  EXPECT_EQ(centreOf(tile.picture()), inverted);
  EXPECT_EQ(tile.accessibleName(), QString());
  EXPECT_EQ(tile.loads(), 5);
}

TEST(RadiographThumbnailTest, ASizedBoxLoadsAtItsEdgeAndAFreshEdgeStartsAFreshPicture) {
  RadiographRenderer renderer(nullptr);
  const Radiograph film = filmWith(QStringLiteral("big"), pngOf(3000, 2000, Qt::darkGray));
  RadiographThumbnail tile(&renderer, film, FilmFit::cover, true);
  tile.resize(600, 400);
  tile.show();
  ASSERT_TRUE(waitUntil([&] { return tile.hasPicture(); }));
  EXPECT_EQ(tile.loads(), 1);  // small enough for the thumbnail
  tile.resize(1000, 700);
  ASSERT_EQ(tile.renderEdge(), 1024);
  ASSERT_TRUE(waitUntil([&] { return tile.hasPicture() && tile.picture().width() == 1024; }));
  tile.resize(1010, 700);  // the same edge: nothing new
  settleEvents();
  EXPECT_EQ(tile.loads(), 2);
  tile.resize(300, 200);
  settleEvents();
  EXPECT_EQ(tile.renderEdge(), std::nullopt);
  ASSERT_TRUE(waitUntil([&] { return tile.hasPicture() && tile.loads() == 3; }));
  EXPECT_EQ(tile.picture().width(), RadiographRenderer::kThumbnailEdge);
}

// Red on the left half, blue on the right, green rising downwards: a picture
// scaled with the wrong size, crop or side shows.
QImage patternOf(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      image.setPixelColor(x, y, x < w / 2 ? QColor(220, y * 255 / h, 0) : QColor(0, y * 255 / h, 220));
  return image;
}

// A grey film: a dark half beside a light one, brightening downwards, with
// bands 12 pixels wide across it.
QImage greyPatternOf(int w, int h) {
  QImage image(w, h, QImage::Format_Grayscale8);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.scanLine(y)[x] = uchar((x < w / 2 ? 40 : 170) + y * 50 / h + (x / 12 % 2) * 20);
  return image;
}

QByteArray pngOf(const QImage& image) {
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return out;
}

// The mean difference of a channel between two pictures of one size (a
// column where red meets blue may blend apart); 255 when their sizes differ.
// The largest difference of a channel between two pictures of one size; 255
// when their sizes differ.
int largestGap(const QImage& a, const QImage& b) {
  if (a.size() != b.size() || a.isNull()) return 255;
  const QImage x = a.convertToFormat(QImage::Format_RGB32);
  const QImage y = b.convertToFormat(QImage::Format_RGB32);
  int most = 0;
  for (int row = 0; row < x.height(); ++row)
    for (int col = 0; col < x.width(); ++col) {
      const QRgb p = x.pixel(col, row);
      const QRgb q = y.pixel(col, row);
      most =
          std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
    }
  return most;
}

double meanGap(const QImage& a, const QImage& b) {
  if (a.size() != b.size() || a.isNull()) return 255;
  const QImage x = a.convertToFormat(QImage::Format_RGB32);
  const QImage y = b.convertToFormat(QImage::Format_RGB32);
  double sum = 0;
  for (int row = 0; row < x.height(); ++row)
    for (int col = 0; col < x.width(); ++col) {
      const QRgb p = x.pixel(col, row);
      const QRgb q = y.pixel(col, row);
      sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
    }
  return sum / (3.0 * x.width() * x.height());
}

TEST(RadiographThumbnailTest, TheBoxShowsTheFilmScaledToItAsItsPictureComes) {
  struct Case {
    const char* name;
    QSize film;
    QSize box;
    FilmFit fit;
    bool sized;
    bool grey = false;
  };
  const Case cases[] = {
      {"wide film, contained in a tall box", {320, 160}, {90, 145}, FilmFit::contain, false},
      {"wide film, contained in a wide box", {320, 160}, {200, 80}, FilmFit::contain, false},
      {"tall film, covering a wide box", {150, 300}, {160, 90}, FilmFit::cover, false},
      {"large film, a sized box past 768 pixels", {2048, 1024}, {900, 500}, FilmFit::contain, true},
      // Grey films, as nearly every radiograph is, at the sizes a board of
      // them asks: the 384-pixel thumbnail to a slot, the render to a large box.
      {"grey film, contained in a mount's slot", {1600, 1200}, {264, 198}, FilmFit::contain, false, true},
      {"grey film, covering a square tile", {1600, 1200}, {180, 180}, FilmFit::cover, false, true},
      {"grey film, contained in a tall box", {1200, 1600}, {250, 200}, FilmFit::contain, false, true},
      {"grey film, covering a box larger than its thumbnail", {1600, 1200}, {420, 100}, FilmFit::cover, false, true},
      {"large grey film, a sized box past 768 pixels", {2048, 1024}, {900, 500}, FilmFit::contain, true, true},
  };
  RadiographRenderer renderer(nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage film =
        c.grey ? greyPatternOf(c.film.width(), c.film.height()) : patternOf(c.film.width(), c.film.height());
    // The box has its size before the film's load starts (a load can end
    // within its start when the workers are quick).
    RadiographThumbnail tile(&renderer, Radiograph{}, c.fit, c.sized);
    tile.resize(c.box);
    // A hidden box hears of its size only when shown, and a sized box asks
    // for its edge from it; the hidden ones are not painted before the check:
    // the picture at the box's size came from the worker.
    if (c.sized) tile.show();
    tile.setFilm(filmWith(QString::fromLatin1(c.name), pngOf(film)));
    ASSERT_TRUE(waitUntil([&] { return tile.hasPicture(); }));
    QSizeF shown = QSizeF(tile.picture().size());
    shown.scale(QSizeF(c.box), c.fit == FilmFit::cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    const QImage expected = film.scaled(shown.toSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    EXPECT_LE(meanGap(tile.shownPicture(), expected), 3);
    // A grey film's picture is close to the film's own smooth scale
    // at every pixel (the decoder's own average to the thumbnail comes first).
    if (c.grey) EXPECT_LE(largestGap(tile.shownPicture(), expected), 8);
    // And the screen shows it, cut to the box.
    const QRect inBox =
        QRect(QPoint(0, 0), c.box)
            .intersected(QRect(QPoint((c.box.width() - expected.width()) / 2, (c.box.height() - expected.height()) / 2),
                               expected.size()));
    const QImage drawn = tile.grab().toImage().copy(inBox);
    const QImage wanted = expected.copy(
        inBox.translated((expected.width() - c.box.width()) / 2, (expected.height() - c.box.height()) / 2));
    EXPECT_LE(meanGap(drawn, wanted), 3);
  }
}

// The notices as the viewer and the panes show them: the icon over its sentence.
class GapNoticeBoard : public QWidget {
 public:
  explicit GapNoticeBoard(RadiographRenderer& renderer) {
    setObjectName(QStringLiteral("gapNotices"));
    setAutoFillBackground(true);
    auto* grid = new QGridLayout(this);
    Radiograph nowhere;
    nowhere.id = QStringLiteral("nowhere");
    Radiograph uploaded = nowhere;
    uploaded.id = QStringLiteral("uploaded");
    uploaded.remoteUrl = QStringLiteral("films/x.png");
    const Radiograph damagedDicom = filmWith(QStringLiteral("dcm"), "broken", QStringLiteral("dicom"));
    const Radiograph damaged = filmWith(QStringLiteral("pic"), "broken");
    int column = 0;
    for (const Radiograph& film : {nowhere, uploaded, damagedDicom, damaged}) {
      auto* tile = new RadiographThumbnail(&renderer, film, FilmFit::contain, false, this);
      tile->setFixedSize(150, 110);
      auto* text = new QLabel(this);
      text->setWordWrap(true);
      text->setFixedWidth(150);
      grid->addWidget(tile, 0, column);
      grid->addWidget(text, 1, column++);
      tiles_.push_back({tile, text});
    }
  }
  bool loaded() const {
    return std::all_of(tiles_.begin(), tiles_.end(), [](const auto& t) { return t.first->failed(); });
  }
  void relabel(bool fa) {
    for (auto& [tile, text] : tiles_)
      text->setText(filmGapNotice(fa, tile->gap(), tile->film().source == u"dicom").sentence);
  }

 private:
  std::vector<std::pair<RadiographThumbnail*, QLabel*>> tiles_;
};

TEST(RadiographThumbnailTest, TheGapNoticesInEveryLook) {
  RadiographRenderer renderer(nullptr);
  GapNoticeBoard board(renderer);
  board.resize(680, 300);
  board.show();
  ASSERT_TRUE(waitUntil([&] { return board.loaded(); }));
  shootAndCheckEveryLook(
      QStringLiteral("radiology"), QStringLiteral("gap_notices"), &board,
      [&](bool fa, bool dark) {
        applyLook(&board, fa, dark);
        board.relabel(fa);
        board.setPalette(QApplication::palette());
      },
      [](bool fa) {
        return fa ? QStringList{QString::fromUtf8("هنوز بارگذاری نشده است"), QString::fromUtf8("دایکام")}
                  : QStringList{QStringLiteral("Not uploaded yet"), QStringLiteral("DICOM file")};
      });
}

}  // namespace
}  // namespace qiv::test
