// The application's style draws the toolkit's check boxes in the theme's
// inks, in every look, wherever they stand.
#include "uikit/theme/orvane_style.h"
#include "support/ui_test_helpers.h"
#include "uikit/theme/orvane_theme_x.h"

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QStyleOptionButton>

namespace qiv {
namespace {

// The pixels of `shot` within `area` within `off` of `ink` in every channel.
int pixelsNear(const QImage& shot, const QRect& area, const QColor& ink, int off = 10) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor px = shot.pixelColor(x, y);
      if (std::abs(px.red() - ink.red()) <= off && std::abs(px.green() - ink.green()) <= off &&
          std::abs(px.blue() - ink.blue()) <= off)
        ++n;
    }
  return n;
}

TEST(OrvaneStyleTest, CheckBoxesStandOutOfTheirGroundInTheThemesInks) {
  QWidget ground;
  ground.setAutoFillBackground(true);
  auto* row = new QHBoxLayout(&ground);
  auto* empty = new QCheckBox(QStringLiteral("Empty"), &ground);
  auto* ticked = new QCheckBox(QStringLiteral("Ticked"), &ground);
  auto* partly = new QCheckBox(QStringLiteral("Partly"), &ground);
  ticked->setChecked(true);
  partly->setTristate(true);
  partly->setCheckState(Qt::PartiallyChecked);
  for (QCheckBox* box : {empty, ticked, partly}) row->addWidget(box);
  ground.show();
  for (const bool dark : {false, true})
    for (const bool fa : {false, true}) {
      SCOPED_TRACE(std::string(fa ? "fa" : "en") + (dark ? " dark" : " light"));
      test::applyLook(&ground, fa, dark);
      QApplication::processEvents();
      const OrvaneColors c = OrvaneThemeX::mc(&ground);
      // On a page's canvas and on a dialog's or a card's surface.
      for (const QColor& fill : {c.canvas, c.surface}) {
        QPalette palette = ground.palette();
        palette.setColor(QPalette::Window, fill);
        ground.setPalette(palette);
        const QImage shot = ground.grab().toImage();
        for (QCheckBox* box : {empty, ticked, partly}) {
          SCOPED_TRACE(box->text().toStdString());
          QStyleOptionButton option;
          option.initFrom(box);
          const QRect indicator =
              box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box).translated(box->pos());
          ASSERT_FALSE(indicator.isEmpty());
          EXPECT_GE(test::strongestContrast(shot, indicator, fill), 48) << "the box is lost on its ground";
          // A ticked box is filled with the brand, an empty one is not.
          EXPECT_EQ(pixelsNear(shot, indicator, c.brand) > indicator.width(), box != empty);
        }
      }
    }
  test::applyLook(nullptr, false, false);
}

}  // namespace
}  // namespace qiv
