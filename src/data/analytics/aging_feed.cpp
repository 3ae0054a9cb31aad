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
  // Only reversals and the entries they name can pair, so only their ids are
  // kept: making a text of every id cost more than the rest of the read. The
  // reversals come from the id index alone (a deleted one only names an id
  // that then pairs with nothing).
  SharedTexts named;
  c.query(QStringLiteral("SELECT id FROM ledger_entries WHERE id >= 'rev-' AND id < 'rev.'"), {},
          [&named](const ResultRow& r) {
            const QByteArrayView id = r.utf8(0);
            named.numberOf(id);
            named.numberOf(id.sliced(4));
          });
  // One pass over the table in its own order: led through the patient index,
  // the same read fetched its rows in random order, each page decrypted
  // again. The rows are then put in the order that read gave (patients by
  // id, each patient's rows as stored), so ties keep their places.
  struct Row {
    qsizetype patient;
    qsizetype type;
    Money amount;
    DateTime date;
    qsizetype named;  // place in `namedRows`, or -1
  };
  SharedTexts patients, types;
  std::vector<Row> rows;
  QList<AgingRow> namedRows;  // reversals and the entries they name, with their ids
  std::vector<qsizetype> namedPatients;  // the patient number of each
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
            Row row{patient, type, amount, instantAt(r, 4), -1};
            if (!named.isEmpty()) {
              const QByteArrayView id = r.utf8(0);
              if (named.find(id) >= 0) {
                row.named = namedRows.size();
                namedRows.append({QString::fromUtf8(id), patients.text(patient), types.text(type), amount, row.date});
                namedPatients.push_back(patient);
              }
            }
            rows.push_back(row);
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
  // Pairs are sought among the owing patients' rows only, as the feed holds them.
  QList<AgingRow> owingNamed;
  for (qsizetype i = 0; i < namedRows.size(); ++i)
    if (place[size_t(namedPatients[size_t(i)])] >= 0) owingNamed.append(namedRows[i]);
  const QSet<QString> pairs = reversedPairIds(owingNamed);
  std::vector<std::vector<qsizetype>> rowsOf(owing.size());
  qsizetype count = 0;
  for (qsizetype i = 0; i < qsizetype(rows.size()); ++i) {
    const Row& row = rows[size_t(i)];
    const qsizetype at = place[size_t(row.patient)];
    if (at < 0 || (row.named >= 0 && pairs.contains(namedRows[row.named].id))) continue;
    rowsOf[size_t(at)].push_back(i);
    ++count;
  }
  QList<ArLedgerEntry> out;
  out.reserve(count);
  for (const auto& list : rowsOf)
    for (qsizetype i : list) {
      const Row& row = rows[size_t(i)];
      out.append({patients.text(row.patient), types.text(row.type), row.amount, row.date});
    }
  return out;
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
