/*
 * Lays out the two arches of teeth, paints them and turns presses into signals. Positions are
 * worked out in natural, unscaled units; effectiveScale() and origin() map them to the widget, and
 * painting, repaint areas, tooltips and taps share that mapping, so a change to it must reach all
 * of them. setInput() compares the new paint plans with the old ones and repaints the slots that
 * differ, while the painter reuses a tooth's image until its drawing changes. A press is
 * remembered as a tooth number until a release, a long press or a drag ends it.
 */
#include "presentation/features/chart/arch_chart.h"

#include "domain/charting/dental_constants.h"

#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QToolTip>
#include <cmath>
#include <unordered_map>

namespace qiv {
namespace {

constexpr double kPad = 3;
constexpr double kLabelHeight = 14;
// Top margin, tooth, gap, label, bottom margin. placeRow() repeats the 4 and the 3, so the numbers
// must change together.
constexpr double kRowHeight = 4 + ArchLayout::kToothHeight + 3 + kLabelHeight + 4;
constexpr double kRowGap = 17;  // 8, a divider, 8
constexpr int kLongPressMs = 500;
constexpr double kDragSlop = 8;

// Appends one row, centred in `width`, to what is already laid out. With kPad on both sides of a
// tooth, neighbouring boxes are 6 apart, and that gap belongs to no tooth.
void placeRow(ArchLayout& out, const std::vector<int>& teeth, bool midline, double y, double width) {
  double x = (width - ArchLayout::naturalWidthOf(teeth, midline)) / 2;
  const size_t half = teeth.size() / 2;
  for (size_t i = 0; i < teeth.size(); ++i) {
    // The midline takes 4 + 1.5 + 4 = 9.5, the amount naturalWidthOf() adds; if the two differed,
    // the row would sit off centre. With 16 teeth it stands after the eighth.
    if (midline && i == half) {
      out.midlines.push_back(QRectF(x + 4, y + 4 + (ArchLayout::kToothHeight - 50) / 2 + 8, 1.5, 50));
      x += 9.5;
    }
    const double w = ToothGeometry::widthFor(teeth[i]);
    out.slots.push_back({teeth[i], QRectF(x + kPad, y + 4, w, ArchLayout::kToothHeight),
                         QRectF(x + kPad, y + 4 + ArchLayout::kToothHeight + 3, w, kLabelHeight)});
    x += w + 2 * kPad;
  }
}

}  // namespace

double ArchLayout::naturalWidthOf(const std::vector<int>& teeth, bool midline) {
  double w = midline && !teeth.empty() ? 9.5 : 0;
  for (int t : teeth) w += ToothGeometry::widthFor(t) + 2 * kPad;
  return w;
}

// An odd count puts the extra tooth in the second half: 7 teeth split into 3 and 4.
std::pair<std::vector<int>, std::vector<int>> ArchLayout::halvesOf(const std::vector<int>& teeth) {
  const auto mid = teeth.begin() + static_cast<std::ptrdiff_t>(teeth.size() / 2);
  return {std::vector<int>(teeth.begin(), mid), std::vector<int>(mid, teeth.end())};
}

// 599 is compact, 600 to 839 medium, 840 and up wide.
ArchLayout::Size ArchLayout::sizeFor(int windowWidth) {
  if (windowWidth < 600) return Size::compact;
  if (windowWidth < 840) return Size::medium;
  return Size::wide;
}

ArchLayout ArchLayout::of(const std::vector<int>& upper, const std::vector<int>& lower, Size size) {
  ArchLayout out;
  if (size != Size::compact) {
    const double width = std::max(naturalWidthOf(upper, true), naturalWidthOf(lower, true));
    placeRow(out, upper, true, 0, width);
    out.dividers.push_back(QLineF(0, kRowHeight + 8.5, width, kRowHeight + 8.5));
    placeRow(out, lower, true, kRowHeight + kRowGap, width);
    out.naturalSize = QSizeF(width, std::max(180.0, 2 * kRowHeight + kRowGap));
    return out;
  }
  const auto [ur, ul] = halvesOf(upper);
  const auto [lr, ll] = halvesOf(lower);
  double width = 0;
  for (const auto* half : {&ur, &ul, &lr, &ll}) width = std::max(width, naturalWidthOf(*half, false));
  double y = 0;
  // The compact layout cuts both arches in half and stacks two blocks, first halves and then
  // second halves, so an upper half stays right above its lower one. The blocks are 24 apart; the
  // gap after the last one is taken off again below.
  for (const auto& [top, bottom] : {std::pair{ur, lr}, std::pair{ul, ll}}) {
    placeRow(out, top, false, y, width);
    out.dividers.push_back(QLineF(0, y + kRowHeight + 8.5, width, y + kRowHeight + 8.5));
    placeRow(out, bottom, false, y + kRowHeight + kRowGap, width);
    y += 2 * kRowHeight + kRowGap + 24;
  }
  out.naturalSize = QSizeF(width, std::max(384.0, y - 24));
  return out;
}

// Only the tooth's box counts, not the label under it. The pointer refers into `slots` and must
// not be kept once the layout is replaced.
const ArchLayout::Slot* ArchLayout::slotAt(QPointF p) const {
  for (const Slot& s : slots)
    if (s.box.contains(p)) return &s;
  return nullptr;
}

std::map<int, std::vector<ClinicalRecord>> findingsByTooth(const std::vector<ClinicalRecord>& findings) {
  std::map<int, std::vector<ClinicalRecord>> out;
  for (const ClinicalRecord& r : findings) out[r.toothNumber].push_back(r);
  return out;
}

std::map<int, ToothPaintPlan> plansOf(const ArchLayout& layout, const ArchPaintInput& input) {
  static const std::vector<ClinicalRecord> none;
  std::map<int, ToothPaintPlan> plans;
  for (const ArchLayout::Slot& s : layout.slots) {
    const auto it = input.findingsByTooth.find(s.fdi);
    plans.emplace(s.fdi, ToothPaintPlan::of(s.fdi, it == input.findingsByTooth.end() ? none : it->second));
  }
  return plans;
}

namespace {

// A tooth is a few dozen antialiased paths, and a hover, a selection or a new
// finding repaints the whole chart with nearly every tooth unchanged. On
// screen each drawing is kept as an image in device pixels and blitted while
// its plan, size, colours, scale and sub-pixel position hold; a drawing made
// anew blends its colours over the shapes' kept coverage (drawToothInto).
// Printing and PDFs paint the paths themselves, and so does any rotated or
// sheared painter.
class ToothImages {
 public:
  void paint(QPainter& p, QSizeF size, int fdi, const ToothPaintPlan& plan, const ToothColors& colors) {
    const QTransform& t = p.transform();
    const bool raster = p.paintEngine() && p.paintEngine()->type() == QPaintEngine::Raster;
    // A negative scale would mirror the tooth, so it takes the path drawing as well.
    if (!raster || t.type() > QTransform::TxScale || t.m11() <= 0 || t.m22() <= 0) {
      paintTooth(p, size, fdi, plan, colors);
      return;
    }
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // The transform is in logical units, and the pixel ratio turns it into device pixels. With a
    // ratio of 2 and an origin at x 10.3 that is 20.6: the image is placed at 20, and the rest is
    // drawn into it as 38/64. floor() keeps the rest positive for origins left of zero too.
    const QPointF origin = t.map(QPointF(0, 0)) * dpr;
    const QPoint whole(int(std::floor(origin.x())), int(std::floor(origin.y())));
    // Quantised so that a slot's position yields the same image frame after frame.
    const QPointF fraction(std::round((origin.x() - whole.x()) * 64) / 64,
                           std::round((origin.y() - whole.y()) * 64) / 64);
    const QPointF scale(t.m11() * dpr, t.m22() * dpr);
    Entry& e = entries_[fdi];
    // Whatever else comes to affect how a tooth looks must join this comparison, or an outdated
    // image would be shown.
    if (e.image.isNull() || e.size != size || e.scale != scale || e.fraction != fraction || !(e.colors == colors) ||
        !(e.plan == plan)) {
      // Outlines are stroked across the box's edge: a margin keeps them whole.
      const QSize pixels(int(std::ceil(size.width() * scale.x() + fraction.x())) + 2 * kMargin,
                         int(std::ceil(size.height() * scale.y() + fraction.y())) + 2 * kMargin);
      e.image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
      e.image.fill(Qt::transparent);
      drawToothInto(e.image, QPointF(kMargin + fraction.x(), kMargin + fraction.y()), scale, size, fdi, plan, colors);
      // Set after the drawing, which works in device pixels; drawImage() then shows the image
      // pixel for pixel.
      e.image.setDevicePixelRatio(dpr);
      e.plan = plan;
      e.size = size;
      e.scale = scale;
      e.fraction = fraction;
      e.colors = colors;
    }
    p.save();
    // The image already contains the scale and the shift; the painter's own transform would apply
    // them twice.
    p.resetTransform();
    p.drawImage(QPointF((whole.x() - kMargin) / dpr, (whole.y() - kMargin) / dpr), e.image);
    p.restore();
  }

 private:
  static constexpr int kMargin = 4;
  struct Entry {
    ToothPaintPlan plan;
    QSizeF size;
    QPointF scale, fraction;
    ToothColors colors;
    QImage image;
  };
  // One per tooth slot (the selected tooth is drawn smaller, so it simply
  // takes a new image while it stays selected).
  std::unordered_map<int, Entry> entries_;
};

ToothImages& toothImages() {
  // Painting happens on the thread that owns the painter; each keeps its own.
  thread_local ToothImages images;
  return images;
}

}  // namespace

void paintArches(QPainter& p, const ArchLayout& layout, const ArchPaintInput& input,
                 const std::map<int, ToothPaintPlan>& plans) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(input.divider, 1));
  for (const QLineF& line : layout.dividers) p.drawLine(line);
  for (const QRectF& mark : layout.midlines) p.fillRect(mark, input.divider);
  QFont bold = input.labelFont;
  bold.setWeight(QFont::Bold);
  const QRectF clip = p.clipBoundingRect();
  const bool clipped = p.hasClipping() && !clip.isEmpty();
  for (const ArchLayout::Slot& s : layout.slots) {
    // The margin of 3 is the one setInput() uses, so a slot marked there for repainting is not
    // skipped here.
    if (clipped && !clip.intersects(s.box.united(s.label).adjusted(-3, -3, 3, 3))) continue;
    const auto plan = plans.find(s.fdi);
    if (plan == plans.end()) continue;
    if (input.selected == s.fdi) {
      QPainterPath frame;
      // Half the stroke's width of 1.5 is taken off, which keeps the frame inside the box. The
      // tooth is then drawn 3 smaller each way to fit within the frame.
      frame.addRoundedRect(s.box.adjusted(0.75, 0.75, -0.75, -0.75), 10, 10);
      QColor tint = input.primary;
      tint.setAlphaF(0.12);
      fillTranslucent(p, frame, tint);
      p.strokePath(frame, QPen(input.primary, 1.5));
      p.save();
      p.translate(s.box.topLeft() + QPointF(1.5, 1.5));
      toothImages().paint(p, s.box.size() - QSizeF(3, 3), s.fdi, plan->second, input.colors);
      p.restore();
    } else {
      p.save();
      p.translate(s.box.topLeft());
      toothImages().paint(p, s.box.size(), s.fdi, plan->second, input.colors);
      p.restore();
    }
    const auto findings = input.findingsByTooth.find(s.fdi);
    const bool any = findings != input.findingsByTooth.end() && !findings->second.empty();
    p.setFont(any ? bold : input.labelFont);
    p.setPen(any ? input.onSurface : input.onSurfaceVariant);
    const QString label = DentalConstants::toothLabel(s.fdi, input.numbering, input.fa);
    const auto& markers = plan->second.markers;
    if (markers.empty()) {
      p.drawText(s.label, Qt::AlignHCenter | Qt::AlignTop, label);
      continue;
    }
    // The label and its dots scale down together to the tooth's width, never up.
    const double textWidth = p.fontMetrics().horizontalAdvance(label);
    const QSizeF dots = markerDotsSize(static_cast<int>(markers.size()));
    const double lineWidth = textWidth + 2 + dots.width();
    // With a text 14 wide, dots 24 wide and a label of 30, the line is 40 wide, k is 0.75 and the
    // line starts 15 left of the centre.
    const double k = std::min(1.0, s.label.width() / lineWidth);
    p.save();
    p.translate(s.label.center().x() - lineWidth * k / 2, s.label.top());
    p.scale(k, k);
    p.drawText(QRectF(0, 0, textWidth, s.label.height()), Qt::AlignLeft | Qt::AlignTop, label);
    p.translate(textWidth + 2, (p.fontMetrics().height() - dots.height()) / 2);
    paintMarkerDots(p, markers, input.colors.base);
    p.restore();
  }
  p.restore();
}

// Goes to the next of three steps and stays at the last. The 0.001 keeps a scale that already
// equals a step, give or take rounding, from getting that step again. With a readable scale of 1
// and a maximum of 3, 1 leads to 1.6 and 1.6 to 3.
double ChartZoom::stepIn(double s) const {
  for (double step : {readableScale(), 1.6 * readableScale(), max()})
    if (step > s + 0.001) return clamp(step);
  return max();
}

ArchChart::ArchChart(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  // Keeps the chart's left and right in place when the interface runs right to left.
  setLayoutDirection(Qt::LeftToRight);
  setAccessibleName(tr("Dental chart"));
  longPress_.setSingleShot(true);
  longPress_.setInterval(kLongPressMs);
  connect(&longPress_, &QTimer::timeout, this, &ArchChart::onLongPress);
}

void ArchChart::setTeeth(std::vector<int> upper, std::vector<int> lower) {
  upper_ = std::move(upper);
  lower_ = std::move(lower);
  relayout();
}

void ArchChart::setLayoutSize(ArchLayout::Size size) {
  if (size == size_) return;
  size_ = size;
  relayout();
}

void ArchChart::setScale(double scale) {
  scale_ = scale;
  updateGeometry();
  update();
}

void ArchChart::relayout() {
  // The plans are made for the slots of the layout, so the layout comes first.
  layout_ = ArchLayout::of(upper_, lower_, size_);
  plans_ = plansOf(layout_, input_);
  updateGeometry();
  update();
}

void ArchChart::setInput(ArchPaintInput input) {
  // These show on each tooth, so a change in one of them marks all slots, whatever their plans
  // say.
  const bool fullRepaint = input.numbering != input_.numbering || input.fa != input_.fa ||
                           input.colors != input_.colors || input.labelFont != input_.labelFont;
  // Read before input_ is replaced: the tooth that loses the selection must be repainted to remove
  // its frame.
  const std::optional<int> oldSelected = input_.selected;
  input_ = std::move(input);
  std::map<int, ToothPaintPlan> plans = plansOf(layout_, input_);
  const double s = effectiveScale();
  const QPointF o = origin();
  for (const ArchLayout::Slot& slot : layout_.slots) {
    // A tooth whose plan compares equal is not repainted.
    const bool changed =
        fullRepaint || plans_[slot.fdi] != plans[slot.fdi] || oldSelected == slot.fdi || input_.selected == slot.fdi;
    if (!changed) continue;
    const QRectF r = slot.box.united(slot.label).adjusted(-3, -3, 3, 3);
    update(QRectF(o + r.topLeft() * s, r.size() * s).toAlignedRect().adjusted(-1, -1, 1, 1));
  }
  plans_ = std::move(plans);
}

// The wide layout fits itself into the widget, using at most 1100 of its width; the others take
// the scale set from outside. A natural size of 1000 x 250 in a widget of 1400 x 200 could grow to
// 1.1 by width but only 0.8 by height, so 0.8 is used and origin() starts the chart at x 300.
double ArchChart::effectiveScale() const {
  if (size_ != ArchLayout::Size::wide || layout_.naturalSize.isEmpty()) return scale_;
  const double offered = std::clamp<double>(width(), 0, 1100);
  return std::min(offered / layout_.naturalSize.width(), height() / layout_.naturalSize.height());
}

QPointF ArchChart::origin() const {
  const double s = effectiveScale();
  return QPointF((width() - layout_.naturalSize.width() * s) / 2, 0);
}

QSize ArchChart::sizeHint() const {
  // The wide scale follows the widget's size, so the hint is fixed rather than derived from that
  // scale.
  if (size_ == ArchLayout::Size::wide) return QSize(880, 200);
  return (layout_.naturalSize * scale_).toSize();
}

// Leads from a surface to a point in the widget, the reverse of the lookup made on release. A
// tooth that is not in the layout gives a null point.
QPointF ArchChart::pointOf(int fdi, const QString& surface) const {
  for (const ArchLayout::Slot& s : layout_.slots) {
    if (s.fdi != fdi) continue;
    const QRectF b = ToothGeometry::zone(fdi, surface, s.box.size()).boundingRect();
    QPointF c = b.center();
    if (surface == u"B" || surface == u"L") c.setX(s.box.width() / 2);
    if (surface == u"M" || surface == u"D") c.setY(s.box.height() / 2);
    // Moves 30% of the way to the middle of the tooth, away from the zone's outer side. In a box
    // 40 wide, x 5 becomes 5 + 15 * 0.3 = 9.5.
    if (surface != u"O") c = c + (QPointF(s.box.width() / 2, s.box.height() / 2) - c) * 0.3;
    return origin() + (s.box.topLeft() + c) * effectiveScale();
  }
  return {};
}

// An empty text means that no tooth lies under the point; event() then hides the tooltip.
QString ArchChart::describeAt(QPointF point) const {
  const ArchLayout::Slot* slot = layout_.slotAt((point - origin()) / effectiveScale());
  if (!slot) return {};
  const auto findings = input_.findingsByTooth.find(slot->fdi);
  const auto plan = plans_.find(slot->fdi);
  return toothSemanticsLabel(
      input_.fa, DentalConstants::toothLabel(slot->fdi, input_.numbering, input_.fa),
      findings == input_.findingsByTooth.end() ? std::vector<ClinicalRecord>{} : findings->second, slot->fdi,
      plan == plans_.end() ? nullptr : &plan->second);
}

bool ArchChart::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QString text = describeAt(help->pos());
    if (text.isEmpty()) QToolTip::hideText();
    else QToolTip::showText(help->globalPos(), text, this);
    return true;
  }
  return QWidget::event(event);
}

void ArchChart::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  p.setClipRect(event->rect());
  // Shift first, then scale, so a layout point lands at origin() plus the point times the scale,
  // which the mouse handlers undo. The clip set above lets paintArches() skip slots outside it.
  p.translate(origin());
  const double s = effectiveScale();
  p.scale(s, s);
  paintArches(p, layout_, input_, plans_);
}

void ArchChart::resizeEvent(QResizeEvent*) { update(); }

// The gesture rule: in quick charting a tap charts the surface under the
// finger and holding still on a tooth opens it; otherwise a tap opens it. A
// press that moves away (a drag that scrolls the chart) does neither.
void ArchChart::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  const QPointF natural = (e->position() - origin()) / effectiveScale();
  const ArchLayout::Slot* slot = layout_.slotAt(natural);
  pressedTooth_ = slot ? std::optional<int>(slot->fdi) : std::nullopt;
  pressedAt_ = e->position();
  if (pressedTooth_ && quick_) longPress_.start();
}

void ArchChart::mouseMoveEvent(QMouseEvent* e) {
  // manhattanLength() adds both distances: 5 across and 4 down make 9, more than the slop of 8, so
  // the press is dropped.
  if (pressedTooth_ && (e->position() - pressedAt_).manhattanLength() > kDragSlop) {
    pressedTooth_.reset();
    longPress_.stop();
  }
}

void ArchChart::mouseReleaseEvent(QMouseEvent* e) {
  longPress_.stop();
  if (e->button() != Qt::LeftButton || !pressedTooth_) return;
  const int pressed = *pressedTooth_;
  pressedTooth_.reset();
  const QPointF natural = (e->position() - origin()) / effectiveScale();
  const ArchLayout::Slot* slot = layout_.slotAt(natural);
  // A move within the slop can still end on a neighbouring tooth or in a gap; then nothing is
  // emitted.
  if (!slot || slot->fdi != pressed) return;
  // surfaceAt() gets the point relative to the tooth's box, in the same natural units as the box's
  // size.
  if (quick_)
    Q_EMIT surfaceTapped(slot->fdi,
                         ToothGeometry::surfaceAt(slot->fdi, natural - slot->box.topLeft(), slot->box.size()));
  else Q_EMIT toothTapped(slot->fdi);
}

void ArchChart::onLongPress() {
  if (!pressedTooth_) return;
  const int tooth = *pressedTooth_;
  pressedTooth_.reset();  // the release that follows charts nothing
  Q_EMIT toothTapped(tooth);
}

}  // namespace qiv
