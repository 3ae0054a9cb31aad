#pragma once

#include "domain/charting/tooth_numbering.h"
#include "domain/charting/tooth_paint_plan.h"
#include "presentation/features/chart/tooth_painter.h"

#include <QFont>
#include <QImage>
#include <QLineF>
#include <QRectF>
#include <QTimer>
#include <QWidget>
#include <map>
#include <optional>
#include <vector>

namespace qiv {

// Where every tooth of the two arches stands, in natural (unscaled) pixels.
// The chart is a picture of the mouth: it runs left to right in every language.
struct ArchLayout {
  enum class Size { wide, medium, compact };
  struct Slot {
    int fdi = 0;
    QRectF box;    // the painted tooth box
    QRectF label;  // the label line under it
  };
  QSizeF naturalSize;
  std::vector<Slot> slots;
  std::vector<QRectF> midlines;
  std::vector<QLineF> dividers;

  static constexpr double kToothHeight = 46;
  // Each tooth takes its width plus 3 of padding on each side; the midline
  // mark adds 1.5 and 4 on each side.
  static double naturalWidthOf(const std::vector<int>& teeth, bool midline);
  static std::pair<std::vector<int>, std::vector<int>> halvesOf(const std::vector<int>& teeth);
  // Compact below 600, medium below 840, wide from there.
  static Size sizeFor(int windowWidth);
  // The upper row over the lower one; compact splits each into the patient's
  // right and left halves, the right side first.
  static ArchLayout of(const std::vector<int>& upper, const std::vector<int>& lower, Size size);
  // The tooth under a point, or none.
  const Slot* slotAt(QPointF natural) const;
};

// Everything one paint of the chart needs.
struct ArchPaintInput {
  std::map<int, std::vector<ClinicalRecord>> findingsByTooth;
  ToothNumberingSystem numbering = ToothNumberingSystem::fdi;
  bool fa = false;
  std::optional<int> selected;
  ToothColors colors;
  QColor onSurface, onSurfaceVariant, primary, divider;
  QFont labelFont;
};

std::map<int, std::vector<ClinicalRecord>> findingsByTooth(const std::vector<ClinicalRecord>& findings);

// The paint plan of every tooth of the layout.
std::map<int, ToothPaintPlan> plansOf(const ArchLayout& layout, const ArchPaintInput& input);
// Paints the arches at natural size with the painter's origin at the chart's top left.
void paintArches(QPainter& painter, const ArchLayout& layout, const ArchPaintInput& input,
                 const std::map<int, ToothPaintPlan>& plans);

// Zoom rules of the chart on medium and compact windows: at the readable
// scale the narrowest tooth is a 44-pixel finger target.
struct ChartZoom {
  double availableWidth = 0;
  double chartWidth = 0;
  double toothWidth = 32;
  bool fitToWidth = false;

  static ChartZoom forWidth(double offered, double chartWidth, double toothWidth, bool fitToWidth) {
    return {offered - 16, chartWidth, toothWidth, fitToWidth};
  }
  double fitScale() const { return availableWidth > 0 && chartWidth > 0 ? availableWidth / chartWidth : 1; }
  double readableScale() const { return 44 / toothWidth; }
  double max() const { return 2.5 * std::max(fitScale(), readableScale()); }
  double initial() const { return fitToWidth ? fitScale() : std::max(fitScale(), readableScale()); }
  double clamp(double s) const { return std::clamp(s, fitScale(), std::max(fitScale(), max())); }
  bool isZoomed(double s) const { return s > fitScale() + 0.001; }
  bool canZoomIn(double s) const { return s < max() - 0.001; }
  double stepIn(double s) const;
};

// The two arches as one painted element: taps become a tooth or, in quick
// charting, a surface of it. Only teeth whose paint plan changed are repainted.
class ArchChart : public QWidget {
  Q_OBJECT
 public:
  explicit ArchChart(QWidget* parent = nullptr);

  void setTeeth(std::vector<int> upper, std::vector<int> lower);
  void setInput(ArchPaintInput input);
  void setQuick(bool quick) { quick_ = quick; }
  // Wide windows fit the arches to the width; others draw them at `scale`.
  void setLayoutSize(ArchLayout::Size size);
  void setScale(double scale);
  double scale() const { return scale_; }
  const ArchLayout& layout() const { return layout_; }
  QSize sizeHint() const override;
  // The widget point at the centre of a tooth's surface zone (tests, keyboard).
  QPointF pointOf(int fdi, const QString& surface) const;
  // The spoken description of the tooth under a point, or an empty text.
  QString describeAt(QPointF point) const;
  // Whether a press is held toward opening its tooth (quick charting).
  bool holdPending() const { return longPress_.isActive(); }

 Q_SIGNALS:
  void toothTapped(int fdi);
  void surfaceTapped(int fdi, const QString& surface);

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void relayout();
  double effectiveScale() const;
  QPointF origin() const;

  std::vector<int> upper_, lower_;
  ArchPaintInput input_;
  std::map<int, ToothPaintPlan> plans_;
  ArchLayout layout_;
  ArchLayout::Size size_ = ArchLayout::Size::wide;
  double scale_ = 1;
  bool quick_ = false;
  void onLongPress();

  QPointF pressedAt_;
  std::optional<int> pressedTooth_;
  QTimer longPress_;
};

}  // namespace qiv
