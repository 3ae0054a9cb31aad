#pragma once

// Receivables aging: what patients owe, split by how old the unpaid charges
// are. Each patient's credits pay the oldest charges first; what is left of a
// charge (its residue) is aged in whole days. Exact sums (Money), never rounded.

#include "core/utils/date_time.h"
#include "core/utils/money.h"

#include <QList>
#include <QString>
#include <QtGlobal>
#include <vector>

namespace qiv {

struct LedgerEntry;
struct LedgerLine;

// One ledger line as aging reads it. Callers leave voided entries and
// reversal pairs out first (withoutReversalPairs).
struct ArLedgerEntry {
  QString patientId;
  QString type;  // "Charge" or another type
  Money amount;
  DateTime date;

  static ArLedgerEntry of(const LedgerEntry& entry);
  static ArLedgerEntry of(const LedgerLine& line);

  friend bool operator==(const ArLedgerEntry&, const ArLedgerEntry&) = default;
};

// The unpaid rest of one debt. `days` is the whole days from its date to the
// aging date, truncated toward zero (negative for a date ahead).
struct ArResidue {
  QString patientId;
  Money amount;
  qint64 days = 0;

  friend bool operator==(const ArResidue&, const ArResidue&) = default;
};

// The four age buckets: 0-30 days (a date ahead included), 31-60, 61-90, over 90.
enum class ArBucket { current, days31to60, days61to90, over90 };
ArBucket arBucketOf(qint64 days);
// The bucket of a debt dated `date`, aged at `asOf` as a residue is.
ArBucket arBucketOf(const DateTime& date, const DateTime& asOf);

struct ArBuckets {
  Money current;
  Money days31to60;
  Money days61to90;
  Money over90;

  void add(ArBucket bucket, Money amount);
  Money total() const { return current + days31to60 + days61to90 + over90; }

  friend bool operator==(const ArBuckets&, const ArBuckets&) = default;
};

struct ArPatientAging {
  QString patientId;
  ArBuckets buckets;

  friend bool operator==(const ArPatientAging&, const ArPatientAging&) = default;
};

// The clinic's buckets. `aged` is false when only a total was known.
struct ArAging {
  ArBuckets buckets;
  Money total;
  bool aged = true;

  // The whole total in the current bucket, not aged.
  static ArAging unaged(Money total);

  friend bool operator==(const ArAging&, const ArAging&) = default;
};
size_t qHash(const ArAging& aging, size_t seed = 0);

struct ArPatientOverdue {
  QString patientId;
  Money amount;

  friend bool operator==(const ArPatientOverdue&, const ArPatientOverdue&) = default;
};

// The residues, grouped by patient in order of first appearance, oldest first
// within a patient. A "Charge" of at least 0 is a debt; every other entry adds
// its signed amount to the patient's credit (a negative "Charge" adds its
// size). Credits pay the oldest debts first; a residue counts above half a
// cent. When a patient's credit is below zero (a refund beyond the payments,
// a debit adjustment), that debt is aged too, dated at the entries that made
// it, newest first, so the buckets add up to the balance.
QList<ArResidue> arResidues(const QList<ArLedgerEntry>& entries, const DateTime& asOf);

// The same for one patient at a time, fed the patient's entries in their
// order: for a reader that has them grouped by patient and makes no entries.
class ArPatientBook {
 public:
  // `charge`: the entry's type is "Charge".
  void add(bool charge, Money amount, const DateTime& date);
  // Appends the patient's residues (oldest first) to `out`; the book is then empty.
  void closeInto(const QString& patientId, const DateTime& asOf, QList<ArResidue>& out);

 private:
  struct Dated {
    Money amount;
    DateTime date;
  };
  std::vector<Dated> charges_;
  std::vector<Dated> debits_;  // credit entries that take credit away
  Money credit_;
};
// Per patient (order of first residue), those whose buckets add up to more than half a cent.
QList<ArPatientAging> ageReceivablesByPatient(const QList<ArLedgerEntry>& entries, const DateTime& asOf);
// The clinic's buckets over the patients', and their total.
ArAging ageReceivables(const DateTime& asOf, const QList<ArLedgerEntry>& entries);
// Per patient (order of first kept residue), the residues older than
// `olderThanDays` whole days, where they add up to more than half a cent.
QList<ArPatientOverdue> overdueByPatient(const QList<ArLedgerEntry>& entries, const DateTime& asOf, int olderThanDays);

// The same over residues already worked out (arResidues), for a read that
// asks more than one of them of the same entries: the residues, the costly
// part, are then worked out once.
QList<ArPatientAging> ageReceivablesByPatient(const QList<ArResidue>& residues);
ArAging ageReceivables(const QList<ArResidue>& residues);
QList<ArPatientOverdue> overdueByPatient(const QList<ArResidue>& residues, int olderThanDays);

}  // namespace qiv
