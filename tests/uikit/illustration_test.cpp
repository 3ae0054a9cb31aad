/*
 * Checks the illustrations by painting them into images and by comparing the palette's colours
 * between modes and brands.
 */
#include "uikit/illustrations/app_illustration.h"
#include "uikit/theme/orvane_theme_x.h"

#include <gtest/gtest.h>
#include <QPainter>

namespace qiv {
namespace {

// Starts from a fully transparent image, so any alpha found in the result was put there by the
// painting.
QImage render(AppIllustrationKind kind, const IllustrationPalette& palette, QSize size = {220, 180}) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  paintIllustration(p, kind, palette, QSizeF(size));
  return image;
}

TEST(IllustrationTest, EveryKindPaintsMoreThanItsBackdrop) {
  const auto palette = IllustrationPalette::of(OrvaneColors::light(), false);
  QImage backdropOnly(220, 180, QImage::Format_ARGB32_Premultiplied);
  for (int k = 0; k < kAppIllustrationKindCount; ++k) {
    const QImage a = render(AppIllustrationKind(k), palette);
    int painted = 0;
    // Every second pixel in both directions gives 110 * 90 = 9900 samples. Only alpha above 200
    // counts, far over the light blob's 23, so faint areas add nothing.
    for (int y = 0; y < a.height(); y += 2)
      for (int x = 0; x < a.width(); x += 2) painted += qAlpha(a.pixel(x, y)) > 200;
    EXPECT_GT(painted, 150) << k;  // solid shapes beyond the faint disc
  }
}

TEST(IllustrationTest, SizeKeepsTheRatioAndNarrowWidthScales) {
  AppIllustration small(AppIllustrationKind::notes, 160);
  EXPECT_DOUBLE_EQ(small.paintedSize().width(), 160);
  // The height is 0.82 of the width: 160 gives 131.2, and the 180.4 below follows from a default
  // width of 220.
  EXPECT_NEAR(small.paintedSize().height(), 131.2, 1e-9);
  AppIllustration usual(AppIllustrationKind::notes);
  EXPECT_NEAR(usual.paintedSize().height(), 180.4, 1e-9);
}

TEST(IllustrationTest, PaletteFollowsModeAndBrand) {
  const auto light = IllustrationPalette::of(OrvaneColors::light(), false);
  const auto dark = IllustrationPalette::of(OrvaneColors::dark(), true);
  EXPECT_EQ(light.paper, QColor(Qt::white));
  EXPECT_EQ(dark.paper.alpha(), 255);
  EXPECT_NE(dark.paper, QColor(Qt::white));
  // Rounded to whole steps: 0.09 * 255 = 22.95 becomes 23, and 0.18 * 255 = 45.9 becomes 46.
  EXPECT_EQ(light.blob.alpha(), qRound(0.09 * 255));
  EXPECT_EQ(dark.blob.alpha(), qRound(0.18 * 255));
  EXPECT_EQ(light.film, dark.film);
  EXPECT_EQ(light.onFilm, dark.onFilm);
  EXPECT_EQ(light.gold, dark.gold);

  // Only the seed colour differs from light, so the comparisons separate the colours that follow
  // the brand from those that stay fixed.
  const auto branded = IllustrationPalette::of(OrvaneColors::light(QColor(0x33, 0x55, 0xAA)), false);
  EXPECT_NE(branded.brand, light.brand);
  EXPECT_NE(branded.blob, light.blob);
  EXPECT_NE(branded.brandSoft, light.brandSoft);
  EXPECT_NE(branded.shade, light.shade);
  EXPECT_EQ(branded.gold, light.gold);
  EXPECT_EQ(branded.outline, light.outline);
  EXPECT_EQ(branded.faint, light.faint);
}

TEST(IllustrationTest, RightToLeftShowsTheSamePicture) {
  QWidget ltr, rtl;
  rtl.setLayoutDirection(Qt::RightToLeft);
  auto* a = new AppIllustration(AppIllustrationKind::patients, 220, &ltr);
  auto* b = new AppIllustration(AppIllustrationKind::patients, 220, &rtl);
  // The images must match pixel for pixel, so a painter that mirrored itself under the inherited
  // direction would fail.
  EXPECT_EQ(a->grab().toImage(), b->grab().toImage());
}

}  // namespace
}  // namespace qiv
