#pragma once

#include "core/utils/date_time.h"
#include "domain/entities/ledger_entry.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

class QWidget;

namespace qiv {

// What the insurer paid: the amount the clinic received (none when the
// insurer paid the patient) and when the payment is dated on the ledger.
struct ClaimPaidInput {
  std::optional<double> amount;
  DateTime receivedAt;
};

// Asks what the insurer paid for a claim being marked paid; checks the
// amount and the day and writes nothing. None when cancelled. `now` is the
// clock (the system's by default).
QCoro::Task<std::optional<ClaimPaidInput>> showClaimPaidDialog(QWidget* context, InsuranceClaim claim,
                                                               std::function<DateTime()> now = {});

}  // namespace qiv
