/*
 * Builds the common frame of a detail page: a bar with a Back button, and see-through scroll areas
 * around the content. The functions that make a scroll area, and the one that fills a given one,
 * go through seeThrough, which sets the content first and clears the backgrounds after. Scroll
 * areas made here have no parent yet, so the caller must place them.
 */
#include "uikit/layout/detail_page_frame.h"

#include "uikit/components/orvane_button.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qiv {

DetailPageBar addDetailPageBar(QWidget* page, QVBoxLayout* into, const QString& fallbackRoute) {
  DetailPageBar bar;
  bar.row = new QHBoxLayout;
  bar.row->setContentsMargins(16, 8, 16, 0);
  bar.back = new OrvaneButton(
      OrvaneButton::Variant::text, QString(),
      [page, fallbackRoute] {
        // Looked up at the click, not while the bar is built, so the page may be put under its
        // router view later. The route is captured by value and outlives the caller's string.
        Router* router = RouterView::of(page);
        if (!router) return;
        if (router->canPop()) router->pop();
        else router->go(fallbackRoute);
      },
      std::nullopt, page);
  bar.row->addWidget(bar.back);
  bar.row->addStretch(1);
  into->addLayout(bar.row);
  return bar;
}

void makeSeeThrough(QScrollArea* scroller) {
  scroller->setFrameShape(QFrame::NoFrame);
  scroller->setAutoFillBackground(false);
  scroller->viewport()->setAutoFillBackground(false);
  if (QWidget* content = scroller->widget()) content->setAutoFillBackground(false);
}

namespace {

// With a resizable widget the content takes the viewport's width, which the centring in
// centreScrollColumn relies on.
void seeThrough(QScrollArea* scroller, QWidget* content) {
  scroller->setWidgetResizable(true);
  scroller->setWidget(content);
  makeSeeThrough(scroller);
}

}  // namespace

QScrollArea* seeThroughScrollArea(QWidget* content) {
  auto* scroller = new QScrollArea;
  seeThrough(scroller, content);
  return scroller;
}

QWidget* centredScrollColumn(QScrollArea*& scroller, int maxWidth) {
  scroller = new QScrollArea;
  return centreScrollColumn(scroller, maxWidth, QMargins(16, 16, 16, 16));
}

QWidget* centreScrollColumn(QScrollArea* scroller, int maxWidth, const QMargins& margins) {
  auto* outer = new QWidget;
  auto* centre = new QHBoxLayout(outer);
  centre->setContentsMargins(margins);
  auto* column = new QWidget(outer);
  if (maxWidth > 0) column->setMaximumWidth(maxWidth);
  centre->addStretch(1);
  // The column's stretch of 100 against 1 on each side gives it nearly all the width until its
  // maximum stops it; the sides then share the rest. With 1020 px inside the margins and a maximum
  // of 600, each side gets 210.
  centre->addWidget(column, 100);
  centre->addStretch(1);
  seeThrough(scroller, outer);
  return column;
}

}  // namespace qiv
