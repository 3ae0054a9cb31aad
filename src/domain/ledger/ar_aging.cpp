/*
 * Turns account entries into unpaid amounts with an age, then sums those by age bucket or past an
 * age limit. arResidues sorts the entries into one ArPatientBook for each patient, and closeInto
 * sets credits against debts there and yields the residues. The aging and overdue functions are
 * sums over that residue list; their overloads taking entries call arResidues first. Entries may
 * come in any date order, since a book sorts by date when it is closed.
 */
#include "domain/ledger/ar_aging.h"

#include "domain/entities/ledger_entry.h"
#include "domain/ledger/ledger_balance.h"
#include "domain/ledger/ledger_line.h"

#include <QHash>
#include <algorithm>
#include <vector>

namespace qiv {
namespace {

constexpr qint64 kMicrosPerDay = 86'400'000'000LL;

struct PatientBook {
  QString patientId;
  ArPatientBook book;
};

// The division drops the part of a day: 30 days and 23 hours give 30, still the current bucket,
// and a date 12 hours ahead gives 0.
qint64 daysBetween(const DateTime& date, const DateTime& asOf) {
  return asOf.difference(date).count() / kMicrosPerDay;  // toward zero
}

}  // namespace

ArLedgerEntry ArLedgerEntry::of(const LedgerEntry& entry) {
  return {.patientId = entry.patientId, .type = entry.type, .amount = entry.amount, .date = entry.date};
}

ArLedgerEntry ArLedgerEntry::of(const LedgerLine& line) {
  return {.patientId = line.patientId, .type = line.type, .amount = line.amount, .date = line.date};
}

ArBucket arBucketOf(qint64 days) {
  if (days <= 30) return ArBucket::current;
  if (days <= 60) return ArBucket::days31to60;
  if (days <= 90) return ArBucket::days61to90;
  return ArBucket::over90;
}

ArBucket arBucketOf(const DateTime& date, const DateTime& asOf) { return arBucketOf(daysBetween(date, asOf)); }

void ArBuckets::add(ArBucket bucket, Money amount) {
  switch (bucket) {
    case ArBucket::current: current += amount; return;
    case ArBucket::days31to60: days31to60 += amount; return;
    case ArBucket::days61to90: days61to90 += amount; return;
    case ArBucket::over90: over90 += amount; return;
  }
}

ArAging ArAging::unaged(Money total) {
  ArAging aging;
  aging.buckets.current = total;
  aging.total = total;
  aging.aged = false;
  return aging;
}

size_t qHash(const ArAging& a, size_t seed) {
  return qHashMulti(seed, a.buckets.current.units(), a.buckets.days31to60.units(), a.buckets.days61to90.units(),
                    a.buckets.over90.units(), a.total.units(), a.aged);
}

// Only a charge of zero or more becomes a dated debt. A charge of -15 raises the credit by 15; a
// payment of -20 lowers it by 20 and is also kept in debits_, so that closeInto can date the debt
// if the credit ends below zero.
void ArPatientBook::add(bool charge, Money amount, const DateTime& date) {
  if (charge) {
    if (amount.isNegative()) credit_ -= amount;
    else charges_.push_back({amount, date});
  } else {
    credit_ += amount;
    if (amount.isNegative()) debits_.push_back({-amount, date});
  }
}

// With charges of 100 and 50 and a credit of 120, the older charge is paid in full and the newer
// one leaves a residue of 30.
void ArPatientBook::closeInto(const QString& patientId, const DateTime& asOf, QList<ArResidue>& out) {
  // `out` may already hold other patients' residues; the last sort must start here to leave them
  // in place.
  const qsizetype first = out.size();
  const auto byDate = [](const Dated& a, const Dated& b) { return a.date.isBefore(b.date); };
  std::stable_sort(charges_.begin(), charges_.end(), byDate);
  Money credit = credit_;
  for (const Dated& charge : charges_) {
    Money rest = charge.amount;
    // A negative credit must not get in here: std::min would return it and the charge would grow.
    if (credit > Money()) {
      const Money taken = std::min(credit, rest);
      rest -= taken;
      credit -= taken;
    }
    if (rest > kHalfCent) out.append({.patientId = patientId, .amount = rest, .days = daysBetween(charge.date, asOf)});
  }
  if (credit.isNegative()) {
    // A credit below zero is owed too: the newest entries that took credit away carry it.
    std::stable_sort(debits_.begin(), debits_.end(), byDate);
    // Only entries in debits_ lower the credit, so their sum covers what is owed. A payment of 50
    // and a refund of 80 leave 30 owed, and the refund carries 30 of its 80.
    Money owed = -credit;
    for (auto it = debits_.rbegin(); it != debits_.rend() && owed > Money(); ++it) {
      const Money part = std::min(owed, it->amount);
      owed -= part;
      if (part > kHalfCent) out.append({.patientId = patientId, .amount = part, .days = daysBetween(it->date, asOf)});
    }
    // The debits went in newest first and behind the charges, so this patient's residues are put
    // back into oldest first.
    std::stable_sort(out.begin() + first, out.end(),
                     [](const ArResidue& a, const ArResidue& b) { return a.days > b.days; });
  }
  charges_.clear();
  debits_.clear();
  credit_ = Money();
}

QList<ArResidue> arResidues(const QList<ArLedgerEntry>& entries, const DateTime& asOf) {
  std::vector<PatientBook> books;
  // Maps a patient to a position, not a pointer, because push_back may move the books.
  QHash<QString, qsizetype> index;
  // Entries mostly come grouped by patient: the last patient's book is
  // tried before the lookup.
  qsizetype last = -1;
  for (const ArLedgerEntry& e : entries) {
    if (last < 0 || books[size_t(last)].patientId != e.patientId) {
      auto found = index.constFind(e.patientId);
      if (found == index.constEnd()) {
        found = index.insert(e.patientId, qsizetype(books.size()));
        books.push_back({.patientId = e.patientId, .book = {}});
      }
      last = *found;
    }
    books[size_t(last)].book.add(e.type == u"Charge", e.amount, e.date);
  }
  QList<ArResidue> out;
  for (PatientBook& b : books) b.book.closeInto(b.patientId, asOf, out);
  return out;
}

QList<ArPatientAging> ageReceivablesByPatient(const QList<ArLedgerEntry>& entries, const DateTime& asOf) {
  return ageReceivablesByPatient(arResidues(entries, asOf));
}

QList<ArPatientAging> ageReceivablesByPatient(const QList<ArResidue>& residues) {
  QList<ArPatientAging> out;
  // Residues come grouped by patient: a patient's row is found again only
  // when a residue of another patient stands between.
  QHash<QString, qsizetype> index;
  qsizetype last = -1;
  for (const ArResidue& r : residues) {
    if (last < 0 || out[last].patientId != r.patientId) {
      auto found = index.constFind(r.patientId);
      if (found == index.constEnd()) {
        found = index.insert(r.patientId, out.size());
        out.append({.patientId = r.patientId, .buckets = {}});
      }
      last = *found;
    }
    out[last].buckets.add(arBucketOf(r.days), r.amount);
  }
  out.removeIf([](const ArPatientAging& p) { return p.buckets.total() <= kHalfCent; });
  return out;
}

ArAging ageReceivables(const DateTime& asOf, const QList<ArLedgerEntry>& entries) {
  return ageReceivables(arResidues(entries, asOf));
}

// Adds up the patients' rows rather than the residues, so a patient dropped there for owing half a
// cent or less adds nothing here either.
ArAging ageReceivables(const QList<ArResidue>& residues) {
  ArAging aging;
  for (const ArPatientAging& p : ageReceivablesByPatient(residues)) {
    aging.buckets.current += p.buckets.current;
    aging.buckets.days31to60 += p.buckets.days31to60;
    aging.buckets.days61to90 += p.buckets.days61to90;
    aging.buckets.over90 += p.buckets.over90;
  }
  aging.total = aging.buckets.total();
  aging.aged = true;
  return aging;
}

QList<ArPatientOverdue> overdueByPatient(const QList<ArLedgerEntry>& entries, const DateTime& asOf, int olderThanDays) {
  return overdueByPatient(arResidues(entries, asOf), olderThanDays);
}

QList<ArPatientOverdue> overdueByPatient(const QList<ArResidue>& residues, int olderThanDays) {
  QList<ArPatientOverdue> out;
  QHash<QString, qsizetype> index;
  qsizetype last = -1;
  for (const ArResidue& r : residues) {
    // Strictly older: with a limit of 30, 30 days is skipped and 31 kept. Skipping before the
    // lookup means that a patient with no older residue gets no row.
    if (r.days <= olderThanDays) continue;
    if (last < 0 || out[last].patientId != r.patientId) {
      auto found = index.constFind(r.patientId);
      if (found == index.constEnd()) {
        found = index.insert(r.patientId, out.size());
        out.append({.patientId = r.patientId, .amount = {}});
      }
      last = *found;
    }
    out[last].amount += r.amount;
  }
  out.removeIf([](const ArPatientOverdue& p) { return p.amount <= kHalfCent; });
  return out;
}

}  // namespace qiv
