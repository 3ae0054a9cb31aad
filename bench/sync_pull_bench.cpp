// What a new device of a busy clinic waits for: its first download of
// 200,000 rows over 20 tables into an empty encrypted store, while 10,000
// local changes still wait in its outbox. Every table's handler does what a
// repository's does: startPulledRow (the stored row read, a newer local row
// kept, deletions), then the row's write. Two measures:
//
// - the client's part alone: the rows, in pages of the pull's size already
//   in memory, through the engine's page apply (one question for the page's
//   pending records, the handler's rows in one transaction), against raw
//   inserts of the same rows through the table layer into another store,
//   page by page in turn.
// - end to end against the local backend program in its own process on
//   127.0.0.1, against the same requests sent straight through the REST
//   client.

#include "backend/backend_client.h"
#include "bench_goal.h"
#include "bench_standin.h"
#include "core/utils/sync_date.h"
#include "data/local/app_database.h"
#include "data/local/database.h"
#include "data/local/tables/audit_log_table.h"
#include "data/local/tables/outbox_entries_table.h"
#include "data/local/tables/sync_checkpoints_table.h"
#include "data/sync/audit_note.h"
#include "data/sync/pull_paging.h"
#include "data/sync/pulled_row_start.h"
#include "data/sync/sync_engine.h"
#include "domain/entities/entity_json.h"
#include "local_backend/backend_standin.h"
#include "support/backend/run_task.h"

#include <QCoro/QCoroTask>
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

std::unique_ptr<Database> openStore(const QString& path) {
  return std::make_unique<Database>(
      [path]() -> QCoro::Task<ConnectionSetup> {
        co_return ConnectionSetup{path, "bench-key"};
      },
      benchSchema());
}

// Twenty of the clinic's synced tables, each held to the plain rules of a
// clinic's rows (the server serves no table the app does not sync).
QString tableName(int t) {
  static const char* const kNames[kTables] = {"alerts",
                                              "appointment_requests",
                                              "appointment_series",
                                              "appointment_types",
                                              "appointments",
                                              "clinical_notes",
                                              "clinical_records",
                                              "communication_log",
                                              "consents",
                                              "etiology_cases",
                                              "families",
                                              "follow_ups",
                                              "inventory_items",
                                              "patient_alerts",
                                              "patient_contact_prefs",
                                              "patient_coverages",
                                              "patient_documents",
                                              "patient_tags",
                                              "pathology_cases",
                                              "payer_contracts"};
  return QString::fromLatin1(kNames[t]);
}

Json benchRow(int t, int i, const QString& clinicId) {
  Json row = Json::object();
  row["id"] = QStringLiteral("%1-%2").arg(t).arg(i);
  row["clinic_id"] = clinicId;
  row["title"] = QStringLiteral("Record %1").arg(i);
  row["updated_at"] = SyncDate::toIso(DateTime::utc(2026, 1, 1).add(std::chrono::seconds(i)));
  row["deleted"] = false;
  return row;
}

// The rows as the pull receives them: table by table, in pages of its size.
std::vector<std::pair<QString, std::vector<Json>>> pagesOf(const QString& clinicId) {
  std::vector<std::pair<QString, std::vector<Json>>> pages;
  for (int t = 0; t < kTables; ++t) {
    for (int from = 0; from < kRowsPerTable; from += kPullPageSize) {
      std::vector<Json> page;
      for (int i = from; i < std::min(from + kPullPageSize, kRowsPerTable); ++i)
        page.push_back(benchRow(t, i, clinicId));
      pages.emplace_back(tableName(t), std::move(page));
    }
  }
  return pages;
}

// Each bench table's handler writes into bench_records as the repositories'
// handlers do (the prescription templates' is the plainest): one row at a
// time, no repository having a page form.
void applyBenchRecord(Connection& c, const Json& row) {
  const auto pulled = startPulledRow<BenchRecordsTable>(c, row, {QStringLiteral("bench"), QStringLiteral("record")});
  if (!pulled) return;
  const auto& stored = pulled->stored;
  BenchRecordsCompanion change;
  change.id = pulled->id;
  change.clinicId = jsonOptString(row, "clinic_id").value_or(stored ? stored->clinicId : QString());
  change.title = jsonString(row, "title");
  change.updatedAt = pulled->updatedAt;
  change.deleted = jsonFlag(row, "deleted");
  pulled->write(c, change);
}

void registerHandlers(SyncEngine& engine) {
  for (int t = 0; t < kTables; ++t)
    engine.registerHandler(std::make_shared<FunctionSyncHandler>(tableName(t), &applyBenchRecord));
}

// Another member's audit entries: unsent changes that this device keeps
// (they wait for their author), so the push of the cycle sends nothing.
void queueUnsent(Database& db, const QString& clinicId) {
  wait(db.transaction([clinicId](Connection& c) {
    for (int i = 0; i < kQueued; ++i) {
      const QString id = QStringLiteral("local-%1").arg(i);
      const Json payload = makeAuditEntry(tableName(i % kTables), id, QStringLiteral("upsert"), Json::object(),
                                          QStringLiteral("another-member"), clinicId, DateTime::now())
                               .wirePayload();
      c.insert(OutboxEntriesCompanion::insert(QStringLiteral("audit_log"), id, QStringLiteral("upsert"),
                                              DateTime::now(), toJsonText(payload)));
    }
  }));
}

qint64 storedRows(Database& db) {
  return wait(
      db.run([](Connection& c) { return c.scalar(QStringLiteral("SELECT count(*) FROM bench_records")).toInteger(); }));
}

// The client's part alone, page by page: the engine's page apply and raw
// inserts of the same rows into another store in turn, so the machine's
// passing load (other writers of the disk) falls on both alike. Goal: the
// apply at least half the raw rate (the median of the pages' ratios).
void clientApply() {
  QTemporaryDir dir;
  const QString clinicId = QStringLiteral("clinic-1");
  auto db = openStore(dir.filePath(QStringLiteral("apply.db")));
  BackendClient client(BackendConfig{}, nullptr);
  SyncEngineHooks hooks;
  hooks.clinicId = [&] { return clinicId; };
  hooks.userId = [] { return std::optional<QString>(QStringLiteral("owner")); };
  hooks.pushGather = std::chrono::hours(1);
  SyncEngine engine(*db, client, hooks);
  registerHandlers(engine);
  queueUnsent(*db, clinicId);

  auto raw = openStore(dir.filePath(QStringLiteral("raw.db")));
  auto pages = pagesOf(clinicId);
  auto rawPages = pagesOf(clinicId);
  std::vector<double> applySeconds, rawSeconds, rates;
  for (size_t p = 0; p < pages.size(); ++p) {
    const auto apply = [&] { wait(engine.applyPulledPage(pages[p].first, std::move(pages[p].second))); };
    const std::vector<Json>& rows = rawPages[p].second;
    const auto insert = [&] {
      wait(raw->transaction([&rows](Connection& c) {
        for (const Json& row : rows) c.insert(BenchRecordsCompanion::fromWire(row));
      }));
    };
    double a = 0, r = 0;
    if (p % 2 == 0) {
      a = bench::secondsOf(apply);
      r = bench::secondsOf(insert);
    } else {
      r = bench::secondsOf(insert);
      a = bench::secondsOf(apply);
    }
    applySeconds.push_back(a);
    rawSeconds.push_back(r);
    rates.push_back(r / a);
  }
  if (storedRows(*db) != kTables * kRowsPerTable || storedRows(*raw) != kTables * kRowsPerTable)
    qFatal("not every row was applied");
  const bench::Spread rate = bench::spreadOf(rates);
  bench::report({QStringLiteral("pull apply per page"), bench::millis(bench::spreadOf(applySeconds)),
                 bench::millis(bench::spreadOf(rawSeconds)),
                 bench::ratioText(rate) + QStringLiteral(" of the raw rate"), QStringLiteral(">= 0.5 of the raw rate"),
                 rate.median >= 0.5});
  wait(db->close());
  wait(raw->close());
}

QIV_BENCH_GOAL(clientApply);

// The pull's requests of a first download, sent straight through the REST
// client: each table read in (updated_at, id) pages of the pull's size, four
// tables at a time as the pull reads them.
QCoro::Task<> readAsThePullDoes(BackendClient& client, std::shared_ptr<int> next) {
  while (*next < kTables) {
    const QString table = tableName((*next)++);
    std::optional<std::pair<QString, QString>> keyset;
    while (true) {
      RestQuery query(table);
      query.select();
      if (keyset) {
        const QString u = quoteFilterValue(keyset->first), i = quoteFilterValue(keyset->second);
        query.orFilter(QStringLiteral("updated_at.gt.%1,and(updated_at.eq.%1,id.gt.%2)").arg(u, i));
      }
      query.order(QStringLiteral("updated_at")).order(QStringLiteral("id")).limit(kPullPageSize);
      const Json rows = co_await client.rest().select(query);
      if (!rows.is_array() || rows.empty()) break;
      const Json& last = rows.back();
      keyset = {QString::fromStdString(last.value("updated_at", std::string())),
                QString::fromStdString(last.value("id", std::string()))};
      if (int(rows.size()) < kPullPageSize) break;
    }
  }
}

// End to end against the local backend program, round by round on one
// seeded backend: the first download into a new store, and the same
// requests sent straight through the REST client (the wait for the server),
// in alternating order. The client's share is (pull - requests) / pull per
// round, never clamped. Goals: the pull under 15 s, the client's share under
// half.
void firstPull() {
  QTemporaryDir dir;
  const QString data = dir.filePath(QStringLiteral("standin"));
  local_backend::BackendStandIn::Account owner;
  {
    // Seeded through the backend's library, then served by its program.
    local_backend::BackendStandIn seed(data);
    owner = seed.seedClinic("Lotus Dental", "owner@clinic.test", "owner-pass-1");
    for (int t = 0; t < kTables; ++t) {
      QList<Json> rows;
      for (int i = 0; i < kRowsPerTable; ++i) rows.append(benchRow(t, i, owner.clinicId));
      seed.putRows(tableName(t), rows);
    }
  }
  bench::StandInProcess server(data);
  BackendClient client(server.config(), nullptr);
  wait(client.auth().signInWithPassword(owner.email, owner.password));
  std::vector<double> pulls, requests, shares;
  for (int round = 0; round < 3; ++round) {
    auto db = openStore(dir.filePath(QStringLiteral("local-%1.db").arg(round)));
    SyncEngineHooks hooks;
    hooks.clinicId = [&] { return owner.clinicId; };
    hooks.userId = [&] { return std::optional<QString>(owner.userId); };
    hooks.pushGather = std::chrono::hours(1);
    SyncEngine engine(*db, client, hooks);
    registerHandlers(engine);
    queueUnsent(*db, owner.clinicId);
    const auto pull = [&] { return bench::secondsOf([&] { wait(engine.syncNow()); }); };
    const auto read = [&] {
      return bench::secondsOf([&] {
        auto next = std::make_shared<int>(0);
        std::vector<QCoro::Task<>> readers;
        for (int i = 0; i < 4; ++i) readers.push_back(readAsThePullDoes(client, next));
        for (auto& reader : readers) wait(std::move(reader));
      });
    };
    double p = 0, r = 0;
    if (round % 2 == 0) {
      p = pull();
      r = read();
    } else {
      r = read();
      p = pull();
    }
    if (storedRows(*db) != kTables * kRowsPerTable) qFatal("not every row was applied");
    pulls.push_back(p);
    requests.push_back(r);
    shares.push_back((p - r) / p);
    wait(db->close());
  }
  const bench::Spread pull = bench::spreadOf(pulls);
  const bench::Spread share = bench::spreadOf(shares);
  bench::report({QStringLiteral("first download of 200,000 rows"), bench::millis(pull),
                 bench::millis(bench::spreadOf(requests)) + QStringLiteral(" (same requests)"),
                 QStringLiteral("client share ") + bench::ratioText(share),
                 QStringLiteral("< 15 s, client share < 0.5"), pull.median < 15 && share.median < 0.5});
}
QIV_BENCH_GOAL(firstPull);

}  // namespace
