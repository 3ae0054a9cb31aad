/*
 * Builds the payloads of problem reports and reads them back out of an interview's turns. Patient
 * and staff reports share the flag turn kind and are told apart by "by", so the payload builders
 * and the reader must use the same words. The limit checks count what the readers return, and
 * nothing here stores a turn.
 */
#include "domain/interview/interview_problems.h"

#include <algorithm>

namespace qiv {
namespace {

template <typename Category, typename Make>
auto reportsBy(const std::vector<InterviewTurn>& turns, const char* by, Make make) {
  // decltype does not evaluate its operand, so turns.front() is not called and an empty list is
  // fine.
  std::vector<decltype(make(turns.front(), Category{}))> out;
  for (const InterviewTurn& turn : turns) {
    if (turn.kind != TurnKind::flag || jsonString(turn.payload, "by") != QLatin1String(by)) continue;
    const auto category = tryFromCode<Category>(jsonString(turn.payload, "category"));
    // A flag with an unknown category is dropped, so it also does not count towards the limit.
    if (category) out.push_back(make(turn, *category));
  }
  // Reports with the same time keep the order of their turns.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.at < b.at; });
  return out;
}

}  // namespace

Json InterviewProblems::problemPayload(ProblemCategory category, const std::optional<QString>& pageId) {
  Json out{{"category", code(category).toStdString()}, {"by", "patient"}};
  if (pageId && !pageId->isEmpty()) out["page"] = pageId->toStdString();
  return out;
}

Json InterviewProblems::staffProblemPayload(StaffProblemCategory category) {
  return Json{{"category", code(category).toStdString()}, {"by", "staff"}};
}

std::vector<ReportedProblem> InterviewProblems::problemsOf(const std::vector<InterviewTurn>& turns) {
  return reportsBy<ProblemCategory>(turns, "patient", [](const InterviewTurn& t, ProblemCategory c) {
    return ReportedProblem{t.id, c, t.createdAt};
  });
}

std::vector<StaffReportedProblem> InterviewProblems::staffProblemsOf(const std::vector<InterviewTurn>& turns) {
  return reportsBy<StaffProblemCategory>(turns, "staff", [](const InterviewTurn& t, StaffProblemCategory c) {
    return StaffReportedProblem{c, t.createdAt};
  });
}

bool InterviewProblems::mayReportProblem(const std::vector<InterviewTurn>& turns) {
  // Ask before adding a report: with four the answer is yes, with five it is no.
  return problemsOf(turns).size() < size_t(kLimit);
}

bool InterviewProblems::mayReportStaffProblem(const std::vector<InterviewTurn>& turns) {
  return staffProblemsOf(turns).size() < size_t(kLimit);
}

}  // namespace qiv
