// The rules of lab cases: statuses, the clinic's days, the work queue, the
// merge of an edit and the patients an editor offers. The clinic keeps
// Tehran's clock whatever the device's zone.

#include "domain/lab_cases/lab_case_rules.h"
#include "core/utils/clinic_clock.h"
#include "domain/lab_cases/lab_case_status.h"
#include "domain/lab_cases/lab_queue.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

// The zone provider is set through a static call and would outlast the test, so TearDown clears it
// for whatever runs next. The status test needs no clock and does without this fixture.
class LabCaseRulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClinicClock::setZoneProvider([] { return QStringLiteral("Asia/Tehran"); });
  }
  void TearDown() override { ClinicClock::setZoneProvider(nullptr); }

  // The instant the clinic's wall clock shows this time.
  static DateTime clinicAt(int y, int m, int d, int hour = 10, int minute = 0) {
    // "Now" has to be a real instant, so the wall-clock time is converted through the clinic's
    // zone. Sent and due dates are calendar days and are passed as DateTime::local without this
    // step.
    return ClinicClock::instant(DateTime::local(y, m, d, hour, minute));
  }
  // The cases differ in id, status and due date alone, so an order the queue gives them can rest
  // on nothing else.
  static LabCase labCase(const QString& id, const QString& status, const DateTime& due) {
    LabCase c;
    c.id = id;
    c.patientId = QStringLiteral("p1");
    c.labName = QStringLiteral("Lab");
    c.sentDate = DateTime::local(2026, 1, 1);
    c.expectedReturnDate = due;
    c.status = status;
    return c;
  }
  static QStringList ids(const QList<LabCase>& cases) {
    QStringList out;
    for (const LabCase& c : cases) out << c.id;
    return out;
  }
};

// Case and outer blanks do not matter, and forms like "seat" or "received-partly" are still
// recognised. Text that is not recognised reads as Sent, so a case with an empty status counts as
// still out at the lab.
TEST(LabCaseStatusTest, StoredTextsReadAsTheFourStatuses) {
  const std::pair<const char*, const char*> cases[] = {
      {"  RECEIVED ", "Received"},
      {"received-partly", "Received"},
      {"seat", "Seated"},
      {"Seated", "Seated"},
      {"COMPLETE", "Completed"},
      {"completed", "Completed"},
      {"", "Sent"},
      {"sent", "Sent"},
      {"at the lab", "Sent"},
      {"Recv", "Sent"},
  };
  for (const auto& [stored, expected] : cases)
    EXPECT_EQ(LabCaseStatus::normalize(QString::fromUtf8(stored)), QString::fromUtf8(expected)) << stored;
  // Completed stays a status of its own when normalized, but as a choice and as a label it is
  // shown as Seated.
  EXPECT_EQ(LabCaseStatus::choiceOf(QStringLiteral("Completed")), QStringLiteral("Seated"));
  EXPECT_TRUE(LabCaseStatus::isDone(QStringLiteral("completed")));
  EXPECT_TRUE(LabCaseStatus::isOut(QStringLiteral("")));
  EXPECT_TRUE(LabCaseStatus::isBack(QStringLiteral("RECEIVED")));
  // The Persian labels hold a zero-width non-joiner between their two parts, and the comparison is
  // exact, so a plain space there would fail.
  const std::tuple<const char*, const char*, const char16_t*> labels[] = {
      {"Completed", "Seated", u"نصب‌شده"},
      {"received", "Received", u"دریافت‌شده"},
      {"whatever", "Sent", u"ارسال‌شده"},
  };
  for (const auto& [stored, en, fa] : labels) {
    EXPECT_EQ(labStatusLabel(false, QString::fromUtf8(stored)), QString::fromUtf8(en));
    EXPECT_EQ(labStatusLabel(true, QString::fromUtf8(stored)), QString::fromUtf16(fa));
  }
}

// Days late are counted from the due day to the clinic's today whatever the status, below zero
// when the due day is ahead. Overdue and due today also need the case to be out: a received case
// seven days past its date is neither. Ten past midnight on 21 January in Tehran is still 20
// January in UTC, so counting UTC days would call that case due today.
TEST_F(LabCaseRulesTest, DaysAreTheClinicsCalendarDays) {
  struct Case {
    const char* name;
    QString status;
    DateTime due;
    DateTime now;
    bool overdue, dueToday;
    int daysLate;
  };
  const DateTime noon = clinicAt(2026, 1, 20, 12);
  const Case cases[] = {
      {"sent, due yesterday", "Sent", DateTime::local(2026, 1, 19), noon, true, false, 1},
      {"sent, due today", "Sent", DateTime::local(2026, 1, 20), noon, false, true, 0},
      {"sent, due tomorrow", "Sent", DateTime::local(2026, 1, 21), noon, false, false, -1},
      {"received, due last week", "Received", DateTime::local(2026, 1, 13), noon, false, false, 7},
      {"received three days late", "Received", DateTime::local(2026, 1, 17), noon, false, false, 3},
      // Minutes after midnight at the clinic: its today is already the new day.
      {"after the clinic's midnight", "Sent", DateTime::local(2026, 1, 20), clinicAt(2026, 1, 21, 0, 10), true, false,
       1},
      {"before the clinic's midnight", "Sent", DateTime::local(2026, 1, 20), clinicAt(2026, 1, 20, 23, 50), false, true,
       0},
      // Across Nowruz and the end of the Gregorian month.
      {"across Nowruz", "Sent", DateTime::local(2026, 3, 19), clinicAt(2026, 3, 21, 0, 5), true, false, 2},
      {"a done case", "Seated", DateTime::local(2026, 1, 1), noon, false, false, 19},
  };
  for (const Case& c : cases) {
    const LabCase l = labCase(QStringLiteral("x"), c.status, c.due);
    EXPECT_EQ(labCaseOverdue(l, c.now), c.overdue) << c.name;
    EXPECT_EQ(labCaseLate(l, c.now), c.overdue) << c.name;
    EXPECT_EQ(labCaseDueToday(l, c.now), c.dueToday) << c.name;
    EXPECT_EQ(labCaseDaysLate(l, c.now), c.daysLate) << c.name;
  }
}

// Fourteen days are added to the clinic's own day: 25 December gives 8 January of the next year.
// At twenty past midnight in Tehran the UTC date is still the 24th, so the sent day must not come
// from UTC.
TEST_F(LabCaseRulesTest, ANewCaseIsSentTodayAndDueTwoWeeksLater) {
  const struct {
    DateTime now;
    DateTime sent, expected;
  } cases[] = {
      {clinicAt(2026, 1, 20), DateTime::local(2026, 1, 20), DateTime::local(2026, 2, 3)},
      {clinicAt(2026, 12, 25, 0, 20), DateTime::local(2026, 12, 25), DateTime::local(2027, 1, 8)},
      {clinicAt(2026, 3, 10, 23, 55), DateTime::local(2026, 3, 10), DateTime::local(2026, 3, 24)},
  };
  for (const auto& c : cases) {
    const LabCaseDays days = labCaseDefaultDates(c.now);
    EXPECT_EQ(days.sent, c.sent);
    EXPECT_EQ(days.expected, c.expected);
  }
  // The finished section starts at the clinic's midnight thirty days back.
  EXPECT_EQ(labFinishedSince(clinicAt(2026, 1, 20, 0, 10)), ClinicClock::dayStart(DateTime::local(2025, 12, 21)));
  // The sent day is the first argument. Expecting the work back on the day it is sent is allowed;
  // a day earlier is not.
  EXPECT_FALSE(labExpectedBeforeSent(DateTime::local(2026, 1, 20), DateTime::local(2026, 1, 20)));
  EXPECT_TRUE(labExpectedBeforeSent(DateTime::local(2026, 1, 20), DateTime::local(2026, 1, 19)));
}

// The status group comes before the date: "back-late" was due before "late-5" but follows the
// cases still out, and done cases come last. Within a group the earlier due date leads. "out-a"
// and "out-b" share a date and were given the other way round, so the id settles the tie.
TEST_F(LabCaseRulesTest, TheQueuePutsLateWorkFirstAndCountsAsTheBenchShowsIt) {
  const DateTime now = clinicAt(2026, 1, 20);
  const QList<LabCase> cases{
      labCase(QStringLiteral("seated"), QStringLiteral("Seated"), DateTime::local(2026, 1, 1)),
      labCase(QStringLiteral("back-late"), QStringLiteral("Received"), DateTime::local(2026, 1, 10)),
      labCase(QStringLiteral("out-b"), QStringLiteral("Sent"), DateTime::local(2026, 1, 25)),
      labCase(QStringLiteral("out-a"), QStringLiteral("Sent"), DateTime::local(2026, 1, 25)),
      labCase(QStringLiteral("today"), QStringLiteral("sent"), DateTime::local(2026, 1, 20)),
      labCase(QStringLiteral("late-2"), QStringLiteral("Sent"), DateTime::local(2026, 1, 18)),
      labCase(QStringLiteral("late-5"), QStringLiteral("Sent"), DateTime::local(2026, 1, 15)),
      labCase(QStringLiteral("completed"), QStringLiteral("completed"), DateTime::local(2025, 12, 1)),
  };
  const QList<LabCase> before = cases;
  EXPECT_EQ(ids(labWorkQueue(cases, now)),
            (QStringList{"late-5", "late-2", "today", "out-a", "out-b", "back-late", "completed", "seated"}));
  EXPECT_EQ(cases, before);  // a new list; the given one stays
  // Open counts the six cases not yet done, the received one included. Overdue is two, since
  // "back-late" has already returned from the lab.
  EXPECT_EQ(labQueueStats(cases, now), (LabQueueStats{.dueToday = 1, .open = 6, .overdue = 2}));
  // This list drops the done cases but keeps the given order; it does not sort.
  EXPECT_EQ(ids(activeLabCases(cases)), (QStringList{"back-late", "out-b", "out-a", "today", "late-2", "late-5"}));
}

// The merge compares three versions: "shown" is what the user started from, "edited" what they
// left, and "current" what is stored now. A field is taken from "edited" if it really differs from
// "shown", and from "current" otherwise. So the lab name becomes "Other Lab", because "Lab " and
// "Lab" count as equal.
TEST_F(LabCaseRulesTest, AnEditKeepsWhatAnotherDeviceChangedInFieldsTheUserLeftAlone) {
  LabCase shown = labCase(QStringLiteral("c1"), QStringLiteral("Sent"), DateTime::local(2026, 2, 3));
  shown.notes = QStringLiteral("Shade A2");
  shown.createdBy = QStringLiteral("u1");
  LabCase current = shown;
  current.labName = QStringLiteral("Other Lab");  // another device
  current.status = QStringLiteral("Completed");   // another device
  current.createdBy = QStringLiteral("u-server");
  LabCase edited = shown;
  edited.notes = QStringLiteral("Shade A3");
  edited.labName = QStringLiteral("Lab ");                         // a trailing blank is no change
  edited.expectedReturnDate = DateTime::local(2026, 2, 3, 15, 0);  // the same day

  const LabCase merged = labCaseEdited(edited, shown, current);
  EXPECT_EQ(merged.notes, QStringLiteral("Shade A3"));
  EXPECT_EQ(merged.labName, QStringLiteral("Other Lab"));
  EXPECT_EQ(merged.status, QStringLiteral("Completed"));
  EXPECT_EQ(merged.expectedReturnDate, current.expectedReturnDate);
  EXPECT_EQ(merged.createdBy, QStringLiteral("u-server"));

  // Both sides have now changed the status, and the user's Received wins over the other device's
  // Completed. Blank notes differ from "Shade A2", so clearing them is a real edit and is stored
  // as typed.
  edited.status = QStringLiteral("Received");
  edited.notes = QStringLiteral("  ");  // cleared
  edited.sentDate = DateTime::local(2026, 1, 2);
  const LabCase second = labCaseEdited(edited, shown, current);
  EXPECT_EQ(second.status, QStringLiteral("Received"));
  EXPECT_EQ(second.notes, QStringLiteral("  "));
  EXPECT_EQ(second.sentDate, DateTime::local(2026, 1, 2));
}

TEST_F(LabCaseRulesTest, TheEditorOffersAtMostEightPatientsOfTheWorkingSet) {
  QList<Patient> patients;
  for (int i = 0; i < 12; ++i) {
    Patient p;
    p.id = QStringLiteral("p%1").arg(i);
    p.firstName = QStringLiteral("Sara");
    p.lastName = i == 3 ? QStringLiteral("Ahmadi") : QStringLiteral("Karimi%1").arg(i);
    p.status = i == 0 ? PatientStatus::archived : (i == 1 ? PatientStatus::nonPatient : PatientStatus::active);
    patients << p;
  }
  // Twelve patients match, but p0 is archived and p1 is no patient. Ten remain, the first eight
  // are offered in the given order, and so the list starts at p2.
  const QList<Patient> offered = labCasePatientOffer(patients, QStringLiteral("sara"), false);
  ASSERT_EQ(offered.size(), 8);
  EXPECT_EQ(offered.first().id, QStringLiteral("p2"));

  // Every word of the query has to match the name, and part of a word is enough. "karimi1" finds
  // p10 and p11 but not p1, whose status keeps it out. A blank query offers nobody rather than
  // everybody.
  const struct {
    const char* query;
    QStringList ids;
  } cases[] = {
      {"sara ahm", {"p3"}},
      {"SARA   AHMADI", {"p3"}},
      {"ahmadi 0912", {}},  // a phone number stands in no name
      {"karimi1", {"p10", "p11"}},
      {"karimi۱۱", {"p11"}},  // Persian digits read as Latin ones
      {"   ", {}},
  };
  for (const auto& c : cases) {
    QStringList got;
    for (const Patient& p : labCasePatientOffer(patients, QString::fromUtf8(c.query), true)) got << p.id;
    EXPECT_EQ(got, c.ids) << c.query;
  }
}

}  // namespace
}  // namespace qiv
