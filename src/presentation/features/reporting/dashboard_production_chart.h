#pragma once

// The dashboard's last six months as grouped bars: a group per month, a bar
// per series side by side, oldest month at the reading start (so at the
// right in Persian); touching a bar shows its series and amount.

#include "data/analytics/analytics_service.h"
#include "uikit/theme/orvane_colors.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <algorithm>
#include <functional>

class QBarSeries;
class QBarCategoryAxis;
class QChart;
class QChartView;
class QValueAxis;

namespace qiv {

struct DashboardChartSeries {
  QString label;
  QColor OrvaneColors::*color = &OrvaneColors::brand;
  std::function<double(const MonthBucket&)> valueOf;
};

// The items in reading order: as they are left to right, reversed right to left.
template <typename T>
QList<T> dashboardChartSlots(QList<T> items, Qt::LayoutDirection direction) {
  if (direction == Qt::RightToLeft) std::reverse(items.begin(), items.end());
  return items;
}

// The text under a month's group: the Jalali month's Persian name, else the
// short Gregorian month name of the default locale.
QString dashboardChartMonthLabel(const DateTime& start, bool jalali);

// The top of the value axis: 1.2 times the largest value, at least 1.2.
double dashboardChartAxisTop(const QList<MonthBucket>& months, const QList<DashboardChartSeries>& series);

class DashboardProductionChart : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kBarWidth = 7;
  static constexpr int kBarGap = 2;

  explicit DashboardProductionChart(QWidget* parent = nullptr);

  void setData(QList<MonthBucket> months, QList<DashboardChartSeries> series);

  // What is drawn, for tests: the axis's top, the labels left to right and
  // each bar set's label and values left to right.
  double axisTop() const;
  QStringList slotLabels() const;
  QList<std::pair<QString, QList<double>>> barSets() const;
  // The tooltip of a bar of a shown set, as hovering it shows it.
  QString hoverBar(int set, int slot);
  QString tooltipText() const;

 protected:
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuild();
  void restyle();
  void fitBars();
  void showTip(bool on, int set, int slot);

  QList<MonthBucket> months_;
  QList<DashboardChartSeries> series_;
  QList<DashboardChartSeries> shownSeries_;
  QChart* chart_ = nullptr;
  QChartView* view_ = nullptr;
  QBarSeries* bars_ = nullptr;
  QBarCategoryAxis* axisX_ = nullptr;
  QValueAxis* axisY_ = nullptr;
  QWidget* tip_ = nullptr;
};

}  // namespace qiv
