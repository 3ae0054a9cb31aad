// What a new device of a busy clinic waits for: its first pull of 200,000
// rows over 20 tables from the backend stand-in on 127.0.0.1 into an empty
// encrypted store, while 10,000 local changes still wait in its outbox.
// Reports rows per second. Rows are applied a page at a time, each page in one
// transaction, after the engine asked whether each row has an unsent change.

#include "backend/backend_client.h"
#include "core/utils/sync_date.h"
#include "data/local/app_database.h"
#include "data/local/database.h"
#include "data/local/tables/audit_log_table.h"
#include "data/local/tables/outbox_entries_table.h"
#include "data/local/tables/sync_checkpoints_table.h"
#include "data/sync/sync_engine.h"
#include "local_backend/backend_standin.h"
#include "support/backend/run_task.h"

#include <benchmark/benchmark.h>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTemporaryDir>

namespace qiv::bench {

// Every bench table's rows land in one local table, through its declaration's reader.
#define QIV_BENCH_RECORDS_COLUMNS(C)        \
  C(QString, id, "id", col.key())           \
  C(QString, clinicId, "clinic_id", col)    \
  C(QString, title, "title", col)           \
  C(DateTime, updatedAt, "updated_at", col) \
  C(bool, deleted, "deleted", col.def(false))
QIV_DECLARE_TABLE(BenchRecordsTable, "bench_records", BenchRecordRow, BenchRecordsCompanion, QIV_BENCH_RECORDS_COLUMNS)
QIV_DEFINE_TABLE(BenchRecordsTable, QIV_BENCH_RECORDS_COLUMNS)

}  // namespace qiv::bench

namespace {

using namespace qiv;
using bench::BenchRecordsCompanion;
using bench::BenchRecordsTable;

constexpr int kTables = 20;
constexpr int kRowsPerTable = 10000;
constexpr int kQueued = 10000;

// Bulk pulls and pushes of tens of thousands of rows take a while.
constexpr std::chrono::minutes kBenchLimit{5};
template <typename T>
T wait(QCoro::Task<T>&& task) {
  return test::runTask(std::move(task), kBenchLimit);
}
void wait(QCoro::Task<>&& task) { test::runTask(std::move(task), kBenchLimit); }

const Schema& benchSchema() {
  static const Schema schema = [] {
    Schema s{.version = 1,
             .tables = {&OutboxEntriesTable::info(), &AuditLogsTable::info(), &SyncCheckpointsTable::info(),
                        &BenchRecordsTable::info()},
             .indexes = {},
             .steps = {}};
    // The app's own indexes of these tables, so the outbox is looked up as in the app.
    for (const IndexInfo& index : AppDatabase::appSchema().indexes)
      if (s.table(QString::fromLatin1(index.table))) s.indexes.push_back(index);
    return s;
  }();
  return schema;
}

QString tableName(int t) { return QStringLiteral("bench_table_%1").arg(t, 2, 10, QLatin1Char('0')); }

void BM_FirstPull(benchmark::State& state) {
  for (auto _ : state) {
    QTemporaryDir dir;
    local_backend::BackendStandIn standIn(dir.filePath(QStringLiteral("standin")));
    standIn.start();
    const auto owner = standIn.seedClinic("Lotus Dental", "owner@clinic.test", "owner-pass-1");
    for (int t = 0; t < kTables; ++t) {
      for (int i = 0; i < kRowsPerTable; ++i) {
        Json row = Json::object();
        row["id"] = QStringLiteral("%1-%2").arg(t).arg(i);
        row["clinic_id"] = owner.clinicId;
        row["title"] = QStringLiteral("Record %1").arg(i);
        row["updated_at"] = SyncDate::toIso(DateTime::utc(2026, 1, 1).add(std::chrono::seconds(i)));
        row["deleted"] = false;
        standIn.putRow(tableName(t), row);
      }
    }
    BackendConfig config;
    config.baseUrl = standIn.baseUrl();
    config.anonKey = standIn.anonKey();
    BackendClient client(config, nullptr);
    wait(client.auth().signInWithPassword(owner.email, owner.password));
    const QString path = dir.filePath(QStringLiteral("local.db"));
    Database db(
        [path]() -> QCoro::Task<ConnectionSetup> {
          co_return ConnectionSetup{path, "bench-key"};
        },
        benchSchema());
    SyncEngineHooks hooks;
    hooks.clinicId = [&] { return owner.clinicId; };
    hooks.userId = [&] { return std::optional<QString>(owner.userId); };
    hooks.pushGather = std::chrono::hours(1);
    SyncEngine engine(db, client, hooks);
    std::atomic<int> applied = 0;
    for (int t = 0; t < kTables; ++t) {
      const QString table = tableName(t);
      // The engine skips rows with an unsent change before they reach a handler.
      engine.registerHandler(std::make_shared<FunctionSyncHandler>(table, [&applied](Connection& c, const Json& row) {
        c.insertOrUpdate(BenchRecordsCompanion::fromWire(row));
        ++applied;
      }));
    }
    // Unsent changes of another table wait in the outbox.
    wait(db.transaction([](Connection& c) {
      for (int i = 0; i < kQueued; ++i)
        c.insert(OutboxEntriesCompanion::insert(QStringLiteral("patients"), QStringLiteral("q-%1").arg(i),
                                                QStringLiteral("upsert"), DateTime::now(), QStringLiteral("{}")));
    }));
    // The push of the waiting changes is not what is measured.
    standIn.setTableMissing(QStringLiteral("patients"));

    QElapsedTimer timer;
    timer.start();
    wait(engine.syncNow());
    const double seconds = timer.nsecsElapsed() / 1e9;
    const qint64 stored = wait(db.run(
        [](Connection& c) { return c.scalar(QStringLiteral("SELECT count(*) FROM bench_records")).toInteger(); }));
    if (applied.load() != kTables * kRowsPerTable || stored != applied.load())
      state.SkipWithError("not every row was applied");
    state.SetIterationTime(seconds);
    state.counters["rows"] = applied.load();
    state.counters["rows_per_s"] = applied.load() / seconds;
    wait(db.close());
  }
}
BENCHMARK(BM_FirstPull)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
