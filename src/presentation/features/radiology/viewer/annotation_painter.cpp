/*
 * Draws annotations and the shape in progress, and finds which annotation or point lies under a
 * position. Drawing and hit testing both go through `pointsOf` and `AnnotationPainter::place`, so
 * both see the same points in the same units. `paint` works out the stroke and font sizes once,
 * passes them to the small drawing helpers in a `Pen`, and draws the draft last, over the
 * annotations. Labels go through `ChipText`, which must be built before its chip can be placed,
 * because the rectangle depends on the measured text.
 */
#include "presentation/features/radiology/viewer/annotation_painter.h"

#include "domain/prescriptions/rx_document_lines.h"
#include "uikit/theme/orvane_fonts.h"

#include <QGlyphRun>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <cmath>
#include <numbers>

namespace qiv {

namespace {

// Alpha 178 of 255 is about 70%, so the film shows through the unfinished shape.
const QColor kDraftWhite = QColor(255, 255, 255, 178);

// Points beyond those the kind uses are dropped. `mid` returns what there is when the list is
// shorter, so callers must check the size before they index.
QList<NPoint> pointsOf(const ImageAnnotation& annotation) {
  const int count = annotation.kind == AnnotationKind::text ? 1 : annotation.kind == AnnotationKind::angle ? 3 : 2;
  QList<NPoint> out = annotation.points.mid(0, count);
  return out;
}

double lengthOf(QPointF v) { return std::hypot(v.x(), v.y()); }

}  // namespace

// Not changed after shaping: the cache and any number of chips share one instance through pointers
// to const.
struct ChipText::Shaped {
  QTextLayout text;
  QSizeF size;
  // The shaped glyphs, drawn straight: cheaper than laying the line out on every paint.
  QList<QGlyphRun> runs;
};

namespace {

// Lays out one unwrapped bold line at a whole pixel size and keeps its measured size and glyphs.
std::shared_ptr<const ChipText::Shaped> shapeLine(const QString& text, int pixelSize, Qt::LayoutDirection direction,
                                                  bool fa) {
  auto shaped = std::make_shared<ChipText::Shaped>();
  OrvaneFonts::ensureLoaded();
  QFont font(OrvaneFonts::resolvedFamily(fa ? QStringLiteral("Vazirmatn") : QStringLiteral("SchibstedGrotesk")));
  font.setPixelSize(pixelSize);
  font.setWeight(QFont::Bold);
  shaped->text.setText(text);
  shaped->text.setFont(font);
  QTextOption option;
  option.setTextDirection(direction);
  option.setWrapMode(QTextOption::NoWrap);
  shaped->text.setTextOption(option);
  // Measured first; laid out again at its own width so a right-to-left line starts at the left.
  for (int pass = 0; pass < 2; ++pass) {
    shaped->text.beginLayout();
    QTextLine line = shaped->text.createLine();
    if (line.isValid()) {
      // In a line a million units wide, right-to-left text would sit at the far right and its
      // glyph positions with it. The second pass uses the width measured in the first, which
      // brings the glyphs back to start at 0. Left-to-right text already starts there and needs
      // one pass.
      line.setLineWidth(pass == 0 ? 1e6 : shaped->size.width());
      line.setPosition({0, 0});
      if (pass == 0) shaped->size = QSizeF(line.naturalTextWidth(), line.height());
    }
    shaped->text.endLayout();
    if (!line.isValid() || direction != Qt::RightToLeft) break;
  }
  shaped->runs = shaped->text.glyphRuns();
  return shaped;
}

}  // namespace

// Turns the font size back into screen pixels, shapes at that size and remembers the factor to
// painter units. At a scale of 0.25 a label of 56 units is shaped at 14 pixels with `unit_` = 4;
// at a scale of 2 the label has 7 units and is shaped at 14 again, so both zooms find the same
// kept line.
ChipText::ChipText(const QString& text, double fontSize, Qt::LayoutDirection direction, bool fa,
                   std::optional<double> screenScale) {
  const double scale = usableScreenScale(screenScale).value_or(1);
  // Rounding absorbs the small error of dividing by the scale and multiplying again; the floor of
  // 1 keeps the pixel size valid for the font.
  const int pixels = std::max(1, int(std::lround(fontSize * scale)));
  unit_ = 1 / scale;
  // Each thread keeps its own lines: a bake paints on a worker.
  thread_local QHash<QString, std::shared_ptr<const Shaped>> kept;
  // All that changes the shaping must be in the key. The text comes last, so a separator inside it
  // cannot be confused with the fields before it.
  const QString key = QString::number(pixels) + u'|' + QChar(direction == Qt::RightToLeft ? u'r' : u'l') +
                      QChar(fa ? u'f' : u'e') + u'|' + text;
  auto it = kept.constFind(key);
  if (it == kept.constEnd()) {
    // The whole cache is dropped once it has grown past the limit. Chips still in use hold their
    // own pointer, so their lines survive.
    if (kept.size() > 4096) kept.clear();
    it = kept.insert(key, shapeLine(text, pixels, direction, fa));
  }
  shaped_ = *it;
}

// In painter units, like the font size passed in, so callers can mix it with their own padding.
QSizeF ChipText::size() const { return shaped_->size * unit_; }

void ChipText::draw(QPainter& painter, QPointF topLeft, const QColor& ink) const {
  painter.save();
  painter.setPen(ink);
  const QTransform world = painter.worldTransform();
  // True when there is no rotation or shear and one shaped pixel covers exactly one device pixel.
  // A turned, mirrored or otherwise scaled painter takes the other branch, which scales the glyphs
  // by `unit_`.
  if (world.type() <= QTransform::TxScale && std::abs(world.m11() * unit_ - 1) < 1e-6 &&
      std::abs(world.m22() * unit_ - 1) < 1e-6) {
    // The line was shaped at the device's size: drawn unscaled, its glyphs come from the cache.
    painter.resetTransform();
    // `world` was read before the transform was reset, so it still carries the position to device
    // pixels.
    const QPointF at = world.map(topLeft);
    for (const QGlyphRun& run : shaped_->runs) painter.drawGlyphRun(at, run);
  } else {
    painter.translate(topLeft);
    painter.scale(unit_, unit_);
    for (const QGlyphRun& run : shaped_->runs) painter.drawGlyphRun({0, 0}, run);
  }
  painter.restore();
}

// Callers divide by the result, so zero, negative, infinite and NaN scales must end here; they
// then count as no scale at all.
std::optional<double> usableScreenScale(std::optional<double> scale) {
  if (!scale || !std::isfinite(*scale) || *scale <= 0) return std::nullopt;
  return scale;
}

// At 0.5 screen pixels per unit the stroke is 5 units wide. Without a scale, a shorter side of
// 2000 gives 8.
double AnnotationPainter::strokeWidthFor(QSizeF size, std::optional<double> screenScale) {
  if (const auto s = usableScreenScale(screenScale)) return 2.5 / *s;
  return std::clamp(0.004 * std::min(size.width(), size.height()), 1.0, 12.0);
}

double AnnotationPainter::fontSizeFor(QSizeF size, std::optional<double> screenScale) {
  if (const auto s = usableScreenScale(screenScale)) return 14 / *s;
  return std::clamp(0.024 * std::min(size.width(), size.height()), 9.0, 48.0);
}

// Notes and arrows follow their own text where it has a direction; if none is found, they fall
// back to the screen's direction like the other kinds.
Qt::LayoutDirection AnnotationPainter::labelDirectionFor(const ImageAnnotation& annotation, const QString& label,
                                                         Qt::LayoutDirection screen) {
  if (annotation.kind == AnnotationKind::text || annotation.kind == AnnotationKind::arrow)
    if (const auto own = rxTextDirection(label)) return *own;
  return screen;
}

// `toView` gives fractions of the displayed frame, which the frame's size turns into painter
// units.
QPointF AnnotationPainter::place(NPoint point, const ViewGeometry& geometry, QSizeF size) {
  const NPoint v = geometry.toView(point);
  return {v.x * size.width(), v.y * size.height()};
}

// Centres the chip on the anchor, then corrects it against the canvas. With font size 10, text of
// 40 x 12 and the anchor at (10, 20), the chip is 48 x 16. Above the anchor its top would be 20 -
// 16 - 6 = -2, so it goes below, to 26; its left of 10 - 24 = -14 becomes 0.
QRectF annotationChipRect(QPointF anchor, QSizeF textSize, double fontSize, QSizeF canvas, bool anchorAbove) {
  const double pv = 0.2 * fontSize, ph = 0.4 * fontSize, gap = 0.6 * fontSize;
  const double h = textSize.height() + 2 * pv, w = textSize.width() + 2 * ph;
  double top = anchorAbove ? anchor.y() - h - gap : anchor.y() + gap;
  double left = anchor.x() - w / 2;
  if (left < 0) left = 0;
  if (left + w > canvas.width()) left = canvas.width() - w;
  if (top < 0) top = anchor.y() + gap;
  // Checked last, so a chip that was flipped below the anchor is still held off the bottom edge.
  if (top + h > canvas.height()) top = canvas.height() - h;
  return {left, top, w, h};
}

namespace {

// What the helpers share during one `paint`: the painter by reference, the canvas size, the stroke
// width, the font size and the checked scale. It must not outlive the painter.
struct Pen {
  QPainter& p;
  QSizeF size;
  double w;
  double f;
  std::optional<double> scale;
};

// A label's chip: the text measured, then placed by its anchor.
struct Chip {
  std::optional<ChipText> label;
  QRectF rect;
};

Chip placeChip(const Pen& pen, QPointF anchor, const QString& text, Qt::LayoutDirection direction, bool fa,
               bool above = true) {
  // No text gives a chip without a label, which `drawChip` ignores.
  if (text.isEmpty()) return {};
  Chip out{ChipText(text, pen.f, direction, fa, pen.scale), {}};
  out.rect = annotationChipRect(anchor, out.label->size(), pen.f, pen.size, above);
  return out;
}

void drawChip(const Pen& pen, const Chip& chip, const QColor& fill) {
  if (!chip.label) return;
  const QRectF& r = chip.rect;
  pen.p.setPen(Qt::NoPen);
  pen.p.setBrush(fill);
  pen.p.drawRoundedRect(r, 0.3 * r.height(), 0.3 * r.height());
  // The offsets match the padding in `annotationChipRect`; change both together.
  chip.label->draw(pen.p, {r.left() + 0.4 * pen.f, r.top() + 0.2 * pen.f}, QColor::fromRgba(AnnotationPainter::kInk));
}

// Square caps reach as far past the ends as round ones, and keep Qt's raster
// engine on its direct line path: a round cap sends every line through the
// general stroker, which costs a hundred times more for a short wide line.
QPen linePen(const QColor& colour, double width) {
  QPen pen(colour, width);
  pen.setCapStyle(Qt::SquareCap);
  pen.setJoinStyle(Qt::RoundJoin);
  return pen;
}

// Draws a bar across each end, reaching three stroke widths to either side along the unit normal
// `n`.
void endCaps(const Pen& pen, QPointF a, QPointF b, const QPen& line) {
  const QPointF d = b - a;
  const double l = lengthOf(d);
  // Two points in the same place have no direction, and the division below would fail.
  if (l == 0) return;
  const QPointF n(-d.y() / l, d.x() / l);
  pen.p.setPen(line);
  for (QPointF p : {a, b}) pen.p.drawLine(p - 3 * pen.w * n, p + 3 * pen.w * n);
}

// Marks the angle at `v` with an arc at 35% of the shorter ray, so it stays within both rays.
// `line` is a copy, so thinning it leaves the caller's pen alone.
void arc(const Pen& pen, QPointF v, QPointF a, QPointF c, QPen line) {
  const double r = 0.35 * std::min(lengthOf(a - v), lengthOf(c - v));
  // Written as a negation so that a NaN radius stops here too.
  if (!(r > 0)) return;
  const double s = std::atan2(a.y() - v.y(), a.x() - v.x());
  // The raw difference can pass half a turn. Rays at 170 and -170 degrees differ by -340; adding a
  // full turn gives 20, the angle between the rays and not the long way round.
  double t = std::atan2(c.y() - v.y(), c.x() - v.x()) - s;
  while (t > std::numbers::pi) t -= 2 * std::numbers::pi;
  while (t < -std::numbers::pi) t += 2 * std::numbers::pi;
  line.setWidthF(0.8 * pen.w);
  pen.p.setPen(line);
  pen.p.setBrush(Qt::NoBrush);
  // Qt counts angles counter-clockwise with y up; the frame's y points down.
  const QRectF box(v.x() - r, v.y() - r, 2 * r, 2 * r);
  // `drawArc` takes sixteenths of a degree, and both signs are flipped for the direction of y.
  pen.p.drawArc(box, int(std::lround(-s * 180 / std::numbers::pi * 16)),
                int(std::lround(-t * 180 / std::numbers::pi * 16)));
}

// The tip lies exactly on `to`; the base is five stroke widths back and five wide.
void arrowHead(const Pen& pen, QPointF from, QPointF to, const QColor& colour) {
  const QPointF d = to - from;
  const double l = lengthOf(d);
  if (l == 0) return;
  const QPointF u = d / l, n(-u.y(), u.x());
  const QPointF base = to - 5 * pen.w * u;
  QPainterPath head;
  head.moveTo(to);
  head.lineTo(base + 2.5 * pen.w * n);
  head.lineTo(base - 2.5 * pen.w * n);
  head.closeSubpath();
  pen.p.fillPath(head, colour);
}

void handle(const Pen& pen, QPointF at) {
  const double r = 2.2 * pen.w;
  pen.p.setBrush(QColor::fromRgba(AnnotationPainter::kAmber));
  pen.p.setPen(QPen(QColor::fromRgba(AnnotationPainter::kInk), 0.5 * pen.w));
  pen.p.drawEllipse(at, r, r);
}

}  // namespace

// Within an annotation the order sets what covers what: lines first, then the chip, then the
// selected one's points. Later annotations cover earlier ones.
void AnnotationPainter::paint(QPainter& painter, QSizeF size) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, smooth);
  const Pen pen{painter, size, strokeWidthFor(size, screenScale), fontSizeFor(size, screenScale),
                usableScreenScale(screenScale)};
  const auto v = [&](NPoint p) { return place(p, geometry, size); };
  // Zoomed in, most marks lie off the screen: what cannot reach it is skipped.
  const QRectF shown =
      painter.worldTransform().inverted().mapRect(QRectF(0, 0, painter.device()->width(), painter.device()->height()));
  const double reach = 6 * pen.w;  // caps, heads and handles around the points
  for (const ImageAnnotation& a : annotations) {
    const QList<NPoint> pts = pointsOf(a);
    const int needed = a.kind == AnnotationKind::text ? 1 : a.kind == AnnotationKind::angle ? 3 : 2;
    // The code below indexes `at` by kind, so an annotation short of points must be skipped here.
    if (pts.size() < needed) continue;
    QList<QPointF> at;
    for (NPoint p : pts) at << v(p);
    const bool selected = selectedId && *selectedId == a.id;
    const QColor c = QColor::fromRgba(selected ? kAmber : kMint);
    const QString label = annotationLabel(a, calibration, fa, sourceHeight, sourceWidth).value_or(QString());
    const Qt::LayoutDirection d = labelDirectionFor(a, label, textDirection);
    // A length is labelled at its middle, an angle at its vertex, which is the second point, and
    // an arrow or a note at its first point.
    const QPointF anchor = a.kind == AnnotationKind::length  ? (at[0] + at[1]) / 2
                           : a.kind == AnnotationKind::angle ? at[1]
                                                             : at[0];
    // A note's chip goes below its dot; the other kinds have theirs above the anchor.
    const Chip tag = placeChip(pen, anchor, label, d, fa, a.kind != AnnotationKind::text);
    QRectF extent(at[0], at[0]);
    for (QPointF p : at) extent = extent.united(QRectF(p, p));
    extent.adjust(-reach, -reach, reach, reach);
    if (!extent.intersects(shown) && !(tag.label && tag.rect.intersects(shown))) continue;
    const QPen line = linePen(c, pen.w);
    painter.setBrush(Qt::NoBrush);
    switch (a.kind) {
      case AnnotationKind::length:
        painter.setPen(line);
        painter.drawLine(at[0], at[1]);
        endCaps(pen, at[0], at[1], line);
        break;
      case AnnotationKind::angle:
        painter.setPen(line);
        painter.drawLine(at[1], at[0]);
        painter.drawLine(at[1], at[2]);
        arc(pen, at[1], at[0], at[2], line);
        break;
      case AnnotationKind::arrow:
        painter.setPen(line);
        painter.drawLine(at[0], at[1]);
        arrowHead(pen, at[0], at[1], c);
        break;
      case AnnotationKind::text:
        painter.setPen(Qt::NoPen);
        painter.setBrush(c);
        painter.drawEllipse(at[0], 1.2 * pen.w, 1.2 * pen.w);
        break;
    }
    drawChip(pen, tag, c);
    if (selected)
      for (QPointF p : at) handle(pen, p);
  }
  if (!draft.isEmpty()) {
    QList<QPointF> placed;
    for (NPoint p : draft) placed << v(p);
    painter.setPen(linePen(kDraftWhite, pen.w));
    painter.setBrush(Qt::NoBrush);
    for (int i = 1; i < placed.size(); ++i) painter.drawLine(placed[i - 1], placed[i]);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kDraftWhite);
    for (QPointF p : placed) painter.drawEllipse(p, 1.5 * pen.w, 1.5 * pen.w);
    // A draft with no kind is measured like a length; other kinds get no live label.
    if (placed.size() == 2 && (!draftKind || *draftKind == AnnotationKind::length)) {
      // Measured from the film's points and source size, not from the placed ones, so zooming or
      // resizing the frame does not change the length. Points 0.5 apart across a source 2000 wide
      // give 1000 pixels.
      const double px = std::hypot((draft[0].x - draft[1].x) * sourceWidth, (draft[0].y - draft[1].y) * sourceHeight);
      drawChip(pen,
               placeChip(pen, (placed[0] + placed[1]) / 2, formatLength(calibration, fa, px).value_or(QString()),
                         textDirection, fa),
               kDraftWhite);
    }
    if (placed.size() == 2 && draftKind == AnnotationKind::arrow) arrowHead(pen, placed[0], placed[1], kDraftWhite);
  }
  painter.restore();
}

// Projects `p` onto the line and clamps the share to the segment, so beyond an end the distance is
// to that end. For p = (5, 4) and a segment from (0, 0) to (2, 0) the share 10 / 4 is clamped to
// 1, the nearest point is (2, 0) and the distance 5. A segment of no length counts as the point
// `a`.
double distanceToSegment(QPointF p, QPointF a, QPointF b) {
  const QPointF e = b - a;
  const double k = QPointF::dotProduct(e, e);
  QPointF nearest = a;
  if (k != 0) nearest = a + std::clamp(QPointF::dotProduct(p - a, e) / k, 0.0, 1.0) * e;
  return lengthOf(p - nearest);
}

// `geometry` and `size` must be those used for painting, and `position` in the same units, or the
// pick will not match the picture.
std::optional<QString> hitTestAnnotation(const QList<ImageAnnotation>& annotations, const ViewGeometry& geometry,
                                         QSizeF size, QPointF position, double tolerance) {
  std::optional<QString> best;
  // Starting at the tolerance makes one comparison serve as both the cut-off and the search for
  // the nearest.
  double bestDistance = tolerance;
  const auto consider = [&](double d, const QString& id) {
    if (d < bestDistance) {
      bestDistance = d;
      best = id;
    }
  };
  for (const ImageAnnotation& a : annotations) {
    QList<QPointF> p;
    for (NPoint n : pointsOf(a)) p << AnnotationPainter::place(n, geometry, size);
    for (QPointF q : p) consider(lengthOf(q - position), a.id);
    if ((a.kind == AnnotationKind::length || a.kind == AnnotationKind::arrow) && p.size() == 2)
      consider(distanceToSegment(position, p[0], p[1]), a.id);
    // The two rays both start at the vertex, as they are drawn; the open side between the outer
    // points is not a target.
    if (a.kind == AnnotationKind::angle && p.size() == 3) {
      consider(distanceToSegment(position, p[1], p[0]), a.id);
      consider(distanceToSegment(position, p[1], p[2]), a.id);
    }
  }
  return best;
}

// `pointsOf` keeps points from the start of the list, so the index returned is also valid in
// `annotation.points`.
std::optional<int> hitTestHandle(const ImageAnnotation& annotation, const ViewGeometry& geometry, QSizeF size,
                                 QPointF position, double tolerance) {
  std::optional<int> best;
  double bestDistance = tolerance;
  const QList<NPoint> pts = pointsOf(annotation);
  for (int i = 0; i < pts.size(); ++i) {
    const double d = lengthOf(AnnotationPainter::place(pts[i], geometry, size) - position);
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

}  // namespace qiv
