#pragma once

#include "domain/charting/tooth_paint_plan.h"

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QSizeF>
#include <vector>

class QPainter;

namespace qiv {

enum class ToothType { incisor, canine, premolar, molar };

// The geometry of one tooth box: its type, which side the mesial and buccal
// zones sit on, and the five zones the painter draws and a tap resolves to.
struct ToothGeometry {
  static ToothType typeOf(int fdi);
  // Box width by type: incisor 32, canine 36, premolar 40, molar 46.
  static double widthFor(int fdi);
  // Mesial on the right: the patient's right side, drawn on the chart's left half.
  static bool mirrored(int fdi);
  // The surface code under a point of a box of the given size. Uses the same
  // inset as the painter, so a tap always lands on the zone drawn under it.
  static QString surfaceAt(int fdi, QPointF point, QSizeF size);
  // The zone outline of a surface code ("M", "D", "O", "B", "L").
  static QPainterPath zone(int fdi, const QString& surface, QSizeF size);
};

// The colours a tooth is painted with (the theme's outline and surface).
struct ToothColors {
  QColor outline;
  QColor base;
  friend bool operator==(const ToothColors&, const ToothColors&) = default;
};

// Paints one tooth box of `size` with its top-left at the painter's origin.
void paintTooth(QPainter& painter, QSizeF size, int fdi, const ToothPaintPlan& plan, const ToothColors& colors);

// Marker dots beside a tooth's label: 6 wide with gaps of 2, 6 high.
QSizeF markerDotsSize(int count);
void paintMarkerDots(QPainter& painter, const std::vector<ToothMarker>& markers, const QColor& background);

// What a finding of this colour and status looks like on the chart, at swatch size.
void paintFindingSwatch(QPainter& painter, QSizeF size, const QColor& color, const std::optional<QString>& status,
                        bool circle);

// The spoken description of a tooth: "Tooth 16, Upper right first molar. Caries, Occlusal, Planned".
QString toothSemanticsLabel(bool fa, const QString& label, const std::vector<ClinicalRecord>& findings, int fdi,
                            const ToothPaintPlan* plan = nullptr);

}  // namespace qiv
