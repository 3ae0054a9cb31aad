/*
 * Shows the hub as a scrolling column of cards, one for each report route that passes the access
 * check. The constructor builds the fixed frame once; rebuild() then empties and refills the
 * column, and runs again on a change of rights, locale or layout direction. One static catalogue
 * supplies the order, texts and slugs, and each route is made from its slug, so cards, routes and
 * object names agree. A tap goes through deps_.open, which falls back to a push on the router
 * around the page.
 */
#include "presentation/features/reports/reports_page.h"

#include "core/utils/app_date.h"
#include "core/utils/detached_task.h"
#include "core/utils/text_helpers.h"
#include "data/access/access.h"
#include "presentation/features/reports/report_widgets.h"
#include "uikit/components/app_card.h"
#include "uikit/components/themed_label.h"
#include "uikit/icons/themed_icon.h"
#include "uikit/layout/responsive_grid.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qiv {

namespace {

const QString kHubTag = QStringLiteral("Reports");
const QString kMine = QStringLiteral("/reports/mine");

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// a report is added. The return after it serves a value outside the enum.
AppIconKind iconOf(PracticeReport r) {
  using I = AppIconKind;
  switch (r) {
    case PracticeReport::arAging: return I::receipt;
    case PracticeReport::dailyProduction: return I::eventAvailable;
    case PracticeReport::providerUtilization: return I::person;
    case PracticeReport::providerProduction: return I::currency;
    case PracticeReport::productionByProcedure: return I::medicalInformation;
    case PracticeReport::appointmentOutcomes: return I::cancelCircle;
    case PracticeReport::recallEffectiveness: return I::repeat;
    case PracticeReport::inventoryUsage: return I::copy;
    case PracticeReport::caseAcceptance: return I::checkCircle;
    case PracticeReport::referralSources: return I::search;
    case PracticeReport::patientTags: return I::tag;
    case PracticeReport::interviewUsage: return I::checklist;
  }
  return I::currency;
}

}  // namespace

// Built on the first call and kept for the life of the program, so the reference stays valid. The
// order of the entries is the order of the cards, and the slug becomes part of the route: changing
// one changes the location that must be registered for it.
const QList<PracticeReportInfo>& practiceReports() {
  using R = PracticeReport;
  static const QList<PracticeReportInfo> all{
      {R::arAging, "ar-aging", u"Accounts receivable aging", u"تحلیل سنی مطالبات", u"Outstanding balances by age",
       u"مانده‌های پرداخت‌نشده بر اساس قدمت"},
      {R::dailyProduction, "daily-production", u"Daily production", u"کارکرد روزانه", u"End-of-day operational summary",
       u"خلاصهٔ عملکرد پایان روز"},
      {R::providerUtilization, "appointments-by-provider", u"Appointments by provider",
       u"نوبت‌های درمانگران", u"Appointments per provider for a day",
       u"تعداد نوبت‌ها به تفکیک درمانگر در یک روز"},
      {R::providerProduction, "provider-production", u"Provider production", u"کارکرد درمانگران",
       u"Production by provider over a date range", u"کارکرد هر درمانگر در یک بازهٔ زمانی"},
      {R::productionByProcedure, "production-by-procedure", u"Production by procedure", u"کارکرد به تفکیک خدمت",
       u"Which procedures earn the most over a date range", u"پردرآمدترین خدمات در یک بازهٔ زمانی"},
      {R::appointmentOutcomes, "appointment-outcomes", u"Appointment outcomes", u"نتایج نوبت‌ها",
       u"No-show & cancellation rates over a range",
       u"نرخ نوبت‌های ازدست‌رفته و لغوشده در یک بازهٔ زمانی"},
      {R::recallEffectiveness, "recall-effectiveness", u"Recall effectiveness", u"اثربخشی یادآوری مراجعه",
       u"How many due recalls were booked",
       u"چند مورد از یادآوری‌های سررسیده به نوبت تبدیل شدند"},
      {R::inventoryUsage, "inventory-usage", u"Inventory usage", u"مصرف انبار", u"Consumption per item over a range",
       u"میزان مصرف هر کالا در یک بازه"},
      {R::caseAcceptance, "case-acceptance", u"Case acceptance", u"پذیرش طرح درمان",
       u"Proposed vs accepted treatment value",
       u"ارزش درمان پیشنهادی در برابر پذیرفته‌شده"},
      {R::referralSources, "referral-sources", u"Referral sources", u"نحوهٔ آشنایی بیماران",
       u"Where new patients come from",
       u"بیماران جدید از چه راهی با مطب آشنا شده‌اند"},
      {R::patientTags, "patient-tags", u"Patients by tag", u"بیماران بر اساس برچسب",
       u"How many patients carry each tag", u"هر برچسب روی چند بیمار خورده است"},
      {R::interviewUsage, "interview-usage", u"Pre-visit interviews", u"مصاحبه‌های پیش از ویزیت",
       u"Started, finished, where patients stop, time and problems",
       u"شروع‌شده، تمام‌شده، جایی که بیماران می‌ایستند، زمان و مشکل‌ها"},
  };
  return all;
}

// Looks the slug up in the catalogue, which need not match the enumerator's name:
// providerUtilization gives "/reports/appointments-by-provider". A report without an entry leads
// to the hub itself.
QString practiceReportRoute(PracticeReport report) {
  for (const PracticeReportInfo& info : practiceReports())
    if (info.report == report) return QStringLiteral("/reports/") + QString::fromLatin1(info.slug);
  return QStringLiteral("/reports");
}

ReportsPage::ReportsPage(ReportsPageDeps deps, QWidget* parent) : QWidget(parent), deps_(std::move(deps)) {
  setObjectName(QStringLiteral("reportsPage"));
  if (!deps_.open)
    deps_.open = [](QWidget* context, QString location) {
      // The coroutine lambda captures nothing and takes the router and location as parameters,
      // because parameters are copied into the coroutine's frame while captures would die with the
      // temporary lambda. Outside a router view a tap does nothing.
      if (Router* router = RouterView::of(context))
        startDetached(
            [](QPointer<Router> r, QString to) -> QCoro::Task<> {
              if (r) co_await r->push(to);
            }(router, location),
            kHubTag, QStringLiteral("open a report"));
    };
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  auto* host = new QWidget;
  auto* centre = new QHBoxLayout(host);
  centre->setContentsMargins(24, 24, 24, 56);
  auto* column = new QWidget;
  column->setMaximumWidth(1760);
  column_ = new QVBoxLayout(column);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(16);
  // The 1:1000:1 stretches give the column nearly all the width until it reaches its maximum, then
  // share out the rest. In a 2048 wide viewport the margins leave 2000, the column stops at 1760
  // and about 120 stays free on either side.
  centre->addStretch(1);
  centre->addWidget(column, 1000);
  centre->addStretch(1);
  scroll->setWidget(host);
  scroll->viewport()->setAutoFillBackground(false);
  root->addWidget(scroll);
  if (deps_.access) connect(deps_.access, &Access::revisionChanged, this, [this] { rebuild(); });
  rebuild();
}

// Finds the card by the object name rebuild() gave it; null when the route has no card at present.
QWidget* ReportsPage::card(const QString& route) const {
  return findChild<QWidget*>(QStringLiteral("reportCard:") + route);
}

void ReportsPage::rebuild() {
  const bool fa = AppDate::isFa(this);
  setWindowTitle(pick(fa, u"Reports", u"گزارش‌ها"));
  // takeAt() hands over the layout item but not its widget, so both are disposed of here. The old
  // grid is detached at once because deleteLater() leaves it alive until the event loop runs, and
  // card() would otherwise still find the old cards under this page.
  while (QLayoutItem* item = column_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->setParent(nullptr);
      w->deleteLater();
    }
    delete item;
  }
  const auto allows = [this](const QString& route) { return !deps_.allowsLocation || deps_.allowsLocation(route); };
  shownRoutes_.clear();
  QList<QWidget*> cards;
  // Builds one card and records its route in the same step, which keeps shownRoutes_ in the order
  // of the cards.
  const auto add = [&](AppIconKind icon, const QString& title, const QString& subtitle, const QString& route) {
    auto* body = new QWidget;
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new ReportBadge(icon, 40, 20), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* t = new ThemedLabel(title, &OrvaneText::title, &OrvaneColors::ink);
    t->setWordWrap(true);
    auto* s = new ThemedLabel(subtitle, &OrvaneText::small, &OrvaneColors::inkMuted);
    s->setWordWrap(true);
    texts->addWidget(t);
    texts->addWidget(s);
    texts->addStretch(1);
    row->addLayout(texts, 1);
    row->addWidget(new ThemedIcon(AppIconKind::chevronRight, 20, &OrvaneColors::inkMuted), 0, Qt::AlignVCenter);
    auto* card = new AppCard(body, {16, 16, 16, 16}, [this, route] { deps_.open(this, route); });
    card->setObjectName(QStringLiteral("reportCard:") + route);
    card->setAccessibleName(title);
    cards << card;
    shownRoutes_ << route;
  };
  // Needs both the right to the route and a link to a provider; with no linkedToProvider function
  // the card is left out, whereas a missing allowsLocation lets every route through.
  if (allows(kMine) && deps_.linkedToProvider && deps_.linkedToProvider())
    add(AppIconKind::person, pick(fa, u"My production", u"کارکرد من"),
        pick(fa, u"Your own charges and visits, for any period.",
             u"خدمات و نوبت‌های خودتان، در هر بازه‌ای."),
        kMine);
  for (const PracticeReportInfo& info : practiceReports()) {
    const QString route = QStringLiteral("/reports/") + QString::fromLatin1(info.slug);
    if (allows(route))
      add(iconOf(info.report), pick(fa, info.title, info.titleFa), pick(fa, info.subtitle, info.subtitleFa), route);
  }
  column_->addWidget(new ResponsiveGrid(cards, 380, 4, 12, 12));
  column_->addStretch(1);
}

// The texts are fixed when a card is built, so a new language needs new cards.
void ReportsPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LayoutDirectionChange) rebuild();
}

}  // namespace qiv
