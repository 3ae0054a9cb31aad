#include "presentation/features/calendar/appointment_form_page.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/device_zone.h"
#include "core/utils/digits.h"
#include "support/backend/run_task.h"

#include "core/utils/app_logger.h"
#include "data/appointments/appointment_store_fixture.h"
#include "data/patients/offline_patient_repository.h"
#include "data/session/clinic_config.h"
#include "domain/reminders/booking_reminders.h"
#include "presentation/features/calendar/appointment_save_flow.h"
#include "presentation/features/calendar/booking_date_picker.h"
#include "presentation/features/calendar/booking_patient_picker.h"
#include "presentation/features/calendar/jalali_calendar.h"
#include "support/shown_notice.h"
#include "support/test_time.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/orvane_button.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimeEdit>
#include <QTimeZone>

namespace qiv::test {
namespace {

class AppointmentFormPageTest : public AppointmentRepositoryTest {
 protected:
  void SetUp() override {
    AppointmentRepositoryTest::SetUp();
    session_.role = UserRole::owner;
    patients_ = std::make_unique<OfflinePatientRepository>(*db_, *engine_, session_, *permissions_);
  }
  void TearDown() override {
    page_.reset();
    patients_.reset();
    applyLook(nullptr, false, false);
    AppointmentRepositoryTest::TearDown();
  }
  // Builds the page with the test's clock in force from the start.
  AppointmentFormPage* build(AppointmentFormInputs inputs, bool fa = false, bool dark = false) {
    page_.reset();
    applyLook(nullptr, fa, dark);
    AppointmentFormServices s;
    s.appointments = repo_.get();
    s.patients = patients_.get();
    s.series = series_.get();
    s.reminders = &reminders_;
    s.canWrite = [this] { return mayWrite; };
    s.clock = [this] { return now; };
    if (providerStore)
      s.providers = [this](bool activeOnly) -> QCoro::Task<QList<Provider>> {
        QList<Provider> out;
        for (const Provider& p : *providerStore)
          if (!activeOnly || p.active) out.append(p);
        co_return out;
      };
    page_ = std::make_unique<AppointmentFormPage>(s, std::move(inputs));
    page_->resize(900, 1100);
    page_->show();
    EXPECT_TRUE(settle([this] { return !page_->bloc()->state().isLoadingPatients; }));
    return page_.get();
  }
  // Runs the event loop until `done`; the limit is only a safety net.
  static bool settle(const std::function<bool()>& done) { return waitUntil(done, std::chrono::seconds(20)); }

  DateTime now = DateTime::local(2024, 5, 6, 10, 7);
  bool mayWrite = true;
  // The clinic's providers, inactive ones included; none: no provider store.
  std::optional<QList<Provider>> providerStore;
  BookingRemindersNotYet reminders_;
  std::unique_ptr<OfflinePatientRepository> patients_;
  std::unique_ptr<AppointmentFormPage> page_;
};

TEST_F(AppointmentFormPageTest, StartsAtTheNextQuarterOrTheNextWorkingMorning) {
  AppointmentFormPage* page = build({});
  EXPECT_EQ(page->snapshot().date, DateTime::local(2024, 5, 6));
  EXPECT_EQ(page->startEdit()->time(), QTime(10, 15));
  EXPECT_EQ(page->endEdit()->time(), QTime(11, 15));
  EXPECT_EQ(page->title(), QStringLiteral("Book Appointment"));
  now = DateTime::local(2024, 5, 6, 18, 50);
  page = build({});
  EXPECT_EQ(page->snapshot().date, DateTime::local(2024, 5, 7));
  EXPECT_EQ(page->startEdit()->time(), QTime(8, 0));
}

// A length handed over that runs past midnight is not cut to 23:59: its end
// shows and the form says why it cannot be booked so.
TEST_F(AppointmentFormPageTest, InitialDateAsSlotOrDayAndTheEndOfTheDay) {
  struct Case {
    DateTime initial;
    std::optional<int> minutes;
    QTime start, end;
    bool pastMidnight = false;
  };
  const Case cases[] = {
      {DateTime::local(2024, 5, 8, 14, 30), std::nullopt, {14, 30}, {15, 30}},
      {DateTime::local(2024, 5, 8, 14, 30), 45, {14, 30}, {15, 15}},
      {DateTime::local(2024, 5, 8), std::nullopt, {8, 0}, {9, 0}},
      {DateTime::local(2024, 5, 6, 10, 7, 31), std::nullopt, {10, 15}, {11, 15}},  // now with seconds: not a slot
      {DateTime::local(2024, 5, 8, 23, 30), 60, {23, 30}, {0, 30}, true},
      {DateTime::local(2024, 5, 8, 23, 30), 30, {23, 30}, {0, 0}},
  };
  for (const Case& c : cases) {
    AppointmentFormInputs inputs;
    inputs.initialDate = c.initial;
    inputs.durationMinutes = c.minutes;
    AppointmentFormPage* page = build(inputs);
    const std::string what = c.initial.toIso8601String().toStdString();
    EXPECT_EQ(page->startEdit()->time(), c.start) << what;
    EXPECT_EQ(page->endEdit()->time(), c.end) << what;
    EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("length-refused"))->isVisibleTo(page), c.pastMidnight) << what;
  }
}

// A slot handed over as the clinic's date and time of day opens the form at
// that time and would book it there, also an hour the device's own clocks skip.
TEST_F(AppointmentFormPageTest, ASlotsTimeOfDayOpensAndBooksAtItInEveryZone) {
  ClinicConfig::instance();
  struct Case {
    const char* device;
    const char* clinic;
    QDate day;
    QTime time;
  };
  const Case cases[] = {
      {"America/New_York", "Asia/Tehran", {2027, 3, 14}, {2, 30}},
      {"Asia/Tehran", "America/New_York", {2027, 3, 14}, {3, 30}},
      {"UTC", "Asia/Tehran", {2027, 3, 14}, {11, 0}},
  };
  const ClinicClock::ZoneProvider previous = ClinicClock::zoneProvider();
  const auto restore = qScopeGuard([&previous] { ClinicClock::setZoneProvider(previous); });
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.device) + " / " + c.clinic);
    DeviceZone device(c.device);
    const QString clinic = QString::fromLatin1(c.clinic);
    ClinicClock::setZoneProvider([clinic] { return clinic; });
    now = DateTime::local(2027, 3, 13, 9, 0);
    AppointmentFormInputs inputs;
    inputs.initialDate = DateTime::local(c.day.year(), c.day.month(), c.day.day());
    inputs.initialTime = c.time;
    inputs.durationMinutes = 30;
    AppointmentFormPage* page = build(inputs);
    EXPECT_EQ(page->snapshot().date, inputs.initialDate);
    EXPECT_EQ(page->startEdit()->time(), c.time);
    EXPECT_EQ(page->endEdit()->time(), c.time.addSecs(30 * 60));
    const QTimeZone zone(c.clinic);
    EXPECT_EQ(AppointmentSaveFlow::visitTimes(page->snapshot()).first,
              DateTime::fromQDateTime(QDateTime(c.day, c.time, zone)));
  }
}

TEST_F(AppointmentFormPageTest, RepeatFieldsCountPersianDigitsAndClamp) {
  AppointmentFormPage* page = build({}, true);
  page->repeatBox()->setCurrentIndex(page->repeatBox()->findData(int(AppointmentFormPage::Repeat::weekly)));
  page->countField()->setText(QStringLiteral("۱۲"));
  EXPECT_EQ(page->snapshot().count, 12);
  EXPECT_EQ(page->snapshot().frequency, QStringLiteral("weekly"));
  EXPECT_EQ(page->occurrenceStarts().size(), 12);
  EXPECT_TRUE(page->summaryText().startsWith(QStringLiteral("۱۲ ویزیت تا ")));
  page->countField()->setText(QStringLiteral("75"));
  EXPECT_EQ(page->snapshot().count, 60);
  EXPECT_EQ(AppointmentFormPage::parseCount(QStringLiteral("٣")), 3);
  EXPECT_FALSE(AppointmentFormPage::parseCount(QStringLiteral("x")));
  // "0" fails at save: nothing is written.
  page->countField()->setText(QStringLiteral("0"));
  page->patientField()->setValue(QStringLiteral("p1"));
  page->save();
  QCoreApplication::processEvents();
  EXPECT_FALSE(page->saving());
  EXPECT_TRUE(run([](Connection& c) { return c.selectRows<AppointmentsTable>().empty(); }));
}

TEST_F(AppointmentFormPageTest, SavesAVisitAndFinishes) {
  AppointmentFormInputs inputs;
  std::optional<Appointment> booked;
  inputs.onBooked = [&booked](const Appointment& a) { booked = a; };
  AppointmentFormPage* page = build(inputs);
  QSignalSpy finished(page, &AppointmentFormPage::finished);
  page->save();  // no patient yet
  ASSERT_TRUE(settle([page] { return !page->saving(); }));
  EXPECT_FALSE(page->patientField()->findChild<QLabel*>(QStringLiteral("patient-error"))->isHidden());
  page->patientField()->setValue(QStringLiteral("p1"));
  page->notesField()->setPlainText(QStringLiteral("first visit"));
  page->save();
  ASSERT_TRUE(settle([&finished] { return finished.count() == 1; }))
      << AppLogger::recentLines().join(u'\n').right(3000).toStdString();
  ASSERT_TRUE(booked);
  EXPECT_EQ(booked->id, page->bloc()->visitId());
  EXPECT_EQ(row(booked->id).notes, QStringLiteral("first visit"));
  EXPECT_EQ(row(booked->id).startTime, DateTime::local(2024, 5, 6, 10, 15));
}

TEST_F(AppointmentFormPageTest, EditShowsNoRepeatAndAMemberWhoMayNotWriteGetsTheNotice) {
  Appointment old = visit(QStringLiteral("v1"), DateTime::local(2024, 5, 9, 11));
  old.status = QStringLiteral("Cancelled");
  save(old);
  AppointmentFormInputs inputs;
  inputs.existing = runTask(repo_->getAppointmentsForPatient(QStringLiteral("p1"))).first();
  AppointmentFormPage* page = build(inputs);
  EXPECT_EQ(page->title(), QStringLiteral("Edit Appointment"));
  EXPECT_FALSE(page->repeatBox());
  EXPECT_EQ(page->statusBox()->currentData().toString(), QStringLiteral("cancelled"));
  EXPECT_EQ(page->startEdit()->time(), QTime(11, 0));
  EXPECT_EQ(page->chairBox()->currentText(), QStringLiteral("Chair 1 (no longer in the chair list)"));
  EXPECT_FALSE(page->findChild<QWidget*>(QStringLiteral("fill-slot")));  // no free-slot sheet yet
  mayWrite = false;
  page = build({});
  EXPECT_FALSE(page->saveButton());
  EXPECT_TRUE(page->findChild<QWidget*>(QStringLiteral("read-only")));
}

TEST_F(AppointmentFormPageTest, AnotherLanguageRelabelsTheFormAndKeepsWhatWasEntered) {
  AppointmentFormPage* page = build({});
  page->patientField()->setValue(QStringLiteral("p1"));
  page->notesField()->setPlainText(QStringLiteral("bring x-rays"));
  page->startEdit()->setTime(QTime(14, 0));
  page->repeatBox()->setCurrentIndex(page->repeatBox()->findData(int(AppointmentFormPage::Repeat::monthly)));
  page->setLocale(QLocale(QLocale::Persian, QLocale::Iran));
  EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("form-title"))->text(), QStringLiteral("ثبت نوبت"));
  EXPECT_EQ(page->notesField()->toPlainText(), QStringLiteral("bring x-rays"));
  EXPECT_EQ(page->startEdit()->time(), QTime(14, 0));
  EXPECT_EQ(page->endEdit()->time(), QTime(15, 0));
  EXPECT_EQ(page->patientField()->value(), QStringLiteral("p1"));
  EXPECT_EQ(page->snapshot().frequency, QStringLiteral("monthly"));
  EXPECT_TRUE(page->summaryText().contains(QStringLiteral("ویزیت تا")));
  // The chair list names each chair as the clinic typed it, in the screen's digits.
  const ClinicConfig& config = ClinicConfig::instance();
  ASSERT_EQ(page->chairBox()->count(), config.operatories.size());
  for (int i = 0; i < page->chairBox()->count(); ++i) {
    EXPECT_EQ(page->chairBox()->itemText(i), faDigits(config.operatories[i]));
    EXPECT_EQ(page->chairBox()->itemData(i).toString(), config.operatories[i]) << "the stored name stays as typed";
  }
  EXPECT_TRUE(page->chairBox()->itemText(0).contains(QChar(u'۱'))) << page->chairBox()->itemText(0).toStdString();
}

// A start time is typed as it is written, in either language and digits,
// whichever part of the field the cursor stands in; one or two digits typed
// into the minutes are the minutes, an hour typed keeps the minutes. The end
// keeps the length.
TEST_F(AppointmentFormPageTest, AStartTimeTakesWhatIsTyped) {
  using S = QDateTimeEdit::Section;
  struct Case {
    bool persian;
    const char16_t* typed;
    QTime start;
    S section = S::MinuteSection;  // as a click there leaves the cursor
  };
  const Case cases[] = {
      {false, u"1130", {11, 30}},
      {false, u"11:30", {11, 30}},
      {false, u"930", {9, 30}},
      {false, u"۱۱:۳۰", {11, 30}},
      {true, u"1130", {11, 30}},
      {true, u"۱۱:۳۰", {11, 30}},
      {true, u"۰۹۴۵", {9, 45}},
      {true, u"14", {14, 15}, S::HourSection},
      {false, u"7", {7, 15}, S::HourSection},
      {true, u"۴۵", {10, 45}},
      {false, u"7", {10, 7}},
  };
  for (const Case& c : cases) {
    AppointmentFormPage* page = build({}, c.persian);
    QTimeEdit* start = page->startEdit();
    ASSERT_EQ(start->time(), QTime(10, 15));
    start->setFocus();
    start->setCurrentSection(c.section);
    for (QChar ch : QString::fromUtf16(c.typed))
      QTest::sendKeyEvent(QTest::Click, start, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    const std::string what = (c.persian ? "fa " : "en ") + QString::fromUtf16(c.typed).toStdString();
    EXPECT_EQ(start->time(), c.start) << what;
    EXPECT_EQ(page->endEdit()->time(), c.start.addSecs(3600)) << what;
  }
}

// An existing visit's start and end typed part by part, in either language,
// on a day the clocks change in New York, in zones off UTC: each part is what
// was typed, and the visit is stored at those times of the clinic's day. In
// Tehran every move between the parts took 3:30 off the time, in New York 5:00.
TEST_F(AppointmentFormPageTest, TheStartAndEndTypedPartByPartAreStoredAsTypedInEveryZone) {
  ClinicConfig::instance();
  const auto type = [](QTimeEdit* box, bool hours, const char* latin, bool fa) {
    box->setFocus();
    clickTimePart(box, hours);
    for (const QChar c : QString::fromLatin1(latin)) {
      const QChar typed = fa ? QChar(u'\u06F0' + c.digitValue()) : c;
      QKeyEvent key(QEvent::KeyPress, Qt::Key_0 + c.digitValue(), Qt::NoModifier, QString(typed));
      QCoreApplication::sendEvent(box, &key);
    }
  };
  int n = 0;
  for (const char* zone : {"Asia/Tehran", "America/New_York", "Australia/Lord_Howe"}) {
    DeviceZone device(zone);
    for (const bool fa : {false, true}) {
      SCOPED_TRACE(std::string(zone) + (fa ? ", Persian" : ", English"));
      now = DateTime::local(2027, 3, 14, 7, 7);
      const QString id = QStringLiteral("typed-%1").arg(++n);
      save(visit(id, DateTime::local(2027, 3, 14, 8, 0)));
      AppointmentFormInputs inputs;
      for (const Appointment& a : runTask(repo_->getAppointmentsForPatient(QStringLiteral("p1"))))
        if (a.id == id) inputs.existing = a;
      ASSERT_TRUE(inputs.existing);
      AppointmentFormPage* page = build(inputs, fa);
      QTimeEdit* start = page->startEdit();
      QTimeEdit* end = page->endEdit();
      ASSERT_EQ(start->time(), QTime(8, 0));
      // Other hours in Persian, so that the two visits of a zone do not clash.
      const int hour = fa ? 13 : 11;
      type(start, true, fa ? "13" : "11", fa);  // a whole hour moves on to the minutes
      type(start, false, "15", fa);
      EXPECT_EQ(start->time(), QTime(hour, 15));
      type(end, true, fa ? "14" : "12", fa);
      type(end, false, "40", fa);
      clickTimePart(end, true);
      clickTimePart(start, true);
      EXPECT_EQ(start->time(), QTime(hour, 15));
      EXPECT_EQ(end->time(), QTime(hour + 1, 40));
      QSignalSpy finished(page, &AppointmentFormPage::finished);
      page->save();
      if (!settle([&finished] { return finished.count() == 1; })) {
        ADD_FAILURE() << "not saved: " << AppLogger::recentLines().join(u'\n').right(3000).toStdString();
        continue;
      }
      EXPECT_EQ(row(id).startTime, DateTime::local(2027, 3, 14, hour, 15));
      EXPECT_EQ(row(id).endTime, DateTime::local(2027, 3, 14, hour + 1, 40));
    }
  }
}

// A start of a new booking stepped to the day's last hour keeps the length,
// its end past midnight, and says that it cannot be booked so; stepped back,
// the visit keeps the length it had and the words go.
TEST_F(AppointmentFormPageTest, StartSteppedPastTheDaysEndAndBackKeepsTheLength) {
  for (const bool fa : {false, true}) {
    AppointmentFormPage* page = build({}, fa);
    QTimeEdit* start = page->startEdit();
    auto* reason = page->findChild<QLabel*>(QStringLiteral("length-refused"));
    ASSERT_EQ(start->time(), QTime(10, 15));
    ASSERT_EQ(page->endEdit()->time(), QTime(11, 15));
    start->setFocus();
    start->setCurrentSection(QDateTimeEdit::HourSection);
    for (int step = 0; step < 13; ++step) QTest::keyClick(start, Qt::Key_Up);
    EXPECT_EQ(start->time(), QTime(23, 15));
    EXPECT_EQ(page->endEdit()->time(), QTime(0, 15));
    EXPECT_TRUE(reason->isVisibleTo(page));
    EXPECT_EQ(reason->text(), AppointmentSaveFlow::pastMidnightReason(fa, QTime(23, 15), 60));
    for (int step = 0; step < 13; ++step) QTest::keyClick(start, Qt::Key_Down);
    EXPECT_EQ(start->time(), QTime(10, 15));
    EXPECT_EQ(page->endEdit()->time(), QTime(11, 15)) << (fa ? "Persian" : "English");
    EXPECT_FALSE(reason->isVisibleTo(page));
    // An end the member sets is the new length.
    page->endEdit()->setTime(QTime(10, 45));
    start->setTime(QTime(9, 0));
    EXPECT_EQ(page->endEdit()->time(), QTime(9, 30));
  }
}

// A visit that runs past midnight, opened in its editor: its start typed
// later or moved to the morning keeps its length, its end on the next day
// while it still runs past midnight, and it is stored so, in Tehran and in
// New York. The end jumped to 23:59 (a 14-minute visit), or to an hour after
// the start (60 minutes, not 90). Made longer with a length chip, it is not
// refused.
TEST_F(AppointmentFormPageTest, ALateVisitsStartMovedKeepsItsLengthAndItsNextDayEnd) {
  const auto typeStart = [](QTimeEdit* box, QDateTimeEdit::Section section, const char* typed) {
    box->setFocus();
    box->setCurrentSection(section);
    for (const QChar c : QString::fromLatin1(typed))
      QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
  };
  struct Case {
    const char* what;
    QDateTimeEdit::Section section;
    const char* typed;
    QTime start, end;
    int endDay;  // days after the visit's day its end falls on
  };
  const Case cases[] = {
      {"its start typed 15 minutes later", QDateTimeEdit::MinuteSection, "45", {23, 45}, {1, 15}, 1},
      {"its start moved to the morning", QDateTimeEdit::MinuteSection, "1000", {10, 0}, {11, 30}, 0},
  };
  int n = 0;
  for (const char* zone : {"Asia/Tehran", "America/New_York"}) {
    DeviceZone device(zone);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(zone) + ": " + c.what);
      const QString id = QStringLiteral("late-%1").arg(++n);
      Appointment late = visit(id, DateTime::local(2024, 5, 13, 23, 30));
      late.endTime = DateTime::local(2024, 5, 14, 1, 0);
      late.operatoryId = QStringLiteral("Op %1").arg(n);  // a chair of its own: no clash to answer
      save(late);
      AppointmentFormInputs inputs;
      for (const Appointment& a : runTask(repo_->getAppointmentsForPatient(QStringLiteral("p1"))))
        if (a.id == id) inputs.existing = a;
      ASSERT_TRUE(inputs.existing);
      AppointmentFormPage* page = build(inputs);
      auto* reason = page->findChild<QLabel*>(QStringLiteral("length-refused"));
      ASSERT_EQ(page->startEdit()->time(), QTime(23, 30));
      ASSERT_EQ(page->endEdit()->time(), QTime(1, 0));
      typeStart(page->startEdit(), c.section, c.typed);
      EXPECT_EQ(page->startEdit()->time(), c.start);
      EXPECT_EQ(page->endEdit()->time(), c.end);
      EXPECT_FALSE(reason->isVisibleTo(page));
      QSignalSpy finished(page, &AppointmentFormPage::finished);
      page->save();
      ASSERT_TRUE(settle([&finished] { return finished.count() == 1; }))
          << AppLogger::recentLines().join(u'\n').right(2000).toStdString();
      EXPECT_EQ(row(id).startTime, DateTime::local(2024, 5, 13, c.start.hour(), c.start.minute()));
      EXPECT_EQ(row(id).endTime, DateTime::local(2024, 5, 13 + c.endDay, c.end.hour(), c.end.minute()));
    }
    // Made 120 minutes long from 23:45: its end the next day at 01:45, nothing refused.
    Appointment late = visit(QStringLiteral("late-chip-%1").arg(zone), DateTime::local(2024, 5, 13, 23, 45));
    late.endTime = DateTime::local(2024, 5, 14, 0, 45);
    AppointmentFormInputs inputs;
    inputs.existing = late;
    AppointmentFormPage* page = build(inputs);
    ASSERT_TRUE(settle([page] { return widgetWhereShown(page->lengthChip(120)) == page->lengthChip(120); }));
    clickWhereShown(page->lengthChip(120));
    EXPECT_EQ(page->endEdit()->time(), QTime(1, 45));
    EXPECT_FALSE(page->findChild<QLabel*>(QStringLiteral("length-refused"))->isVisibleTo(page));
    EXPECT_EQ(AppointmentSaveFlow::visitTimes(page->snapshot()).second, DateTime::local(2024, 5, 14, 1, 45));
  }
}

// A length chip pressed on a new booking at 23:30 that would run past
// midnight shows its end and says why, in either language; the save is
// refused with the same words and writes nothing. A length that fits takes
// the words away. It was cut to 23:59 without a word.
TEST_F(AppointmentFormPageTest, ALengthChipPastMidnightIsRefusedWithItsReason) {
  for (const bool fa : {false, true}) {
    SCOPED_TRACE(fa ? "Persian" : "English");
    AppointmentFormInputs inputs;
    inputs.initialDate = DateTime::local(2024, 5, 8, 23, 30);
    inputs.durationMinutes = 15;
    AppointmentFormPage* page = build(inputs, fa);
    auto* reason = page->findChild<QLabel*>(QStringLiteral("length-refused"));
    EXPECT_FALSE(reason->isVisibleTo(page));
    page->patientField()->setValue(QStringLiteral("p1"));
    // Once the patient's tags are laid out above the lengths.
    ASSERT_TRUE(settle([page] { return widgetWhereShown(page->lengthChip(60)) == page->lengthChip(60); }));
    clickWhereShown(page->lengthChip(60));
    EXPECT_EQ(page->endEdit()->time(), QTime(0, 30));
    ASSERT_TRUE(reason->isVisibleTo(page));
    const QString words =
        fa ? QStringLiteral(
                 "۶۰ دقیقه از ساعت ۲۳:۳۰ از نیمه‌شب می‌گذرد: نوبت در همان روزی که شروع می‌شود تمام می‌شود. "
                 "مدت کوتاه‌تر یا ساعت شروع زودتری انتخاب کنید.")
           : QStringLiteral(
                 "60 minutes from 11:30 PM would run past midnight: a visit ends on the day it starts. Choose a "
                 "shorter length or an earlier start.");
    EXPECT_EQ(reason->text(), words);
    QSignalSpy finished(page, &AppointmentFormPage::finished);
    clickWhereShown(page->saveButton());
    ASSERT_TRUE(settle([page, &words] { return !page->saving() && noticeText(page) == words; }))
        << noticeText(page).toStdString();
    EXPECT_EQ(finished.count(), 0);
    EXPECT_TRUE(run([](Connection& c) { return c.selectRows<AppointmentsTable>().empty(); }));
    clearNotices(page);
    ASSERT_TRUE(settle([page] { return widgetWhereShown(page->lengthChip(15)) == page->lengthChip(15); }));
    clickWhereShown(page->lengthChip(15));
    EXPECT_EQ(page->endEdit()->time(), QTime(23, 45));
    EXPECT_FALSE(reason->isVisibleTo(page));
  }
}

// The visit count and the interval show the interface's digits, as typed or
// carried over a change of language, and still count.
TEST_F(AppointmentFormPageTest, RepeatNumbersShowTheInterfacesDigits) {
  AppointmentFormPage* page = build({}, true);
  page->repeatBox()->setCurrentIndex(page->repeatBox()->findData(int(AppointmentFormPage::Repeat::custom)));
  EXPECT_EQ(page->countField()->text(), QStringLiteral("۴"));
  EXPECT_EQ(page->everyField()->text(), QStringLiteral("۳"));
  page->countField()->clear();
  QTest::keyClicks(page->countField(), QStringLiteral("12"));
  EXPECT_EQ(page->countField()->text(), QStringLiteral("۱۲"));
  EXPECT_EQ(page->snapshot().count, 12);
  page->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
  EXPECT_EQ(page->countField()->text(), QStringLiteral("12"));
  EXPECT_EQ(page->everyField()->text(), QStringLiteral("3"));
}

// The provider field: absent without providers; the active ones by name
// after "No provider"; an edited visit keeps its provider, shown as inactive
// or, when it is gone, as an unknown provider.
TEST_F(AppointmentFormPageTest, TheProviderFieldOffersTheActiveOnesAndKeepsAnEditedVisitsOwn) {
  AppointmentFormPage* page = build({});
  EXPECT_FALSE(page->findChild<QWidget*>(QStringLiteral("provider-box"))->isVisibleTo(page));

  providerStore = QList<Provider>{{QStringLiteral("d1"), QStringLiteral("Sara Karimi"), QStringLiteral("DDS"), {}},
                                  {QStringLiteral("d2"), QStringLiteral("Omid Rahimi"), QString(), {}, false}};
  page = build({});
  QComboBox* field = page->providerBox();
  ASSERT_TRUE(settle([&] { return field->count() == 2; }));
  EXPECT_TRUE(page->findChild<QWidget*>(QStringLiteral("provider-box"))->isVisibleTo(page));
  EXPECT_EQ(field->itemText(0), QStringLiteral("No provider"));
  EXPECT_EQ(field->itemText(1), QStringLiteral("Sara Karimi, DDS"));
  EXPECT_EQ(page->snapshot().providerId, std::nullopt);

  struct Case {
    QString providerId;
    QString shown;
  };
  const Case cases[] = {{QStringLiteral("d1"), QStringLiteral("Sara Karimi, DDS")},
                        {QStringLiteral("d2"), QStringLiteral("Omid Rahimi (inactive)")},
                        {QStringLiteral("gone"), QStringLiteral("Unknown provider")}};
  for (const Case& c : cases) {
    Appointment visit;
    visit.id = QStringLiteral("v-") + c.providerId;
    visit.patientId = QStringLiteral("p1");
    visit.startTime = DateTime::local(2024, 5, 8, 9, 0);
    visit.endTime = DateTime::local(2024, 5, 8, 10, 0);
    visit.operatoryId = QStringLiteral("Op 1");
    visit.providerId = c.providerId;
    AppointmentFormInputs inputs;
    inputs.existing = visit;
    page = build(inputs);
    field = page->providerBox();
    ASSERT_TRUE(settle([&] { return field->currentText() == c.shown; })) << field->currentText().toStdString();
    EXPECT_EQ(page->snapshot().providerId, c.providerId);
  }
}

TEST_F(AppointmentFormPageTest, ScreenshotsInBothLanguagesLightAndDark) {
  providerStore = QList<Provider>{
      {QStringLiteral("d1"), QStringLiteral("Sara Karimi"), QStringLiteral("DDS"), {}},
      {QStringLiteral("d2"), QStringLiteral("سارا کریمی"), QStringLiteral("دندان‌پزشک"), {}}};
  for (const bool fa : {false, true})
    for (const bool dark : {false, true}) {
      AppointmentFormPage* page = build({}, fa, dark);
      page->setLayoutDirection(fa ? Qt::RightToLeft : Qt::LeftToRight);
      page->repeatBox()->setCurrentIndex(2);
      ASSERT_TRUE(settle([&] { return page->providerBox()->count() == 3; }));
      settleEvents();
      expectLookShows(page, fa,
                      fa ? QStringList{QStringLiteral("ثبت نوبت"), QStringLiteral("دوشنبه ۱۷ اردیبهشت ۱۴۰۳")}
                         : QStringList{QStringLiteral("Book Appointment"), QStringLiteral("Monday, May 6, 2024"),
                                       QStringLiteral("4 visits through May 27, 2024")});
      const QString path = saveScreenshot(page, QStringLiteral("appointment_form_%1_%2")
                                                    .arg(fa ? QStringLiteral("fa") : QStringLiteral("en"),
                                                         dark ? QStringLiteral("dark") : QStringLiteral("light")));
      EXPECT_FALSE(QImage(path).isNull());
    }
}

}  // namespace
}  // namespace qiv::test

namespace qiv::test {
namespace {

QDialog* shownDialog(const QString& name) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && d->objectName() == name) return d;
  return nullptr;
}

// As a new user would, in Persian: next Tuesday at 10:15 picked in the Jalali
// calendar, weekly 4 times, the clash list answered "Book anyway", one visit
// reopened and moved to yesterday (the past-time question, declined), then
// the series cancelled.
TEST_F(AppointmentFormPageTest, PersianSeriesBookedReopenedMovedAndCancelled) {
  now = DateTime::local(2024, 5, 8, 9);  // a Wednesday
  save(visit(QStringLiteral("own"), DateTime::local(2024, 5, 21, 10, 30)));
  AppointmentFormPage* page = build({}, true);
  page->pickDate();
  JalaliBookingDateDialog* picker = nullptr;
  ASSERT_TRUE(
      settle([&] { return (picker = qobject_cast<JalaliBookingDateDialog*>(shownDialog("booking-date-dialog"))); }));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(picker));
  const QDate tuesday(2024, 5, 14);
  const QPoint at = picker->calendar()->cellRect(tuesday).center();
  QWidget* cell = picker->calendar()->childAt(at);
  ASSERT_TRUE(cell);
  QTest::mouseClick(cell, Qt::LeftButton, {}, cell->mapFrom(picker->calendar(), at));
  QTest::mouseClick(picker->confirmButton(), Qt::LeftButton);
  ASSERT_TRUE(settle([page] { return page->snapshot().date == DateTime::local(2024, 5, 14); }));
  page->startEdit()->setTime(QTime(10, 15));
  EXPECT_EQ(page->endEdit()->time(), QTime(11, 15));
  page->repeatBox()->setCurrentIndex(page->repeatBox()->findData(int(AppointmentFormPage::Repeat::weekly)));
  page->countField()->setText(QStringLiteral("۴"));
  page->patientField()->setValue(QStringLiteral("p1"));
  QSignalSpy finished(page, &AppointmentFormPage::finished);
  page->save();
  QDialog* issues = nullptr;
  ASSERT_TRUE(settle([&] { return (issues = shownDialog("booking-issues")) != nullptr; }));
  const auto lines = issues->findChildren<QLabel*>(QStringLiteral("issue-line"));
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines[0]->text().contains(QStringLiteral("در همین ساعت نوبت دیگری دارد")));
  QTest::mouseClick(issues->findChild<QAbstractButton*>(QStringLiteral("confirm")), Qt::LeftButton);
  ASSERT_TRUE(settle([&finished] { return finished.count() == 1; }))
      << AppLogger::recentLines().join(u'\n').right(2000).toStdString()
      << " dialogs: " << (shownDialog("booking-issues") ? "issues " : "") << (shownDialog("booking-past") ? "past" : "")
      << " saving " << page->saving() << " submitting " << page->bloc()->state().isSubmitting << " failure "
      << [page]() -> std::string {
    try {
      if (page->bloc()->state().failure) std::rethrow_exception(page->bloc()->state().failure);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "none";
  }();
  const QString seriesId = page->bloc()->seriesId();
  QList<Appointment> series = runTask(repo_->getAppointmentsForSeries(seriesId));
  ASSERT_EQ(series.size(), 4);
  EXPECT_EQ(series[1].startTime, DateTime::local(2024, 5, 21, 10, 15));

  // Reopened and moved to yesterday: asked about the past, declined, nothing written.
  AppointmentFormInputs reopen;
  reopen.existing = series[1];
  page = build(reopen, true);
  page->setDate(DateTime::local(2024, 5, 7));
  page->save();
  QDialog* past = nullptr;
  ASSERT_TRUE(settle([&] { return (past = shownDialog("booking-past")) != nullptr; }));
  QTest::mouseClick(past->findChild<QAbstractButton*>(QStringLiteral("cancel")), Qt::LeftButton);
  ASSERT_TRUE(settle([page] { return !page->saving(); }));
  EXPECT_EQ(row(series[1].id).startTime, DateTime::local(2024, 5, 21, 10, 15));

  // Cancel series: the four future visits and the series go.
  ASSERT_TRUE(page->cancelSeriesButton());
  QSignalSpy closed(page, &AppointmentFormPage::finished);
  QTest::mouseClick(page->cancelSeriesButton(), Qt::LeftButton);
  QDialog* ask = nullptr;
  ASSERT_TRUE(settle([&] { return (ask = shownDialog("cancel-series-dialog")) != nullptr; }));
  QTest::mouseClick(ask->findChild<QAbstractButton*>(QStringLiteral("confirm")), Qt::LeftButton);
  ASSERT_TRUE(settle([&closed] { return closed.count() == 1; }));
  EXPECT_TRUE(runTask(repo_->getAppointmentsForSeries(seriesId)).isEmpty());
  EXPECT_FALSE(row(QStringLiteral("own")).deleted);
}

}  // namespace
}  // namespace qiv::test
