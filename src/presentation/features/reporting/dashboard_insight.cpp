/*
 * Maps each dashboard insight to its slug, titles and icon through one constant table. The lookups
 * by value go through `infoOf`, while the reverse lookup scans the slugs. Routes are built from
 * the slug, so changing a slug changes its address too.
 */
#include "presentation/features/reporting/dashboard_insight.h"

#include "core/utils/text_helpers.h"

#include <array>

namespace qiv {

namespace {

struct InsightInfo {
  DashboardInsight insight;
  const char* slug;
  const char16_t* en;
  const char16_t* fa;
  AppIconKind icon;
};

using I = AppIconKind;
// The order here is the order `dashboardInsights` returns, so it must follow the enum. A new
// insight needs its own row.
const std::array kInsights{
    InsightInfo{DashboardInsight::outstandingAr, "outstanding-ar", u"Outstanding balances",
                u"مانده‌های پرداخت‌نشده", I::currency},
    InsightInfo{DashboardInsight::pastDue, "past-due", u"Past-due balances", u"مانده‌های معوق",
                I::currency},
    InsightInfo{DashboardInsight::noShows, "no-shows", u"Recent no-shows",
                u"نوبت‌های ازدست‌رفتهٔ اخیر", I::personOff},
    InsightInfo{DashboardInsight::recallsDue, "recalls-due", u"Recalls due", u"موعد مراجعه‌ها",
                I::repeat},
    InsightInfo{DashboardInsight::unscheduledTreatment, "unscheduled-treatment", u"Treatment to schedule",
                u"درمان‌های در انتظار نوبت", I::checklist},
};

const InsightInfo& infoOf(DashboardInsight insight) {
  for (const InsightInfo& i : kInsights)
    if (i.insight == insight) return i;
  // A value without a row gets the first entry, outstanding balances, rather than an error.
  return kInsights.front();
}

}  // namespace

const QList<DashboardInsight>& dashboardInsights() {
  static const QList<DashboardInsight> all = [] {
    QList<DashboardInsight> out;
    for (const InsightInfo& i : kInsights) out << i.insight;
    return out;
  }();
  return all;
}

QString insightSlug(DashboardInsight insight) { return QString::fromLatin1(infoOf(insight).slug); }

std::optional<DashboardInsight> insightFromSlug(const QString& slug) {
  // An unknown slug gives an empty result, unlike `infoOf`, so the caller can tell a wrong address
  // from a real insight.
  for (const InsightInfo& i : kInsights)
    if (slug == QLatin1String(i.slug)) return i.insight;
  return std::nullopt;
}

QString insightRoute(DashboardInsight insight) { return QStringLiteral("/insights/") + insightSlug(insight); }

QString insightTitle(DashboardInsight insight, bool persian) {
  const InsightInfo& i = infoOf(insight);
  return pick(persian, i.en, i.fa);
}

AppIconKind insightIcon(DashboardInsight insight) { return infoOf(insight).icon; }

}  // namespace qiv
