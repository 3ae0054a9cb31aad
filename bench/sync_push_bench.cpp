// What a clinic waits for after a long offline day: 10,000 queued changes
// across several tables (each with its audit entry) in the app's own store,
// pushed to the local backend program, in its own process on 127.0.0.1,
// against the very requests such a push sends (kept once from a push of the
// same day) sent again straight through the REST client to a second backend,
// round by round. The goal: the engine's share of the push (the part that is
// not sending those requests) under 0.2. A second goal times the planning
// worker's read of the same day's queued payloads on its own.

#include "backend/backend_client.h"
#include "bench_goal.h"
#include "bench_standin.h"
#include "core/utils/sync_date.h"
#include "data/local/app_database.h"
#include "data/local/tables/appointments_table.h"
#include "data/local/tables/clinical_notes_table.h"
#include "data/local/tables/ledger_entries_table.h"
#include "data/local/tables/patients_table.h"
#include "data/sync/outbox_batching.h"
#include "data/sync/sync_engine.h"
#include "local_backend/backend_standin.h"
#include "local_backend/standin_request_reader.h"
#include "support/backend/run_task.h"

#include <QCoro/QCoroTask>
#include <QTemporaryDir>
#include <cstdio>
#include <filesystem>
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

QString rowIdOf(const QString& table, int i) { return QStringLiteral("%1-%2").arg(table).arg(i); }

// The change as its repository queues it: the row's wire form.
Json changeOf(const QString& table, int i, const QString& clinicId, const QString& userId) {
  const DateTime now = DateTime::now();
  const QString id = rowIdOf(table, i);
  const QString patient = rowIdOf(QStringLiteral("patients"), i / 4 * 4);
  if (table == u"patients") {
    PatientRow row;
    row.id = id;
    row.firstName = QStringLiteral("Maryam %1").arg(i);
    row.lastName = QStringLiteral("Karimi");
    row.dateOfBirth = DateTime::fromMicrosecondsSinceEpoch(qint64(400000000 + i * 86400) * 1000000, true);
    row.sex = QStringLiteral("female");
    row.phoneNumber = QStringLiteral("+98 912 %1").arg(1000000 + i);
    row.email = QStringLiteral("patient%1@mail.test").arg(i);
    row.medicalHistoryNotes = QStringLiteral("Penicillin allergy; takes metformin.");
    row.fileNumber = QString::number(10000 + i);
    row.createdBy = userId;
    row.clinicId = clinicId;
    row.createdAt = now;
    row.updatedAt = now;
    return row.toWire();
  }
  if (table == u"appointments") {
    AppointmentRow row;
    row.id = id;
    row.patientId = patient;
    row.startTime = now.add(std::chrono::hours(i % 200));
    row.endTime = row.startTime.add(std::chrono::minutes(30));
    row.operatoryId = QStringLiteral("Op %1").arg(i % 3 + 1);
    row.notes = QStringLiteral("Scaling and polishing");
    row.providerId = QStringLiteral("provider-%1").arg(i % 4);
    row.createdBy = userId;
    row.clinicId = clinicId;
    row.createdAt = now;
    row.updatedAt = now;
    return row.toWire();
  }
  if (table == u"ledger_entries") {
    LedgerEntryRow row;
    row.id = id;
    row.patientId = patient;
    row.type = QStringLiteral("charge");
    row.amount = 1250000.0 + i;
    row.date = now;
    row.description = QStringLiteral("Composite filling, tooth 36");
    row.providerId = QStringLiteral("provider-%1").arg(i % 4);
    row.clinicId = clinicId;
    row.updatedAt = now;
    Json wire = row.toWire();
    wire.erase("created_by");  // the author is the server's to keep
    return wire;
  }
  ClinicalNoteRow row;
  row.id = id;
  row.patientId = patient;
  row.date = now;
  row.subjective = QStringLiteral("Sensitivity to cold on the lower left.");
  row.objective = QStringLiteral("Caries on 36 distal; no swelling.");
  row.assessment = QStringLiteral("Reversible pulpitis.");
  row.plan = QStringLiteral("Composite filling next visit.");
  row.clinicId = clinicId;
  row.updatedAt = now;
  Json wire = row.toWire();
  wire.erase("created_by");
  return wire;
}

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

// A backend store with one clinic, seeded once; every backend of the
// benchmark starts from a copy, so they all know the same clinic and owner.
struct SeededBackend {
  QTemporaryDir dir;
  QString store = dir.filePath(QStringLiteral("standin"));
  local_backend::BackendStandIn::Account owner =
      local_backend::BackendStandIn(store).seedClinic("Lotus Dental", "owner@clinic.test", "owner-pass-1");

  QString copyInto(const QTemporaryDir& to) const {
    const QString copy = to.filePath(QStringLiteral("standin"));
    std::filesystem::copy(store.toStdString(), copy.toStdString(), std::filesystem::copy_options::recursive);
    return copy;
  }
};

// The app's store with the busy day queued through the engine's own enqueue,
// each write with its audit entries, as the repositories queue them.
struct QueuedDevice {
  QTemporaryDir dir;
  AppDatabase db;
  SyncEngine engine;

  static SyncEngineHooks hooksOf(const SeededBackend& seeded) {
    SyncEngineHooks hooks;
    hooks.clinicId = [clinic = seeded.owner.clinicId] { return clinic; };
    hooks.userId = [user = seeded.owner.userId] { return std::optional<QString>(user); };
    hooks.pushGather = std::chrono::hours(1);  // the benchmark starts the push itself
    return hooks;
  }
  QueuedDevice(const SeededBackend& seeded, BackendClient& client)
      : db([path = dir.filePath(QStringLiteral("local.db"))]() -> QCoro::Task<ConnectionSetup> {
          co_return ConnectionSetup{path, "bench-key"};
        }),
        engine(db, client, hooksOf(seeded)) {
    for (const QueuedWrite& write : busyDay()) {
      std::vector<QueuedUpsert> rows;
      for (int i : write.changes)
        rows.push_back({changeOf(write.table, i, seeded.owner.clinicId, seeded.owner.userId), rowIdOf(write.table, i)});
      wait(engine.enqueueUpserts(write.table, rows, {}));
    }
  }
  ~QueuedDevice() { wait(db.close()); }
  int queued() {
    return wait(db.run([](Connection& c) { return int(c.scalar("SELECT count(*) FROM outbox_entries").toInteger()); }));
  }
};

// One request as the push sent it.
struct SentUpsert {
  QString table;
  RestRows rows;
  bool ignoreDuplicates = false;
};

// The requests a push of the busy day sends, as the backend received them:
// a push to a backend in this process that keeps each one.
std::vector<SentUpsert> requestsOfThePush(const SeededBackend& seeded) {
  QTemporaryDir dir;
  local_backend::BackendStandIn server(seeded.copyInto(dir));
  std::vector<SentUpsert> sent;
  int others = 0;
  server.watchRequests([&](const local_backend::StandInRequest& request) {
    if (request.method != "POST" || !request.path.startsWith(u"/rest/v1/")) {
      others += request.path.startsWith(u"/rest/v1/") ? 1 : 0;
      return;
    }
    SentUpsert upsert;
    upsert.table = request.path.mid(9);
    const QString columns = request.queryValue(QStringLiteral("columns"));
    if (!columns.isEmpty()) upsert.rows.columns = columns;
    upsert.rows.text = request.body;
    upsert.ignoreDuplicates = request.header("prefer").contains("resolution=ignore-duplicates");
    sent.push_back(std::move(upsert));
  });
  if (!server.start()) qFatal("the backend did not start");
  BackendConfig config;
  config.baseUrl = server.baseUrl();
  config.anonKey = server.anonKey();
  BackendClient client(config, nullptr);
  wait(client.auth().signInWithPassword(seeded.owner.email, seeded.owner.password));
  QueuedDevice device(seeded, client);
  wait(device.engine.push());
  if (device.queued() != 0 || others != 0) qFatal("the kept push did not send every change as upserts");
  return sent;
}

// One round: the push of the queued day, and the kept requests sent straight
// through the REST client to a second backend; both are set up before either
// is timed, and which goes first alternates from round to round.
struct PushRound {
  double pushSeconds = 0;
  double replaySeconds = 0;
  int rows = 0;
};

PushRound pushRound(const SeededBackend& seeded, std::vector<SentUpsert> requests, bool replayFirst) {
  QTemporaryDir pushDir, replayDir;
  bench::StandInProcess server(seeded.copyInto(pushDir));
  BackendClient client(server.config(), nullptr);
  wait(client.auth().signInWithPassword(seeded.owner.email, seeded.owner.password));
  QueuedDevice device(seeded, client);
  PushRound round;
  round.rows = device.queued();

  bench::StandInProcess replayServer(seeded.copyInto(replayDir));
  BackendClient replayClient(replayServer.config(), nullptr);
  wait(replayClient.auth().signInWithPassword(seeded.owner.email, seeded.owner.password));

  const auto push = [&] { round.pushSeconds = bench::secondsOf([&] { wait(device.engine.push()); }); };
  const auto replay = [&] {
    round.replaySeconds = bench::secondsOf([&] {
      for (SentUpsert& request : requests) {
        UpsertOptions options;
        options.ignoreDuplicates = request.ignoreDuplicates;
        wait(replayClient.rest().upsert(request.table, std::move(request.rows), options));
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
  if (device.queued() != 0) qFatal("rows were left in the outbox");
  return round;
}

// The engine's share is what the push costs beyond sending the same requests:
// (push - replay) / push, per round, never clamped, so a slow push fails.
void pushQueuedDay() {
  const SeededBackend seeded;
  const std::vector<SentUpsert> requests = requestsOfThePush(seeded);
  std::vector<double> pushes, replays, shares;
  int rows = 0;
  for (int r = 0; r < 5; ++r) {
    const PushRound round = pushRound(seeded, requests, r % 2 == 1);
    rows = round.rows;
    pushes.push_back(round.pushSeconds);
    replays.push_back(round.replaySeconds);
    shares.push_back((round.pushSeconds - round.replaySeconds) / round.pushSeconds);
  }
  const bench::Spread push = bench::spreadOf(pushes);
  const bench::Spread share = bench::spreadOf(shares);
  std::printf("push: %d rows in %zu requests, %.0f rows/s (median); shares", rows, requests.size(), rows / push.median);
  for (double s : shares) std::printf(" %.2f", s);
  std::printf("\n");
  bench::report({QStringLiteral("push of 10,000 queued changes"), bench::millis(push),
                 bench::millis(bench::spreadOf(replays)) + QStringLiteral(" (same requests)"),
                 QStringLiteral("engine share ") + bench::ratioText(share), QStringLiteral("engine share < 0.2"),
                 share.median < 0.2});
}
QIV_BENCH_GOAL(pushQueuedDay);

// What the planning worker makes of every queued change before a batch can
// go: the day's 20,000 payloads (the changes and their audit entries, as the
// outbox holds them) read as the planner reads them (checked, their members
// found, their UTF-8 text kept to send), against the JSON library's check
// alone of the same texts, made UTF-8 the same way. The planner used to run
// that check and then walk each payload again for its members; the goal: its
// whole read under a third of the check alone.
void readQueuedPayloads() {
  const SeededBackend seeded;
  BackendClient client(BackendConfig{}, nullptr);
  QueuedDevice device(seeded, client);
  // In the order the push reads them: the audit entries after the changes.
  const QStringList payloads = wait(device.db.run([](Connection& c) {
    QStringList texts;
    c.query(QStringLiteral("SELECT payload FROM outbox_entries ORDER BY remote_table = 'audit_log', id"), {},
            [&](const ResultRow& row) { texts.append(row.text(0)); });
    return texts;
  }));
  qsizetype read = 0, checked = 0;
  const bench::Paired paired = bench::interleave(
      21,
      [&] {
        read = 0;
        for (const QString& text : payloads) read += PushPayload::read(text).has_value() ? 1 : 0;
      },
      [&] {
        checked = 0;
        for (const QString& text : payloads) {
          const QByteArray utf8 = QStringView(text).trimmed().toUtf8();
          checked += Json::accept(utf8.cbegin(), utf8.cend()) ? 1 : 0;
        }
      });
  if (read != payloads.size() || checked != payloads.size()) qFatal("a queued payload was not read as an object");
  bench::report(
      {QStringLiteral("planner's read of %1 queued payloads").arg(payloads.size()), bench::millis(paired.subject),
       bench::millis(paired.baseline) + QStringLiteral(" (the JSON library's check alone)"),
       bench::ratioText(paired.ratio), QStringLiteral("< 0.33 of the library's check"), paired.ratio.median < 0.33});
}
QIV_BENCH_GOAL(readQueuedPayloads);

}  // namespace
