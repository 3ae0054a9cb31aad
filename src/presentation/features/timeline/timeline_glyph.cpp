/*
 * Draws the small pictures of timeline rows as outlines in a single colour. paintTimelineGlyph
 * sets up the painter once, a switch adds the strokes of the chosen glyph, and the painter then
 * returns to the caller's state. Shapes mix two measures: fractions of the box, which scale with
 * it, and fixed offsets in painter units, which do not, so proportions shift somewhat with the box
 * size. Plan, form and intake share the clipboard helper and put their own marks on it.
 */
#include "presentation/features/timeline/timeline_glyph.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace qiv {
namespace {

// A clipboard: the board, the clip, and what stands on it.
void clipboard(QPainter& p, const QRectF& b) {
  // The board starts 2 units below the box top, so the 4 unit high clip straddles its upper edge.
  // In a box 20 wide the board spans 3 to 17 across, while the clip stays 7 wide in a box of any
  // size.
  p.drawRoundedRect(QRectF(b.left() + 3, b.top() + 2, b.width() - 6, b.height() - 2), 2, 2);
  p.drawRoundedRect(QRectF(b.center().x() - 3.5, b.top(), 7, 4), 1, 1);
}

}  // namespace

// Strokes the glyph with the painter's current transform. The box is expected to be square: some
// radii derive from the width alone, and a few marks have fixed sizes.
void paintTimelineGlyph(QPainter& p, TimelineGlyph glyph, const QRectF& b, const QColor& color) {
  // Pen, brush, render hint and the medication case's transform all change below. The matching
  // restore() keeps them from leaking into whatever the caller paints next.
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  // Without a brush, shapes are outlines and later strokes do not hide earlier ones; a brush left
  // set by the caller would fill them.
  p.setBrush(Qt::NoBrush);
  const QPointF m = b.center();
  const double w = b.width(), h = b.height();
  // Takes both end points as fractions of the box, with 0,0 at its top left. In a 20 by 20 box at
  // 10,10, the point 0.3, 0.05 lands on 16,11.
  const auto line = [&](double x1, double y1, double x2, double y2) {
    p.drawLine(QPointF(b.left() + x1 * w, b.top() + y1 * h), QPointF(b.left() + x2 * w, b.top() + y2 * h));
  };
  // There is no default, so a compiler that checks enum switches can point out a glyph added
  // without a case. Cases leave by break, not return, because restore() must still run.
  switch (glyph) {
    case TimelineGlyph::visit:
      // A calendar page.
      p.drawRoundedRect(QRectF(b.left() + 1, b.top() + 3, w - 2, h - 4), 2, 2);
      line(0.05, 0.38, 0.95, 0.38);
      line(0.3, 0.05, 0.3, 0.25);
      line(0.7, 0.05, 0.7, 0.25);
      p.drawEllipse(QPointF(b.left() + 0.68 * w, b.top() + 0.7 * h), 1.6, 1.6);
      break;
    case TimelineGlyph::note:
      // A page with lines.
      p.drawRoundedRect(QRectF(b.left() + 2, b.top() + 1, w - 4, h - 2), 2, 2);
      line(0.3, 0.35, 0.7, 0.35);
      line(0.3, 0.55, 0.7, 0.55);
      line(0.3, 0.75, 0.55, 0.75);
      break;
    case TimelineGlyph::medication: {
      // A capsule lying across.
      p.translate(m);
      // Negative angles turn anticlockwise on screen, so the capsule's right end points up. From
      // here on the origin is the box centre, so this case uses coordinates around 0,0 and cannot
      // use line(), which adds the box offset.
      p.rotate(-45);
      // The corner radius is half the capsule's height of 0.4 h, which rounds the ends into half
      // circles.
      p.drawRoundedRect(QRectF(-w * 0.45, -h * 0.2, w * 0.9, h * 0.4), h * 0.2, h * 0.2);
      p.drawLine(QPointF(0, -h * 0.2), QPointF(0, h * 0.2));
      break;
    }
    case TimelineGlyph::radiograph: {
      // A screen with a trace.
      p.drawRoundedRect(QRectF(b.left() + 1, b.top() + 2, w - 2, h * 0.7), 2, 2);
      line(0.35, 0.95, 0.65, 0.95);
      QPainterPath trace;
      trace.moveTo(b.left() + 0.15 * w, b.top() + 0.45 * h);
      trace.lineTo(b.left() + 0.4 * w, b.top() + 0.45 * h);
      trace.lineTo(b.left() + 0.5 * w, b.top() + 0.25 * h);
      trace.lineTo(b.left() + 0.6 * w, b.top() + 0.6 * h);
      trace.lineTo(b.left() + 0.85 * w, b.top() + 0.45 * h);
      p.drawPath(trace);
      break;
    }
    case TimelineGlyph::perio:
      // A grid.
      p.drawRect(b.adjusted(1.5, 1.5, -1.5, -1.5));
      line(0.37, 0.07, 0.37, 0.93);
      line(0.63, 0.07, 0.63, 0.93);
      line(0.07, 0.37, 0.93, 0.37);
      line(0.07, 0.63, 0.93, 0.63);
      break;
    case TimelineGlyph::chartWork: {
      // A case with a cross.
      p.drawRoundedRect(QRectF(b.left() + 1, b.top() + h * 0.25, w - 2, h * 0.7), 2, 2);
      // The handle reaches one unit below the top edge of the case, so the two outlines meet
      // without a gap.
      p.drawRoundedRect(QRectF(m.x() - w * 0.18, b.top() + 1, w * 0.36, h * 0.25), 1, 1);
      line(0.5, 0.45, 0.5, 0.8);
      line(0.33, 0.62, 0.67, 0.62);
      break;
    }
    case TimelineGlyph::plan:
      clipboard(p, b);
      line(0.32, 0.45, 0.68, 0.45);
      line(0.32, 0.62, 0.68, 0.62);
      line(0.32, 0.79, 0.55, 0.79);
      break;
    case TimelineGlyph::form:
      clipboard(p, b);
      line(0.5, 0.4, 0.5, 0.8);
      line(0.3, 0.6, 0.7, 0.6);
      break;
    case TimelineGlyph::intake:
      clipboard(p, b);
      p.drawEllipse(QPointF(m.x(), b.top() + 0.48 * h), w * 0.1, w * 0.1);
      // drawArc counts in sixteenths of a degree, from three o'clock and anticlockwise. The 180 *
      // 16 sweep therefore gives the upper half of the ellipse, the shoulders under the head.
      p.drawArc(QRectF(m.x() - w * 0.2, b.top() + 0.62 * h, w * 0.4, h * 0.3), 0, 180 * 16);
      break;
    case TimelineGlyph::consent: {
      // A signature over a line.
      QPainterPath sign;
      sign.moveTo(b.left() + 0.05 * w, b.top() + 0.6 * h);
      sign.cubicTo(b.left() + 0.25 * w, b.top() + 0.1 * h, b.left() + 0.35 * w, b.top() + 0.9 * h, b.left() + 0.55 * w,
                   b.top() + 0.4 * h);
      // The second curve starts where the first ended, at 0.55, 0.4, and leaves in nearly the same
      // direction, so the stroke reads as one.
      sign.cubicTo(b.left() + 0.65 * w, b.top() + 0.2 * h, b.left() + 0.75 * w, b.top() + 0.7 * h, b.left() + 0.95 * w,
                   b.top() + 0.45 * h);
      p.drawPath(sign);
      line(0.05, 0.9, 0.95, 0.9);
      break;
    }
    case TimelineGlyph::interview: {
      // A speech bubble with a question.
      QPainterPath bubble;
      bubble.addRoundedRect(QRectF(b.left() + 1, b.top() + 1, w - 2, h * 0.72), 3, 3);
      p.drawPath(bubble);
      // The tail is two strokes laid onto the bubble's lower edge, which stays visible between
      // them.
      line(0.3, 0.73, 0.22, 0.98);
      line(0.22, 0.98, 0.48, 0.73);
      p.drawEllipse(QPointF(m.x(), b.top() + 0.37 * h), 1.4, 1.4);
      break;
    }
    case TimelineGlyph::wrapupSigned:
      p.drawEllipse(b.adjusted(1, 1, -1, -1));
      line(0.3, 0.52, 0.45, 0.67);
      line(0.45, 0.67, 0.72, 0.36);
      break;
    case TimelineGlyph::wrapupDraft: {
      // A page with a pencil.
      line(0.1, 0.2, 0.5, 0.2);
      // Each line is shorter than the one above, leaving room for the pencil that slants in from
      // the right.
      line(0.1, 0.4, 0.4, 0.4);
      line(0.1, 0.6, 0.3, 0.6);
      QPainterPath pencil;
      pencil.moveTo(b.left() + 0.4 * w, b.top() + 0.95 * h);
      pencil.lineTo(b.left() + 0.45 * w, b.top() + 0.75 * h);
      pencil.lineTo(b.left() + 0.85 * w, b.top() + 0.35 * h);
      pencil.lineTo(b.left() + 0.97 * w, b.top() + 0.47 * h);
      pencil.lineTo(b.left() + 0.57 * w, b.top() + 0.87 * h);
      pencil.closeSubpath();
      p.drawPath(pencil);
      break;
    }
    case TimelineGlyph::document: {
      // A paper clip.
      QPainterPath clip;
      clip.moveTo(b.left() + 0.62 * w, b.top() + 0.3 * h);
      clip.lineTo(b.left() + 0.62 * w, b.top() + 0.75 * h);
      // Unlike drawArc, arcTo takes whole degrees. Sweeping from 0 to -180 runs through the bottom
      // and ends at the left, 0.3, where the next line goes up; arcTo itself joins the small step
      // from 0.75 to 0.76 h.
      clip.arcTo(QRectF(b.left() + 0.3 * w, b.top() + 0.6 * h, 0.32 * w, 0.32 * h), 0, -180);
      clip.lineTo(b.left() + 0.3 * w, b.top() + 0.2 * h);
      // Here the sweep from 180 goes over the top, from 0.3 to 0.75, to begin the outer leg.
      clip.arcTo(QRectF(b.left() + 0.3 * w, b.top() + 0.02 * h, 0.45 * w, 0.36 * h), 180, -180);
      clip.lineTo(b.left() + 0.75 * w, b.top() + 0.8 * h);
      p.drawPath(clip);
      break;
    }
    case TimelineGlyph::ledger: {
      // A receipt with a torn foot.
      QPainterPath receipt;
      receipt.moveTo(b.left() + 0.15 * w, b.top() + 0.95 * h);
      receipt.lineTo(b.left() + 0.15 * w, b.top() + 0.05 * h);
      receipt.lineTo(b.left() + 0.85 * w, b.top() + 0.05 * h);
      receipt.lineTo(b.left() + 0.85 * w, b.top() + 0.95 * h);
      // Four teeth of 0.175 fill the 0.7 width from right to left. The first peaks at 0.7625 and
      // drops to 0.675; the last ends at 0.15, the starting point, so the outline closes by
      // itself. A different tooth count needs matching step widths.
      for (int i = 0; i < 4; ++i) {
        const double x = 0.85 - (i + 0.5) * 0.175;
        receipt.lineTo(b.left() + x * w, b.top() + 0.85 * h);
        receipt.lineTo(b.left() + (x - 0.0875) * w, b.top() + 0.95 * h);
      }
      p.drawPath(receipt);
      line(0.3, 0.3, 0.7, 0.3);
      line(0.3, 0.5, 0.7, 0.5);
      break;
    }
    case TimelineGlyph::email:
      p.drawRoundedRect(QRectF(b.left() + 1, b.top() + h * 0.2, w - 2, h * 0.6), 2, 2);
      line(0.05, 0.25, 0.5, 0.55);
      line(0.5, 0.55, 0.95, 0.25);
      break;
    case TimelineGlyph::telegram: {
      // A paper plane.
      QPainterPath plane;
      plane.moveTo(b.left() + 0.05 * w, b.top() + 0.45 * h);
      plane.lineTo(b.left() + 0.95 * w, b.top() + 0.1 * h);
      plane.lineTo(b.left() + 0.75 * w, b.top() + 0.9 * h);
      plane.lineTo(b.left() + 0.45 * w, b.top() + 0.6 * h);
      plane.closeSubpath();
      p.drawPath(plane);
      // The fold runs from the inner notch to the nose, both corners of the outline above.
      line(0.45, 0.6, 0.95, 0.1);
      break;
    }
    case TimelineGlyph::sms:
      p.drawRoundedRect(QRectF(b.left() + 1, b.top() + 1, w - 2, h * 0.7), 3, 3);
      line(0.3, 0.71, 0.22, 0.95);
      line(0.22, 0.95, 0.48, 0.71);
      for (double x : {0.3, 0.5, 0.7}) p.drawEllipse(QPointF(b.left() + x * w, b.top() + 0.36 * h), 1, 1);
      break;
    case TimelineGlyph::notification: {
      // A bell.
      QPainterPath bell;
      bell.moveTo(b.left() + 0.15 * w, b.top() + 0.78 * h);
      bell.lineTo(b.left() + 0.85 * w, b.top() + 0.78 * h);
      bell.cubicTo(b.left() + 0.7 * w, b.top() + 0.6 * h, b.left() + 0.85 * w, b.top() + 0.1 * h, b.left() + 0.5 * w,
                   b.top() + 0.1 * h);
      bell.cubicTo(b.left() + 0.15 * w, b.top() + 0.1 * h, b.left() + 0.3 * w, b.top() + 0.6 * h, b.left() + 0.15 * w,
                   b.top() + 0.78 * h);
      p.drawPath(bell);
      // The negative sweep draws the lower half of the ellipse, which hangs below the rim as the
      // clapper.
      p.drawArc(QRectF(m.x() - w * 0.1, b.top() + 0.8 * h, w * 0.2, h * 0.16), 0, -180 * 16);
      break;
    }
    case TimelineGlyph::pathology:
      // A flask.
      line(0.38, 0.05, 0.62, 0.05);
      line(0.42, 0.05, 0.42, 0.4);
      line(0.58, 0.05, 0.58, 0.4);
      line(0.42, 0.4, 0.12, 0.92);
      line(0.58, 0.4, 0.88, 0.92);
      line(0.12, 0.92, 0.88, 0.92);
      line(0.27, 0.66, 0.73, 0.66);
      break;
    case TimelineGlyph::etiology: {
      // A cell with spikes.
      const double r = w * 0.27;
      p.drawEllipse(m, r, r);
      for (int i = 0; i < 8; ++i) {
        // Steps of 45 degrees put eight spikes evenly around the cell. Each runs from the rim at
        // 0.27 w to 0.43 w from the centre and ends in a small dot.
        const double a = i * M_PI / 4;
        const QPointF from(m.x() + r * std::cos(a), m.y() + r * std::sin(a));
        const QPointF to(m.x() + (r + w * 0.16) * std::cos(a), m.y() + (r + w * 0.16) * std::sin(a));
        p.drawLine(from, to);
        p.drawEllipse(to, 1, 1);
      }
      break;
    }
  }
  p.restore();
}

}  // namespace qiv
