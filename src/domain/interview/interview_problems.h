#pragma once

// Problems reported about an interview: by the patient while answering (a
// question hard to understand, a screen that did not work) and by the staff
// afterwards. Each report is a "flag" turn holding its reporter and category
// and nothing the patient said; at most five of each kind per interview.

#include "core/utils/code_enum.h"
#include "core/utils/date_time.h"
#include "core/utils/json.h"
#include "domain/interview/interview_records.h"

#include <optional>
#include <vector>

namespace qiv {

// ProblemCategory (a patient's report) is declared with the urgency reason.
enum class StaffProblemCategory { leak, wrongFact, badQuestion, missedUrgency, other };
template <>
struct EnumCodes<StaffProblemCategory> {
  using E = StaffProblemCategory;
  static constexpr std::string_view type = "StaffProblemCategory";
  static constexpr CodeEntry<E> entries[] = {QIV_CODE(leak, "leak"), QIV_CODE(wrongFact, "wrong_fact"),
                                             QIV_CODE(badQuestion, "bad_question"),
                                             QIV_CODE(missedUrgency, "missed_urgency"), QIV_CODE(other, "other")};
};

struct ReportedProblem {
  QString turnId;
  ProblemCategory category = ProblemCategory::other;
  DateTime at;
  bool operator==(const ReportedProblem&) const = default;
};

struct StaffReportedProblem {
  StaffProblemCategory category = StaffProblemCategory::other;
  DateTime at;
  bool operator==(const StaffReportedProblem&) const = default;
};

struct InterviewProblems {
  static constexpr int kLimit = 5;  // reports of each kind per interview

  // {"category", "by": "patient", "page"} (the page only when given and not empty).
  static Json problemPayload(ProblemCategory category, const std::optional<QString>& pageId = std::nullopt);
  static Json staffProblemPayload(StaffProblemCategory category);
  // Reports whose category names none of their kind are left out; oldest first.
  static std::vector<ReportedProblem> problemsOf(const std::vector<InterviewTurn>& turns);
  static std::vector<StaffReportedProblem> staffProblemsOf(const std::vector<InterviewTurn>& turns);
  static bool mayReportProblem(const std::vector<InterviewTurn>& turns);
  static bool mayReportStaffProblem(const std::vector<InterviewTurn>& turns);
};

}  // namespace qiv
