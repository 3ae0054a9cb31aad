#pragma once

#include "core/utils/money.h"

#include <QString>

namespace qiv {

// A patient with no visit coming who is worth a call back: planned treatment
// nobody booked, a past-due balance, a late recall.
struct ReactivationCandidate {
  QString patientId;
  QString name;
  Money unscheduled;
  Money balance;
  int recall = 0;     // whole days the recall is late; 0 when none
  Money recallValue;  // what one recall visit is worth

  // A rank, never shown as money.
  double score() const;

  friend bool operator==(const ReactivationCandidate&, const ReactivationCandidate&) = default;
};

}  // namespace qiv
