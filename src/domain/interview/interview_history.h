#pragma once

// A patient's interviews read across visits. These are the shared fact
// rules every reader of interview items uses the same way: which interview
// was erased, which items are live facts and current rows, the current
// answer per attribute, when two answers say the same, the main complaint,
// and what a signed visit record's history entry stands for as a fact.

#include "core/utils/date_time.h"
#include "domain/interview/interview_records.h"

#include <optional>
#include <vector>

namespace qiv {

struct ClinicalEntry;

// The newest confirmed or corrected live fact of an attribute (else its
// newest live fact), and a newer live fact recorded after a confirmed one.
// Callers take `newer` when present, else `fact`, as the current answer.
struct LatestFact {
  InterviewItem fact;
  std::optional<InterviewItem> newer;
  const InterviewItem& current() const { return newer ? *newer : fact; }
  bool operator==(const LatestFact&) const = default;
};

struct InterviewHistoryRules {
  // Erased at the patient's request.
  static bool isTombstoned(const Interview& interview);
  // A fact, not erased, neither rejected nor resolved, superseded by none.
  static bool isLiveFact(const InterviewItem& item);
  // The items that are not erased and belong to no report run but the
  // interview's current one, in input order.
  static std::vector<InterviewItem> currentRows(const Interview& interview, const std::vector<InterviewItem>& items);
  // One per attribute, in order of the newest (newer, else fact) first.
  static std::vector<LatestFact> latestFactsByAttr(const std::vector<InterviewItem>& items);
  // The same polarity, and one of them says "same", or the same words (or
  // values) whatever their case and spacing.
  static bool sameValue(const InterviewItem& a, const InterviewItem& b);
  // The main complaint among the rows: the patient's own or a corrected one
  // before one a report run derived; among equals the first.
  static std::optional<InterviewItem> complaintOf(const std::vector<InterviewItem>& rows);
  // A history entry of a signed visit record, as a confirmed fact by the dentist.
  static InterviewItem signedHistoryFact(const ClinicalEntry& entry, const DateTime& recordedAt,
                                         const DateTime& observedAt);
};

}  // namespace qiv
