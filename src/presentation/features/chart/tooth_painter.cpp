#include "presentation/features/chart/tooth_painter.h"

#include "domain/charting/dental_constants.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPainterPathStroker>
#include <QRgba64>
#include <QWidget>
#include <QtMath>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <tuple>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qiv {
namespace {

constexpr double kInsetRatio = 0.32;
constexpr double kCornerRadius = 8;
const QString kZoneOrder[] = {QStringLiteral("B"), QStringLiteral("L"), QStringLiteral("O"), QStringLiteral("M"),
                              QStringLiteral("D")};

QColor withAlpha(QColor c, double alpha) {
  c.setAlphaF(alpha);
  return c;
}

enum class Side { top, bottom, left, right, centre };

// The trapezoid of a side as the hit test sees it: its slanted sides run from
// the box corners at 45 degrees to the centre rectangle.
QPainterPath sidePath(Side side, QSizeF size) {
  const double w = size.width(), h = size.height(), k = kInsetRatio * w;
  QPainterPath p;
  switch (side) {
    case Side::top: p.addPolygon(QPolygonF{{0, 0}, {w, 0}, {w - k, k}, {k, k}}); break;
    case Side::bottom: p.addPolygon(QPolygonF{{0, h}, {w, h}, {w - k, h - k}, {k, h - k}}); break;
    case Side::left: p.addPolygon(QPolygonF{{0, 0}, {k, k}, {k, h - k}, {0, h}}); break;
    case Side::right: p.addPolygon(QPolygonF{{w, 0}, {w - k, k}, {w - k, h - k}, {w, h}}); break;
    case Side::centre: p.addRect(QRectF(QPointF(k, k), QPointF(w - k, h - k))); return p;
  }
  p.closeSubpath();
  return p;
}

// The part of a side's trapezoid inside the tooth's rounded outline, built
// from the outline itself: each slanted side meets its rounded corner at the
// corner arc's middle (45 degrees), and the zone follows the arc from there
// to its box edge. A boolean intersection of the trapezoid with the outline
// is not used: their shared straight edges make Qt's path clipping misjudge
// which side is inside, and a zone then spills out past the tooth in a wedge.
QPainterPath zoneArea(Side side, QSizeF size) {
  const double w = size.width(), h = size.height(), k = kInsetRatio * w;
  if (side == Side::centre) return sidePath(side, size);
  const double r = std::min({kCornerRadius, w / 2, h / 2});
  // The corner arcs' rectangles and the angle (Qt's, counter-clockwise from
  // 3 o'clock) of each corner's outer point.
  const QRectF topLeft(0, 0, 2 * r, 2 * r), topRight(w - 2 * r, 0, 2 * r, 2 * r);
  const QRectF bottomLeft(0, h - 2 * r, 2 * r, 2 * r), bottomRight(w - 2 * r, h - 2 * r, 2 * r, 2 * r);
  QPainterPath p;
  // Each zone is walked along the outline from one corner's middle to the
  // next (clockwise on screen), then back through the centre rectangle's corners.
  switch (side) {
    case Side::top:
      p.arcMoveTo(topLeft, 135);
      p.arcTo(topLeft, 135, -45);
      p.arcTo(topRight, 90, -45);
      p.lineTo(w - k, k);
      p.lineTo(k, k);
      break;
    case Side::right:
      p.arcMoveTo(topRight, 45);
      p.arcTo(topRight, 45, -45);
      p.arcTo(bottomRight, 0, -45);
      p.lineTo(w - k, h - k);
      p.lineTo(w - k, k);
      break;
    case Side::bottom:
      p.arcMoveTo(bottomRight, -45);
      p.arcTo(bottomRight, -45, -45);
      p.arcTo(bottomLeft, -90, -45);
      p.lineTo(k, h - k);
      p.lineTo(w - k, h - k);
      break;
    case Side::left:
      p.arcMoveTo(bottomLeft, -135);
      p.arcTo(bottomLeft, -135, -45);
      p.arcTo(topLeft, 180, -45);
      p.lineTo(k, k);
      p.lineTo(k, h - k);
      break;
    case Side::centre: break;
  }
  p.closeSubpath();
  return p;
}

Side sideOf(int fdi, const QString& surface) {
  const bool upper = ToothAnatomy::isUpper(fdi);
  const bool mirrored = ToothGeometry::mirrored(fdi);
  if (surface == u"B") return upper ? Side::top : Side::bottom;
  if (surface == u"L") return upper ? Side::bottom : Side::top;
  if (surface == u"M") return mirrored ? Side::right : Side::left;
  if (surface == u"D") return mirrored ? Side::left : Side::right;
  return Side::centre;
}

QPainterPath outlineOf(QSizeF size, double inset = 0) {
  QPainterPath r;
  const double radius = qMax(0.0, kCornerRadius - inset);
  r.addRoundedRect(QRectF(QPointF(0, 0), size).adjusted(inset, inset, -inset, -inset), radius, radius);
  return r;
}

// The shapes a zone is painted with depend only on its side and the box size,
// so they are built once per size and reused: painting then fills ready
// paths instead of clipping, which keeps a full chart well under a frame.
struct ZoneShapes {
  QPainterPath area;     // the zone inside the rounded outline
  QPainterPath stripes;  // its stripes
  QPainterPath border;   // its 1.6 inner border
};

void addStripes(QPainterPath& path, QSizeF size) {
  const double w = size.width(), h = size.height();
  for (double x = -h; x < w; x += 4) {
    path.moveTo(x, h);
    path.lineTo(x + h, 0);
  }
}

QPainterPath stroked(const QPainterPath& path, double width, Qt::PenCapStyle cap = Qt::SquareCap) {
  QPainterPathStroker stroker;
  stroker.setWidth(width);
  stroker.setCapStyle(cap);
  stroker.setJoinStyle(Qt::MiterJoin);
  return stroker.createStroke(path);
}

const ZoneShapes& shapesOf(Side side, QSizeF size) {
  thread_local std::map<std::tuple<int, double, double>, ZoneShapes> cache;
  const auto key = std::tuple{static_cast<int>(side), size.width(), size.height()};
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  ZoneShapes shapes;
  shapes.area = zoneArea(side, size);
  QPainterPath lines;
  addStripes(lines, size);
  shapes.stripes = stroked(lines, 1.4, Qt::FlatCap).intersected(shapes.area);
  shapes.border = stroked(shapes.area, 3.2).intersected(shapes.area);
  return cache.emplace(key, std::move(shapes)).first->second;
}

// The tooth's rounded outline inset on every side, and its stroke of a given
// width, cached per box size like the zone shapes.
const QPainterPath& outlineStroke(QSizeF size, double inset, double width) {
  thread_local std::map<std::tuple<double, double, double, double>, QPainterPath> cache;
  const auto key = std::tuple{size.width(), size.height(), inset, width};
  auto it = cache.find(key);
  if (it == cache.end()) it = cache.emplace(key, stroked(outlineOf(size, inset), width)).first;
  return it->second;
}

const QPainterPath& outlineArea(QSizeF size) {
  thread_local std::map<std::pair<double, double>, QPainterPath> cache;
  const auto key = std::pair{size.width(), size.height()};
  auto it = cache.find(key);
  if (it == cache.end()) it = cache.emplace(key, outlineOf(size)).first;
  return it->second;
}

struct InnerLines {
  QPainterPath zones;
  QPainterPath fissure;
};

const InnerLines& innerLinesOf(QSizeF size) {
  thread_local std::map<std::pair<double, double>, InnerLines> cache;
  const auto key = std::pair{size.width(), size.height()};
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  const double w = size.width(), h = size.height(), k = kInsetRatio * w;
  const double c = kCornerRadius * 0.29;  // where the rounded corner meets the diagonal
  QPainterPath zones;
  zones.addRect(QRectF(QPointF(k, k), QPointF(w - k, h - k)));
  for (const auto& [from, to] : {std::pair{QPointF(c, c), QPointF(k, k)},
                                 {QPointF(w - c, c), QPointF(w - k, k)},
                                 {QPointF(c, h - c), QPointF(k, h - k)},
                                 {QPointF(w - c, h - c), QPointF(w - k, h - k)}}) {
    zones.moveTo(from);
    zones.lineTo(to);
  }
  QPainterPath fissure;
  fissure.moveTo(w / 2, k);
  fissure.lineTo(w / 2, h - k);
  fissure.moveTo(k, h / 2);
  fissure.lineTo(w - k, h / 2);
  InnerLines lines{stroked(zones, 1.0), stroked(fissure, 1.0, Qt::FlatCap)};
  return cache.emplace(key, std::move(lines)).first->second;
}

// 45-degree stripes rising to the right, 4 apart, over the whole box.
void drawStripes(QPainter& p, QSizeF size, const QColor& color) {
  const double w = size.width(), h = size.height();
  p.setPen(QPen(color, 1.4));
  for (double x = -h; x < w; x += 4) p.drawLine(QPointF(x, h), QPointF(x + h, 0));
}

// A tooth is drawn as a list of layers: each one shape of the box, filled or
// stroked in one colour, in order. The shape alone decides which pixels a
// layer covers and how much, so its coverage can be kept apart from the colour.
enum class Shape : quint8 {
  outline,     // the rounded box (the base fill, the first ring's wash)
  zone,        // a zone's area; `param` is its side
  stripes,     // a zone's stripes
  border,      // a zone's inner border
  innerZones,  // the zone outlines inside the box
  fissure,     // the fissure cross of a molar or premolar
  edge,        // the box's outline; `param` 1 for a lost tooth's thinner one
  ring,        // `param`: the ring's number, from the outside in
  crossLine,   // `param`: the look (0 filled, 1 otherwise) * 2 + the diagonal
  crossDash,   // `param`: the diagonal * 256 + the dash's number
  gapLine,     // `param`: the diagonal of a lost tooth's thin cross
};

struct ShapeKey {
  Shape shape;
  int param = 0;
  friend auto operator<=>(const ShapeKey&, const ShapeKey&) = default;
};

struct Layer {
  ShapeKey key;
  QColor colour;
};

constexpr double kDash = 3, kDashStep = 5.5;

struct Diagonal {
  QPointF from, to;
};

// A cross's diagonals between `lo` and `hi` of the box: the first falling, the second rising.
Diagonal diagonalOf(QSizeF size, double lo, double hi, int which) {
  const double w = size.width(), h = size.height();
  if (which == 0) return {QPointF(lo * w, lo * h), QPointF(hi * w, hi * h)};
  return {QPointF(hi * w, lo * h), QPointF(lo * w, hi * h)};
}

// An extraction's cross, and the thinner one of a lost tooth.
Diagonal crossDiagonal(QSizeF size, int which) { return diagonalOf(size, 0.18, 0.82, which); }
Diagonal gapDiagonal(QSizeF size, int which) { return diagonalOf(size, 0.2, 0.8, which); }

double lengthOf(const Diagonal& d) { return std::hypot(d.to.x() - d.from.x(), d.to.y() - d.from.y()); }

QRectF drawLine(QPainter& p, const QColor& colour, double width, QPointF from, QPointF to) {
  QPen pen(colour, width);
  pen.setCapStyle(Qt::RoundCap);
  p.setPen(pen);
  p.drawLine(from, to);
  return QRectF(from, to).normalized().adjusted(-width / 2, -width / 2, width / 2, width / 2);
}

QRectF fill(QPainter& p, const QPainterPath& path, const QColor& colour) {
  p.fillPath(path, colour);
  return path.controlPointRect();
}

// Paints one layer's shape; returns a box (in the tooth's units) it stays in.
QRectF paintShape(QPainter& p, ShapeKey key, QSizeF size, const QColor& colour) {
  switch (key.shape) {
    case Shape::outline: return fill(p, outlineArea(size), colour);
    case Shape::zone: return fill(p, shapesOf(Side(key.param), size).area, colour);
    case Shape::stripes: return fill(p, shapesOf(Side(key.param), size).stripes, colour);
    case Shape::border: return fill(p, shapesOf(Side(key.param), size).border, colour);
    case Shape::innerZones: return fill(p, innerLinesOf(size).zones, colour);
    case Shape::fissure: return fill(p, innerLinesOf(size).fissure, colour);
    case Shape::edge: return fill(p, outlineStroke(size, 0, key.param ? 1.0 : 1.2), colour);
    case Shape::ring: return fill(p, outlineStroke(size, 1.2 + 3.4 * key.param, 2.4), colour);
    case Shape::crossLine: {
      const Diagonal d = crossDiagonal(size, key.param % 2);
      return drawLine(p, colour, key.param / 2 == 0 ? 2.8 : 1.6, d.from, d.to);
    }
    case Shape::crossDash: {
      const Diagonal d = crossDiagonal(size, key.param / 256);
      const double length = lengthOf(d), t = (key.param % 256) * kDashStep;
      const QPointF u = (d.to - d.from) / length;
      return drawLine(p, colour, 1.6, d.from + t * u, d.from + qMin(t + kDash, length) * u);
    }
    case Shape::gapLine: {
      const Diagonal d = gapDiagonal(size, key.param);
      return drawLine(p, colour, 1.6, d.from, d.to);
    }
  }
  return {};
}

void addCross(std::vector<Layer>& out, QSizeF size, const ToothCross& cross) {
  for (int which : {0, 1}) {
    if (cross.look != FindingLook::striped) {
      out.push_back({{Shape::crossLine, (cross.look == FindingLook::filled ? 0 : 2) + which}, cross.color});
      continue;
    }
    const double length = lengthOf(crossDiagonal(size, which));
    int dash = 0;
    for (double t = 0; t < length; t += kDashStep)
      out.push_back({{Shape::crossDash, which * 256 + dash++}, cross.color});
  }
}

void addRings(std::vector<Layer>& out, const std::vector<QColor>& rings) {
  for (size_t i = 0; i < rings.size(); ++i) {
    if (i == 0) out.push_back({{Shape::outline}, withAlpha(rings[i], 0.22)});
    out.push_back({{Shape::ring, int(i)}, rings[i]});
  }
}

std::vector<Layer> layersOf(QSizeF size, int fdi, const ToothPaintPlan& plan, const ToothColors& colors) {
  std::vector<Layer> out;
  const auto zones = [&](auto&& add) {
    if (plan.surfaces.empty()) return;
    for (const QString& code : kZoneOrder) {
      const SurfacePaint paint = plan.surface(code);
      if (!paint.isEmpty()) add(int(sideOf(fdi, code)), paint);
    }
  };
  const auto fills = [&] {
    zones([&](int side, const SurfacePaint& s) {
      if (s.fill) out.push_back({{Shape::zone, side}, *s.fill});
    });
  };
  const auto stripes = [&] {
    zones([&](int side, const SurfacePaint& s) {
      if (s.flagged) out.push_back({{Shape::stripes, side}, *s.flagged});
    });
  };
  const auto proposed = [&] {
    zones([&](int side, const SurfacePaint& s) {
      if (!s.proposed) return;
      out.push_back({{Shape::zone, side}, *s.proposedWash()});
      out.push_back({{Shape::border, side}, *s.proposed});
    });
  };
  if (!plan.showsGap) {
    out.push_back({{Shape::outline}, colors.base});
    fills();
    // The zone outlines inside the tooth (the centre and the four slanted
    // sides; the box edges lie under the tooth's own outline) and the fissure
    // cross of a molar or premolar, each one ready path.
    out.push_back({{Shape::innerZones}, withAlpha(colors.outline, 0.6)});
    const ToothType type = ToothGeometry::typeOf(fdi);
    if (type == ToothType::molar || type == ToothType::premolar)
      out.push_back({{Shape::fissure}, withAlpha(colors.outline, 0.35)});
    stripes();
    out.push_back({{Shape::edge}, colors.outline});
    proposed();
    addRings(out, plan.rings);
    if (plan.cross) addCross(out, size, *plan.cross);
  } else {
    fills();
    stripes();
    proposed();
    out.push_back({{Shape::edge, 1}, withAlpha(colors.outline, 0.35)});
    for (int which : {0, 1}) out.push_back({{Shape::gapLine, which}, withAlpha(colors.outline, 0.8)});
    addRings(out, plan.rings);
  }
  return out;
}

// Qt's product of a colour channel and an 8-bit coverage, four channels at once.
inline uint byteMul(uint x, uint a) {
  quint64 t = ((quint64(x) | (quint64(x) << 24)) & 0x00ff00ff00ff00ffULL) * a;
  t = (t + ((t >> 8) & 0x00ff00ff00ff00ffULL) + 0x0080008000800080ULL) >> 8;
  t &= 0x00ff00ff00ff00ffULL;
  return uint(t) | uint(t >> 24);
}

// One shape's coverage in a picture: 8-bit, cropped to the pixels it touches.
struct Coverage {
  QImage mask;  // Format_Alpha8
  QPoint at;
};

// Shapes are rasterised by the painter itself in opaque white, so a pixel's
// alpha is exactly the coverage the painter blends a colour with. An opaque
// fill of an ARGB32 image is blended on the painting thread; a translucent
// one, or any fill of an 8-bit image, is handed to Qt's global thread pool in
// pieces when it has many spans, and the painter waits for them. One scratch
// picture serves all of a tooth's new shapes, cleared after each.
class Rasteriser {
 public:
  Rasteriser(QSize pixels, QPointF origin, QPointF scale) : scratch_(pixels, QImage::Format_ARGB32_Premultiplied) {
    scratch_.fill(0);
    painter_.begin(&scratch_);
    painter_.setRenderHint(QPainter::Antialiasing);
    painter_.setBrush(Qt::NoBrush);
    // White is opaque, so Source blends as SourceOver would, and clears too.
    painter_.setCompositionMode(QPainter::CompositionMode_Source);
    painter_.translate(origin);
    painter_.scale(scale.x(), scale.y());
  }

  Coverage operator()(ShapeKey shape, QSizeF size) {
    // Anti-aliasing reaches a pixel past the shape's box.
    const QRect touched = painter_.transform()
                              .mapRect(paintShape(painter_, shape, size, Qt::white))
                              .toAlignedRect()
                              .adjusted(-1, -1, 1, 1)
                              .intersected(scratch_.rect());
    if (touched.isEmpty()) return {};
    Coverage out{QImage(touched.size(), QImage::Format_Alpha8), touched.topLeft()};
    const int width = touched.width();
    for (int y = 0; y < touched.height(); ++y) {
      const QRgb* from = reinterpret_cast<const QRgb*>(scratch_.constScanLine(touched.top() + y)) + touched.left();
      uchar* to = out.mask.scanLine(y);
      for (int x = 0; x < width; ++x) to[x] = uchar(qAlpha(from[x]));
    }
    painter_.save();
    painter_.resetTransform();
    painter_.fillRect(touched, Qt::transparent);
    painter_.restore();
    return out;
  }

 private:
  QImage scratch_;
  QPainter painter_;
};

struct CoverageKey {
  ShapeKey shape;
  double width, height, scaleX, scaleY, originX, originY;
  int pixelsX, pixelsY;
  friend auto operator<=>(const CoverageKey&, const CoverageKey&) = default;
};

// A picture's shapes are kept per box size, scale and origin; a zoom or a
// resize brings new ones, so past a bound the kept ones are dropped.
class Coverages {
 public:
  // The coverage of each layer, in order; rasterises those not kept.
  std::vector<const Coverage*> of(const std::vector<Layer>& layers, QSize pixels, QPointF origin, QPointF scale,
                                  QSizeF size) {
    std::vector<const Coverage*> out;
    out.reserve(layers.size());
    std::optional<Rasteriser> rasterise;
    for (const Layer& layer : layers) {
      const CoverageKey key{layer.key,  size.width(), size.height(),  scale.x(),      scale.y(),
                            origin.x(), origin.y(),   pixels.width(), pixels.height()};
      auto it = kept_.find(key);
      if (it == kept_.end()) {
        if (!rasterise) rasterise.emplace(pixels, origin, scale);
        Coverage made = (*rasterise)(layer.key, size);
        bytes_ += made.mask.sizeInBytes();
        it = kept_.emplace(key, std::move(made)).first;
      }
      out.push_back(&it->second);
    }
    return out;
  }
  // Called between pictures, never while one holds coverages.
  void trim() {
    if (bytes_ <= kMaxBytes) return;
    kept_.clear();
    bytes_ = 0;
  }

 private:
  static constexpr qsizetype kMaxBytes = 24 << 20;
  std::map<CoverageKey, Coverage> kept_;
  qsizetype bytes_ = 0;
};

// `colour` (premultiplied) blended over the picture through a coverage with
// the painter's own arithmetic for a solid fill: the coverage scales the
// colour, which goes over the pixel. Exact for every coverage from 0 to 255
// (0 leaves the pixel, 255 an opaque colour replaces it), so four pixels at a
// time take the same steps.
void blend(QImage& picture, const Coverage& c, uint colour) {
  const int width = c.mask.width(), height = c.mask.height();
  const uint alpha = qAlpha(colour);
  for (int y = 0; y < height; ++y) {
    const uchar* m = c.mask.constScanLine(y);
    uint* d = reinterpret_cast<uint*>(picture.scanLine(c.at.y() + y)) + c.at.x();
    int x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(0x80), full = _mm_set1_epi16(255);
    const __m128i colour16 = _mm_unpacklo_epi8(_mm_set1_epi32(int(colour)), zero);
    const auto mul = [&](__m128i a, __m128i b) {
      const __m128i t = _mm_mullo_epi16(a, b);
      return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), half), 8);
    };
    const auto over = [&](__m128i k, __m128i dest) {
      const __m128i s = mul(colour16, k);
      const __m128i sa = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xff), 0xff);
      return _mm_add_epi16(s, mul(dest, _mm_sub_epi16(full, sa)));
    };
    for (; x + 4 <= width; x += 4) {
      int k4;
      std::memcpy(&k4, m + x, 4);
      if (!k4) continue;
      __m128i k = _mm_cvtsi32_si128(k4);
      k = _mm_unpacklo_epi8(k, k);
      k = _mm_unpacklo_epi16(k, k);  // each coverage on its pixel's four bytes
      const __m128i dest = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + x));
      const __m128i low = over(_mm_unpacklo_epi8(k, zero), _mm_unpacklo_epi8(dest, zero));
      const __m128i high = over(_mm_unpackhi_epi8(k, zero), _mm_unpackhi_epi8(dest, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), _mm_packus_epi16(low, high));
    }
#endif
    for (; x < width; ++x) {
      const uint k = m[x];
      if (!k) continue;
      if (k == 255 && alpha == 255) {
        d[x] = colour;
        continue;
      }
      const uint s = k == 255 ? colour : byteMul(colour, k);
      d[x] = s + byteMul(d[x], 255 - qAlpha(s));
    }
  }
}

}  // namespace

ToothType ToothGeometry::typeOf(int fdi) {
  const int u = fdi % 10;
  if (u <= 2) return ToothType::incisor;
  if (u == 3) return ToothType::canine;
  if (u >= 6 || ToothAnatomy::isPrimary(fdi)) return ToothType::molar;
  return ToothType::premolar;
}

double ToothGeometry::widthFor(int fdi) {
  switch (typeOf(fdi)) {
    case ToothType::incisor: return 32;
    case ToothType::canine: return 36;
    case ToothType::premolar: return 40;
    case ToothType::molar: return 46;
  }
  return 46;
}

bool ToothGeometry::mirrored(int fdi) { return ToothAnatomy::isRight(fdi); }

QString ToothGeometry::surfaceAt(int fdi, QPointF point, QSizeF size) {
  const double w = size.width(), h = size.height(), k = kInsetRatio * w;
  const double x = point.x(), y = point.y();
  if (k <= x && x <= w - k && k <= y && y <= h - k) return QStringLiteral("O");
  const double distances[] = {y, h - y, x, w - x};
  int nearest = 0;
  for (int i = 1; i < 4; ++i)
    if (distances[i] < distances[nearest]) nearest = i;
  const bool upper = ToothAnatomy::isUpper(fdi);
  const bool mirror = mirrored(fdi);
  switch (nearest) {
    case 0: return upper ? QStringLiteral("B") : QStringLiteral("L");
    case 1: return upper ? QStringLiteral("L") : QStringLiteral("B");
    case 2: return mirror ? QStringLiteral("D") : QStringLiteral("M");
    default: return mirror ? QStringLiteral("M") : QStringLiteral("D");
  }
}

QPainterPath ToothGeometry::zone(int fdi, const QString& surface, QSizeF size) {
  return zoneArea(sideOf(fdi, surface), size);
}

void paintTooth(QPainter& p, QSizeF size, int fdi, const ToothPaintPlan& plan, const ToothColors& colors) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(Qt::NoBrush);
  for (const Layer& layer : layersOf(size, fdi, plan, colors)) paintShape(p, layer.key, size, layer.colour);
  p.restore();
}

void drawToothInto(QImage& picture, QPointF origin, QPointF scale, QSizeF size, int fdi, const ToothPaintPlan& plan,
                   const ToothColors& colors) {
  Q_ASSERT(picture.format() == QImage::Format_ARGB32_Premultiplied);
  // Painting happens on the thread that owns the painter; each keeps its own.
  thread_local Coverages kept;
  kept.trim();
  const std::vector<Layer> layers = layersOf(size, fdi, plan, colors);
  const std::vector<const Coverage*> coverages = kept.of(layers, picture.size(), origin, scale, size);
  for (size_t i = 0; i < layers.size(); ++i)
    // The painter's premultiplied form of the colour: 16 bits a channel, then 8.
    if (!coverages[i]->mask.isNull()) blend(picture, *coverages[i], qPremultiply(layers[i].colour.rgba64()).toArgb32());
}

void fillTranslucent(QPainter& p, const QPainterPath& path, const QColor& colour) {
  const QTransform t = p.deviceTransform();
  const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
  const bool raster = p.paintEngine() && p.paintEngine()->type() == QPaintEngine::Raster;
  if (colour.alpha() == 255 || !raster || p.compositionMode() != QPainter::CompositionMode_SourceOver ||
      p.opacity() != 1) {
    p.fillPath(path, colour);
    return;
  }
  // Whole pixels apart from the painter's own transform, so the coverage is
  // the painter's own; its blit adds the same premultiplied colour per pixel
  // as the fill would.
  const QRect box = t.mapRect(path.controlPointRect()).toAlignedRect().adjusted(-1, -1, 1, 1);
  if (box.isEmpty()) return;
  QImage layer(box.size(), QImage::Format_ARGB32_Premultiplied);
  layer.fill(0);
  {
    QPainter q(&layer);
    q.setRenderHint(QPainter::Antialiasing, p.testRenderHint(QPainter::Antialiasing));
    q.setTransform(t * QTransform::fromTranslate(-box.x(), -box.y()));
    q.fillPath(path, Qt::white);
  }
  const uint premultiplied = qPremultiply(colour.rgba64()).toArgb32();
  for (int y = 0; y < layer.height(); ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(layer.scanLine(y));
    for (int x = 0; x < layer.width(); ++x) {
      const uint k = qAlpha(row[x]);
      row[x] = k == 255 ? premultiplied : k ? byteMul(premultiplied, k) : 0;
    }
  }
  layer.setDevicePixelRatio(dpr);
  p.save();
  p.resetTransform();
  p.drawImage(QPointF(box.topLeft()) / dpr, layer);
  p.restore();
}

QSizeF markerDotsSize(int count) { return count <= 0 ? QSizeF(0, 6) : QSizeF(6 * count + 2 * (count - 1), 6); }

void paintMarkerDots(QPainter& p, const std::vector<ToothMarker>& markers, const QColor& background) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  for (size_t i = 0; i < markers.size(); ++i) {
    const ToothMarker& m = markers[i];
    const QPointF c(3 + 8.0 * i, 3);
    p.setPen(Qt::NoPen);
    if (m.look == FindingLook::filled) {
      p.setBrush(m.color);
      p.drawEllipse(c, 3, 3);
      continue;
    }
    p.setBrush(background);
    p.drawEllipse(c, 2.3, 2.3);
    if (m.look == FindingLook::striped) {
      p.save();
      p.setClipRect(QRectF(c.x() - 3, 0, 3, 6), Qt::IntersectClip);
      p.setBrush(m.color);
      p.drawEllipse(c, 3, 3);
      p.restore();
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(m.color, 1.4));
    p.drawEllipse(c, 2.3, 2.3);
  }
  p.restore();
}

void paintFindingSwatch(QPainter& p, QSizeF size, const QColor& color, const std::optional<QString>& status,
                        bool circle) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box(QPointF(0, 0), size);
  QPainterPath shape;
  if (circle) shape.addEllipse(box);
  else shape.addRoundedRect(box, 3, 3);
  switch (findingLook(status)) {
    case FindingLook::filled: p.fillPath(shape, withAlpha(color, establishedAlpha(status))); break;
    case FindingLook::outlined:
      p.fillPath(shape, withAlpha(color, 0.22));
      p.setClipPath(shape, Qt::IntersectClip);
      p.strokePath(shape, QPen(color, 3.2));
      break;
    case FindingLook::striped:
      p.save();
      p.setClipPath(shape, Qt::IntersectClip);
      drawStripes(p, size, color);
      p.restore();
      p.strokePath(shape, QPen(color, 1.0));
      break;
  }
  p.restore();
}

namespace {

class FindingSwatch : public QWidget {
 public:
  FindingSwatch(QColor color, QString status) : color_(std::move(color)), status_(std::move(status)) {
    setFixedSize(20, 20);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    paintFindingSwatch(p, size(), color_, status_, true);
  }

 private:
  QColor color_;
  QString status_;
};

}  // namespace

QWidget* findingSwatch(const QColor& color, const QString& status) { return new FindingSwatch(color, status); }

QString toothSemanticsLabel(bool fa, const QString& label, const std::vector<ClinicalRecord>& findings, int fdi,
                            const ToothPaintPlan* plan) {
  const ToothPaintPlan own = plan ? ToothPaintPlan{} : ToothPaintPlan::of(fdi, findings);
  const ToothPaintPlan& shown = plan ? *plan : own;
  const QString head = fa ? QStringLiteral("دندان ") + label + QStringLiteral("، ") + toothName(true, fdi)
                          : QStringLiteral("Tooth ") + label + QStringLiteral(", ") + toothName(false, fdi);
  if (shown.records.empty()) return head;
  const QString join = fa ? QStringLiteral("، ") : QStringLiteral(", ");
  QStringList texts;
  for (const ClinicalRecord& r : shown.records) {
    QStringList parts{conditionLabel(fa, r.conditionCode)};
    if (!ToothChart::isWholeToothRecord(r)) parts << surfaceLabel(fa, fdi, r.surfaceId);
    parts << ToothStatusVisuals::label(fa, r.status);
    texts << parts.join(join);
  }
  return head + QStringLiteral(". ") + texts.join(QStringLiteral(". "));
}

}  // namespace qiv
