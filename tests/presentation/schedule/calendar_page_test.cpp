#include "presentation/features/schedule/calendar_page.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/device_zone.h"
#include "data/appointments/appointment_store_fixture.h"
#include "data/session/clinic_config.h"
#include "presentation/features/calendar/jalali_calendar.h"
#include "presentation/features/schedule/calendar_day_list.h"
#include "presentation/features/schedule/operatory_day_grid.h"
#include "support/backend/run_task.h"
#include "support/test_gate.h"
#include "support/test_time.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/orvane_button.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/lists/card_list.h"
#include "uikit/lists/record_list_model.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QDialog>
#include <QDir>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

namespace qiv::test {
namespace {

// The interview feature as a day view meets it: a watch per day the test
// publishes into, modes answered when the test opens their gate.
class FakeVisitInterviews : public VisitInterviews {
 public:
  std::unique_ptr<ValueWatch<QHash<QString, VisitInterview>>> watchForDayVisits(QDate day) override {
    watchedDays << day;
    auto w = std::make_unique<ValueWatch<QHash<QString, VisitInterview>>>();
    current = w.get();
    return w;
  }
  QCoro::Task<QHash<QString, NextInterviewMode>> nextModes(QList<Appointment> appointments) override {
    modeLoads << int(appointments.size());
    TestGate* gate = gates.isEmpty() ? nullptr : gates.takeFirst();
    QHash<QString, NextInterviewMode> answer = modes;
    if (gate) {
      answer = gateAnswers.value(gate);
      co_await qCoro(gate, &TestGate::opened);
    }
    co_return answer;
  }
  void open(QWidget*, const Appointment& appointment, const std::optional<VisitInterview>&,
            InterviewChipTap tap) override {
    opened << qMakePair(appointment.id, tap);
  }
  std::optional<InterviewBadge> badgeFor(const Appointment&, const std::optional<VisitInterview>& interview, bool live,
                                         NextInterviewMode mode, bool) const override {
    // An answered interview's badge opens its report, a sent one's nothing; an asked one opens the start sheet.
    if (interview)
      return InterviewBadge{interview->hasAnswers ? QStringLiteral("Answered") : QStringLiteral("Sent"),
                            QColor(0x22, 0x66, 0xaa),
                            interview->hasAnswers ? InterviewChipTap::report : InterviewChipTap::none};
    if (mode == NextInterviewMode::required)
      return InterviewBadge{live ? QStringLiteral("Ask now") : QStringLiteral("Ask"), std::nullopt,
                            InterviewChipTap::startSheet};
    return std::nullopt;
  }

  QList<QDate> watchedDays;
  QPointer<ValueWatch<QHash<QString, VisitInterview>>> current;
  QList<int> modeLoads;
  QHash<QString, NextInterviewMode> modes;
  QList<TestGate*> gates;
  QHash<TestGate*, QHash<QString, NextInterviewMode>> gateAnswers;
  QList<QPair<QString, InterviewChipTap>> opened;
};

// The schedule page over the real store of one device.
class CalendarPageTest : public AppointmentRepositoryTest {
 protected:
  void SetUp() override {
    AppointmentRepositoryTest::SetUp();
    session_.role = UserRole::owner;
    savedConfig_ = {ClinicConfig::instance().operatories, ClinicConfig::instance().workingDays};
    ClinicConfig::instance().operatories = {QStringLiteral("Chair 1"), QStringLiteral("Chair 2")};
  }
  void TearDown() override {
    page_.reset();
    ClinicConfig::instance().operatories = savedConfig_.first;
    ClinicConfig::instance().workingDays = savedConfig_.second;
    AppointmentRepositoryTest::TearDown();
  }
  CalendarPage* open() {
    CalendarPageServices s;
    s.appointments = repo_.get();
    s.config = &ClinicConfig::instance();
    s.canSchedule = [this] { return mayWrite; };
    s.clock = [this] { return now; };
    // A copy: a member named in co_return is moved from.
    s.providers = [this]() -> QCoro::Task<QList<Provider>> {
      QList<Provider> list = providers;
      co_return list;
    };
    s.defaultProviderId = [this] { return defaultProvider; };
    s.interviews = interviews;
    s.endOfVisit = [this](QWidget* root, const EndOfVisitRequest& r) {
      endOfVisit << QStringList{r.appointmentId, r.previousStatus, r.patientId, r.newStatus};
      EXPECT_EQ(root, page_->window());
    };
    page_ = std::make_unique<CalendarPage>(s);
    page_->resize(1280, 860);
    page_->show();
    return page_.get();
  }
  static bool settle(const std::function<bool()>& done) { return waitUntil(done, std::chrono::seconds(20)); }
  // Shows the day of the visits and waits for its list.
  void showDay(const DateTime& day, int visits) {
    const QDate d(day.year(), day.month(), day.day());
    page_->selectDay(d, d);
    ASSERT_TRUE(settle([&] {
      return page_->bloc()->state().kind == CalendarState::Kind::loaded &&
             page_->bloc()->state().appointments.size() == visits;
    }));
  }
  static QDialog* dialogNamed(const QString& name) {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && d->objectName() == name) return d;
    return nullptr;
  }
  // Answers the named question with `button` ("confirm" or "cancel").
  static bool answer(const QString& dialog, const QString& button, QString* text = nullptr) {
    QDialog* d = nullptr;
    if (!settle([&] { return (d = dialogNamed(dialog)) != nullptr; })) return false;
    if (text)
      for (QLabel* l : d->findChildren<QLabel*>()) *text += l->text() + u'\n';
    QTest::mouseClick(d->findChild<QAbstractButton*>(button), Qt::LeftButton);
    return true;
  }
  QStringList notices() const {
    QStringList out;
    for (NoticeCard* card : page_->window()->findChildren<NoticeCard*>()) out << card->request().message;
    return out;
  }

  DateTime now = DateTime::local(2024, 5, 6, 12, 0);
  bool mayWrite = true;
  QList<Provider> providers;
  std::optional<QString> defaultProvider;
  VisitInterviews* interviews = nullptr;
  QList<QStringList> endOfVisit;  // each request: appointment, status before, patient, new status
  std::unique_ptr<CalendarPage> page_;
  std::pair<QStringList, QList<int>> savedConfig_;
};

TEST_F(CalendarPageTest, MovingAVisitAsksAboutThePastAndAboutAClashAndCancelKeepsIt) {
  const DateTime day = DateTime::local(2024, 5, 6);
  Appointment a = visit("a", DateTime::local(2024, 5, 6, 14, 0));
  Appointment b = visit("b", DateTime::local(2024, 5, 6, 15, 0));
  b.patientId = QStringLiteral("p1");
  save(a);
  save(b);
  open();
  showDay(day, 2);
  // Onto b's time in the same chair: the clash names the chair; "Cancel" keeps the visit.
  {
    auto move = page_->moveAppointment(a, b.startTime, b.endTime);
    QString text;
    ASSERT_TRUE(answer(QStringLiteral("booking-double"), QStringLiteral("cancel"), &text));
    EXPECT_TRUE(text.contains(QStringLiteral("Chair 1 is already booked at this time for Sara Ahmadi. Book anyway?")))
        << text.toStdString();
    waitFor(std::move(move));
    EXPECT_EQ(row("a").startTime, a.startTime);
    EXPECT_FALSE(notices().contains(QStringLiteral("Appointment moved")));
  }
  // A resize that keeps the start never asks about the past, even for a past visit.
  const Appointment past = visit("past", DateTime::local(2024, 5, 6, 9, 0));
  save(past);
  showDay(day, 3);
  waitFor(page_->moveAppointment(past, past.startTime, past.startTime.add(45min)));
  EXPECT_EQ(row("past").endTime, past.startTime.add(45min));
  EXPECT_FALSE(dialogNamed(QStringLiteral("booking-past")));
  // Moved into the past: asked first; yes saves, and the day shows the new time.
  {
    auto move = page_->moveAppointment(a, DateTime::local(2024, 5, 6, 10, 0), DateTime::local(2024, 5, 6, 10, 30));
    ASSERT_TRUE(answer(QStringLiteral("booking-past"), QStringLiteral("confirm")));
    waitFor(std::move(move));
  }
  EXPECT_EQ(row("a").startTime, DateTime::local(2024, 5, 6, 10, 0));
  EXPECT_TRUE(notices().contains(QStringLiteral("Appointment moved")));
  ASSERT_TRUE(settle([&] {
    for (const Appointment& x : page_->bloc()->state().appointments)
      if (x.id == "a") return x.startTime == DateTime::local(2024, 5, 6, 10, 0);
    return false;
  }));
}

// A visit dragged in the grid is checked against every visit around its new
// time, not only those of the day shown: onto Tuesday 00:00 it meets Monday's
// visit that runs to 00:45, and Monday's late visit dragged to 23:45 for 120
// minutes meets Tuesday's 01:30; a drag that ends before it is saved, its end
// on Tuesday; in Tehran and in New York.
TEST_F(CalendarPageTest, AVisitDraggedPastMidnightMeetsTheVisitsOfTheNeighbouringDay) {
  struct Case {
    const char* what;
    const char* moved;
    DateTime start, end;
    const char* clash;  // none: saved
  };
  int week = 0;
  for (const char* zone : {"Asia/Tehran", "America/New_York"}) {
    DeviceZone device(zone);
    SCOPED_TRACE(zone);
    page_.reset();
    // A Monday and its Tuesday of a week of the zone's own, so that each zone's visits are its own.
    const int monday = 13 + 7 * week++;
    const auto at = [monday](int day, int hour, int minute) {
      return DateTime::local(2024, 5, monday + day, hour, minute);
    };
    const QString suffix = QString::number(week);
    Appointment late = visit(QStringLiteral("late") + suffix, at(0, 23, 30));
    late.endTime = at(1, 0, 45);
    for (const Appointment& a : {late, visit(QStringLiteral("morning") + suffix, at(1, 1, 30)),
                                 visit(QStringLiteral("noon") + suffix, at(1, 12, 0))})
      save(a);
    const Case cases[] = {
        {"a Tuesday visit dragged to 00:00", "noon", at(1, 0, 0), at(1, 0, 30), "late"},
        {"the late visit dragged to 23:45 for 120 minutes", "late", at(0, 23, 45), at(1, 1, 45), "morning"},
        {"the late visit dragged to 23:45, ending before the morning's", "late", at(0, 23, 45), at(1, 0, 45), nullptr},
    };
    open();
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      const QString id = QString::fromLatin1(c.moved) + suffix;
      std::optional<Appointment> shown;
      for (const Appointment& a : runTask(repo_->getAppointmentsForPatient(QStringLiteral("p1"))))
        if (a.id == id) shown = a;
      ASSERT_TRUE(shown);
      // Tuesday's list holds Monday's late visit too: it runs past midnight into Tuesday.
      showDay(ClinicClock::dayOf(shown->startTime), c.moved == std::string_view("late") ? 1 : 3);
      auto move = page_->moveAppointment(*shown, c.start, c.end);
      if (c.clash) {
        QString text;
        ASSERT_TRUE(answer(QStringLiteral("booking-double"), QStringLiteral("cancel"), &text));
        EXPECT_TRUE(text.contains(QStringLiteral("Chair 1 is already booked at this time"))) << text.toStdString();
        waitFor(std::move(move));
        EXPECT_EQ(row(id).startTime, shown->startTime) << "kept where it was";
        continue;
      }
      waitFor(std::move(move));
      EXPECT_FALSE(dialogNamed(QStringLiteral("booking-double")));
      EXPECT_EQ(row(id).startTime, c.start);
      EXPECT_EQ(row(id).endTime, c.end);
    }
  }
}

// A visit moved over its chair's clash with "Book anyway" keeps the visit it
// was booked over, so that the clash the member was asked about is never
// flagged as a double booking after sync; a move with no question keeps none.
TEST_F(CalendarPageTest, AVisitMovedOverAClashOnPurposeKeepsWhatItWasBookedOver) {
  const Appointment a = visit("a", DateTime::local(2024, 5, 6, 14, 0));
  Appointment b = visit("b", DateTime::local(2024, 5, 6, 15, 0));
  b.patientId = QStringLiteral("p1");
  save(a);
  save(b);
  open();
  showDay(DateTime::local(2024, 5, 6), 2);
  EXPECT_EQ(row("a").clashesAccepted, std::nullopt);
  auto move = page_->moveAppointment(a, b.startTime, b.endTime);
  ASSERT_TRUE(answer(QStringLiteral("booking-double"), QStringLiteral("confirm")));
  waitFor(std::move(move));
  EXPECT_EQ(row("a").startTime, b.startTime);
  EXPECT_EQ(row("a").clashesAccepted, QStringLiteral("[\"b\"]"));
  EXPECT_EQ(row("b").clashesAccepted, std::nullopt);
}

// A visit dropped in another chair is checked against that chair's day and
// saved in it: onto a booked time there, the clash names that chair and
// "Cancel" keeps the visit where it was; onto a free time it moves there.
TEST_F(CalendarPageTest, AVisitMovedToAnotherChairAsksAboutThatChairsClashAndIsSavedThere) {
  const Appointment a = visit("a", DateTime::local(2024, 5, 6, 14, 0));
  Appointment b = visit("b", DateTime::local(2024, 5, 6, 15, 0));
  b.operatoryId = QStringLiteral("Chair 2");
  b.patientId = QStringLiteral("p1");
  save(a);
  save(b);
  open();
  showDay(DateTime::local(2024, 5, 6), 2);
  {
    auto move = page_->moveAppointment(a, b.startTime, b.endTime, QStringLiteral("Chair 2"));
    QString text;
    ASSERT_TRUE(answer(QStringLiteral("booking-double"), QStringLiteral("cancel"), &text));
    EXPECT_TRUE(text.contains(QStringLiteral("Chair 2 is already booked at this time"))) << text.toStdString();
    waitFor(std::move(move));
    EXPECT_EQ(row("a").operatoryId, QStringLiteral("Chair 1"));
    EXPECT_EQ(row("a").startTime, a.startTime);
  }
  // The question in each look, the chair in the screen's digits.
  for (const bool dark : {false, true})
    for (const bool fa : {false, true}) {
      applyLook(page_.get(), fa, dark);
      auto move = page_->moveAppointment(a, b.startTime, b.endTime, QStringLiteral("Chair 2"));
      QDialog* question = nullptr;
      ASSERT_TRUE(settle([&] { return (question = dialogNamed(QStringLiteral("booking-double"))) != nullptr; }));
      QString text;
      for (QLabel* l : question->findChildren<QLabel*>()) text += l->text();
      EXPECT_TRUE(text.contains(fa ? QStringLiteral("یونیت ۲") : QStringLiteral("Chair 2"))) << text.toStdString();
      const QString dir = testBuildDir() + QStringLiteral("/shots/schedule");
      QDir().mkpath(dir);
      savePicture(question->grab(), dir + QStringLiteral("/move_chair_clash_%1%2.png")
                                              .arg(fa ? QStringLiteral("fa") : QStringLiteral("en"),
                                                   dark ? QStringLiteral("_dark") : QString()));
      QTest::mouseClick(question->findChild<QAbstractButton*>(QStringLiteral("cancel")), Qt::LeftButton);
      waitFor(std::move(move));
    }
  applyLook(page_.get(), false, false);
  waitFor(page_->moveAppointment(a, a.startTime, a.endTime, QStringLiteral("Chair 2")));
  EXPECT_FALSE(dialogNamed(QStringLiteral("booking-double"))) << "Chair 2 is free at 14:00";
  EXPECT_EQ(row("a").operatoryId, QStringLiteral("Chair 2"));
  EXPECT_EQ(row("a").startTime, a.startTime);
  EXPECT_TRUE(notices().contains(QStringLiteral("Appointment moved")));
}

// The day's list names the chair in the screen's digits, as the grid and the board do.
TEST_F(CalendarPageTest, TheDaysListNamesTheChairInTheScreensDigits) {
  save(visit("a", DateTime::local(2024, 5, 6, 10, 0)));
  open();
  showDay(DateTime::local(2024, 5, 6), 1);
  const auto rowText = [this] {
    RecordListModelBase* model = page_->dayList()->recordModel();
    return model->data(model->indexOf(QStringLiteral("a")), Qt::AccessibleTextRole).toString();
  };
  EXPECT_TRUE(rowText().contains(u"Chair 1")) << rowText().toStdString();
  applyLook(page_.get(), true, false);
  showDay(DateTime::local(2024, 5, 6), 1);
  EXPECT_TRUE(settle([&] { return rowText().contains(QStringLiteral("یونیت ۱")); })) << rowText().toStdString();
  applyLook(page_.get(), false, false);
}

TEST_F(CalendarPageTest, AProviderClashNamesTheProviderOrNothingWhenUnknown) {
  providers = {Provider{"dr1", "Dr. Nasiri", "", std::nullopt, true}};
  Appointment a = visit("a", DateTime::local(2024, 5, 7, 14, 0));
  a.providerId = QStringLiteral("dr1");
  Appointment b = visit("b", DateTime::local(2024, 5, 7, 15, 0));
  b.operatoryId = QStringLiteral("Chair 2");
  b.providerId = QStringLiteral("dr1");
  Appointment c = visit("c", DateTime::local(2024, 5, 7, 16, 0));
  c.operatoryId = QStringLiteral("Chair 2");
  c.providerId = QStringLiteral("gone");
  Appointment d = visit("d", DateTime::local(2024, 5, 7, 9, 0));
  d.providerId = QStringLiteral("gone");
  for (const Appointment& x : {a, b, c, d}) save(x);
  open();
  showDay(DateTime::local(2024, 5, 7), 4);
  ASSERT_TRUE(settle([&] { return !page_->providers().isEmpty(); }));
  struct Case {
    Appointment moved;
    DateTime to;
    QString lead;
  };
  const Case cases[] = {
      {a, b.startTime, QStringLiteral("Dr. Nasiri is already booked")},
      {d, c.startTime, QStringLiteral(" is already booked")},
  };
  for (const Case& k : cases) {
    auto move = page_->moveAppointment(k.moved, k.to, k.to.add(30min));
    QString text;
    ASSERT_TRUE(answer(QStringLiteral("booking-double"), QStringLiteral("cancel"), &text));
    waitFor(std::move(move));
    EXPECT_TRUE(text.contains(k.lead)) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("gone")));
  }
}

TEST_F(CalendarPageTest, AMemberWhoMayNotChangeTheScheduleGetsTheNoticeAndNothingChanges) {
  const Appointment a = visit("a", DateTime::local(2024, 5, 8, 14, 0));
  save(a);
  mayWrite = false;
  open();
  showDay(DateTime::local(2024, 5, 8), 1);
  EXPECT_FALSE(page_->bookButton()->isVisible());
  waitFor(page_->moveAppointment(a, a.startTime.add(1h), a.endTime.add(1h)));
  EXPECT_EQ(row("a").startTime, a.startTime);
  EXPECT_TRUE(notices().contains(CalendarPage::roleNotice(false)));
  // The repository's own refusal of a status change reads the same (on a
  // fresh page: notices queue behind the one showing), and changes nothing.
  page_.reset();
  open();
  showDay(DateTime::local(2024, 5, 8), 1);
  session_.role = UserRole::lab;
  {
    auto refused = page_->changeStatus(a, QStringLiteral("cancelled"));
    ASSERT_TRUE(answer(QStringLiteral("visit:cancel"), QStringLiteral("patient")));
    waitFor(std::move(refused));
  }
  EXPECT_EQ(row("a").visitStatus, QStringLiteral("scheduled"));
  EXPECT_TRUE(notices().contains(CalendarPage::roleNotice(false))) << notices().join(u'|').toStdString();
  EXPECT_TRUE(endOfVisit.isEmpty()) << "a refused change offers no next steps";
}

// A status the repository wrote is handed to the end-of-visit offers with
// the status before it; a visit deleted meanwhile, whose status nothing
// wrote, offers nothing.
TEST_F(CalendarPageTest, AWrittenStatusChangeGoesToTheEndOfVisitOffers) {
  const Appointment a = visit("a", DateTime::local(2024, 5, 8, 14, 0));
  save(a);
  open();
  showDay(DateTime::local(2024, 5, 8), 1);
  waitFor(page_->changeStatus(a, QStringLiteral("completed")));
  EXPECT_EQ(row("a").visitStatus, QStringLiteral("completed"));
  ASSERT_EQ(endOfVisit.size(), 1);
  EXPECT_EQ(endOfVisit[0], (QStringList{"a", "scheduled", a.patientId, "completed"}));
  waitFor(repo_->deleteAppointment(QStringLiteral("a")));
  waitFor(page_->changeStatus(a, QStringLiteral("no_show")));
  EXPECT_EQ(endOfVisit.size(), 1);
}

TEST_F(CalendarPageTest, FiltersApplyToTheGridOnlyAndTheDefaultProviderFiltersOnce) {
  providers = {Provider{"dr1", "Dr. Nasiri", "", 0xFF2266AAu, true},
               Provider{"dr2", "Dr. Old", "", std::nullopt, false}};
  defaultProvider = QStringLiteral("dr1");
  Appointment a = visit("a", DateTime::local(2024, 5, 9, 10, 0));
  a.providerId = QStringLiteral("dr1");
  Appointment b = visit("b", DateTime::local(2024, 5, 9, 11, 0));
  save(a);
  save(b);
  open();
  showDay(DateTime::local(2024, 5, 9), 2);
  ASSERT_TRUE(settle([&] { return page_->providerFilter() == QStringLiteral("dr1"); }));
  EXPECT_EQ(page_->providers().size(), 1);  // the active ones
  page_->setGridMode(true);
  EXPECT_EQ(page_->dayView(), QStringLiteral("grid"));
  EXPECT_EQ(page_->dayGrid()->data().appointments.size(), 1);
  page_->setGridMode(false);
  EXPECT_EQ(page_->dayView(), QStringLiteral("list"));
  EXPECT_EQ(page_->dayList()->recordModel()->rowCount(), 2);
  // A default provider that is not active does not become the filter.
  page_.reset();
  defaultProvider = QStringLiteral("dr2");
  open();
  showDay(DateTime::local(2024, 5, 9), 2);
  ASSERT_TRUE(settle([&] { return !page_->providers().isEmpty(); }));
  EXPECT_FALSE(page_->providerFilter());
}

TEST_F(CalendarPageTest, TheMonthPaneWatchesTheShownRangeAndSelectingTheSameDayLoadsNothing) {
  save(visit("a", DateTime::local(2024, 5, 6, 10, 0)));
  save(visit("b", DateTime::local(2024, 5, 6, 11, 0)));
  open();
  showDay(DateTime::local(2024, 5, 6), 2);
  ASSERT_TRUE(settle([&] { return page_->visitCountFor(QDate(2024, 5, 6)) == 2; }));
  // A Monday's week runs from the Sunday before, in English.
  EXPECT_EQ(page_->countsRange(), std::pair(QDate(2024, 5, 5), QDate(2024, 5, 12)));
  const CalendarState before = page_->bloc()->state();
  page_->selectDay(QDate(2024, 5, 6), QDate(2024, 5, 6));
  EXPECT_EQ(page_->bloc()->state(), before);
  page_->changeFormat(ScheduleFormat::month);
  EXPECT_EQ(page_->countsRange(), std::pair(QDate(2024, 4, 28), QDate(2024, 6, 2)));
  // A visit booked meanwhile is counted without a reload.
  save(visit("c", DateTime::local(2024, 5, 20, 10, 0)));
  ASSERT_TRUE(settle([&] { return page_->visitCountFor(QDate(2024, 5, 20)) == 1; }));
  EXPECT_EQ(page_->monthPane()->countFor(QDate(2024, 5, 20)), 1);
}

// A clinic open Saturday to Wednesday starts its English week on Saturday:
// the month pane's weeks and their header, and the range its counts watch.
TEST_F(CalendarPageTest, TheEnglishMonthPaneStartsItsWeeksOnTheClinicsFirstDay) {
  ClinicConfig::instance().workingDays = {Qt::Saturday, Qt::Sunday, Qt::Monday, Qt::Tuesday, Qt::Wednesday};
  open();
  showDay(DateTime::local(2024, 5, 6), 0);
  // Monday 6 May: its week began on Saturday 4 May.
  EXPECT_EQ(page_->countsRange(), std::pair(QDate(2024, 5, 4), QDate(2024, 5, 11)));
  ASSERT_FALSE(page_->monthPane()->cells().isEmpty());
  EXPECT_EQ(page_->monthPane()->cells().first().date, QDate(2024, 5, 4));
  page_->changeFormat(ScheduleFormat::month);
  // May 2024 from the Saturday on or before the 1st to the week that holds the 31st.
  EXPECT_EQ(page_->countsRange(), std::pair(QDate(2024, 4, 27), QDate(2024, 6, 1)));
  const QList<JalaliCalendar::Cell> cells = page_->monthPane()->cells();
  ASSERT_FALSE(cells.isEmpty());
  EXPECT_EQ(cells.first().date, QDate(2024, 4, 27));
  for (qsizetype i = 0; i < cells.size(); i += 7) EXPECT_EQ(cells[i].date.dayOfWeek(), Qt::Saturday) << i;
}

// Without the interview feature the day says so and shows no badge; with it,
// the shown day is watched once, a card and a block take their badge in
// place, and a card without an interview shows the mode its record asked.
TEST_F(CalendarPageTest, InterviewBadgesComeFromTheInterviewFeatureOnly) {
  save(visit("a", DateTime::local(2024, 5, 6, 10, 0)));
  save(visit("b", DateTime::local(2024, 5, 6, 11, 0)));
  open();
  showDay(DateTime::local(2024, 5, 6), 2);
  EXPECT_FALSE(page_->dayInterviews()->available());
  EXPECT_FALSE(page_->interviewModes()->available());
  // The badge is painted apart from the row's texts: it is read off what a screen reader hears.
  const auto subtitleOf = [this](const char* id) {
    RecordListModelBase* model = page_->dayList()->recordModel();
    return model->data(model->indexOf(QString::fromLatin1(id)), Qt::AccessibleTextRole).toString();
  };
  EXPECT_FALSE(subtitleOf("a").contains(u"Sent"));
  page_.reset();

  FakeVisitInterviews fake;
  interviews = &fake;
  open();
  showDay(DateTime::local(2024, 5, 6), 2);
  ASSERT_TRUE(fake.current);
  EXPECT_EQ(fake.watchedDays.last(), QDate(2024, 5, 6));
  const qsizetype watches = fake.watchedDays.size();
  // A new list of the same day keeps the day's watch.
  save(visit("c", DateTime::local(2024, 5, 6, 12, 0)));
  ASSERT_TRUE(settle([&] { return page_->bloc()->state().appointments.size() == 3; }));
  EXPECT_EQ(fake.watchedDays.size(), watches);
  ASSERT_TRUE(settle([&] { return fake.modeLoads.size() >= 2; })) << "the modes follow each new list";

  fake.modes = {{QStringLiteral("b"), NextInterviewMode::required}};
  fake.current->publish(
      {{QStringLiteral("a"), VisitInterview{QStringLiteral("i1"), QStringLiteral("a"), {}, {}, {}, true}}});
  save(visit("d", DateTime::local(2024, 5, 6, 13, 0)));
  ASSERT_TRUE(settle([&] { return subtitleOf("b").contains(u"Ask"); }));
  EXPECT_TRUE(subtitleOf("a").contains(u"Answered"));
  EXPECT_FALSE(subtitleOf("c").contains(u"Ask"));
  page_->setGridMode(true);
  EXPECT_EQ(page_->dayGrid()->data().interviews.value(QStringLiteral("a")).label, QStringLiteral("Answered"));
  EXPECT_FALSE(page_->dayGrid()->data().interviews.contains(QStringLiteral("b"))) << "the grid names interviews only";

  // Another day is watched anew.
  showDay(DateTime::local(2024, 5, 7), 0);
  EXPECT_EQ(fake.watchedDays.last(), QDate(2024, 5, 7));
  page_.reset();
}

// In the day's list a badge is a chip at the end of its row: one that leads
// somewhere is its row's button, a tap on it goes where the grid's badge goes
// (the report, the start sheet) and opens no visit; one that leads nowhere is
// painted only, and a tap there opens the visit as anywhere on the row.
TEST_F(CalendarPageTest, TheListsBadgeIsAChipThatOpensWhereItsTapLeads) {
  save(visit("answered", DateTime::local(2024, 5, 6, 10, 0)));
  save(visit("asked", DateTime::local(2024, 5, 6, 11, 0)));
  save(visit("sent", DateTime::local(2024, 5, 6, 12, 0)));
  save(visit("plain", DateTime::local(2024, 5, 6, 13, 0)));
  FakeVisitInterviews fake;
  fake.modes = {{QStringLiteral("asked"), NextInterviewMode::required}};
  interviews = &fake;
  open();
  showDay(DateTime::local(2024, 5, 6), 4);
  ASSERT_TRUE(fake.current);
  fake.current->publish(
      {{QStringLiteral("answered"), VisitInterview{QStringLiteral("i1"), QStringLiteral("answered"), {}, {}, {}, true}},
       {QStringLiteral("sent"), VisitInterview{QStringLiteral("i2"), QStringLiteral("sent"), {}, {}, {}, false}}});
  CardListView* list = page_->dayList();
  ASSERT_EQ(page_->dayView(), QStringLiteral("list"));
  const QString button = CalendarDayListDelegate::kInterviewButton;
  ASSERT_TRUE(settle([&] {
    return !list->buttonRect(QStringLiteral("answered"), button).isEmpty() &&
           !list->buttonRect(QStringLiteral("asked"), button).isEmpty();
  }));
  EXPECT_TRUE(list->buttonRect(QStringLiteral("sent"), button).isEmpty()) << "its badge leads nowhere";
  EXPECT_TRUE(list->buttonRect(QStringLiteral("plain"), button).isEmpty()) << "no badge";
  // The chip stands at the row's end side, inside it.
  const QRect row = list->cardRect(QStringLiteral("answered"));
  const QRect chip = list->buttonFace(QStringLiteral("answered"), button);
  EXPECT_TRUE(row.contains(chip));
  EXPECT_GT(chip.center().x(), row.center().x());

  QSignalSpy opened(list, &CardListView::cardOpened);
  for (const auto& [id, tap] :
       {std::pair{"answered", InterviewChipTap::report}, std::pair{"asked", InterviewChipTap::startSheet}}) {
    SCOPED_TRACE(id);
    fake.opened.clear();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->buttonRect(QString::fromLatin1(id), button).center());
    ASSERT_TRUE(settle([&] { return !fake.opened.isEmpty(); }));
    EXPECT_EQ(fake.opened, (QList<QPair<QString, InterviewChipTap>>{{QString::fromLatin1(id), tap}}));
  }
  settleEvents();
  EXPECT_TRUE(opened.isEmpty()) << "a tap on the badge opens no visit";

  // Each picture shows the chips at the rows' end side: the left in Persian.
  shootEveryLook(QStringLiteral("schedule"), QStringLiteral("page_list_badges"), page_.get(), [&](bool fa, bool dark) {
    applyLook(page_.get(), fa, dark);
    settleEvents();
    SCOPED_TRACE(std::string(fa ? "fa" : "en") + (dark ? " dark" : " light"));
    const QRect face = list->buttonFace(QStringLiteral("asked"), button);
    const QRect card = list->cardRect(QStringLiteral("asked"));
    ASSERT_FALSE(face.isEmpty());
    EXPECT_TRUE(card.contains(face));
    EXPECT_EQ(face.center().x() < card.center().x(), fa);
  });
  applyLook(page_.get(), false, false);
  page_.reset();
}

// Two loads of the modes, the first answering last: only the second's stand.
TEST(DayInterviewModesTest, OnlyTheNewestLoadPublishes) {
  FakeVisitInterviews fake;
  TestGate first, second;
  fake.gates = {&first, &second};
  fake.gateAnswers[&first] = {{QStringLiteral("a"), NextInterviewMode::off}};
  fake.gateAnswers[&second] = {{QStringLiteral("a"), NextInterviewMode::required},
                               {QStringLiteral("b"), NextInterviewMode::auto_}};
  DayInterviewModes modes(&fake);
  int published = 0;
  QObject::connect(&modes, &DayInterviewModes::changed, [&] { ++published; });
  auto older = modes.load({});
  auto newer = modes.load({});
  second.open();
  runTask(std::move(newer));
  first.open();
  runTask(std::move(older));
  EXPECT_EQ(published, 1);
  EXPECT_EQ(modes.value(), (QHash<QString, NextInterviewMode>{{QStringLiteral("a"), NextInterviewMode::required}}));
  EXPECT_EQ(modes.modeOf(QStringLiteral("b")), NextInterviewMode::auto_);

  // Without the interview feature nothing is read and nothing changes.
  DayInterviewModes none(nullptr);
  runTask(none.load({}));
  EXPECT_TRUE(none.value().isEmpty());
  EXPECT_FALSE(none.available());
}

TEST_F(CalendarPageTest, ScreenshotsOfTheGridInBothLanguagesLightAndDark) {
  Appointment a = visit("a", DateTime::local(2024, 5, 6, 9, 0));
  a.endTime = a.startTime.add(60min);
  Appointment b = visit("b", DateTime::local(2024, 5, 6, 9, 30));
  b.visitStatus = QStringLiteral("confirmed");
  Appointment gone = visit("gone", DateTime::local(2024, 5, 6, 13, 0), QStringLiteral("Cancelled"));
  gone.operatoryId = QStringLiteral("Chair 2");
  gone.visitStatus = QStringLiteral("cancelled");
  Appointment old = visit("old", DateTime::local(2024, 5, 6, 11, 0));
  old.operatoryId = QStringLiteral("Op 9");
  for (const Appointment& x : {a, b, gone, old}) save(x);
  open();
  showDay(DateTime::local(2024, 5, 6), 4);
  page_->setGridMode(true);
  // Each picture shows the chairs as columns in reading order (the first on
  // the right in Persian) and each visit in its chair's column at its time.
  shootEveryLook(QStringLiteral("schedule"), QStringLiteral("page_grid"), page_.get(), [this](bool fa, bool dark) {
    applyLook(page_.get(), fa, dark);
    settle([this] { return page_->dayView() == u"grid"; });
    SCOPED_TRACE(std::string(fa ? "fa" : "en") + (dark ? " dark" : " light"));
    const OperatoryDayGrid* grid = page_->dayGrid();
    EXPECT_EQ(grid->chairs(), (QStringList{"Chair 1", "Chair 2", "Op 9"}));
    const QRect nine = grid->partRect(QStringLiteral("day-grid-visit-a"));
    const QRect eleven = grid->partRect(QStringLiteral("day-grid-visit-old"));
    const QRect one = grid->partRect(QStringLiteral("day-grid-visit-gone"));
    ASSERT_FALSE(nine.isEmpty() || eleven.isEmpty() || one.isEmpty());
    EXPECT_LT(nine.top(), eleven.top());
    EXPECT_LT(eleven.top(), one.top());
    const int first = nine.center().x(), second = one.center().x(), third = eleven.center().x();
    if (fa) {
      EXPECT_GT(first, second);
      EXPECT_GT(second, third);
    } else {
      EXPECT_LT(first, second);
      EXPECT_LT(second, third);
    }
  });
  applyLook(page_.get(), false, false);
}

}  // namespace
}  // namespace qiv::test
