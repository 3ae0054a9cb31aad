#pragma once

// The one feed of ledger entries that everything looking at what patients
// owe starts from: live, non-demo patients who owe something, without the
// entries that cancel out with their reversal.

#include "domain/ledger/ar_aging.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

namespace qiv {

class Connection;
class Database;

// A ledger row as the feed reads it.
struct AgingRow {
  QString id;
  QString patientId;
  QString type;
  Money amount;
  DateTime date;
};

// What the feed's entries of one patient add up to.
struct AgingOwed {
  QString patientId;
  Money amount;
  friend bool operator==(const AgingOwed&, const AgingOwed&) = default;
};

// One debtor's aged debts, with the name the patient's row gives.
struct AgedDebtor {
  QString patientId;
  QString name;  // the first and last names, trimmed
  ArBuckets buckets;
  friend bool operator==(const AgedDebtor&, const AgedDebtor&) = default;
};

struct AgingFeed {
  // Live, non-demo patients with a balance above zero, their entries less
  // reversal pairs: patients by id, each one's entries as stored.
  static QCoro::Task<QList<ArLedgerEntry>> agingFeed(Database& database);
  static QList<ArLedgerEntry> agingFeedWith(Connection& connection);
  // The residues (arResidues) of that feed, aged at `asOf`, without making
  // its entries.
  static QCoro::Task<QList<ArResidue>> residues(Database& database, DateTime asOf);
  static QList<ArResidue> residuesWith(Connection& connection, const DateTime& asOf);
  // What each patient owes by age at `asOf` (ageReceivablesByPatient over
  // those residues), patients by id, each with their name: one pass over
  // the ledger that makes no entries and ages most debtors by their sums.
  static QCoro::Task<QList<AgedDebtor>> agedDebtors(Database& database, DateTime asOf);
  static QList<AgedDebtor> agedDebtorsWith(Connection& connection, const DateTime& asOf);
  // The sum of each patient's entries in that feed, in its order, without
  // making the entries.
  static QCoro::Task<QList<AgingOwed>> owed(Database& database);
  static QList<AgingOwed> owedWith(Connection& connection);
  // The same over rows a caller read (their deleted flags not looked at), for
  // patients that `keepPatient` keeps; no balance test.
  static QList<ArLedgerEntry> agingEntries(const QList<AgingRow>& rows,
                                           const std::function<bool(const QString& patientId)>& keepPatient);
  // The ids of the rows that cancel out with their reversal.
  static QSet<QString> reversedPairIds(const QList<AgingRow>& rows);
  // The ids that reversal ids name, each without its "rev-".
  static QSet<QString> reversedIds(const QStringList& ids);
};

}  // namespace qiv
