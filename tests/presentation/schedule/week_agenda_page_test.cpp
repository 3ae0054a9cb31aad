#include "presentation/features/schedule/week_agenda_page.h"
#include "core/utils/app_date.h"
#include "data/appointments/appointment_store_fixture.h"
#include "data/session/clinic_config.h"
#include "presentation/features/schedule/schedule_week.h"
#include "presentation/features/schedule/week_day_tiles.h"
#include "presentation/shared/visits/clinic_week_look.h"
#include "support/test_time.h"
#include "support/ui_test_helpers.h"
#include "uikit/empty/empty_state.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>

namespace qiv::test {
namespace {

// Hands out week watches the test publishes into, and notes for each new
// week how many of the watches it handed out before were still held.
class WeekWatchRepository : public AppointmentRepository {
 public:
  QCoro::Task<QList<Appointment>> getAppointmentsForPatient(QString) override { co_return {}; }
  QCoro::Task<QList<Appointment>> getAppointmentsForDate(DateTime) override { co_return {}; }
  QCoro::Task<QList<Appointment>> getAppointmentsForSeries(QString) override { co_return {}; }
  std::unique_ptr<ValueWatch<QList<Appointment>>> watchAppointmentsForPatient(QString) override {
    return std::make_unique<ValueWatch<QList<Appointment>>>();
  }
  std::unique_ptr<ValueWatch<QList<Appointment>>> watchAppointmentsForDate(DateTime) override {
    return std::make_unique<ValueWatch<QList<Appointment>>>();
  }
  std::unique_ptr<ValueWatch<QList<Appointment>>> watchAppointmentsBetween(DateTime, DateTime) override {
    heldAtEachRead << int(std::count_if(weeks.begin(), weeks.end(), [](const auto& w) { return !w.isNull(); }));
    auto watch = std::make_unique<ValueWatch<QList<Appointment>>>();
    weeks.append(watch.get());
    return watch;
  }
  std::unique_ptr<ValueWatch<QMap<DateTime, int>>> watchVisitCountsBetween(DateTime, DateTime) override {
    return std::make_unique<ValueWatch<QMap<DateTime, int>>>();
  }
  QCoro::Task<> saveAppointment(Appointment) override { co_return; }
  QCoro::Task<> deleteAppointment(QString) override { co_return; }
  QCoro::Task<bool> setVisitStatus(QString, QString) override { co_return true; }
  QCoro::Task<bool> setConfirmationStatus(QString, QString) override { co_return true; }
  QCoro::Task<GuardedWrite> setConfirmationStatusFrom(QString, QString, QString) override {
    co_return GuardedWrite::written;
  }
  QCoro::Task<VisitStatusWritten> setVisitStatusFrom(VisitStatusAsked) override {
    co_return VisitStatusWritten{GuardedWrite::written, std::nullopt, std::nullopt};
  }
  QCoro::Task<VisitStatusWritten> undoVisitStatus(Appointment, Appointment) override {
    co_return VisitStatusWritten{GuardedWrite::written, std::nullopt, std::nullopt};
  }

  QList<QPointer<ValueWatch<QList<Appointment>>>> weeks;
  QList<int> heldAtEachRead;
};

class WeekAgendaTest : public AppointmentRepositoryTest {
 protected:
  void TearDown() override {
    page_.reset();
    applyLook(nullptr, false, false);
    AppointmentRepositoryTest::TearDown();
  }
  WeekAgendaPage* open(QDate day, bool fa = false) {
    applyLook(nullptr, fa, false);
    WeekAgendaServices s;
    s.appointments = repo_.get();
    s.providers = [this]() -> QCoro::Task<QList<Provider>> {
      QList<Provider> list = providers;  // a member named in co_return is moved from
      co_return list;
    };
    s.defaultProviderId = [this] { return defaultProvider; };
    s.clock = [] { return DateTime::local(2024, 5, 8, 12, 0); };
    page_ = std::make_unique<WeekAgendaPage>(s, day);
    applyLook(page_.get(), fa, false);
    page_->resize(1280, 900);
    page_->show();
    return page_.get();
  }
  static bool settle(const std::function<bool()>& done) { return waitUntil(done, std::chrono::seconds(20)); }
  QList<Provider> providers;
  std::optional<QString> defaultProvider;
  std::unique_ptr<WeekAgendaPage> page_;
};

TEST_F(WeekAgendaTest, VisitsStandUnderTheirDayAndTheFilterHidesWithoutEmptyingTheWeek) {
  providers = {Provider{"dr1", "Dr. Nasiri", "", std::nullopt, true}};
  defaultProvider = QStringLiteral("dr1");
  // Sunday 5 May 2024 starts the English week; Saturday 4 May the Persian one.
  save(visit("sat", DateTime::local(2024, 5, 4, 10, 0)));
  save(visit("mon", DateTime::local(2024, 5, 6, 23, 30)));
  save(visit("next", DateTime::local(2024, 5, 12, 9, 0)));
  open(QDate(2024, 5, 8));
  ASSERT_TRUE(settle([&] { return page_->shown() == u"week"; }));
  EXPECT_EQ(page_->weekStart(), QDate(2024, 5, 5));
  ASSERT_TRUE(page_->days());
  QList<int> sizes;
  for (const auto& d : *page_->days()) sizes << int(d.size());
  EXPECT_EQ(sizes, (QList<int>{0, 1, 0, 0, 0, 0, 0}));  // 23:30 stays on Monday
  // The default provider filters the sections: none of these visits is theirs.
  ASSERT_TRUE(settle([&] { return page_->providerFilter() == QStringLiteral("dr1"); }));
  EXPECT_EQ(page_->sectionHeader(1).value(1), QStringLiteral("0"));
  EXPECT_EQ(page_->shown(), QStringLiteral("week"));
  page_->setProviderFilter(std::nullopt);
  EXPECT_EQ(page_->sectionHeader(1).value(1), QStringLiteral("1"));
  // A visit booked meanwhile arrives without a reload.
  save(visit("tue", DateTime::local(2024, 5, 7, 9, 0)));
  ASSERT_TRUE(settle([&] { return (*page_->days())[2].size() == 1; }));
  // The next week holds only Sunday's visit.
  page_->nextAction()->trigger();
  EXPECT_EQ(page_->weekStart(), QDate(2024, 5, 12));
  ASSERT_TRUE(settle([&] { return page_->days() && (*page_->days())[0].size() == 1; }));
  page_->nextAction()->trigger();
  ASSERT_TRUE(settle([&] { return page_->shown() == u"empty"; }));
  EXPECT_EQ(page_->emptyView()->title(), QStringLiteral("No visits this week"));
}

// A day's visits are painted tiles in the day's order: a click or the keys
// open a visit, and a new list of the week changes the tiles in place.
TEST_F(WeekAgendaTest, ADaysTilesOpenTheirVisitByClickOrKey) {
  save(visit("early", DateTime::local(2024, 5, 7, 9, 0)));
  save(visit("late", DateTime::local(2024, 5, 7, 15, 0)));
  open(QDate(2024, 5, 8));
  ASSERT_TRUE(settle([&] { return page_->shown() == u"week"; }));
  auto* tuesday = page_->findChild<QWidget*>(QStringLiteral("week-day-2"))->findChild<WeekDayTiles*>();
  ASSERT_TRUE(tuesday);
  ASSERT_EQ(tuesday->visits().size(), 2);
  EXPECT_EQ(tuesday->visits()[0].id, QStringLiteral("early"));
  EXPECT_EQ(tuesday->tileAt(1).status, QStringLiteral("Scheduled"));
  EXPECT_EQ(tuesday->tileAt(1).time, QStringLiteral("3:00 PM"));
  // Laid out as tall as its tiles.
  ASSERT_TRUE(settle([&] { return tuesday->height() == 2 * WeekDayTiles::kTileHeight; })) << tuesday->height();
  QSignalSpy opened(tuesday, &WeekDayTiles::opened);
  QTest::mouseClick(tuesday, Qt::LeftButton, {}, tuesday->tileRect(QStringLiteral("late")).center());
  ASSERT_EQ(opened.count(), 1);
  EXPECT_EQ(opened.takeFirst().at(0).value<Appointment>().id, QStringLiteral("late"));
  tuesday->setFocus();
  QTest::keyClick(tuesday, Qt::Key_Up);
  QTest::keyClick(tuesday, Qt::Key_Return);
  ASSERT_EQ(opened.count(), 1);
  EXPECT_EQ(opened.takeFirst().at(0).value<Appointment>().id, QStringLiteral("early"));
  // A press on one tile let go over another opens nothing.
  QTest::mousePress(tuesday, Qt::LeftButton, {}, tuesday->tileRect(QStringLiteral("early")).center());
  QTest::mouseRelease(tuesday, Qt::LeftButton, {}, tuesday->tileRect(QStringLiteral("late")).center());
  EXPECT_EQ(opened.count(), 0);
  save(visit("noon", DateTime::local(2024, 5, 7, 12, 0)));
  ASSERT_TRUE(settle([&] { return tuesday->visits().size() == 3; }));
  EXPECT_EQ(tuesday->visits()[1].id, QStringLiteral("noon"));
  EXPECT_EQ(page_->sectionHeader(2).value(1), QStringLiteral("3"));
}

// Paging lets the shown week's visits go at once, while the next week is
// read (its tiles are out of sight meanwhile), and each day then holds the
// new week's visits.
TEST_F(WeekAgendaTest, PagingLetsTheShownWeekGoWhileTheNextIsRead) {
  save(visit("this-tue", DateTime::local(2024, 5, 7, 9, 0)));
  save(visit("next-tue", DateTime::local(2024, 5, 14, 11, 0)));
  save(visit("next-sun", DateTime::local(2024, 5, 12, 8, 0)));
  open(QDate(2024, 5, 8));
  ASSERT_TRUE(settle([&] { return page_->shown() == u"week"; }));
  const auto tilesOf = [this](int day) {
    return page_->findChild<QWidget*>(QStringLiteral("week-day-%1").arg(day))->findChild<WeekDayTiles*>();
  };
  const auto ids = [&](int day) {
    QStringList out;
    for (const Appointment& a : tilesOf(day)->visits()) out << a.id;
    return out;
  };
  ASSERT_EQ(ids(2), QStringList{"this-tue"});
  struct Step {
    QAction* action;
    QStringList sunday, tuesday;
  };
  const Step steps[] = {
      {page_->nextAction(), {"next-sun"}, {"next-tue"}},
      {page_->previousAction(), {}, {"this-tue"}},
  };
  for (const Step& step : steps) {
    step.action->trigger();
    EXPECT_EQ(page_->shown(), QStringLiteral("loading"));
    for (int day = 0; day < 7; ++day) EXPECT_TRUE(tilesOf(day)->visits().isEmpty()) << day;
    ASSERT_TRUE(settle([&] { return page_->shown() == u"week"; }));
    EXPECT_EQ(ids(0), step.sunday);
    EXPECT_EQ(ids(2), step.tuesday);
  }
}

// A new week is drawn once: each day's tiles paint once in the frame that
// shows them (a viewport filling its own background had them painted twice).
// Paging lets the week shown go before the next week's read starts: the
// shown week's rows were made on the store's thread, and freeing them while
// that thread reads the next week made each free wait on the read's allocator.
TEST_F(WeekAgendaTest, PagingLetsTheWeekShownGoBeforeTheNextWeeksReadStarts) {
  WeekWatchRepository weeks;
  WeekAgendaServices s;
  s.appointments = &weeks;
  s.clock = [] { return DateTime::local(2024, 5, 8, 12, 0); };
  WeekAgendaPage page(s, QDate(2024, 5, 8));
  page.resize(1280, 900);
  page.show();
  ASSERT_EQ(weeks.weeks.size(), 1);
  weeks.weeks.last()->publish({visit("wed", DateTime::local(2024, 5, 8, 10, 0))});
  ASSERT_TRUE(settle([&] { return page.shown() == u"week"; }));
  for (const int step : {1, -1, 0}) {
    SCOPED_TRACE(step);
    page.shift(step);
    EXPECT_EQ(page.shown(), QStringLiteral("loading"));
    weeks.weeks.last()->publish({visit("wed", DateTime::local(2024, 5, 8 + 7 * std::max(step, 0), 10, 0))});
    ASSERT_TRUE(settle([&] { return page.shown() == u"week"; }));
  }
  EXPECT_EQ(weeks.heldAtEachRead, (QList<int>{0, 0, 0, 0}));
}

TEST_F(WeekAgendaTest, ANewWeekPaintsEachDaysTilesOnce) {
  for (int i = 0; i < 12; ++i) {
    save(visit(QStringLiteral("this-%1").arg(i), DateTime::local(2024, 5, 5 + i % 7, 9 + i / 7, 0)));
    save(visit(QStringLiteral("next-%1").arg(i), DateTime::local(2024, 5, 12 + i % 7, 9 + i / 7, 0)));
  }
  open(QDate(2024, 5, 8));
  ASSERT_TRUE(settle([&] { return page_->shown() == u"week"; }));
  struct Paints : QObject {
    QHash<QObject*, int> of;
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::Paint && qobject_cast<WeekDayTiles*>(watched)) ++of[watched];
      return false;
    }
  } paints;
  qApp->installEventFilter(&paints);
  for (QAction* action : {page_->nextAction(), page_->previousAction()}) {
    paints.of.clear();
    action->trigger();
    ASSERT_TRUE(settle([&] { return page_->shown() == u"week"; }));
    ASSERT_TRUE(settle([&] { return !paints.of.isEmpty(); }));
    // What the first paint left queued (a deferred paint of a shown widget
    // among it) has run before the paints are counted.
    settleEvents();
    for (auto it = paints.of.cbegin(); it != paints.of.cend(); ++it)
      EXPECT_EQ(it.value(), 1) << qPrintable(static_cast<QWidget*>(it.key())->parentWidget()->objectName());
  }
  qApp->removeEventFilter(&paints);
}

TEST_F(WeekAgendaTest, PersianWeeksRunFromSaturdayAndALanguageChangeKeepsTheMiddleDay) {
  save(visit("sat", DateTime::local(2024, 5, 4, 10, 0)));
  save(visit("tue", DateTime::local(2024, 5, 7, 9, 30)));
  open(QDate(2024, 5, 8), true);
  EXPECT_EQ(page_->weekStart(), QDate(2024, 5, 4));
  ASSERT_TRUE(settle([&] { return page_->shown() == u"week"; }));
  EXPECT_EQ((*page_->days())[0].size(), 1);
  EXPECT_EQ(page_->sectionHeader(0).value(1), QStringLiteral("۱"));
  EXPECT_TRUE(page_->rangeText().contains(QStringLiteral("۱۴۰۳")));
  // The tile names the chair in the screen's digits.
  const auto* saturday = page_->findChild<QWidget*>(QStringLiteral("week-day-0"))->findChild<WeekDayTiles*>();
  ASSERT_TRUE(saturday);
  EXPECT_EQ(saturday->tileAt(0).subtitle, QStringLiteral("یونیت ۱"));
  shootEveryLook(QStringLiteral("schedule"), QStringLiteral("week"), page_.get(), [this](bool fa, bool dark) {
    applyLook(page_.get(), fa, dark);
    settle([this] { return page_->shown() == u"week"; });
  });
  // English again: the week holding Wednesday 8 May (the middle of 4–10 May) starts on Sunday 5 May.
  applyLook(page_.get(), false, false);
  EXPECT_EQ(page_->weekStart(), QDate(2024, 5, 5));
}

// The English week starts on the clinic's first day: the day it opens after
// its longest closed stretch; a clinic open every day starts on Sunday, and
// a Persian week on Saturday whatever the clinic's days.
TEST_F(WeekAgendaTest, TheEnglishWeekStartsOnTheClinicsFirstDay) {
  ClinicConfig& clinic = ClinicConfig::instance();
  const auto restore = qScopeGuard([&clinic, saved = clinic.workingDays] { clinic.workingDays = saved; });
  using D = Qt::DayOfWeek;
  const struct {
    const char* name;
    QList<int> workingDays;
    bool fa;
    QDate start;
  } cases[] = {
      {"open Saturday to Wednesday",
       {D::Saturday, D::Sunday, D::Monday, D::Tuesday, D::Wednesday},
       false,
       QDate(2024, 5, 4)},
      {"open Monday to Friday",
       {D::Monday, D::Tuesday, D::Wednesday, D::Thursday, D::Friday},
       false,
       QDate(2024, 5, 6)},
      {"open every day", {}, false, QDate(2024, 5, 5)},
      {"open Monday to Friday, in Persian",
       {D::Monday, D::Tuesday, D::Wednesday, D::Thursday, D::Friday},
       true,
       QDate(2024, 5, 4)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clinic.workingDays = c.workingDays;
    // Thursday 9 May: the week holding it.
    open(QDate(2024, 5, 9), c.fa);
    EXPECT_EQ(page_->weekStart(), c.start);
    EXPECT_EQ(page_->weekStart().dayOfWeek(), clinicFirstWeekday(c.workingDays, c.fa));
    // The range names it first.
    EXPECT_TRUE(page_->rangeText().startsWith(AppDate::format(page_.get(), ScheduleWeek::midnightOf(c.start))))
        << page_->rangeText().toStdString();
  }
}

}  // namespace
}  // namespace qiv::test
