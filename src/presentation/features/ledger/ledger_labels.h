#pragma once

#include "core/utils/date_time.h"
#include "domain/entities/ledger_entry.h"
#include "domain/ledger/ledger_balance.h"

#include <QString>
#include <optional>

namespace qiv {

// "Payment request" for the payment of a payment request, else the kind's label.
QString ledgerRowKindLabel(const LedgerEntry& entry, bool fa);
// The trimmed description, else the row's kind label.
// What the line says, in the reader's language: a catalog procedure by the
// catalog's name, free text as typed.
QString ledgerLineText(const LedgerEntry& entry, bool fa);
QString ledgerEntryTitle(const LedgerEntry& entry, bool fa);
// The title a ledger row shows.
QString ledgerEntryDisplayTitle(const LedgerEntry& entry, bool fa);
// Whether the entry raises what the patient owes (a charge always does).
bool ledgerEntryRaises(const LedgerEntry& entry);

// Why an entry cannot be corrected on the ledger, in the interface's
// language; none when it can. `reference` is the payment request's
// reference, `reversedOn` the day the entry was reversed.
std::optional<QString> ledgerBlockedReason(const LedgerEntry& entry, const LedgerCorrection& correction,
                                           const QString& reference, const std::optional<DateTime>& reversedOn,
                                           bool fa);

}  // namespace qiv
