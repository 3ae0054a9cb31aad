/*
 * Pins how interviews and their turns become a stop point and the figures for a period. Small
 * builders place each interview at an offset before one fixed time, which the figures tests also
 * pass in as the current time, so no result depends on the clock. The stop-point cases hand turns
 * straight to stopPointOf, while the figures tests call interviewMetrics with the interviews and a
 * map of turns keyed by interview id. An id with no entry in that map stands for an interview
 * without turns.
 */
#include "domain/interview/interview_metrics.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

const DateTime now = DateTime::utc(2024, 5, 1, 12, 0, 0);

// Leaves endedAt and endReason unset, so the interview counts as running or stalled depending only
// on how long before now it started.
Interview started(const char* id, std::chrono::seconds before) {
  Interview i;
  i.id = id;
  i.startedAt = now.subtract(before);
  return i;
}

// The length is in microseconds so that a case can end partway through a second. A null reason
// makes an interview that has ended without saying why.
Interview ended(const char* id, std::chrono::seconds before, std::chrono::microseconds lasted,
                std::optional<InterviewEndReason> reason) {
  Interview i = started(id, before);
  i.endedAt = i.startedAt.add(lasted);
  i.endReason = reason;
  return i;
}

// All turns share one createdAt, so seq alone gives their order.
InterviewTurn metricsTurn(TurnKind kind, const char* payload, qint64 seq) {
  return InterviewTurn{.seq = seq, .kind = kind, .payload = Json::parse(payload), .createdAt = now};
}

using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

TEST(InterviewMetricsStops, TheLastStageReached) {
  struct Case {
    const char* name;
    std::vector<InterviewTurn> turns;
    InterviewStopPoint stop;
  };
  // A page without a round is the base form; a page with one, even round 0, belongs to the
  // assistant. Events and flags never move the stop point. The latest stage wins, not the
  // furthest: a page after a read-back moves the stop back to the assistant.
  const Case cases[] = {
      {"no turns", {}, InterviewStopPoint::welcome},
      {"events only", {metricsTurn(TurnKind::event, "{}", 1)}, InterviewStopPoint::welcome},
      {"the form's page", {metricsTurn(TurnKind::page, "{}", 1)}, InterviewStopPoint::baseForm},
      {"an assistant page",
       {metricsTurn(TurnKind::page, "{}", 1), metricsTurn(TurnKind::page, R"({"round":0})", 2)},
       InterviewStopPoint::assistant},
      {"a fallback page", {metricsTurn(TurnKind::fallbackPage, "{}", 1)}, InterviewStopPoint::assistant},
      {"a read-back, then events",
       {metricsTurn(TurnKind::page, R"({"round":1})", 1), metricsTurn(TurnKind::readback, "{}", 2),
        metricsTurn(TurnKind::event, "{}", 3), metricsTurn(TurnKind::flag, "{}", 4)},
       InterviewStopPoint::readback},
      {"a page after the read-back",
       {metricsTurn(TurnKind::readback, "{}", 1), metricsTurn(TurnKind::page, R"({"round":2})", 2)},
       InterviewStopPoint::assistant},
      {"out of order: sorted by seq",
       {metricsTurn(TurnKind::readback, "{}", 3), metricsTurn(TurnKind::page, "{}", 1)},
       InterviewStopPoint::readback},
  };
  for (const Case& c : cases) EXPECT_EQ(InterviewMetricsRules::stopPointOf(c.turns), c.stop) << c.name;
}

TEST(InterviewMetricsFigures, AnEmptyPeriod) {
  const InterviewMetrics m = InterviewMetricsRules::interviewMetrics({}, now, {});
  EXPECT_EQ(m, InterviewMetrics{});
  EXPECT_EQ(m.averageMinutes, std::nullopt);
  EXPECT_EQ(m.averageRating, std::nullopt);
}

TEST(InterviewMetricsFigures, EveryInterviewCountsOnceInEachFigure) {
  // The tombstone flag must keep this row out of all figures. Its rating, urgency and reported
  // problem would each change a total below if it slipped in.
  Interview erased = ended("erased", hours(5), minutes(10), InterviewEndReason::covered);
  erased.flags = {"tombstone"};
  erased.patientRating = 1;
  erased.urgency = UrgencyTier::emergency;
  Interview covered = ended("covered", hours(5), seconds(120), InterviewEndReason::covered);
  covered.patientRating = 3;
  covered.channel = InterviewChannel::link;
  Interview budget = ended("budget", hours(5), std::chrono::microseconds(89'900'000), InterviewEndReason::budget);
  budget.patientRating = 2;
  budget.urgency = UrgencyTier::today;
  Interview staff = ended("staff", hours(4), minutes(3), InterviewEndReason::staff);
  staff.urgency = UrgencyTier::emergency;
  Interview noReason = ended("noreason", hours(4), minutes(3), std::nullopt);
  // One minute short of two hours is still in progress. The stalled interview, at exactly two
  // hours, no longer is and gets a stop point instead.
  Interview running = started("running", hours(1) + minutes(59));
  running.consent = InterviewConsent::declined;
  Interview stalled = started("stalled", hours(2));
  const std::vector<Interview> interviews = {erased, covered, budget, staff, noReason, running, stalled};
  std::map<QString, std::vector<InterviewTurn>> turns;
  turns["erased"] = {metricsTurn(TurnKind::flag, R"({"category":"broken","by":"patient"})", 1)};
  turns["covered"] = {metricsTurn(TurnKind::event, R"({"event":"ai_start"})", 1),
                      metricsTurn(TurnKind::page, R"({"round":1})", 2),
                      metricsTurn(TurnKind::flag, R"({"category":"broken","by":"patient"})", 3),
                      metricsTurn(TurnKind::flag, R"({"category":"leak","by":"staff"})", 4)};
  turns["staff"] = {metricsTurn(TurnKind::page, "{}", 1),
                    metricsTurn(TurnKind::flag, R"({"category":"broken","by":"patient"})", 2),
                    metricsTurn(TurnKind::flag, R"({"category":"unclear","by":"patient"})", 3)};
  turns["stalled"] = {metricsTurn(TurnKind::readback, "{}", 1)};

  const InterviewMetrics m = InterviewMetricsRules::interviewMetrics(interviews, now, turns);
  // Seven go in and the erased one drops out: 2 finished, 2 ended early, 1 in progress and 1
  // stalled make 6.
  EXPECT_EQ(m.started, 6);
  EXPECT_EQ(m.finished, 2);
  EXPECT_EQ(m.endedEarly, 2);
  EXPECT_EQ(m.inProgress, 1);
  // The interview without a reason has no turns and stops at welcome, the one staff ended saw the
  // form's page, and the stalled one reached its read-back.
  EXPECT_EQ(m.stopPoints, (std::map<InterviewStopPoint, int>{{InterviewStopPoint::welcome, 1},
                                                             {InterviewStopPoint::baseForm, 1},
                                                             {InterviewStopPoint::readback, 1}}));
  // Declined consent makes the running interview formOnly, the assistant's turns decide for the
  // covered one, and the other four fall to baseOnly.
  EXPECT_EQ(m.modes, (std::map<InterviewMode, int>{
                         {InterviewMode::assistant, 1}, {InterviewMode::formOnly, 1}, {InterviewMode::baseOnly, 4}}));
  ASSERT_TRUE(m.averageMinutes);
  EXPECT_DOUBLE_EQ(*m.averageMinutes, (2.0 + 89.0 / 60.0) / 2);  // 89.9 s counts as 89
  EXPECT_EQ(m.seeToday, 1);
  EXPECT_EQ(m.urgentNow, 1);
  EXPECT_EQ(m.patientProblems, (std::map<QString, int>{{"broken", 2}, {"unclear", 1}}));
  EXPECT_EQ(m.staffProblems, (std::map<QString, int>{{"leak", 1}}));
  EXPECT_EQ(m.onPatientPhone, 1);
  EXPECT_EQ(m.ratings, 2);
  ASSERT_TRUE(m.averageRating);
  // (3 + 2) / 2; the erased rating of 1 would have pulled it down to 2.0.
  EXPECT_DOUBLE_EQ(*m.averageRating, 2.5);
}

TEST(InterviewMetricsFigures, EndReasonsOtherThanCoveredOrBudgetEndEarly) {
  for (InterviewEndReason reason : {InterviewEndReason::patient, InterviewEndReason::timeout, InterviewEndReason::staff,
                                    InterviewEndReason::urgency, InterviewEndReason::error}) {
    const auto m = InterviewMetricsRules::interviewMetrics({ended("i", minutes(5), minutes(1), reason)}, now, {});
    EXPECT_EQ(m.endedEarly, 1) << code(reason).toStdString();
    EXPECT_EQ(m.stopPoints, (std::map<InterviewStopPoint, int>{{InterviewStopPoint::welcome, 1}}))
        << code(reason).toStdString();
    EXPECT_EQ(m.finished, 0) << code(reason).toStdString();
    // The interview lasted a minute, but lengths are averaged over finished interviews, so there
    // is nothing to average.
    EXPECT_EQ(m.averageMinutes, std::nullopt);
  }
}

}  // namespace
}  // namespace qiv
