#pragma once

// Interview records to and from their stored rows: codes as texts (urgency and
// attr_kind by name), JSON as compact texts read forgivingly, flags sorted.

#include "data/local/tables/interview_drafts_table.h"
#include "data/local/tables/interview_items_table.h"
#include "data/local/tables/interview_turns_table.h"
#include "data/local/tables/interviews_table.h"
#include "domain/interview/interview_records.h"

namespace qiv {

struct InterviewRows {
  static Interview read(const InterviewRow& row);
  static InterviewItem read(const InterviewItemRow& row);
  static InterviewTurn read(const InterviewTurnRow& row);
  static InterviewDraft read(const InterviewDraftRow& row);

  // A live row (not deleted) of the clinic.
  static InterviewRow write(const Interview& interview, const QString& clinicId);
  static InterviewItemRow write(const InterviewItem& item, const QString& clinicId);
  // The turn's owning interview and role live in the row only.
  static InterviewTurnRow write(const InterviewTurn& turn, const QString& interviewId, TurnRole role,
                                const QString& clinicId, const DateTime& updatedAt);
};

}  // namespace qiv
