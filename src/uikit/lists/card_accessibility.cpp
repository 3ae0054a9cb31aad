/*
 * Builds a three-level accessibility tree, list, cards and buttons, for rows that have no widgets
 * of their own. A factory makes the list's interface; each level makes its children when first
 * asked and keeps their registered ids by record id or button key. The answers themselves come
 * from the view and its model at each call, so a child outlives a change of position and reports
 * itself invisible once its record or button is gone. Each level deletes the children it made,
 * which lets them hold plain pointers to their parent.
 */
#include "uikit/lists/card_accessibility.h"

#include "uikit/lists/record_list_model.h"
#include "uikit/lists/record_list_view.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <optional>

namespace qiv {

namespace {

// The list behind a card or a button: the view, and what it tells of its cards.
struct CardHost {
  // Turns null when the view is destroyed. `cards` points into that same object but does not turn
  // null, so the host is tested before either is used.
  QPointer<RecordListView> view;
  AccessibleCards* cards = nullptr;

  explicit operator bool() const { return !view.isNull(); }
  // Only the corner needs mapping to the screen; the size stays the same.
  QRect global(const QRect& inViewport) const {
    return QRect(view->viewport()->mapToGlobal(inViewport.topLeft()), inViewport.size());
  }
};

// Known by record id and button key rather than by position, so it still means the same button
// after the rows or the buttons change order.
class CardButtonAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  CardButtonAccessible(QAccessibleInterface* card, CardHost host, QString id, QString key)
      : card_(card), host_(std::move(host)), id_(std::move(id)), key_(std::move(key)) {}

  // False once the view is gone or the card no longer has a button with this key.
  bool isValid() const override { return host_ && button().has_value(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return card_->window(); }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* parent() const override { return card_; }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QString text(QAccessible::Text t) const override {
    const std::optional<CardButton> b = button();
    if (!b) return {};
    if (t == QAccessible::Description) return b->hint;
    if (t != QAccessible::Name) return {};
    return b->label.isEmpty() ? b->key : b->label;
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    const std::optional<CardButton> b = button();
    return b ? host_.global(b->face) : QRect();
  }
  QAccessible::Role role() const override { return QAccessible::Button; }
  QAccessible::State state() const override {
    QAccessible::State s;
    s.focusable = true;
    // The view holds the real keyboard focus. The key alone would not do, since several cards can
    // have a button with the same key; the current record must match too.
    s.focused =
        host_ && host_.view->hasFocus() && host_.cards->focusedButton() == key_ && host_.view->currentId() == id_;
    if (!isValid()) s.invisible = true;
    return s;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& name) override {
    if (name == pressAction() && host_) host_.cards->pressFromOutside(id_, key_);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  // Searches the card's present buttons and returns a copy, so nothing points into the temporary
  // list. Empty when the view is gone or no key matches.
  std::optional<CardButton> button() const {
    if (!host_) return std::nullopt;
    for (const CardButton& b : host_.cards->accessibleButtons(id_))
      if (b.key == key_) return b;
    return std::nullopt;
  }

  QAccessibleInterface* card_;
  CardHost host_;
  QString id_;
  QString key_;
};

class CardAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  CardAccessible(QAccessibleInterface* list, CardHost host, QString id)
      : list_(list), host_(std::move(host)), id_(std::move(id)) {}
  // The children were registered with QAccessible, so they are deleted through it by id, which
  // also drops its record of them; a plain delete would leave that record pointing at freed
  // memory.
  ~CardAccessible() override {
    for (QAccessible::Id b : std::as_const(buttons_)) QAccessible::deleteAccessibleInterface(b);
  }

  bool isValid() const override { return host_ && index().isValid(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return list_->window(); }
  // x and y are screen coordinates, as are the children's rectangles. Null here means that the
  // point is on no button, not that it is outside the card.
  QAccessibleInterface* childAt(int x, int y) const override {
    for (int i = 0; i < childCount(); ++i)
      if (QAccessibleInterface* c = child(i); c && c->rect().contains(x, y)) return c;
    return nullptr;
  }
  QAccessibleInterface* parent() const override { return list_; }
  // The position is looked up in the present buttons, then the key finds the interface. If a
  // button moves from position 0 to 1, child(1) returns the same object that child(0) gave before.
  QAccessibleInterface* child(int i) const override {
    const QList<CardButton> all = host_ ? host_.cards->accessibleButtons(id_) : QList<CardButton>();
    if (i < 0 || i >= all.size()) return nullptr;
    const QString& key = all[i].key;
    if (const auto at = buttons_.constFind(key); at != buttons_.cend()) return QAccessible::accessibleInterface(*at);
    auto* made = new CardButtonAccessible(const_cast<CardAccessible*>(this), host_, id_, key);
    buttons_.insert(key, QAccessible::registerAccessibleInterface(made));
    return made;
  }
  int childCount() const override { return host_ ? int(host_.cards->accessibleButtons(id_).size()) : 0; }
  // Comparing pointers works because child gives the same object for the same key; the search may
  // create interfaces on its way.
  int indexOfChild(const QAccessibleInterface* c) const override {
    for (int i = 0; i < childCount(); ++i)
      if (child(i) == c) return i;
    return -1;
  }
  // With the record gone the index is invalid, its data is empty, and so are both texts.
  QString text(QAccessible::Text t) const override {
    const QModelIndex at = index();
    if (t == QAccessible::Description) return at.data(Qt::AccessibleDescriptionRole).toString();
    if (t != QAccessible::Name) return {};
    const QString spoken = at.data(Qt::AccessibleTextRole).toString();
    return spoken.isEmpty() ? at.data(Qt::DisplayRole).toString() : spoken;
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override { return host_ ? host_.global(host_.cards->accessibleCardRect(id_)) : QRect(); }
  QAccessible::Role role() const override { return QAccessible::ListItem; }
  QAccessible::State state() const override {
    QAccessible::State s;
    s.focusable = true;
    // Focus is reported by the card only while none of its buttons has it, so a card and its
    // button never both claim it.
    s.focused =
        host_ && host_.view->hasFocus() && host_.view->currentId() == id_ && host_.cards->focusedButton().isEmpty();
    if (!isValid()) s.invisible = true;
    return s;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& name) override {
    if (name == pressAction() && host_) host_.cards->pressFromOutside(id_, {});
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  // Looked up by id at each call, because a stored QModelIndex could point at another row after
  // the model changes.
  QModelIndex index() const {
    return host_ && host_.view->recordModel() ? host_.view->recordModel()->indexOf(id_) : QModelIndex();
  }

  QAccessibleInterface* list_;
  CardHost host_;
  QString id_;
  // Mutable because child is const yet fills it on first use. An entry stays when its button
  // disappears and serves again if the key returns.
  mutable QHash<QString, QAccessible::Id> buttons_;
};

// The list: its cards, in the order the view gives them, are its children.
class CardListAccessible : public QAccessibleWidget {
 public:
  CardListAccessible(RecordListView* view, AccessibleCards* cards)
      : QAccessibleWidget(view, QAccessible::List), cards_(cards) {}
  ~CardListAccessible() override {
    for (QAccessible::Id c : std::as_const(made_)) QAccessible::deleteAccessibleInterface(c);
  }

  int childCount() const override { return int(cards_->accessibleCardIds().size()); }
  // The position counts cards, not model rows, so it is turned into a record id before the lookup.
  QAccessibleInterface* child(int i) const override {
    const QStringList ids = cards_->accessibleCardIds();
    if (i < 0 || i >= ids.size()) return nullptr;
    if (const auto at = made_.constFind(ids[i]); at != made_.cend()) return QAccessible::accessibleInterface(*at);
    auto* made = new CardAccessible(const_cast<CardListAccessible*>(this), CardHost{view(), cards_}, ids[i]);
    made_.insert(ids[i], QAccessible::registerAccessibleInterface(made));
    return made;
  }
  int indexOfChild(const QAccessibleInterface* c) const override {
    for (int i = 0; i < childCount(); ++i)
      if (child(i) == c) return i;
    return -1;
  }
  // Asks the view for the row under the point instead of testing every card, then turns the row
  // into a card position. With a heading in row 0 and cards in rows 1 and 2, row 2 gives child 1;
  // the heading is not among the ids, gets -1 and so null.
  QAccessibleInterface* childAt(int x, int y) const override {
    const QPoint at = view()->viewport()->mapFromGlobal(QPoint(x, y));
    const QModelIndex index = view()->indexAt(at);
    if (!index.isValid() || !view()->recordModel()) return nullptr;
    const int i = int(cards_->accessibleCardIds().indexOf(view()->recordModel()->idAt(index.row())));
    return i < 0 ? nullptr : child(i);
  }

 private:
  RecordListView* view() const { return static_cast<RecordListView*>(widget()); }

  AccessibleCards* cards_;
  mutable QHash<QString, QAccessible::Id> made_;
};

// Called for objects of other kinds too, and null leaves those to Qt's other factories.
// AccessibleCards is no QObject, hence the dynamic_cast.
QAccessibleInterface* cardListAccessible(const QString&, QObject* object) {
  auto* view = qobject_cast<RecordListView*>(object);
  auto* cards = dynamic_cast<AccessibleCards*>(object);
  return view && cards ? new CardListAccessible(view, cards) : nullptr;
}

}  // namespace

void installCardAccessibility() {
  // The static's initialiser runs once, however many lists call this as they are made.
  static const bool installed = [] {
    QAccessible::installFactory(cardListAccessible);
    return true;
  }();
  Q_UNUSED(installed);
}

}  // namespace qiv
