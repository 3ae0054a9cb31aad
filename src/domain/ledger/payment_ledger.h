#pragma once

// What the quick payment needs of the patient ledger. The ledger's
// repository implements it and registers it; until one is registered the
// payment action is refused.

#include "core/utils/money.h"
#include "domain/access/permission_catalog.h"
#include "domain/entities/ledger_entry.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace qiv {

class PaymentLedger {
 public:
  // The right a ledger write needs for the patient, within the doctor scope
  // where the member's role narrows it.
  static constexpr Capability kWriteRight = Capability::patientRecordsWrite;

  virtual ~PaymentLedger() = default;
  // The patient's balance (charges less payments and adjustments).
  virtual QCoro::Task<Money> patientBalance(QString patientId) = 0;
  // The insurer amounts of the patient's submitted claims, still awaited.
  virtual QCoro::Task<Money> awaitingInsurance(QString patientId) = 0;
  // The provider of the charge a payment of the patient settles (none: the
  // payment names none).
  virtual QCoro::Task<std::optional<QString>> paymentProvider(QString patientId) = 0;
  // Writes the entry with its sync and audit rows in one unit, checking the
  // member's ledger write for that patient (kWriteRight, through the write
  // check with the patient id) inside it; a refusal throws AccessRefused.
  virtual QCoro::Task<> addLedgerEntry(LedgerEntry entry) = 0;
};

}  // namespace qiv
