/*
 * Decides an appointment card's wrap-up chip through a chain of tests where the first to answer
 * wins: a signed record, the member's involvement, the owed wrap-up, then whether the visit has
 * begun.
 */
#include "domain/wrapup/wrapup_chip.h"

#include "domain/appointments/visit_rules.h"
#include "domain/entities/status_codes.h"

namespace qiv {

std::optional<WrapupChipState> wrapupChipState(const QString& kindName, WrapupDuty duty, bool clinicalEvent,
                                               const DateTime& now, const std::optional<VisitRecord>& record,
                                               const DateTime& start, const QString& visitState) {
  const bool live = record && !record->deleted;
  // A signed record is news to everyone who may open wrap-ups, duty or not.
  if (live && record->isSigned()) return WrapupChipState::signed_;
  if (!duty.involved) return std::nullopt;
  // Empty when nothing is owed or needsWrapup gives no answer, which passes the decision to the
  // start-time test; a contained false is still an answer.
  const std::optional<bool> needs =
      duty.owed ? needsWrapup(kindName, clinicalEvent, record, VisitStatus::countsAsCompleted(visitState))
                : std::nullopt;
  if (needs) return *needs ? WrapupChipState::draft : WrapupChipState::missing;
  if (visitBegun(now, start, visitState)) return live ? WrapupChipState::draft : WrapupChipState::start;
  return std::nullopt;
}

}  // namespace qiv
