#pragma once

// "/reporting": the practice's key figures in three groups of tiles and the
// six months' production and collections, kept current while the clinic's
// data changes; a highlighted figure opens the patients behind it.

#include "presentation/features/reporting/dashboard_cubit.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

class QAction;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace qiv {

class AppCard;
class DashboardProductionChart;
class ResponsiveGridLayout;
class ThemedLabel;

// The figures as the dashboard writes them.
QString dashboardCount(qint64 count, bool persian);
// The clinic's money without decimals.
QString dashboardMoney(bool persian, double amount);
QString dashboardErrorMessage(const QWidget* context, const std::exception_ptr& error);
// The columns of the figure grid for its width: one per 180 units, two to five.
int dashboardGridColumns(double width);

struct ReportingDashboardDeps {
  DashboardCubitDeps cubit;
  // Opens a location and completes when its page closes (the router's push by default).
  std::function<QCoro::Task<>(QWidget* context, QString location)> push;
  // Whether the member may open a location; a figure leads only where it may.
  std::function<bool(const QString&)> allowsLocation;
};

// One figure tile, for tests.
struct DashboardTileView {
  QString label;
  QString value;
  bool attention = false;
  bool tappable = false;
};

class ReportingDashboardPage : public QWidget {
  Q_OBJECT
 public:
  explicit ReportingDashboardPage(ReportingDashboardDeps deps, QWidget* parent = nullptr);
  ~ReportingDashboardPage() override;

  DashboardCubit* cubit() const { return cubit_; }
  // What is on screen, for tests.
  bool showsProgress() const;
  bool showsError() const;
  bool showsFigures() const;
  bool showsStaleNotice() const;
  QString monthHeading() const;
  QList<DashboardTileView> tiles() const;
  // Taps the tile with that label; false when there is none to tap.
  bool tapTile(const QString& label);
  DashboardProductionChart* chart() const { return chart_; }
  QWidget* tileWidget(const QString& label) const;
  QList<QAction*> barActions() const;
  // Scrolls the figures to their foot, where the chart stands.
  void scrollToChart();

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  struct Tile;
  void render();
  void retranslate();
  QCoro::Task<> open(QString route);
  QList<Tile> monthTiles(const DashboardData& d, bool fa) const;
  QList<Tile> trailingTiles(const DashboardData& d, bool fa) const;
  QList<Tile> nowTiles(const DashboardData& d, bool fa) const;

  ReportingDashboardDeps deps_;
  DashboardCubit* cubit_ = nullptr;
  bool started_ = false;
  QAction* insurance_ = nullptr;
  QAction* reports_ = nullptr;
  QAction* refresh_ = nullptr;
  QStackedLayout* stack_ = nullptr;
  QWidget* progress_ = nullptr;
  QWidget* errorHost_ = nullptr;
  QVBoxLayout* errorColumn_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* stale_ = nullptr;
  ThemedLabel* staleText_ = nullptr;
  class OrvaneButton* staleRetry_ = nullptr;
  ThemedLabel* hint_ = nullptr;
  ThemedLabel* monthHeading_ = nullptr;
  ThemedLabel* trailingHeading_ = nullptr;
  ThemedLabel* nowHeading_ = nullptr;
  ResponsiveGridLayout* monthGrid_ = nullptr;
  ResponsiveGridLayout* trailingGrid_ = nullptr;
  ResponsiveGridLayout* nowGrid_ = nullptr;
  ThemedLabel* chartHeading_ = nullptr;
  DashboardProductionChart* chart_ = nullptr;
  QList<ThemedLabel*> legend_;
  struct Shown;
  std::unique_ptr<Shown> shown_;
};

}  // namespace qiv
