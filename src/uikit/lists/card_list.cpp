#include "uikit/lists/card_list.h"

#include "uikit/lists/card_paint.h"
#include "uikit/lists/record_list_model.h"

#include <QMouseEvent>
#include <QVariantAnimation>
#include <cmath>

namespace qiv {

QList<CardButton> CardListDelegate::buttonsOf(const QModelIndex&, const QRect&, const QAbstractItemView*) const {
  return {};
}

bool CardListDelegate::opensOnTap(const QModelIndex&) const { return true; }

bool CardListDelegate::cardHasFocus(const QStyleOptionViewItem& option) {
  return (option.state & QStyle::State_HasFocus) && option.widget && option.widget->hasFocus();
}

void CardListDelegate::paintCardFace(QPainter& p, const QStyleOptionViewItem& option, const QRect& card, qreal radius,
                                     const QColor& fill, const QColor& line, const QColor& hover) {
  const bool focused = cardHasFocus(option);
  paintCard(p, card, radius, fill, focused ? OrvaneThemeX::mc(option.widget).brand : line, focused ? 2 : 1);
  if (hover.isValid() && (option.state & QStyle::State_MouseOver)) paintCard(p, card, radius, hover, Qt::transparent);
}

QVariantAnimation* spinnerTurn(QObject* parent) {
  auto* turn = new QVariantAnimation(parent);
  turn->setStartValue(0.0);
  turn->setEndValue(360.0);
  turn->setDuration(1000);
  turn->setLoopCount(-1);
  return turn;
}

int cardLineHeight(const QFont& font) { return int(std::ceil(QFontMetricsF(font).height())); }

CardListView::CardListView(QWidget* parent) : RecordListView(parent) {
  // Cards are chosen by tapping them, never selected; the page's background shows between them.
  setSelectionMode(QAbstractItemView::NoSelection);
  setResizeMode(QListView::Adjust);
  setOpensOnClick(true);
  setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
  connect(this, &RecordListView::recordActivated, this, [this](const QString& id) {
    if (id != tapTaken_) Q_EMIT cardOpened(id);
  });
  // The cards' texts are laid out again in a new theme's fonts.
  watchTheme(this, [this] { doItemsLayout(); });
}

void CardListView::setCardDelegate(CardListDelegate* delegate) {
  cards_ = delegate;
  setItemDelegate(delegate);
}

QList<CardButton> CardListView::buttonsAt(const QModelIndex& index) const {
  if (!cards_ || !index.isValid()) return {};
  return cards_->buttonsOf(index, visualRect(index), this);
}

QString CardListView::buttonAt(const QModelIndex& index, const QPoint& pos) const {
  for (const CardButton& b : buttonsAt(index))
    if (b.tapArea().contains(pos)) return b.key;
  return {};
}

QRect CardListView::cardRect(const QString& id) const {
  const QModelIndex index = recordModel() ? recordModel()->indexOf(id) : QModelIndex();
  return index.isValid() && cards_ ? cards_->cardIn(index, visualRect(index)) : QRect();
}

QRect CardListView::buttonRect(const QString& id, const QString& button) const {
  const QModelIndex index = recordModel() ? recordModel()->indexOf(id) : QModelIndex();
  for (const CardButton& b : buttonsAt(index))
    if (b.key == button) return b.tapArea();
  return {};
}

void CardListView::pressLater(const QString& id, const QString& button) {
  // Once the press is over: the button may open a menu or a dialog, or change the list.
  QMetaObject::invokeMethod(this, [this, id, button] { Q_EMIT buttonPressed(id, button); }, Qt::QueuedConnection);
}

void CardListView::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  const QModelIndex at = indexAt(pos);
  const QString id = at.isValid() && recordModel() ? recordModel()->idAt(at.row()) : QString();
  if (cards_ && !id.isEmpty()) {
    if (event->button() != Qt::LeftButton || !cards_->cardIn(at, visualRect(at)).contains(pos)) {
      // The gap around a card, a row that is no card and a mouse button other than the first open nothing.
      tapTaken_ = id;
    } else if (const QString button = buttonAt(at, pos); !button.isEmpty()) {
      tapTaken_ = id;
      pressLater(id, button);
    }
  }
  RecordListView::mouseReleaseEvent(event);
  tapTaken_.clear();
}

void CardListView::mouseMoveEvent(QMouseEvent* event) {
  RecordListView::mouseMoveEvent(event);
  if (!cards_) return;
  const QPoint pos = event->position().toPoint();
  const QModelIndex at = indexAt(pos);
  const bool tappable = at.isValid() && ((cards_->opensOnTap(at) && cards_->cardIn(at, visualRect(at)).contains(pos)) ||
                                         !buttonAt(at, pos).isEmpty());
  viewport()->setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

}  // namespace qiv
