#pragma once

// What a screen paints as text, read from the painting itself: the labels,
// buttons and fields, and the words that widgets draw by hand (tiles,
// scales, chips, pills), each run of text as it was drawn. A person reads
// what is painted, whichever widget painted it.

#include <QStringList>

class QWidget;

namespace qiv::test {

// The texts `widget` and its visible children paint, in the order drawn.
QStringList paintedTexts(QWidget* widget);

// Those of `texts` that hold a Latin letter or an ASCII digit.
QStringList withLatinOrAsciiDigits(const QStringList& texts);

}  // namespace qiv::test
