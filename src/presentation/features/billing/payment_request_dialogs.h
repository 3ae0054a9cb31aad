#pragma once

// The two questions of the payment requests page: the amount of a new
// request, and what was received for one.

#include "core/utils/date_time.h"
#include "core/utils/money.h"
#include "domain/entities/ledger_entry.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>
#include <utility>

class QWidget;

namespace qiv {

// The amount and the note of a new request; none when dismissed.
QCoro::Task<std::optional<std::pair<Money, QString>>> askNewRequestDialog(QWidget* context,
                                                                          std::optional<Money> initial, Money awaiting,
                                                                          Money requested);
// The amount and day received for `request` (a payment already on the ledger
// without its mark, `stray`, is named); none when dismissed.
QCoro::Task<std::optional<std::pair<Money, DateTime>>> askReceivedDialog(QWidget* context, PaymentRequest request,
                                                                         std::optional<LedgerEntry> stray);

}  // namespace qiv
