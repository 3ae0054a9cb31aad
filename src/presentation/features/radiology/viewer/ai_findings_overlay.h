#pragma once

#include "domain/imaging/ai_findings.h"

#include <QColor>
#include <QList>
#include <QSizeF>
#include <optional>

class QPainter;

namespace qiv {

// Draws the boxes of a film's AI findings over its displayed frame: a tinted
// rounded box per finding, outlined by its condition and severity, with a
// chip naming the tooth, the condition and the severity. Boxes are in view
// fractions. On screen the outline is 2 and the label 13 screen pixels.
struct RadiographOverlayPainter {
  QList<AiFinding> findingsInView;
  Qt::LayoutDirection textDirection = Qt::LeftToRight;
  bool fa = false;
  std::optional<double> screenScale;
  // Off: outlines and chips with plain edges, for the frames of a moving zoom.
  bool smooth = true;

  void paint(QPainter& painter, QSizeF size) const;

  static double lineWidthFor(QSizeF size, std::optional<double> screenScale);
  static double fontSizeFor(QSizeF size, std::optional<double> screenScale);
};

// One colour per finding everywhere (overlay and findings cards).
QColor overlayColor(const QString& condition, const std::optional<QString>& severity);
// Dark text on a light fill (relative luminance above 0.55), else white.
QColor overlayTextColor(const QColor& fill);
double relativeLuminance(const QColor& colour);
// Tooth in the clinic's numbering, the condition and the severity.
QString overlayLabel(const AiFinding& finding, bool fa);

}  // namespace qiv
