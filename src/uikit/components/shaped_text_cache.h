#pragma once

#include <QFont>
#include <QHash>
#include <QStaticText>
#include <QString>
#include <utility>

class QPainter;
class QRectF;

namespace qiv {

// One line of painted text, elided to its width and laid out once.
struct ShapedText {
  QStaticText text;
  double advance = 0;
};

// The lines a custom-painted view draws again and again (a repaint on hover,
// a scroll, a pulled change draws the same texts), kept by width and text for
// one font: a new font starts afresh, and a long session's old texts do not
// pile up.
class ShapedTextCache {
 public:
  const ShapedText& shaped(const QFont& font, const QString& text, double width);
  // At the start edge of `box` (its end edge in a right-to-left interface), centred across its height.
  static void draw(QPainter& p, const QRectF& box, bool rtl, const ShapedText& text);

 private:
  QFont font_;
  // By width (eighths of a pixel) and text: a key made without a new string.
  QHash<std::pair<int, QString>, ShapedText> texts_;
};

}  // namespace qiv
