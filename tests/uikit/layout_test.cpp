#include "uikit/layout/adaptive_container.h"
#include "uikit/layout/list_detail_layout.h"
#include "uikit/layout/responsive_grid.h"
#include "uikit/layout/scroll_memory.h"
#include "uikit/layout/supporting_pane_layout.h"
#include "uikit/layout/widget_retire.h"
#include "uikit/layout/window_size_class.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>

namespace qiv {
namespace {

QWidget* box(int h = 40) {
  auto* w = new QWidget;
  w->setMinimumHeight(h);
  w->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  return w;
}

TEST(WindowSizeClassTest, BoundsBelongToTheNextClassUp) {
  const struct {
    double width;
    WindowSizeClass expected;
  } cases[] = {{599.9, WindowSizeClass::compact},          {600, WindowSizeClass::medium},
               {839.9, WindowSizeClass::medium},           {840, WindowSizeClass::expanded},
               {1199, WindowSizeClass::expanded},          {1200, WindowSizeClass::large},
               {1599.9, WindowSizeClass::large},           {1600, WindowSizeClass::extraLarge},
               {std::nan(""), WindowSizeClass::extraLarge}};
  for (const auto& c : cases) EXPECT_EQ(windowSizeClassFor(c.width), c.expected) << c.width;
}

TEST(ResponsiveGridTest, ColumnCounts) {
  EXPECT_EQ(ResponsiveGridLayout::columnsFor(1000, 320), 3);
  EXPECT_EQ(ResponsiveGridLayout::columnsFor(1000, 320, 2), 2);
  EXPECT_EQ(ResponsiveGridLayout::columnsFor(200, 320), 1);
  EXPECT_EQ(ResponsiveGridLayout::columnsFor(std::numeric_limits<double>::infinity(), 320), 1);
  EXPECT_EQ(ResponsiveGridLayout::columnsFor(0, 320), 1);
  EXPECT_EQ(ResponsiveGridLayout::columnsFor(5000, 320), 4);
}

TEST(ResponsiveGridTest, ShortLastRowKeepsItsCellWidths) {
  QList<QWidget*> kids;
  for (int i = 0; i < 5; ++i) kids << box();
  ResponsiveGrid grid(kids, 300, 4, 10, 12);
  grid.resize(960, 400);  // 3 columns of (960 - 20) / 3
  grid.grid()->setGeometry(grid.rect());
  const int w = kids[0]->width();
  EXPECT_NEAR(w, (960 - 20) / 3.0, 1);
  for (QWidget* k : kids) EXPECT_EQ(k->width(), w);
  EXPECT_EQ(kids[3]->y(), kids[0]->y() + 40 + 12);  // one row-spacing box between rows
  EXPECT_EQ(kids[3]->x(), kids[0]->x());
  EXPECT_EQ(kids[4]->x(), kids[1]->x());
  EXPECT_EQ(grid.grid()->heightForWidth(960), 40 + 12 + 40);
}

TEST(ResponsiveGridTest, EmptyGridTakesNoSpaceAndFieldGridPairs) {
  ResponsiveGrid empty({}, 300);
  EXPECT_EQ(empty.sizeHint(), QSize(0, 0));

  QList<QWidget*> fields = {box(), box(), box()};
  AdaptiveFieldGrid grid(fields, 320, 16, 16);
  grid.resize(700, 200);
  grid.grid()->setGeometry(grid.rect());
  EXPECT_EQ(fields[0]->y(), fields[1]->y());
  EXPECT_GT(fields[2]->y(), fields[0]->y());
  EXPECT_EQ(fields[2]->width(), fields[0]->width());  // beside an empty cell
}

TEST(ResponsiveGridTest, RightToLeftStartsAtTheRight) {
  QList<QWidget*> kids = {box(), box()};
  ResponsiveGrid grid(kids, 300, 4, 10, 0);
  grid.setLayoutDirection(Qt::RightToLeft);
  grid.resize(700, 100);
  grid.grid()->setGeometry(grid.rect());
  EXPECT_GT(kids[0]->x(), kids[1]->x());
  EXPECT_EQ(kids[0]->geometry().right(), 699);
}

// Sections in two columns of 3 : 2 from 1200 wide, in one centred column at
// most 680 wide below it: a section over both (A), two in the first column
// (F1, F2) and two in the second (S1, S2), added A F1 S1 F2 S2.
struct ColumnFlow {
  QWidget host;
  ResponsiveGridLayout* layout = new ResponsiveGridLayout(600, 2, 24, 14, &host);
  QList<QWidget*> cells = {box(30), box(40), box(50), box(40), box(60)};
  QList<int> told;
  ColumnFlow() {
    layout->setFlow(ResponsiveGridLayout::Flow::columns);
    layout->setColumnShares({3, 2});
    layout->setOneColumnWidth(680);
    layout->setContentsMargins(16, 16, 16, 40);
    const int columns[] = {ResponsiveGridLayout::kAcross, 0, 1, 0, 1};
    for (int i = 0; i < cells.size(); ++i) layout->addWidget(cells[i], columns[i]);
    layout->onWidthChanged([this](int width) { told << width; });
  }
  QList<QRect> at(int width) {
    layout->setGeometry(QRect(0, 0, width, 2000));
    QList<QRect> out;
    for (QWidget* cell : cells) out << cell->geometry();
    return out;
  }
};

TEST(ResponsiveGridTest, ColumnFlowMovesTheSameCellsAcrossTheLineBothWays) {
  struct Case {
    const char* name;
    int width;
    Qt::LayoutDirection direction;
    QList<QRect> places;  // A F1 S1 F2 S2
    int height;
  };
  // 1200: inside the margins 1168, 1144 shared out as 686 and 458, the
  // section over both as the one column stands. 1199: one column, in the
  // order added, its odd pixel of room on the trailing side.
  const std::vector<Case> cases = {
      {"two columns",
       1200,
       Qt::LeftToRight,
       {{260, 16, 680, 30}, {16, 60, 686, 40}, {726, 60, 458, 50}, {16, 114, 686, 40}, {726, 124, 458, 60}},
       224},
      {"two columns mirrored",
       1200,
       Qt::RightToLeft,
       {{260, 16, 680, 30}, {498, 60, 686, 40}, {16, 60, 458, 50}, {498, 114, 686, 40}, {16, 124, 458, 60}},
       224},
      {"one column",
       1199,
       Qt::LeftToRight,
       {{259, 16, 680, 30}, {259, 60, 680, 40}, {259, 114, 680, 50}, {259, 178, 680, 40}, {259, 232, 680, 60}},
       332},
      {"one column mirrored",
       1199,
       Qt::RightToLeft,
       {{260, 16, 680, 30}, {260, 60, 680, 40}, {260, 114, 680, 50}, {260, 178, 680, 40}, {260, 232, 680, 60}},
       332},
      {"narrower than the column",
       500,
       Qt::LeftToRight,
       {{16, 16, 468, 30}, {16, 60, 468, 40}, {16, 114, 468, 50}, {16, 178, 468, 40}, {16, 232, 468, 60}},
       332},
  };
  for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
    ColumnFlow flow;
    flow.host.setLayoutDirection(direction);
    // Wide, narrow, wide again: the same cells move back where they were.
    for (const int width : {1200, 1199, 500, 1200, 1199}) {
      for (const Case& c : cases) {
        if (c.width != width || c.direction != direction) continue;
        SCOPED_TRACE(c.name);
        EXPECT_EQ(flow.at(width), c.places);
        EXPECT_EQ(flow.layout->heightForWidth(width), c.height);
        EXPECT_EQ(flow.layout->columns(), width >= 1200 ? 2 : 1);
      }
    }
  }
}

TEST(ResponsiveGridTest, ColumnFlowSkipsHiddenCellsAndTellsItsWidthOnceSettled) {
  ColumnFlow flow;
  flow.at(1200);
  EXPECT_TRUE(flow.told.isEmpty()) << "told during the layout pass";
  QCoreApplication::processEvents();
  EXPECT_EQ(flow.told, QList<int>{1200});
  flow.at(1200);
  QCoreApplication::processEvents();
  EXPECT_EQ(flow.told, QList<int>{1200}) << "the same width told again";

  // A hidden cell takes neither room nor gap: F2 stands where F1 stood, and
  // without the cell across the columns start at the top.
  flow.cells[1]->hide();
  flow.cells[0]->hide();
  const QList<QRect> places = flow.at(1300);
  EXPECT_EQ(places[3], QRect(16, 16, 746, 40));
  EXPECT_EQ(places[2], QRect(786, 16, 498, 50));
  EXPECT_EQ(flow.layout->heightForWidth(1300), 16 + 50 + 14 + 60 + 40);
  QCoreApplication::processEvents();
  EXPECT_EQ(flow.told, (QList<int>{1200, 1300}));
}

// A shown cell that holds nothing yet (a slot filled once its part is known)
// takes no room and lies over none of the others: they stand where they
// stood without it, and each is what the host finds at its middle, in either
// direction, in one column and in two.
TEST(ResponsiveGridTest, ColumnFlowLaysAShownEmptyCellOverNoneOfTheOthers) {
  for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
    for (const int width : {1200, 1199}) {
      SCOPED_TRACE(
          QStringLiteral("%1 wide, %2").arg(width).arg(direction == Qt::RightToLeft ? "mirrored" : "").toStdString());
      ColumnFlow flow;
      flow.host.setLayoutDirection(direction);
      const QList<QRect> without = flow.at(width);
      // Added last, so above every other cell.
      for (const int column : {0, 1}) {
        auto* slot = new QWidget;
        (new QVBoxLayout(slot))->setContentsMargins(0, 0, 0, 0);
        flow.layout->addWidget(slot, column);
      }
      flow.host.resize(width, 400);
      flow.host.show();
      QCoreApplication::processEvents();
      QList<QRect> places;
      for (QWidget* cell : flow.cells) places << cell->geometry();
      EXPECT_EQ(places, without);
      for (QWidget* cell : flow.cells) EXPECT_EQ(flow.host.childAt(cell->geometry().center()), cell);
    }
  }
}

TEST(ListDetailLayoutTest, SwitchesAtEightForty) {
  auto* list = new QLabel("list");
  auto* placeholder = new QLabel("pick one");
  ListDetailLayout layout(list, placeholder);
  layout.resize(839, 500);
  layout.show();
  EXPECT_TRUE(list->isVisible());
  EXPECT_FALSE(placeholder->isVisible());
  EXPECT_EQ(list->width(), 839);

  layout.resize(840, 500);
  EXPECT_EQ(list->width(), 360);
  EXPECT_TRUE(placeholder->isVisible());
  EXPECT_EQ(layout.divider()->width(), 1);
  EXPECT_EQ(placeholder->width(), 840 - 361);

  auto* detail = new QLabel("detail");
  layout.setDetail(detail);
  EXPECT_TRUE(detail->isVisible());
  EXPECT_FALSE(placeholder->isVisible());
  EXPECT_EQ(detail->x(), 361);
}

TEST(SupportingPaneLayoutTest, StacksWhenNarrowAndSitsBesideWhenWide) {
  auto* main = new QLabel("main");
  auto* pane = new QLabel("pane");
  SupportingPaneLayout layout(main, pane, false, 8);
  layout.resize(600, 600);
  layout.show();
  layout.layout()->activate();
  EXPECT_FALSE(layout.sideBySide());
  EXPECT_GT(pane->y(), main->y());

  layout.resize(1000, 600);
  layout.layout()->activate();
  EXPECT_TRUE(layout.sideBySide());
  EXPECT_EQ(pane->width(), 340);
  EXPECT_GT(pane->x(), main->x());

  layout.setLayoutDirection(Qt::RightToLeft);
  layout.layout()->activate();
  EXPECT_LT(pane->x(), main->x());
}

TEST(BottomSafeBarTest, AddsNoSpaceWithoutASystemInset) {
  auto* child = box(30);
  BottomSafeBar bar(child, QColor(Qt::red));
  bar.resize(200, 30);
  bar.show();
  EXPECT_EQ(bar.sizeHint().height(), 30);
  EXPECT_EQ(bar.grab().toImage().pixelColor(100, 29), QColor(Qt::red));
}

TEST(AdaptiveContainerTest, LimitsWidthAndCentres) {
  auto* child = new QLabel("content");
  ContentWidth content(child, 680);
  content.resize(1000, 300);
  content.show();
  EXPECT_EQ(child->width(), 680);
  EXPECT_EQ(child->x(), 160);
  content.resize(500, 300);
  EXPECT_EQ(child->width(), 500);
}

// A page remade inside a scrolled content column: the column is placed again
// at what its content now asks for, without a resize of the window. Placed
// while its content was being remade, it kept that height and squeezed the
// cards that came back into it.
TEST(AdaptiveContainerTest, ThePlacedChildFollowsItsContentWithoutAResize) {
  QScrollArea scroll;
  scroll.setWidgetResizable(true);
  auto* column = new QWidget;
  auto* rows = new QVBoxLayout(column);
  scroll.setWidget(new ContentWidth(column, 400));
  scroll.resize(600, 500);
  const auto addCards = [&] {
    for (int i = 0; i < 3; ++i) {
      auto* card =
          new QLabel(QStringLiteral("A card whose words wrap onto a second line in a narrow column %1").arg(i));
      card->setWordWrap(true);
      card->setMinimumHeight(80);
      rows->addWidget(card);
    }
  };
  addCards();
  scroll.show();
  QCoreApplication::processEvents();
  const int whole = column->height();
  ASSERT_GE(whole, 3 * 80);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    // Remade: every card goes and new ones come, shown on a later turn; the
    // window changes meanwhile (a language's scroll bar on the other side).
    while (QLayoutItem* item = rows->takeAt(0)) {
      delete item->widget();
      delete item;
    }
    addCards();
    scroll.resize(601 + round, 500);
    QCoreApplication::processEvents();
    EXPECT_EQ(column->height(), whole);
    for (const QLabel* card : column->findChildren<QLabel*>()) EXPECT_GE(card->height(), 80);
  }
}

// A row that rebuilds itself from its own button's click: the button whose
// click is still being delivered must outlive the rebuild, and every old
// widget, nested rows included, leaves the screen at once.
TEST(WidgetRetireTest, ARowClearedFromItsOwnClickIsGoneFromTheScreenAndDeletedLater) {
  QWidget host;
  auto* rows = new QVBoxLayout(&host);
  auto* rebuild = new QPushButton(QStringLiteral("Rebuild"));
  auto* nested = new QHBoxLayout;
  auto* inner = new QLabel(QStringLiteral("inner"));
  nested->addWidget(inner);
  rows->addWidget(rebuild);
  rows->addLayout(nested);
  rows->addStretch();
  QPointer<QPushButton> button(rebuild);
  QPointer<QLabel> label(inner);
  bool stillThereInItsClick = false;
  QObject::connect(rebuild, &QPushButton::clicked, &host, [&] {
    clearLayout(rows);
    stillThereInItsClick = !button.isNull() && button->isHidden();
    rows->addWidget(new QLabel(QStringLiteral("new row")));
  });
  host.show();
  QTest::mouseClick(rebuild, Qt::LeftButton);
  EXPECT_TRUE(stillThereInItsClick);
  ASSERT_EQ(rows->count(), 1);
  EXPECT_EQ(qobject_cast<QLabel*>(rows->itemAt(0)->widget())->text(), QStringLiteral("new row"));
  ASSERT_TRUE(label);
  EXPECT_TRUE(label->isHidden());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(button.isNull());
  EXPECT_TRUE(label.isNull());
}

TEST(WidgetRetireTest, ARetiredPageLeavesItsParentsLayoutAtOnce) {
  QWidget host;
  auto* column = new QVBoxLayout(&host);
  auto* page = new QLabel(QStringLiteral("old page"));
  column->addWidget(page);
  QPointer<QLabel> watched(page);
  retireWidget(page);
  EXPECT_EQ(column->count(), 0);
  EXPECT_TRUE(watched && watched->isHidden());
  retireWidget(nullptr);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(watched.isNull());
}

// A row rebuilt low on a scrolled page while it holds the focus (the reader
// clicked its button) leaves the page where it was: the focus is not handed
// to the next widget in the tab order, here a button at the top made after
// the rows, which the scroll area would have scrolled into view.
TEST(WidgetRetireTest, ARetiredRowHoldingTheFocusLeavesThePageWhereItWas) {
  const struct {
    const char* name;
    bool nested;  // the focus is on a button inside the retired row
    std::function<void(QVBoxLayout*, QWidget*)> retire;
  } cases[] = {
      {"the row retired", false, [](QVBoxLayout*, QWidget* row) { retireWidget(row); }},
      {"a button inside the row retired", true, [](QVBoxLayout*, QWidget* row) { retireWidget(row); }},
      {"the rows cleared", true, [](QVBoxLayout* rows, QWidget*) { clearLayout(rows); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QScrollArea area;
    area.resize(300, 200);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    auto* rows = new QVBoxLayout;
    QWidget* last = nullptr;
    QPushButton* lastButton = nullptr;
    for (int i = 0; i < 20; ++i) {
      if (c.nested) {
        last = new QWidget;
        auto* lay = new QHBoxLayout(last);
        lay->addWidget(lastButton = new QPushButton(QStringLiteral("Confirm %1").arg(i)));
      } else {
        last = lastButton = new QPushButton(QStringLiteral("Row %1").arg(i));
      }
      rows->addWidget(last);
    }
    column->addLayout(rows);
    auto* top = new QPushButton(QStringLiteral("Top"));
    column->insertWidget(0, top);
    area.setWidget(content);
    area.setWidgetResizable(true);
    area.show();
    area.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&area));
    QScrollBar* bar = area.verticalScrollBar();
    bar->setValue(bar->maximum());
    ASSERT_GT(bar->value(), top->height());
    lastButton->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(lastButton->hasFocus());
    const int before = bar->value();
    c.retire(rows, last);
    EXPECT_EQ(bar->value(), before);
    EXPECT_FALSE(top->hasFocus());
    EXPECT_TRUE(lastButton->isHidden() || last->isHidden());
  }
}

// A page built again under a key opens where the member left it: the content
// arrives after the area is shown, as a page's first list does; a shorter list
// than before scrolls as far as it can; another key starts at the top.
TEST(ScrollMemoryTest, APageBuiltAgainOpensWhereItWasLeft) {
  const struct {
    const char* name;
    int left;           // where the member left the first page
    int contentHeight;  // the content of the page built again
    const char* key;    // of the page built again
    int expected;
  } cases[] = {
      {"same content", 700, 3000, "list", 700},
      {"shorter content", 2500, 1200, "list", 1200 - 400},
      {"another page", 700, 3000, "other", 0},
  };
  const auto open = [](const char* key, int contentHeight) {
    auto area = std::make_unique<QScrollArea>();
    area->setFrameShape(QFrame::NoFrame);
    area->resize(300, 400);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    rememberScrollPosition(area.get(), QString::fromLatin1(key));
    area->show();
    QApplication::processEvents();
    auto* content = new QWidget;
    content->setFixedSize(260, contentHeight);
    area->setWidget(content);
    QApplication::processEvents();
    return area;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    forgetScrollPositions();
    {
      auto first = open("list", 3000);
      EXPECT_EQ(first->verticalScrollBar()->value(), 0);
      first->verticalScrollBar()->setValue(c.left);
    }
    EXPECT_EQ(rememberedScrollPosition(QStringLiteral("list")), c.left);
    auto again = open(c.key, c.contentHeight);
    EXPECT_EQ(again->verticalScrollBar()->value(), c.expected);
    // From then on the member's own moves are kept.
    again->verticalScrollBar()->setValue(100);
    EXPECT_EQ(rememberedScrollPosition(QString::fromLatin1(c.key)), 100);
  }
  forgetScrollPositions();
}

}  // namespace
}  // namespace qiv
