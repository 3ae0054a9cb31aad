/*
 * Checks the logo's shapes in design units, then renders the painter and the widgets and examines
 * single pixels or the painted area. The design square runs from 176 to 848, so a mark of size s
 * is drawn at s / 672. The AI mark is tested through the application-wide theme, which stays light
 * after that test.
 */
#include "uikit/brand/ai_mark.h"
#include "uikit/brand/qiv_logo.h"
#include "uikit/theme/orvane_theme_x.h"

#include <gtest/gtest.h>
#include <QPainter>

namespace qiv {
namespace {

QRect paintedBounds(const QImage& image) {
  QRect r;
  // Half-transparent edge pixels are left out, so antialiasing does not widen the result. An image
  // with nothing painted gives a null rectangle.
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) > 128) r |= QRect(x, y, 1, 1);
  return r;
}

TEST(QivLogoTest, RingAndBarGeometry) {
  const QRectF ring = QivLogoGeometry::ring().boundingRect();
  EXPECT_NEAR(ring.left(), 176, 0.5);
  EXPECT_NEAR(ring.top(), 176, 0.5);
  EXPECT_NEAR(ring.bottom(), 848, 0.5);
  EXPECT_NEAR(ring.right(), 848, 1);
  const QRectF bar = QivLogoGeometry::barPath().boundingRect();
  EXPECT_EQ(bar, QRectF(QPointF(502, 350), QPointF(848, 476)));
  // The bar lies in the gap and touches the ring nowhere.
  EXPECT_FALSE(QivLogoGeometry::ring().intersects(QivLogoGeometry::barPath()));
  // The ring is open at the upper right: the point at 30° on the mid circle is empty.
  EXPECT_FALSE(QivLogoGeometry::ring().contains(QivLogoGeometry::at(273, 30)));
  // The same radius hits the ring here, so the miss at 30° comes from the gap and not from a wrong
  // radius.
  EXPECT_TRUE(QivLogoGeometry::ring().contains(QivLogoGeometry::at(273, 200)));
  // With y growing downwards, going from (1, 0) to (0, 1) about the origin is clockwise.
  EXPECT_TRUE(QivLogoGeometry::clockwise({1, 0}, {0, 1}, {0, 0}));
}

TEST(QivLogoTest, SizedByTheShorterSideAndCentred) {
  QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has undefined pixels, which would otherwise count as painted.
  image.fill(Qt::transparent);
  QPainter p(&image);
  QivLogoPainter(Qt::black).paint(p, QSizeF(200, 100));
  p.end();
  const QRect b = paintedBounds(image);
  // The mark fills a 100 x 100 square from x = 50 to 150; without centring its middle would be
  // near x = 50.
  EXPECT_NEAR(b.height(), 100, 2);
  EXPECT_NEAR(b.center().x(), 100, 2);
  EXPECT_NEAR(b.width(), 100, 2);
}

TEST(QivLogoTest, BarStaysGoldAndScalesWithTheMark) {
  QivLogo logo(30, QColor(Qt::blue));
  QImage a = logo.grab().toImage();
  logo.setColor(Qt::red);
  EXPECT_EQ(logo.color(), QColor(Qt::red));
  QImage b = logo.grab().toImage();
  EXPECT_NE(a, b);
  // The bar's middle (x = 675, y = 413 in design units) is gold in both.
  const QPoint barMid(qRound((675 - 176) * 30.0 / 672), qRound((413 - 176) * 30.0 / 672));
  // At size 30 the point works out as (22.3, 10.6), so pixel (22, 11), provided the grab has a
  // device pixel ratio of 1.
  EXPECT_EQ(QColor(b.pixel(barMid)).rgb(), QColor::fromRgba(QivLogoPainter::kGold).rgb());
  EXPECT_EQ(QColor(a.pixel(barMid)).rgb(), QColor::fromRgba(QivLogoPainter::kGold).rgb());
  // The bar is 5.625 pixels thick at this size, so its middle pixel is clear of the blended edges.
  EXPECT_NEAR(126.0 / 672 * 30, 5.625, 1e-9);
}

TEST(AiMarkTest, TakesThePrimaryColourAndItsText) {
  AppTheme::instance().setTheme(OrvaneTheme::dark(QLocale(QLocale::English)));
  AiMark mark("in the AI's words", 15);
  EXPECT_EQ(mark.shownColor(), OrvaneColors::dark().brand);
  EXPECT_EQ(mark.toolTip(), "in the AI's words");
  EXPECT_EQ(mark.accessibleName(), "in the AI's words");
  AppTheme::instance().setTheme(OrvaneTheme::light(QLocale(QLocale::English)));
  EXPECT_EQ(mark.shownColor(), OrvaneColors::light().brand);
  // A colour given to the constructor wins over the theme.
  AiMark fixed("x", 16, QColor(Qt::red));
  EXPECT_EQ(fixed.shownColor(), QColor(Qt::red));
}

TEST(QivAppIconTest, PaintsTheGreenTileWithTheMark) {
  QivAppIcon icon;
  const QImage image = icon.grab().toImage();
  EXPECT_EQ(image.size(), QSize(56, 56));
  EXPECT_EQ(QColor(image.pixel(0, 0)), icon.palette().color(QPalette::Window));  // rounded corner
  // Both samples lie in the middle column, two pixels in from the edge rows 0 and 55, to show that
  // the green darkens downwards.
  const QColor top(image.pixel(28, 2));
  const QColor bottom(image.pixel(28, 53));
  EXPECT_GT(top.green(), bottom.green());
}

}  // namespace
}  // namespace qiv
