// What a clinic waits for after a long offline day: 10,000 queued changes
// across several tables (each with its audit entry) in the app's own store,
// pushed to the local backend program, in its own process on 127.0.0.1,
// against the same requests sent straight through the REST client to a
// second backend, round by round. The goal: the engine's share of the push
// (the part that is not sending those requests) under 0.2.

#include "backend/backend_client.h"
#include "bench_goal.h"
#include "bench_standin.h"
#include "core/utils/sync_date.h"
#include "data/local/app_database.h"
#include "data/sync/audit_note.h"
#include "data/sync/outbox_batching.h"
#include "data/sync/sync_engine.h"
#include "local_backend/backend_standin.h"
#include "support/backend/run_task.h"

#include <QCoro/QCoroTask>
#include <cstdio>
#include <QTemporaryDir>
#include <utility>

namespace {

using namespace qiv;

constexpr int kChanges = 10000;
const QStringList kTables = {"patients", "appointments", "ledger_entries", "clinical_notes"};

// Bulk pulls and pushes of tens of thousands of rows take a while.
constexpr std::chrono::minutes kBenchLimit{5};
template <typename T>
T wait(QCoro::Task<T>&& task) {
  return test::runTask(std::move(task), kBenchLimit);
}
void wait(QCoro::Task<>&& task) { test::runTask(std::move(task), kBenchLimit); }

Json changeOf(const QString& table, int i, const QString& clinicId) {
  Json row = Json::object();
  row["id"] = QStringLiteral("%1-%2").arg(table).arg(i);
  row["clinic_id"] = clinicId;
  row["title"] = QStringLiteral("Record %1 of %2").arg(i).arg(table);
  row["note"] = QStringLiteral("Checked, cleaned and charted; next visit in six months.");
  row["amount"] = 1250.0 + i;
  row["updated_at"] = SyncDate::toIso(DateTime::now());
  row["deleted"] = false;
  return row;
}

QString rowIdOf(const QString& table, int i) { return QStringLiteral("%1-%2").arg(table).arg(i); }

// One write of a busy day: a few hundred changes of one table, queued together.
struct QueuedWrite {
  QString table;
  std::vector<int> changes;
};

// Queued as a busy day queues them: table after table, a few hundred at a time.
std::vector<QueuedWrite> busyDay() {
  std::vector<QueuedWrite> writes;
  for (int start = 0; start < kChanges; start += 500) {
    for (const QString& table : kTables) {
      QueuedWrite write{table, {}};
      for (int i = start; i < start + 500 && i < kChanges; ++i) {
        if (kTables[i % kTables.size()] == table) write.changes.push_back(i);
      }
      writes.push_back(std::move(write));
    }
  }
  return writes;
}

// A backend store with one clinic, served afterwards by the backend program.
local_backend::BackendStandIn::Account seededClinic(const QString& dataDir) {
  local_backend::BackendStandIn seed(dataDir);
  return seed.seedClinic("Lotus Dental", "owner@clinic.test", "owner-pass-1");
}

// One round: the push of the queued day, and the same requests sent straight
// through the REST client to a second backend that grows as the first one
// did; both are set up before either is timed, and which goes first
// alternates from round to round.
struct PushRound {
  double pushSeconds = 0;
  double replaySeconds = 0;
  int rows = 0;
  int requests = 0;
};

PushRound pushRound(bool replayFirst) {
  QTemporaryDir dir;
  const auto owner = seededClinic(dir.filePath(QStringLiteral("standin")));
  bench::StandInProcess server(dir.filePath(QStringLiteral("standin")));
  BackendClient client(server.config(), nullptr);
  wait(client.auth().signInWithPassword(owner.email, owner.password));
  const QString path = dir.filePath(QStringLiteral("local.db"));
  // The app's own store: its outbox indexes answer the counts asked after
  // every queued write and every pushed batch.
  AppDatabase db([path]() -> QCoro::Task<ConnectionSetup> { co_return ConnectionSetup{path, "bench-key"}; });
  SyncEngineHooks hooks;
  hooks.clinicId = [&] { return owner.clinicId; };
  hooks.userId = [&] { return std::optional<QString>(owner.userId); };
  hooks.pushGather = std::chrono::hours(1);  // the benchmark starts the push itself
  SyncEngine engine(db, client, hooks);

  const std::vector<QueuedWrite> writes = busyDay();
  for (const QueuedWrite& write : writes) {
    std::vector<QueuedUpsert> rows;
    for (int i : write.changes) rows.push_back({changeOf(write.table, i, owner.clinicId), rowIdOf(write.table, i)});
    wait(engine.enqueueUpserts(write.table, rows, {}));
  }
  const auto outboxCount = [&db] {
    return wait(db.run([](Connection& c) { return int(c.scalar("SELECT count(*) FROM outbox_entries").toInteger()); }));
  };
  PushRound round;
  round.rows = outboxCount();

  // The push keeps queue order within its lane, so a table's changes go out
  // together only as far as they were queued together: one request per write
  // (at most 200 rows), then the audit entries in queue order, 200 per request.
  QTemporaryDir replayDir;
  const auto replayOwner = seededClinic(replayDir.filePath(QStringLiteral("standin")));
  bench::StandInProcess replayServer(replayDir.filePath(QStringLiteral("standin")));
  BackendClient replayClient(replayServer.config(), nullptr);
  wait(replayClient.auth().signInWithPassword(replayOwner.email, replayOwner.password));
  std::vector<std::pair<QString, Json>> batches;
  Json audits = Json::array();
  std::vector<Json> auditBatches;
  for (const QueuedWrite& write : writes) {
    Json batch = Json::array();
    for (int i : write.changes) {
      const Json change = changeOf(write.table, i, replayOwner.clinicId);
      audits.push_back(makeAuditEntry(write.table, rowIdOf(write.table, i), auditOperationFor(change), change,
                                      replayOwner.userId, replayOwner.clinicId, DateTime::now())
                           .wirePayload());
      if (int(audits.size()) == kPushBatchLimit) auditBatches.push_back(std::exchange(audits, Json::array()));
      batch.push_back(change);
      if (int(batch.size()) == kPushBatchLimit) batches.push_back({write.table, std::exchange(batch, Json::array())});
    }
    if (!batch.empty()) batches.push_back({write.table, std::move(batch)});
  }
  if (!audits.empty()) auditBatches.push_back(std::move(audits));
  for (Json& audit : auditBatches) batches.push_back({QStringLiteral("audit_log"), std::move(audit)});
  round.requests = int(batches.size());

  const auto push = [&] { round.pushSeconds = bench::secondsOf([&] { wait(engine.push()); }); };
  const auto replay = [&] {
    round.replaySeconds = bench::secondsOf([&] {
      for (auto& [table, rows] : batches) {
        UpsertOptions options;
        options.ignoreDuplicates = table == u"audit_log";
        wait(replayClient.rest().upsert(table, std::move(rows), options));
      }
    });
  };
  if (replayFirst) {
    replay();
    push();
  } else {
    push();
    replay();
  }
  if (outboxCount() != 0) qFatal("rows were left in the outbox");
  wait(db.close());
  return round;
}

// The engine's share is what the push costs beyond sending the same requests:
// (push - replay) / push, per round, never clamped, so a slow push fails.
void pushQueuedDay() {
  std::vector<double> pushes, replays, shares;
  PushRound last;
  for (int r = 0; r < 5; ++r) {
    last = pushRound(r % 2 == 1);
    pushes.push_back(last.pushSeconds);
    replays.push_back(last.replaySeconds);
    shares.push_back((last.pushSeconds - last.replaySeconds) / last.pushSeconds);
  }
  const bench::Spread push = bench::spreadOf(pushes);
  const bench::Spread share = bench::spreadOf(shares);
  std::printf("push: %d rows in %d requests, %.0f rows/s (median)\n", last.rows, last.requests,
              last.rows / push.median);
  bench::report({QStringLiteral("push of 10,000 queued changes"), bench::millis(push),
                 bench::millis(bench::spreadOf(replays)) + QStringLiteral(" (same requests)"),
                 QStringLiteral("engine share ") + bench::ratioText(share), QStringLiteral("engine share < 0.2"),
                 share.median < 0.2});
}
QIV_BENCH_GOAL(pushQueuedDay);

}  // namespace
