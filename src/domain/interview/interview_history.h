#pragma once

// A patient's interviews read across visits. These are the shared fact
// rules every reader of interview items uses the same way: which interview
// was erased, which items are live facts and current rows, the current
// answer per attribute, when two answers say the same, the main complaint,
// and what a signed visit record's history entry stands for as a fact.

#include "core/utils/date_time.h"
#include "domain/interview/interview_records.h"
#include "domain/interview/interview_review.h"

#include <map>
#include <optional>
#include <set>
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

struct HistoryVisit {
  Interview interview;
  std::optional<QString> problem;
  bool operator==(const HistoryVisit&) const = default;
};

// The newest live fact of one attribute within one interview.
struct HistoryPoint {
  Interview interview;
  InterviewItem item;
  bool operator==(const HistoryPoint&) const = default;
};

// Two or three points of one measured or dated attribute, oldest first.
struct HistoryTrend {
  std::vector<HistoryPoint> points;
  bool operator==(const HistoryTrend&) const = default;
};

struct HistoryChange {
  HistoryPoint previous;
  HistoryPoint latest;
  bool operator==(const HistoryChange&) const = default;
};

// What the dentist should see across a patient's interviews: the last three,
// how measured features moved, state answers that changed since the
// interview before, and what earlier interviews left open.
struct InterviewHistory {
  std::vector<HistoryVisit> visits;    // at most 3, newest first
  std::vector<HistoryTrend> trends;    // at most 6, most recent point first
  std::vector<HistoryChange> changes;  // at most 10, safety first
  std::vector<InterviewItem> open;     // at most 10
  int interviewCount = 0;

  // Nothing across visits to show: fewer than two interviews and nothing moved or open.
  bool isEmpty() const;
  // Without the open rows already shown elsewhere (the review queue's carried rows).
  InterviewHistory withoutOpen(const std::set<QString>& ids) const;
  bool operator==(const InterviewHistory&) const = default;
};

// The interviews that are not erased and, with `upTo` naming one of them
// (erased or not), did not start after it; read with their items.
InterviewHistory interviewHistory(const std::vector<Interview>& interviews, const std::vector<InterviewItem>& items,
                                  const std::optional<QString>& upTo = std::nullopt);

// The unreviewed rows of earlier interviews that still belong in the review
// queue of `underReview`: no newer interview answered their attribute ("free"
// is never shadowed), no signed visit record settled it after they were
// recorded, and their placement queues them. Newest interview first.
std::vector<InterviewItem> carriedRows(const std::vector<Interview>& interviews,
                                       const std::vector<InterviewItem>& items,
                                       const std::map<QString, DateTime>& signedAttrs, const ProcedureClasses& today,
                                       const QString& underReview);

}  // namespace qiv
