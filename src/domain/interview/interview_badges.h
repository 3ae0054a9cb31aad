#pragma once

// Where a visit's pre-visit interview stands, as one badge, and what a day
// view does with it: whether a visit without one suggests an interview and
// what a tap on the badge opens. Pure; the words and colours are the
// screens'.

#include "domain/entities/visit_record.h"
#include "domain/interview/interview_records.h"

#include <optional>

namespace qiv {

// In the order they win.
enum class InterviewBadgeKind {
  suggested,
  erased,
  urgentNow,
  seeToday,
  linkLocked,
  inProgress,
  reportReady,
  interviewIncomplete,
  formReady,
  formIncomplete
};

// The badge of an interview; without one, "suggested" or nothing.
std::optional<InterviewBadgeKind> interviewBadgeKind(const std::optional<Interview>& interview, bool suggested);

// alert: what an urgent interview asks of a member who may not read its
// report (who, since when, to fetch the dentist).
enum class InterviewChipTap { none, startSheet, report, alert };

// An emergency's or a "see today" badge: the patient's answers ask for the dentist.
bool isUrgentBadge(InterviewBadgeKind kind);

struct VisitChipInputs {
  std::optional<QString> visitStatus;
  // The visit's interview, when it has one: whether it is still open.
  std::optional<bool> interviewOpen;
  // Its badge calls for the dentist (isUrgentBadge): a tap tells what it asks
  // before any new interview is offered.
  bool urgent = false;
  // The visit type's own word; none for a visit without a type.
  std::optional<bool> typeSuggests;
  bool live = true;  // today's live list
  NextInterviewMode mode = NextInterviewMode::auto_;
  bool mayRun = false;
  bool maySeeReport = false;
};

struct VisitChipDecision {
  bool suggested = false;
  InterviewChipTap tap = InterviewChipTap::none;
  bool operator==(const VisitChipDecision&) const = default;
};

// None when the visit shows no badge at all.
std::optional<VisitChipDecision> visitInterviewChip(const VisitChipInputs& in);

}  // namespace qiv
