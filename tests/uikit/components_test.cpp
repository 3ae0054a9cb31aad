#include "support/test_gate.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/action_tile.h"
#include "uikit/components/app_card.h"
#include "uikit/components/async_icon_button.h"
#include "uikit/components/dialog_look.h"
#include "uikit/components/fit_text.h"
#include "uikit/components/glass_surface.h"
#include "uikit/components/initials_avatar.h"
#include "uikit/components/list_above_form_sheet.h"
#include "uikit/components/list_row.h"
#include "uikit/components/metric_chip.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/question_dialog.h"
#include "uikit/components/row_details.h"
#include "uikit/components/spinner.h"
#include "uikit/components/status_chip.h"
#include "uikit/components/themed_label.h"
#include "uikit/fields/text_direction.h"
#include "uikit/theme/orvane_style.h"
#include "uikit/theme/orvane_theme.h"
#include "uikit/theme/orvane_theme_x.h"

#include <gtest/gtest.h>
#include <QAccessible>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QTextLayout>
#include <QToolTip>
#include <memory>

namespace qiv {
namespace {

TEST(PrimaryButtonTest, BusyWithIconShowsSpinnerInItsPlaceAndIgnoresTaps) {
  int pressed = 0;
  PrimaryButton button(
      "Save", [&] { ++pressed; }, AppIconKind::add);
  button.show();
  QTest::mouseClick(&button, Qt::LeftButton);
  EXPECT_EQ(pressed, 1);
  button.setBusy(true);
  EXPECT_TRUE(button.spinner()->isVisible());
  EXPECT_EQ(button.shownLabel(), "");
  EXPECT_LT(button.spinner()->x(), button.width() / 2);  // in the icon's place, at the start
  QTest::mouseClick(&button, Qt::LeftButton);
  EXPECT_EQ(pressed, 1);
  button.setBusy(false);
  EXPECT_EQ(button.shownLabel(), "Save");

  PrimaryButton noAction("Save");
  EXPECT_FALSE(noAction.isEnabled());
  PrimaryButton busyNoIcon(
      "Save", [] {}, std::nullopt, true);
  busyNoIcon.show();
  EXPECT_NEAR(busyNoIcon.spinner()->geometry().center().x(), busyNoIcon.rect().center().x(), 1);
}

// A child that paints every pixel it owns, to show what the card lets through.
class SolidBlock : public QWidget {
 public:
  explicit SolidBlock(QColor colour) : colour_(colour) {}

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), colour_); }

 private:
  QColor colour_;
};

// A forward chevron points the way a line reads; an icon without a direction
// never turns. The tile, the buttons and the lists all draw through this rule.
TEST(AppIconTest, OnlyForwardIconsTurnForRightToLeftReading) {
  // The largest difference of coverage between two drawings (antialiasing
  // may round a mirrored edge a little differently).
  const auto gap = [](const QImage& a, const QImage& b) {
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
      for (int x = 0; x < a.width(); ++x)
        most = std::max(most, std::abs(qAlpha(a.pixel(x, y)) - qAlpha(b.pixel(x, y))));
    return most;
  };
  for (const AppIconKind kind : {AppIconKind::chevronRight, AppIconKind::check, AppIconKind::edit}) {
    const QImage ltr = appIconPixmap(kind, 24, Qt::black, Qt::LeftToRight).toImage();
    const QImage rtl = appIconPixmap(kind, 24, Qt::black, Qt::RightToLeft).toImage();
    EXPECT_EQ(gap(ltr, appIconPixmap(kind, 24, Qt::black).toImage()), 0) << int(kind);
    if (appIconPointsForward(kind)) {
      EXPECT_LE(gap(rtl, ltr.mirrored(true, false)), 8) << int(kind);
      EXPECT_GT(gap(rtl, ltr), 128) << int(kind);
    } else {
      EXPECT_EQ(gap(rtl, ltr), 0) << int(kind);
    }
  }
  EXPECT_TRUE(appIconPointsForward(AppIconKind::chevronRight));
  EXPECT_FALSE(appIconPointsForward(AppIconKind::edit));
}

// Rotate left is rotate right mirrored and the vertical flip the horizontal
// one turned a quarter turn; every picture and measuring icon is a drawing
// of its own, none a copy of another icon of the kit.
TEST(AppIconTest, TurningMirroringAndMeasuringIconsEachDrawTheirOwn) {
  const auto drawn = [](AppIconKind kind) { return appIconPixmap(kind, 24, Qt::black).toImage(); };
  const auto gap = [](const QImage& a, const QImage& b) {
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
      for (int x = 0; x < a.width(); ++x)
        most = std::max(most, std::abs(qAlpha(a.pixel(x, y)) - qAlpha(b.pixel(x, y))));
    return most;
  };
  EXPECT_LE(gap(drawn(AppIconKind::rotateLeft), drawn(AppIconKind::rotateRight).mirrored(true, false)), 8);
  EXPECT_LE(
      gap(drawn(AppIconKind::flipVertical), drawn(AppIconKind::flipHorizontal).transformed(QTransform().rotate(90))),
      8);
  const AppIconKind own[] = {AppIconKind::rotateLeft,   AppIconKind::rotateRight,    AppIconKind::flipHorizontal,
                             AppIconKind::flipVertical, AppIconKind::ruler,          AppIconKind::setSquare,
                             AppIconKind::compass,      AppIconKind::arrowNorthEast, AppIconKind::textFields};
  std::vector<AppIconKind> all(std::begin(own), std::end(own));
  // The icons that stood in for them before.
  for (AppIconKind kind : {AppIconKind::undo, AppIconKind::refresh, AppIconKind::zoomOutMap}) all.push_back(kind);
  for (const AppIconKind kind : own) {
    const QImage image = drawn(kind);
    int inked = 0;
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 24; ++x) inked += qAlpha(image.pixel(x, y)) > 128;
    EXPECT_GT(inked, 20) << int(kind);
    for (const AppIconKind other : all)
      if (other != kind) EXPECT_GT(gap(image, drawn(other)), 128) << int(kind) << " " << int(other);
  }
}

TEST(AppCardTest, ContentIsClippedToSmoothCorners) {
  QWidget page;
  QPalette palette = page.palette();
  palette.setColor(QPalette::Window, Qt::blue);
  page.setPalette(palette);
  page.setAutoFillBackground(true);
  auto* card = new AppCard(new SolidBlock(Qt::red), {0, 0, 0, 0}, {}, std::nullopt, &page);
  card->setGeometry(10, 10, 120, 80);
  page.resize(140, 100);
  page.show();
  const QImage image = page.grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(image.pixelColor(70, 50), QColor(Qt::red));
  EXPECT_EQ(image.pixelColor(10, 10), QColor(Qt::blue)) << "the child must not fill the card's corner";
  EXPECT_EQ(image.pixelColor(129, 89), QColor(Qt::blue));
  // Along the corner's curve some pixels are blends of the two: smooth, not stepped.
  bool blended = false;
  for (int i = 0; i < 16 && !blended; ++i) {
    const QColor c = image.pixelColor(10 + i, 10 + i);
    blended = c.red() > 0 && c.blue() > 0;
  }
  EXPECT_TRUE(blended);

  // A card that grows clips at its new corners.
  card->setGeometry(10, 10, 125, 85);
  const QImage grown = page.grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(grown.pixelColor(134, 94), QColor(Qt::blue));
  EXPECT_EQ(grown.pixelColor(125, 85), QColor(Qt::red));
}

TEST(AppCardTest, PressShowsAnInkRippleThatFadesAfterRelease) {
  int taps = 0;
  AppCard card(new QWidget, {16, 16, 16, 16}, [&] { ++taps; });
  card.resize(200, 100);
  card.show();
  const QPoint at(40, 50);
  auto colourAt = [&](QPoint p) { return card.grab().toImage().pixelColor(p); };
  QTest::mouseMove(&card, at);  // hovered: the wash is part of the resting look
  const QColor rest = colourAt(at);
  QTest::mousePress(&card, Qt::LeftButton, {}, at);
  // The splash grows from the press point and covers the far end within its 200 ms.
  const QPoint far(190, 90);
  EXPECT_TRUE(test::waitUntil([&] { return colourAt(far) != rest; }, std::chrono::seconds(2)));
  EXPECT_NE(colourAt(at), rest);
  QTest::mouseRelease(&card, Qt::LeftButton, {}, at);
  EXPECT_EQ(taps, 1);

  EXPECT_TRUE(test::waitUntil([&] { return colourAt(at) == rest; }, std::chrono::seconds(2)));
}

TEST(SectionHeaderTest, ActionNeedsBothLabelAndHandler) {
  auto options = [](QString label, std::function<void()> action) {
    SectionHeader::Options o;
    o.title = "Plans";
    o.actionLabel = label;
    o.onAction = std::move(action);
    return o;
  };
  SectionHeader labelOnly(options("Add", {}));
  EXPECT_EQ(labelOnly.actionButton(), nullptr);
  SectionHeader handlerOnly(options("", [] {}));
  EXPECT_EQ(handlerOnly.actionButton(), nullptr);
  int tapped = 0;
  SectionHeader both(options("Add", [&] { ++tapped; }));
  ASSERT_NE(both.actionButton(), nullptr);
  both.show();
  QTest::mouseClick(both.actionButton(), Qt::LeftButton);
  EXPECT_EQ(tapped, 1);
}

TEST(ListRowTest, TitleIsCutAtItsLineLimitAndTapsRun) {
  ListRow row("A very long title of a row that cannot possibly fit into the narrow width it is given here");
  QSignalSpy taps(&row, &ListRow::tapped);
  row.setTappable(true);
  row.resize(200, 60);
  row.show();
  auto* title = qobject_cast<DirectedText*>(row.titleWidget());
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->lineCount(title->width()), 1);
  QTest::mouseClick(&row, Qt::LeftButton);
  EXPECT_EQ(taps.count(), 1);
  row.setTappable(false);
  QTest::mouseClick(&row, Qt::LeftButton);
  EXPECT_EQ(taps.count(), 1);
  EXPECT_FALSE(ListRow("Plain").tappable());
}

TEST(ListRowTest, SettersUpdateTheRowInPlaceAndSignalOnlyChanges) {
  QWidget page;
  auto* row = new ListRow(&page);
  page.resize(320, 200);
  page.show();
  QSignalSpy titles(row, &ListRow::titleChanged);
  QSignalSpy subtitles(row, &ListRow::subtitleChanged);
  auto* title = row->titleWidget();
  row->setTitle("Sara Ahmadi");
  row->setTitle("Sara Ahmadi");
  EXPECT_EQ(titles.count(), 1);
  EXPECT_EQ(row->titleWidget(), title);  // the same child, not a new one
  const int plainHeight = row->sizeHint().height();

  row->setSubtitle("0912 345 6789");
  auto* label = row->subtitleWidget();
  ASSERT_NE(label, nullptr);
  row->setSubtitle("0912 000 0000");
  EXPECT_EQ(row->subtitleWidget(), label);
  EXPECT_EQ(qobject_cast<DirectedText*>(label)->text(), "0912 000 0000");
  EXPECT_GT(row->sizeHint().height(), plainHeight);
  row->setSubtitle({});
  EXPECT_EQ(row->subtitleWidget(), nullptr);
  EXPECT_EQ(row->sizeHint().height(), plainHeight);
  EXPECT_EQ(subtitles.count(), 3);

  // The end widget: replaced, the old one deleted; the title keeps the room that is left.
  QPointer<QWidget> first = new StatusChip("09:30");
  row->setTrailing(first);
  row->setTrailing(new StatusChip("10:00"));
  EXPECT_TRUE(first.isNull());
  row->resize(320, row->sizeHint().height());
  QCoreApplication::processEvents();
  EXPECT_LT(title->geometry().right(), row->trailing()->geometry().left());
  // Through the property system too, as a form binding would.
  EXPECT_TRUE(row->setProperty("title", QStringLiteral("Ali")));
  EXPECT_EQ(row->title(), "Ali");
  EXPECT_EQ(titles.count(), 2);
}

TEST(StatusChipTest, ColoursAndTwelvePercentFill) {
  AppTheme::instance().setTheme(OrvaneTheme::light(QLocale(QLocale::English)));
  StatusChip plain("Done");
  EXPECT_EQ(plain.inkColor(), OrvaneColors::light().doneInk);
  EXPECT_EQ(plain.fillColor(), OrvaneColors::light().doneBg);
  StatusChip coloured("Late", QColor::fromRgba(0x80C2410C));
  EXPECT_EQ(coloured.fillColor().alpha(), qRound(0.12 * 255));
  EXPECT_EQ(coloured.fillColor().rgb(), QColor(0xC2, 0x41, 0x0C).rgb());
}

// A chip with an action is announced as a button with what pressing it does,
// and the screen reader's press runs it; a chip without one stays text.
TEST(StatusChipTest, ATappableChipIsAButtonWithItsHintForAssistiveTechnology) {
  StatusChip plain("Done");
  QAccessibleInterface* text = QAccessible::queryAccessibleInterface(&plain);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->role(), QAccessible::StaticText);
  EXPECT_EQ(text->text(QAccessible::Name), QStringLiteral("Done"));

  int taps = 0;
  StatusChip chip("Follow-up", QColor(0x8a, 0x5c, 0xd6), AppIconKind::checklist);
  chip.setTapAction([&taps] { ++taps; }, QStringLiteral("Open this patient's follow-ups"));
  QAccessibleInterface* button = QAccessible::queryAccessibleInterface(&chip);
  ASSERT_TRUE(button);
  EXPECT_EQ(button->role(), QAccessible::Button);
  EXPECT_EQ(button->text(QAccessible::Name), QStringLiteral("Follow-up"));
  EXPECT_EQ(button->text(QAccessible::Description), QStringLiteral("Open this patient's follow-ups"));
  QAccessibleActionInterface* actions = button->actionInterface();
  ASSERT_TRUE(actions);
  ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
  actions->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(taps, 1);
}

TEST(MetricChipTest, DashWithoutValueShrinksLongValuesAndPinsLabelToTheBottom) {
  MetricChip empty(AppIconKind::info, "Patients", std::nullopt, 160);
  EXPECT_EQ(empty.shownValue(), QStringLiteral("–"));

  MetricChip longValue(AppIconKind::info, "Collections", QString("123,456,789,000 تومان"), 140);
  longValue.resize(140, 100);
  longValue.show();
  EXPECT_LT(longValue.valueScale(), 1.0);
  EXPECT_EQ(longValue.shownValue(), "123,456,789,000 تومان");

  MetricChip fixed(AppIconKind::info, "Label", QString("12"), 160);
  fixed.resize(160, 140);
  fixed.show();
  const QRect label = fixed.labelWidget()->geometry();
  const QPoint bottom = fixed.labelWidget()->mapTo(&fixed, QPoint(0, label.height()));
  EXPECT_NEAR(bottom.y(), 140 - 12, 2);
}

TEST(RecurringBadgeTest, TakesNoSpaceOutsideASeries) {
  QWidget row;
  auto* layout = new QHBoxLayout(&row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);
  auto* label = new QLabel("Visit");
  label->setFixedWidth(50);
  layout->addWidget(label);
  auto* badge = new RecurringBadge(std::nullopt);
  layout->addWidget(badge);
  EXPECT_EQ(row.sizeHint().width(), 50);
  RecurringBadge inSeries(QString("s1"));
  inSeries.setLocale(QLocale(QLocale::English));
  inSeries.ensurePolished();
  EXPECT_EQ(inSeries.sizeHint(), QSize(14, 14));
  EXPECT_EQ(inSeries.toolTip(), "Part of a recurring series");
}

TEST(AsyncIconButtonTest, FailureReturnsToIdleAndTapsWhileBusyAreIgnored) {
  int runs = 0;
  AsyncIconButton button(
      AppIconKind::refresh,
      [&]() -> QCoro::Task<> {
        ++runs;
        QTimer timer;
        timer.start(20);
        co_await timer;
        throw std::runtime_error("printer gone");
      },
      "Print");
  button.show();
  QTest::mouseClick(&button, Qt::LeftButton);
  EXPECT_TRUE(button.busy());
  QTest::mouseClick(&button, Qt::LeftButton);
  QSignalSpy done(&button, &AsyncIconButton::finished);
  ASSERT_TRUE(done.wait(test::safetyNetMs(2000)));
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(button.busy());
  EXPECT_TRUE(button.isEnabled());
}

// The screen closes while the action waits: the action goes on by itself,
// and what it captured is still there when it reads it after the wait.
TEST(AsyncIconButtonTest, AnActionStillWaitingWhenItsButtonGoesReadsItsCapturesAfterwards) {
  test::TestGate gate;
  const auto seen = std::make_shared<QString>();
  auto button = std::make_unique<AsyncIconButton>(
      AppIconKind::pdf,
      [&gate, seen, name = QStringLiteral("Sara Ahmadi")]() -> QCoro::Task<> {
        co_await qCoro(&gate, &test::TestGate::opened);
        *seen = QStringLiteral("summary of ") + name;
      },
      "Export PDF");
  button->show();
  QTest::mouseClick(button.get(), Qt::LeftButton);
  ASSERT_TRUE(button->busy());
  button.reset();
  gate.open();
  ASSERT_TRUE(test::waitUntil([&] { return !seen->isEmpty(); }));
  EXPECT_EQ(*seen, u"summary of Sara Ahmadi");
}

TEST(IconButtonTest, ATapRunsTheActionAClosedButtonFadesButKeepsItsTooltipAndABusyOneIgnoresTaps) {
  int taps = 0;
  IconButton button(
      AppIconKind::edit, [&] { ++taps; }, "Edit Patient");
  EXPECT_EQ(button.accessibleName(), "Edit Patient");
  EXPECT_EQ(button.toolTip(), "Edit Patient");
  // Idle, it is the size of the asynchronous one beside it.
  AsyncIconButton async(
      AppIconKind::pdf, []() -> QCoro::Task<> { co_return; }, "Export PDF");
  EXPECT_EQ(button.sizeHint(), async.sizeHint());
  button.show();
  QTest::mouseClick(&button, Qt::LeftButton);
  EXPECT_EQ(taps, 1);
  const QColor open = button.iconColor();

  button.setEnabled(false);
  button.setToolTip("Plans aren't on this device");
  QTest::mouseClick(&button, Qt::LeftButton);
  EXPECT_EQ(taps, 1);
  EXPECT_LT(button.iconColor().alphaF(), open.alphaF());
  const QPoint centre = button.rect().center();
  QHelpEvent help(QEvent::ToolTip, centre, button.mapToGlobal(centre));
  QApplication::sendEvent(&button, &help);
  EXPECT_EQ(QToolTip::text(), "Plans aren't on this device");
  QToolTip::hideText();
  EXPECT_EQ(button.accessibleName(), "Edit Patient");

  button.setBusy(true);
  QTest::mouseClick(&button, Qt::LeftButton);
  EXPECT_EQ(taps, 1);
  EXPECT_TRUE(button.findChild<Spinner*>()->isVisible());
  button.setBusy(false);
  EXPECT_FALSE(button.findChild<Spinner*>()->isVisible());
  QTest::mouseClick(&button, Qt::LeftButton);
  EXPECT_EQ(taps, 2);
}

TEST(RowDetailsTest, NoPartsNoTooltipAndAiSpans) {
  RowDetails none({}, new QLabel("row"));
  EXPECT_FALSE(none.hasTooltip());
  RowDetails some({{"Tooth 16"}, {"Crown"}}, new QLabel("row"));
  EXPECT_TRUE(some.tooltipHtml().contains("Tooth 16<br>Crown"));

  EXPECT_EQ(aiReadingSpans("caries", "The AI's reading", 13.0, std::nullopt).markSize, 14);
  const auto spans = aiReadingSpans("a<b", "The AI's reading", std::nullopt, QColor(Qt::red));
  EXPECT_EQ(spans.markSize, 13);
  ASSERT_EQ(spans.parts.size(), 2);
  EXPECT_EQ(spans.parts[1].html, ": a&lt;b");
}

TEST(ListAboveFormSheetTest, FormStaysFixedFromThreeSixty) {
  QList<QWidget*> list;
  for (int i = 0; i < 30; ++i) list << new QLabel(QString("Alert %1").arg(i));
  ListAboveFormSheet sheet(new QLabel("Alerts"), list, {new QLabel("New alert")});
  sheet.resize(400, 359);
  sheet.show();
  EXPECT_FALSE(sheet.formFixed());
  EXPECT_TRUE(sheet.wholeScroll()->isVisible());
  sheet.resize(400, 360);
  EXPECT_TRUE(sheet.formFixed());
  EXPECT_TRUE(sheet.listScroll()->isVisible());
  EXPECT_LE(sheet.listScroll()->height(), 360);
}

TEST(GlassSurfaceTest, SolidInEveryBuiltTheme) {
  GlassSurface plain(new QLabel("x"));
  EXPECT_EQ(plain.solidFill(), OrvaneThemeX::mc(&plain).surface);
  GlassSurface tinted(new QLabel("x"), {16, 16, 16, 16}, {}, QColor(Qt::yellow));
  EXPECT_EQ(tinted.solidFill(), QColor(Qt::yellow));
  EXPECT_FALSE(OrvaneThemeX::of(&plain)->glass().enabled);
}

TEST(GlassSurfaceTest, WithGlassOnTheBackdropShowsThroughBlurredAndAShadowFalls) {
  // A page half red, half blue, with a glass panel across the seam.
  QWidget page;
  auto glass = GlassTheme::light();
  glass.fillStart = glass.fillEnd = Qt::transparent;  // nothing but the backdrop
  ThemeScope::set(&page,
                  std::make_shared<const OrvaneTheme>(OrvaneTheme::light(QLocale(QLocale::English))->withGlass(glass)));
  page.resize(300, 160);
  auto* red = new SolidBlock(Qt::red);
  red->setParent(&page);
  red->setGeometry(0, 0, 150, 160);
  auto* blue = new SolidBlock(Qt::blue);
  blue->setParent(&page);
  blue->setGeometry(150, 0, 150, 160);
  auto* panel = new GlassSurface(new QWidget, {16, 16, 16, 16}, {}, std::nullopt, &page);
  panel->setGeometry(50, 30, 200, 80);
  page.show();
  const QImage image = page.grab().toImage().convertToFormat(QImage::Format_RGB32);
  test::saveScreenshot(&page, QStringLiteral("glass_surface_over_seam"));

  // At the seam the blur mixes the two halves; far from it each half stays itself.
  const QColor seam = image.pixelColor(150, 70);
  EXPECT_GT(seam.red(), 60);
  EXPECT_GT(seam.blue(), 60);
  const QColor left = image.pixelColor(70, 70);
  EXPECT_GT(left.red(), 200);
  EXPECT_LT(left.blue(), 60);
  // Outside the panel nothing is blurred.
  EXPECT_EQ(image.pixelColor(140, 10), QColor(Qt::red));
  EXPECT_EQ(image.pixelColor(160, 10), QColor(Qt::blue));
  // The shadow falls below the panel and darkens what is there.
  const QColor below = image.pixelColor(100, 112);
  EXPECT_LT(below.red(), 255);
  EXPECT_EQ(image.pixelColor(100, 150), QColor(Qt::red)) << "the shadow fades out";
}

}  // namespace
}  // namespace qiv

namespace qiv::test {
namespace {

// Fitting and eliding one-line texts: a figure is scaled down, never cut; an
// elided label ends with "…" where it is too narrow and shows whole where it
// fits, in either direction.
TEST(OneLineTextTest, FitTextScalesDownAndAnElidedLabelEndsWithAnEllipsis) {
  FitText figure(QStringLiteral("987,654,321"), &OrvaneText::kpiValue, &OrvaneColors::ink);
  figure.resize(figure.sizeHint());
  EXPECT_EQ(figure.shownScale(), 1.0);
  figure.resize(figure.sizeHint().width() / 2, figure.sizeHint().height());
  EXPECT_NEAR(figure.shownScale(), 0.5, 0.02);

  for (const bool rtl : {false, true}) {
    ThemedLabel label(QStringLiteral("75% of production this month"), &OrvaneText::small, &OrvaneColors::inkMuted);
    label.setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    label.setElided(true);
    label.resize(label.sizeHint());
    EXPECT_EQ(label.shownText(), label.text());
    label.resize(60, label.height());
    EXPECT_TRUE(label.shownText().contains(QChar(0x2026))) << label.shownText().toStdString();
    EXPECT_LT(label.minimumSizeHint().width(), 60);
    QImage image(label.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    label.render(&image);
    bool inked = false;
    for (int x = 0; x < image.width() && !inked; ++x)
      for (int y = 0; y < image.height() && !inked; ++y) inked = qAlpha(image.pixel(x, y)) > 0;
    EXPECT_TRUE(inked) << "the elided text is drawn";
  }

  // A name in the other script keeps its own direction, so its ellipsis
  // lands at its own end; a text without letters follows the label.
  const struct {
    Qt::LayoutDirection label;
    const char16_t* text;
    Qt::LayoutDirection expected;
  } directions[] = {
      {Qt::LeftToRight, u"مریم احمدی", Qt::RightToLeft},
      {Qt::RightToLeft, u"Northern Precision Lab", Qt::LeftToRight},
      {Qt::RightToLeft, u"۲۷ دی ۱۴۰۴، Apex Lab", Qt::RightToLeft},
      {Qt::RightToLeft, u"۱۲۰۰", Qt::RightToLeft},
      {Qt::LeftToRight, u"1200", Qt::LeftToRight},
  };
  for (const auto& d : directions) {
    ThemedLabel label(QString::fromUtf16(d.text), &OrvaneText::small, &OrvaneColors::inkMuted);
    label.setLayoutDirection(d.label);
    label.setElided(true);
    EXPECT_EQ(label.shownDirection(), d.expected) << label.text().toStdString();
  }
}

// Whether the ellipsis of a drawn text stands right of the middle of its ink,
// as a painter lays the text out in a line of that direction.
bool ellipsisDrawnAtTheRight(const QString& shown, const QFont& font, Qt::LayoutDirection line) {
  QTextLayout layout(shown, font);
  QTextOption option;
  option.setTextDirection(line);
  layout.setTextOption(option);
  layout.beginLayout();
  layout.createLine().setLineWidth(100000);
  layout.endLayout();
  std::optional<double> ellipsis;
  double left = 1e9;
  double right = -1e9;
  for (const QGlyphRun& run : layout.glyphRuns()) {
    const QList<quint32> mark = run.rawFont().glyphIndexesForString(QStringLiteral("…"));
    const QList<quint32> glyphs = run.glyphIndexes();
    const QList<QPointF> at = run.positions();
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
      left = std::min(left, at[i].x());
      right = std::max(right, at[i].x());
      if (!mark.isEmpty() && glyphs[i] == mark.first()) ellipsis = at[i].x();
    }
  }
  EXPECT_TRUE(ellipsis.has_value()) << shown.toStdString();
  return ellipsis.value_or(0) > (left + right) / 2;
}

// One rule for every cut text: its ellipsis stands at the text's own end,
// whichever way the line it is drawn in reads ("Sara A…" on a Persian
// screen, never "…Sara A").
TEST(OneLineTextTest, ACutTextKeepsItsEllipsisAtItsOwnEndInEitherLine) {
  // The Persian face, which draws both scripts.
  const auto theme = OrvaneTheme::light(QLocale(QLocale::Persian, QLocale::Iran));
  const QFont font = theme->font(theme->text().body);
  const struct {
    Qt::LayoutDirection line;
    const char16_t* text;
    bool atTheRight;
  } cases[] = {
      {Qt::RightToLeft, u"Sara Ahmadi Karimzadeh", true},
      {Qt::LeftToRight, u"Sara Ahmadi Karimzadeh", true},
      {Qt::LeftToRight, u"سارا احمدی کریم‌زاده", false},
      {Qt::RightToLeft, u"سارا احمدی کریم‌زاده", false},
  };
  for (const auto& c : cases) {
    const QString text = QString::fromUtf16(c.text);
    SCOPED_TRACE(text.toStdString() + (c.line == Qt::RightToLeft ? " in a right-to-left line" : ""));
    const QFontMetrics metrics(font);
    const QString shown = elidedAtItsEnd(metrics, text, metrics.horizontalAdvance(text) / 2);
    ASSERT_TRUE(shown.contains(QChar(0x2026)));
    EXPECT_EQ(ellipsisDrawnAtTheRight(shown, font, c.line), c.atTheRight);
    EXPECT_EQ(elidedAtItsEnd(QFontMetricsF(font), text, metrics.horizontalAdvance(text) / 2.0), shown);
    EXPECT_EQ(elidedAtItsEnd(metrics, text, metrics.horizontalAdvance(text) + 2), text) << "whole where it fits";
  }
}

// A wrapped label of two lines draws them as two lines in either script, one
// under the other inside the height it asks for.
TEST(OneLineTextTest, AWrappedLabelBreaksItsLinesAtTheirLineFeedsInEitherScript) {
  applyLook(nullptr, false, false);
  for (const char16_t* text :
       {u"Complaint: toothache\nDone: exam", u"شکایت: دندان‌درد\nکار: معاینه"}) {
    ThemedLabel label(QString::fromUtf16(text), &OrvaneText::body, &OrvaneColors::ink);
    label.setLayoutDirection(Qt::RightToLeft);
    label.setWordWrap(true);
    label.resize(400, label.heightForWidth(400));
    QImage image(label.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    label.render(&image);
    // The label fills its ground; its ink is the dark of the light look.
    int bands = 0;
    bool inBand = false;
    for (int y = 0; y < image.height(); ++y) {
      bool inked = false;
      for (int x = 0; x < image.width() && !inked; ++x)
        inked = qAlpha(image.pixel(x, y)) > 0 && qGray(image.pixel(x, y)) < 128;
      if (inked && !inBand) ++bands;
      inBand = inked;
    }
    EXPECT_EQ(bands, 2) << label.text().toStdString();
  }
}

// The one initials avatar: a brand-tint circle, the initials in the
// brand-on-tint ink scaled down to fit, and an empty circle without initials.
TEST(InitialsAvatarTest, PaintsTheTintCircleWithInitialsThatFit) {
  applyLook(nullptr, false, false);
  InitialsAvatar avatar;
  EXPECT_EQ(avatar.size(), QSize(InitialsAvatar::kDefaultSize, InitialsAvatar::kDefaultSize));
  const OrvaneColors c = OrvaneThemeX::mc(&avatar);
  QFont big = OrvaneThemeX::font(&avatar, &OrvaneText::title);
  big.setPixelSize(30);
  // The ink is opaque, the tint translucent: opaque pixels are the initials.
  const auto paintOf = [&](const QString& initials) {
    QImage image(40, 40, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    InitialsAvatar::paint(p, image.rect(), initials, big, c);
    return image;
  };
  struct Ink {
    int inked = 0, outside = 0;
  };
  const auto inkOf = [](const QImage& image) {
    Ink ink;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (image.pixelColor(x, y).alpha() > 160) {
          ++ink.inked;
          if (x < 4 || x > 35) ++ink.outside;
        }
    return ink;
  };
  const QImage none = paintOf(QString());
  EXPECT_EQ(none.pixelColor(0, 0).alpha(), 0) << "outside the circle";
  EXPECT_NEAR(none.pixelColor(20, 20).alpha(), c.brandTint.alpha(), 2) << "the tint fills the circle";
  EXPECT_EQ(inkOf(none).inked, 0) << "no initials, no ink";
  for (const QString& initials : {QStringLiteral("JR"), QStringLiteral("WWW")}) {
    const Ink ink = inkOf(paintOf(initials));
    EXPECT_GT(ink.inked, 10) << initials.toStdString();
    EXPECT_EQ(ink.outside, 0) << initials.toStdString() << ": scaled down to fit";
  }
  avatar.setInitials(QStringLiteral("JR"));
  EXPECT_EQ(avatar.initials(), u"JR");
  EXPECT_EQ(avatar.accessibleName(), u"JR");
}

}  // namespace
}  // namespace qiv::test

namespace qiv::test {
namespace {

// A question's Return and Enter: the filled answer, or the one the member
// moved the focus to; the app's own buttons are no default button of QDialog.
TEST(QuestionDialogTest, ReturnPressesTheFilledAnswerOrTheOneWithTheFocus) {
  struct Case {
    const char* name;
    Qt::Key key;
    bool focusFirst;
    std::optional<int> chosen;
  };
  const Case cases[] = {{"Return", Qt::Key_Return, false, 1},
                        {"Enter", Qt::Key_Enter, false, 1},
                        {"Return on Cancel", Qt::Key_Return, true, 0}};
  QWidget host;
  host.resize(400, 300);
  host.show();
  for (const Case& c : cases) {
    std::optional<std::optional<int>> answer;
    // What the question needs goes in as arguments, kept by the coroutine's
    // frame: the captures of a lambda called at once go with the lambda.
    auto asked = [](QWidget* on, std::optional<std::optional<int>>* into) -> QCoro::Task<> {
      *into = co_await askQuestion(on, QStringLiteral("question"), QStringLiteral("Export?"), QString(),
                                   {{QStringLiteral("Cancel"), QStringLiteral("q:cancel")},
                                    {QStringLiteral("Export"), QStringLiteral("q:yes")}});
    }(&host, &answer);
    QDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = openQuestion()) && dialog->isVisible(); })) << c.name;
    if (c.focusFirst) dialog->findChild<OrvaneButton*>(QStringLiteral("q:cancel"))->setFocus();
    QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, c.key,
                    c.key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); })) << c.name;
    EXPECT_EQ(*answer, c.chosen) << c.name;
    waitUntil([] { return !openQuestion(); });
  }
}

// A question asked without a title opens on its text: no empty heading
// stands above it.
TEST(QuestionDialogTest, WithoutATitleTheTextStandsAtTheTop) {
  QWidget host;
  host.resize(400, 300);
  host.show();
  std::optional<std::optional<int>> answer;
  auto asked = [](QWidget* on, std::optional<std::optional<int>>* into) -> QCoro::Task<> {
    *into = co_await askQuestion(
        on, QStringLiteral("question"), QString(), QStringLiteral("Leave anyway?"),
        {{QStringLiteral("Leave"), QStringLiteral("q:leave")}, {QStringLiteral("Stay"), QStringLiteral("q:stay")}});
  }(&host, &answer);
  QDialog* dialog = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (dialog = openQuestion()) && dialog->isVisible(); }));
  const QList<QLabel*> labels = dialog->findChildren<QLabel*>();
  ASSERT_FALSE(labels.isEmpty());
  for (QLabel* label : labels) EXPECT_FALSE(label->text().isEmpty()) << "an empty label in the question";
  QLabel* text = labels.first();
  EXPECT_EQ(text->text(), QStringLiteral("Leave anyway?"));
  EXPECT_LE(text->geometry().top(), dialog->layout()->contentsMargins().top());
  dialog->done(0);
  waitUntil([&] { return answer.has_value(); });
}

// A small dialog is as wide as its title needs in the window manager's bar,
// with the application's name after it ("Record the result — Qiv", not
// "Recor… — Qiv"), as its title changes; never wider than the window it
// stands over, and a frameless one is left as it is.
TEST(DialogLook, ASmallDialogHoldsItsWholeTitle) {
  const struct {
    const char* name;
    bool frameless;
    int hostWidth;  // 0: no window under it
    bool widened;
  } cases[] = {
      {"framed", false, 0, true},
      {"over a window", false, 1280, true},
      {"over a narrow window", false, 200, false},
      {"frameless", true, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<QWidget> host;
    if (c.hostWidth) {
      host = std::make_unique<QWidget>();
      host->resize(c.hostWidth, 600);
    }
    QDialog dialog(host.get());
    if (c.frameless) dialog.setWindowFlags(dialog.windowFlags() | Qt::FramelessWindowHint);
    applyDialogLook(&dialog);
    dialog.setWindowTitle(QStringLiteral("Record"));
    auto* column = new QVBoxLayout(&dialog);
    column->addWidget(new QLabel(QStringLiteral("OK")));
    dialog.setWindowTitle(QStringLiteral("Record the result"));
    dialog.show();
    const QString shown = QStringLiteral("Record the result — ") + QGuiApplication::applicationDisplayName();
    const int title = QFontMetrics(dialog.font()).horizontalAdvance(shown);
    if (c.widened) {
      EXPECT_GT(dialog.width(), title);
    } else if (c.hostWidth) {
      EXPECT_LE(dialog.minimumWidth(), c.hostWidth);
    } else {
      EXPECT_LT(dialog.minimumWidth(), title);
    }
  }
  // A dialog made without the dialog look gets it from the app's style.
  OrvaneStyle style;
  QDialog plain;
  plain.setStyle(&style);
  auto* column = new QVBoxLayout(&plain);
  column->addWidget(new QLabel(QStringLiteral("OK")));
  plain.setWindowTitle(QStringLiteral("Record payment"));
  plain.show();
  EXPECT_GT(plain.width(), QFontMetrics(plain.font())
                                   .horizontalAdvance(QStringLiteral("Record payment — ") +
                                                      QGuiApplication::applicationDisplayName()) +
                               100);
  plain.setStyle(nullptr);
}

}  // namespace
}  // namespace qiv::test
