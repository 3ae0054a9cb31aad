#pragma once

// What a screen paints as text, read from the painting itself: the labels,
// buttons and fields, and the words that widgets draw by hand (tiles,
// scales, chips, pills), each run of text as it was drawn. A person reads
// what is painted, whichever widget painted it.

#include <QColor>
#include <QList>
#include <QPointF>
#include <QSize>
#include <QStringList>
#include <functional>

class QPainter;
class QWidget;

namespace qiv::test {

// The texts `widget` and its visible children paint, in the order drawn.
QStringList paintedTexts(QWidget* widget);

// One run of text as a paint drew it, at the start of its baseline, and its
// advance along it.
struct PaintedRun {
  QPointF at;
  QString text;
  qreal width = 0;
  // The pen it was drawn in and the height of its letters above and below
  // the baseline, in the device's coordinates.
  QColor ink;
  qreal ascent = 0;
  qreal descent = 0;
  // The faces its font asks for, in order (letters the first lacks come from
  // the next).
  QStringList families;
};
// The runs `paint` draws on a device of `size`: a wrapped text gives one or
// more runs per line, all of a line on one baseline.
QList<PaintedRun> paintedRuns(const std::function<void(QPainter&)>& paint, QSize size);
// The runs `widget` paints, itself alone or with its visible children, in its
// own coordinates.
QList<PaintedRun> paintedRuns(QWidget* widget, bool children = true);

// Those of `texts` that hold a Latin letter or an ASCII digit.
QStringList withLatinOrAsciiDigits(const QStringList& texts);

}  // namespace qiv::test
