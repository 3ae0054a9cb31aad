// Patients' accounts: a patient's ledger read from the encrypted store and
// turned into the figures the ledger page and the statement show, and the
// clinic's receivables aging, each against one plain pass over the same rows.

#include "bench_goal.h"
#include "bench_patients.h"

#include "data/ledger/offline_ledger_repository.h"
#include "data/local/connection.h"
#include "data/local/tables/ledger_entries_table.h"
#include "domain/ledger/ar_aging.h"
#include "domain/ledger/ledger_balance.h"
#include "domain/ledger/statement_totals.h"
#include "presentation/features/ledger/statement_pdf.h"

#include <QHash>

namespace qiv::bench {
namespace {

const DateTime kAsOf = DateTime::fromMillisecondsSinceEpoch(1734400000000);

// Two years of one patient: charges, payments, refunds, and every tenth
// charge reversed (a pair), amounts with fractions of a Rial.
std::vector<LedgerEntriesCompanion> patientRows(const QString& patientId, int count, const QString& clinicId) {
  std::vector<LedgerEntriesCompanion> rows;
  rows.reserve(size_t(count));
  for (int i = 0; rows.size() < size_t(count); ++i) {
    const DateTime at = kAsOf.subtract(std::chrono::hours(24 * (730 - (i * 730) / count)));
    const QString id = patientId + QStringLiteral("-e%1").arg(i);
    const double amount = 1000 + (i % 97) * 12.3457;
    const QString type = i % 3 == 0 ? QStringLiteral("Charge") : QStringLiteral("Payment");
    const double signedAmount = type == u"Payment" ? (i % 17 == 0 ? -amount / 4 : amount / 2) : amount;
    rows.push_back(
        LedgerEntriesCompanion::insert(id, patientId, type, signedAmount, at, QStringLiteral("Visit"), clinicId, at));
    if (type == u"Charge" && i % 10 == 0 && rows.size() < size_t(count))
      rows.push_back(LedgerEntriesCompanion::insert(QStringLiteral("rev-") + id, patientId,
                                                    QStringLiteral("Adjustment"), amount, at.add(std::chrono::hours(1)),
                                                    QString(), clinicId, at));
  }
  return rows;
}

void patientLedgerFigures() {
  BenchDevice device;
  OfflineLedgerRepository ledger(*device.db, *device.engine, device.session, *device.permissions);
  const QString patient = QStringLiteral("p-bench");
  auto rows = patientRows(patient, 5000, device.session.clinicId);
  device.run([&rows](Connection& c) {
    c.transaction([&rows](Connection& t) {
      for (const auto& row : rows) t.insert(row);
    });
    return 0;
  });
  Money seen;
  double plain = 0;
  const Paired paired = interleave(
      15,
      [&] {
        const std::vector<LedgerEntry> read = runTask(ledger.getLedgerForPatient(patient));
        const QList<LedgerEntry> entries(read.begin(), read.end());
        const StatementTotals totals = StatementTotals::of(entries, {}, patient);
        const ArBuckets aging = StatementPdf::agingBuckets(entries, kAsOf, totals.awaitingInsurance);
        seen += ledgerBalance(entries) + totals.due() + aging.total();
      },
      [&] {
        plain += device.run([patient](Connection& c) {
          double sum = 0;
          c.query(QStringLiteral("SELECT type, amount FROM ledger_entries WHERE patient_id = ? AND deleted = 0"),
                  {patient}, [&sum](const ResultRow& r) {
                    const double amount = r.value(u"amount").toReal();
                    sum += r.value(u"type").toText() == u"Charge" ? amount : -amount;
                  });
          return sum;
        });
      });
  if (seen.isZero() && plain == 0) qFatal("nothing was read");
  report({QStringLiteral("ledger of one patient, 5,000 entries: balance, statement figures, aging"),
          millis(paired.subject), millis(paired.baseline), ratioText(paired.ratio),
          QStringLiteral("< 60 ms and < 8x the plain read and sum"),
          paired.subject.median < 0.060 && paired.ratio.median < 8});
}
QIV_BENCH_GOAL(patientLedgerFigures);

void clinicAging() {
  constexpr int kPatients = 2000;
  constexpr int kEntries = 200000;
  QList<ArLedgerEntry> entries;
  entries.reserve(kEntries);
  for (int i = 0; i < kEntries; ++i) {
    const QString patient = QStringLiteral("p%1").arg(i % kPatients);
    const bool charge = i % 3 != 1;
    entries.append({patient, charge ? QStringLiteral("Charge") : QStringLiteral("Payment"),
                    Money::fromReal(charge ? 100 + (i % 89) * 1.0001 : 140.5),
                    kAsOf.subtract(std::chrono::hours((i * 37) % (24 * 400)))});
  }
  Money seen;
  double plain = 0;
  const Paired paired = interleave(
      9,
      [&] {
        // The residues once, for both the buckets and the overdue list.
        const QList<ArResidue> residues = arResidues(entries, kAsOf);
        const ArAging aging = ageReceivables(residues);
        const QList<ArPatientOverdue> overdue = overdueByPatient(residues, 60);
        seen += aging.total + (overdue.isEmpty() ? Money() : overdue.first().amount);
      },
      [&] {
        // One plain pass: each patient's balance.
        QHash<QString, double> balances;
        for (const ArLedgerEntry& e : entries)
          balances[e.patientId] += e.type == u"Charge" ? e.amount.toReal() : -e.amount.toReal();
        plain += balances.value(QStringLiteral("p1"));
      });
  if (seen.isZero() && plain == 0) qFatal("nothing was aged");
  report({QStringLiteral("receivables aging, 200,000 entries of 2,000 patients"), millis(paired.subject),
          millis(paired.baseline), ratioText(paired.ratio), QStringLiteral("< 250 ms and < 10x one plain pass"),
          paired.subject.median < 0.250 && paired.ratio.median < 10});
}
QIV_BENCH_GOAL(clinicAging);

}  // namespace
}  // namespace qiv::bench
