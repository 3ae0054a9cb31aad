// The reporting dashboard's state holder over the real store and its
// figures: a burst of writes costs one read 350 ms after the last, asks
// during a read cost one more read, a failed read keeps the last figures,
// a covered dashboard reads nothing until it comes back; and its chart's
// scale and month order in either direction.

#include "data/analytics/operations_fixture.h"

#include "domain/interview/interview_metrics.h"
#include "presentation/features/reporting/dashboard_cubit.h"
#include "presentation/features/reporting/dashboard_production_chart.h"
#include "presentation/features/reporting/insight_drilldown_page.h"
#include "presentation/features/reporting/reporting_dashboard_page.h"
#include "presentation/features/reports/report_pdf_content.h"
#include "support/store_work_back.h"
#include "support/sync/virtual_timers.h"
#include "support/ui_test_helpers.h"

#include <QCoreApplication>
#include <stdexcept>

namespace qiv::test {
namespace {

// Tests when the dashboard reads its figures and how it presents them. CountingAnalytics does the
// real read but counts it and can make it fail, and DashboardCubitTest places it under a
// DashboardCubit whose delays run on virtual timers, so a test writes to the store, moves the
// clock and checks the number of reads. The tests after that need no store: they check the grid,
// chart, insight and interview helpers on values built by hand.
class CountingAnalytics : public LocalAnalyticsService {
 public:
  using LocalAnalyticsService::LocalAnalyticsService;
  int calls = 0;
  bool fail = false;
  QCoro::Task<DashboardData> compute(bool jalali, DateTime now, bool withRecallsDue) override {
    // Counted on entry, so a read that is still running or later fails is included.
    ++calls;
    // Taken before the first suspension: a test that flips fail while a read is under way changes
    // the next read, not this one. The throw comes after the real read, so a failing read also
    // does its work in the store.
    const bool failing = fail;
    DashboardData d = co_await LocalAnalyticsService::compute(jalali, now, withRecallsDue);
    if (failing) throw std::runtime_error("the figures could not be read");
    co_return d;
  }
};

class DashboardCubitTest : public OperationsFixture {
 protected:
  // The base SetUp comes first because db_ and service_ are used here. The seed's store work is
  // waited for before a test makes its cubit, so that it does not run into the reads being
  // counted.
  void SetUp() override {
    OperationsFixture::SetUp();
    timers_ = std::make_shared<VirtualTimers>(at(2026, 12, 18, 10));
    analytics_ = std::make_unique<CountingAnalytics>(*db_, service_.get());
    seed([](OperationsSeed& s) { s.patient({"p1", "Sara", "Ahmadi"}); });
    ASSERT_TRUE(waitForStoreWorkBack(*db_));
  }
  // The last argument is the calendar the cubit starts in: false is the non-Jalali one, which is
  // why useCalendar(false) later counts as no change.
  std::unique_ptr<DashboardCubit> cubit() {
    return std::make_unique<DashboardCubit>(DashboardCubitDeps{analytics_.get(), service_.get(), timers_}, false);
  }
  // Adds a charge of 100 on 10 December, inside the month of the test clock. The id comes from n,
  // so each call within a test needs its own number. Events are processed at the end so that
  // notices of the write already queued are delivered before the clock moves.
  void charge(int n) {
    seed([n](OperationsSeed& s) {
      s.ledger(QStringLiteral("c%1").arg(n), QStringLiteral("p1"), QStringLiteral("Charge"), 100, at(2026, 12, 10, 9));
    });
    ASSERT_TRUE(waitForStoreWorkBack(*db_));
    QCoreApplication::processEvents();
  }
  void advanceMs(int ms) {
    // Micros takes microseconds, hence the factor of 1000. The callback lets queued Qt events run
    // as the virtual time advances.
    timers_->advance(Micros(ms * 1000), [] { QCoreApplication::processEvents(); });
  }
  bool readsSettle(DashboardCubit& c) {
    return waitUntil([&] { return !c.state().loading; }) && waitForStoreWorkBack(*db_);
  }

  std::shared_ptr<VirtualTimers> timers_;
  std::unique_ptr<CountingAnalytics> analytics_;
};

TEST_F(DashboardCubitTest, ABurstOfWritesCostsOneRead350msAfterTheLast) {
  auto c = cubit();
  runTask(c->load());
  ASSERT_EQ(analytics_->calls, 1);
  for (int i = 0; i < 10; ++i) {
    // Each write comes 30 ms after the one before, well inside the 350 ms wait, so the wait has to
    // start again every time.
    charge(i);
    advanceMs(30);
  }
  EXPECT_EQ(analytics_->calls, 1) << "nothing read during the burst";
  // The loop already moved the clock 30 ms past the last write: 30 + 319 = 349, one short of the
  // wait. The next single millisecond reaches 350 and starts the read.
  advanceMs(319);
  EXPECT_EQ(analytics_->calls, 1);
  advanceMs(1);
  ASSERT_TRUE(readsSettle(*c));
  EXPECT_EQ(analytics_->calls, 2);
  ASSERT_TRUE(c->state().data);
  // Ten charges of 100 make 1000, so the one read took in the whole burst.
  EXPECT_EQ(c->state().data->productionMtd, Money::fromReal(1000));
}

TEST_F(DashboardCubitTest, AsksDuringAReadCostOneMoreReadAndAllEndWithIt) {
  auto c = cubit();
  QCoro::Task<> first = c->load();
  // The first load is still reading when the second and third ask. Both share one follow-up read,
  // which makes two calls for three asks.
  QCoro::Task<> second = c->load();
  QCoro::Task<> third = c->load();
  EXPECT_TRUE(c->state().loading);
  runTask(std::move(first));
  runTask(std::move(second));
  runTask(std::move(third));
  EXPECT_EQ(analytics_->calls, 2);
  EXPECT_FALSE(c->state().loading);
  EXPECT_TRUE(c->state().data);
}

TEST_F(DashboardCubitTest, AFailedReadKeepsTheLastFiguresUntilTheNextGoodOne) {
  auto c = cubit();
  runTask(c->load());
  ASSERT_TRUE(c->state().data);
  // A copy, so that the comparison after the failed read does not depend on what the cubit's state
  // holds by then.
  const DashboardData good = *c->state().data;
  analytics_->fail = true;
  runTask(c->load());
  EXPECT_FALSE(c->state().loading);
  EXPECT_TRUE(c->state().error);
  ASSERT_TRUE(c->state().data);
  EXPECT_EQ(*c->state().data, good);
  analytics_->fail = false;
  runTask(c->load());
  EXPECT_FALSE(c->state().error);
}

TEST_F(DashboardCubitTest, ACoveredDashboardReadsOnceWhenItComesBack) {
  auto c = cubit();
  runTask(c->load());
  c->pause();
  // The write arrives while the cubit is paused. It starts no timer, as the check for zero active
  // timers shows, but it is remembered, and resume() reads once for it.
  charge(1);
  advanceMs(1000);
  EXPECT_EQ(analytics_->calls, 1) << "no read while another page covers it";
  EXPECT_EQ(timers_->activeTimers(), 0);
  c->resume();
  ASSERT_TRUE(readsSettle(*c));
  EXPECT_EQ(analytics_->calls, 2);
  c->useCalendar(false);
  EXPECT_EQ(analytics_->calls, 2) << "the same calendar reads nothing";
  c->useCalendar(true);
  ASSERT_TRUE(readsSettle(*c));
  EXPECT_EQ(analytics_->calls, 3);
  EXPECT_TRUE(c->state().data->jalali);
  // Unlike pause(), this is final for the test: the charge after it leads to no read.
  c->close();
  charge(2);
  advanceMs(1000);
  EXPECT_EQ(analytics_->calls, 3) << "a closed dashboard reads nothing";
}

TEST_F(DashboardCubitTest, AFirstReadThatFailsShowsTheErrorPanelAndRetryReadsAgain) {
  analytics_->fail = true;
  ReportingDashboardDeps deps;
  deps.cubit = {analytics_.get(), service_.get(), timers_};
  ReportingDashboardPage page(deps);
  page.resize(1280, 800);
  page.show();
  ASSERT_TRUE(waitUntil([&] { return page.showsError(); }));
  analytics_->fail = false;
  auto* retry = page.findChild<QWidget*>(QStringLiteral("dashboard:error"));
  ASSERT_TRUE(retry);
  runTask(page.cubit()->load());
  EXPECT_TRUE(page.showsFigures());
  EXPECT_FALSE(page.showsStaleNotice());
  // With no plan lines and no visits the rates have no figure.
  for (const DashboardTileView& t : page.tiles())
    if (t.label == u"Case acceptance" || t.label == u"No-show rate") EXPECT_EQ(t.value, QStringLiteral("—"));
  // The page now has figures from a good read, so a failure brings the notice instead of the error
  // panel seen at the start.
  analytics_->fail = true;
  runTask(page.cubit()->load());
  EXPECT_TRUE(page.showsStaleNotice()) << "the old figures stay under a notice";
}

// The count is held between two and five: a width of 100 still gives 2, and 1700 gives no more
// than the 5 already reached at 1000.
TEST(DashboardGrid, ColumnsFollowTheWidthFromTwoToFive) {
  EXPECT_EQ(dashboardGridColumns(500), 2);
  EXPECT_EQ(dashboardGridColumns(1000), 5);
  EXPECT_EQ(dashboardGridColumns(1700), 5);
  EXPECT_EQ(dashboardGridColumns(100), 2);
}

MonthBucket bucket(int month, double production, double collections) {
  MonthBucket b;
  b.year = 2026;
  b.month = month;
  b.production = Money::fromReal(production);
  b.collections = Money::fromReal(collections);
  b.start = DateTime::local(2026, month, 1);
  return b;
}

// The order matters to the tests below: Production is the first series and Collections the second.
QList<DashboardChartSeries> twoSeries() {
  return {
      {QStringLiteral("Production"), &OrvaneColors::brand, [](const MonthBucket& m) { return m.production.toReal(); }},
      {QStringLiteral("Collections"), &OrvaneColors::warn,
       [](const MonthBucket& m) { return m.collections.toReal(); }}};
}

TEST(DashboardChart, TheScaleReachesAFifthAboveTheHighestBar) {
  QList<MonthBucket> zeros;
  for (int m = 7; m <= 12; ++m) zeros << bucket(m, 0, 0);
  // With nothing but zeros the highest bar is taken as 1, giving 1 × 1.2, so the axis never has a
  // height of zero.
  EXPECT_DOUBLE_EQ(dashboardChartAxisTop(zeros, twoSeries()), 1.2);
  QList<MonthBucket> months = zeros;
  // Index 5 is December, as the list starts in July. The larger figure is the second series'
  // 12000, and 12000 × 1.2 = 14400, so the scale looks at every series and not just the first.
  months[5] = bucket(12, 10000, 12000);
  EXPECT_DOUBLE_EQ(dashboardChartAxisTop(months, twoSeries()), 14400);
  DashboardProductionChart chart;
  chart.setData({}, twoSeries());
  EXPECT_TRUE(chart.slotLabels().isEmpty());
}

TEST(DashboardChart, MonthsRunFromTheReadingStartAndTheFirstSeriesStaysFirstInReadingOrder) {
  // The expected month names are English, so the default locale is fixed here and does not depend
  // on the machine.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  QList<MonthBucket> months;
  // December gets 1200 for production and 120 for collections, which puts the top of the axis at
  // 1200 × 1.2 = 1440.
  for (int m = 7; m <= 12; ++m) months << bucket(m, m * 100, m * 10);
  DashboardProductionChart chart;
  chart.setData(months, twoSeries());
  EXPECT_EQ(chart.slotLabels(), (QStringList{"Jul", "Aug", "Sep", "Oct", "Nov", "Dec"}));
  EXPECT_EQ(chart.barSets()[0].first, "Production");
  EXPECT_DOUBLE_EQ(chart.barSets()[0].second.last(), 1200);
  EXPECT_DOUBLE_EQ(chart.axisTop(), 1440);

  for (MonthBucket& b : months) b.jalali = true;
  // slotLabels() and barSets() list what is drawn from left to right. Reading from the right
  // therefore reverses both the months and the series within a group: Production moves to index 1
  // and December's 1200 becomes its first value.
  chart.setLayoutDirection(Qt::RightToLeft);
  chart.setData(months, twoSeries());
  // 1 July 2026 is 10 Tir 1405; 1 December 10 Azar.
  EXPECT_EQ(chart.slotLabels(),
            (QStringList{QString::fromUtf16(u"آذر"), QString::fromUtf16(u"آبان"), QString::fromUtf16(u"مهر"),
                         QString::fromUtf16(u"شهریور"), QString::fromUtf16(u"مرداد"), QString::fromUtf16(u"تیر")}));
  EXPECT_EQ(chart.barSets()[0].first, "Collections") << "left to right, the first series at the right of its group";
  EXPECT_DOUBLE_EQ(chart.barSets()[1].second.first(), 1200) << "the newest month at the left";
}

TEST(DashboardInsights, SlugsAreExactAndEachLeadsToItsRoute) {
  for (DashboardInsight i : dashboardInsights()) {
    EXPECT_EQ(insightFromSlug(insightSlug(i)), i);
    EXPECT_EQ(insightRoute(i), QStringLiteral("/insights/") + insightSlug(i));
  }
  EXPECT_EQ(insightFromSlug(QStringLiteral("past-due")), DashboardInsight::pastDue);
  // The match is exact: other case, an underscore, a dropped hyphen, a leading space and an empty
  // slug are each refused.
  for (const char* wrong : {"Past-Due", "past_due", "pastdue", " past-due", ""})
    EXPECT_FALSE(insightFromSlug(QString::fromLatin1(wrong))) << wrong;
}

TEST(DashboardInsights, ARowSaysWhatItIsOwedMissedOrLate) {
  ClinicConfig::instance();
  // The expected amounts go through the clinic's own formatting, so the cases hold whatever
  // currency format it is set to.
  const auto money = [](double v, bool fa) { return ClinicConfig::instance().isolatedMoney(fa, v); };
  InsightRow owed{"p", "A", Money::fromReal(250)};
  InsightRow pastDue = owed;
  pastDue.pastDue = true;
  InsightRow backlog{"p", "A", Money::fromReal(900), Money::fromReal(300)};
  // An accepted amount of zero adds nothing to the line, unlike the 300 in backlog.
  InsightRow noneAccepted{"p", "A", Money::fromReal(900), Money()};
  InsightRow today{"p", "A"};
  // Zero days is a value of its own and reads "Due today"; a row where overdueDays was not set,
  // like the last case, gives an empty subtitle.
  today.overdueDays = 0;
  InsightRow one = today;
  one.overdueDays = 1;
  InsightRow three = today;
  three.overdueDays = 3;
  const struct {
    InsightRow row;
    bool fa;
    QString expected;
  } cases[] = {
      {owed, false, money(250, false)},
      {pastDue, false, money(250, false) + " past due"},
      {pastDue, true, money(250, true) + QString::fromUtf16(u" معوق")},
      {backlog, false, money(900, false) + " · " + money(300, false) + " Accepted"},
      {noneAccepted, false, money(900, false)},
      {today, false, "Due today"},
      {one, false, "Overdue by 1 day"},
      {three, false, "Overdue by 3 days"},
      {three, true, QString::fromUtf16(u"۳ روز عقب‌افتاده")},
      {InsightRow{"p", "A"}, false, QString()},
  };
  for (const auto& c : cases) EXPECT_EQ(insightRowSubtitle(c.row, c.fa), c.expected);
  EXPECT_EQ(pastDueHeading(1, false), "Owed on charges older than 1 day");
  EXPECT_EQ(pastDueHeading(60, false), "Owed on charges older than 60 days");
  EXPECT_EQ(pastDueHeading(0, true),
            QString::fromUtf16(u"بدهی هزینه‌های قدیمی‌تر از ۰ روز"))
      << "no singular for none";
}

TEST(InterviewUsageSections, NoInterviewGivesBareCountsAndNoAverages) {
  const QList<ReportSection> none = interviewUsageSections(InterviewMetrics{}, false);
  // With nothing started there is nothing to divide by, so counts stand without a percentage and
  // averages show a dash.
  ASSERT_EQ(none.size(), 7);
  EXPECT_EQ(none[0].lines[1], (ReportSummaryEntry{"Finished", "0"})) << "no share of nothing";
  EXPECT_EQ(none[0].lines[4], (ReportSummaryEntry{"Average time to finish", "—"}));
  EXPECT_EQ(none[6].lines[0], (ReportSummaryEntry{"Average", "—"}));
  InterviewMetrics m;
  // Shares are taken of the interviews started: 3 finished of 4 is 75%, and 1 in assistant mode is
  // 25%. Averages are rounded for display, 6.6 minutes to 7 and a rating of 2.26 to 2.3.
  m.started = 4;
  m.finished = 3;
  m.averageMinutes = 6.6;
  m.modes[InterviewMode::assistant] = 1;
  m.stopPoints[InterviewStopPoint::readback] = 1;
  m.staffProblems[QStringLiteral("wrong_fact")] = 2;
  m.averageRating = 2.26;
  m.ratings = 4;
  const QList<ReportSection> en = interviewUsageSections(m, false);
  EXPECT_EQ(en[0].lines[1].value, "3 · 75%");
  EXPECT_EQ(en[0].lines[4].value, "7 min");
  EXPECT_EQ(en[1].lines[2].value, "1 · 25%");
  EXPECT_EQ(en[1].lines[0].value, "0 · 0%");
  // Stop points are shown as a bare count, without the share that the modes carry.
  EXPECT_EQ(en[2].lines[3].value, "1");
  EXPECT_EQ(en[5].lines[1], (ReportSummaryEntry{"A fact is wrong", "2"}));
  EXPECT_EQ(en[6].lines[0].value, "2.3 of 3 (4 ratings)");
  const QList<ReportSection> fa = interviewUsageSections(m, true);
  EXPECT_EQ(fa[0].lines[4].value, QString::fromUtf16(u"۷ دقیقه"));
  // The PDF: each title, its lines, a divider.
  const auto lines = interviewUsagePdfLines(en);
  // Seven sections each add a title and a divider, 7 × 2 = 14, and their own lines add 24, making
  // 38. The first section has six lines, so its title is at index 0, its lines at 1 to 6 and its
  // divider, an entry without a value, at 7.
  EXPECT_EQ(lines.size(), 7 * 2 + 6 + 3 + 4 + 2 + 3 + 5 + 1);
  EXPECT_EQ(lines[0], (ReportSummaryEntry{"In this period", QString()}));
  EXPECT_FALSE(lines[7].has_value());
}

}  // namespace
}  // namespace qiv::test
