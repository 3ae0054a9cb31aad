// Patients' accounts: a patient's ledger read from the encrypted store and
// turned into the figures the ledger page and the statement show, the ledger
// page itself opened and given an entry over 5,000 of them, and the clinic's
// receivables aging, each against one plain pass over the same rows.

#include <benchmark/benchmark.h>
#include "bench_goal.h"
#include "bench_patients.h"

#include "data/ledger/offline_ledger_repository.h"
#include "data/local/connection.h"
#include "data/local/tables/ledger_entries_table.h"
#include "domain/ledger/ar_aging.h"
#include "domain/ledger/ledger_balance.h"
#include "domain/ledger/statement_totals.h"
#include "presentation/features/ledger/ledger_entry_tile.h"
#include "presentation/features/ledger/ledger_page.h"
#include "presentation/features/ledger/statement_pdf.h"
#include "uikit/lists/record_list_model.h"
#include "uikit/lists/record_list_view.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <QHash>
#include <functional>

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
  Money balance;  // the subject's balance of its last round
  qsizetype read = 0;
  double plain = 0;
  const Paired paired = interleave(
      15,
      [&] {
        const std::vector<LedgerEntry> rows = runTask(ledger.getLedgerForPatient(patient));
        const QList<LedgerEntry> entries(rows.begin(), rows.end());
        const StatementTotals totals = StatementTotals::of(entries, {}, patient);
        const ArBuckets aging = StatementPdf::agingBuckets(entries, kAsOf, totals.awaitingInsurance);
        benchmark::DoNotOptimize(totals.due() + aging.total());
        balance = ledgerBalance(entries);
        read = entries.size();
      },
      [&] {
        plain = device.run([patient](Connection& c) {
          double sum = 0;
          c.query(QStringLiteral("SELECT type, amount FROM ledger_entries WHERE patient_id = ? AND deleted = 0"),
                  {patient}, [&sum](const ResultRow& r) {
                    const double amount = r.value(u"amount").toReal();
                    sum += r.value(u"type").toText() == u"Charge" ? amount : -amount;
                  });
          return sum;
        });
      });
  // The subject read every row and came to the plain sum's balance (amounts
  // are kept to a ten-thousandth, the plain sum adds the stored doubles).
  if (read != 5000 || balance.isZero() || std::abs(balance.toReal() - plain) > 0.0001 * double(read))
    qFatal("the ledger's figures are not the rows': %lld rows, balance %f against %f", qlonglong(read),
           balance.toReal(), plain);
  report({QStringLiteral("ledger of one patient, 5,000 entries: balance, statement figures, aging"),
          millis(paired.subject), millis(paired.baseline), ratioText(paired.ratio),
          QStringLiteral("< 60 ms and < 8x the plain read and sum"),
          paired.subject.median < 0.060 && paired.ratio.median < 8});
}
QIV_BENCH_GOAL(patientLedgerFigures);

// The ledger page over the 5,000 entries of one patient: opening it (read,
// figures, the list's rows laid out and the window painted), and an entry
// added while it is open (written, read again by the page's watch, the list
// updated and painted), each against a plain read of the same rows.
// Measured (release, cores 0-1, load about 23 on 15 cores): opened in 40.7 ms
// (38.9-77.9); its goal, < 120 ms with every entry listed, is about 3 times
// that.
void ledgerPageOpenAndAdd() {
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  BenchDevice device;
  device.fillRoster(10);
  OfflineLedgerRepository ledger(*device.db, *device.engine, device.session, *device.permissions);
  const QString patient = QStringLiteral("r-1");
  auto rows = patientRows(patient, 5000, device.session.clinicId);
  device.run([&rows](Connection& c) {
    c.transaction([&rows](Connection& t) {
      for (const auto& row : rows) t.insert(row);
    });
    return 0;
  });
  LedgerPageDeps deps;
  deps.ledger = &ledger;
  deps.patients = device.patients.get();
  deps.canSee = [](QStringView) { return true; };
  deps.isAdmin = [] { return true; };
  const auto plainRead = [&] {
    const int n = device.run([patient](Connection& c) {
      int count = 0;
      c.query(QStringLiteral("SELECT id, type, amount, date, description, provider_id, created_by FROM "
                             "ledger_entries WHERE patient_id = ? AND deleted = 0 ORDER BY date DESC"),
              {patient}, [&count](const ResultRow& r) { count += r.text(0).isEmpty() ? 0 : 1; });
      return count;
    });
    if (n < 5000) qFatal("the plain read missed rows");
  };
  const auto loaded = [](LedgerPage& page) { return !page.showsProgress() && page.model()->rowCount() > 0; };

  MatchCounts listed;
  const Paired opening = interleave(
      9,
      [&] {
        LedgerPage page(patient, deps);
        page.resize(1280, 900);
        page.show();
        if (!spinUntil([&] { return loaded(page); })) qFatal("the ledger page never loaded");
        QCoreApplication::sendPostedEvents();
        page.repaint();
        listed.add(QStringLiteral("rows"), page.model()->rowCount());
      },
      plainRead, [] { QCoreApplication::processEvents(); });
  report({QStringLiteral("ledger page of one patient, 5,000 entries: opened to its painted list"),
          millis(opening.subject), millis(opening.baseline) + QStringLiteral(" (plain read)"), ratioText(opening.ratio),
          QStringLiteral("< 120 ms, the 5,000 entries listed"),
          opening.subject.median < 0.120 && listed.steady() && listed.of(QStringLiteral("rows")) >= 5000});

  LedgerPage page(patient, deps);
  page.resize(1280, 900);
  page.show();
  if (!spinUntil([&] { return loaded(page); })) qFatal("the ledger page never loaded");
  int added = 0;
  const Paired adding = interleave(
      15,
      [&] {
        const int before = page.model()->rowCount();
        LedgerEntry entry;
        entry.id = QStringLiteral("added-%1").arg(++added);
        entry.patientId = patient;
        entry.type = QStringLiteral("Payment");
        entry.amount = Money::fromReal(2500);
        entry.date = kAsOf.add(std::chrono::minutes(added));
        entry.description = QStringLiteral("Cash");
        runTask(ledger.addLedgerEntry(entry));
        if (!spinUntil([&] { return page.model()->rowCount() > before; })) qFatal("the added entry never showed");
        QCoreApplication::sendPostedEvents();
        page.repaint();
      },
      plainRead, [] { QCoreApplication::processEvents(); });
  report({QStringLiteral("ledger page of one patient, 5,000 entries: an entry added (written, read again, painted)"),
          millis(adding.subject), millis(adding.baseline) + QStringLiteral(" (plain read)"), ratioText(adding.ratio),
          // The write waits on the store's commit, so a tap is answered within what reads as at once.
          QStringLiteral("< 100 ms"), adding.subject.median < 0.100});
}
QIV_BENCH_GOAL(ledgerPageOpenAndAdd);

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
  Money aged;  // the subject's total of its last round
  qsizetype overdue = 0;
  double owed = 0;  // the baseline's: what the patients who owe owe
  const Paired paired = interleave(
      9,
      [&] {
        // The residues once, for both the buckets and the overdue list.
        const QList<ArResidue> residues = arResidues(entries, kAsOf);
        aged = ageReceivables(residues).total;
        overdue = overdueByPatient(residues, 60).size();
      },
      [&] {
        // One plain pass: each patient's balance.
        QHash<QString, double> balances;
        for (const ArLedgerEntry& e : entries)
          balances[e.patientId] += e.type == u"Charge" ? e.amount.toReal() : -e.amount.toReal();
        owed = 0;
        for (const double b : std::as_const(balances)) owed += std::max(b, 0.0);
      });
  // The aged total is what the patients who owe owe (within a cent each), and some of it is overdue.
  if (aged.isZero() || overdue == 0 || std::abs(aged.toReal() - owed) > 0.01 * 2000)
    qFatal("the aging is not the balances': %f aged against %f owed, %lld overdue", aged.toReal(), owed,
           qlonglong(overdue));
  report({QStringLiteral("receivables aging, 200,000 entries of 2,000 patients"), millis(paired.subject),
          millis(paired.baseline), ratioText(paired.ratio), QStringLiteral("< 250 ms and < 10x one plain pass"),
          paired.subject.median < 0.250 && paired.ratio.median < 10});
}
QIV_BENCH_GOAL(clinicAging);

}  // namespace
}  // namespace qiv::bench
