#pragma once

// The worklist's sections and their counts, and the texts of its rows that
// other screens share (the booking notes of a request).

#include "data/analytics/operations_rows.h"

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace qiv {

// In the order of the sections.
enum class TriageCategory { unconfirmed, overdueBalance, overdueRecall, gapFill };

class TriageSummary {
 public:
  TriageSummary() = default;
  explicit TriageSummary(QHash<TriageCategory, int> counts) : counts_(std::move(counts)) {}

  int countOf(TriageCategory category) const { return counts_.value(category, 0); }
  int total() const;
  bool isAllClear() const { return total() == 0; }
  // The categories with something in them, in section order.
  QList<TriageCategory> activeCategories() const;

  static const QList<TriageCategory>& all();

 private:
  QHash<TriageCategory, int> counts_;
};

// One load of the worklist.
struct TriageLists {
  QList<UnconfirmedAppointment> unconfirmed;
  QList<BalanceDue> balances;  // empty when the member may not see them
  QList<RecallCandidate> recalls;
  QList<WaitlistEntry> waitlist;

  TriageSummary summary() const;
};

// The notes of a booking made from a request: its reason, and for an online
// request the contact name and contact details, each trimmed and each once;
// none when nothing is left.
std::optional<QString> requestBookingNotes(const QString& reason, const QString& contactName,
                                           const QString& contactDetails, bool fromPublic, bool fa);

QString triageSectionTitle(TriageCategory category, bool fa);
// "Due today", "Overdue by 1 day", "Overdue by 12 days" (Persian: "۱۲ روز عقب‌افتاده").
QString recallOverdueText(qint64 days, bool fa);
// Urgency, reason, requested day and, for an online request, its contact; "Waitlist" when none.
QString waitlistRowText(const WaitlistEntry& entry, bool fa);

}  // namespace qiv
