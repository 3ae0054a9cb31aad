#pragma once

// Receivables aging: what patients owe, split by how old the unpaid charges
// are. Each patient's credits pay the oldest charges first; what is left of a
// charge (its residue) is aged in whole days. Exact sums (Money).

#include "core/utils/date_time.h"
#include "core/utils/money.h"

#include <QList>
#include <QString>

namespace qiv {

// One ledger line as aging reads it.
struct ArLedgerEntry {
  QString patientId;
  QString type;  // "Charge" or another type
  Money amount;
  DateTime date;

  friend bool operator==(const ArLedgerEntry&, const ArLedgerEntry&) = default;
};

// The unpaid rest of one charge, `days` whole days old at the aging date
// (truncated toward zero; negative for a charge dated ahead).
struct ArResidue {
  QString patientId;
  Money amount;
  qint64 days = 0;

  friend bool operator==(const ArResidue&, const ArResidue&) = default;
};

struct ArPatientAging {
  QString patientId;
  Money current;  // 0-30 days, a charge dated ahead too
  Money days31to60;
  Money days61to90;
  Money over90;

  Money total() const { return current + days31to60 + days61to90 + over90; }
  friend bool operator==(const ArPatientAging&, const ArPatientAging&) = default;
};

struct ArPatientOverdue {
  QString patientId;
  Money amount;

  friend bool operator==(const ArPatientOverdue&, const ArPatientOverdue&) = default;
};

// Half a cent: a residue counts above it.
inline constexpr Money kArHalfCent = Money::fromUnits(Money::kUnitsPerWhole / 200);

// Per patient in order of first appearance: the charges of at least 0, oldest
// first, paid down by the patient's credits (every other entry's amount, a
// negative charge counted with its sign turned); what is left of each charge
// above half a cent, with its age.
QList<ArResidue> arResidues(const QList<ArLedgerEntry>& entries, const DateTime& asOf);
// The residues summed into the four buckets per patient; patients whose
// buckets add up to more than half a cent, in order of first appearance.
QList<ArPatientAging> ageReceivablesByPatient(const QList<ArLedgerEntry>& entries, const DateTime& asOf);
// The residues older than `olderThanDays`, summed per patient; patients whose
// sum is above half a cent, in order of first appearance.
QList<ArPatientOverdue> overdueByPatient(const QList<ArLedgerEntry>& entries, const DateTime& asOf, int olderThanDays);

}  // namespace qiv
