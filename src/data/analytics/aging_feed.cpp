#include "data/analytics/aging_feed.h"

#include "data/analytics/analytics_sql.h"
#include "data/local/connection.h"
#include "data/local/database.h"
#include "domain/ledger/ledger_balance.h"
#include "domain/patients/patient_records.h"

#include <QHash>
#include <algorithm>
#include <vector>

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
  QSet<QString> live;
  c.query(QStringLiteral("SELECT id FROM patients WHERE deleted = 0 AND %1").arg(notDemo(QStringLiteral("id"))), {},
          [&live](const ResultRow& r) { live.insert(r.text(0)); });
  // One pass over the table in its own order: led through the patient index,
  // the same read fetched its rows in random order, each page decrypted
  // again. The rows are then put in the order that read gave (patients by
  // id, each patient's rows as stored), so ties keep their places.
  struct Row {
    QString id;
    qsizetype patient;
    qsizetype type;
    Money amount;
    DateTime date;
  };
  SharedTexts patients, types;
  std::vector<Row> rows;
  std::vector<Money> balances;  // by patient number, over every live row, reversal pairs too
  std::vector<char> kept;       // by patient number: a live, non-demo patient
  c.query(QStringLiteral("SELECT id, patient_id, type, amount, date FROM ledger_entries WHERE deleted = 0 "
                         "ORDER BY rowid"),
          {}, [&](const ResultRow& r) {
            const qsizetype patient = patients.numberOf(r.utf8(1));
            if (patient == qsizetype(kept.size())) {
              kept.push_back(live.contains(patients.text(patient)) ? 1 : 0);
              balances.emplace_back();
            }
            if (!kept[size_t(patient)]) return;
            const qsizetype type = types.numberOf(r.utf8(2));
            const Money amount = Money::fromReal(r.real(3));
            balances[size_t(patient)] += types.text(type) == u"Charge" ? amount : -amount;
            rows.push_back({r.text(0), patient, type, amount, instantAt(r, 4)});
          });
  // Owing patients by their ids' bytes, as the store compares them; then
  // each one's rows in reading order.
  std::vector<qsizetype> owing;
  for (qsizetype p = 0; p < qsizetype(balances.size()); ++p)
    if (kept[size_t(p)] && balances[size_t(p)] > Money()) owing.push_back(p);
  std::sort(owing.begin(), owing.end(),
            [&patients](qsizetype a, qsizetype b) { return patients.bytes(a) < patients.bytes(b); });
  std::vector<qsizetype> place(balances.size(), -1);
  for (qsizetype i = 0; i < qsizetype(owing.size()); ++i) place[size_t(owing[size_t(i)])] = i;
  std::vector<std::vector<qsizetype>> rowsOf(owing.size());
  for (qsizetype i = 0; i < qsizetype(rows.size()); ++i)
    if (const qsizetype at = place[size_t(rows[size_t(i)].patient)]; at >= 0) rowsOf[size_t(at)].push_back(i);
  QList<AgingRow> ordered;
  qsizetype count = 0;
  for (const auto& list : rowsOf) count += qsizetype(list.size());
  ordered.reserve(count);
  for (const auto& list : rowsOf)
    for (qsizetype i : list) {
      Row& row = rows[size_t(i)];
      ordered.append({std::move(row.id), patients.text(row.patient), types.text(row.type), row.amount, row.date});
    }
  return withoutPairs(ordered, {});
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
