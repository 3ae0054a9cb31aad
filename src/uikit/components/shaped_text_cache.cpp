#include "uikit/components/shaped_text_cache.h"

#include "uikit/fields/text_direction.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRectF>
#include <QTextOption>

namespace qiv {

const ShapedText& ShapedTextCache::shaped(const QFont& font, const QString& text, double width) {
  if (font_ != font || texts_.size() > 4096) {
    font_ = font;
    texts_.clear();
  }
  const std::pair<int, QString> key(qRound(width * 8), text);
  auto it = texts_.find(key);
  if (it != texts_.end()) return *it;
  const QFontMetricsF fm(font);
  const QString elided = elidedAtItsEnd(fm, text, width);
  ShapedText out;
  out.advance = fm.horizontalAdvance(elided);
  // Each text in its own direction, as drawText() lays it out.
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  out.text.setTextFormat(Qt::PlainText);
  out.text.setTextOption(option);
  // As wide as the text itself, so that its own direction aligns nothing.
  out.text.setTextWidth(out.advance);
  out.text.setText(elided);
  out.text.prepare(QTransform(), font);
  return *texts_.insert(key, out);
}

void ShapedTextCache::draw(QPainter& p, const QRectF& box, bool rtl, const ShapedText& text) {
  const QSizeF size = text.text.size();
  const double x = rtl ? box.right() - text.advance : box.left();
  p.drawStaticText(QPointF(x, box.top() + (box.height() - size.height()) / 2), text.text);
}

}  // namespace qiv
