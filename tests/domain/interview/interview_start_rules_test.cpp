/*
 * Pins down the rules that decide how an interview starts: which signed record sets the mode, when
 * a later visit has used that mode up, what a start plan derives from its fields, and which past
 * visits still lack a record. Age counting and check-in matching are covered beside them. Two
 * builders make the visits and records, and tests then change single fields. The current time is
 * always passed in as a fixed value, so no result depends on the real clock.
 */
#include "domain/interview/interview_start_rules.h"

#include "domain/interview/unrecorded_visits.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

// Noon on 10 March 2026. Visits are placed around it: one at 15:00 the same day is still ahead,
// one two hours earlier is over.
const DateTime kNow = DateTime::local(2026, 3, 10, 12);

// Each visit lasts 30 minutes, which decides whether it is over: a start ten minutes before kNow
// gives an end twenty minutes after it. The two status texts are separate parameters, so a case
// can change one and leave the other at its default.
Appointment visitAt(const QString& id, const DateTime& start, const QString& status = QStringLiteral("Scheduled"),
                    const QString& visitStatus = QStringLiteral("scheduled")) {
  Appointment a;
  a.id = id;
  a.startTime = start;
  a.endTime = start.add(std::chrono::minutes(30));
  a.status = status;
  a.visitStatus = visitStatus;
  return a;
}

// Leaves kind and deleted at their defaults. Tests that need a record that must not count change
// one field afterwards.
VisitRecord signedRecord(const QString& id, const QString& appointmentId, const DateTime& at, NextInterviewMode mode) {
  VisitRecord r;
  r.id = id;
  r.appointmentId = appointmentId;
  r.occurredAt = at;
  r.status = QStringLiteral("signed");
  r.nextInterviewMode = mode;
  return r;
}

// The record carries mode off, so the two outcomes can be told apart: off means the mode still
// holds, auto_ means a visit in between has spent it.
TEST(InterviewStartRulesTest, ASpentVisitSinceTheRecordResetsItsMode) {
  const DateTime recordAt = DateTime::local(2026, 2, 1, 10);
  const DateTime visitStart = DateTime::local(2026, 3, 10, 15);
  const VisitRecord record = signedRecord(QStringLiteral("r"), QStringLiteral("own"), recordAt, NextInterviewMode::off);
  // Completed, and at the record's own time. It sits in the list beside the other visit to show
  // that it does not spend the mode itself.
  const Appointment own =
      visitAt(QStringLiteral("own"), recordAt, QStringLiteral("Completed"), QStringLiteral("completed"));
  // A visit spends the mode if it took place after the record and is neither the visit being
  // started nor the record's own. A past visit still marked Scheduled counts as held, while
  // no_show in visitStatus is enough to rule one out. The visit not ended by now runs from 11:50
  // to 12:20, so at noon it spends nothing.
  const struct {
    const char* name;
    Appointment between;
    NextInterviewMode mode;
  } cases[] = {
      {"completed in between", visitAt("b", DateTime::local(2026, 2, 15, 10), "Completed", "completed"),
       NextInterviewMode::auto_},
      {"checked out in between", visitAt("b", DateTime::local(2026, 2, 15, 10), "Scheduled", "checked_out"),
       NextInterviewMode::auto_},
      {"past and still scheduled: it happened", visitAt("b", DateTime::local(2026, 2, 15, 10)),
       NextInterviewMode::auto_},
      {"cancelled", visitAt("b", DateTime::local(2026, 2, 15, 10), "Cancelled", "cancelled"), NextInterviewMode::off},
      {"no-show", visitAt("b", DateTime::local(2026, 2, 15, 10), "Scheduled", "no_show"), NextInterviewMode::off},
      {"not ended by now", visitAt("b", kNow.subtract(std::chrono::minutes(10)), "Arrived", "arrived"),
       NextInterviewMode::off},
      {"exactly at the record's time", visitAt("b", recordAt, "Completed", "completed"), NextInterviewMode::off},
      {"exactly at the visit's start", visitAt("b", visitStart, "Completed", "completed"), NextInterviewMode::off},
      {"the visit being started", visitAt("this", DateTime::local(2026, 2, 15, 10), "Completed", "completed"),
       NextInterviewMode::off},
      {"the record's own appointment", visitAt("own", DateTime::local(2026, 2, 15, 10), "Completed", "completed"),
       NextInterviewMode::off},
  };
  for (const auto& c : cases) {
    // A case that itself uses the id "own" replaces the standard one, so the list never holds two
    // appointments with the same id.
    const QList<Appointment> appointments =
        c.between.id == u"own" ? QList<Appointment>{c.between} : QList<Appointment>{own, c.between};
    EXPECT_EQ(nextInterviewModeFor(record, kNow, QStringLiteral("this"), visitStart, appointments), c.mode) << c.name;
  }
  // Without a record there is no mode to carry over, and the result is auto_.
  EXPECT_EQ(nextInterviewModeFor(std::nullopt, kNow, QStringLiteral("this"), visitStart, {own}),
            NextInterviewMode::auto_);
}

// The records that must be skipped are the newer ones: 14:00 between, 13:00 deleted, 12:00 draft,
// 11:00 excluded, against 09:00 for the two that count. Dropping any one of the checks would
// therefore change the result.
TEST(InterviewStartRulesTest, LastSignedRecordSkipsWhatDoesNotCount) {
  const DateTime t = DateTime::local(2026, 1, 5, 9);
  auto between = signedRecord("between", "a1", t.add(std::chrono::hours(5)), NextInterviewMode::off);
  between.kind = VisitRecordKind::between;
  auto deleted = signedRecord("deleted", "a2", t.add(std::chrono::hours(4)), NextInterviewMode::off);
  deleted.deleted = true;
  auto draft = signedRecord("draft", "a3", t.add(std::chrono::hours(3)), NextInterviewMode::off);
  draft.status = QStringLiteral("draft");
  const auto excluded = signedRecord("excluded", "this", t.add(std::chrono::hours(2)), NextInterviewMode::off);
  const auto first = signedRecord("first", "a4", t, NextInterviewMode::required);
  // Same time as the record before it in the list; on this tie the earlier entry is expected.
  const auto second = signedRecord("second", "a5", t, NextInterviewMode::off);
  const QList<VisitRecord> records{between, deleted, draft, excluded, first, second};
  EXPECT_EQ(lastSignedRecord(records, QStringLiteral("this"))->id, QStringLiteral("first"));
  // With no appointment to leave out, the 11:00 record is the newest that counts.
  EXPECT_EQ(lastSignedRecord(records, std::nullopt)->id, QStringLiteral("excluded"));
  EXPECT_FALSE(lastSignedRecord({between, deleted, draft}, std::nullopt));
}

TEST(InterviewStartRulesTest, PlanDerivesSuggestionOpenAndStart) {
  InterviewStartPlan plan;
  // Each row is mode, typeSuggests, expected result. Only auto_ follows the visit type; required
  // and off override it in either direction.
  for (auto [mode, typeSuggests, suggested] :
       {std::tuple{NextInterviewMode::auto_, true, true}, std::tuple{NextInterviewMode::auto_, false, false},
        std::tuple{NextInterviewMode::required, false, true}, std::tuple{NextInterviewMode::off, true, false}}) {
    plan.nextMode = mode;
    plan.typeSuggests = typeSuggests;
    EXPECT_EQ(plan.suggested(), suggested);
  }

  // From here one plan is changed step by step, so the order of the lines matters: each check
  // relies on the fields set above it.
  Interview interview;
  interview.contextSnapshot = Json{{"lang", "en"}};
  plan.interview = interview;
  plan.answered = true;
  EXPECT_TRUE(plan.open());
  EXPECT_FALSE(plan.answeredAlready());          // still open, answers or not
  EXPECT_FALSE(plan.openInOtherLanguage(true));  // answers keep its language
  plan.answered = false;
  // The snapshot says "en", so true asks for the other language and false for the same one. An
  // unanswered interview may differ in language; an answered one is not reported.
  EXPECT_TRUE(plan.openInOtherLanguage(true));
  EXPECT_FALSE(plan.openInOtherLanguage(false));
  plan.interview->contextSnapshot.reset();
  EXPECT_FALSE(plan.openInOtherLanguage(true));  // language not recorded
  // Ending the interview closes it, and only then do its answers make it count as already
  // answered.
  plan.interview->endedAt = kNow;
  plan.answered = true;
  EXPECT_FALSE(plan.open());
  EXPECT_TRUE(plan.answeredAlready());

  InterviewSettings withCode;
  withCode.exitCodeHash = QStringLiteral("pbkdf2-sha256$60000$s$k");
  // The two blockers are independent and can appear together. The vectors are compared element by
  // element, so the missing exit code must come before the unsigned rulebook.
  const struct {
    InterviewSettings settings;
    bool signedBook;
    std::vector<InterviewBlocker> blockers;
  } cases[] = {
      {InterviewSettings{}, false, {InterviewBlocker::noExitCode, InterviewBlocker::unsignedRulebook}},
      {InterviewSettings{}, true, {InterviewBlocker::noExitCode}},
      {withCode, false, {InterviewBlocker::unsignedRulebook}},
      {withCode, true, {}},
  };
  for (const auto& c : cases) {
    plan.blockers = interviewBlockers(c.settings, c.signedBook);
    EXPECT_EQ(plan.blockers, c.blockers);
    EXPECT_EQ(plan.canStart(), c.blockers.empty());
  }
}

// A year counts from the birthday itself: 26 on 15 June 2026, 25 the day before. On 20 May the day
// number is past 15 but the month is not reached, so it stays 25. A date before birth gives no age
// instead of a negative one.
TEST(InterviewStartRulesTest, AgeCountsFullYears) {
  const auto born = DateTime::local(2000, 6, 15);
  EXPECT_EQ(ageOn(born, QDate(2026, 6, 15)), 26);
  EXPECT_EQ(ageOn(born, QDate(2026, 6, 14)), 25);
  EXPECT_EQ(ageOn(born, QDate(2026, 5, 20)), 25);
  EXPECT_EQ(ageOn(born, QDate(2000, 6, 15)), 0);
  EXPECT_FALSE(ageOn(born, QDate(2000, 6, 14)));
  EXPECT_FALSE(ageOn(std::nullopt, QDate(2026, 1, 1)));
}

TEST(InterviewStartRulesTest, CheckInMatchesFileKeyAndEitherCalendarYear) {
  // 1990-05-10 is 20 Ordibehesht 1369.
  const CheckInCandidate dashed{"a1", "p1", QStringLiteral("12-34/5"), DateTime::local(1990, 5, 10)};
  const CheckInCandidate lettered{"a2", "p2", QStringLiteral("AB 12"), DateTime::local(1985, 1, 1)};
  // Shares the file key 12345 with the dashed candidate but has no birth date. It is never found,
  // so a missing date does not match every year.
  const CheckInCandidate noBirth{"a3", "p3", QStringLiteral("12345"), std::nullopt};
  const QList<CheckInCandidate> all{dashed, lettered, noBirth};
  // File keys are compared without separators, letter case or digit script: "12-34/5", "12_345"
  // and the Persian digits all become 12345. The year may have spaces around it. A key with
  // nothing left after cleaning, such as " - ", finds nobody, and neither does a year that is not
  // a number.
  const struct {
    const char16_t* year;
    const char16_t* file;
    QList<CheckInCandidate> found;
  } cases[] = {
      {u"1990", u"۱۲۳۴ ۵", {dashed}},  {u" ۱۳۶۹ ", u"12345", {dashed}},
      {u"1369", u"12_345", {dashed}},  {u"1991", u"12345", {}},
      {u"1985", u"ab-12", {lettered}}, {u"nineteen", u"12345", {}},
      {u"1990", u" - ", {}},           {u"1990", u"", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(matchCheckIn(all, QString::fromUtf16(c.year), QString::fromUtf16(c.file)), c.found)
        << QString::fromUtf16(c.file).toStdString() << " / " << QString::fromUtf16(c.year).toStdString();
}

// The visit runs from 10:00 to 10:30. It counts at 10:30 exactly but not one second earlier. The
// cancelled visit has the same past times, so its status alone rules it out.
TEST(InterviewStartRulesTest, AVisitHappenedOnceBegunAndOver) {
  const Appointment past = visitAt("a", kNow.subtract(std::chrono::hours(2)));
  EXPECT_TRUE(visitHappened(past, kNow));
  EXPECT_TRUE(visitHappened(past, past.endTime));  // an end at now counts as over
  EXPECT_FALSE(visitHappened(past, past.endTime.subtract(std::chrono::seconds(1))));
  EXPECT_FALSE(visitHappened(visitAt("b", past.startTime, "Cancelled", "cancelled"), kNow));
  EXPECT_FALSE(visitHappened(visitAt("c", kNow.add(std::chrono::hours(1)), "Arrived", "arrived"), kNow));
}

TEST(InterviewStartRulesTest, OnlyVisitsAfterTheLatestRecordedOneAreUnrecorded) {
  const auto day = [](int d) { return DateTime::local(2026, 3, d, 10); };
  // Deliberately out of date order, while the expected lists are in order, so the function has to
  // sort. The running visit lasts from 11:55 to 12:25 and is not over at noon.
  const QList<Appointment> visits{
      visitAt("d5", day(5)),
      visitAt("d1", day(1)),
      visitAt("d3", day(3)),
      visitAt("d7", day(7)),
      visitAt("cancelled", day(8), "Cancelled", "cancelled"),
      visitAt("running", kNow.subtract(std::chrono::minutes(5)), "Arrived", "arrived"),
  };
  const auto ids = [](const QList<Appointment>& found) {
    QStringList out;
    for (const Appointment& a : found) out << a.id;
    return out.join(u',');
  };
  // Captures the list by value, because the returned predicate outlives the parameter.
  const auto recordedIn = [](QStringList recorded) {
    return [recorded](const Appointment& a) { return recorded.contains(a.id); };
  };
  // The latest of the known points sets the cut. With d5 recorded, d1 and d3 drop out too although
  // neither has a record; an answer on day 6 leaves only d7. A visit exactly at the start of
  // recording is still included, as d1 shows. Without that start nothing is reported.
  const struct {
    const char* name;
    std::optional<DateTime> answeredAt;
    std::optional<DateTime> recordingStart;
    QStringList recorded;
    const char* found;
  } cases[] = {
      {"nothing recorded", std::nullopt, day(1), {}, "d1,d3,d5,d7"},
      {"before the clinic recorded", std::nullopt, day(4), {}, "d5,d7"},
      {"no start of recording", std::nullopt, std::nullopt, {}, ""},
      {"after the latest recorded visit", std::nullopt, day(1), {"d3"}, "d5,d7"},
      {"two before a recorded one", std::nullopt, day(1), {"d5"}, "d7"},
      {"answered after a visit", day(6), day(1), {}, "d7"},
      {"all covered", std::nullopt, day(1), {"d7"}, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ids(unrecordedVisits(c.answeredAt, c.recordingStart, kNow, recordedIn(c.recorded), visits)),
              QString::fromLatin1(c.found))
        << c.name;
}

}  // namespace
}  // namespace qiv
