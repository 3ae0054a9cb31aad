#pragma once

#include "core/imaging/image_annotations.h"
#include "core/imaging/image_geometry.h"
#include "core/imaging/pixel_calibration.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <memory>
#include <optional>

class QPainter;

namespace qiv {

// Draws a film's measurements and notes over its displayed frame: lines,
// angles, arrows and notes with a label chip each, the handles of the
// selected one and the shape being drawn. The canvas paints in frame pixels
// with a screen scale, so lines stay 2.5 and labels 14 screen pixels at
// every zoom; a bake paints without one, and sizes follow the image. Hit
// tests use the same placement, so what is picked is what is drawn.
struct AnnotationPainter {
  static constexpr QRgb kMint = 0xFF7CF5C4;
  static constexpr QRgb kAmber = 0xFFFFD54F;
  static constexpr QRgb kInk = 0xFF07130E;

  QList<ImageAnnotation> annotations;
  ViewGeometry geometry;
  PixelCalibration calibration;
  int sourceWidth = 0;
  int sourceHeight = 0;
  Qt::LayoutDirection textDirection = Qt::LeftToRight;
  bool fa = false;
  std::optional<QString> selectedId;
  QList<NPoint> draft;
  std::optional<AnnotationKind> draftKind;
  std::optional<double> screenScale;
  // Off: lines and chips with plain edges, for the frames of a moving zoom.
  bool smooth = true;

  void paint(QPainter& painter, QSizeF size) const;

  // In painter units: 2.5 and 14 screen pixels on screen, else a share of
  // the shorter side (0.4% within 1..12, 2.4% within 9..48).
  static double strokeWidthFor(QSizeF size, std::optional<double> screenScale);
  static double fontSizeFor(QSizeF size, std::optional<double> screenScale);
  // A note's or an arrow's text reads in the direction of its first strong
  // letter; every other label in the screen's.
  static Qt::LayoutDirection labelDirectionFor(const ImageAnnotation& annotation, const QString& label,
                                               Qt::LayoutDirection screen);
  // Where a point of the film lands on a frame of that size.
  static QPointF place(NPoint point, const ViewGeometry& geometry, QSizeF size);
};

// The screen scale when it is a positive finite number.
std::optional<double> usableScreenScale(std::optional<double> scale);

// The nearest annotation strictly within `tolerance` (painter units) of the
// position, by its points and segments (a note only by its point); the
// earlier one on a tie.
std::optional<QString> hitTestAnnotation(const QList<ImageAnnotation>& annotations, const ViewGeometry& geometry,
                                         QSizeF size, QPointF position, double tolerance);
// The index of the annotation's nearest point strictly within `tolerance`; the lower on a tie.
std::optional<int> hitTestHandle(const ImageAnnotation& annotation, const ViewGeometry& geometry, QSizeF size,
                                 QPointF position, double tolerance);
double distanceToSegment(QPointF point, QPointF start, QPointF end);

// One line of bold label text laid out in its own direction with the app's
// own faces, measured before it is drawn; both film painters use it. On
// screen the text is shaped at its screen size and drawn scaled into painter
// units, so a zoom or pan step shapes nothing anew: shaped lines are kept per
// thread, by text, size, direction and face.
class ChipText {
 public:
  // `fontSize` in painter units; `screenScale` screen pixels per unit (none: 1).
  ChipText(const QString& text, double fontSize, Qt::LayoutDirection direction, bool fa,
           std::optional<double> screenScale = std::nullopt);
  QSizeF size() const;
  void draw(QPainter& painter, QPointF topLeft, const QColor& ink) const;

  struct Shaped;

 private:
  std::shared_ptr<const Shaped> shaped_;
  double unit_ = 1;  // painter units per shaped pixel
};

// The chip's rectangle for a text of that size (tests).
QRectF annotationChipRect(QPointF anchor, QSizeF textSize, double fontSize, QSizeF canvas, bool anchorAbove);

}  // namespace qiv
