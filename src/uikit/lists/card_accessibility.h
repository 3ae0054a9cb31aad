#pragma once

// Painted cards as a screen reader meets them. A list whose delegate paints
// each record as a card with buttons of its own (no widget per row) is met as
// a list; each card as one of its items, named by its record's accessible
// text (else its display text) and described by its accessible description,
// pressed by its press action; each of the card's buttons as a button named
// by its label, described by its hint, pressed by its press action. Nothing
// is kept but the ids: a card and its buttons are looked up anew at each
// question, so a list published again never leaves a stale rectangle.

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

namespace qiv {

// A button a card paints: its name, the face it draws (the keyboard's ring
// goes around it) and the room that takes its taps (the face when null).
struct CardButton {
  QString key;
  QRect face;
  QRect reach{};
  // The ring's corner radius; negative: half the face's height.
  int ringRadius = -1;
  // What a screen reader says for it; empty: its key.
  QString label{};
  // What a press on it does, for a screen reader; empty: nothing is said.
  QString hint{};
  QRect tapArea() const { return reach.isNull() ? face : reach; }
};

// What such a list tells a screen reader. The view is a RecordListView that
// also derives from this and calls installCardAccessibility() when it is made.
class AccessibleCards {
 public:
  virtual ~AccessibleCards() = default;
  // The records shown as cards, in reading order (a heading is no card).
  virtual QStringList accessibleCardIds() const = 0;
  // A listed card's box in the viewport; empty when it is not listed.
  virtual QRect accessibleCardRect(const QString& id) const = 0;
  // The buttons the card paints, their faces in the viewport, in reading order.
  virtual QList<CardButton> accessibleButtons(const QString& id) const = 0;
  // Opens the card (an empty `button`) or presses one of its buttons, as a tap would.
  virtual void pressFromOutside(const QString& id, const QString& button) = 0;
  // The current card's button that holds the keyboard's focus; empty while none does.
  virtual QString focusedButton() const { return {}; }
};

// Makes every such list answer as above (once for the process).
void installCardAccessibility();

}  // namespace qiv
