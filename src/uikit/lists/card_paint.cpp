#include "uikit/lists/card_paint.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>

namespace qiv {

namespace {

qreal ratioOf(const QPainter& p) { return p.device() ? p.device()->devicePixelRatioF() : 1.0; }

template <typename Draw>
void paintKept(QPainter& p, const QRect& box, const QString& key, Draw draw) {
  if (box.isEmpty()) return;
  const qreal ratio = ratioOf(p);
  const QString full = key + QStringLiteral(":%1x%2@%3").arg(box.width()).arg(box.height()).arg(ratio);
  QPixmap kept;
  if (!QPixmapCache::find(full, &kept)) {
    kept = QPixmap((QSizeF(box.size()) * ratio).toSize());
    kept.setDevicePixelRatio(ratio);
    kept.fill(Qt::transparent);
    QPainter q(&kept);
    q.setRenderHint(QPainter::Antialiasing);
    draw(q, QRectF(0, 0, box.width(), box.height()));
    q.end();
    QPixmapCache::insert(full, kept);
  }
  p.drawPixmap(box.topLeft(), kept);
}

}  // namespace

void paintCard(QPainter& p, const QRect& box, qreal radius, const QColor& fill, const QColor& border,
               qreal borderWidth) {
  const bool bordered = border.isValid() && border.alpha() > 0 && borderWidth > 0;
  const QString key = QStringLiteral("card:%1:%2:%3:%4")
                          .arg(radius)
                          .arg(fill.rgba(), 0, 16)
                          .arg(bordered ? border.rgba() : 0, 0, 16)
                          .arg(bordered ? borderWidth : 0);
  paintKept(p, box, key, [&](QPainter& q, const QRectF& all) {
    q.setPen(bordered ? QPen(border, borderWidth) : QPen(Qt::NoPen));
    q.setBrush(fill.isValid() && fill.alpha() > 0 ? QBrush(fill) : QBrush(Qt::NoBrush));
    const qreal in = bordered ? borderWidth / 2 : 0;
    q.drawRoundedRect(all.adjusted(in, in, -in, -in), radius, radius);
  });
}

void paintDisc(QPainter& p, const QRect& box, const QColor& fill) {
  paintKept(p, box, QStringLiteral("disc:%1").arg(fill.rgba(), 0, 16), [&](QPainter& q, const QRectF& all) {
    q.setPen(Qt::NoPen);
    q.setBrush(fill);
    q.drawEllipse(all);
  });
}

}  // namespace qiv
