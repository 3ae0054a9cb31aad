/*
 * Counts the sample rows in the ledger and removes them through the ledger repository, using one
 * shared condition so that both look at the same rows.
 */
#include "data/ledger/sample_data_service.h"

#include "data/local/connection.h"
#include "data/local/database.h"
#include "domain/charting/plan_ports.h"

#include <QStringList>

namespace qiv {
namespace {

// substr rather than LIKE: LIKE takes "_" and "%" in an id as patterns and ignores case.
const char* const kSample = "deleted = 0 AND substr(id, 1, 5) = 'seed-'";

}  // namespace

QCoro::Task<int> SampleDataService::sampleLedgerCount() {
  co_return co_await db_.run([](Connection& c) {
    return int(
        c.scalar(QStringLiteral("SELECT COUNT(*) FROM ledger_entries WHERE ") + QLatin1String(kSample)).toInteger());
  });
}

QCoro::Task<int> SampleDataService::clearSampleLedger() {
  const QStringList ids = co_await db_.run([](Connection& c) {
    QStringList out;
    c.query(QStringLiteral("SELECT id FROM ledger_entries WHERE ") + QLatin1String(kSample) +
                QStringLiteral(" ORDER BY id"),
            {}, [&out](const ResultRow& r) { out << r.text(0); });
    return out;
  });
  // Each delete commits by itself. If one throws, the earlier ones stay deleted, and a later call
  // finds only the remainder.
  for (const QString& id : ids) co_await ledger_.deleteLedgerEntry(id);
  co_return int(ids.size());
}

}  // namespace qiv
