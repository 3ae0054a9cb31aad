#pragma once

#include <QColor>
#include <QRect>

class QAbstractItemView;
class QPainter;
class QPixmap;
class QPoint;

namespace qiv {

// The shapes of a list's painted cards, drawn from kept pictures: a list
// repaints many cards of the same few sizes, and antialiased rounded shapes
// are the dear part of painting one.

// A picture kept at the device's pixel ratio, drawn one to one at `at`. The
// smooth transform is off for the copy: with it the raster engine blends the
// picture through its transformed path, in strips handed to its thread pool,
// where a plain copy is what a picture of the device's own pixels needs.
void drawKeptPicture(QPainter& p, const QPoint& at, const QPixmap& picture);

// A rounded rectangle filled with `fill` (transparent: none) inside a border
// of `borderWidth` in `border` (transparent: none).
void paintCard(QPainter& p, const QRect& box, qreal radius, const QColor& fill, const QColor& border,
               qreal borderWidth = 1);
// A filled circle in `box`.
void paintDisc(QPainter& p, const QRect& box, const QColor& fill);

// The columns of a list of cards that wraps its rows: the width the cards
// share (room for the scroll bar is kept while it is hidden, so its coming
// lays nothing out again), and how many columns of at least `minColumn` fit
// in it, from one to `maxColumns`.
int cardGridWidth(const QAbstractItemView* view);
int cardGridColumns(int width, int minColumn, int maxColumns);

}  // namespace qiv
