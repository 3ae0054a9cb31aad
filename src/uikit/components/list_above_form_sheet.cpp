/*
 * Stacks a title, a list and a form, and chooses by height what scrolls. From kFixedFormMinHeight
 * up, the list scrolls alone and the form stays in view; below that, the whole column scrolls.
 * Both forms of the sheet reuse the same widgets, so arrange takes them out of one nesting and
 * puts them into the other. resizeEvent decides when to switch and limits the list's height.
 */
#include "uikit/components/list_above_form_sheet.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace qiv {

namespace {

QWidget* stack(const QList<QWidget*>& items) {
  auto* w = new QWidget;
  auto* l = new QVBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(0);
  for (QWidget* i : items) l->addWidget(i);
  return w;
}

QScrollArea* scroller() {
  auto* s = new QScrollArea;
  s->setWidgetResizable(true);
  s->setFrameShape(QFrame::NoFrame);
  s->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  s->viewport()->setAutoFillBackground(false);
  s->setAutoFillBackground(false);
  return s;
}

}  // namespace

ListAboveFormSheet::ListAboveFormSheet(QWidget* title, const QList<QWidget*>& listItems,
                                       const QList<QWidget*>& formItems, QWidget* parent)
    : QWidget(parent),
      title_(title),
      list_(stack(listItems)),
      form_(stack(formItems)),
      listScroll_(scroller()),
      wholeScroll_(scroller()),
      column_(new QWidget) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(wholeScroll_);
  auto* col = new QVBoxLayout(column_);
  col->setContentsMargins(16, 16, 16, 16);
  col->setSpacing(0);
  arrange(false);
}

void ListAboveFormSheet::resizeEvent(QResizeEvent* event) {
  const bool fixed = height() >= kFixedFormMinHeight;
  // The widgets are moved just when the height crosses the threshold, not at each resize.
  if (!arranged_ || fixed != formFixed_) arrange(fixed);
  if (formFixed_) {
    // The list shrinks to its content but takes no more than what is left.
    const int left = height() - 32 - title_->sizeHint().height() - 12 - form_->sizeHint().height();
    // The 32 is the column's top and bottom margins and the 12 is the gap under the title. With a
    // height of 700, a title of 30 and a form of 300, 326 is left: a list of 500 is held to 326
    // and one of 200 stays at 200. A negative rest becomes 0.
    listScroll_->setMaximumHeight(std::max(0, std::min(left, list_->sizeHint().height())));
  }
  QWidget::resizeEvent(event);
}

void ListAboveFormSheet::arrange(bool formFixed) {
  arranged_ = true;
  formFixed_ = formFixed;
  // Deleting the items taken from the layout frees the items and spacers, not the widgets they
  // held.
  auto* col = static_cast<QVBoxLayout*>(column_->layout());
  while (col->count() > 0) delete col->takeAt(0);
  // A scroll area owns its widget, so both are emptied before the list and the column get their
  // new places.
  listScroll_->takeWidget();
  wholeScroll_->takeWidget();
  col->addWidget(title_);
  col->addSpacing(12);
  if (formFixed) {
    listScroll_->setWidget(list_);
    listScroll_->show();
    col->addWidget(listScroll_);
    col->addWidget(form_);
    col->addStretch(1);
    column_->setParent(this);
    static_cast<QVBoxLayout*>(layout())->removeWidget(wholeScroll_);
    wholeScroll_->hide();
    layout()->addWidget(column_);
    column_->show();
  } else {
    // Lifts the limit that resizeEvent set for the fixed form.
    listScroll_->setMaximumHeight(QWIDGETSIZE_MAX);
    listScroll_->hide();
    col->addWidget(list_);
    col->addWidget(form_);
    col->addStretch(1);
    layout()->removeWidget(column_);
    wholeScroll_->setWidget(column_);
    layout()->addWidget(wholeScroll_);
    wholeScroll_->show();
  }
}

}  // namespace qiv
