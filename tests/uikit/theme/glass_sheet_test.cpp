#include "uikit/theme/glass_sheet.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/list_row.h"
#include "uikit/theme/brand_color.h"
#include "uikit/theme/lightbox.h"
#include "uikit/theme/orvane_theme.h"
#include "uikit/theme/orvane_theme_x.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace qiv {
namespace {

void sendMouse(QWidget* w, QEvent::Type type, double y, quint64 timestamp) {
  const QPointF local(w->width() / 2.0, y);
  QMouseEvent e(type, local, w->mapToGlobal(local), Qt::LeftButton,
                type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
  e.setTimestamp(timestamp);
  QApplication::sendEvent(w, &e);
}

// Drags 80 px down in `ms` milliseconds.
void drag(QWidget* w, quint64 ms) {
  sendMouse(w, QEvent::MouseButtonPress, 30, 1000);
  sendMouse(w, QEvent::MouseMove, 70, 1000 + ms / 2);
  sendMouse(w, QEvent::MouseMove, 110, 1000 + ms);
  sendMouse(w, QEvent::MouseButtonRelease, 110, 1000 + ms);
}

TEST(GlassSheetTest, WithoutDraggingAFastFlingStillCloses) {
  QWidget window;
  window.resize(600, 500);
  window.show();
  const struct {
    quint64 ms;
    bool closes;
  } cases[] = {{200, false}, {50, true}};  // 80 px in 200 ms = 400 px/s; in 50 ms = 1600 px/s
  for (const auto& c : cases) {
    GlassSheet sheet(&window, GlassSheetOptions{.enableDrag = false});
    sheet.setContent(new QLabel("content"));
    sheet.resize(600, 240);
    sheet.open();
    QSignalSpy finished(&sheet, &QDialog::finished);
    drag(&sheet, c.ms);
    EXPECT_EQ(finished.count() == 1, c.closes) << c.ms;
    EXPECT_EQ(sheet.isVisible(), !c.closes) << c.ms;
  }
}

// Paints every pixel it owns.
class Solid : public QWidget {
 public:
  explicit Solid(QColor colour, QWidget* parent) : QWidget(parent), colour_(colour) {}

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), colour_); }

 private:
  QColor colour_;
};

TEST(GlassSheetTest, WithGlassOnTheWindowBelowShowsThroughBlurred) {
  QWidget window;
  window.resize(400, 300);
  (new Solid(Qt::red, &window))->setGeometry(0, 0, 200, 300);
  (new Solid(Qt::blue, &window))->setGeometry(200, 0, 200, 300);
  auto glass = GlassTheme::light();
  glass.fillStart = glass.fillEnd = Qt::transparent;
  ThemeScope::set(&window,
                  std::make_shared<const OrvaneTheme>(OrvaneTheme::light(QLocale(QLocale::English))->withGlass(glass)));
  window.show();
  GlassSheet sheet(&window, GlassSheetOptions{});
  auto* content = new QWidget;
  content->setMinimumHeight(120);
  sheet.setContent(content);
  sheet.place();
  sheet.show();
  const QImage image = sheet.grab().toImage().convertToFormat(QImage::Format_RGB32);
  test::saveScreenshot(&sheet, QStringLiteral("glass_sheet_over_seam"));
  // Through the sheet's translucent fill: red on the left, blue on the right,
  // and at the seam a blend that only a blur makes.
  ASSERT_GE(sheet.height(), 100);
  const QColor left = image.pixelColor(40, 80), right = image.pixelColor(360, 80), seam = image.pixelColor(200, 80);
  EXPECT_GT(left.red() - left.blue(), 20);
  EXPECT_GT(right.blue() - right.red(), 20);
  EXPECT_LT(std::abs(seam.red() - seam.blue()), (left.red() - left.blue()) / 2);
}

// A sheet that dims its page darkens the whole window under it while it is
// open, however it closes, and lets it be as it was after; others leave it.
TEST(GlassSheetTest, ADimmingSheetDarkensItsPageOnlyWhileOpen) {
  struct Case {
    bool dim;
    bool byAnswer;
  };
  for (const Case c : {Case{false, true}, Case{true, true}, Case{true, false}}) {
    SCOPED_TRACE(testing::Message() << c.dim << c.byAnswer);
    QWidget window;
    window.resize(400, 500);
    (new Solid(QColor(200, 200, 200), &window))->setGeometry(window.rect());
    window.show();
    const auto grey = [&window] { return window.grab().toImage().pixelColor(200, 60).red(); };
    ASSERT_EQ(grey(), 200);
    QPointer<GlassSheet> held;
    auto task = showGlassModalSheet(
        &window,
        [&](GlassSheet* sheet) {
          held = sheet;
          auto* content = new QWidget;
          content->setMinimumHeight(120);
          return content;
        },
        GlassSheetOptions{.dimPage = c.dim});
    ASSERT_TRUE(held);
    test::settleEvents();
    // Over the page's top, which the sheet at the bottom leaves in view.
    ASSERT_GT(held->geometry().top() - window.geometry().top(), 60);
    if (c.dim) {
      EXPECT_LT(grey(), 160);
      EXPECT_GT(grey(), 100);  // lightly: the page still shows
    } else {
      EXPECT_EQ(grey(), 200);
    }
    if (c.byAnswer) held->pop(1);
    else held->reject();
    test::waitFor(std::move(task));
    test::settleEvents();
    EXPECT_EQ(grey(), 200);
  }
}

TEST(GlassSheetTest, CompletesWithWhatTheContentPops) {
  QWidget window;
  window.resize(600, 500);
  window.show();
  QPointer<QPushButton> button;
  auto task = showGlassModalSheet(&window, [&](GlassSheet* sheet) {
    button = new QPushButton("Pick");
    QObject::connect(button, &QPushButton::clicked, sheet, [sheet] { sheet->pop(42); });
    return button.data();
  });
  ASSERT_TRUE(button);
  auto* sheet = qobject_cast<GlassSheet*>(button->window());
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->geometry().bottom(), window.geometry().bottom());
  // The window is cut to the sheet's rounded top: nothing of it, black
  // without a compositor, stands in the corners.
  const QRegion shape = sheet->mask();
  EXPECT_FALSE(shape.contains(QPoint(1, 1)));
  EXPECT_FALSE(shape.contains(QPoint(sheet->width() - 2, 1)));
  EXPECT_TRUE(shape.contains(QPoint(sheet->width() / 2, 1)));
  EXPECT_TRUE(shape.contains(QPoint(1, sheet->height() - 1)));
  QTimer::singleShot(0, button, [b = button] { b->click(); });
  EXPECT_EQ(test::waitFor(std::move(task)).toInt(), 42);
}

// Content that keeps to a width makes the sheet as narrow, in the middle of
// its window, its content at the sheet's own edges in either direction;
// content of any width spans the window.
TEST(GlassSheetTest, ASheetIsAsWideAsItsContentMayBe) {
  for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft})
    for (const int widest : {360, QWIDGETSIZE_MAX}) {
      SCOPED_TRACE(std::to_string(int(direction)) + " " + std::to_string(widest));
      QWidget window;
      window.setLayoutDirection(direction);
      window.resize(1000, 600);
      window.show();
      GlassSheet sheet(&window, {});
      sheet.setLayoutDirection(direction);
      auto* content = new QPushButton("Pick");
      content->setMaximumWidth(widest);
      sheet.setContent(content);
      sheet.show();
      sheet.place();
      test::settleEvents();
      const int width = std::min(widest, 1000);
      EXPECT_EQ(sheet.width(), width);
      EXPECT_EQ(sheet.geometry().left() - window.geometry().left(), (1000 - width) / 2);
      EXPECT_EQ(sheet.geometry().bottom(), window.geometry().bottom());
      EXPECT_EQ(QRect(content->mapTo(&sheet, QPoint(0, 0)), content->size()).left(), 0);
      EXPECT_EQ(content->width(), width);
    }
}

// A late answer (a save that ends after the sheet closed) changes nothing
// and does not wake the caller a second time.
// A scroll-controlled sheet is as high as its content for its width, every
// row at the height it asks, with no empty band below them; only content
// that grows into the room (a list) takes the window's height.
TEST(GlassSheetTest, AScrollControlledSheetIsAsHighAsItsContentUnlessItGrows) {
  for (const bool list : {false, true}) {
    SCOPED_TRACE(list ? "a list" : "three rows");
    QWidget window;
    window.resize(600, 900);
    window.show();
    GlassSheet sheet(&window, GlassSheetOptions{.isScrollControlled = true});
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    QList<ListRow*> rows;
    for (const char* title : {"Full-mouth series", "Bitewings", "Panoramic"}) {
      auto* row = new ListRow(QString::fromLatin1(title));
      row->setSubtitle(QStringLiteral("Slots for each film"));
      column->addWidget(row);
      rows << row;
    }
    // A stretch at the foot pads and asks for no room.
    column->addStretch(1);
    if (list) column->addWidget(new QListWidget);
    sheet.setContent(content);
    sheet.open();
    sheet.place();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    QApplication::processEvents();
    EXPECT_EQ(sheet.windowHigh(), list);
    if (list) {
      EXPECT_EQ(sheet.height(), window.height()) << "the list takes the room";
    } else {
      EXPECT_EQ(sheet.height(), sheet.heightForWidth(sheet.width())) << "no band below the rows";
      EXPECT_LT(sheet.height(), 600);
    }
    EXPECT_EQ(sheet.geometry().bottom(), window.geometry().bottom());
    for (ListRow* row : rows) EXPECT_LE(row->height(), row->sizeHint().height() + 2) << row->title().toStdString();
    sheet.done(0);
  }
}

TEST(GlassSheetTest, ASheetAnswersOnce) {
  for (const bool dismissedFirst : {false, true}) {
    SCOPED_TRACE(dismissedFirst);
    QWidget window;
    window.resize(600, 500);
    window.show();
    QPointer<GlassSheet> held;
    auto task = showGlassModalSheet(&window, [&](GlassSheet* sheet) {
      held = sheet;
      return new QLabel("Saving");
    });
    ASSERT_TRUE(held);
    QSignalSpy finished(held.data(), &QDialog::finished);
    if (dismissedFirst) held->reject();
    else held->pop(1);
    held->pop(2);
    held->reject();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(test::waitFor(std::move(task)), dismissedFirst ? QVariant() : QVariant(1));
  }
}

TEST(LightboxTest, ShowsItsChildUnderTheLightboxThemeAndFollowsTheBrand) {
  auto* child = new QLabel("image");
  Lightbox box(child);
  box.setLocale(QLocale(QLocale::English));
  EXPECT_EQ(OrvaneThemeX::mc(child).canvas.rgba(), 0xFF000000u);
  EXPECT_TRUE(OrvaneThemeX::of(child)->isDark());
  ThemeBrand::instance().publish(QColor(0x33, 0x55, 0xAA));
  EXPECT_NE(OrvaneThemeX::mc(child).brand, OrvaneColors::dark().brand);
  ThemeBrand::instance().publish(std::nullopt);
  EXPECT_EQ(OrvaneThemeX::mc(child).brand, OrvaneColors::dark().brand);
}

}  // namespace
}  // namespace qiv

namespace qiv {
namespace {

// Pointer events at fixed screen positions, as a real drag gives while the sheet follows it.
void sendAt(QWidget* w, QEvent::Type type, double globalY, quint64 timestamp) {
  const QPointF global(w->mapToGlobal(QPoint(0, 0)).x() + 20, globalY);
  QMouseEvent e(type, w->mapFromGlobal(global), global, Qt::LeftButton,
                type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
  e.setTimestamp(timestamp);
  QApplication::sendEvent(w, &e);
}

TEST(GlassSheetTest, WithDraggingASlowDragPastHalfCloses) {
  QWidget window;
  window.resize(600, 500);
  window.show();
  const struct {
    double distance;
    bool closes;
  } cases[] = {{50, false}, {90, true}};  // a 150 px sheet, dragged slowly (100 px/s at most)
  for (const auto& c : cases) {
    GlassSheet sheet(&window, GlassSheetOptions{});
    auto* content = new QLabel("content");
    content->setFixedHeight(130);  // with the handle above it, a 150 px sheet
    sheet.setContent(content);
    sheet.place();
    ASSERT_EQ(sheet.height(), 150);
    sheet.open();
    QSignalSpy finished(&sheet, &QDialog::finished);
    const double top = sheet.mapToGlobal(QPoint(0, 0)).y() + 10;
    sendAt(&sheet, QEvent::MouseButtonPress, top, 1000);
    sendAt(&sheet, QEvent::MouseMove, top + c.distance / 2, 2000);
    sendAt(&sheet, QEvent::MouseMove, top + c.distance, 3000);
    sendAt(&sheet, QEvent::MouseButtonRelease, top + c.distance, 3000);
    EXPECT_EQ(finished.count() == 1, c.closes) << c.distance;
  }
}

}  // namespace
}  // namespace qiv
