#pragma once

#include "uikit/lists/card_accessibility.h"
#include "uikit/lists/record_list_view.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QStyledItemDelegate>
#include <memory>
#include <optional>

class QVariantAnimation;

namespace qiv {

// A list of painted cards: a record list view whose delegate paints each
// record as a card with buttons of its own (no widget per row). The view
// sorts a tap into the card's buttons, the card itself and the gap around
// it, and takes the keyboard through the current card's buttons: Tab and
// Shift+Tab walk them in reading order (then leave the list), Space or Enter
// presses the one that holds the focus, a ring drawn around it. Screen
// readers meet each card as an item of the list and its buttons as buttons
// with a press action (card_accessibility.h).

// The delegate of such a list tells where each card stands in its cell and
// which buttons it paints, so the view needs no copy of the card's layout.
class CardListDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // The card in its cell; empty for a row that is no card (a heading).
  virtual QRect cardIn(const QModelIndex& index, const QRect& cell) const = 0;
  // The buttons painted on the card in `cell`, in reading order: the order Tab takes them in.
  virtual QList<CardButton> buttonsOf(const QModelIndex& index, const QRect& cell, const QAbstractItemView* view) const;
  // Whether a tap on the card opens it (the pointer shows a hand over it).
  virtual bool opensOnTap(const QModelIndex& index) const;

  // The card painted in `option` holds the keyboard's focus: it is the current
  // row of a view that has the focus.
  static bool cardHasFocus(const QStyleOptionViewItem& option);
  // The card's face: `fill` inside a border of `line`, the brand's wider
  // border while the card holds the keyboard's focus, and `hover` (when
  // valid) over it under the pointer.
  static void paintCardFace(QPainter& p, const QStyleOptionViewItem& option, const QRect& card, qreal radius,
                            const QColor& fill, const QColor& line, const QColor& hover);
};

class CardListView : public RecordListView, public AccessibleCards {
  Q_OBJECT
 public:
  explicit CardListView(QWidget* parent = nullptr);

  // The delegate that paints the cards; the view keeps it.
  void setCardDelegate(CardListDelegate* delegate);
  CardListDelegate* cardDelegate() const { return cards_; }

  // A listed record's card and one of its buttons' tap area and face, in the
  // viewport; empty when the record is not listed or its card has no such button.
  QRect cardRect(const QString& id) const;
  QRect buttonRect(const QString& id, const QString& button) const;
  QRect buttonFace(const QString& id, const QString& button) const;
  // The current card's button that holds the keyboard's focus; empty while the card itself holds it.
  QString focusedButton() const override { return focusedOn_ == currentId() ? focusedButton_ : QString(); }
  // The buttons a listed record's card paints, in reading order, in the viewport.
  QList<CardButton> buttonsOfRecord(const QString& id) const;
  // Presses a listed card's button, or opens the card when `button` is empty,
  // as a tap would (the screen reader's press action).
  void pressFromOutside(const QString& id, const QString& button) override;

  QStringList accessibleCardIds() const override;
  QRect accessibleCardRect(const QString& id) const override { return cardRect(id); }
  QList<CardButton> accessibleButtons(const QString& id) const override { return buttonsOfRecord(id); }

 Q_SIGNALS:
  // A card opened by a tap on it (not on a button nor the gap around it) or by Enter.
  void cardOpened(const QString& id);
  // A card's button pressed by a tap, or by Space or Enter while it holds the
  // focus; from the event loop, once the press has been handled.
  void buttonPressed(const QString& id, const QString& button);

 protected:
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  // The keys move among the cards only: a row that is no card (a heading, a
  // room kept at the end) never takes the focus, the first Tab into the list
  // included.
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QList<CardButton> buttonsAt(const QModelIndex& index) const;
  bool isCard(const QModelIndex& index) const;
  std::optional<CardButton> buttonOf(const QString& id, const QString& button) const;
  // The button of the card at `index` whose tap area holds `pos`; empty for none.
  QString buttonAt(const QModelIndex& index, const QPoint& pos) const;
  void pressLater(const QString& id, const QString& button);
  void focusButton(const QString& key);

  CardListDelegate* cards_ = nullptr;
  QString focusedButton_;
  // The record whose card the focused button is on.
  QString focusedOn_;
  // The card whose tap went to a button or the gap: its click opens nothing.
  QString tapTaken_;
};

// The turn of a card's painted spinner: 0 to 360 degrees a second, over and
// over, while its owner keeps it running.
QVariantAnimation* spinnerTurn(QObject* parent);

// A line of text in `font`, in whole pixels.
int cardLineHeight(const QFont& font);

// A delegate's fonts, made from the theme of the view they paint in and made
// again only when that theme changes: laying out a list asks every card its
// size. `Fonts` is built from the theme.
template <typename Fonts>
class ThemeFonts {
 public:
  Fonts& of(const QWidget* view) const {
    std::shared_ptr<const OrvaneTheme> theme = OrvaneThemeX::of(view);
    if (!fonts_ || theme != theme_) {
      fonts_ = std::make_unique<Fonts>(*theme);
      theme_ = std::move(theme);
    }
    return *fonts_;
  }

 private:
  mutable std::unique_ptr<Fonts> fonts_;
  mutable std::shared_ptr<const OrvaneTheme> theme_;
};

// What a card says, worked out when first asked (a list of thousands paints a
// screenful) and left out of a tile's comparisons, as it follows from the tile.
template <typename Texts>
class CardTexts {
 public:
  template <typename Make>
  const Texts& get(Make&& make) const {
    if (!texts_) texts_ = make();
    return *texts_;
  }
  friend bool operator==(const CardTexts&, const CardTexts&) { return true; }

 private:
  mutable std::optional<Texts> texts_;
};

}  // namespace qiv
