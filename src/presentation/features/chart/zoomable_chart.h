#pragma once

#include "presentation/features/chart/arch_chart.h"

#include <QWidget>
#include <optional>

class QLabel;
class QScrollArea;

namespace qiv {

class IconButton;

// The arches on medium and compact windows: drawn at a chosen scale in a
// sideways scroll view, with "Show the whole mouth" and "Zoom in" buttons and
// zooming around the fingers (trackpad pinch, or Ctrl + wheel). The chosen
// scale survives resizes but is clamped anew to each width's rules.
class ZoomableChart : public QWidget {
  Q_OBJECT
 public:
  ZoomableChart(ArchChart* chart, QWidget* parent = nullptr);

  // Wide windows fit the arches to the width with no zoom; compact ones start
  // fitted to the width; medium ones at the readable scale.
  void setLayoutSize(ArchLayout::Size size);
  ChartZoom zoom() const;
  double scale() const;
  // Zooms keeping the chart point at `focalX` (from the view's left edge) in place.
  void zoomTo(double target, double focalX);
  IconButton* wholeMouthButton() const { return whole_; }
  IconButton* zoomInButton() const { return zoomIn_; }
  QScrollArea* scrollArea() const { return scroll_; }
  void retranslate(bool fa);

 protected:
  void resizeEvent(QResizeEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void apply();
  double offset() const;

  ArchChart* chart_;
  QScrollArea* scroll_;
  QLabel* hint_;
  IconButton* whole_;
  IconButton* zoomIn_;
  ArchLayout::Size size_ = ArchLayout::Size::wide;
  std::optional<double> scale_;
};

}  // namespace qiv
