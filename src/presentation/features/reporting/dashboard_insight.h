#pragma once

// The worklists behind the dashboards' figures: each insight lists the
// patients behind one figure, at "/insights/<slug>".

#include "uikit/icons/app_icon.h"

#include <QList>
#include <QString>
#include <optional>

namespace qiv {

enum class DashboardInsight { outstandingAr, pastDue, noShows, recallsDue, unscheduledTreatment };

// Every insight, in the order above.
const QList<DashboardInsight>& dashboardInsights();
QString insightSlug(DashboardInsight insight);
// The insight whose slug is exactly `slug` (case and dashes included).
std::optional<DashboardInsight> insightFromSlug(const QString& slug);
// "/insights/" and the slug.
QString insightRoute(DashboardInsight insight);
QString insightTitle(DashboardInsight insight, bool persian);
AppIconKind insightIcon(DashboardInsight insight);

}  // namespace qiv
