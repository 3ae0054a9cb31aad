#pragma once

#include "core/utils/date_time.h"
#include "domain/entities/appointment.h"

#include <QList>
#include <QString>
#include <optional>
#include <vector>

namespace qiv {

struct TreatmentPlanItem;

// What the front desk is offered when a visit ends, in the order listed.
enum class EndOfVisitOffer { bookNext, book, recall, pay, careSheet, followUp };

// What the offers follow from.
struct EndOfVisitFacts {
  // The plan visit to book next; none without a plan or a pending later visit.
  std::optional<int> nextPlanVisit;
  DateTime recallDue;  // a clinic day at midnight
  double balance = 0;  // positive: the patient owes the clinic
  bool hasUpcoming = false;
  bool hasCareSheet = false;
  friend bool operator==(const EndOfVisitFacts&, const EndOfVisitFacts&) = default;
};

// A plan line as the next-visit rule reads it.
struct EndOfVisitPlanLine {
  bool declined = false;
  bool done = false;
  int visit = 1;
};

// Whether a status change ends a visit: it comes to a completed state
// ("completed", "checked_out") from one that is not.
bool endsVisit(const QString& fromStatus, const QString& toStatus);

// The lowest plan visit after `visit` with a line neither done nor declined.
std::optional<int> nextPlanVisitAfter(int visit, const QList<EndOfVisitPlanLine>& lines);
// A line is done when completed; started or completed work counts as
// accepted whatever its stored acceptance says.
EndOfVisitPlanLine endOfVisitLineOf(const TreatmentPlanItem& item);
// The next plan visit of the ending appointment (plan visit 1 without a number).
std::optional<int> nextPlanVisitOf(const Appointment& ending, const std::vector<TreatmentPlanItem>& lines);

// Whether another of the patient's visits lies on a later day and is still
// coming (not finished, not declined by a patient who has not arrived).
bool hasUpcomingVisit(const QList<Appointment>& appointments, const QString& endingId, const DateTime& now);

// The offers, in order, for the member's four rights.
QList<EndOfVisitOffer> endOfVisitOffers(const EndOfVisitFacts& facts, bool canBook, bool canSeeProfile,
                                        bool canFollowUp, bool canSeeLedger);

}  // namespace qiv
