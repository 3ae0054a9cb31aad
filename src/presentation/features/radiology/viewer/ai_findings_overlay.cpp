/*
 * Paints each finding's box, outline and label chip in the painter's own units. `paint` fixes the
 * line width and font size once, then for each finding places the chip, drops what falls outside
 * the device, and draws the wash, the outline and the chip in that order. The chip takes the
 * outline's colour, and its ink follows from that colour's luminance. Text shaping and the check
 * of the screen scale come from the annotation painter.
 */
#include "presentation/features/radiology/viewer/ai_findings_overlay.h"

#include "core/utils/text_helpers.h"
#include "data/session/clinic_config.h"
#include "domain/charting/dental_constants.h"
#include "presentation/features/radiology/viewer/annotation_painter.h"

#include <QPainter>
#include <cmath>

namespace qiv {

namespace {

// Each channel covers the share `t` of its distance to white, and alpha stays as it was. With t =
// 0.30 a channel at 0.20 becomes 0.20 + 0.80 * 0.30 = 0.44.
QColor towardWhite(const QColor& c, double t) {
  return QColor::fromRgbF(float(c.redF() + (1 - c.redF()) * t), float(c.greenF() + (1 - c.greenF()) * t),
                          float(c.blueF() + (1 - c.blueF()) * t), c.alphaF());
}

// Milder findings look paler. A missing severity, or one other than these two exact words, keeps
// the full colour.
QColor bySeverity(const std::optional<QString>& severity, const QColor& c) {
  if (severity == u"moderate") return towardWhite(c, 0.15);
  if (severity == u"mild") return towardWhite(c, 0.30);
  return c;
}

// The sRGB curve back to linear light: a straight piece near black, a power curve above it.
double linear(double channel) {
  return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

}  // namespace

// Codes are matched exactly, case included. A fracture has one colour whatever its severity, and
// an unlisted condition falls through to blue.
QColor overlayColor(const QString& condition, const std::optional<QString>& severity) {
  if (condition == u"CARIES") return bySeverity(severity, QColor::fromRgba(0xFFE53935));
  if (condition == u"PERIAPICAL") return bySeverity(severity, QColor::fromRgba(0xFFAB47BC));
  if (condition == u"BONE_LOSS") return bySeverity(severity, QColor::fromRgba(0xFFFB8C00));
  if (condition == u"FRACTURE") return QColor::fromRgba(0xFFFFC400);
  return QColor::fromRgba(0xFF42A5F5);
}

double relativeLuminance(const QColor& c) {
  return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

// The fracture yellow has a luminance of about 0.61 and gets dark ink; the bone loss orange, at
// about 0.39, gets white.
QColor overlayTextColor(const QColor& fill) {
  return relativeLuminance(fill) > 0.55 ? QColor::fromRgba(0xFF1A1A1A) : QColor(Qt::white);
}

QString overlayLabel(const AiFinding& finding, bool fa) {
  QList<std::optional<QString>> parts;
  parts << ClinicConfig::instance().tooth(finding.tooth, fa) << conditionLabel(fa, finding.condition);
  const QString severity = finding.severity.value_or(QString()).trimmed();
  if (!severity.isEmpty()) parts << severityLabel(fa, severity);
  return joinParts(parts, fa);
}

// On screen the scale is divided out, so at 2 screen pixels per unit the line is 1 unit wide.
// Without a scale, a shorter side of 1000 gives 6, below 250 it stays at 1.5, and above about 1333
// at 8.
double RadiographOverlayPainter::lineWidthFor(QSizeF size, std::optional<double> screenScale) {
  if (const auto s = usableScreenScale(screenScale)) return 2 / *s;
  return std::clamp(0.006 * std::min(size.width(), size.height()), 1.5, 8.0);
}

double RadiographOverlayPainter::fontSizeFor(QSizeF size, std::optional<double> screenScale) {
  if (const auto s = usableScreenScale(screenScale)) return 13 / *s;
  return std::clamp(0.022 * std::min(size.width(), size.height()), 9.0, 40.0);
}

void RadiographOverlayPainter::paint(QPainter& painter, QSizeF size) const {
  const double lw = lineWidthFor(size, screenScale);
  const double f = fontSizeFor(size, screenScale);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, smooth);
  // Zoomed in, a box whose outline and label miss the screen is skipped.
  const QRectF shown =
      painter.worldTransform().inverted().mapRect(QRectF(0, 0, painter.device()->width(), painter.device()->height()));
  for (const AiFinding& finding : findingsInView) {
    if (!finding.box) continue;
    const AiBox& b = *finding.box;
    const QRectF r(b.x * size.width(), b.y * size.height(), b.w * size.width(), b.h * size.height());
    const QString text = overlayLabel(finding, fa);
    std::optional<ChipText> label;
    QRectF tag;
    if (!text.isEmpty()) {
      label.emplace(text, f, textDirection, fa, screenScale);
      const double pv = 0.18 * f, ph = 0.35 * f;
      const double h = label->size().height() + 2 * pv, w = label->size().width() + 2 * ph;
      // The chip sits above the box; where that would leave the frame it moves inside the box's
      // top edge.
      double top = r.top() - h - lw;
      if (top < 0) top = r.top() + lw;
      double left = r.left();
      // The right edge is corrected before the left, so a chip wider than the frame starts at 0
      // and loses its end, not its beginning.
      if (left + w > size.width()) left = size.width() - w;
      if (left < 0) left = 0;
      tag = QRectF(left, top, w, h);
    }
    if (!r.adjusted(-lw, -lw, lw, lw).intersects(shown) && !(label && tag.intersects(shown))) continue;
    const QColor k = overlayColor(finding.condition, finding.severity);
    QColor wash = k;
    wash.setAlphaF(0.12f);
    // The wash is a plain rectangle inside the outline, whose band covers the
    // rounded corners and the wash's edge: filled whole pixels at a time, it
    // costs a fraction of a rounded, antialiased fill.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(r.adjusted(lw / 2, lw / 2, -lw / 2, -lw / 2), wash);
    painter.setRenderHint(QPainter::Antialiasing, smooth);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(k, lw));
    painter.drawRoundedRect(r, 1.5 * lw, 1.5 * lw);
    // A finding without label text still has its wash and outline.
    if (!label) continue;
    painter.setPen(Qt::NoPen);
    painter.setBrush(k);
    painter.drawRoundedRect(tag, 0.25 * tag.height(), 0.25 * tag.height());
    // These offsets repeat the padding `ph` and `pv` used to size the chip; change them together
    // or the text sits off centre.
    label->draw(painter, {tag.left() + 0.35 * f, tag.top() + 0.18 * f}, overlayTextColor(k));
  }
  painter.restore();
}

}  // namespace qiv
