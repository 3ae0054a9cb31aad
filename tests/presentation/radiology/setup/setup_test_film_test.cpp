#include "core/imaging/gray16_raster.h"
#include "core/imaging/image_codec.h"
#include "presentation/features/radiology/setup/sensor_setup_cubit.h"
#include "presentation/features/radiology/setup/sensor_setup_steps.h"
#include "support/ui_test_helpers.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <cstdlib>

namespace qiv::test {
namespace {

QByteArray pngOf(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "PNG");
  writer.setCompression(1);
  EXPECT_TRUE(writer.write(image));
  return bytes;
}

// A film as a sensor gives it: a soft gradient, a bright crown and a dark
// canal with hard edges at places no block grid lines up with, and noise.
QImage toothFilm(int w, int h, int base, int span) {
  QImage image(w, h, QImage::Format_Grayscale16);
  std::uint32_t noise = 11;
  const int grain = std::max(2, span / 32);
  for (int y = 0; y < h; ++y) {
    auto* line = reinterpret_cast<std::uint16_t*>(image.scanLine(y));
    const bool crownRow = y > h / 7 && y < h - h / 5;
    for (int x = 0; x < w; ++x) {
      int v = base + span * (x + y) / (4 * (w + h));
      if (crownRow && std::abs(x - w / 2) < w / 5) v = base + span * 3 / 4;
      if (std::abs(x - w / 2 - 3) < w / 41) v = base + span / 8;
      noise = noise * 1664525u + 1013904223u;
      line[x] = std::uint16_t(v + int((noise >> 16) % std::uint32_t(grain)));
    }
  }
  return image;
}

QImage eightBit(int w, int h, QImage::Format format) {
  QImage image(w, h, format);
  image.fill(QColor(70, 80, 90));
  QPainter p(&image);
  p.fillRect(w / 7, h / 9, w / 2 + 1, h / 3 + 3, QColor(230, 220, 200));
  p.setPen(QPen(QColor(20, 20, 20), 3));
  for (int x = 5; x < w; x += 37) p.drawLine(x, 0, x + h / 3, h);
  p.end();
  return image;
}

QImage fullPicture(const RgbaRaster& raster) {
  return QImage(raster.rgba().data(), raster.width(), raster.height(), qsizetype(raster.width()) * 4,
                QImage::Format_RGBA8888);
}

struct Difference {
  // The mean difference of a colour channel, in levels.
  double mean = 0;
  // The channels off by more than `slack` levels plus `share` of the step of
  // the picture around them (the range of its 3 x 3 neighbourhood): flat
  // ground must match, an edge may move by part of a pixel.
  int channelsOff = 0;
};

Difference difference(const QImage& shown, const QImage& before, int slack, double share) {
  const QImage x = shown.convertToFormat(QImage::Format_RGBA8888);
  const QImage y = before.convertToFormat(QImage::Format_RGBA8888);
  const int w = x.width(), h = x.height();
  // The neighbourhood's range in two passes: along the rows, then down the columns.
  const auto range = [&](int c) {
    std::vector<std::uint8_t> rowLo(std::size_t(w) * h), rowHi(rowLo.size()), step(rowLo.size());
    for (int r = 0; r < h; ++r) {
      const uchar* line = y.constScanLine(r);
      for (int col = 0; col < w; ++col) {
        const uchar a = line[std::max(col - 1, 0) * 4 + c], b = line[col * 4 + c],
                    d = line[std::min(col + 1, w - 1) * 4 + c];
        rowLo[std::size_t(r) * w + col] = std::min({a, b, d});
        rowHi[std::size_t(r) * w + col] = std::max({a, b, d});
      }
    }
    for (int r = 0; r < h; ++r) {
      const std::size_t up = std::size_t(std::max(r - 1, 0)) * w, at = std::size_t(r) * w,
                        down = std::size_t(std::min(r + 1, h - 1)) * w;
      for (int col = 0; col < w; ++col) {
        const int lo = std::min({rowLo[up + col], rowLo[at + col], rowLo[down + col]});
        const int hi = std::max({rowHi[up + col], rowHi[at + col], rowHi[down + col]});
        step[at + col] = std::uint8_t(hi - lo);
      }
    }
    return step;
  };
  Difference out;
  double total = 0;
  for (int c = 0; c < 3; ++c) {
    const std::vector<std::uint8_t> step = range(c);
    for (int r = 0; r < h; ++r) {
      const uchar* p = x.constScanLine(r);
      const uchar* q = y.constScanLine(r);
      for (int col = 0; col < w; ++col) {
        const int d = std::abs(int(p[col * 4 + c]) - int(q[col * 4 + c]));
        total += d;
        if (d > slack + share * step[std::size_t(r) * w + col]) ++out.channelsOff;
      }
    }
  }
  out.mean = total / (double(w) * h * 3);
  return out;
}

// The preview is made from the bytes without the full-size picture, then
// fitted to the box; the picture shown must be the one fitting the full
// decode into the box would give, up to one more averaging step: no channel
// of a pixel more than 3 levels (rounding, and noise averaged over other
// blocks) plus 60 % of the step around it off, so flat ground matches and an
// edge moves by less than a pixel, and less than 2 levels off on average
// (most of that at edges). A film the preview side holds is shown exactly as before.
TEST(SetupTestFilmTest, ThePreviewShowsThePictureTheFullFilmWouldShow) {
  const QSize column(679, 259), doubleColumn(1358, 518);
  const struct {
    const char* name;
    QByteArray bytes;
    QSize box;
    bool exact;
  } cases[] = {
      {"16-bit, the full range", pngOf(toothFilm(1800, 1200, 0, 60000)), column, false},
      {"16-bit, odd sizes, upright", pngOf(toothFilm(951, 1403, 2000, 12000)), column, false},
      {"16-bit, a narrow range of values", pngOf(toothFilm(1601, 1201, 1000, 120)), doubleColumn, false},
      {"16-bit, smaller than the preview", pngOf(toothFilm(641, 479, 100, 4000)), column, true},
      {"8-bit grey, odd sizes", pngOf(eightBit(1531, 1047, QImage::Format_Grayscale8)), column, false},
      {"8-bit colour", pngOf(eightBit(1399, 1433, QImage::Format_RGB32)), doubleColumn, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RasterPtr full = decodeRaster(c.bytes);
    const RasterPtr preview = SensorSetupCubit::previewOf(c.bytes);
    ASSERT_TRUE(full && preview);
    EXPECT_LE(std::max(preview->width(), preview->height()), SensorSetupCubit::kPreviewSide);
    const auto* fullFilm = dynamic_cast<const Gray16Raster*>(full.get());
    const auto* previewFilm = dynamic_cast<const Gray16Raster*>(preview.get());
    ASSERT_EQ(fullFilm != nullptr, previewFilm != nullptr);
    if (fullFilm) {
      // The window is the full film's, counted over every sample.
      EXPECT_EQ(std::pair(previewFilm->windowLow(), previewFilm->windowHigh()),
                std::pair(fullFilm->windowLow(), fullFilm->windowHigh()));
      EXPECT_EQ(std::pair(previewFilm->minValue(), previewFilm->maxValue()),
                std::pair(fullFilm->minValue(), fullFilm->maxValue()));
    }
    const QImage shown = SetupTestFilm::fit(*preview, c.box);
    const QImage fitted = SetupTestFilm::fit(*full, c.box);
    // The preview's sides are rounded once more: the box may show one pixel less.
    EXPECT_LE(std::abs(shown.width() - fitted.width()) + std::abs(shown.height() - fitted.height()), c.exact ? 0 : 1);
    const QImage before = shown.size() == fitted.size() ? fitted
                                                        : fullPicture(*full).scaled(shown.size(), Qt::IgnoreAspectRatio,
                                                                                    Qt::SmoothTransformation);
    const Difference d = c.exact ? difference(shown, before, 0, 0) : difference(shown, before, 3, 0.6);
    EXPECT_EQ(d.channelsOff, 0);
    EXPECT_LT(d.mean, c.exact ? 1e-9 : 2.0);
  }
  EXPECT_EQ(SensorSetupCubit::previewOf("not a picture"), nullptr);
}

// The box, before its film comes, stands out of the page around it in every
// look: a sunken fill alone is the page's own colour in the dark looks.
TEST(SetupTestFilmTest, TheBoxStandsOutOfThePageInEveryLook) {
  QWidget page;
  page.setAutoFillBackground(true);
  page.resize(440, 300);
  auto* film = new SetupTestFilm(&page);
  film->setGeometry(20, 20, 400, 260);
  page.show();
  for (const bool dark : {false, true})
    for (const bool fa : {false, true}) {
      SCOPED_TRACE(std::string(fa ? "fa" : "en") + (dark ? " dark" : " light"));
      applyLook(&page, fa, dark);
      QApplication::processEvents();
      const QColor ground = OrvaneThemeX::mc(&page).canvas;
      const QImage shot = page.grab().toImage();
      ASSERT_EQ(shot.pixelColor(8, 8), ground);
      // Each side of the box, its rounded corners left out.
      const QRect box = film->geometry();
      const QRect sides[] = {QRect(box.left() + 16, box.top(), box.width() - 32, 2),
                             QRect(box.left() + 16, box.bottom() - 1, box.width() - 32, 2),
                             QRect(box.left(), box.top() + 16, 2, box.height() - 32),
                             QRect(box.right() - 1, box.top() + 16, 2, box.height() - 32)};
      for (const QRect& side : sides) EXPECT_GE(strongestContrast(shot, side, ground), 32);
    }
  applyLook(nullptr, false, false);
}

}  // namespace
}  // namespace qiv::test
