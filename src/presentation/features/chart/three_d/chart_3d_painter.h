#pragma once

// One frame of the 3D chart on a 2D canvas: the renderer's coloured
// triangles (through the triangle filler), then the overlays that carry the
// chart's meaning — root canals, sockets, perio lines, finding markers,
// tooth labels and mobility badges — and one accessibility node per tooth.

#include "domain/dental3d/dental_scene.h"
#include "domain/dental3d/render/scene_renderer.h"
#include "presentation/features/chart/three_d/chart_appearance.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QPainterPath>
#include <QRectF>
#include <QStaticText>
#include <functional>
#include <map>
#include <memory>

class QPainter;
class QImage;

namespace qiv {

class RoundStrokes;

// Laid-out label and badge texts, reused across paints; its creator owns and clears it.
using Chart3DTextCache = QHash<QString, QStaticText>;

struct Chart3DPerioColors {
  static constexpr QRgb healthy = 0xFF2E7D32, moderate = 0xFFF9A825, deep = 0xFFC62828, bleeding = 0xFFE53935,
                        suppuration = 0xFFFFD600, badge = 0xFF37474F, badgeText = 0xFFFFFFFF;
};

struct Chart3DAccessNode {
  QRectF rect;  // 40 × 40 about the tooth's label position
  QString label;
  int tooth = 0;
};

struct Chart3DPainterInputs {
  std::shared_ptr<const dental3d::DentalScene> scene;
  dental3d::RenderSettings settings;
  std::shared_ptr<const Chart3DStyle> style;
  std::shared_ptr<const std::map<int, QString>> labels;  // tooth labels in the clinic's numbering
  bool showLabels = true;
  QFont labelFont;
  QColor labelColor;
  QColor labelBackground;
  QColor socketColor;
  // Drawn under perio lines and markers so they stand out from the teeth.
  QColor haloColor;
  std::shared_ptr<const std::map<int, QString>> semanticLabels;
  Qt::LayoutDirection textDirection = Qt::LeftToRight;
  Chart3DTextCache* textCache = nullptr;  // required
};

class Chart3DPainter {
 public:
  static constexpr QRgb kDefaultCanal = 0xA6F2F5F9;

  explicit Chart3DPainter(Chart3DPainterInputs inputs);

  // Draws the frame (its size from the settings) through the painter: drawn
  // into a layer of the device's pixel ratio, then blitted.
  void paint(QPainter& painter) const;
  // The same straight into a premultiplied image at `scale` device pixels per
  // logical pixel, with no painter open on it.
  void paintInto(QImage& image, double scale = 1.0) const;
  // One node per projected label position whose tooth has an accessibility
  // label, hidden behind a tooth or crowded out included.
  std::vector<Chart3DAccessNode> accessNodes() const;

  // A redraw is due when the scene, settings, style or labels differ, or the
  // label look or direction does.
  bool shouldRepaint(const Chart3DPainter& old) const;
  bool shouldRebuildSemantics(const Chart3DPainter& old) const;

  // The 5-on, 5-off dashes of a path's contours, starting with a piece taken.
  static QPainterPath dashed(const QPainterPath& path);

 private:
  void paintCanals(RoundStrokes& strokes, const dental3d::RenderedFrame& frame) const;
  void paintSockets(QPainter& p, const dental3d::RenderedFrame& frame) const;
  void paintPerio(RoundStrokes& strokes, const dental3d::RenderedFrame& frame) const;
  void paintMarkers(QPainter& p, const dental3d::RenderedFrame& frame) const;
  void paintLabels(QPainter& p, const dental3d::RenderedFrame& frame) const;
  void paintMobility(QPainter& p, const dental3d::RenderedFrame& frame) const;
  void paintPill(QPainter& p, const QString& text, QPointF centre, const QColor& fill, const QColor& ink,
                 Qt::LayoutDirection direction) const;
  const QStaticText& laidOut(const QString& text, Qt::LayoutDirection direction) const;
  dental3d::RenderedFrame frame() const;

  Chart3DPainterInputs in_;
};

}  // namespace qiv
