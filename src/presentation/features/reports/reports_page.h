#pragma once

// "/reports": the practice reports the member may open, as cards in the
// catalogue's order, with the member's own production first for a member
// linked to a provider. Built again whenever the member's rights change.

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class QVBoxLayout;

namespace qiv {

class Access;

// The twelve practice reports, in the catalogue's order.
enum class PracticeReport {
  arAging,
  dailyProduction,
  providerUtilization,
  providerProduction,
  productionByProcedure,
  appointmentOutcomes,
  recallEffectiveness,
  inventoryUsage,
  caseAcceptance,
  referralSources,
  patientTags,
  interviewUsage,
};

struct PracticeReportInfo {
  PracticeReport report;
  const char* slug;
  const char16_t* title;
  const char16_t* titleFa;
  const char16_t* subtitle;
  const char16_t* subtitleFa;
};

const QList<PracticeReportInfo>& practiceReports();
// "/reports/" and the report's slug.
QString practiceReportRoute(PracticeReport report);

struct ReportsPageDeps {
  // Whether the member may open the route; none: every route.
  std::function<bool(const QString&)> allowsLocation;
  // Whether the member is linked to a provider.
  std::function<bool()> linkedToProvider;
  // Followed: the hub is built again when the member's rights change.
  Access* access = nullptr;
  // Opens a location over the hub (the router's push by default).
  std::function<void(QWidget* context, QString location)> open;
};

class ReportsPage : public QWidget {
  Q_OBJECT
 public:
  explicit ReportsPage(ReportsPageDeps deps, QWidget* parent = nullptr);

  // The routes of the cards shown, in order.
  QStringList shownRoutes() const { return shownRoutes_; }
  QWidget* card(const QString& route) const;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void rebuild();

  ReportsPageDeps deps_;
  QVBoxLayout* column_ = nullptr;
  QStringList shownRoutes_;
};

}  // namespace qiv
