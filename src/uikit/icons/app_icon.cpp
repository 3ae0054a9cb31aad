/*
 * Draws a set of one-colour icons as vector strokes and fills, so that one description serves for
 * every size. The four-argument paintAppIcon does the drawing: it maps a 24-unit grid onto the
 * caller's box and runs the case for the kind. The overload with a reading direction mirrors the
 * painter first for the few kinds that point forward, then calls the plain one. The appIconPixmap
 * overloads run these on a transparent pixmap, and appIcon gathers pixmaps of several sizes into a
 * QIcon that it keeps in a cache shared by all callers. Painting leaves the caller's painter state
 * as it was; the cache is the one thing that lasts between calls.
 */
#include "uikit/icons/app_icon.h"

#include <QCache>
#include <QFont>
#include <QPainter>
#include <QPainterPath>

namespace qiv {

namespace {

// Glyphs are drawn on a 24-unit grid.
void sparkle(QPainter& p, QPointF c, double r) {
  // Four curves run clockwise from the top point, each with its control point 15% of the radius
  // off the centre, which pulls the sides inwards. For centre (10, 14) and radius 7 the first goes
  // from (10, 7) by the control point (11.05, 12.95) to (17, 14).
  QPainterPath s;
  s.moveTo(c.x(), c.y() - r);
  s.quadTo(c.x() + r * 0.15, c.y() - r * 0.15, c.x() + r, c.y());
  s.quadTo(c.x() + r * 0.15, c.y() + r * 0.15, c.x(), c.y() + r);
  s.quadTo(c.x() - r * 0.15, c.y() + r * 0.15, c.x() - r, c.y());
  s.quadTo(c.x() - r * 0.15, c.y() - r * 0.15, c.x(), c.y() - r);
  // The colour comes from the painter's pen, so the pen must be set before a call. A filled path
  // gets no outline, so the points end exactly at the radius.
  p.fillPath(s, p.pen().color());
}

// Draws two separate strokes that meet at the tip; the direction of the arrow lies wholly in where
// the caller puts a and b. The pen's round caps make the meeting point look like one smooth
// corner.
void arrowHead(QPainter& p, QPointF tip, QPointF a, QPointF b) {
  p.drawLine(a, tip);
  p.drawLine(b, tip);
}

}  // namespace

// Paints one kind inside the box, in the box's own coordinates of the given painter. Width and
// height are scaled apart, so a box that is not square stretches the icon and its strokes with it.
void paintAppIcon(QPainter& p, AppIconKind kind, const QRectF& box, const QColor& color) {
  // Paired with the restore after the switch. Cases change the pen, brush and transform freely
  // because of it, so a case has to leave by break; a return would hand the changed state back to
  // the caller.
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  // Move first, then scale: the painter applies the later call to the points first. In a 48 by 48
  // box at (100, 50) the grid centre (12, 12) becomes (24, 24) and then (124, 74). In the other
  // order the box's offset would be scaled as well.
  p.translate(box.topLeft());
  p.scale(box.width() / 24.0, box.height() / 24.0);
  // The width is in grid units and scales with the icon: about 1.3 pixels in a 16-pixel box, 4 in
  // a 48-pixel one. A stroke reaches one unit past its coordinates on both sides, so shapes need
  // at least that margin from 0 and 24 to stay whole.
  QPen pen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  // Closed shapes stay outlines unless a case sets a brush or uses fillPath; a brush the caller
  // had set must not show through here.
  p.setBrush(Qt::NoBrush);
  // There is no default, so a kind without a case paints nothing and gives an empty picture.
  switch (kind) {
    case AppIconKind::add:
      p.drawLine(QPointF(12, 5), QPointF(12, 19));
      p.drawLine(QPointF(5, 12), QPointF(19, 12));
      break;
    case AppIconKind::refresh:
      // drawArc counts in sixteenths of a degree, anticlockwise from three o'clock. This arc
      // starts at 60 degrees and sweeps 300 over the top, left and bottom to three o'clock; the
      // open upper right is where the arrow head sits.
      p.drawArc(QRectF(5, 5, 14, 14), 60 * 16, 300 * 16);
      arrowHead(p, QPointF(18.5, 5.5), QPointF(14.5, 5.5), QPointF(18.5, 9.5));
      break;
    case AppIconKind::errorOutline:
      p.drawEllipse(QRectF(3, 3, 18, 18));
      p.drawLine(QPointF(12, 7.5), QPointF(12, 13));
      // A point drawn with a round-capped pen is a dot as wide as the pen, here two units.
      p.drawPoint(QPointF(12, 16.5));
      break;
    case AppIconKind::lockOutline:
      p.drawRoundedRect(QRectF(5, 10, 14, 10), 2, 2);
      // The upper half of the ellipse ends at (8, 9) and (16, 9), the height of its centre. The
      // two short lines below carry it down to the body's top edge at 10.
      p.drawArc(QRectF(8, 4, 8, 10), 0, 180 * 16);
      p.drawLine(QPointF(8, 9), QPointF(8, 10));
      p.drawLine(QPointF(16, 9), QPointF(16, 10));
      break;
    case AppIconKind::eventAvailable:
      p.drawRoundedRect(QRectF(4, 5, 16, 15), 2, 2);
      p.drawLine(QPointF(4, 9.5), QPointF(20, 9.5));
      p.drawLine(QPointF(8, 3), QPointF(8, 6));
      p.drawLine(QPointF(16, 3), QPointF(16, 6));
      p.drawPolyline(QPolygonF({QPointF(8.5, 14.5), QPointF(11, 17), QPointF(15.5, 12.5)}));
      break;
    // The braces give the path a scope of its own: C++ does not let a switch jump to a later label
    // past an initialised local. Other cases that declare a path need them for the same reason.
    case AppIconKind::cloudSync: {
      QPainterPath cloud;
      cloud.moveTo(7, 18);
      cloud.cubicTo(3, 18, 3, 12, 7, 12);
      cloud.cubicTo(7, 7, 15, 6, 16.5, 10.5);
      cloud.cubicTo(21, 10.5, 21.5, 18, 17, 18);
      cloud.closeSubpath();
      p.drawPath(cloud);
      // Sweeps from twelve o'clock anticlockwise to three o'clock, leaving the upper right quarter
      // open.
      p.drawArc(QRectF(9.5, 11, 5, 5), 90 * 16, 270 * 16);
      break;
    }
    case AppIconKind::repeat:
      // The lower stroke and its head are this one turned half round about (12, 12): (5, 11)
      // becomes (19, 13), and (18, 8) becomes (6, 16). Move a point in one and its partner has to
      // move too.
      p.drawPolyline(QPolygonF({QPointF(5, 11), QPointF(5, 8), QPointF(18, 8)}));
      arrowHead(p, QPointF(18, 8), QPointF(15.5, 5.5), QPointF(15.5, 10.5));
      p.drawPolyline(QPolygonF({QPointF(19, 13), QPointF(19, 16), QPointF(6, 16)}));
      arrowHead(p, QPointF(6, 16), QPointF(8.5, 13.5), QPointF(8.5, 18.5));
      break;
    case AppIconKind::info:
      p.drawEllipse(QRectF(3, 3, 18, 18));
      p.drawLine(QPointF(12, 11), QPointF(12, 16.5));
      p.drawPoint(QPointF(12, 7.5));
      break;
    case AppIconKind::copy:
      p.drawRoundedRect(QRectF(8, 8, 12, 13), 2, 2);
      // Only the left and top edges of the sheet behind are drawn. With no brush the front sheet
      // hides nothing, so the covered edges have to be left out.
      p.drawPolyline(QPolygonF({QPointF(5, 16), QPointF(5, 4), QPointF(15, 4)}));
      break;
    case AppIconKind::search:
      p.drawEllipse(QRectF(4, 4, 12, 12));
      // The handle starts just outside the lens: (14.5, 14.5) is about 6.4 units from the centre
      // (10, 10), and the radius is 6. The widths of the strokes close the small gap.
      p.drawLine(QPointF(14.5, 14.5), QPointF(20, 20));
      break;
    case AppIconKind::flag:
      p.drawLine(QPointF(6, 3), QPointF(6, 21));
      p.drawPolygon(QPolygonF({QPointF(6, 4), QPointF(18, 4), QPointF(15, 8.5), QPointF(18, 13), QPointF(6, 13)}));
      break;
    case AppIconKind::chevronDown: p.drawPolyline(QPolygonF({QPointF(7, 10), QPointF(12, 15), QPointF(17, 10)})); break;
    case AppIconKind::chevronRight:
      p.drawPolyline(QPolygonF({QPointF(10, 7), QPointF(15, 12), QPointF(10, 17)}));
      break;
    case AppIconKind::currency:
      p.drawEllipse(QRectF(3, 3, 18, 18));
      // The two arcs make an S. This one runs from its right side over the top and left to its
      // lowest point, (12, 12); the next starts at its left side and runs under and up to its
      // highest point, again (12, 12).
      p.drawArc(QRectF(9, 7, 6, 5), 0, 270 * 16);
      p.drawArc(QRectF(9, 12, 6, 5), 180 * 16, 270 * 16);
      p.drawLine(QPointF(12, 5.5), QPointF(12, 18.5));
      break;
    case AppIconKind::brokenImage:
      p.drawPolyline(QPolygonF({QPointF(4, 12), QPointF(4, 4), QPointF(20, 4), QPointF(20, 11)}));
      // The frame is split at the sides, from 12 to 15 on the left and from 11 to 14 on the right.
      // The zigzag below starts and ends on the tops of this lower piece, so it reads as the torn
      // edge.
      p.drawPolyline(QPolygonF({QPointF(20, 14), QPointF(20, 20), QPointF(4, 20), QPointF(4, 15)}));
      p.drawPolyline(QPolygonF({QPointF(4, 15), QPointF(8, 11), QPointF(12, 15), QPointF(16, 11), QPointF(20, 14)}));
      break;
    case AppIconKind::undo:
      p.drawPolyline(QPolygonF({QPointF(9, 5), QPointF(4, 10), QPointF(9, 15)}));
      // The quarter arc goes from (20, 15) up to (12, 10), the very points where the two lines
      // below meet it.
      p.drawArc(QRectF(4, 10, 16, 10), 0, 90 * 16);
      p.drawLine(QPointF(4, 10), QPointF(12, 10));
      p.drawLine(QPointF(20, 15), QPointF(20, 19));
      break;
    case AppIconKind::check: p.drawPolyline(QPolygonF({QPointF(5, 12.5), QPointF(10, 17.5), QPointF(19, 7.5)})); break;
    case AppIconKind::close:
      p.drawLine(QPointF(6, 6), QPointF(18, 18));
      p.drawLine(QPointF(18, 6), QPointF(6, 18));
      break;
    case AppIconKind::sparkle:
      // Three four-pointed stars, the large one low and left.
      sparkle(p, QPointF(10, 14), 7);
      sparkle(p, QPointF(18.5, 5.5), 3.5);
      sparkle(p, QPointF(19, 17.5), 2.5);
      break;
    case AppIconKind::download:
      // The shaft stops half a unit short of the arrow's tip, so its round cap does not stick out
      // past the head and blunt it.
      p.drawLine(QPointF(12, 4), QPointF(12, 15));
      arrowHead(p, QPointF(12, 15.5), QPointF(7.5, 11), QPointF(16.5, 11));
      p.drawLine(QPointF(5, 19.5), QPointF(19, 19.5));
      break;
    case AppIconKind::home:
      p.drawPolyline(QPolygonF({QPointF(3.5, 11.5), QPointF(12, 4), QPointF(20.5, 11.5)}));
      p.drawPolyline(QPolygonF({QPointF(6, 9.5), QPointF(6, 20), QPointF(18, 20), QPointF(18, 9.5)}));
      p.drawRect(QRectF(10, 14, 4, 6));
      break;
    case AppIconKind::exploreOff: {
      // A compass with its needle, crossed out.
      p.drawEllipse(QRectF(3, 3, 18, 18));
      // Opposite corners are mirrored through the centre (12, 12), such as (15.5, 8.5) and (8.5,
      // 15.5), which keeps the needle centred on its compass.
      QPainterPath needle;
      needle.moveTo(15.5, 8.5);
      needle.lineTo(13.2, 13.2);
      needle.lineTo(8.5, 15.5);
      needle.lineTo(10.8, 10.8);
      needle.closeSubpath();
      p.drawPath(needle);
      p.drawLine(QPointF(3, 3), QPointF(21, 21));
      break;
    }
    case AppIconKind::openInNew:
      p.drawPolyline(QPolygonF({QPointF(11, 5), QPointF(5, 5), QPointF(5, 19), QPointF(19, 19), QPointF(19, 13)}));
      p.drawLine(QPointF(11, 13), QPointF(19.5, 4.5));
      p.drawPolyline(QPolygonF({QPointF(14, 4.5), QPointF(19.5, 4.5), QPointF(19.5, 10)}));
      break;
    case AppIconKind::uploadFile:
      // A sheet with a folded corner and an arrow rising out of it.
      p.drawPolyline(QPolygonF({QPointF(14, 3), QPointF(6, 3), QPointF(6, 21), QPointF(18, 21), QPointF(18, 7),
                                QPointF(14, 3), QPointF(14, 7), QPointF(18, 7)}));
      p.drawLine(QPointF(12, 18), QPointF(12, 10.5));
      arrowHead(p, QPointF(12, 10), QPointF(9, 13), QPointF(15, 13));
      break;
    case AppIconKind::edit:
      // A pencil lying from the lower left to the upper right, its ferrule
      // near the eraser end; the same in both reading directions.
      p.drawPolygon(
          QPolygonF({QPointF(4, 20), QPointF(4.8, 15.8), QPointF(15.6, 5), QPointF(19, 8.4), QPointF(8.2, 19.2)}));
      p.drawLine(QPointF(13.2, 7.4), QPointF(16.6, 10.8));
      break;
    case AppIconKind::pdf: {
      // A sheet with a folded corner and a band across it whose letters are
      // cut out of the fill.
      p.drawPolyline(QPolygonF({QPointF(14, 3), QPointF(6, 3), QPointF(6, 21), QPointF(18, 21), QPointF(18, 7),
                                QPointF(14, 3), QPointF(14, 7), QPointF(18, 7)}));
      QPainterPath band;
      band.addRoundedRect(QRectF(2, 10, 18, 8.5), 1.5, 1.5);
      QFont font;
      // A pixel size is taken as units of the path, here the grid, and scales with the icon; a
      // point size would depend on the resolution of a device.
      font.setPixelSize(7);
      font.setWeight(QFont::Bold);
      QPainterPath letters;
      letters.addText(0, 0, font, QStringLiteral("PDF"));
      const QRectF lr = letters.boundingRect();
      // addText puts the baseline at the origin, so the letters lie mostly above it. Moving the
      // centre of their real outline onto the band's centre, (11, 14.25), places them right
      // whatever font is found.
      letters.translate(band.boundingRect().center() - lr.center());
      // Subtracting leaves holes, through which whatever is already painted below shows; no second
      // colour is needed.
      p.fillPath(band.subtracted(letters), color);
      break;
    }
    case AppIconKind::receipt: {
      // A till slip: torn edges at the head and foot, three lines of print.
      QPolygonF slip;
      // Seven points cross the 14 units from x 5 to 19, even ones at the outer height and odd ones
      // 1.5 further in: i = 1 gives (7.33, 4.5). The double 14.0 matters, since whole-number
      // division would make that step 2.
      for (int i = 0; i <= 6; ++i) slip << QPointF(5 + i * 14.0 / 6, i % 2 ? 4.5 : 3);
      // Runs from right to left so that the polygon goes on round the slip; counting upwards would
      // cross the sides over each other.
      for (int i = 6; i >= 0; --i) slip << QPointF(5 + i * 14.0 / 6, i % 2 ? 19.5 : 21);
      p.drawPolygon(slip);
      p.drawLine(QPointF(8.5, 9), QPointF(15.5, 9));
      p.drawLine(QPointF(8.5, 12.5), QPointF(15.5, 12.5));
      p.drawLine(QPointF(8.5, 16), QPointF(12.5, 16));
      break;
    }
    case AppIconKind::moreVert:
      // Without the pen the dots have their true radius of 2; with it they would grow to 3 and
      // nearly fill the space between them.
      p.setPen(Qt::NoPen);
      p.setBrush(color);
      for (double y : {5.5, 12.0, 18.5}) p.drawEllipse(QPointF(12, y), 2, 2);
      break;
    case AppIconKind::deleteOutline:
      p.drawLine(QPointF(4.5, 6.5), QPointF(19.5, 6.5));
      p.drawPolyline(QPolygonF({QPointF(9.5, 6.5), QPointF(9.5, 3.5), QPointF(14.5, 3.5), QPointF(14.5, 6.5)}));
      p.drawPolyline(QPolygonF({QPointF(6.5, 6.5), QPointF(7.5, 20.5), QPointF(16.5, 20.5), QPointF(17.5, 6.5)}));
      p.drawLine(QPointF(10.5, 10.5), QPointF(10.5, 16.5));
      p.drawLine(QPointF(13.5, 10.5), QPointF(13.5, 16.5));
      break;
    case AppIconKind::tag:
      // A shop tag standing on its corner, with its hole: it points nowhere,
      // so it reads the same in both directions.
      p.drawPolygon(QPolygonF(
          {QPointF(3.5, 3.5), QPointF(11.5, 3.5), QPointF(20.5, 12.5), QPointF(12.5, 20.5), QPointF(3.5, 11.5)}));
      p.drawEllipse(QPointF(8, 8), 1.3, 1.3);
      break;
    case AppIconKind::notifications: {
      // A bell: the dome over a flared rim, the clapper below.
      QPainterPath bell;
      bell.moveTo(5, 17);
      bell.lineTo(6.5, 15);
      bell.lineTo(6.5, 10.5);
      bell.cubicTo(6.5, 7, 9, 4.5, 12, 4.5);
      bell.cubicTo(15, 4.5, 17.5, 7, 17.5, 10.5);
      bell.lineTo(17.5, 15);
      bell.lineTo(19, 17);
      bell.closeSubpath();
      p.drawPath(bell);
      p.drawLine(QPointF(12, 2.8), QPointF(12, 4.5));
      // The lower half only: from nine o'clock anticlockwise through six to three.
      p.drawArc(QRectF(10, 18, 4, 3.5), 180 * 16, 180 * 16);
      break;
    }
    case AppIconKind::accountCircle:
      // A head and shoulders inside a circle, as the account of the one signed in.
      p.drawEllipse(QRectF(3, 3, 18, 18));
      p.drawEllipse(QRectF(9, 7, 6, 6));
      // From 30 to 150 degrees, just the top of the shoulders, so that both ends stop inside the
      // circle.
      p.drawArc(QRectF(6.5, 14, 11, 9), 30 * 16, 120 * 16);
      break;
    case AppIconKind::schedule:
      // A clock at ten past the hour.
      p.drawEllipse(QRectF(3, 3, 18, 18));
      p.drawPolyline(QPolygonF({QPointF(12, 7), QPointF(12, 12), QPointF(15.5, 14)}));
      break;
    case AppIconKind::logIn:
      // An arrow entering a door.
      p.drawPolyline(QPolygonF({QPointF(13, 4), QPointF(19, 4), QPointF(19, 20), QPointF(13, 20)}));
      p.drawLine(QPointF(4, 12), QPointF(14, 12));
      arrowHead(p, QPointF(14.5, 12), QPointF(10.5, 8), QPointF(10.5, 16));
      break;
    case AppIconKind::logOut:
      // An arrow leaving a door.
      p.drawPolyline(QPolygonF({QPointF(11, 4), QPointF(5, 4), QPointF(5, 20), QPointF(11, 20)}));
      p.drawLine(QPointF(10, 12), QPointF(20, 12));
      arrowHead(p, QPointF(20.5, 12), QPointF(16.5, 8), QPointF(16.5, 16));
      break;
    case AppIconKind::chair:
      // A dental chair seen from the side: back, seat and foot.
      p.drawPolyline(QPolygonF({QPointF(6, 4), QPointF(8, 14), QPointF(19, 14)}));
      p.drawLine(QPointF(12, 14), QPointF(12, 20));
      p.drawLine(QPointF(8, 20), QPointF(16, 20));
      break;
    case AppIconKind::checkCircle:
      p.drawEllipse(QRectF(3, 3, 18, 18));
      p.drawPolyline(QPolygonF({QPointF(8, 12.5), QPointF(11, 15.5), QPointF(16.5, 9.5)}));
      break;
    case AppIconKind::personOff:
      p.drawEllipse(QRectF(8.5, 4, 7, 7));
      // The upper half of the ellipse, its ends at (5, 19) and (19, 19). The person case draws the
      // same head and shoulders without the bar, so a change to the figure belongs in both.
      p.drawArc(QRectF(5, 13, 14, 12), 0, 180 * 16);
      p.drawLine(QPointF(4, 4), QPointF(20, 20));
      break;
    case AppIconKind::person:
      p.drawEllipse(QRectF(8.5, 4, 7, 7));
      p.drawArc(QRectF(5, 13, 14, 12), 0, 180 * 16);
      break;
    case AppIconKind::cancelCircle:
      p.drawEllipse(QRectF(3, 3, 18, 18));
      p.drawLine(QPointF(9, 9), QPointF(15, 15));
      p.drawLine(QPointF(15, 9), QPointF(9, 15));
      break;
    case AppIconKind::chevronLeft:
      p.drawPolyline(QPolygonF({QPointF(14.5, 6), QPointF(8.5, 12), QPointF(14.5, 18)}));
      break;
    case AppIconKind::helpOutline: {
      // A question mark in a circle.
      p.drawEllipse(QRectF(3, 3, 18, 18));
      QPainterPath mark;
      mark.moveTo(9.3, 9.6);
      mark.cubicTo(9.3, 7.9, 10.5, 7, 12, 7);
      mark.cubicTo(13.6, 7, 14.7, 8, 14.7, 9.4);
      // The hook ends at 13.6 and the dot is centred on 16.8. With one unit of pen at each, 1.2
      // units stay clear between them; much less would blur together at small sizes.
      mark.cubicTo(14.7, 11.2, 12, 11.5, 12, 13.6);
      p.drawPath(mark);
      p.drawPoint(QPointF(12, 16.8));
      break;
    }
    case AppIconKind::zoomIn:
      p.drawEllipse(QRectF(3.5, 3.5, 13, 13));
      p.drawLine(QPointF(15, 15), QPointF(20.5, 20.5));
      p.drawLine(QPointF(10, 7), QPointF(10, 13));
      p.drawLine(QPointF(7, 10), QPointF(13, 10));
      break;
    case AppIconKind::warningAmber:
      p.drawPolygon(QPolygonF({QPointF(12, 3.5), QPointF(21, 19.5), QPointF(3, 19.5)}));
      p.drawLine(QPointF(12, 9.5), QPointF(12, 14));
      p.drawPoint(QPointF(12, 17));
      break;
    case AppIconKind::warningFilled: {
      QPainterPath triangle;
      // The first corner is given again because addPolygon does not close the outline by itself.
      triangle.addPolygon(QPolygonF({QPointF(12, 3), QPointF(21.5, 20), QPointF(2.5, 20), QPointF(12, 3)}));
      QPainterPath mark;
      mark.addRoundedRect(QRectF(11, 9, 2, 5.5), 1, 1);
      // The bar ends at 14.5 and the dot begins at 15.8. No pen widens them here, so the holes are
      // exactly the sizes written.
      mark.addEllipse(QPointF(12, 17), 1.2, 1.2);
      p.fillPath(triangle.subtracted(mark), color);
      break;
    }
    case AppIconKind::science:
      // A flask: the neck, the shoulders and the flat foot.
      p.drawPolygon(QPolygonF({QPointF(9.5, 3.5), QPointF(14.5, 3.5), QPointF(14.5, 9), QPointF(19.5, 19),
                               QPointF(18.5, 20.5), QPointF(5.5, 20.5), QPointF(4.5, 19), QPointF(9.5, 9)}));
      p.drawLine(QPointF(7.5, 15), QPointF(16.5, 15));
      break;
    case AppIconKind::factCheck:
      // A sheet with lines of text and a tick.
      p.drawRoundedRect(QRectF(3, 4, 18, 16), 2, 2);
      p.drawLine(QPointF(6.5, 9), QPointF(11, 9));
      p.drawLine(QPointF(6.5, 13), QPointF(11, 13));
      p.drawLine(QPointF(6.5, 17), QPointF(11, 17));
      p.drawPolyline(QPolygonF({QPointF(13.5, 12.5), QPointF(15.5, 14.5), QPointF(18.5, 10.5)}));
      break;
    case AppIconKind::medicalInformation:
      // A badge with a cross.
      p.drawRoundedRect(QRectF(3, 6, 18, 14), 2, 2);
      p.drawPolyline(QPolygonF({QPointF(9, 6), QPointF(9, 3.5), QPointF(15, 3.5), QPointF(15, 6)}));
      p.drawLine(QPointF(12, 10), QPointF(12, 16));
      p.drawLine(QPointF(9, 13), QPointF(15, 13));
      break;
    case AppIconKind::medication:
      // A pill bottle with its cap and a cross on the label.
      p.drawRoundedRect(QRectF(6, 3.5, 12, 3.5), 1, 1);
      p.drawRoundedRect(QRectF(5, 7, 14, 13.5), 2, 2);
      p.drawLine(QPointF(12, 11), QPointF(12, 17));
      p.drawLine(QPointF(9, 14), QPointF(15, 14));
      break;
    case AppIconKind::checklist:
      // Two ticks, each with its line.
      p.drawPolyline(QPolygonF({QPointF(3.5, 7.5), QPointF(5.5, 9.5), QPointF(9, 5.5)}));
      p.drawPolyline(QPolygonF({QPointF(3.5, 15.5), QPointF(5.5, 17.5), QPointF(9, 13.5)}));
      p.drawLine(QPointF(12, 8), QPointF(20.5, 8));
      p.drawLine(QPointF(12, 16), QPointF(20.5, 16));
      break;
    case AppIconKind::healthSafety: {
      // A shield with a cross.
      QPainterPath shield;
      shield.moveTo(12, 3);
      shield.lineTo(19.5, 6);
      // The next curve is this one mirrored at x = 12, taken from the foot back up: 19.5 answers
      // to 4.5 and 16.5 to 7.5. Changing just one side would make the shield lopsided.
      shield.cubicTo(19.5, 13, 16.5, 18, 12, 21);
      shield.cubicTo(7.5, 18, 4.5, 13, 4.5, 6);
      shield.closeSubpath();
      p.drawPath(shield);
      p.drawLine(QPointF(12, 8.5), QPointF(12, 15.5));
      p.drawLine(QPointF(8.5, 12), QPointF(15.5, 12));
      break;
    }
    case AppIconKind::supportAgent:
      // A head under a headset, its microphone at the cheek.
      p.drawEllipse(QRectF(8, 7, 8, 9));
      // The band ends at height 11 on both sides, x 4.5 and 19.5, which is inside the two ear
      // pieces drawn next.
      p.drawArc(QRectF(4.5, 3.5, 15, 15), 0, 180 * 16);
      p.drawRoundedRect(QRectF(3.5, 10, 3, 5), 1, 1);
      p.drawRoundedRect(QRectF(17.5, 10, 3, 5), 1, 1);
      p.drawPolyline(QPolygonF({QPointF(19, 15), QPointF(19, 18), QPointF(14, 19.5)}));
      p.drawArc(QRectF(6, 17, 12, 8), 40 * 16, 100 * 16);
      break;
    case AppIconKind::chevronUp: p.drawPolyline(QPolygonF({QPointF(7, 14), QPointF(12, 9), QPointF(17, 14)})); break;
    case AppIconKind::smartphone:
      p.drawRoundedRect(QRectF(7, 3, 10, 18), 2, 2);
      p.drawLine(QPointF(11, 18), QPointF(13, 18));
      break;
    case AppIconKind::desktop:
      p.drawRoundedRect(QRectF(3, 4, 18, 12), 1.5, 1.5);
      p.drawLine(QPointF(12, 16), QPointF(12, 20));
      p.drawLine(QPointF(8, 20), QPointF(16, 20));
      break;
    case AppIconKind::laptop:
      p.drawRoundedRect(QRectF(5, 5, 14, 10), 1.5, 1.5);
      p.drawLine(QPointF(2.5, 18.5), QPointF(21.5, 18.5));
      break;
    case AppIconKind::computer:
      p.drawRoundedRect(QRectF(4, 4, 16, 12), 1.5, 1.5);
      p.drawLine(QPointF(2.5, 19.5), QPointF(21.5, 19.5));
      break;
    case AppIconKind::devicesOther:
      p.drawRoundedRect(QRectF(2.5, 5, 12, 9), 1.5, 1.5);
      p.drawLine(QPointF(5, 17.5), QPointF(12, 17.5));
      p.drawRoundedRect(QRectF(16, 8, 5.5, 11), 1.2, 1.2);
      break;
    case AppIconKind::brush:
      // A paint brush leaning right, its tip on the line.
      p.drawLine(QPointF(19.5, 4.5), QPointF(11, 13));
      {
        QPainterPath tip;
        tip.moveTo(11, 13);
        // Out along one side to the tip at (4, 19.5), then back to the start (11, 13), so the
        // shape is closed without closeSubpath.
        tip.cubicTo(QPointF(6, 12), QPointF(6, 17), QPointF(4, 19.5));
        tip.cubicTo(QPointF(9, 19.5), QPointF(12, 17), QPointF(11, 13));
        p.drawPath(tip);
      }
      break;
    case AppIconKind::palette: {
      QPainterPath board;
      board.moveTo(12, 3);
      board.cubicTo(QPointF(4, 3), QPointF(2, 10), QPointF(3.5, 14));
      board.cubicTo(QPointF(5, 19), QPointF(10, 21), QPointF(12, 21));
      board.cubicTo(QPointF(14, 21), QPointF(14, 18), QPointF(13, 17));
      board.cubicTo(QPointF(12, 15.5), QPointF(13.5, 14), QPointF(15, 14.5));
      board.cubicTo(QPointF(19, 15.5), QPointF(21, 13), QPointF(21, 11));
      board.cubicTo(QPointF(21, 6), QPointF(17, 3), QPointF(12, 3));
      p.drawPath(board);
    }
      // Still part of the palette case, although its block has ended: the break after the loop
      // ends the case. The pen reaches one unit either side of the 0.6 radius and so covers the
      // middle, which makes these solid dots of radius 1.6.
      for (const QPointF& dot : {QPointF(7.5, 11), QPointF(9.5, 7), QPointF(14.5, 7), QPointF(17, 10.5)})
        p.drawEllipse(dot, 0.6, 0.6);
      break;
    case AppIconKind::dashboard:
      p.drawRoundedRect(QRectF(4, 4, 7, 9), 1, 1);
      p.drawRoundedRect(QRectF(13, 4, 7, 5), 1, 1);
      p.drawRoundedRect(QRectF(4, 15, 7, 5), 1, 1);
      p.drawRoundedRect(QRectF(13, 11, 7, 9), 1, 1);
      break;
    case AppIconKind::markEmailRead:
      // The envelope is left open from (20, 12) round to (12, 19), which makes room for the tick
      // in the lower right corner.
      p.drawPolyline(QPolygonF({QPointF(12, 19), QPointF(4, 19), QPointF(4, 6), QPointF(20, 6), QPointF(20, 12)}));
      p.drawPolyline(QPolygonF({QPointF(4, 7), QPointF(12, 12.5), QPointF(20, 7)}));
      p.drawPolyline(QPolygonF({QPointF(14.5, 18), QPointF(16.5, 20), QPointF(21, 15.5)}));
      break;
    case AppIconKind::mail:
      p.drawRoundedRect(QRectF(3.5, 5.5, 17, 13), 1.5, 1.5);
      p.drawPolyline(QPolygonF({QPointF(4, 7), QPointF(12, 12.5), QPointF(20, 7)}));
      break;
    case AppIconKind::globe:
      p.drawEllipse(QRectF(3, 3, 18, 18));
      p.drawEllipse(QRectF(8, 3, 8, 18));
      // At three units above or below the centre a circle of radius 9 is about 8.5 to each side,
      // hence 3.5 to 20.5: both lines end on the rim.
      p.drawLine(QPointF(3.5, 9), QPointF(20.5, 9));
      p.drawLine(QPointF(3.5, 15), QPointF(20.5, 15));
      break;
    case AppIconKind::link:
      // The corner radius is half the height of 7, so the ends are half circles. The two links
      // overlap by one unit, from 11.5 to 12.5.
      p.drawRoundedRect(QRectF(2.5, 8.5, 10, 7), 3.5, 3.5);
      p.drawRoundedRect(QRectF(11.5, 8.5, 10, 7), 3.5, 3.5);
      break;
    case AppIconKind::qrCode:
      p.drawRect(QRectF(4, 4, 6, 6));
      p.drawRect(QRectF(14, 4, 6, 6));
      p.drawRect(QRectF(4, 14, 6, 6));
      p.drawLine(QPointF(14, 14), QPointF(14, 16));
      p.drawLine(QPointF(17, 14), QPointF(20, 14));
      p.drawLine(QPointF(17, 17), QPointF(17, 20));
      p.drawLine(QPointF(20, 18), QPointF(20, 20));
      break;
    case AppIconKind::image:
      p.drawRoundedRect(QRectF(3.5, 4.5, 17, 15), 2, 2);
      p.drawPolyline(
          QPolygonF({QPointF(4, 17), QPointF(9, 12), QPointF(13, 16), QPointF(15.5, 13.5), QPointF(20, 18)}));
      p.drawEllipse(QPointF(15.5, 8.5), 1.3, 1.3);
      break;
    case AppIconKind::translate:
      // A character of another script beside a Latin "A".
      p.drawLine(QPointF(3, 5.5), QPointF(12, 5.5));
      p.drawLine(QPointF(7.5, 3), QPointF(7.5, 5.5));
      p.drawArc(QRectF(3.5, 5.5, 8, 9), 90 * 16, 120 * 16);
      p.drawLine(QPointF(6, 9), QPointF(11, 14));
      p.drawPolyline(QPolygonF({QPointF(12.5, 21), QPointF(16.5, 11), QPointF(20.5, 21)}));
      p.drawLine(QPointF(14, 17.5), QPointF(19, 17.5));
      break;
    case AppIconKind::contrast: {
      p.drawEllipse(QRectF(3, 3, 18, 18));
      QPainterPath half;
      half.moveTo(12, 3);
      // Unlike drawArc, arcTo takes whole degrees; a negative sweep runs clockwise, here from the
      // top through the right side to the bottom. The path already stands at the arc's start, so
      // no extra line is added, and closing it draws the diameter.
      half.arcTo(QRectF(3, 3, 18, 18), 90, -180);
      half.closeSubpath();
      p.fillPath(half, p.pen().color());
      break;
    }
    case AppIconKind::lightMode:
      p.drawEllipse(QRectF(8, 8, 8, 8));
      for (int i = 0; i < 8; ++i) {
        // Saved and restored for each ray, or the shift to the centre and the turns would add up
        // from one to the next. The ray is drawn straight up and turned clockwise: i = 2 is 90
        // degrees and gives the line from (19, 12) to (21.5, 12).
        p.save();
        p.translate(12, 12);
        p.rotate(45.0 * i);
        p.drawLine(QPointF(0, -7), QPointF(0, -9.5));
        p.restore();
      }
      break;
    case AppIconKind::darkMode: {
      QPainterPath moon;
      moon.moveTo(15, 3.5);
      // The arc's start at 70 degrees is about (15.1, 3.5), practically the point moved to. It
      // sweeps 250 degrees anticlockwise to the lower right, and the curve after it comes back to
      // the start as the hollow inner edge.
      moon.arcTo(QRectF(3, 3, 18, 18), 70, 250);
      moon.cubicTo(QPointF(14, 20), QPointF(8, 12), QPointF(15, 3.5));
      p.drawPath(moon);
      break;
    }
    case AppIconKind::brightnessAuto:
      p.drawEllipse(QRectF(3, 3, 18, 18));
      p.drawPolyline(QPolygonF({QPointF(8.5, 16.5), QPointF(12, 7.5), QPointF(15.5, 16.5)}));
      // The bar is fitted to the legs: at height 13.3 the left leg is at about 9.7 and the right
      // at 14.3. Moving it up or down means new ends.
      p.drawLine(QPointF(9.8, 13.3), QPointF(14.2, 13.3));
      break;
    case AppIconKind::badge:
      p.drawRoundedRect(QRectF(3, 6, 18, 14), 2, 2);
      p.drawLine(QPointF(10, 6), QPointF(10, 3.5));
      p.drawLine(QPointF(14, 6), QPointF(14, 3.5));
      p.drawEllipse(QRectF(6, 10, 4.5, 4.5));
      p.drawLine(QPointF(13, 11), QPointF(18, 11));
      p.drawLine(QPointF(13, 15), QPointF(17, 15));
      break;
    case AppIconKind::cake:
      // A two-tier cake with one candle and its flame.
      p.drawRoundedRect(QRectF(4, 14, 16, 6.5), 1.5, 1.5);
      p.drawRoundedRect(QRectF(6.5, 9.5, 11, 4.5), 1.2, 1.2);
      p.drawLine(QPointF(12, 6.5), QPointF(12, 9.5));
      p.drawEllipse(QPointF(12, 4.2), 1.1, 1.5);
      break;
    case AppIconKind::send: {
      // A paper plane pointing forward.
      QPainterPath plane;
      plane.moveTo(3.5, 4.5);
      plane.lineTo(21, 12);
      plane.lineTo(3.5, 19.5);
      plane.lineTo(6, 12);
      plane.closeSubpath();
      p.drawPath(plane);
      p.drawLine(QPointF(6, 12), QPointF(13, 12));
      break;
    }
    case AppIconKind::pause:
      p.drawEllipse(QRectF(3, 3, 18, 18));
      p.drawLine(QPointF(10, 8.5), QPointF(10, 15.5));
      p.drawLine(QPointF(14, 8.5), QPointF(14, 15.5));
      break;
    case AppIconKind::pauseFilled: {
      QPainterPath disc;
      // A filled path gets no pen round it, so this disc is 19 units wide, close to the 20 that an
      // outlined circle of 18 covers with its stroke.
      disc.addEllipse(QRectF(2.5, 2.5, 19, 19));
      QPainterPath bars;
      bars.addRoundedRect(QRectF(8.8, 8, 2.4, 8), 0.8, 0.8);
      bars.addRoundedRect(QRectF(12.8, 8, 2.4, 8), 0.8, 0.8);
      // The bars are cut out of the disc, not painted over it, so the background shows through
      // them.
      p.fillPath(disc.subtracted(bars), color);
      break;
    }
    case AppIconKind::viewList:
      // Bullets on the reading side, each with its line.
      p.setBrush(color);
      for (double y : {6.5, 12.0, 17.5}) {
        p.drawEllipse(QPointF(5, y), 1.2, 1.2);
        p.drawLine(QPointF(9, y), QPointF(20, y));
      }
      break;
    case AppIconKind::zoomOutMap:
      // Four corners opening outwards: the whole picture again.
      p.drawPolyline(QPolygonF({QPointF(4, 9), QPointF(4, 4), QPointF(9, 4)}));
      p.drawPolyline(QPolygonF({QPointF(15, 4), QPointF(20, 4), QPointF(20, 9)}));
      p.drawPolyline(QPolygonF({QPointF(20, 15), QPointF(20, 20), QPointF(15, 20)}));
      p.drawPolyline(QPolygonF({QPointF(9, 20), QPointF(4, 20), QPointF(4, 15)}));
      p.drawLine(QPointF(4.5, 4.5), QPointF(9.5, 9.5));
      p.drawLine(QPointF(19.5, 4.5), QPointF(14.5, 9.5));
      p.drawLine(QPointF(19.5, 19.5), QPointF(14.5, 14.5));
      p.drawLine(QPointF(4.5, 19.5), QPointF(9.5, 14.5));
      break;
    case AppIconKind::circleOutline: p.drawEllipse(QRectF(3, 3, 18, 18)); break;
    case AppIconKind::thumbUp:
    case AppIconKind::thumbDown: {
      // A hand with its thumb raised; the same turned over for down.
      p.save();
      if (kind == AppIconKind::thumbDown) {
        // Turns y into 24 - y, so the thumb's top at 4.5 lands at 19.5. The move has to come
        // before the flip, or the hand would end up outside the box.
        p.translate(0, 24);
        p.scale(1, -1);
      }
      p.drawRoundedRect(QRectF(3, 10, 4, 10), 1, 1);
      QPainterPath hand;
      // The outline is left open at the wrist, from (7, 20) back to (7, 11), where the right edge
      // of the cuff at x = 7 closes it.
      hand.moveTo(7, 11);
      hand.lineTo(11, 4.5);
      hand.quadTo(13.5, 4, 13.5, 7);
      hand.lineTo(13, 10);
      hand.lineTo(19, 10);
      hand.quadTo(21, 10.5, 20.5, 12.5);
      hand.lineTo(18.5, 18.5);
      hand.quadTo(18, 20, 16.5, 20);
      hand.lineTo(7, 20);
      p.drawPath(hand);
      p.restore();
      break;
    }
    case AppIconKind::inventory:
      // A box with its lid and a handle slot.
      p.drawRect(QRectF(3, 4, 18, 5));
      p.drawPolyline(QPolygonF({QPointF(4.5, 9), QPointF(4.5, 20), QPointF(19.5, 20), QPointF(19.5, 9)}));
      p.drawLine(QPointF(10, 13), QPointF(14, 13));
      break;
    case AppIconKind::addCircle:
      p.drawEllipse(QRectF(3, 3, 18, 18));
      p.drawLine(QPointF(12, 8), QPointF(12, 16));
      p.drawLine(QPointF(8, 12), QPointF(16, 12));
      break;
    case AppIconKind::removeCircle:
      p.drawEllipse(QRectF(3, 3, 18, 18));
      p.drawLine(QPointF(8, 12), QPointF(16, 12));
      break;
    case AppIconKind::cloudUpload:
    case AppIconKind::cloudOff: {
      QPainterPath cloud;
      // The cloud has the same points as the one in cloudSync; a change of shape in one has to be
      // made in the other for them to match.
      cloud.moveTo(7, 18);
      cloud.cubicTo(3, 18, 3, 12, 7, 12);
      cloud.cubicTo(7, 7, 15, 6, 16.5, 10.5);
      cloud.cubicTo(21, 10.5, 21.5, 18, 17, 18);
      cloud.closeSubpath();
      p.drawPath(cloud);
      if (kind == AppIconKind::cloudUpload) {
        p.drawLine(QPointF(12, 16), QPointF(12, 11.5));
        arrowHead(p, QPointF(12, 11), QPointF(10, 13), QPointF(14, 13));
      } else {
        p.drawLine(QPointF(3, 4), QPointF(21, 21));
      }
      break;
    }
    case AppIconKind::rotateLeft:
    case AppIconKind::rotateRight:
      // A film under an arc that turns over its top, the arrow at the end it turns to.
      p.save();
      if (kind == AppIconKind::rotateLeft) {
        // Turns x into 24 - x. Drawn for the right turn, the arrow's tip at (19, 10) lands at (5,
        // 10) for the left one.
        p.translate(24, 0);
        p.scale(-1, 1);
      }
      p.drawRoundedRect(QRectF(5, 13, 14, 8), 1.5, 1.5);
      // The negative sweep runs clockwise from the left end over the top to (19, 9), just above
      // the tip of the head.
      p.drawArc(QRectF(5, 3, 14, 12), 180 * 16, -180 * 16);
      arrowHead(p, QPointF(19, 10), QPointF(16.5, 7.5), QPointF(21.5, 7.5));
      p.restore();
      break;
    case AppIconKind::flipHorizontal:
    case AppIconKind::flipVertical: {
      // A dashed mirror line between a filled triangle and its outlined image.
      p.save();
      if (kind == AppIconKind::flipVertical) {
        // A quarter turn clockwise about the grid's centre instead of about its corner: (9, 5)
        // goes to (19, 9). The upright mirror line then lies flat, with the filled triangle above
        // it.
        p.translate(12, 12);
        p.rotate(90);
        p.translate(-12, -12);
      }
      // Five dashes start at 3, 7, 11, 15 and 19. The round caps add a unit at both ends, so of
      // the 2.5 units between two dashes half a unit stays visible.
      for (double y = 3; y < 21; y += 4) p.drawLine(QPointF(12, y), QPointF(12, y + 1.5));
      QPainterPath filled;
      filled.moveTo(9, 5);
      filled.lineTo(9, 19);
      filled.lineTo(3, 19);
      filled.closeSubpath();
      // Stroked as well as filled, so that it is as large as its outlined partner, whose pen also
      // reaches past the corners.
      p.drawPath(filled);
      p.fillPath(filled, p.pen().color());
      p.drawPolygon(QPolygonF({QPointF(15, 5), QPointF(15, 19), QPointF(21, 19)}));
      p.restore();
      break;
    }
    case AppIconKind::ruler:
      p.drawRoundedRect(QRectF(2, 8, 20, 8), 1, 1);
      // The marks at 10 and 18 are the longer ones. Comparing doubles with == holds here because
      // the listed whole numbers are exact.
      for (double x : {6.0, 10.0, 14.0, 18.0}) p.drawLine(QPointF(x, 8), QPointF(x, x == 10 || x == 18 ? 13 : 11));
      break;
    case AppIconKind::setSquare:
      p.drawPolygon(QPolygonF({QPointF(4, 3), QPointF(4, 20), QPointF(21, 20)}));
      p.drawPolygon(QPolygonF({QPointF(8, 11), QPointF(8, 16), QPointF(13, 16)}));
      break;
    case AppIconKind::compass:
      // A drawing compass: the hinge, two legs and the arc between them.
      p.drawEllipse(QPointF(12, 4.5), 1.5, 1.5);
      p.drawLine(QPointF(11.3, 6), QPointF(6, 20));
      p.drawLine(QPointF(12.7, 6), QPointF(18, 20));
      // Part of a circle of radius 11 about (12, 5), near the hinge. It runs from 247 to 293
      // degrees, evenly about the lowest point, and its ends fall on the two legs.
      p.drawArc(QRectF(1, -6, 22, 22), 247 * 16, 46 * 16);
      break;
    case AppIconKind::arrowNorthEast:
      p.drawLine(QPointF(5, 19), QPointF(18.5, 5.5));
      p.drawPolyline(QPolygonF({QPointF(9, 5), QPointF(19, 5), QPointF(19, 15)}));
      break;
    case AppIconKind::textFields:
      // A large T and a small one beside it.
      p.drawLine(QPointF(3, 5), QPointF(14, 5));
      p.drawLine(QPointF(8.5, 5), QPointF(8.5, 19));
      p.drawLine(QPointF(14, 11), QPointF(21, 11));
      p.drawLine(QPointF(17.5, 11), QPointF(17.5, 19));
      break;
    case AppIconKind::checkCircleFilled: {
      QPainterPath disc;
      disc.addEllipse(QRectF(2.5, 2.5, 19, 19));
      QPainterPathStroker mark;
      mark.setWidth(2.2);
      mark.setCapStyle(Qt::RoundCap);
      mark.setJoinStyle(Qt::RoundJoin);
      QPainterPath tick;
      tick.addPolygon(QPolygonF({QPointF(8, 12.5), QPointF(11, 15.5), QPointF(16.5, 9.5)}));
      p.fillPath(disc.subtracted(mark.createStroke(tick)), color);
      break;
    }
    case AppIconKind::timeLapse: {
      p.drawEllipse(QRectF(3, 3, 18, 18));
      QPainterPath quarter;
      quarter.moveTo(12, 12);
      // A clockwise sweep of 120 degrees from twelve to four o'clock, a third of the inner disc.
      // Starting at the centre makes arcTo add the first straight edge, and closing the path adds
      // the second.
      quarter.arcTo(QRectF(6.5, 6.5, 11, 11), 90, -120);
      quarter.closeSubpath();
      p.fillPath(quarter, color);
      break;
    }
    case AppIconKind::cancelCircleFilled: {
      QPainterPath disc;
      disc.addEllipse(QRectF(2.5, 2.5, 19, 19));
      QPainterPathStroker mark;
      mark.setWidth(2.2);
      mark.setCapStyle(Qt::RoundCap);
      QPainterPath cross;
      // The second moveTo starts a new piece; a lineTo there would join the two bars of the cross
      // with a line that would be cut out as well.
      cross.moveTo(9, 9);
      cross.lineTo(15, 15);
      cross.moveTo(15, 9);
      cross.lineTo(9, 15);
      p.fillPath(disc.subtracted(mark.createStroke(cross)), color);
      break;
    }
    case AppIconKind::chatBubble:
    case AppIconKind::chatBubbleFilled: {
      QPainterPath bubble;
      bubble.addRoundedRect(QRectF(3.5, 4, 17, 12.5), 3, 3);
      bubble.moveTo(7, 16.5);
      bubble.lineTo(7, 20.5);
      bubble.lineTo(11.5, 16.5);
      // Joins the tail and the rounded box into one outline. Without it the outlined bubble would
      // show the box's lower edge, at 16.5, running across the mouth of the tail.
      bubble = bubble.simplified();
      if (kind == AppIconKind::chatBubble) p.drawPath(bubble);
      else p.fillPath(bubble, color);
      break;
    }
    case AppIconKind::doneAll:
      p.drawPolyline(QPolygonF({QPointF(2, 12.5), QPointF(7, 17.5), QPointF(16, 7.5)}));
      p.drawPolyline(QPolygonF({QPointF(11.5, 16), QPointF(13, 17.5), QPointF(22, 7.5)}));
      break;
    case AppIconKind::block:
      p.drawEllipse(QRectF(3, 3, 18, 18));
      p.drawLine(QPointF(6.5, 17.5), QPointF(17.5, 6.5));
      break;
    case AppIconKind::swapHoriz:
      p.drawLine(QPointF(4, 8.5), QPointF(19, 8.5));
      p.drawPolyline(QPolygonF({QPointF(15.5, 5), QPointF(19, 8.5), QPointF(15.5, 12)}));
      p.drawLine(QPointF(20, 15.5), QPointF(5, 15.5));
      p.drawPolyline(QPolygonF({QPointF(8.5, 12), QPointF(5, 15.5), QPointF(8.5, 19)}));
      break;
  }
  // Undoes the grid, the pen and whatever the case changed.
  p.restore();
}

// Size is in logical units, and the ratio says how many pixels go into one: size 24 at a ratio of
// 2 gives 48 by 48 pixels that are still laid out as 24 by 24.
QPixmap appIconPixmap(AppIconKind kind, int size, const QColor& color, qreal devicePixelRatio) {
  QPixmap pm(QSize(size, size) * devicePixelRatio);
  // Set before the painter begins, so that the painter works in logical units and the box below is
  // size by size, not the pixel count.
  pm.setDevicePixelRatio(devicePixelRatio);
  // A new pixmap's content is undefined; this clears it and gives it the transparency the icon's
  // surroundings need.
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  paintAppIcon(p, kind, QRectF(0, 0, size, size), color);
  return pm;
}

// Names the kinds that are mirrored for right-to-left reading; every other kind looks the same in
// both directions. A new kind that means forward, back or the start of a line has to be added
// here.
bool appIconPointsForward(AppIconKind kind) {
  return kind == AppIconKind::chevronRight || kind == AppIconKind::chevronLeft || kind == AppIconKind::send ||
         kind == AppIconKind::viewList;
}

void paintAppIcon(QPainter& p, AppIconKind kind, const QRectF& box, const QColor& color, Qt::LayoutDirection reading) {
  // Anything but right-to-left, an automatic direction included, takes the unmirrored way.
  if (reading != Qt::RightToLeft || !appIconPointsForward(kind)) {
    paintAppIcon(p, kind, box, color);
    return;
  }
  p.save();
  // Turns x into left + right - x, a mirror about the box's own middle: for a box from 10 to 34
  // the sum is 44, so 10 and 34 change places. The box can therefore be passed on unchanged and
  // the icon stays where it was.
  p.translate(box.left() + box.right(), 0);
  p.scale(-1, 1);
  paintAppIcon(p, kind, box, color);
  p.restore();
}

// The type of the fourth argument chooses between this and the overload with a pixel ratio. Here
// one logical unit is one pixel.
QPixmap appIconPixmap(AppIconKind kind, int size, const QColor& color, Qt::LayoutDirection reading) {
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  paintAppIcon(p, kind, QRectF(0, 0, size, size), color, reading);
  return pm;
}

QIcon appIcon(AppIconKind kind, const QColor& color) {
  // Screens set their buttons' and menus' icons again for each state they
  // show, and an icon is seven painted sizes: one of a kind and colour is
  // painted once. The colours a change of look passes through are many, so
  // only the latest few hundred are kept.
  static QCache<QPair<quint64, quint64>, QIcon> painted(256);
  // The kind is shifted up one bit to make room for whether the colour is valid: kind 5 gives 11
  // with a valid colour and 10 without. An invalid colour has the components of black, so without
  // that bit the two would share an entry.
  const QPair<quint64, quint64> key(quint64(kind) << 1 | quint64(color.isValid()), color.rgba64());
  // A hit also counts as a use, which keeps the icon from being dropped as the oldest. The pointer
  // belongs to the cache; the caller gets a copy that shares the pixmaps.
  if (const QIcon* icon = painted.object(key)) return *icon;
  auto* icon = new QIcon;
  // QIcon chooses among these sizes and scales down but not up, so 64 is the largest picture it
  // has to give.
  for (int s : {16, 18, 20, 24, 32, 48, 64}) icon->addPixmap(appIconPixmap(kind, s, color));
  // Copied before the insert, because the cache then owns the pointer and may delete the object.
  // Each entry costs 1 by default, so the limit of 256 counts icons, and the least recently used
  // goes first.
  const QIcon made = *icon;
  painted.insert(key, icon);
  return made;
}

}  // namespace qiv
