/*
 * Checks the today board by storing rows around a fixed moment and comparing what the service
 * reads back. Most tests call today(now_) through runTask and look at the counters, names and
 * badges of the board. The fixture's viewer, settings and follow-up rules are changed between
 * reads in some tests, and the same service must follow them. Later tests cover what runs by
 * itself: the live board, the change signals and the signed-visit watch, where a write must be
 * waited for before a count is checked. The last one calls the reminder counting rule directly,
 * without the store.
 */
#include "operations_fixture.h"

#include "data/analytics/operations_rules.h"
#include "support/store_unit.h"

#include <QSignalSpy>
#include <chrono>

namespace qiv::test {
namespace {

class TodayBoardTest : public OperationsFixture {
 protected:
  // Ten in the morning, so the day has room for rows before and after it: 8:00 is overdue and
  // 12:00 still to come. The live board does not use it and reads the real clock.
  const DateTime now_ = at(2026, 12, 18, 10, 0);
};

// Follow-up rules that count every row, so a test sees the rules were asked.
class CountingFollowUpRules : public FollowUpDueRules {
 public:
  // Gives back the length of the list it was handed, so the figure shows which rows the service
  // passed on.
  int followUpsDue(const QList<FollowUp>& list, const DateTime&, const FollowUpViewer&) const override {
    return int(list.size());
  }
  // A fixed 1, whatever the list, so the member's figure can be traced to this method.
  int followUpsDueForMember(const QList<FollowUp>&, const DateTime&, const FollowUpViewer&) const override { return 1; }
  QSet<QString> patientsWithFollowUps(const QList<FollowUp>& list, const FollowUpViewer&) const override {
    QSet<QString> out;
    for (const FollowUp& f : list)
      if (f.patientId) out.insert(*f.patientId);
    return out;
  }
};

TEST_F(TodayBoardTest, TheDayWithItsCounters) {
  seed([this](OperationsSeed& s) {
    s.provider("dr1", "Dr. Karimi");
    s.patient({"p1", "Sara", "Ahmadi"});
    s.patient({"arch", "A", "Archived", "archived"});
    // Deleted, yet its appointment a3 stays on the board, where the patient's id stands in for the
    // name: "gone", not "G Gone".
    s.patient({"gone", "G", "Gone", "active", DateTime::utc(2020, 1, 1), {}, {}, {}, true});
    SeedVisit first{"a1", "p1", at(2026, 12, 18, 9)};
    first.providerId = QStringLiteral("dr1");
    first.typeCode = QStringLiteral("post_op");
    s.visit(first);
    SeedVisit cancelled{"a2", "p1", at(2026, 12, 18, 13)};
    cancelled.status = "Cancelled";
    // An empty type code gives the appointment no type, the same as none. The cancelled visit
    // itself stays on the day's list.
    cancelled.typeCode = QStringLiteral("");
    s.visit(cancelled);
    SeedVisit deletedPatient{"a3", "gone", at(2026, 12, 18, 11)};
    // No provider has this id, so the name must come back absent rather than as the raw id.
    deletedPatient.providerId = QStringLiteral("unknown");
    deletedPatient.typeCode = QStringLiteral("exam");
    s.visit(deletedPatient);
    // The first minute of tomorrow and the last of yesterday pin the day's two edges: both visits
    // must stay off the list.
    s.visit({"tomorrow", "p1", at(2026, 12, 19, 0, 0)});
    s.visit({"yesterday", "p1", at(2026, 12, 17, 23, 59)});
    s.tag("t1", "p1", "VIP");
    // Reminders: due now counts as today, the next day's start not at all.
    s.reminder("r-now", "p1", now_, "custom");
    s.reminder("r-late", "p1", at(2026, 12, 18, 8), "custom");
    s.reminder("r-tomorrow", "p1", at(2026, 12, 19, 0, 0), "custom");
    s.reminder("r-mailed", "p1", at(2026, 12, 18, 12), "custom", "email", now_);
    s.reminder("r-demo", "demo-1", at(2026, 12, 18, 12), "custom");
    s.reminder("r-done", "p1", at(2026, 12, 18, 12), "custom", "notification", std::nullopt, "sent");
    // Three requests, two of them urgent. The archived patient's is left out, which gives 2
    // waiting and 1 urgent; the one without a patient counts in both.
    s.request("q-anon", "", "urgent");
    s.request("q-p1", "p1");
    s.request("q-arch", "arch", "urgent");
    s.stock("s0", 0, 0);
    s.stock("s-equal", 5, 5);
    s.stock("s-above", 6, 5);
    s.labCase("l1", "p1", day(2026, 12, 20), "Sent");
  });
  sql("INSERT INTO appointment_types (id, code, kind, name_en, name_fa, clinic_id, created_at, updated_at) "
      "VALUES ('t-exam', 'exam', 'exam', 'New problem visit', '', 'clinic-1', 0, 0)");
  const TodayBoard board = runTask(service_->today(now_));
  EXPECT_EQ(board.dayStart, at(2026, 12, 18));
  QStringList ids, names;
  for (const TodayAppointment& a : board.appointments) {
    ids.append(a.id);
    names.append(a.patientName);
  }
  // Ordered by start time, 9:00, 11:00 and 13:00, although a2 was stored before a3.
  EXPECT_EQ(ids, (QStringList{"a1", "a3", "a2"}));
  EXPECT_EQ(names, (QStringList{"Sara Ahmadi", "gone", "Sara Ahmadi"}));
  EXPECT_EQ(board.appointments[0].providerName, QStringLiteral("Dr. Karimi"));
  ASSERT_TRUE(board.appointments[0].type);
  EXPECT_EQ(board.appointments[0].type->kind, AppointmentKind::postOp);
  EXPECT_EQ(board.appointments[1].providerName, std::nullopt);
  ASSERT_TRUE(board.appointments[1].type);
  // The name comes from the row inserted above for the code exam. For post_op this test stores no
  // row, and a1 still gets its kind.
  EXPECT_EQ(board.appointments[1].type->nameEn, "New problem visit");
  EXPECT_EQ(board.appointments[2].type, std::nullopt);
  EXPECT_EQ(board.tagsByPatient.value("p1").size(), 1);
  // Six reminders give one due today (r-now at 10:00) and one overdue (r-late at 8:00). The
  // mailed, the demo and the sent one are all at 12:00, so if those were let in the count would be
  // 4.
  EXPECT_EQ(board.remindersDueToday, 1);
  EXPECT_EQ(board.overdueReminders, 1);
  EXPECT_EQ(board.waitingRequests, 2);
  EXPECT_EQ(board.urgentRequests, 1);
  EXPECT_EQ(board.lowStockItems, 1);
  EXPECT_EQ(board.labCasesDue, 1);
  // a1 at 9:00 is already past and a2 is cancelled, which leaves a3 at 11:00 and the visit of
  // tomorrow.
  EXPECT_EQ(board.unconfirmedSoon, 2);       // later today (a deleted patient's too) and tomorrow
  EXPECT_EQ(board.wrapupsDue, 0);            // the member may not sign visits
  EXPECT_EQ(board.followUps, std::nullopt);  // no follow-up rules in this build: absent, not a zero
}

// The day's count of urgent pre-visit interviews is the member's alerts
// list's: open, of today (yesterday's, not resolved yet, is stale) and
// reaching the member (a dentist's alert reaches that dentist and the owner
// only); how many call for the dentist now goes with it.
TEST_F(TodayBoardTest, UrgentInterviewsCountAsTheMembersAlertsListShowsThem) {
  const auto alert = [&](const char* id, const char* tier, const DateTime& start, const char* provider, bool resolved) {
    Json args{{"tier", tier}, {"startIso", start.toIso8601String().toStdString()}};
    // Without a provider the key is left out altogether, not stored as an empty text.
    if (std::string_view(provider).size()) args["providerId"] = provider;
    // The four values go in with one arg() call, which replaces the markers in a single pass, so a
    // percent sign inside the JSON could not be taken for a marker. The id also serves as
    // dedupe_key, which keeps the alerts apart.
    sql(QStringLiteral("INSERT INTO alerts (id, kind, dedupe_key, label, args_json, raised_at, resolved_at, "
                       "clinic_id, updated_at) VALUES ('%1', 'interview_urgent', '%1', 'Mina', '%2', 0, %3, "
                       "'clinic-1', 0)")
            .arg(QString::fromLatin1(id), QString::fromStdString(args.dump()),
                 resolved ? QStringLiteral("1") : QStringLiteral("NULL")));
  };
  alert("now-a", "emergency", now_.subtract(std::chrono::minutes(30)), "prov-a", false);
  alert("today-none", "today", now_.subtract(std::chrono::minutes(10)), "", false);
  alert("today-b", "today", now_.subtract(std::chrono::minutes(5)), "prov-b", false);
  alert("yesterday", "emergency", now_.subtract(std::chrono::hours(24)), "", false);
  alert("resolved", "emergency", now_.subtract(std::chrono::minutes(20)), "", true);
  // Lets each provider's alerts through, so the differences between the cases come from the
  // member's other fields.
  const auto scopeless = [](const std::optional<QString>&) { return true; };
  // Three alerts are open and of today: now-a, today-none and today-b, and just now-a is an
  // emergency. Dentist A gets now-a and today-none (2, 1 now), dentist B today-none and today-b
  // (2, 0 now); the owner and the front desk get all three.
  const struct {
    const char* who;
    AlertMember member;
    int all;
    int now;
  } cases[] = {
      {"the owner", {true, false, std::nullopt, scopeless}, 3, 1},
      {"the front desk", {false, false, std::nullopt, scopeless}, 3, 1},
      {"dentist A", {false, true, QStringLiteral("prov-a"), scopeless}, 2, 1},
      {"dentist B", {false, true, QStringLiteral("prov-b"), scopeless}, 2, 0},
  };
  for (const auto& c : cases) {
    viewer_.alerts = c.member;
    const TodayBoard board = runTask(service_->today(now_));
    EXPECT_EQ(board.urgentInterviews, c.all) << c.who;
    EXPECT_EQ(board.urgentInterviewsNow, c.now) << c.who;
  }
}

TEST_F(TodayBoardTest, ADayWithoutAppointmentsStillCounts) {
  seed([](OperationsSeed& s) {
    s.patient({"p1", "Sara", "Ahmadi"});
    s.reminder("r1", "p1", at(2026, 12, 18, 12), "custom");
    // A stored coverage for a patient with no appointment today: the badges must stay empty, since
    // they belong to the day's patients.
    s.coverage("c1", "p1", "x", std::nullopt);
  });
  const TodayBoard board = runTask(service_->today(now_));
  EXPECT_TRUE(board.appointments.isEmpty());
  EXPECT_TRUE(board.tagsByPatient.isEmpty());
  EXPECT_TRUE(board.coverageBadges.isEmpty());
  EXPECT_EQ(board.remindersDueToday, 1);
}

// The birthdays ahead count the working patients born today up to 30 days on,
// in the clinic's calendar.
TEST_F(TodayBoardTest, BirthdaysAheadCountTheMonthsWorkingPatients) {
  seed([](OperationsSeed& s) {
    const auto born = [&s](const char* id, const DateTime& dob, const char* status = "active", bool deleted = false) {
      s.patient({id, "P", id, status, DateTime::utc(2020, 1, 1), dob, {}, {}, deleted});
    };
    born("today", day(1990, 12, 18));
    // The window's last day: 13 days from 18 December to the 31st and 17 more make 30. It also
    // crosses the year's end; a birthday on 18 January is one day too late.
    born("last-day", day(1985, 1, 17));
    // Inactive patients still count, unlike archived ones and non-patients. With "today" and
    // "last-day" this makes the expected 3.
    born("inactive", day(1970, 12, 31), "inactive");
    born("a-day-late", day(1985, 1, 18));
    born("yesterday", day(1990, 12, 17));
    born("archived", day(1990, 12, 18), "archived");
    born("lead", day(1990, 12, 20), "non_patient");
    born("deleted", day(1990, 12, 18), "active", true);
    born("demo-1", day(1990, 12, 18));
    s.patient({"no-date", "P", "Q"});
  });
  for (const char* locale : {"en-US", "fa"}) {
    SCOPED_TRACE(locale);
    // Changed between reads of the same rows: the count must be 3 under either locale, and the
    // service has to pick up the new setting.
    settings_.defaultLocale = QString::fromLatin1(locale);
    EXPECT_EQ(runTask(service_->today(now_)).birthdaysSoon, 3);
  }
}

TEST_F(TodayBoardTest, CoverageBadgesReachAHouseholdOnlyThroughItsHead) {
  seed([](OperationsSeed& s) {
    s.patient({"head", "Mum", "", "active", DateTime::utc(2020, 1, 1), {}, {}, QStringLiteral("f1")});
    s.patient({"kid", "Kid", "", "active", DateTime::utc(2020, 1, 1), {}, {}, QStringLiteral("f1")});
    s.patient({"dad2", "Dad", "", "active", DateTime::utc(2020, 1, 1), {}, {}, QStringLiteral("f2")});
    s.patient({"kid2", "Kid", "Two", "active", DateTime::utc(2020, 1, 1), {}, {}, QStringLiteral("f2")});
    s.patient({"own", "Own", "", "active"});
    s.family("f1", QStringLiteral("head"));
    // The head here is the child, not the father who holds the coverage. That is the difference
    // from f1, so kid gets c-head and kid2 gets no badge.
    s.family("f2", QStringLiteral("kid2"));
    s.coverage("c-head", "head", "payer-a", std::nullopt, true);
    s.coverage("c-dad2", "dad2", "payer-a", std::nullopt, true);
    // Ended the day before now_, while the next one ends on the day itself and is still valid, so
    // the badge must be c-own-today.
    s.coverage("c-own-expired", "own", "payer-b", day(2026, 12, 17));
    s.coverage("c-own-today", "own", "payer-c", day(2026, 12, 18), false, "supplementary");
    s.visit({"v1", "kid", at(2026, 12, 18, 9)});
    s.visit({"v2", "kid2", at(2026, 12, 18, 9)});
    s.visit({"v3", "own", at(2026, 12, 18, 9)});
  });
  // A contract with the payer of c-head, which is what makes hasContract true on the badge kid
  // gets through the head.
  sql("INSERT INTO payer_contracts (id, payer_id, clinic_id, updated_at) VALUES ('k1', 'payer-a', 'clinic-1', 0)");
  const TodayBoard board = runTask(service_->today(now_));
  ASSERT_TRUE(board.coverageBadges.contains("kid"));
  EXPECT_EQ(board.coverageBadges.value("kid").coverage.id, "c-head");
  EXPECT_TRUE(board.coverageBadges.value("kid").hasContract);
  EXPECT_FALSE(board.coverageBadges.contains("kid2"));
  EXPECT_EQ(board.coverageBadges.value("own").coverage.id, "c-own-today");
}

TEST_F(TodayBoardTest, FollowUpFiguresNeedTheFollowUpRules) {
  // An empty table without rules is no zero either (the today page showed "Follow-ups due 0").
  EXPECT_EQ(runTask(service_->followUpFigures(now_)), std::nullopt);
  EXPECT_EQ(runTask(service_->today(now_)).followUps, std::nullopt);
  sql("INSERT INTO follow_ups (id, patient_id, kind, status, anchor_on, clinic_id, created_at, updated_at) VALUES "
      "('f1', 'p1', 'post_op', 'open', 0, 'clinic-1', 0, 0), ('f2', 'demo-1', 'post_op', 'open', 0, 'clinic-1', 0, 0), "
      "('f3', 'p2', 'post_op', 'closed', 0, 'clinic-1', 0, 0)");
  // No rules in this build: not available, never a zero.
  EXPECT_EQ(runTask(service_->followUpFigures(now_)), std::nullopt);
  EXPECT_EQ(runTask(service_->today(now_)).followUps, std::nullopt);
  CountingFollowUpRules rules;
  // The service sees the rules at its next read without being built again. The pointer is to a
  // local object, so the reads below must end before this test does.
  followUpRules_ = &rules;
  const auto figures = runTask(service_->followUpFigures(now_));
  ASSERT_TRUE(figures);
  // Three rows are stored and the fake counts whatever it is given, so 1 shows that the demo
  // patient's and the closed one were removed before the rules were asked.
  EXPECT_EQ(figures->due, 1);
  EXPECT_EQ(figures->forMe, 1);
  EXPECT_EQ(figures->patients, QSet<QString>{"p1"});
  sql("DELETE FROM follow_ups");
  const auto none = runTask(service_->followUpFigures(now_));
  ASSERT_TRUE(none) << "with rules, an empty table is a real zero";
  EXPECT_EQ(none->due, 0);
}

TEST_F(TodayBoardTest, TheLiveBoardReadsAgainWhenItsTablesChangeOrAVisitIsSigned) {
  seed([](OperationsSeed& s) {
    s.patient({"p1", "Sara", "Ahmadi"});
    s.visitRecord("vr1", "p1", QStringLiteral("a1"), at(2026, 12, 18, 9), "draft");
  });
  auto stream = service_->watchToday();
  QSignalSpy boards(stream.get(), &TodayBoardStream::boardRead);
  // Nothing is read before the listener attaches.
  onStore(*db_, [](Connection&) {});
  // Runs any queued signal first, so the zero below is not just a board that had no time to
  // arrive.
  QCoreApplication::processEvents();
  EXPECT_EQ(boards.size(), 0);
  stream->start();
  ASSERT_TRUE(waitUntil([&] { return boards.size() == 1; }));
  // The signed-visit watch's first set causes no read.
  onStore(*db_, [](Connection&) {});
  onStore(*db_, [](Connection&) {});
  QCoreApplication::processEvents();
  EXPECT_EQ(boards.size(), 1);

  // The live board reads the real today.
  seed([](OperationsSeed& s) { s.visit({"live1", "p1", ClinicClock::now().add(std::chrono::minutes(1))}); });
  ASSERT_TRUE(waitUntil([&] { return boards.size() == 2; }));
  // Signing the draft linked to a1 changes the set of signed visits from empty to {a1}, and the
  // third board follows.
  sql("UPDATE visit_records SET status = 'signed' WHERE id = 'vr1'");
  ASSERT_TRUE(waitUntil([&] { return boards.size() == 3; }));
  stream->cancel();
  // The same kind of write that gave a board above. After cancel() it must give none, so the count
  // stays 3.
  seed([](OperationsSeed& s) { s.visit({"live2", "p1", ClinicClock::now().add(std::chrono::minutes(2))}); });
  onStore(*db_, [](Connection&) {});
  QCoreApplication::processEvents();
  EXPECT_EQ(boards.size(), 3);
}

TEST_F(TodayBoardTest, ChangeSignalsFollowTheirTables) {
  QSignalSpy home(service_.get(), &OperationsService::homeChanged);
  QSignalSpy list(service_.get(), &OperationsService::patientListChanged);
  QSignalSpy profile(service_.get(), &OperationsService::patientProfileChanged);
  // Emitted by hand, with no write to the store, and the counts are checked straight away. Clinic
  // settings concern the home signal but neither patient signal.
  Q_EMIT db_->tablesChanged({QStringLiteral("clinic_settings")});
  EXPECT_EQ(home.size(), 1);
  EXPECT_EQ(list.size(), 0);
  EXPECT_EQ(profile.size(), 0);
  seed([this](OperationsSeed& s) { s.reminder("r1", "p1", now_, "custom"); });
  // Waits for the profile signal and then checks the other two without a further wait. One
  // reminder raises each signal once: home goes from 1 to 2, list and profile from 0 to 1.
  ASSERT_TRUE(waitUntil([&] { return profile.size() == 1; }));
  EXPECT_EQ(home.size(), 2);
  EXPECT_EQ(list.size(), 1);
}

TEST_F(TodayBoardTest, SignedVisitsAreAnnouncedOnlyWhenTheSetChanges) {
  auto watch = service_->watchSignedVisits();
  int updates = 0;
  QObject::connect(watch.get(), &ValueWatchBase::updated, [&updates] { ++updates; });
  ASSERT_TRUE(waitUntil([&] { return watch->value().has_value(); }));
  // The first value, an empty set, counts as an update too, so the later count starts from 1.
  EXPECT_EQ(updates, 1);
  seed([this](OperationsSeed& s) {
    // Signed but linked to no appointment, while the next record is linked but a draft. Neither
    // adds an id, so the set stays empty and no update may follow.
    s.visitRecord("vr-unlinked", "p1", std::nullopt, now_, "signed");
    s.visitRecord("vr-draft", "p1", QStringLiteral("a2"), now_, "draft");
  });
  seed([this](OperationsSeed& s) { s.visitRecord("vr-signed", "p1", QStringLiteral("a1"), now_, "signed"); });
  ASSERT_TRUE(waitUntil([&] { return watch->value() && !watch->value()->isEmpty(); }));
  EXPECT_EQ(*watch->value(), QSet<QString>{"a1"});
  // One for the first empty set and one for {a1}. An update for the earlier write would have made
  // it 3.
  EXPECT_EQ(updates, 2);
}

TEST_F(TodayBoardTest, ReminderCountsAroundNowAndTheEndOfTheDay) {
  // Four due times, one for each edge: exactly now and 23:59 are due today, one second earlier is
  // overdue, and midnight of the next day is neither. That gives 2 and 1.
  const QList<DateTime> due{now_, now_.subtract(std::chrono::seconds(1)), at(2026, 12, 18, 23, 59),
                            at(2026, 12, 19, 0, 0)};
  const ReminderCounts counts = OperationsRules::reminderCounts(due, now_);
  EXPECT_EQ(counts.dueToday, 2);
  EXPECT_EQ(counts.overdue, 1);
}

}  // namespace
}  // namespace qiv::test
