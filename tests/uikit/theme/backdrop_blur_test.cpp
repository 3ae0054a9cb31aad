/*
 * Measures BackdropBlur::blurred on two synthetic images per sigma: a thin white column, whose
 * blurred profile must match in width, total and symmetry, and a flat colour, which must survive
 * at opposite corners.
 */
#include "uikit/theme/backdrop_blur.h"

#include <gtest/gtest.h>
#include <QImage>
#include <cmath>

namespace qiv {
namespace {

TEST(BackdropBlurTest, SpreadsLikeAGaussianOfTheSameSigmaAndKeepsFlatAreasFlat) {
  for (const double sigma : {2.0, 6.0, 18.0}) {
    // One opaque white column in the middle of a black image.
    QImage line(401, 3, QImage::Format_ARGB32_Premultiplied);
    line.fill(Qt::black);
    // White runs the full height, so row 1 alone carries the horizontal profile; 200 px of black
    // on either side is about 11 sigmas even at 18.
    for (int y = 0; y < line.height(); ++y) line.setPixelColor(200, y, Qt::white);
    const QImage out = BackdropBlur::blurred(line, sigma);
    double total = 0, spread = 0;
    for (int x = 0; x < out.width(); ++x) {
      const double v = out.pixelColor(x, 1).red();
      total += v;
      spread += v * (x - 200) * (x - 200);
    }
    // The brightness-weighted variance about x = 200 gives the measured sigma; tolerance is 0.8 at
    // sigma 2, 3.2 at 18.
    EXPECT_NEAR(std::sqrt(spread / total), sigma, sigma * 0.15 + 0.5) << sigma;
    EXPECT_NEAR(total, 255, 255 * 0.05) << "light is spread, not lost, at sigma " << sigma;
    EXPECT_EQ(out.pixelColor(200 - 1, 1), out.pixelColor(200 + 1, 1)) << "symmetric at sigma " << sigma;

    QImage flat(60, 40, QImage::Format_ARGB32_Premultiplied);
    flat.fill(QColor(30, 120, 200));
    const QImage flatOut = BackdropBlur::blurred(flat, sigma);
    EXPECT_EQ(flatOut.pixelColor(0, 0), QColor(30, 120, 200)) << "edges repeat, so corners stay";
    EXPECT_EQ(flatOut.pixelColor(59, 39), QColor(30, 120, 200));
  }
}

}  // namespace
}  // namespace qiv
