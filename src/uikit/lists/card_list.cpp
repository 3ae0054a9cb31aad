#include "uikit/lists/card_list.h"

#include "uikit/lists/card_paint.h"
#include "uikit/lists/record_list_model.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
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
  installCardAccessibility();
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

bool CardListView::isCard(const QModelIndex& index) const {
  return cards_ && index.isValid() && !cards_->cardIn(index, visualRect(index)).isEmpty();
}

QModelIndex CardListView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
  const QModelIndex to = RecordListView::moveCursor(action, modifiers);
  if (!cards_ || !to.isValid() || isCard(to)) return to;
  // The nearest card on the way the key went, else the nearest back (Home
  // lands on a heading above the first card, End on the room after the last).
  const QModelIndex from = currentIndex();
  const int step = from.isValid() && to.row() < from.row() ? -1 : 1;
  const int rows = model()->rowCount(rootIndex());
  for (const int way : {step, -step})
    for (int row = to.row() + way; row >= 0 && row < rows; row += way) {
      const QModelIndex at = model()->index(row, to.column(), rootIndex());
      if (isCard(at)) return at;
    }
  return to;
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

std::optional<CardButton> CardListView::buttonOf(const QString& id, const QString& button) const {
  const QModelIndex index = recordModel() ? recordModel()->indexOf(id) : QModelIndex();
  for (const CardButton& b : buttonsAt(index))
    if (b.key == button) return b;
  return std::nullopt;
}

QRect CardListView::buttonRect(const QString& id, const QString& button) const {
  const std::optional<CardButton> b = buttonOf(id, button);
  return b ? b->tapArea() : QRect();
}

QRect CardListView::buttonFace(const QString& id, const QString& button) const {
  const std::optional<CardButton> b = buttonOf(id, button);
  return b ? b->face : QRect();
}

QList<CardButton> CardListView::buttonsOfRecord(const QString& id) const {
  return buttonsAt(recordModel() ? recordModel()->indexOf(id) : QModelIndex());
}

QStringList CardListView::accessibleCardIds() const {
  QStringList ids;
  const RecordListModelBase* model = recordModel();
  if (!model || !cards_) return ids;
  for (int row = 0; row < model->rowCount(); ++row) {
    const QModelIndex index = model->index(row, 0);
    if (!cards_->cardIn(index, visualRect(index)).isEmpty()) ids << model->idAt(row);
  }
  return ids;
}

void CardListView::pressFromOutside(const QString& id, const QString& button) {
  if (button.isEmpty()) {
    const QModelIndex at = recordModel() ? recordModel()->indexOf(id) : QModelIndex();
    if (!cardRect(id).isEmpty() && cards_->opensOnTap(at)) Q_EMIT cardOpened(id);
  } else if (!buttonRect(id, button).isEmpty()) {
    pressLater(id, button);
  }
}

void CardListView::pressLater(const QString& id, const QString& button) {
  // Once the press is over: the button may open a menu or a dialog, or change the list.
  QMetaObject::invokeMethod(
      this, [this, id, button] { Q_EMIT buttonPressed(id, button); }, Qt::QueuedConnection);
}

void CardListView::mousePressEvent(QMouseEvent* event) {
  // The pointer takes over from the keyboard.
  focusButton({});
  RecordListView::mousePressEvent(event);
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

void CardListView::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  const bool press = key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Select;
  if (const QString button = focusedButton(); press && !button.isEmpty()) {
    const QString id = currentId();
    if (!buttonRect(id, button).isEmpty()) pressLater(id, button);
    event->accept();
    return;
  } else if (key == Qt::Key_Escape && !button.isEmpty()) {
    // Back to the card itself.
    focusButton({});
    event->accept();
    return;
  }
  RecordListView::keyPressEvent(event);
}

bool CardListView::focusNextPrevChild(bool next) {
  // Only a Tab the list itself took walks its buttons: a card's own widget passes its Tab up here too.
  if (hasFocus() && cards_) {
    const QList<CardButton> buttons = buttonsAt(currentIndex());
    qsizetype at = -1;
    for (qsizetype i = 0; i < buttons.size(); ++i)
      if (buttons[i].key == focusedButton()) at = i;
    if (next && at + 1 < buttons.size()) {
      focusButton(buttons[at + 1].key);
      return true;
    }
    // Back from the first button to the card itself.
    if (!next && at >= 0) {
      focusButton(at > 0 ? buttons[at - 1].key : QString());
      return true;
    }
    focusButton({});
  }
  return RecordListView::focusNextPrevChild(next);
}

void CardListView::focusInEvent(QFocusEvent* event) {
  RecordListView::focusInEvent(event);
  // Coming back with Shift+Tab lands on the current card's last button, as Tab left it.
  if (event->reason() == Qt::BacktabFocusReason) {
    const QList<CardButton> buttons = buttonsAt(currentIndex());
    focusButton(buttons.isEmpty() ? QString() : buttons.last().key);
  }
}

void CardListView::focusOutEvent(QFocusEvent* event) {
  // A menu or a dialog the button opened gives the focus back to it.
  if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason) focusButton({});
  RecordListView::focusOutEvent(event);
}

void CardListView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  RecordListView::currentChanged(current, previous);
  // Another card leaves the buttons of the one before; a list published anew keeps the card it had.
  if (current.isValid() && !focusedButton_.isEmpty() && recordModel() &&
      recordModel()->idAt(current.row()) != focusedOn_)
    focusButton({});
}

void CardListView::focusButton(const QString& key) {
  if (key == focusedButton_ && (key.isEmpty() || focusedOn_ == currentId())) return;
  focusedButton_ = key;
  focusedOn_ = key.isEmpty() ? QString() : currentId();
  viewport()->update();
  if (key.isEmpty()) return;
  // The focused button is brought into sight, even at the foot of a tall card.
  for (const CardButton& b : buttonsAt(currentIndex())) {
    if (b.key != key) continue;
    const QRect room = viewport()->rect();
    QScrollBar* bar = verticalScrollBar();
    if (b.face.bottom() > room.bottom()) bar->setValue(bar->value() + b.face.bottom() - room.bottom() + 8);
    else if (b.face.top() < room.top()) bar->setValue(bar->value() - (room.top() - b.face.top()) - 8);
  }
}

void CardListView::paintEvent(QPaintEvent* event) {
  RecordListView::paintEvent(event);
  const QString focused = focusedButton();
  if (focused.isEmpty() || !hasFocus()) return;
  for (const CardButton& b : buttonsAt(currentIndex())) {
    if (b.key != focused) continue;
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(OrvaneThemeX::mc(this).brand, 2));
    p.setBrush(Qt::NoBrush);
    const QRectF ring = QRectF(b.face).adjusted(-2, -2, 2, 2);
    const qreal radius = b.ringRadius < 0 ? ring.height() / 2 : b.ringRadius;
    p.drawRoundedRect(ring, radius, radius);
  }
}

}  // namespace qiv
