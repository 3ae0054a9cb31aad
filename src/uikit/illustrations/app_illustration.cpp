/*
 * Paints decorative scenes in code on a canvas 220 units wide and 180 high, scaled to the size
 * asked for. The widget's paint event builds a palette from the current theme and hands it to
 * paintIllustration, which draws a shared backdrop and then calls one scene function, picked from
 * a table by the kind's number. Scene functions hold the coordinates, while the Scene helper
 * carries the painter, the palette and the drawing operations. Later shapes lie on top of earlier
 * ones, so the order of calls within a scene is part of the picture.
 */
#include "uikit/illustrations/app_illustration.h"

#include "uikit/theme/orvane_theme_x.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace qiv {

namespace {

QColor at(const QColor& c, double a) { return withAlphaF(c, a); }

// Blends a translucent colour onto a backing colour and returns an opaque result. The bottom
// colour's own alpha is ignored. White at 0.85 over black gives 0.85 in each channel.
QColor over(const QColor& top, const QColor& bottom) {
  const double a = top.alphaF();
  return QColor::fromRgbF(float(top.redF() * a + bottom.redF() * (1 - a)),
                          float(top.greenF() * a + bottom.greenF() * (1 - a)),
                          float(top.blueF() * a + bottom.blueF() * (1 - a)), 1.0f);
}

// Scenes give angles in radians, while QPainter::rotate and QPainterPath arcs take degrees.
double deg(double radians) { return radians * 180.0 / M_PI; }

// The drawing operations every scene shares.
class Scene {
 public:
  Scene(QPainter& p, const IllustrationPalette& c) : p(p), c(c) {}

  // Round caps reach half the pen width past each end, so a 4 wide line grows by 2 at both ends.
  // Flat caps keep the exact length, which dashed relies on. Joins are round in both cases.
  QPen stroke(const QColor& color, double width, bool round = true) const {
    return QPen(color, width, Qt::SolidLine, round ? Qt::RoundCap : Qt::FlatCap, Qt::RoundJoin);
  }
  void fillPath(const QPainterPath& path, const QColor& color) const { p.fillPath(path, color); }
  void strokePath(const QPainterPath& path, const QColor& color, double width, bool round = true) const {
    p.strokePath(path, stroke(color, width, round));
  }
  void fillCircle(QPointF centre, double r, const QColor& color) const {
    QPainterPath path;
    path.addEllipse(centre, r, r);
    fillPath(path, color);
  }
  void strokeCircle(QPointF centre, double r, const QColor& color, double width) const {
    QPainterPath path;
    path.addEllipse(centre, r, r);
    strokePath(path, color, width);
  }
  // Takes the four edges, not a width and height. Qt limits the radius to half of each side, so a
  // bar 5 high with radius 3 gets 2.5 vertically.
  static QPainterPath rrect(double l, double t, double r, double b, double radius) {
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(l, t), QPointF(r, b)), radius, radius);
    return path;
  }
  // A box with only its top corners rounded.
  static QPainterPath topRounded(double l, double t, double r, double b, double radius) {
    // Runs from the bottom left up and clockwise. Qt measures arc angles anticlockwise from three
    // o'clock, so 180 with a sweep of -90 goes from the left side to the top, and 90 with -90 from
    // the top to the right side. The box must be at least two radii wide and one radius high, or
    // the path folds over itself.
    QPainterPath path;
    path.moveTo(l, b);
    path.lineTo(l, t + radius);
    path.arcTo(QRectF(l, t, 2 * radius, 2 * radius), 180, -90);
    path.lineTo(r - radius, t);
    path.arcTo(QRectF(r - 2 * radius, t, 2 * radius, 2 * radius), 90, -90);
    path.lineTo(r, b);
    path.closeSubpath();
    return path;
  }
  static QPainterPath poly(std::initializer_list<QPointF> points, bool close = true) {
    QPainterPath path;
    bool first = true;
    for (const QPointF& pt : points) {
      if (first) path.moveTo(pt);
      else path.lineTo(pt);
      first = false;
    }
    if (close) path.closeSubpath();
    return path;
  }
  // Leaves its pen set on the painter. The path helpers pass their own pen or brush, so they don't
  // pick it up, and paintIllustration restores the caller's pen at the end.
  void line(QPointF a, QPointF b, const QColor& color, double width, bool round = true) const {
    p.setPen(stroke(color, width, round));
    p.drawLine(a, b);
  }
  // The path stays open, so a tick made of three points gets two strokes and no third side.
  void polyline(std::initializer_list<QPointF> points, const QColor& color, double width) const {
    strokePath(poly(points, false), color, width);
  }

  void drawBlob() const {
    fillCircle({110, 88}, 78, c.blob);
    fillCircle({30, 42}, 9, c.blobDot);
    fillCircle({196, 128}, 7, c.blobDot);
    fillCircle({186, 30}, 5, c.blobDot);
  }
  // A four-pointed star, where size is the distance from the centre to a tip. The control points
  // sit only 0.12 of that distance from the centre on both axes, which pulls the sides inward. At
  // size 10 they are 1.2 away; a larger factor makes a fatter star.
  void drawSparkle(QPointF o, const QColor& color, double size) const {
    const double k = 0.12 * size;
    QPainterPath s;
    s.moveTo(o.x(), o.y() - size);
    s.quadTo(o.x() + k, o.y() - k, o.x() + size, o.y());
    s.quadTo(o.x() + k, o.y() + k, o.x(), o.y() + size);
    s.quadTo(o.x() - k, o.y() + k, o.x() - size, o.y());
    s.quadTo(o.x() - k, o.y() - k, o.x(), o.y() - size);
    s.closeSubpath();
    fillPath(s, color);
  }
  void drawSparkles() const {
    drawSparkle({46, 34}, c.gold, 7);
    drawSparkle({192, 70}, at(c.gold, 0.7), 5.5);
    drawSparkle({34, 140}, at(c.brand, 0.5), 5);
  }
  // Here y is the top edge, not the middle, and the radius of half the height rounds the ends
  // fully. A call with x 96, y 74, width 66 and height 6 covers 96 to 162 across and 74 to 80
  // down. Without a colour it uses the palette's text line colour.
  void hline(double x, double y, double width, std::optional<QColor> color = std::nullopt, double h = 4) const {
    fillPath(rrect(x, y, x + width, y + h, h / 2), color.value_or(c.textLine));
  }
  // The point o is the middle of the head's lower edge. The head reaches 18 * s above it and the
  // body runs from 3 * s to 23 * s below, so the two never overlap and a translucent colour stays
  // even. At s = 1.25 and y = 74 the figure spans 51.5 to 102.75. The outline stays 2 wide at any
  // scale.
  void person(QPointF o, const QColor& color, double s, std::optional<QColor> outline = std::nullopt) const {
    QPainterPath head;
    head.addEllipse(QPointF(o.x(), o.y() - 9 * s), 9 * s, 9 * s);
    const QPainterPath body = topRounded(o.x() - 15 * s, o.y() + 3 * s, o.x() + 15 * s, o.y() + 23 * s, 14 * s);
    fillPath(head, color);
    fillPath(body, color);
    if (outline) {
      strokePath(head, *outline, 2);
      strokePath(body, *outline, 2);
    }
  }
  void card(double l, double t, double r, double b, double radius, bool shadow = true) const {
    // The shadow is the same box moved down by 3 and must be painted before the box. The shadow
    // and half of the outline fall outside the given edges.
    if (shadow) fillPath(rrect(l, t + 3, r, b + 3, radius), at(c.brand, 0.08));
    const QPainterPath box = rrect(l, t, r, b, radius);
    fillPath(box, c.surface);
    strokePath(box, c.outline, 2);
  }
  static QPainterPath molar(QPointF o, double s) {
    // Each row is one cubic curve: two control points, then the end point, as offsets from the
    // centre before scaling. A row starts where the one before it ended, and the last ends at
    // (-28, -18), the starting point, so the outline closes without a seam. Keep that chain when
    // changing a row.
    static const double seg[11][6] = {
        {-30, -30, -22, -36, -12, -35}, {-6, -34.5, -4, -31, 0, -31}, {4, -31, 6, -34.5, 12, -35},
        {22, -36, 30, -30, 28, -18},    {27, -8, 24, -2, 22, 6},      {21, 16, 22, 26, 16, 30},
        {11, 33, 8, 28, 7, 18},         {6, 10, -6, 10, -7, 18},      {-8, 28, -11, 33, -16, 30},
        {-22, 26, -21, 16, -22, 6},     {-24, -2, -27, -8, -28, -18}};
    auto pt = [&](double x, double y) { return QPointF(o.x() + x * s, o.y() + y * s); };
    QPainterPath path;
    path.moveTo(pt(-28, -18));
    for (const auto& g : seg) path.cubicTo(pt(g[0], g[1]), pt(g[2], g[3]), pt(g[4], g[5]));
    path.closeSubpath();
    return path;
  }
  // Shade, fill and stroke go down in that order. The palette's paper colour is opaque when the
  // surface is blended in as well as in plain white, so the dropped shade shows only where it
  // sticks out below the tooth.
  void tooth(const QPainterPath& outline, double drop, const QColor& strokeColor, double width) const {
    fillPath(outline.translated(0, drop), c.shade);
    fillPath(outline, c.paper);
    strokePath(outline, strokeColor, width);
  }
  void withOrigin(QPointF o, double rotation, const std::function<void()>& draw) const {
    // Translating before rotating makes o the pivot, so draw can use coordinates around (0, 0). A
    // positive angle turns clockwise on screen, since y runs down. The save and restore pair keeps
    // the turn from reaching what the scene draws next.
    p.save();
    p.translate(o);
    p.rotate(deg(rotation));
    draw();
    p.restore();
  }
  // A dashed outline: dashes `dash` long starting every `period` along the path.
  void dashed(const QPainterPath& path, const QColor& color, double width, double dash, double period) const {
    // Dashes are measured along the path, so they bend round corners. With dash 5 and period 9
    // they cover 0 to 5, 9 to 14 and so on, with gaps of 4. The last one is cut at the path's end.
    // The period must be above zero, or the loop would not finish.
    const double length = path.length();
    for (double start = 0; start <= length; start += period) {
      const double end = std::min(length, start + dash);
      QPainterPath piece;
      const int steps = 6;
      for (int i = 0; i <= steps; ++i) {
        // Each dash is approximated by six straight pieces. The length goes through
        // percentAtLength because a path's percentage is not proportional to its length where
        // there are curves.
        const QPointF pt = path.pointAtPercent(path.percentAtLength(start + (end - start) * i / steps));
        if (i == 0) piece.moveTo(pt);
        else piece.lineTo(pt);
      }
      strokePath(piece, color, width, false);
    }
  }

  // Both are references, so the painter and the palette must outlive the scene. The helpers can be
  // const and still paint, because const does not extend to the object a reference names.
  QPainter& p;
  const IllustrationPalette& c;
};

void treatmentPlan(const Scene& s) {
  const auto& c = s.c;
  // The tilt of -0.07 radians is about 4 degrees anticlockwise. Everything inside is placed around
  // the board's centre, so the clip and the rows turn with it.
  s.withOrigin({88, 92}, -0.07, [&] {
    const QPainterPath board = Scene::rrect(-46, -60, 46, 60, 12);
    s.fillPath(board.translated(0, 3), at(c.brand, 0.1));
    s.fillPath(board, c.surface);
    s.strokePath(board, c.outline, 2);
    s.fillPath(Scene::rrect(-16, -68, 16, -52, 6), c.brand);
    // Each y is the middle of a row, and the marks and bars are offset from it. A done row gets a
    // filled disc with a tick and a bar 48 long; the open one gets a ring and a fainter bar 36
    // long.
    for (auto [y, done] : {std::pair{-28.0, true}, {-2.0, true}, {24.0, false}}) {
      if (done) {
        s.fillCircle({-28, y}, 8, c.brand);
        s.polyline({{-31.6, y + 0.2}, {-29, y + 3}, {-24, y - 3}}, c.surface, 2.2);
      } else {
        s.strokeCircle({-28, y}, 8, c.textLine, 2);
      }
      s.fillPath(Scene::rrect(-14, y - 2.5, done ? 34 : 22, y + 2.5, 3), done ? c.textLine : at(c.textLine, 0.5));
    }
  });
  s.tooth(Scene::molar({152, 122}, 1), 3, at(c.brand, 0.65), 2.5);
  QPainterPath shine;
  // The angles come to a start of -189 degrees and a sweep of -63, which is a clockwise arc on the
  // upper left of a circle of radius 12. Without arcMoveTo on the same rectangle, arcTo would
  // first draw a line from the path's origin to the arc.
  shine.arcMoveTo(QRectF(QPointF(130, 96), QPointF(154, 120)), -deg(1.05 * M_PI));
  shine.arcTo(QRectF(QPointF(130, 96), QPointF(154, 120)), -deg(1.05 * M_PI), -deg(0.35 * M_PI));
  s.strokePath(shine, at(c.brand, 0.35), 3);
  s.drawSparkle({58, 30}, c.gold, 8);
  s.drawSparkle({196, 66}, at(c.gold, 0.7), 6);
  s.drawSparkle({38, 138}, at(c.brand, 0.5), 5);
}

void supplies(const Scene& s) {
  const auto& c = s.c;
  const QPainterPath bottle = Scene::rrect(138, 52, 168, 118, 9);
  s.fillPath(bottle, c.surface);
  s.strokePath(bottle, c.outline, 2);
  s.fillPath(Scene::rrect(146, 42, 160, 54, 3), c.brand);
  s.fillPath(Scene::rrect(144, 74, 162, 100, 4), c.shade);
  const QPainterPath box = Scene::rrect(52, 74, 132, 148, 10);
  s.fillPath(box.translated(0, 3), at(c.brand, 0.1));
  s.fillPath(box, c.surface);
  s.strokePath(box, c.outline, 2);
  s.line({52, 92}, {132, 92}, c.outline, 2);
  s.fillPath(Scene::rrect(80, 74, 104, 92, 3), at(c.textLine, 0.35));
  // The two bars share the centre (92, 120), on the box's middle line, since the box runs from 52
  // to 132. Move them together with the tape above, which is centred on 92 too.
  s.fillPath(Scene::rrect(86, 104, 98, 136, 3), c.brand);
  s.fillPath(Scene::rrect(76, 114, 108, 126, 3), c.brand);
  // Painted last of the solid shapes, because it overlaps the right side of the large box and the
  // foot of the bottle.
  const QPainterPath small = Scene::rrect(120, 112, 176, 152, 8);
  s.fillPath(small, c.surface);
  s.strokePath(small, c.outline, 2);
  s.line({148, 112}, {148, 152}, c.outline, 2);
  s.drawSparkle({56, 40}, c.gold, 8);
  s.drawSparkle({184, 84}, at(c.gold, 0.7), 6);
  s.drawSparkle({40, 120}, at(c.brand, 0.5), 5);
}

void patients(const Scene& s) {
  const auto& c = s.c;
  s.card(40, 52, 180, 128, 14);
  s.person({72, 78}, c.brandSoft, 1.15);
  s.hline(96, 74, 66, at(c.ink, 0.55), 6);
  s.hline(96, 88, 48);
  s.hline(96, 100, 34, c.faint);
  // The disc sits over the card's top right corner, so it must follow the card. The plus is drawn
  // in the canvas colour and looks cut out of it.
  s.fillCircle({168, 56}, 15, c.brand);
  s.line({168, 49}, {168, 63}, c.canvas, 3);
  s.line({161, 56}, {175, 56}, c.canvas, 3);
  s.drawSparkles();
}

void selectPatient(const Scene& s) {
  const auto& c = s.c;
  // The frame lies 8 outside the card on all four sides. Change both rectangles together to keep
  // that margin even.
  s.strokePath(Scene::rrect(52, 40, 168, 132, 18), at(c.brand, 0.35), 2.4);
  s.card(60, 48, 160, 124, 14);
  s.person({110, 74}, c.brandSoft, 1.25, at(c.brand, 0.55));
  s.hline(84, 104, 52, c.textLine, 5);
  // The first point, (150, 108), is the pointer's tip. It is painted after the card and figure so
  // that it lies over them.
  const QPainterPath pointer =
      Scene::poly({{150, 108}, {150, 140}, {158, 132}, {164, 144}, {170, 141}, {164, 129}, {174, 128}});
  s.fillPath(pointer, c.ink);
  s.strokePath(pointer, c.canvas, 1.5);
  s.drawSparkles();
}

void noResults(const Scene& s) {
  const auto& c = s.c;
  s.card(44, 44, 162, 136, 14);
  const double widths[] = {70, 54, 62, 40};
  for (int i = 0; i < 4; ++i) s.hline(60, 62 + 16 * i, widths[i], c.faint, 5);
  // The lens is filled before its rim is drawn, so the card's edge and the end of the third line
  // do not run through it in full strength.
  s.fillCircle({140, 104}, 26, c.surface);
  s.strokeCircle({140, 104}, 26, c.brand, 4);
  // The handle begins about 26.9 from the lens centre, inside the rim's band of 24 to 28, so no
  // gap shows between the two.
  s.line({159, 123}, {178, 142}, c.brand, 6);
  s.hline(130, 101, 20, c.textLine, 5);
  s.drawSparkles();
}

void waitlist(const Scene& s) {
  const auto& c = s.c;
  s.card(70, 40, 154, 70, 8);
  s.hline(80, 52, 40, c.textLine, 5);
  s.fillCircle({140, 55}, 6, c.brandSoft);
  // This card overlaps the first by 8 in height and is painted second, which puts it in front.
  s.card(62, 62, 158, 92, 8);
  s.hline(74, 74, 46, c.textLine, 5);
  s.fillCircle({146, 77}, 6, c.brandSoft);
  const QPainterPath tray =
      Scene::poly({{44, 96}, {60, 96}, {70, 112}, {150, 112}, {160, 96}, {176, 96}, {176, 140}, {44, 140}});
  s.fillPath(tray.translated(0, 3), at(c.brand, 0.08));
  s.fillPath(tray, c.surface);
  s.strokePath(tray, c.outline, 2);
  // Recolours the floor of the tray's dip. It follows the outline stroke and is slightly wider,
  // 2.4 against 2, so it covers that stretch.
  s.line({70, 112}, {150, 112}, c.brand, 2.4);
  s.drawSparkles();
}

void family(const Scene& s) {
  const auto& c = s.c;
  const QPainterPath roof = Scene::poly({{58, 78}, {110, 44}, {162, 78}});
  s.fillPath(roof, c.brandSoft);
  s.strokePath(roof, c.brand, 2.4);
  // The larger figure's head reaches up to 73.5, above the roof's lower edge at 78, so the roof
  // has to be painted first.
  s.person({96, 96}, c.brand, 1.25);
  s.person({128, 108}, at(c.gold, 0.9), 0.85);
  QPainterPath heart;
  // Starts at the lower tip, climbs the left side to the notch at (116, 88) and comes back down
  // the right side to the tip.
  heart.moveTo(116, 97);
  heart.cubicTo(110, 90, 113, 84, 116, 88);
  heart.cubicTo(119, 84, 122, 90, 116, 97);
  heart.closeSubpath();
  s.fillPath(heart, c.gold);
  s.drawSparkles();
}

void team(const Scene& s) {
  const auto& c = s.c;
  s.person({138, 92}, c.brandSoft, 1.2);
  // The front figure follows the one behind, as their bodies overlap. The canvas disc then
  // separates the plus from the figure, which has the same brand colour.
  s.person({92, 100}, c.brand, 1.35);
  s.fillCircle({92, 104}, 9, c.canvas);
  s.line({92, 99}, {92, 109}, c.brand, 2.6);
  s.line({87, 104}, {97, 104}, c.brand, 2.6);
  s.drawSparkles();
}

void devices(const Scene& s) {
  const auto& c = s.c;
  s.card(48, 52, 152, 118, 8);
  s.fillPath(Scene::rrect(58, 62, 142, 108, 4), c.brandSoft);
  const QPainterPath base = Scene::poly({{38, 122}, {162, 122}, {152, 132}, {48, 132}});
  s.fillPath(base, c.surface);
  s.strokePath(base, c.outline, 2);
  s.polyline({{90, 86}, {98, 94}, {112, 78}}, c.brand, 4);
  // Painted after the base, whose right end at 162 reaches behind this card's left edge at 140.
  s.card(140, 92, 174, 148, 8);
  s.hline(148, 138, 18, c.faint, 4);
  s.drawSparkles();
}

void schedule(const Scene& s) {
  const auto& c = s.c;
  s.card(44, 44, 176, 140, 12);
  // Uses the card's own left, top and right edges and its radius of 12, so the band follows the
  // rounded corners. Changing the card means changing this too.
  s.fillPath(Scene::topRounded(44, 44, 176, 64, 12), c.brand);
  s.fillPath(Scene::rrect(66, 38, 72, 50, 3), at(c.ink, 0.5));
  s.fillPath(Scene::rrect(148, 38, 154, 50, 3), at(c.ink, 0.5));
  s.fillPath(Scene::rrect(58, 78, 104, 94, 4), c.brandSoft);
  // The outline is about 125 long, so dashes start at 0, 9 and so on up to 117, fourteen in all.
  // The gap left where the ends meet is about 3, close to the usual 4.
  s.dashed(Scene::rrect(112, 78, 162, 94, 4), c.gold, 2.2, 5, 9);
  s.hline(58, 106, 40, c.faint, 6);
  s.hline(112, 106, 50, c.faint, 6);
  // The clock face is filled first because the clock overlaps the right end of the bar beside it.
  s.fillCircle({160, 118}, 15, c.surface);
  s.strokeCircle({160, 118}, 15, c.brand, 2.4);
  s.line({160, 118}, {160, 110}, c.brand, 2.4);
  s.line({160, 118}, {166, 121}, c.brand, 2.4);
  s.drawSparkles();
}

void allClear(const Scene& s) {
  const auto& c = s.c;
  s.card(46, 46, 162, 136, 14);
  for (double y : {68.0, 90.0, 112.0}) {
    s.fillCircle({64, y}, 6, c.brandSoft);
    s.polyline({{61, y}, {63.5, y + 2.5}, {67.5, y - 2.5}}, c.brand, 2);
    s.hline(78, y - 2.5, 66, c.textLine, 5);
  }
  s.fillCircle({150, 122}, 22, c.brand);
  // The ring in the canvas colour sets the disc off from the card and from the last row, whose bar
  // runs under it.
  s.strokeCircle({150, 122}, 22, c.canvas, 2);
  s.polyline({{139, 122}, {147, 130}, {162, 113}}, c.canvas, 4);
  s.drawSparkle({52, 34}, c.gold, 8);
  s.drawSparkle({184, 60}, at(c.gold, 0.7), 6);
}

void reminders(const Scene& s) {
  const auto& c = s.c;
  QPainterPath moon;
  // With the odd-even rule the area inside both circles counts twice and stays empty, and only the
  // parts belonging to one circle are filled. The winding rule would fill the overlap as well.
  moon.setFillRule(Qt::OddEvenFill);
  moon.addEllipse(QRectF(QPointF(140, 44), QPointF(180, 84)));
  moon.addEllipse(QRectF(QPointF(150, 40), QPointF(190, 80)));
  s.fillPath(moon, at(c.gold, 0.5));
  QPainterPath bell;
  bell.moveTo(78, 120);
  bell.cubicTo(78, 92, 82, 74, 110, 74);
  bell.cubicTo(138, 74, 142, 92, 142, 120);
  bell.closeSubpath();
  s.fillPath(bell, c.surface);
  s.strokePath(bell, c.outline, 2.4);
  // The bar starts 2 above the bell's lower edge and is wider on both sides, so it covers the
  // outline stroke there.
  s.fillPath(Scene::rrect(70, 118, 150, 128, 5), c.brand);
  s.fillCircle({110, 138}, 7, c.brand);
  s.fillCircle({110, 68}, 5, c.brand);
  s.drawSparkles();
}

void birthdays(const Scene& s) {
  const auto& c = s.c;
  s.fillPath(Scene::rrect(52, 130, 168, 138, 4), at(c.textLine, 0.5));
  const QPainterPath cake = Scene::topRounded(62, 96, 158, 132, 8);
  s.fillPath(cake, c.surface);
  s.strokePath(cake, c.outline, 2);
  // Three scallops along the lower side, closed by a straight top at 96. The first two have
  // control points at 112 but dip only to 109, since such a curve covers three quarters of the
  // distance from 100.
  QPainterPath icing;
  icing.moveTo(62, 100);
  icing.cubicTo(74, 112, 86, 112, 98, 100);
  icing.cubicTo(110, 112, 122, 112, 134, 100);
  icing.cubicTo(146, 112, 152, 108, 158, 100);
  icing.lineTo(158, 96);
  icing.lineTo(62, 96);
  icing.closeSubpath();
  s.fillPath(icing, c.brandSoft);
  s.fillPath(Scene::rrect(106, 70, 114, 96, 2), c.brand);
  // The flame reaches down to 69, one unit above the candle's top at 70. Move the two together.
  s.drawSparkle({110, 62}, c.gold, 7);
  s.fillCircle({84, 114}, 2.4, c.gold);
  s.fillCircle({120, 118}, 2.4, c.brand);
  s.fillCircle({138, 112}, 2.4, c.gold);
  s.drawSparkle({40, 60}, at(c.gold, 0.7), 6);
  s.drawSparkle({180, 90}, at(c.brand, 0.5), 5);
}

void toothChart(const Scene& s) {
  const auto& c = s.c;
  s.tooth(Scene::molar({104, 92}, 1.35), 3, at(c.brand, 0.7), 2.6);
  // The three rings share one centre. As the radius grows by 8 each time, the opacity halves and
  // the line gets thinner, which makes them fade outward.
  s.strokeCircle({128, 78}, 10, c.brand, 3);
  s.strokeCircle({128, 78}, 18, at(c.brand, 0.5), 2.4);
  s.strokeCircle({128, 78}, 26, at(c.brand, 0.25), 2);
  s.fillCircle({128, 78}, 4, c.brand);
  s.drawSparkles();
}

void notes(const Scene& s) {
  const auto& c = s.c;
  s.card(50, 40, 158, 144, 12);
  s.hline(64, 58, 52, c.brand, 6);
  const double widths[] = {80, 80, 60, 70};
  for (int i = 0; i < 4; ++i) s.hline(64, 76 + 14 * i, widths[i], c.faint, 4);
  // The pencil is drawn upright and then turned about 52 degrees clockwise. Its tip at (0, 26)
  // lands near (130, 112) on the page. The gold end is painted after the body because it covers
  // the top 8 units of it.
  s.withOrigin({150, 96}, 0.9, [&] {
    s.fillPath(Scene::rrect(-6, -34, 6, 14, 4), c.brand);
    s.fillPath(Scene::poly({{-6, 14}, {6, 14}, {0, 26}}), c.ink);
    s.fillPath(Scene::rrect(-6, -34, 6, -26, 3), c.gold);
  });
  s.drawSparkles();
}

void consent(const Scene& s) {
  const auto& c = s.c;
  s.card(54, 38, 154, 146, 12);
  s.hline(68, 56, 44, c.brand, 6);
  s.hline(68, 72, 72, c.faint, 4);
  s.hline(68, 84, 72, c.faint, 4);
  s.hline(68, 96, 54, c.faint, 4);
  // One open chain of curves, each starting where the last ended. It is stroked only; a fill would
  // close it with a straight edge.
  QPainterPath signature;
  signature.moveTo(70, 120);
  signature.cubicTo(78, 110, 82, 128, 92, 118);
  signature.cubicTo(98, 112, 100, 124, 110, 116);
  signature.cubicTo(116, 111, 120, 120, 128, 116);
  s.strokePath(signature, c.brand, 2.6);
  s.line({68, 128}, {140, 128}, c.textLine, 2);
  // After a turn of about 40 degrees clockwise, the pen's tip at (0, 16) falls near (118, 124),
  // between the signature and the line below it.
  s.withOrigin({128, 112}, 0.7, [&] {
    s.fillPath(Scene::rrect(-4, -22, 4, 8, 3), c.ink);
    s.fillPath(Scene::poly({{-4, 8}, {4, 8}, {0, 16}}), c.gold);
  });
  s.drawSparkles();
}

void prescriptions(const Scene& s) {
  const auto& c = s.c;
  s.card(48, 40, 148, 146, 12);
  s.line({66, 60}, {66, 74}, c.brand, 4);
  s.line({59, 67}, {73, 67}, c.brand, 4);
  s.hline(84, 60, 46, c.faint);
  s.hline(84, 71, 40, c.faint);
  s.hline(64, 92, 68, c.faint);
  s.hline(64, 104, 68, c.faint);
  s.hline(64, 116, 46, c.faint);
  s.withOrigin({140, 122}, -0.7, [&] {
    const QPainterPath pill = Scene::rrect(-26, -12, 26, 12, 12);
    s.fillPath(pill, c.surface);
    QPainterPath half;
    half.addRect(QRectF(0, -12, 26, 24));
    // Cutting the rectangle with the pill's shape keeps the rounded end; filling the rectangle
    // alone would leave square corners outside the outline. The outline and the dividing line
    // follow, so that the fills do not cover them.
    s.fillPath(half.intersected(pill), c.brandSoft);
    s.strokePath(pill, c.brand, 2.4);
    s.line({0, -12}, {0, 12}, c.brand, 2.4);
  });
  s.drawSparkles();
}

void documents(const Scene& s) {
  const auto& c = s.c;
  const QPainterPath back = Scene::poly({{44, 70}, {44, 138}, {176, 138}, {176, 62}, {96, 62}, {86, 70}});
  s.fillPath(back.translated(0, 3), at(c.brand, 0.1));
  s.fillPath(back, c.brandSoft);
  s.strokePath(back, c.brand, 2.2);
  // The paper goes between the folder's back and its front. The front begins at 92, just below the
  // last text line, which ends at 90, and hides the rest of the sheet. Moving the lines down would
  // put them behind it.
  s.card(74, 48, 146, 114, 8, false);
  s.hline(84, 62, 50, c.faint);
  s.hline(84, 74, 50, c.faint);
  s.hline(84, 86, 34, c.faint);
  s.fillPath(Scene::poly({{44, 92}, {58, 132}, {176, 132}, {176, 92}}), c.brand);
  s.drawSparkles();
}

void timeline(const Scene& s) {
  const auto& c = s.c;
  s.fillPath(Scene::rrect(64, 46, 68, 136, 2), at(c.brand, 0.5));
  for (double y : {56.0, 91.0, 126.0}) {
    // The exact comparison works because y is copied from the same literal in the list. Change
    // both if the first row moves, or no row is marked as current.
    const bool current = y == 56.0;
    if (current) {
      s.fillCircle({66, y}, 8, c.brand);
    } else {
      // The rail was painted first and runs through every dot's centre, so the hollow ones need a
      // fill before their ring.
      s.fillCircle({66, y}, 8, c.surface);
      s.strokeCircle({66, y}, 8, c.brand, 2.4);
    }
    s.card(86, y - 12, 164, y + 12, 7, false);
    s.hline(96, y - 5, 40, current ? c.textLine : c.faint, 4);
    s.hline(96, y + 3, 56, c.faint, 3);
  }
  s.drawSparkles();
}

void communication(const Scene& s) {
  const auto& c = s.c;
  s.fillPath(Scene::rrect(96, 52, 174, 102, 16), c.brandSoft);
  s.fillPath(Scene::poly({{150, 100}, {150, 116}, {136, 100}}), c.brandSoft);
  const QPainterPath front = Scene::rrect(46, 74, 132, 130, 16);
  // The front bubble overlaps the rear one and must follow it. Its tail begins at 128, 2 above the
  // bubble's lower edge, so the two shapes meet without a gap.
  s.fillPath(front.translated(0, 3), at(c.brand, 0.08));
  s.fillPath(front, c.surface);
  s.strokePath(front, c.outline, 2.2);
  const QPainterPath tail = Scene::poly({{62, 128}, {62, 144}, {78, 128}});
  s.fillPath(tail, c.surface);
  s.strokePath(tail, c.outline, 2.2);
  s.hline(60, 90, 58, c.textLine, 5);
  s.hline(60, 104, 44, c.faint, 5);
  s.drawSparkles();
}

void imaging(const Scene& s) {
  const auto& c = s.c;
  const QPainterPath film = Scene::rrect(52, 46, 168, 138, 10);
  s.fillPath(film.translated(0, 3), at(c.brand, 0.1));
  s.fillPath(film, c.film);
  s.strokePath(film, c.brand, 2.2);
  s.p.save();
  // The clip keeps the tooth and the gold line within the film's rounded outline; the line's round
  // caps would otherwise stick out by 1 on each side. It must be undone before the sparkles, which
  // lie outside the film.
  s.p.setClipPath(film);
  const QPainterPath tooth = Scene::molar({110, 96}, 1.15);
  s.fillPath(tooth, at(c.onFilm, 0.85));
  s.strokePath(tooth, c.onFilm, 1.5);
  s.line({52, 74}, {168, 74}, at(c.gold, 0.8), 2);
  s.p.restore();
  // The two signs point from each corner toward the middle, so one body draws all four marks. For
  // the corner (162, 52) with -1 and 1, the strokes run left to 152 and down to 62.
  for (auto [x, y, dx, dy] :
       {std::tuple{58.0, 52.0, 1, 1}, {162.0, 52.0, -1, 1}, {58.0, 132.0, 1, -1}, {162.0, 132.0, -1, -1}}) {
    s.line({x, y}, {x + 10 * dx, y}, c.gold, 2.4);
    s.line({x, y}, {x, y + 10 * dy}, c.gold, 2.4);
  }
  s.drawSparkles();
}

void aiAnalysis(const Scene& s) {
  const auto& c = s.c;
  s.card(50, 44, 154, 144, 12);
  s.hline(64, 60, 44, c.brand, 6);
  const double widths[] = {76, 76, 54, 62};
  for (int i = 0; i < 4; ++i) s.hline(64, 78 + 12 * i, widths[i], c.faint);
  // The large sparkle spans 126 to 166 and crosses the card's right edge at 154, so it comes after
  // the card. This scene places its own sparkles instead of the shared set.
  s.drawSparkle({146, 118}, c.brand, 20);
  s.drawSparkle({168, 96}, c.gold, 9);
  s.drawSparkle({158, 138}, at(c.gold, 0.8), 6);
  s.drawSparkle({44, 52}, at(c.gold, 0.7), 7);
}

void ledger(const Scene& s) {
  const auto& c = s.c;
  s.card(46, 42, 162, 142, 12);
  s.fillPath(Scene::topRounded(46, 42, 162, 60, 12), c.brandSoft);
  for (double y : {72.0, 90.0, 108.0}) {
    s.hline(58, y, 54, c.faint, 5);
    s.fillPath(Scene::rrect(124, y - 1, 150, y + 6, 3), c.textLine);
  }
  s.line({46, 122}, {162, 122}, c.outline, 1.5);
  // The coin covers the right end of the line above it and part of the last amount, so it is
  // painted after the table.
  s.fillCircle({150, 128}, 20, c.gold);
  s.strokeCircle({150, 128}, 20, c.goldDeep, 2.4);
  s.strokeCircle({150, 128}, 13, at(c.goldDeep, 0.7), 2);
  s.drawSparkles();
}

void labCases(const Scene& s) {
  const auto& c = s.c;
  QPainterPath crown;
  crown.moveTo(74, 108);
  crown.cubicTo(72, 86, 80, 74, 90, 76);
  crown.cubicTo(96, 77, 96, 84, 102, 84);
  crown.cubicTo(108, 84, 108, 77, 114, 76);
  crown.cubicTo(124, 74, 132, 86, 130, 108);
  crown.closeSubpath();
  s.tooth(crown, 2, at(c.brand, 0.7), 2.4);
  QPainterPath flask;
  flask.moveTo(138, 78);
  flask.lineTo(138, 96);
  flask.lineTo(126, 118);
  flask.cubicTo(124, 122, 127, 126, 132, 126);
  flask.lineTo(156, 126);
  flask.cubicTo(161, 126, 164, 122, 162, 118);
  flask.lineTo(150, 96);
  flask.lineTo(150, 78);
  flask.closeSubpath();
  s.fillPath(flask, c.surface);
  s.strokePath(flask, c.outline, 2.2);
  s.line({134, 78}, {154, 78}, c.brand, 3);
  // The liquid is kept inside the flask by its own coordinates, not by a clip. At y = 112 the
  // flask's walls are near 129.3 and 158.7, and the liquid runs from 131 to 157. Reshaping the
  // flask means adjusting these points too.
  QPainterPath liquid;
  liquid.moveTo(131, 112);
  liquid.lineTo(157, 112);
  liquid.lineTo(150, 122);
  liquid.cubicTo(148, 124, 140, 124, 138, 122);
  liquid.closeSubpath();
  s.fillPath(liquid, c.brandSoft);
  // The tray comes last because it covers part of the flask's base.
  const QPainterPath tray = Scene::rrect(58, 122, 150, 138, 6);
  s.fillPath(tray, c.surface);
  s.strokePath(tray, c.outline, 2.2);
  s.drawSparkles();
}

void audit(const Scene& s) {
  const auto& c = s.c;
  s.card(46, 42, 154, 146, 12);
  for (double y : {60.0, 78.0, 96.0, 114.0}) {
    s.fillCircle({62, y}, 3.4, at(c.brand, 0.7));
    s.fillPath(Scene::rrect(74, y - 2, 136, y + 2, 2), c.faint);
  }
  // The shield overlaps the right ends of the rows, so it follows them. The thin canvas outline
  // keeps its edge apart from the card, and the tick uses the same colour.
  QPainterPath shield;
  shield.moveTo(150, 86);
  shield.lineTo(150, 112);
  shield.cubicTo(150, 128, 138, 136, 128, 140);
  shield.cubicTo(118, 136, 106, 128, 106, 112);
  shield.lineTo(106, 86);
  shield.lineTo(128, 78);
  shield.closeSubpath();
  s.fillPath(shield.translated(0, 2), at(c.brand, 0.1));
  s.fillPath(shield, c.brand);
  s.strokePath(shield, c.canvas, 1.5);
  s.polyline({{118, 108}, {125, 115}, {139, 100}}, c.canvas, 3.4);
  s.drawSparkles();
}

void reports(const Scene& s) {
  const auto& c = s.c;
  s.card(46, 44, 174, 140, 12);
  s.line({64, 60}, {64, 122}, c.faint, 2);
  s.line({64, 122}, {156, 122}, c.faint, 2);
  // The bars all end on the axis at 122, so a smaller top means a taller bar: the tops 100, 84, 94
  // and 72 give heights of 22, 38, 28 and 50. Each is 12 wide with 8 between neighbours.
  for (auto [left, top, color] :
       {std::tuple{76.0, 100.0, c.brandSoft}, {96.0, 84.0, c.brand}, {116.0, 94.0, c.brandSoft}, {136.0, 72.0, c.gold}})
    s.fillPath(Scene::topRounded(left, top, left + 12, 122, 3), color);
  s.fillCircle({141, 68}, 4, c.goldDeep);
  s.drawSparkles();
}

void bookingLink(const Scene& s) {
  const auto& c = s.c;
  s.card(56, 42, 148, 134, 12);
  const QColor ink = at(c.ink, 0.85);
  // Three corner squares, each 26 wide with a solid centre 10 wide, set in by 8 on every side.
  for (auto [x, y] : {std::pair{70.0, 56.0}, {120.0, 56.0}, {70.0, 106.0}}) {
    s.strokePath(Scene::rrect(x, y, x + 26, y + 26, 5), ink, 3.4);
    s.fillPath(Scene::rrect(x + 8, y + 8, x + 18, y + 18, 2), ink);
  }
  // The small cells fill the remaining corner on a grid with steps of 12, which leaves gaps of 4
  // between cells 8 wide. The disc painted next covers some of them.
  for (auto [x, y] : {std::pair{112.0, 96.0},
                      {124.0, 96.0},
                      {136.0, 96.0},
                      {112.0, 108.0},
                      {136.0, 108.0},
                      {112.0, 120.0},
                      {124.0, 120.0}})
    s.fillPath(Scene::rrect(x, y, x + 8, y + 8, 2), ink);
  s.fillCircle({150, 120}, 16, c.brand);
  s.line({144, 120}, {156, 120}, c.canvas, 3);
  s.line({151, 115}, {157, 120}, c.canvas, 3);
  s.line({151, 125}, {157, 120}, c.canvas, 3);
  s.drawSparkles();
}

void errorScene(const Scene& s) {
  const auto& c = s.c;
  QPainterPath cloud;
  cloud.moveTo(66, 118);
  cloud.cubicTo(48, 118, 46, 96, 62, 92);
  cloud.cubicTo(60, 72, 92, 66, 100, 84);
  cloud.cubicTo(112, 74, 136, 80, 134, 96);
  cloud.cubicTo(154, 94, 158, 118, 140, 118);
  cloud.closeSubpath();
  s.fillPath(cloud.translated(0, 3), at(c.brand, 0.08));
  s.fillPath(cloud, c.surface);
  s.strokePath(cloud, c.outline, 2.4);
  // The same line is drawn twice: 5 wide as a base, then 3 wide in the strike colour, which leaves
  // an edge of 1 on each side. Keep the end points the same in both calls.
  s.line({70, 76}, {132, 126}, c.textLine, 5);
  s.line({70, 76}, {132, 126}, at(c.strike, 0.85), 3);
  s.drawSparkle({46, 44}, at(c.gold, 0.6), 6);
  s.drawSparkle({178, 120}, at(c.brand, 0.4), 5);
}

}  // namespace

// Derives the drawing colours from the theme. The translucent tints take a higher alpha in the
// dark theme, for example 0.18 instead of 0.09 for the backdrop, while the solid colours are
// passed on as they are.
IllustrationPalette IllustrationPalette::of(const OrvaneColors& o, bool dark) {
  IllustrationPalette c;
  c.blob = at(o.brand, dark ? 0.18 : 0.09);
  c.blobDot = at(o.warn, dark ? 0.20 : 0.13);
  c.surface = o.surface;
  c.outline = at(o.ink, dark ? 0.42 : 0.24);
  c.brand = o.brand;
  c.gold = o.warn;
  c.textLine = at(o.inkMuted, dark ? 0.65 : 0.5);
  c.ink = o.ink;
  c.brandSoft = at(o.brand, dark ? 0.24 : 0.13);
  c.goldDeep = o.warnDeep;
  c.strike = o.dangerDeep;
  c.canvas = o.canvas;
  c.faint = at(o.inkFaint, dark ? 0.55 : 0.38);
  c.film = o.railBg;
  c.onFilm = o.onRail;
  // In the dark theme the white is blended into the surface instead of being left translucent,
  // because a tooth's fill has to hide the shade painted under it.
  c.paper = dark ? over(at(Qt::white, 0.85), o.surface) : QColor(Qt::white);
  c.shade = at(o.brand, dark ? 0.30 : 0.14);
  return c;
}

void paintIllustration(QPainter& p, AppIllustrationKind kind, const IllustrationPalette& palette, QSizeF size) {
  using Paint = void (*)(const Scene&);
  // The kind's number is the index, so the entries must stand in the order of the enum. A new kind
  // needs its scene at the matching place. If the count grew without a new entry, the last slots
  // would be null and calling one would crash.
  static const Paint scenes[kAppIllustrationKindCount] = {
      treatmentPlan, supplies, patients,      selectPatient, noResults, waitlist,      family,
      team,          devices,  schedule,      allClear,      reminders, birthdays,     toothChart,
      notes,         consent,  prescriptions, documents,     timeline,  communication, imaging,
      aiAnalysis,    ledger,   labCases,      audit,         reports,   bookingLink,   errorScene};
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  // Width and height are scaled separately: 110 by 90 halves both, but a size of another
  // proportion stretches the picture. Pen widths scale too.
  p.scale(size.width() / 220.0, size.height() / 180.0);
  Scene scene(p, palette);
  // Every scene stands on the same backdrop.
  scene.drawBlob();
  // A number outside the table draws the error scene instead of reading past the array.
  const int index = int(kind);
  (index >= 0 && index < kAppIllustrationKindCount ? scenes[index] : errorScene)(scene);
  p.restore();
}

AppIllustration::AppIllustration(AppIllustrationKind kind, int width, QWidget* parent)
    : QWidget(parent), kind_(kind), width_(width) {
  // Needs width_, which the initialiser list has already set. A virtual call in a constructor runs
  // this class's own sizeHint, even for a subclass.
  setFixedSize(sizeHint());
  // Decorative: nothing for screen readers.
  setAccessibleName(QString());
  // Clicks pass through to whatever lies beneath the picture.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

// The factor is close to 180 / 220, the scenes' own proportion, and the result is rounded up: a
// width of 220 gives 180.4 and so a height of 181.
QSize AppIllustration::sizeHint() const { return QSize(width_, int(std::ceil(width_ * 0.82))); }

void AppIllustration::paintEvent(QPaintEvent*) {
  // The theme is looked up at each paint and the palette built anew, so a repaint is enough to
  // show changed colours.
  const auto theme = OrvaneThemeX::of(this);
  QPainter p(this);
  // The picture is the same in both reading directions.
  paintIllustration(p, kind_, IllustrationPalette::of(theme->colors(), theme->isDark()), paintedSize());
}

}  // namespace qiv
