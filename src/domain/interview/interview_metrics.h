#pragma once

// How the interviews of a period went: started, finished, ended early or
// still running, how they ran, where the unfinished ones stopped, urgency,
// reported problems, the patient's own phone, duration and rating.

#include "core/utils/date_time.h"
#include "domain/interview/interview_page.h"
#include "domain/interview/interview_records.h"

#include <QCoro/QCoroTask>
#include <map>
#include <optional>
#include <vector>

namespace qiv {

class InterviewRepository;

// Maps hold only what occurred; a missing entry is 0.
struct InterviewMetrics {
  int started = 0;
  int finished = 0;
  int endedEarly = 0;
  int inProgress = 0;
  std::map<InterviewStopPoint, int> stopPoints;
  std::map<InterviewMode, int> modes;
  std::optional<double> averageMinutes;
  int seeToday = 0;
  int urgentNow = 0;
  std::map<QString, int> patientProblems;  // by category code
  std::map<QString, int> staffProblems;
  int onPatientPhone = 0;
  std::optional<double> averageRating;
  int ratings = 0;
  bool operator==(const InterviewMetrics&) const = default;
};

struct InterviewMetricsRules {
  // An interview with no end is still running for this long after its start.
  static constexpr qint64 kRunningMicros = 2LL * 60 * 60 * 1'000'000;

  // Erased interviews count nowhere; `turns` maps an interview id to its turns.
  static InterviewMetrics interviewMetrics(const std::vector<Interview>& interviews, const DateTime& now,
                                           const std::map<QString, std::vector<InterviewTurn>>& turns);
  // The stage of the last page, fallback page or read-back reached.
  static InterviewStopPoint stopPointOf(const std::vector<InterviewTurn>& turns);
  // The interviews started in [from, until) and only the turns the figures read.
  static QCoro::Task<InterviewMetrics> loadInterviewMetrics(InterviewRepository& repository, DateTime from,
                                                            DateTime now, DateTime until);
};

}  // namespace qiv
