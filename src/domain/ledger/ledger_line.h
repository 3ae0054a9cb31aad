#pragma once

#include "core/utils/date_time.h"
#include "core/utils/money.h"

#include <QString>

namespace qiv {

// A ledger entry as the receivables aging feed and the reversed-pair filter
// pass it around: the five values they need of a row, nothing more. A plain
// struct, so a value with another field, or a field of another type, is
// refused where it is written rather than where it is read.
struct LedgerLine {
  Money amount;
  DateTime date;
  QString id;
  QString patientId;
  QString type;

  friend bool operator==(const LedgerLine&, const LedgerLine&) = default;
};

}  // namespace qiv
