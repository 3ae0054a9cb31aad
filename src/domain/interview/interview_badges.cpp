#include "domain/interview/interview_badges.h"

#include "domain/entities/status_codes.h"

namespace qiv {

std::optional<InterviewBadgeKind> interviewBadgeKind(const std::optional<Interview>& interview, bool suggested) {
  using K = InterviewBadgeKind;
  if (!interview) return suggested ? std::optional(K::suggested) : std::nullopt;
  // An erased interview never shows what it said.
  if (interview->isTombstoned()) return K::erased;
  if (interview->urgency == UrgencyTier::emergency) return K::urgentNow;
  if (interview->urgency == UrgencyTier::today) return K::seeToday;
  // Wrong codes locked the phone link: the patient cannot go on until staff send a new one.
  if (interview->isOpen() && interview->flags.count(QStringLiteral("link_locked"))) return K::linkLocked;
  if (interview->isOpen()) return K::inProgress;
  if (interview->structureState == u"done") return K::reportReady;
  if (interview->structureState == u"failed") return K::interviewIncomplete;
  if (interview->endReason == InterviewEndReason::covered) return K::formReady;
  return K::formIncomplete;
}

bool isUrgentBadge(InterviewBadgeKind kind) {
  return kind == InterviewBadgeKind::urgentNow || kind == InterviewBadgeKind::seeToday;
}

std::optional<VisitChipDecision> visitInterviewChip(const VisitChipInputs& in) {
  const bool open =
      !VisitStatus::isTerminal(in.visitStatus) && VisitStatus::normalize(in.visitStatus) != VisitStatus::inChair;
  VisitChipDecision out;
  if (!in.interviewOpen && in.live && open && in.mayRun) {
    out.suggested = in.typeSuggests.value_or(true);
    if (in.mode == NextInterviewMode::required) out.suggested = true;
    if (in.mode == NextInterviewMode::off) out.suggested = false;
  }
  if (!in.interviewOpen && !out.suggested) return std::nullopt;
  if (!in.interviewOpen) out.tap = InterviewChipTap::startSheet;
  else if (in.maySeeReport) out.tap = InterviewChipTap::report;
  // The patient was just told to tell the desk: the desk reads what to do,
  // and no new interview stands in the urgent one's place.
  else if (in.urgent) out.tap = InterviewChipTap::alert;
  // Continued or ended from the start sheet by who may run interviews, and
  // a finished one followed by a new one (reception sees no report).
  else if (in.mayRun) out.tap = InterviewChipTap::startSheet;
  return out;
}

}  // namespace qiv
