/*
 * Turns a period's interviews and their turns into one set of counts and averages.
 * loadInterviewMetrics fetches the interviews first, then their turns by id, and hands both to
 * interviewMetrics, which does no input or output and takes the current time as an argument. That
 * pass puts each interview that is not erased into one outcome: finished, in progress, or stopped
 * at the stage stopPointOf finds.
 */
#include "domain/interview/interview_metrics.h"

#include "domain/interview/assistant_turn_rules.h"
#include "domain/interview/interview_problems.h"
#include "domain/interview/interview_repository.h"

#include <algorithm>

namespace qiv {

InterviewStopPoint InterviewMetricsRules::stopPointOf(const std::vector<InterviewTurn>& turns) {
  std::vector<InterviewTurn> sorted = turns;
  // Sorting a copy lets callers pass turns in any order. Equal seq falls back to createdAt, and a
  // full tie keeps the given order.
  std::stable_sort(sorted.begin(), sorted.end(), [](const InterviewTurn& a, const InterviewTurn& b) {
    if (a.seq != b.seq) return a.seq < b.seq;
    return a.createdAt < b.createdAt;
  });
  InterviewStopPoint at = InterviewStopPoint::welcome;
  for (const InterviewTurn& turn : sorted) {
    // The last matching turn wins, not the furthest stage. A page whose payload has "round"
    // belongs to the assistant, one without it to the base form: page, page with round, readback
    // ends at readback.
    if (turn.kind == TurnKind::page)
      at = turn.payload.is_object() && turn.payload.contains("round") ? InterviewStopPoint::assistant
                                                                      : InterviewStopPoint::baseForm;
    else if (turn.kind == TurnKind::fallbackPage) at = InterviewStopPoint::assistant;
    else if (turn.kind == TurnKind::readback) at = InterviewStopPoint::readback;
  }
  return at;
}

InterviewMetrics InterviewMetricsRules::interviewMetrics(const std::vector<Interview>& interviews, const DateTime& now,
                                                         const std::map<QString, std::vector<InterviewTurn>>& turns) {
  InterviewMetrics m;
  double minutes = 0;
  double ratingSum = 0;
  static const std::vector<InterviewTurn> none;
  for (const Interview& interview : interviews) {
    if (interview.isTombstoned()) continue;
    const auto found = turns.find(interview.id);
    const std::vector<InterviewTurn>& own = found == turns.end() ? none : found->second;
    ++m.started;
    // An assistant start outranks consent: an interview with declined consent still counts as
    // assistant mode if its turns show one.
    const InterviewMode mode = AssistantTurnRules::aiStarted(own)                ? InterviewMode::assistant
                               : interview.consent == InterviewConsent::declined ? InterviewMode::formOnly
                                                                                 : InterviewMode::baseOnly;
    ++m.modes[mode];
    if (interview.patientRating) {
      ratingSum += double(*interview.patientRating);
      ++m.ratings;
    }
    for (const auto& p : InterviewProblems::problemsOf(own)) ++m.patientProblems[code(p.category)];
    for (const auto& p : InterviewProblems::staffProblemsOf(own)) ++m.staffProblems[code(p.category)];
    if (interview.urgency == UrgencyTier::emergency) ++m.urgentNow;
    else if (interview.urgency == UrgencyTier::today) ++m.seeToday;
    if (interview.channel == InterviewChannel::link) ++m.onPatientPhone;
    // An end alone is not enough to be finished: any other end reason falls through to the stop
    // points below.
    const bool finished = interview.endedAt && (interview.endReason == InterviewEndReason::covered ||
                                                interview.endReason == InterviewEndReason::budget);
    if (finished) {
      ++m.finished;
      minutes += double(interview.endedAt->difference(interview.startedAt).count() / 1'000'000) / 60.0;
    } else if (!interview.endedAt && now.difference(interview.startedAt).count() < kRunningMicros) {
      ++m.inProgress;
    } else {
      ++m.stopPoints[stopPointOf(own)];
      if (interview.endedAt) ++m.endedEarly;
    }
  }
  // With nothing to divide by, the average stays unset, so no data differs from an average of 0.
  if (m.finished) m.averageMinutes = minutes / m.finished;
  if (m.ratings) m.averageRating = ratingSum / m.ratings;
  return m;
}

QCoro::Task<InterviewMetrics> InterviewMetricsRules::loadInterviewMetrics(InterviewRepository& repository,
                                                                          DateTime from, DateTime now, DateTime until) {
  const std::vector<Interview> interviews = co_await repository.getStartedBetween(from, until);
  std::vector<QString> ids;
  for (const Interview& i : interviews) ids.push_back(i.id);
  // A figure that reads another kind of turn needs that kind added here, or it silently counts
  // nothing. The page and read-back kinds feed stopPointOf; flag feeds the problem counts.
  const auto turns = co_await repository.getTurnsOfKinds(
      ids, {TurnKind::page, TurnKind::fallbackPage, TurnKind::readback, TurnKind::event, TurnKind::flag});
  co_return interviewMetrics(interviews, now, turns);
}

}  // namespace qiv
