#include "data/analytics/aging_feed.h"

#include "data/analytics/analytics_sql.h"
#include "data/local/connection.h"
#include "data/local/database.h"
#include "domain/ledger/ledger_balance.h"
#include "domain/patients/patient_records.h"

namespace qiv {

namespace {

Money deltaOf(const AgingRow& row) { return row.type == u"Charge" ? row.amount : -row.amount; }

QList<ArLedgerEntry> withoutPairs(const QList<AgingRow>& rows, const std::function<bool(const QString&)>& keepPatient) {
  const QSet<QString> pairs = AgingFeed::reversedPairIds(rows);
  QList<ArLedgerEntry> out;
  out.reserve(rows.size());
  for (const AgingRow& row : rows) {
    if (pairs.contains(row.id) || (keepPatient && !keepPatient(row.patientId))) continue;
    out.append({row.patientId, row.type, row.amount, row.date});
  }
  return out;
}

}  // namespace

QList<ArLedgerEntry> AgingFeed::agingFeedWith(Connection& c) {
  using namespace analytics_sql;
  QList<AgingRow> rows;
  // The balance test runs in the store, so only the rows of owing patients
  // come into memory; it only narrows the read (a sum that rounds to nothing
  // owes nothing), the amounts are summed exactly afterwards.
  c.query(QStringLiteral("SELECT id, patient_id, type, amount, date FROM ledger_entries WHERE deleted = 0 "
                         "AND patient_id IN (SELECT id FROM patients WHERE deleted = 0 AND %1) "
                         "AND patient_id IN (SELECT patient_id FROM ledger_entries WHERE deleted = 0 "
                         "GROUP BY patient_id "
                         "HAVING TOTAL(CASE WHEN type = 'Charge' THEN amount ELSE -amount END) > 0.00005)")
              .arg(notDemo(QStringLiteral("id"))),
          {}, [&rows](const ResultRow& r) {
            rows.append({r.text(0), r.text(1), r.text(2), Money::fromReal(r.real(3)), instantAt(r, 4)});
          });
  return withoutPairs(rows, {});
}

QCoro::Task<QList<ArLedgerEntry>> AgingFeed::agingFeed(Database& database) {
  co_return co_await database.run([](Connection& c) { return agingFeedWith(c); });
}

QList<ArLedgerEntry> AgingFeed::agingEntries(const QList<AgingRow>& rows,
                                             const std::function<bool(const QString& patientId)>& keepPatient) {
  return withoutPairs(rows, [&keepPatient](const QString& patientId) {
    return !isDemoId(patientId) && (!keepPatient || keepPatient(patientId));
  });
}

QSet<QString> AgingFeed::reversedPairIds(const QList<AgingRow>& rows) {
  return qiv::reversedPairIds(rows, deltaOf, [](const AgingRow& row) { return row.id; });
}

QSet<QString> AgingFeed::reversedIds(const QStringList& ids) {
  QSet<QString> out;
  for (const QString& id : ids)
    if (id.startsWith(u"rev-")) out.insert(id.mid(4));
  return out;
}

}  // namespace qiv
