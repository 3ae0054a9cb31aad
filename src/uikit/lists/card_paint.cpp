/*
 * Paints the cards' rounded rectangles and discs through Qt's shared pixmap cache, and works out
 * the width and column count of a wrapping card grid. Each shape builds a key from its look, size
 * and pixel ratio; a cached picture is copied to the box, and a missing one is drawn first.
 * Position stays out of the key, so equal shapes anywhere in a list share one picture.
 */
#include "uikit/lists/card_paint.h"

#include <QAbstractItemView>
#include <QPaintDevice>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QScrollBar>
#include <algorithm>
#include <cstdio>

namespace qiv {

namespace {

qreal ratioOf(const QPainter& p) { return p.device() ? p.device()->devicePixelRatioF() : 1.0; }

// A kept picture's name, written in one go: a list names a few shapes per
// card on every repaint, and a chain of QString::arg costs a string each.
template <typename... Args>
QString keyOf(const char* format, Args... args) {
  char text[128];
  const int n = std::snprintf(text, sizeof text, format, args...);
  // snprintf returns the length the full text needs, which can exceed the buffer, or a negative
  // number on error, so it is clamped to 0 to 127.
  return QString::fromLatin1(text, std::clamp(n, 0, int(sizeof text) - 1));
}

// `full` must name everything `draw` depends on, since a picture found under it is used without
// calling `draw`.
template <typename Draw>
void paintKept(QPainter& p, const QRect& box, const QString& full, Draw draw) {
  QPixmap kept;
  if (!QPixmapCache::find(full, &kept)) {
    const qreal ratio = ratioOf(p);
    // Sized in device pixels: a 100x40 box at ratio 1.5 gets a 150x60 pixmap, while `draw` still
    // works in the box's own units.
    kept = QPixmap((QSizeF(box.size()) * ratio).toSize());
    kept.setDevicePixelRatio(ratio);
    kept.fill(Qt::transparent);
    QPainter q(&kept);
    q.setRenderHint(QPainter::Antialiasing);
    draw(q, QRectF(0, 0, box.width(), box.height()));
    q.end();
    QPixmapCache::insert(full, kept);
  }
  drawKeptPicture(p, box.topLeft(), kept);
}

}  // namespace

void drawKeptPicture(QPainter& p, const QPoint& at, const QPixmap& picture) {
  const bool smooth = p.testRenderHint(QPainter::SmoothPixmapTransform);
  if (smooth) p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  p.drawPixmap(at, picture);
  if (smooth) p.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

void paintCard(QPainter& p, const QRect& box, qreal radius, const QColor& fill, const QColor& border,
               qreal borderWidth) {
  const bool bordered = border.isValid() && border.alpha() > 0 && borderWidth > 0;
  if (box.isEmpty()) return;
  // Without a visible border, colour and width both enter the key as 0, so such cards share a
  // picture whatever border was passed.
  const QString key =
      keyOf("card:%g:%x:%x:%g:%dx%d@%g", double(radius), unsigned(fill.rgba()), unsigned(bordered ? border.rgba() : 0),
            double(bordered ? borderWidth : 0), box.width(), box.height(), double(ratioOf(p)));
  paintKept(p, box, key, [&](QPainter& q, const QRectF& all) {
    q.setPen(bordered ? QPen(border, borderWidth) : QPen(Qt::NoPen));
    q.setBrush(fill.isValid() && fill.alpha() > 0 ? QBrush(fill) : QBrush(Qt::NoBrush));
    // A pen straddles its path, so the path moves in by half the border: a 1 wide border on a 100
    // wide box runs from 0.5 to 99.5 and stays inside the picture.
    const qreal in = bordered ? borderWidth / 2 : 0;
    q.drawRoundedRect(all.adjusted(in, in, -in, -in), radius, radius);
  });
}

void paintDisc(QPainter& p, const QRect& box, const QColor& fill) {
  if (box.isEmpty()) return;
  const QString key = keyOf("disc:%x:%dx%d@%g", unsigned(fill.rgba()), box.width(), box.height(), double(ratioOf(p)));
  paintKept(p, box, key, [&](QPainter& q, const QRectF& all) {
    q.setPen(Qt::NoPen);
    q.setBrush(fill);
    q.drawEllipse(all);
  });
}

int cardGridWidth(const QAbstractItemView* view) {
  if (!view) return 0;
  const QScrollBar* bar = view->verticalScrollBar();
  // A visible bar has already narrowed the viewport, so only a hidden one is subtracted.
  const int room = bar->isVisible() ? 0 : view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, bar);
  return view->viewport()->width() - room;
}

// With `minColumn` 300 and `maxColumns` 4, a width of 700 gives 2 and 200 gives 1; `maxColumns`
// must be at least 1 for the clamp to hold.
int cardGridColumns(int width, int minColumn, int maxColumns) {
  if (width <= 0 || minColumn <= 0) return 1;
  return std::clamp(width / minColumn, 1, maxColumns);
}

}  // namespace qiv
