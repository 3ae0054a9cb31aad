// The application's style draws the toolkit's check boxes in the theme's
// inks, in every look, wherever they stand.
#include "uikit/theme/orvane_style.h"
#include "core/utils/text_helpers.h"
#include "support/painted_text.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/orvane_button.h"
#include "uikit/theme/orvane_theme_x.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyleOptionButton>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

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

// After a switch of theme, with nothing polished again, the toolkit's
// buttons, drop-downs and scroll handles are painted in the new theme's
// colours, at the sizes the app's layouts were made for.
QColor over(const QColor& top, const QColor& ground) {
  const double a = top.alphaF();
  return QColor::fromRgbF(top.redF() * a + ground.redF() * (1 - a), top.greenF() * a + ground.greenF() * (1 - a),
                          top.blueF() * a + ground.blueF() * (1 - a));
}

// A drop-down laid out from the left draws its text from the left in a
// right-to-left application too: the folder of a Persian file dialog, a path,
// reads "/home/clinic", not "home/clinic/".
TEST(OrvaneStyleTest, ADropDownLaidOutFromTheLeftReadsFromTheLeftInARightToLeftApplication) {
  const auto drawn = [](Qt::LayoutDirection application) {
    QGuiApplication::setLayoutDirection(application);
    QComboBox box;
    box.setLayoutDirection(Qt::LeftToRight);
    box.addItem(QStringLiteral("/home/clinic/scans/"));
    box.resize(260, 32);
    test::applyLook(nullptr, false, false);
    box.show();
    QApplication::processEvents();
    QImage shot = box.grab().toImage();
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    return shot;
  };
  const QImage fromLeft = drawn(Qt::LeftToRight);
  const QImage inRightToLeft = drawn(Qt::RightToLeft);
  ASSERT_FALSE(fromLeft.isNull());
  EXPECT_EQ(fromLeft, inRightToLeft) << "the path is drawn as in a left-to-right application";
  // The same box laid out from the right reads otherwise: the comparison can tell.
  QComboBox mirrored;
  mirrored.setLayoutDirection(Qt::RightToLeft);
  mirrored.addItem(QStringLiteral("/home/clinic/scans/"));
  mirrored.resize(260, 32);
  mirrored.show();
  QApplication::processEvents();
  EXPECT_NE(mirrored.grab().toImage(), fromLeft);
}

TEST(OrvaneStyleTest, ControlsTakeTheNewThemesColoursAtTheirSizes) {
  QWidget ground;
  ground.setAutoFillBackground(true);
  auto* row = new QHBoxLayout(&ground);
  auto* plain = new QPushButton(QStringLiteral("Cancel"), &ground);
  auto* main = new QPushButton(QStringLiteral("Save"), &ground);
  main->setDefault(true);
  auto* choice = new QComboBox(&ground);
  choice->addItem(QStringLiteral("Dr. Ahmadi"));
  auto* count = new QSpinBox(&ground);
  auto* bar = new QScrollBar(Qt::Vertical, &ground);
  bar->setRange(0, 1000);
  bar->setPageStep(10);
  bar->setFixedHeight(200);
  for (QWidget* w : std::initializer_list<QWidget*>{plain, main, choice, count, bar}) row->addWidget(w);
  test::applyLook(&ground, false, false);
  ground.show();
  QApplication::processEvents();
  // The sizes the app's controls always had.
  EXPECT_EQ(plain->sizeHint().height(), 34);
  EXPECT_EQ(choice->sizeHint().height(), 32);
  EXPECT_EQ(count->sizeHint().height(), 32);
  EXPECT_EQ(bar->sizeHint().width(), 10);
  QStyleOptionSlider slider;
  slider.initFrom(bar);
  slider.orientation = Qt::Vertical;
  slider.minimum = bar->minimum();
  slider.maximum = bar->maximum();
  slider.pageStep = bar->pageStep();
  const QRect handle = bar->style()->subControlRect(QStyle::CC_ScrollBar, &slider, QStyle::SC_ScrollBarSlider, bar);
  EXPECT_EQ(handle, QRect(0, 0, 10, 36)) << "a 32 px handle, 2 px in from every side, from the very top";
  EXPECT_TRUE(bar->style()->subControlRect(QStyle::CC_ScrollBar, &slider, QStyle::SC_ScrollBarAddLine, bar).isEmpty());
  EXPECT_EQ(qApp->style()->styleHint(QStyle::SH_DialogButtonBox_ButtonsHaveIcons), 0);

  for (const bool dark : {true, false}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    int restyled = 0;
    struct Counter : QObject {
      int* n;
      explicit Counter(int* n) : n(n) { qApp->installEventFilter(this); }
      bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::StyleChange && o->isWidgetType()) ++*n;
        return false;
      }
    } counter(&restyled);
    test::applyLook(&ground, false, dark);
    QApplication::processEvents();
    EXPECT_EQ(restyled, 0) << "a theme change polished widgets again";
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
    const OrvaneColors c = OrvaneThemeX::mc(&ground);
    const QImage shot = ground.grab().toImage();
    const auto inside = [&](QWidget* w) { return w->geometry().adjusted(4, 8, -4, -8); };
    EXPECT_GT(pixelsNear(shot, inside(plain), c.surface, 2), inside(plain).width() * 4) << "the button's ground";
    EXPECT_GT(pixelsNear(shot, inside(main), c.brand, 2), inside(main).width() * 4) << "the default button's brand";
    EXPECT_GT(pixelsNear(shot, inside(choice), c.surface, 2), inside(choice).width() * 4) << "the drop-down's ground";
    // The handle's ink lies over the ground the clear track shows.
    const QColor handleInk = over(c.lineStrong, c.canvas);
    const QRect drawn = handle.adjusted(2, 2, -2, -2).translated(bar->pos());
    EXPECT_EQ(pixelsNear(shot, drawn.adjusted(1, 3, -1, -3), handleInk, 2), (drawn.width() - 2) * (drawn.height() - 6))
        << "the handle";
    // A clear track: the ground shows beside and below the handle.
    EXPECT_EQ(shot.pixelColor(bar->x() + 5, bar->y() + 150), c.canvas);
  }
  test::applyLook(nullptr, false, false);
}

// Paint events that reach a widget.
class PaintCount : public QObject {
 public:
  explicit PaintCount(QWidget* w) { w->installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// An empty box's hint stands where its text will start: at the right of a
// Persian screen, the left of an English one, whatever the application's own
// direction (a Persian kiosk on an English device); in either kind of box,
// on screen and in a picture of it, painted once, and gone once there is text.
TEST(OrvaneStyleTest, AnEmptyBoxsPlaceholderStandsAtTheReadingEdgeOfItsScreen) {
  test::applyLook(nullptr, false, false);
  const QColor hintInk(220, 0, 0);
  for (const Qt::LayoutDirection app : {Qt::LeftToRight, Qt::RightToLeft})
    for (const bool rich : {false, true})
      for (const Qt::LayoutDirection screen : {Qt::RightToLeft, Qt::LeftToRight}) {
        SCOPED_TRACE(std::string(rich ? "rich" : "plain") + (screen == Qt::RightToLeft ? " fa screen" : " en screen") +
                     (app == Qt::RightToLeft ? " in a fa app" : " in an en app"));
        QGuiApplication::setLayoutDirection(app);
        QWidget host;
        host.setLayoutDirection(screen);
        auto* column = new QVBoxLayout(&host);
        QAbstractScrollArea* box = nullptr;
        const QString hint = QStringLiteral("درستش چیست؟");
        if (rich) {
          auto* edit = new QTextEdit;
          edit->setPlaceholderText(hint);
          box = edit;
        } else {
          auto* edit = new QPlainTextEdit;
          edit->setPlaceholderText(hint);
          box = edit;
        }
        QPalette palette = box->palette();
        palette.setColor(QPalette::PlaceholderText, hintInk);
        box->setPalette(palette);
        column->addWidget(box);
        host.resize(420, 120);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        QApplication::processEvents();
        QWidget* viewport = box->viewport();
        const int half = viewport->width() / 2;
        const auto sides = [&](const QImage& shot) {
          return std::pair{pixelsNear(shot, QRect(0, 0, half, 40), hintInk, 60),
                           pixelsNear(shot, QRect(half, 0, viewport->width() - half, 40), hintInk, 60)};
        };
        for (const bool onScreen : {true, false}) {
          SCOPED_TRACE(onScreen ? "on screen" : "in a picture");
          const QImage shot = onScreen ? host.screen()
                                             ->grabWindow(host.winId())
                                             .toImage()
                                             .copy(QRect(viewport->mapTo(&host, QPoint(0, 0)), viewport->size()))
                                       : viewport->grab().toImage();
          const auto [left, right] = sides(shot);
          EXPECT_GT(screen == Qt::RightToLeft ? right : left, 20)
              << left << " at the left, " << right << " at the right";
          EXPECT_EQ(screen == Qt::RightToLeft ? left : right, 0)
              << left << " at the left, " << right << " at the right";
        }
        EXPECT_EQ(rich ? static_cast<QTextEdit*>(box)->placeholderText()
                       : static_cast<QPlainTextEdit*>(box)->placeholderText(),
                  hint)
            << "the box keeps its hint";
        PaintCount count(viewport);
        for (int turn = 0; turn < 5; ++turn) QApplication::processEvents();
        EXPECT_EQ(count.paints, 0) << "a painted hint asks for no paint of its own";

        if (rich) static_cast<QTextEdit*>(box)->setPlainText(QStringLiteral("از دیروز"));
        else static_cast<QPlainTextEdit*>(box)->setPlainText(QStringLiteral("از دیروز"));
        QApplication::processEvents();
        const auto [left, right] = sides(viewport->grab().toImage());
        EXPECT_EQ(left + right, 0) << "no hint over the text";
      }
  QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

// A button's words read in their own direction where it is not the
// button's: "I'm not مریم" on a Persian screen keeps its English order (it
// read "مریم I'm not"), and a Persian sentence naming "Sara" on an English
// one keeps its Persian order; the plain, flat and icon buttons of the
// toolkit and the app's own button alike.
TEST(OrvaneStyleTest, AButtonsWordsReadInTheirOwnDirection) {
  test::applyLook(nullptr, false, false);
  // The names isolated, as the patient screens set them in their sentences;
  // the Persian one longer than the English words around it.
  const QString english = QStringLiteral("I'm not ") + nameInSentence(u"محمدرضا");
  const QString persian = QStringLiteral("من ") + nameInSentence(u"Sara") + QStringLiteral(" نیستم");
  // The left edge of each painted run holding `piece`.
  const auto leftOf = [](const QList<test::PaintedRun>& runs, const QString& piece) -> std::optional<qreal> {
    std::optional<qreal> at;
    for (const test::PaintedRun& r : runs)
      if (r.text.contains(piece)) at = at ? std::min(*at, r.at.x()) : r.at.x();
    return at;
  };
  const struct {
    const char* kind;
    std::function<QWidget*(const QString&)> make;
  } buttons[] = {
      {"push", [](const QString& t) -> QWidget* { return new QPushButton(t); }},
      {"flat",
       [](const QString& t) -> QWidget* {
         auto* b = new QPushButton(t);
         b->setFlat(true);
         return b;
       }},
      {"icon",
       [](const QString& t) -> QWidget* {
         auto* b = new QPushButton(t);
         QPixmap square(16, 16);
         square.fill(Qt::black);
         b->setIcon(QIcon(square));
         return b;
       }},
      {"app", [](const QString& t) -> QWidget* { return new OrvaneButton(OrvaneButton::Variant::text, t, [] {}); }},
  };
  for (const auto& kind : buttons)
    for (const auto& [app, screen] :
         {std::pair{Qt::RightToLeft, Qt::RightToLeft}, std::pair{Qt::LeftToRight, Qt::LeftToRight},
          std::pair{Qt::RightToLeft, Qt::LeftToRight}, std::pair{Qt::LeftToRight, Qt::RightToLeft}}) {
      SCOPED_TRACE(std::string(kind.kind) + (screen == Qt::RightToLeft ? " on a Persian screen" : " in English") +
                   (app == Qt::RightToLeft ? " of a Persian app" : " of an English app"));
      // The app puts the application in its language's direction, where every
      // painter starts; a patient's screen may stand in the other.
      const Qt::LayoutDirection before = QGuiApplication::layoutDirection();
      QGuiApplication::setLayoutDirection(app);
      const auto putBack = qScopeGuard([before] { QGuiApplication::setLayoutDirection(before); });
      QWidget host;
      host.setLayoutDirection(screen);
      auto* column = new QVBoxLayout(&host);
      QWidget* withEnglish = kind.make(english);
      QWidget* withPersian = kind.make(persian);
      column->addWidget(withEnglish);
      column->addWidget(withPersian);
      host.resize(360, 120);
      host.show();
      QApplication::processEvents();
      const QList<test::PaintedRun> en = test::paintedRuns(withEnglish, false);
      const auto latin = leftOf(en, QStringLiteral("not"));
      const auto name = leftOf(en, QStringLiteral("محمدرضا"));
      ASSERT_TRUE(latin && name);
      EXPECT_LT(*latin, *name) << "English words first from the left";
      const QList<test::PaintedRun> fa = test::paintedRuns(withPersian, false);
      const auto first = leftOf(fa, QStringLiteral("من"));
      const auto middle = leftOf(fa, QStringLiteral("Sara"));
      const auto last = leftOf(fa, QStringLiteral("نیستم"));
      ASSERT_TRUE(first && middle && last);
      EXPECT_LT(*last, *middle);
      EXPECT_LT(*middle, *first) << "Persian words first from the right";
    }
}

}  // namespace
}  // namespace qiv
