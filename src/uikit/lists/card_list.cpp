#include "uikit/lists/card_list.h"

#include "uikit/lists/card_paint.h"
#include "uikit/lists/record_list_model.h"

#include <QAccessible>
#include <QAccessibleWidget>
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

namespace {

// A card's button as a screen reader meets it: named by its label, pressed by
// its press action. Nothing is kept but the names: the card is looked up anew
// at each question, so a list published again never leaves a stale rectangle.
class CardButtonAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  CardButtonAccessible(QAccessibleInterface* card, CardListView* view, QString id, QString key)
      : card_(card), view_(view), id_(std::move(id)), key_(std::move(key)) {}

  bool isValid() const override { return view_ && button().has_value(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return card_->window(); }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* parent() const override { return card_; }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QString text(QAccessible::Text t) const override {
    if (t != QAccessible::Name) return {};
    const std::optional<CardButton> b = button();
    return !b ? QString() : b->label.isEmpty() ? b->key : b->label;
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    const std::optional<CardButton> b = button();
    if (!b || !view_) return {};
    return QRect(view_->viewport()->mapToGlobal(b->face.topLeft()), b->face.size());
  }
  QAccessible::Role role() const override { return QAccessible::Button; }
  QAccessible::State state() const override {
    QAccessible::State s;
    s.focusable = true;
    s.focused = view_ && view_->hasFocus() && view_->focusedButton() == key_ && view_->currentId() == id_;
    if (!isValid()) s.invisible = true;
    return s;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& name) override {
    if (name == pressAction() && view_) view_->pressFromOutside(id_, key_);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  std::optional<CardButton> button() const {
    if (!view_) return std::nullopt;
    for (const CardButton& b : view_->buttonsOfRecord(id_))
      if (b.key == key_) return b;
    return std::nullopt;
  }

  QAccessibleInterface* card_;
  QPointer<CardListView> view_;
  QString id_;
  QString key_;
};

// A card: a list item named by its record's accessible text (else its
// display text), whose children are its buttons; pressing it opens it.
class CardAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  CardAccessible(QAccessibleInterface* list, CardListView* view, QString id)
      : list_(list), view_(view), id_(std::move(id)) {}
  ~CardAccessible() override {
    for (QAccessible::Id b : std::as_const(buttons_)) QAccessible::deleteAccessibleInterface(b);
  }

  bool isValid() const override { return view_ && index().isValid(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return list_->window(); }
  QAccessibleInterface* childAt(int x, int y) const override {
    for (int i = 0; i < childCount(); ++i)
      if (QAccessibleInterface* c = child(i); c && c->rect().contains(x, y)) return c;
    return nullptr;
  }
  QAccessibleInterface* parent() const override { return list_; }
  QAccessibleInterface* child(int i) const override {
    const QList<CardButton> all = view_ ? view_->buttonsOfRecord(id_) : QList<CardButton>();
    if (i < 0 || i >= all.size()) return nullptr;
    const QString& key = all[i].key;
    if (const auto at = buttons_.constFind(key); at != buttons_.cend()) return QAccessible::accessibleInterface(*at);
    auto* made = new CardButtonAccessible(const_cast<CardAccessible*>(this), view_, id_, key);
    buttons_.insert(key, QAccessible::registerAccessibleInterface(made));
    return made;
  }
  int childCount() const override { return view_ ? int(view_->buttonsOfRecord(id_).size()) : 0; }
  int indexOfChild(const QAccessibleInterface* c) const override {
    for (int i = 0; i < childCount(); ++i)
      if (child(i) == c) return i;
    return -1;
  }
  QString text(QAccessible::Text t) const override {
    if (t != QAccessible::Name) return {};
    const QModelIndex at = index();
    const QString spoken = at.data(Qt::AccessibleTextRole).toString();
    return spoken.isEmpty() ? at.data(Qt::DisplayRole).toString() : spoken;
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    if (!view_) return {};
    const QRect card = view_->cardRect(id_);
    return QRect(view_->viewport()->mapToGlobal(card.topLeft()), card.size());
  }
  QAccessible::Role role() const override { return QAccessible::ListItem; }
  QAccessible::State state() const override {
    QAccessible::State s;
    s.focusable = true;
    s.focused = view_ && view_->hasFocus() && view_->currentId() == id_ && view_->focusedButton().isEmpty();
    if (!isValid()) s.invisible = true;
    return s;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& name) override {
    if (name == pressAction() && view_) view_->pressFromOutside(id_, {});
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  QModelIndex index() const {
    return view_ && view_->recordModel() ? view_->recordModel()->indexOf(id_) : QModelIndex();
  }

  QAccessibleInterface* list_;
  QPointer<CardListView> view_;
  QString id_;
  mutable QHash<QString, QAccessible::Id> buttons_;
};

// The list: its cards, in the order the model lists them, are its children.
class CardListAccessible : public QAccessibleWidget {
 public:
  explicit CardListAccessible(CardListView* view) : QAccessibleWidget(view, QAccessible::List) {}
  ~CardListAccessible() override {
    for (QAccessible::Id c : std::as_const(cards_)) QAccessible::deleteAccessibleInterface(c);
  }

  int childCount() const override { return int(cardIds().size()); }
  QAccessibleInterface* child(int i) const override {
    const QStringList ids = cardIds();
    if (i < 0 || i >= ids.size()) return nullptr;
    if (const auto at = cards_.constFind(ids[i]); at != cards_.cend()) return QAccessible::accessibleInterface(*at);
    auto* made = new CardAccessible(const_cast<CardListAccessible*>(this), view(), ids[i]);
    cards_.insert(ids[i], QAccessible::registerAccessibleInterface(made));
    return made;
  }
  int indexOfChild(const QAccessibleInterface* c) const override {
    for (int i = 0; i < childCount(); ++i)
      if (child(i) == c) return i;
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    const QPoint at = view()->viewport()->mapFromGlobal(QPoint(x, y));
    const QModelIndex index = view()->indexAt(at);
    if (!index.isValid() || !view()->recordModel()) return nullptr;
    const int i = int(cardIds().indexOf(view()->recordModel()->idAt(index.row())));
    return i < 0 ? nullptr : child(i);
  }

 private:
  CardListView* view() const { return static_cast<CardListView*>(widget()); }
  QStringList cardIds() const {
    QStringList ids;
    const RecordListModelBase* model = view()->recordModel();
    CardListDelegate* cards = view()->cardDelegate();
    if (!model || !cards) return ids;
    for (int row = 0; row < model->rowCount(); ++row) {
      const QModelIndex index = model->index(row, 0);
      if (!cards->cardIn(index, view()->visualRect(index)).isEmpty()) ids << model->idAt(row);
    }
    return ids;
  }

  mutable QHash<QString, QAccessible::Id> cards_;
};

QAccessibleInterface* cardListAccessible(const QString&, QObject* object) {
  auto* view = qobject_cast<CardListView*>(object);
  return view ? new CardListAccessible(view) : nullptr;
}

}  // namespace

CardListView::CardListView(QWidget* parent) : RecordListView(parent) {
  static const bool accessible = [] {
    QAccessible::installFactory(cardListAccessible);
    return true;
  }();
  Q_UNUSED(accessible);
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
