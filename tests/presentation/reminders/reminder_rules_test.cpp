// The reminders page's rules: sections against the clinic's day, the menu of
// a row, when a visit reminder may still go out, and the due times the add
// and recall actions choose, with the device in another zone than the clinic.

#include "core/utils/clinic_clock.h"
#include "core/utils/device_zone.h"
#include "domain/entities/appointment.h"
#include "presentation/features/reminders/add_reminder_dialog.h"
#include "presentation/features/reminders/reminders_cubit.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

using namespace std::chrono_literals;
using A = ReminderRowAction;

// The clinic keeps Tehran's clock; the device runs on London's.
class ReminderRulesTest : public ::testing::Test {
 protected:
  // The provider is shared by the whole process, so TearDown clears it; otherwise later tests
  // would run on Tehran's clock.
  void SetUp() override {
    ClinicClock::setZoneProvider([] { return QStringLiteral("Asia/Tehran"); });
  }
  void TearDown() override { ClinicClock::setZoneProvider({}); }
  // Reads the fields as a time on the clinic's wall, whatever zone the device has. Tehran is 3:30
  // ahead of UTC, so 10:00 there on 10 March 2026 is 06:30 UTC.
  static DateTime tehran(int y, int mo, int d, int h, int mi = 0) {
    return ClinicClock::instant(DateTime::local(y, mo, d, h, mi));
  }
  DeviceZone zone_{"Europe/London"};
};

// The title repeats the id. With the defaults this is an open desktop reminder that was never sent
// and belongs to no visit; tests change one field at a time from there.
Reminder reminderOf(QString id, DateTime due, QString status = QStringLiteral("pending"),
                    QString channel = QStringLiteral("notification")) {
  Reminder r;
  r.id = std::move(id);
  r.patientId = QStringLiteral("p1");
  r.title = r.id;
  r.dueDate = due;
  r.status = std::move(status);
  r.channel = std::move(channel);
  return r;
}

// Keeps the list's order, so comparing ids checks the sorting as well as the membership.
QStringList idsOf(const QList<Reminder>& list) {
  QStringList out;
  for (const Reminder& r : list) out << r.id;
  return out;
}

TEST_F(ReminderRulesTest, SectionsFollowTheClinicsDayAndListTheClosedLatestFirst) {
  // 23:30 in Tehran, 20:00 in London: the clinic's day ends in half an hour.
  const DateTime now = tehran(2026, 3, 10, 23, 30);
  // The first instant of the next day, so it is already outside today: one second earlier is
  // today, this instant is upcoming.
  const DateTime endOfDay = tehran(2026, 3, 11, 0, 0);
  // Still pending and two hours past due, so by status and date alone it would be overdue. Having
  // been sent is what moves it to the closed ones.
  Reminder sent =
      reminderOf(QStringLiteral("sent"), now.subtract(2h), QStringLiteral("pending"), QStringLiteral("sms"));
  sent.emailSentAt = now.subtract(3h);
  const QList<Reminder> items{
      reminderOf(QStringLiteral("late"), now.subtract(1s)),
      reminderOf(QStringLiteral("now"), now),
      reminderOf(QStringLiteral("lastMinute"), endOfDay.subtract(1s)),
      reminderOf(QStringLiteral("midnight"), endOfDay),
      reminderOf(QStringLiteral("held"), now, QStringLiteral("on_hold")),
      reminderOf(QStringLiteral("doneEarly"), now.subtract(24h), QStringLiteral("done")),
      sent,
      reminderOf(QStringLiteral("dismissedLate"), now.add(48h), QStringLiteral("dismissed")),
  };
  // A reminder due exactly now belongs to today, and one due a second earlier is overdue. The one
  // on hold shows up in none of the four lists. The closed ones run by due time from the latest:
  // 48 hours ahead, 2 hours ago, 24 hours ago.
  const ReminderSections s = reminderSections(items, now);
  EXPECT_EQ(idsOf(s.overdue), QStringList{QStringLiteral("late")});
  EXPECT_EQ(idsOf(s.today), (QStringList{QStringLiteral("now"), QStringLiteral("lastMinute")}));
  EXPECT_EQ(idsOf(s.upcoming), QStringList{QStringLiteral("midnight")});
  EXPECT_EQ(idsOf(s.closed),
            (QStringList{QStringLiteral("dismissedLate"), QStringLiteral("sent"), QStringLiteral("doneEarly")}));
  EXPECT_TRUE(s.hasOpen());
  // items[5] is doneEarly, so the closed list has an entry and there is still nothing open.
  EXPECT_FALSE(reminderSections({items[5]}, now).hasOpen());
}

TEST_F(ReminderRulesTest, EachRowOffersItsOwnActions) {
  const DateTime due = tehran(2026, 3, 10, 10);
  Reminder byHand = reminderOf(QStringLiteral("hand"), due);
  Reminder visit = byHand;
  // The blanks around the id do not stop it from counting as a visit. That link takes away the
  // delete action which a reminder made by hand has.
  visit.relatedId = QStringLiteral(" visit-1 ");
  Reminder email = reminderOf(QStringLiteral("mail"), due, QStringLiteral("pending"), QStringLiteral("email"));
  email.relatedId = QStringLiteral("visit-1");
  Reminder sms = email;
  sms.channel = QStringLiteral("sms");
  Reminder sentEmail = email;
  sentEmail.emailSentAt = due;
  Reminder sentSms = sms;
  sentSms.emailSentAt = due;
  // Without a patient there is nobody to send to, so only cancelling is left even though the user
  // may contact patients.
  Reminder noPatient = email;
  noPatient.patientId.clear();
  Reminder doneByHand = reminderOf(QStringLiteral("doneHand"), due, QStringLiteral("done"));
  // Sending needs the right to contact, and for an SMS copy also that SMS is the active channel;
  // email does not depend on that flag. Cancelling needs neither. In the history a sent copy can
  // only be sent again, under the same conditions, so it may offer nothing at all.
  struct Case {
    const char* name;
    Reminder reminder;
    bool history, canContact, smsActive;
    QList<A> expected;
  } cases[] = {
      {"desktop by hand", byHand, false, true, true, {A::done, A::dismiss, A::delete_}},
      {"desktop of a visit", visit, false, true, true, {A::done, A::dismiss}},
      {"email copy", email, false, true, true, {A::send, A::cancelEmail}},
      {"email copy, no right", email, false, false, true, {A::cancelEmail}},
      {"sms copy, sms active", sms, false, true, true, {A::send, A::cancelSms}},
      {"sms copy, other channel", sms, false, true, false, {A::cancelSms}},
      {"no patient", noPatient, false, true, true, {A::cancelEmail}},
      {"sent email in history", sentEmail, true, true, false, {A::sendAgain}},
      {"sent sms in history, sms active", sentSms, true, true, true, {A::sendAgain}},
      {"sent sms in history, other channel", sentSms, true, true, false, {}},
      {"sent email, no right", sentEmail, true, false, true, {}},
      {"done by hand in history", doneByHand, true, true, true, {A::delete_}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(reminderRowActions(c.reminder, c.history, c.canContact, c.smsActive), c.expected) << c.name;
}

TEST_F(ReminderRulesTest, AVisitReminderGoesOutOnlyBeforeItsBookedVisitStarts) {
  const DateTime now = tehran(2026, 3, 10, 10);
  Reminder r = reminderOf(QStringLiteral("r"), now);
  r.type = ReminderType::appointment;
  r.relatedId = QStringLiteral("v1");
  Appointment booked;
  booked.id = QStringLiteral("v1");
  booked.startTime = now.add(1h);
  Appointment cancelled = booked;
  cancelled.visitStatus = QStringLiteral("cancelled");
  // Here the older status field carries the word and visitStatus is left alone, so both fields
  // have to be looked at before a reminder goes out.
  Appointment missedOld = booked;
  missedOld.status = QStringLiteral("No Show");
  Appointment startsNow = booked;
  // The start must lie strictly after now, so a visit starting at this very moment is too late.
  startsNow.startTime = now;
  Reminder recall = r;
  recall.type = ReminderType::recall;
  // A related id of blanks alone counts as no visit. The reminder is then sendable without one,
  // while a real id whose visit cannot be found blocks it.
  Reminder blank = r;
  blank.relatedId = QStringLiteral("  ");
  struct Case {
    const char* name;
    Reminder reminder;
    std::optional<Appointment> visit;
    bool sendable;
  } cases[] = {
      {"booked ahead", r, booked, true},
      {"cancelled", r, cancelled, false},
      {"no-show (older word)", r, missedOld, false},
      {"starts now", r, startsNow, false},
      {"missing", r, std::nullopt, false},
      {"a recall", recall, std::nullopt, true},
      {"no related visit", blank, std::nullopt, true},
  };
  for (const Case& c : cases) EXPECT_EQ(reminderSendable(c.reminder, c.visit, now), c.sendable) << c.name;
}

TEST_F(ReminderRulesTest, ARecallFallsAfterTheIntervalOnAWorkingMorning) {
  const DateTime now = tehran(2026, 12, 18, 20);  // a Friday evening
  // Days are numbered from Monday as 1 to Sunday as 7, so 6 and 7 open the week here. An empty
  // list, as used further down, rules out no day.
  const QList<int> satToWed{6, 7, 1, 2, 3};
  // 31 August plus six months: the end of February, a Sunday; at 08:00.
  EXPECT_TRUE(patientRecallDue(tehran(2026, 8, 31, 15, 40), 6, tehran(2026, 8, 31, 16), 8, satToWed)
                  .isAtSameMomentAs(tehran(2027, 2, 28, 8)));
  // Sunday closed: Monday.
  EXPECT_TRUE(patientRecallDue(tehran(2026, 8, 31, 15, 40), 6, tehran(2026, 8, 31, 16), 8, {6, 1, 2, 3})
                  .isAtSameMomentAs(tehran(2027, 3, 1, 8)));
  // No completed visit: six months from now.
  EXPECT_TRUE(patientRecallDue(std::nullopt, 6, now, 9, {}).isAtSameMomentAs(tehran(2027, 6, 18, 9)));
  // A visit so old that its recall has passed: tomorrow, a Saturday, at 09:00.
  EXPECT_TRUE(patientRecallDue(tehran(2024, 1, 1, 10), 6, now, 8, satToWed).isAtSameMomentAs(tehran(2026, 12, 19, 9)));
  // A clinic closed on Saturday: Sunday.
  EXPECT_TRUE(
      patientRecallDue(tehran(2024, 1, 1, 10), 6, now, 8, {7, 1, 2, 3, 4}).isAtSameMomentAs(tehran(2026, 12, 20, 9)));
}

TEST_F(ReminderRulesTest, TheAddDialogsDueTimesAreReadOnTheClinicsWall) {
  // The due time is the next working day at the given hour. With Saturday closed, Friday evening
  // leads to Sunday the 20th at 08:00. An hour past the end of the day is cut to 23, so 30 gives
  // Saturday at 23:00.
  const DateTime fridayEvening = tehran(2026, 12, 18, 20);
  EXPECT_TRUE(defaultReminderDue(fridayEvening, 8, {7, 1, 2, 3, 4}).isAtSameMomentAs(tehran(2026, 12, 20, 8)));
  EXPECT_TRUE(defaultReminderDue(fridayEvening, 30, {}).isAtSameMomentAs(tehran(2026, 12, 19, 23)));
  // At least one full hour is left before the result. 14:20 plus an hour is 15:20, rounded up to
  // 16:00, while 14:00 lands on 15:00 exactly. 23:20 becomes 00:20 and then 01:00, so the date
  // moves on too.
  EXPECT_TRUE(nextWholeHourAhead(tehran(2026, 3, 10, 14, 20)).isAtSameMomentAs(tehran(2026, 3, 10, 16)));
  EXPECT_TRUE(nextWholeHourAhead(tehran(2026, 3, 10, 14)).isAtSameMomentAs(tehran(2026, 3, 10, 15)));
  EXPECT_TRUE(nextWholeHourAhead(tehran(2026, 3, 10, 23, 20)).isAtSameMomentAs(tehran(2026, 3, 11, 1)));
  // Today picked after the due time of day has passed.
  const DateTime now = tehran(2026, 3, 10, 14, 20);
  // The picked day takes the time of day from the earlier due time, 08:00. On 10 March that has
  // passed by 14:20, so the next whole hour ahead is used, 16:00; on 12 March 08:00 still lies
  // ahead and is kept.
  EXPECT_TRUE(
      reminderDueOnDay(QDate(2026, 3, 10), tehran(2026, 3, 11, 8), now).isAtSameMomentAs(tehran(2026, 3, 10, 16)));
  EXPECT_TRUE(
      reminderDueOnDay(QDate(2026, 3, 12), tehran(2026, 3, 11, 8), now).isAtSameMomentAs(tehran(2026, 3, 12, 8)));
  // Late in London is already the next day in Tehran: the bounds start there.
  const DateTime lateLondon = tehran(2026, 3, 11, 1);
  // 01:00 in Tehran on the 11th is 21:30 in London on the 10th, so a bound read from the device's
  // date would be a day early.
  EXPECT_EQ(reminderDayBounds(lateLondon).first, QDate(2026, 3, 11));
  // The last day allowed is three years after the first. A day outside the bounds moves to the
  // nearer end: 2030 comes back to 11 March 2029, and the 10th moves up to the 11th.
  EXPECT_EQ(reminderDayInBounds(QDate(2030, 1, 1), lateLondon), QDate(2029, 3, 11));
  EXPECT_EQ(reminderDayInBounds(QDate(2026, 3, 10), lateLondon), QDate(2026, 3, 11));
}

TEST_F(ReminderRulesTest, TheRecipientLineNamesTheHeadOnlyWhenTheHeadHasAName) {
  CommsRecipient own{QStringLiteral("09121234567"), std::nullopt};
  CommsRecipient viaHead = own;
  viaHead.head = Patient{};
  viaHead.head->firstName = QStringLiteral("Sara");
  viaHead.head->lastName = QStringLiteral("Karimi");
  CommsRecipient blankHead = own;
  // A head is present but has no name, which must read the same as having no head: the line falls
  // back to the patient's own name.
  blankHead.head = Patient{};
  // U+2068 and U+2069 isolate the name, so a Latin name inside a Persian line, or the other way
  // round, does not reorder the words around it.
  const QString iso = QStringLiteral("\u2068%1\u2069");
  // The blanks around the name are trimmed before it goes between the isolates.
  EXPECT_EQ(recallRecipientLine(false, own, QStringLiteral(" Ali Rezaei ")),
            QStringLiteral("To ") + iso.arg(u"Ali Rezaei"));
  EXPECT_EQ(recallRecipientLine(false, viaHead, QStringLiteral("Ali")),
            iso.arg(u"Sara Karimi").prepend(u"To ") + QStringLiteral(", head of household"));
  EXPECT_EQ(recallRecipientLine(true, viaHead, QStringLiteral("Ali")),
            QStringLiteral("به ") + iso.arg(u"Sara Karimi") + QStringLiteral("، سرپرست خانواده"));
  EXPECT_EQ(recallRecipientLine(true, blankHead, QStringLiteral("Ali")), QStringLiteral("به ") + iso.arg(u"Ali"));
}

}  // namespace
}  // namespace qiv
