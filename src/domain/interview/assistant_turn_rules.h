#pragma once

// Whether the interviewing assistant was started and ran, and what the
// patient answered on its pages, read from an interview's stored turns.

#include "domain/interview/interview_page.h"
#include "domain/interview/interview_records.h"

#include <vector>

namespace qiv {

struct AssistantAnswer {
  InterviewAnswer answer;
  InterviewQuestion question;
  bool operator==(const AssistantAnswer&) const = default;
};

// The turns in the order they were written: by sequence number, then time.
std::vector<InterviewTurn> turnsBySeq(std::vector<InterviewTurn> turns);

struct AssistantTurnRules {
  // The assistant was started, and not turned down for the form alone
  // before it showed anything (a form-only consent after that changes nothing).
  static bool aiStarted(const std::vector<InterviewTurn>& turns);
  // Started, and it showed the patient something of its own.
  static bool assistantRan(const std::vector<InterviewTurn>& turns);
  // The answers given on the assistant's pages, the last answers turn of a
  // page replacing that page's earlier ones, corrections applied in place.
  static std::vector<AssistantAnswer> assistantAnswersOf(const std::vector<InterviewTurn>& turns);
  // A turn the assistant showed: a fallback page, a page of a round past 0
  // not of the form's own, a read-back not yet answered.
  static bool aiShown(const InterviewTurn& turn);
};

}  // namespace qiv
