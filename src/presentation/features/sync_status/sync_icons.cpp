/*
 * Paints the sync icons with QPainter and wraps one of them in a small widget. paintSyncIcon hands
 * four icons to the shared icon painter and draws the others itself in 24-unit coordinates scaled
 * to the box. SyncIconView keeps an icon and a theme colour role, repaints when either changes,
 * and looks the colour up at paint time.
 */
#include "presentation/features/sync_status/sync_icons.h"

#include "uikit/icons/app_icon.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QPainter>
#include <QPainterPath>

namespace qiv {
namespace {

QPainterPath cloud() {
  QPainterPath c;
  // Starts at the bottom left and runs clockwise over the left, top and right bulges; closing the
  // path draws the flat base from x = 17 back to 7.
  c.moveTo(7, 19);
  c.cubicTo(2.5, 19, 2.5, 12, 7, 12);
  c.cubicTo(7, 6.5, 15.5, 5.5, 17, 10.5);
  c.cubicTo(21.5, 10.5, 22, 19, 17, 19);
  c.closeSubpath();
  return c;
}

void arrowHead(QPainter& p, QPointF tip, QPointF a, QPointF b) {
  p.drawLine(a, tip);
  p.drawLine(b, tip);
}

// Two turning arrows, as the sync glyph draws them.
void syncArrows(QPainter& p) {
  // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock. This arc
  // runs from 30° to 180° and ends at (5, 12), where the first arrowhead has its tip; the second
  // arc is the same turned by half a circle.
  p.drawArc(QRectF(5, 5, 14, 14), 30 * 16, 150 * 16);
  arrowHead(p, QPointF(5.2, 12), QPointF(3, 9.5), QPointF(7.5, 9.8));
  p.drawArc(QRectF(5, 5, 14, 14), 210 * 16, 150 * 16);
  arrowHead(p, QPointF(18.8, 12), QPointF(21, 14.5), QPointF(16.5, 14.2));
}

}  // namespace

void paintSyncIcon(QPainter& p, SyncIcon icon, const QRectF& box, const QColor& color) {
  switch (icon) {
    case SyncIcon::cloudSync: paintAppIcon(p, AppIconKind::cloudSync, box, color); return;
    case SyncIcon::errorOutline: paintAppIcon(p, AppIconKind::errorOutline, box, color); return;
    case SyncIcon::contentCopy: paintAppIcon(p, AppIconKind::copy, box, color); return;
    case SyncIcon::chevronForward: paintAppIcon(p, AppIconKind::chevronRight, box, color); return;
    default: break;
  }
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(box.topLeft());
  // The pen is scaled too: in a 48-pixel box the factor is 2 and the 2-unit line comes out 4
  // pixels wide.
  p.scale(box.width() / 24.0, box.height() / 24.0);
  p.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  switch (icon) {
    case SyncIcon::cloudOff:
      p.drawPath(cloud());
      p.drawLine(QPointF(3, 4), QPointF(21, 21));
      break;
    case SyncIcon::cloudDone:
      p.drawPath(cloud());
      p.drawPolyline(QPolygonF({QPointF(9, 15), QPointF(11, 17), QPointF(15, 13)}));
      break;
    case SyncIcon::cloudUpload:
      p.drawPath(cloud());
      p.drawLine(QPointF(12, 17), QPointF(12, 12));
      arrowHead(p, QPointF(12, 11.5), QPointF(9.5, 14), QPointF(14.5, 14));
      break;
    case SyncIcon::syncProblem:
      p.drawArc(QRectF(4, 4, 16, 16), 100 * 16, 320 * 16);
      arrowHead(p, QPointF(10.5, 4.2), QPointF(8, 2), QPointF(8.2, 6.5));
      p.drawLine(QPointF(12, 8.5), QPointF(12, 13));
      // The round pen cap turns this point into a dot, the foot of the exclamation mark.
      p.drawPoint(QPointF(12, 16));
      break;
    case SyncIcon::historyToggleOff:
      p.drawArc(QRectF(3, 3, 18, 18), 100 * 16, 260 * 16);
      for (const QPointF& d : {QPointF(9.5, 3.4), QPointF(6, 5.3), QPointF(3.8, 8.6)}) p.drawPoint(d);
      p.drawPolyline(QPolygonF({QPointF(12, 7.5), QPointF(12, 12), QPointF(15, 14)}));
      break;
    case SyncIcon::sensors:
      p.drawEllipse(QPointF(12, 12), 1.5, 1.5);
      p.drawArc(QRectF(7, 7, 10, 10), -45 * 16, 90 * 16);
      p.drawArc(QRectF(7, 7, 10, 10), 135 * 16, 90 * 16);
      p.drawArc(QRectF(3, 3, 18, 18), -45 * 16, 90 * 16);
      p.drawArc(QRectF(3, 3, 18, 18), 135 * 16, 90 * 16);
      break;
    case SyncIcon::accessTime:
      p.drawEllipse(QRectF(3, 3, 18, 18));
      p.drawPolyline(QPolygonF({QPointF(12, 7.5), QPointF(12, 12), QPointF(15, 14)}));
      break;
    case SyncIcon::history:
      // A negative span runs clockwise: 300° from 150° ends at 210°, which on this circle is about
      // (5.2, 16.5), the arrowhead's tip.
      p.drawArc(QRectF(4, 3, 18, 18), 150 * 16, -300 * 16);
      arrowHead(p, QPointF(5.2, 16.5), QPointF(3, 13.5), QPointF(7.5, 14));
      p.drawPolyline(QPolygonF({QPointF(13, 7.5), QPointF(13, 12), QPointF(16, 14)}));
      break;
    case SyncIcon::sync: syncArrows(p); break;
    case SyncIcon::lockPerson:
      p.drawRoundedRect(QRectF(4, 10, 11, 10), 2, 2);
      p.drawArc(QRectF(6.5, 4, 6, 10), 0, 180 * 16);
      p.drawEllipse(QPointF(18.5, 13.5), 2, 2);
      p.drawArc(QRectF(15, 17, 7, 6), 0, 180 * 16);
      break;
    default: break;
  }
  p.restore();
}

SyncIconView::SyncIconView(SyncIcon icon, int size, QColor OrvaneColors::*color, QWidget* parent)
    : QWidget(parent), icon_(icon), color_(color) {
  setFixedSize(size, size);
  // Clicks pass through to the widget beneath, so an icon laid on a button does not block it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SyncIconView::setIcon(SyncIcon icon) {
  if (icon_ == icon) return;
  icon_ = icon;
  update();
}

void SyncIconView::setColorRole(QColor OrvaneColors::*color) {
  if (color_ == color) return;
  color_ = color;
  update();
}

void SyncIconView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // paintSyncIcon takes no layout direction, so the chevron is painted here directly with the
  // widget's own.
  if (icon_ == SyncIcon::chevronForward) {
    paintAppIcon(p, AppIconKind::chevronRight, QRectF(rect()), OrvaneThemeX::mc(this).*color_, layoutDirection());
    return;
  }
  paintSyncIcon(p, icon_, QRectF(rect()), OrvaneThemeX::mc(this).*color_);
}

}  // namespace qiv
