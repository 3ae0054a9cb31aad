#pragma once

#include "domain/charting/tooth_paint_plan.h"

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QSizeF>
#include <vector>

class QPainter;
class QWidget;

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

// The same tooth drawn into `picture` (ARGB32 premultiplied) as paintTooth
// draws it on a painter of the picture translated to `origin` and scaled by
// `scale`, pixel for pixel. The coverage of each shape is kept per box size,
// scale and origin and only the colours are blended anew, so a change of
// findings or theme rasterises nothing; the raster engine would otherwise hand
// each fill of a large tooth to Qt's global thread pool in pieces and wait.
void drawToothInto(QImage& picture, QPointF origin, QPointF scale, QSizeF size, int fdi, const ToothPaintPlan& plan,
                   const ToothColors& colors);

// The same pixels as painter.fillPath(path, colour). A translucent fill of
// many spans would go to Qt's global thread pool and wait for it; here it is
// rasterised in white (which Qt blends on this thread) and blitted in the colour.
void fillTranslucent(QPainter& painter, const QPainterPath& path, const QColor& colour);

// Marker dots beside a tooth's label: 6 wide with gaps of 2, 6 high.
QSizeF markerDotsSize(int count);
void paintMarkerDots(QPainter& painter, const std::vector<ToothMarker>& markers, const QColor& background);

// What a finding of this colour and status looks like on the chart, at swatch size.
void paintFindingSwatch(QPainter& painter, QSizeF size, const QColor& color, const std::optional<QString>& status,
                        bool circle);
// The same as a round 20-pixel widget, the mark at the head of a finding's row.
QWidget* findingSwatch(const QColor& color, const QString& status);

// The spoken description of a tooth: "Tooth 16, Upper right first molar. Caries, Occlusal, Planned".
QString toothSemanticsLabel(bool fa, const QString& label, const std::vector<ClinicalRecord>& findings, int fdi,
                            const ToothPaintPlan* plan = nullptr);

}  // namespace qiv
