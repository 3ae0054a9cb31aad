/*
 * Draws the KPI tiles and the row that holds them, either as separate cards or as one strip with
 * hairlines. Data enters through OrvaneKpiStrip::setTiles, which matches the number of tiles to
 * the data, hands each tile its entry and then measures all of them to give their headers one
 * common arrangement and height. That order matters, because the measuring reads the label and
 * delta the tile has just stored. Each tile passes its optional parts to small painting widgets
 * and hides those without data. A click on a tile with a route travels back up as a signal.
 */
#include "presentation/features/home/orvane/kpi_tiles.h"

#include "core/utils/app_date.h"
#include "core/utils/money_context.h"
#include "uikit/components/fit_text.h"
#include "uikit/components/themed_label.h"
#include "uikit/fields/text_direction.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace qiv {

namespace {

constexpr double kBarHeight = 6;
// Serves both as the fixed width of a card tile and as the base of the header width in
// relayoutHeaders, so the two stay in step.
constexpr int kCardWidth = 152;

// A band without a case here is painted like the current one.
QColor bandColor(const OrvaneColors& c, AgingBand band) {
  switch (band) {
    case AgingBand::current: return c.agingCurrent;
    case AgingBand::d30: return c.agingD30;
    case AgingBand::d60: return c.agingD60;
    case AgingBand::d90plus: return c.agingD90plus;
  }
  return c.agingCurrent;
}

// Corners rounded only on the given sides.
QPainterPath sideRounded(const QRectF& r, double radius, bool left, bool right) {
  // Walks the outline clockwise from the top left. Qt measures arc angles counter-clockwise from
  // three o'clock, so each corner sweeps by -90: the top right one starts at 90 and ends at 0. For
  // a rectangle 100 by 6 with radius 3, its arc lies in the 6 by 6 square at x 94.
  QPainterPath path;
  // A square side has radius 0; its arcs are skipped and the straight lines meet in the corner
  // itself.
  const double lr = left ? radius : 0;
  const double rr = right ? radius : 0;
  path.moveTo(r.left() + lr, r.top());
  path.lineTo(r.right() - rr, r.top());
  if (rr > 0) path.arcTo(QRectF(r.right() - 2 * rr, r.top(), 2 * rr, 2 * rr), 90, -90);
  path.lineTo(r.right(), r.bottom() - rr);
  if (rr > 0) path.arcTo(QRectF(r.right() - 2 * rr, r.bottom() - 2 * rr, 2 * rr, 2 * rr), 0, -90);
  path.lineTo(r.left() + lr, r.bottom());
  if (lr > 0) path.arcTo(QRectF(r.left(), r.bottom() - 2 * lr, 2 * lr, 2 * lr), 270, -90);
  path.lineTo(r.left(), r.top() + lr);
  if (lr > 0) path.arcTo(QRectF(r.left(), r.top(), 2 * lr, 2 * lr), 180, -90);
  path.closeSubpath();
  return path;
}

}  // namespace

// Without aging the whole total becomes one current segment, even when it is zero or negative;
// agingBarRects then returns no rectangles and the bar shows its empty track. With aging, bands
// that are not above zero are dropped and the rest keep their order: 500, 0, 300 and 200 give
// current 500, d60 300 and d90plus 200.
QList<AgingSegment> resolveAgingSegments(const ArAging& aging) {
  if (!aging.aged) return {{AgingBand::current, aging.total.toReal()}};
  QList<AgingSegment> out;
  const std::pair<AgingBand, Money> bands[] = {{AgingBand::current, aging.buckets.current},
                                               {AgingBand::d30, aging.buckets.days31to60},
                                               {AgingBand::d60, aging.buckets.days61to90},
                                               {AgingBand::d90plus, aging.buckets.over90}};
  for (const auto& [band, amount] : bands)
    if (amount.toReal() > 0) out.append({band, amount.toReal()});
  return out;
}

// Shares the width in proportion to the values, with 2 px gaps between neighbours. Values 1, 1, 2
// on a width of 104 leave 100 after two gaps, so the widths are 25, 25 and 50 at x 0, 27 and 54;
// right to left they stand at 79, 52 and 0. A negative value counts as zero but still yields a
// rectangle, so a result that is not empty matches the input index by index.
QList<QRectF> agingBarRects(const QList<double>& values, const QSizeF& size, bool rightToLeft) {
  double total = 0;
  for (double v : values) total += std::max(0.0, v);
  // Also keeps the division below from meeting a zero total.
  if (values.isEmpty() || total <= 0) return {};
  const double width = size.width();
  // When the gaps alone need more than the width, the result is 0 and the rectangles have no
  // width. The width itself must not be negative, as std::clamp needs its lower bound to be at
  // most the upper.
  const double usable = std::clamp(width - (values.size() - 1) * 2.0, 0.0, width);
  QList<QRectF> out;
  double cursor = 0;
  for (double v : values) {
    const double w = std::max(0.0, v) / total * usable;
    const double x = rightToLeft ? width - cursor - w : cursor;
    out.append(QRectF(x, 0, w, size.height()));
    cursor += w + 2;
  }
  return out;
}

OrvaneDeltaPill::OrvaneDeltaPill(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("kpi:delta"));
  // Maximum lets the pill shrink below its size hint but not grow past it; when it shrinks,
  // paintEvent elides the text.
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

void OrvaneDeltaPill::setDelta(bool up, const QString& text) {
  up_ = up;
  text_ = text;
  // The size hint depends on the text, so the layout has to ask for it again; a repaint alone
  // would keep the old width.
  updateGeometry();
  update();
}

// The 33 px match paintEvent: 24 before the text (8 of margin and the 16 px arrow box), 7 after it
// and 2 to spare. A text 40.3 px wide gives 41 + 33 = 74, and the painter then has 74 - 31 = 43 px
// for it. Change these numbers together. The height leaves room for the arrow even when the font
// is lower than 16 px.
QSize OrvaneDeltaPill::sizeHint() const {
  const QFontMetricsF fm(OrvaneThemeX::font(this, &OrvaneText::chip));
  // Rounded up, and a pixel over: a width rounded down made the painter cut a text that fitted.
  return {int(std::ceil(fm.horizontalAdvance(text_))) + 33, std::max(int(std::ceil(fm.height())), 16) + 4};
}

void OrvaneDeltaPill::paintEvent(QPaintEvent*) {
  const OrvaneColors c = OrvaneThemeX::mc(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor fill = up_ ? c.upTint : c.downTint;
  const QColor ink = up_ ? c.upInk : c.downInk;
  QPainterPath pill;
  pill.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
  p.fillPath(pill, fill);
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const QRectF arrow(rtl ? width() - 8 - 16 : 8, (height() - 16) / 2.0, 16, 16);
  // The points are in the coordinates of the 16 px arrow box and are moved into place afterwards.
  // Both triangles are symmetric about x 8, so they need no mirroring from right to left.
  QPolygonF tri = up_ ? QPolygonF({QPointF(8, 4), QPointF(13, 11), QPointF(3, 11)})
                      : QPolygonF({QPointF(3, 5), QPointF(13, 5), QPointF(8, 12)});
  tri.translate(arrow.topLeft());
  p.setPen(Qt::NoPen);
  p.setBrush(ink);
  p.drawPolygon(tri);
  p.setPen(ink);
  p.setFont(OrvaneThemeX::font(this, &OrvaneText::chip));
  // AlignLeading is resolved against the painter's direction, so this makes the text start beside
  // the arrow in both directions.
  p.setLayoutDirection(layoutDirection());
  const QRect text = rtl ? QRect(8, 0, width() - 31, height()) : QRect(24, 0, width() - 31, height());
  p.drawText(text, Qt::AlignVCenter | Qt::AlignLeading, elidedAtItsEnd(QFontMetrics(p.font()), text_, text.width()));
}

OrvaneSparkline::OrvaneSparkline(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("kpi:sparkline"));
  setFixedHeight(24);
}

void OrvaneSparkline::setValues(QList<double> values) {
  if (values == values_) return;
  values_ = std::move(values);
  update();
}

void OrvaneSparkline::paintEvent(QPaintEvent*) {
  const double w = width(), h = height();
  if (values_.isEmpty() || w <= 0 || h <= 0) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor brand = OrvaneThemeX::mc(this).brand;
  // A single value has no line to draw and would divide by n - 1 = 0 below, so it becomes a dot as
  // wide as the line.
  if (values_.size() == 1) {
    p.setPen(Qt::NoPen);
    p.setBrush(brand);
    p.drawEllipse(QPointF(w / 2, h / 2), 1, 1);
    return;
  }
  const auto [lo, hi] = std::minmax_element(values_.begin(), values_.end());
  QPainterPath line;
  const qsizetype n = values_.size();
  for (qsizetype j = 0; j < n; ++j) {
    // Equal values would divide by zero, so a flat series runs at half height.
    const double t = *hi != *lo ? (values_[j] - *lo) / (*hi - *lo) : 0.5;
    // Points stay 1 px inside the widget because the 2 px pen is centred on the path. Values 10,
    // 20, 15 on 102 by 24 give the points (1, 23), (51, 1) and (101, 12); y is turned over since
    // it grows downwards.
    const double x = (w - 2) / double(n - 1) * double(j) + 1;
    const double y = (1 - t) * (h - 2) + 1;
    if (j == 0) line.moveTo(x, y);
    else line.lineTo(x, y);
  }
  p.setPen(QPen(brand, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(line);
}

OrvaneAgingBar::OrvaneAgingBar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("kpi:aging"));
  setFixedHeight(int(kBarHeight));
}

void OrvaneAgingBar::setAging(const ArAging& aging) {
  if (aging == aging_) return;
  aging_ = aging;
  update();
}

void OrvaneAgingBar::paintEvent(QPaintEvent*) {
  const OrvaneColors c = OrvaneThemeX::mc(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QList<AgingSegment> segments = resolveAgingSegments(aging_);
  QList<double> values;
  for (const AgingSegment& s : segments) values.append(s.value);
  const QList<QRectF> rects = agingBarRects(values, QSizeF(size()), layoutDirection() == Qt::RightToLeft);
  const double radius = height() / 2.0;
  // No rectangles means there is no positive amount to share out, so the empty track is drawn.
  if (rects.isEmpty()) {
    QPainterPath track;
    track.addRoundedRect(QRectF(rect()), radius, radius);
    p.fillPath(track, c.surfaceSunken);
    return;
  }
  // The outer ends are found by position and not by index, because from right to left the first
  // segment stands on the right. The exact comparison below holds since both ends are taken from
  // these same rectangles. A lone segment is rounded on both sides.
  double leftmost = rects.front().left(), rightmost = rects.front().right();
  for (const QRectF& r : rects) {
    leftmost = std::min(leftmost, r.left());
    rightmost = std::max(rightmost, r.right());
  }
  for (qsizetype i = 0; i < rects.size(); ++i) {
    const QRectF& r = rects[i];
    if (r.width() <= 0) continue;
    // The rectangles were built from the segments in order, so the same index gives the band of
    // each.
    p.fillPath(sideRounded(r, radius, r.left() == leftmost, r.right() == rightmost), bandColor(c, segments[i].band));
  }
}

OrvaneKpiTile::OrvaneKpiTile(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("kpi:tile"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  header_ = new QWidget(this);
  // The label and the figure are scaled down to fit, never cut: a narrow
  // Persian tile would otherwise lose the end of its label.
  label_ = new FitText(QString(), &OrvaneText::kpiLabel, &OrvaneColors::inkMuted, header_);
  label_->setObjectName(QStringLiteral("kpi:label"));
  delta_ = new OrvaneDeltaPill(header_);
  column->addWidget(header_);
  column->addSpacing(6);
  value_ = new FitText(QString(), &OrvaneText::kpiValue, &OrvaneColors::ink, this);
  value_->setObjectName(QStringLiteral("kpi:value"));
  column->addWidget(value_);
  caption_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted, this);
  caption_->setObjectName(QStringLiteral("kpi:caption"));
  caption_->setElided(true);
  column->addSpacing(4);
  column->addWidget(caption_);
  sparkline_ = new OrvaneSparkline(this);
  aging_ = new OrvaneAgingBar(this);
  column->addSpacing(8);
  column->addWidget(sparkline_);
  column->addWidget(aging_);
  // Takes up spare height, so the contents of a taller tile stay at its top.
  column->addStretch(1);
  // The label and delta have no layout until this call, which therefore has to come after both are
  // created.
  setHeader(false, 0);
}

void OrvaneKpiTile::setData(const OrvaneKpiTileData& data) {
  data_ = data;
  setCursor(data.route ? Qt::PointingHandCursor : Qt::ArrowCursor);
  refresh();
}

// Measures the upper-case text because that is what refresh shows. The pill's width depends on the
// delta passed on by refresh, so setData must run first. Without a delta the second value is
// empty, so a hidden pill's old text does not count.
std::pair<int, std::optional<int>> OrvaneKpiTile::headerWidths() const {
  const QFontMetrics fm(OrvaneThemeX::font(this, &OrvaneText::kpiLabel));
  const int label = fm.horizontalAdvance(data_.label.toUpper());
  if (!data_.delta) return {label, std::nullopt};
  return {label, delta_->sizeHint().width()};
}

int OrvaneKpiTile::headerLineHeight() const {
  const int label = label_->sizeHint().height();
  return data_.delta ? std::max(label, delta_->sizeHint().height()) : label;
}

void OrvaneKpiTile::setHeader(bool stacked, int height) {
  stacked_ = stacked;
  // A widget accepts a new layout only when it has none. Deleting a layout leaves its widgets
  // alone, so the label and the pill live on as children of the header and are placed again below.
  delete header_->layout();
  // Each header line is at least the strip's header height, its content
  // centred in it: side by side, the label takes the free width and the
  // delta stands at the end; stacked, the delta has a line of its own under
  // the label (left empty without a delta) so every value of the strip
  // stands at one height.
  auto lineOf = [height](QBoxLayout* line) {
    line->setContentsMargins(0, 0, 0, 0);
    // A strut sets the least size across the box's direction, here the height of a horizontal
    // line.
    line->addStrut(height);
    return line;
  };
  if (!stacked) {
    QBoxLayout* line = lineOf(new QHBoxLayout(header_));
    line->setSpacing(8);
    line->addWidget(label_, 1, Qt::AlignVCenter | Qt::AlignLeading);
    line->addWidget(delta_, 0, Qt::AlignVCenter);
    return;
  }
  auto* column = new QVBoxLayout(header_);
  column->setContentsMargins(0, 0, 0, 0);
  // The 4 px between the lines as a spacer: a layout's spacing is skipped
  // next to a line left empty.
  column->setSpacing(0);
  // These two lines have no parent yet; addLayout hands them to the column, which deletes them
  // together with itself at the next call.
  QBoxLayout* first = lineOf(new QHBoxLayout);
  first->addWidget(label_, 1, Qt::AlignVCenter | Qt::AlignLeading);
  QBoxLayout* second = lineOf(new QHBoxLayout);
  second->addWidget(delta_, 0, Qt::AlignVCenter | Qt::AlignLeading);
  second->addStretch(1);
  column->addLayout(first);
  column->addSpacing(4);
  column->addLayout(second);
}

void OrvaneKpiTile::refresh() {
  const bool fa = AppDate::isFa(this);
  label_->setText(data_.label.toUpper());
  // A hidden part takes no room in its layout and keeps its last data, so visibility is set on
  // each refresh before new data is passed on.
  delta_->setVisible(data_.delta.has_value());
  if (data_.delta) delta_->setDelta(data_.delta->first, data_.delta->second);
  value_->setText(MoneyContext(fa).localDigits(data_.value));
  caption_->setVisible(data_.caption.has_value());
  caption_->setText(data_.caption.value_or(QString()));
  sparkline_->setVisible(data_.sparkline.has_value());
  if (data_.sparkline) sparkline_->setValues(*data_.sparkline);
  aging_->setVisible(data_.aging.has_value());
  if (data_.aging) aging_->setAging(*data_.aging);
}

void OrvaneKpiTile::mouseReleaseEvent(QMouseEvent* event) {
  QWidget::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && data_.route)
    Q_EMIT tapped(*data_.route);
}

void OrvaneKpiTile::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The figure's digits follow the language, so the stored data is shown again when the locale
  // changes.
  if (event->type() == QEvent::LocaleChange) refresh();
}

OrvaneKpiStrip::OrvaneKpiStrip(bool cards, QWidget* parent) : QWidget(parent), cards_(cards) {
  setObjectName(cards ? QStringLiteral("home:kpiRail") : QStringLiteral("home:kpiStrip"));
  row_ = new QHBoxLayout(this);
  row_->setContentsMargins(0, 0, 0, 0);
  // The strip leaves exactly 1 px between tiles, which paintEvent fills with the hairline.
  row_->setSpacing(cards ? 9 : 1);
}

// Existing tiles are reused and surplus ones deleted from the end; deleting a widget also takes it
// out of the layout.
void OrvaneKpiStrip::setTiles(const QList<OrvaneKpiTileData>& tiles) {
  while (tiles_.size() > tiles.size()) delete tiles_.takeLast();
  while (tiles_.size() < tiles.size()) {
    auto* tile = new OrvaneKpiTile(this);
    // The tile's inner margin: 13 by 11 in a card, 18 by 12 in the strip.
    tile->setContentsMargins(cards_ ? QMargins(13, 11, 13, 11) : QMargins(18, 12, 18, 12));
    if (cards_) tile->setFixedWidth(kCardWidth);
    connect(tile, &OrvaneKpiTile::tapped, this, &OrvaneKpiStrip::tileTapped);
    row_->addWidget(tile, cards_ ? 0 : 1);
    tiles_.append(tile);
  }
  for (qsizetype i = 0; i < tiles.size(); ++i) tiles_[i]->setData(tiles[i]);
  if (cards_) row_->addStretch(0);
  // Has to follow setData, as the label and pill widths come from the data just set.
  relayoutHeaders();
  update();
}

void OrvaneKpiStrip::relayoutHeaders() {
  // Also keeps the division by n below from meeting zero.
  if (tiles_.isEmpty()) return;
  const int n = int(tiles_.size());
  // Subtracts the side margins given in setTiles: 13 + 13 in a card, 18 + 18 in the strip. Change
  // them together. It works from the strip's own width because newly added tiles may not have been
  // laid out yet. A strip of 800 px with four tiles gives (800 - 3) / 4 - 36 = 163.
  const int headerWidth = cards_ ? kCardWidth - 26 : (width() - (n - 1)) / n - 36;
  // One height for every header line of the strip: its tallest label or delta.
  int height = 0;
  bool stacked = false;
  for (OrvaneKpiTile* tile : tiles_) {
    height = std::max(height, tile->headerLineHeight());
    const auto [label, pill] = tile->headerWidths();
    // One tile that does not fit stacks the headers of all. With 163 px, a label of 100 and a pill
    // of 60 need 168 with the gap of 8, so the strip stacks. A tile without a delta never causes
    // it.
    if (pill && label + 8 + *pill > headerWidth) stacked = true;
  }
  stacked_ = stacked;
  for (OrvaneKpiTile* tile : tiles_) tile->setHeader(stacked, height);
}

void OrvaneKpiStrip::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The header width of the strip follows its own width, so a resize can switch between side by
  // side and stacked.
  relayoutHeaders();
}

void OrvaneKpiStrip::paintEvent(QPaintEvent*) {
  const OrvaneColors c = OrvaneThemeX::mc(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The card frames are painted here, beneath the tiles, since a parent paints before its
  // children. The half pixel inset keeps the 1 px border inside each tile's rectangle.
  if (cards_) {
    p.setPen(QPen(c.line, 1));
    p.setBrush(c.surface);
    for (OrvaneKpiTile* tile : tiles_)
      p.drawRoundedRect(QRectF(tile->geometry()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    return;
  }
  // Hairlines between the tiles.
  for (qsizetype i = 1; i < tiles_.size(); ++i) {
    // The 1 px gap after whichever of the two stands on the left.
    const QRect a = tiles_[i - 1]->geometry(), b = tiles_[i]->geometry();
    // QRect::right() is the last pixel inside the rectangle, so one more is the gap. A tile at x 0
    // with a width of 199 has right() 198, and the hairline falls on 199. The smaller right edge
    // belongs to the left tile in both layout directions.
    p.fillRect(QRect(std::min(a.right(), b.right()) + 1, 0, 1, height()), c.lineSoft);
  }
}

}  // namespace qiv
