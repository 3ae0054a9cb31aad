#include "uikit/lists/record_list_view.h"

#include "core/utils/app_date.h"
#include "uikit/lists/record_list_model.h"
#include "uikit/lists/record_row_delegate.h"

#include <QCoreApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <cmath>

namespace qiv {

RecordListView::RecordListView(QWidget* parent) : QListView(parent) {
  setItemDelegate(new RecordRowDelegate(this));
  setFrameShape(QFrame::NoFrame);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setMouseTracking(true);  // the hovered row's tint
  viewport()->setAttribute(Qt::WA_Hover);
  viewport()->setAutoFillBackground(false);
  connect(this, &QAbstractItemView::activated, this, [this](const QModelIndex& index) {
    // A view that opens on click has opened the row already at the click.
    if (opensOnClick_ && inMouseEvent_) return;
    if (records_ && index.isValid()) Q_EMIT recordActivated(records_->idAt(index.row()));
  });
  connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
    if (opensOnClick_ && records_ && index.isValid()) Q_EMIT recordActivated(records_->idAt(index.row()));
  });
}

RecordListModelBase* RecordListView::recordModel() const { return records_; }

void RecordListView::mouseReleaseEvent(QMouseEvent* event) {
  inMouseEvent_ = true;
  QListView::mouseReleaseEvent(event);
  inMouseEvent_ = false;
}

void RecordListView::mouseDoubleClickEvent(QMouseEvent* event) {
  inMouseEvent_ = true;
  QListView::mouseDoubleClickEvent(event);
  inMouseEvent_ = false;
}

void RecordListView::setFitsContent(bool on) {
  fits_ = on;
  setVerticalScrollBarPolicy(on ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
  // Rows that wrap their texts are as tall as the width lets them be.
  setResizeMode(on ? QListView::Adjust : QListView::Fixed);
  setSizePolicy(QSizePolicy::Preferred, on ? QSizePolicy::Fixed : QSizePolicy::Expanding);
  updateGeometry();
}

QSize RecordListView::sizeHint() const {
  if (!fits_) return QListView::sizeHint();
  return {QListView::sizeHint().width(), fittedHeight_};
}

QSize RecordListView::minimumSizeHint() const {
  if (!fits_) return QListView::minimumSizeHint();
  return {QListView::minimumSizeHint().width(), fittedHeight_};
}

void RecordListView::wheelEvent(QWheelEvent* event) {
  if (QScrollArea* area = fits_ ? enclosingArea() : nullptr) {
    // As the page's own scroll area turns a wheel into a scroll.
    const bool sideways = std::abs(event->angleDelta().x()) > std::abs(event->angleDelta().y());
    QCoreApplication::sendEvent(sideways ? area->horizontalScrollBar() : area->verticalScrollBar(), event);
    return;
  }
  QListView::wheelEvent(event);
}

QScrollArea* RecordListView::enclosingArea() const {
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* area = qobject_cast<QScrollArea*>(w); area && area->widget() && area->widget()->isAncestorOf(this))
      return area;
  return nullptr;
}

void RecordListView::updateGeometries() {
  QListView::updateGeometries();
  if (!fits_) return;
  const int height = (model() && model()->rowCount() > 0 ? contentsSize().height() : 0) + 2 * frameWidth();
  if (height == fittedHeight_) return;
  fittedHeight_ = height;
  updateGeometry();
}

void RecordListView::scrollTo(const QModelIndex& index, ScrollHint hint) {
  if (!fits_) {
    QListView::scrollTo(index, hint);
    return;
  }
  // While a list is published its rows are not laid out yet: the current row
  // that moves on when its record leaves is not scrolled to, by a place that
  // is no longer its own.
  if (publishing_) return;
  if (QScrollArea* area = enclosingArea()) {
    const QRect row = visualRect(index);
    const QPoint top = viewport()->mapTo(area->widget(), row.topLeft());
    area->ensureVisible(top.x() + row.width() / 2, top.y() + row.height() / 2, (row.width() + 1) / 2,
                        (row.height() + 1) / 2);
  }
}

void RecordListView::setModel(QAbstractItemModel* model) {
  if (records_) disconnect(records_, nullptr, this, nullptr);
  QListView::setModel(model);
  records_ = qobject_cast<RecordListModelBase*>(model);
  if (records_) {
    records_->setPersian(AppDate::isFa(this));
    connect(records_, &RecordListModelBase::recordsAboutToChange, this, &RecordListView::keepAnchor);
    connect(records_, &RecordListModelBase::recordsChanged, this, &RecordListView::restoreAnchor);
    // A changed record may change its row's height, which the view does not
    // lay out again by itself. Laid out from the event loop, once the
    // window's pending layout gave the list its width: a list published
    // before that (a page filled as it opens) measured every row at a width
    // it never shows, and then again at its own.
    connect(records_, &RecordListModelBase::recordsChanged, this, [this] {
      if (fits_) scheduleDelayedItemsLayout();
    });
  }
}

void RecordListView::changeEvent(QEvent* event) {
  QListView::changeEvent(event);
  if (event->type() == QEvent::LocaleChange && records_) records_->setPersian(AppDate::isFa(this));
}

QString RecordListView::currentId() const {
  const QModelIndex current = currentIndex();
  return records_ && current.isValid() ? records_->idAt(current.row()) : QString();
}

void RecordListView::setCurrentId(const QString& id) {
  const QModelIndex index = records_ ? records_->indexOf(id) : QModelIndex();
  if (!index.isValid()) {
    selectionModel()->clearSelection();
    setCurrentIndex({});
    return;
  }
  setCurrentIndex(index);
  scrollTo(index);
}

void RecordListView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QListView::currentChanged(current, previous);
  const QString id = currentId();
  if (id == reportedId_) return;
  reportedId_ = id;
  Q_EMIT currentIdChanged(id);
}

void RecordListView::keepAnchor() {
  publishing_ = true;
  keptCurrentId_ = currentId();
  keptSelected_ = !keptCurrentId_.isEmpty() && selectionModel()->isSelected(currentIndex());
  // At the very top the list stays at the top, so rows that come first show;
  // else the first row in sight keeps where it stands.
  anchorId_.clear();
  if (verticalScrollBar()->value() == verticalScrollBar()->minimum()) return;
  const QModelIndex anchor = indexAt(QPoint(1, 1));
  if (!anchor.isValid()) return;
  anchorId_ = records_->idAt(anchor.row());
  anchorTop_ = visualRect(anchor).top();
}

void RecordListView::restoreAnchor() {
  publishing_ = false;
  // After a reset the current row is gone from the view: put it back on its
  // record, without scrolling to it.
  if (!currentIndex().isValid() && !keptCurrentId_.isEmpty()) {
    const QModelIndex index = records_->indexOf(keptCurrentId_);
    if (index.isValid())
      selectionModel()->setCurrentIndex(
          index, keptSelected_ ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::NoUpdate);
  }
  keptCurrentId_.clear();
  if (currentId() != reportedId_) {
    reportedId_ = currentId();
    Q_EMIT currentIdChanged(reportedId_);
  }
  if (anchorId_.isEmpty()) return;
  const QModelIndex anchor = records_->indexOf(anchorId_);
  anchorId_.clear();
  if (!anchor.isValid()) return;
  executeDelayedItemsLayout();
  const int shift = visualRect(anchor).top() - anchorTop_;
  if (shift != 0) verticalScrollBar()->setValue(verticalScrollBar()->value() + shift);
}

}  // namespace qiv
