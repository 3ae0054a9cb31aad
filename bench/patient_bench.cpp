// What the patient register costs where users wait for it, each against its
// floor in the same run:
// - opening the search over 50,000 patients: reading them from the encrypted
//   store, building the roster and answering one keystroke, against the
//   command matcher alone ranking the same names;
// - saving 1,000 patients at once with their outbox and audit rows and the
//   rights check, against plain inserts of the same rows in the same
//   iterations (the goal: at least a third of the plain rate).
#include "backend/backend_client.h"
#include "core/utils/command_matcher.h"
#include "data/access/permissions.h"
#include "data/local/app_database.h"
#include "data/local/connection.h"
#include "data/patients/offline_patient_repository.h"
#include "data/patients/patient_rows.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_engine.h"

#include <benchmark/benchmark.h>
#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <exception>
#include <optional>

namespace qiv::bench {
namespace {

constexpr int kRoster = 50000;
constexpr int kBulk = 1000;
const QString kQuery = QStringLiteral("کریم");

// Runs a task on the event loop until it ends; the benchmark waits on nothing else.
template <typename T>
T finish(QCoro::Task<T> task) {
  std::optional<T> result;
  std::exception_ptr error;
  bool done = false;
  QEventLoop loop;
  auto drive = [](QCoro::Task<T> t, std::optional<T>& out, std::exception_ptr& failure, bool& finished,
                  QEventLoop& l) -> QCoro::Task<> {
    try {
      out.emplace(co_await std::move(t));
    } catch (...) {
      failure = std::current_exception();
    }
    finished = true;
    l.quit();
  };
  auto running = drive(std::move(task), result, error, done, loop);
  if (!done) loop.exec();
  if (error) std::rethrow_exception(error);
  return std::move(*result);
}

void finish(QCoro::Task<> task) {
  finish([](QCoro::Task<> t) -> QCoro::Task<bool> {
    co_await std::move(t);
    co_return true;
  }(std::move(task)));
}

Patient patientAt(int i, const QString& prefix) {
  static const QStringList firstFa{QStringLiteral("علی"),  QStringLiteral("محمد\u200cرضا"), QStringLiteral("فاطمه"),
                                   QStringLiteral("زهرا"), QStringLiteral("كريم"),          QStringLiteral("مریم")};
  static const QStringList lastFa{QStringLiteral("کریمی"), QStringLiteral("حسینی"), QStringLiteral("رضایی"),
                                  QStringLiteral("موسوی"), QStringLiteral("احمدی\u200cنژاد")};
  static const QStringList firstEn{QStringLiteral("Sara"), QStringLiteral("John"), QStringLiteral("Reza")};
  static const QStringList lastEn{QStringLiteral("Miller"), QStringLiteral("Karimi"), QStringLiteral("Nguyen")};
  Patient p;
  p.id = prefix + QString::number(i);
  const bool fa = i % 3 != 2;
  p.firstName = fa ? firstFa[i % firstFa.size()] : firstEn[i % firstEn.size()];
  p.lastName = (fa ? lastFa[(i / 7) % lastFa.size()] : lastEn[(i / 5) % lastEn.size()]) + u' ' + QString::number(i);
  p.phoneNumber = QStringLiteral("0912%1").arg(i, 7, 10, QLatin1Char('0'));
  p.fileNumber = QString::number(i + 1);
  p.dateOfBirth = DateTime::local(1960 + i % 50, 1 + i % 12, 1 + i % 28);
  p.email = i % 4 ? std::nullopt : std::optional<QString>(QStringLiteral("p%1@clinic.example").arg(i));
  p.createdAt = DateTime::fromMillisecondsSinceEpoch(1734400000000);
  return p;
}

// One device: an encrypted store, the signed-in owner, a sync engine that never sends.
struct Device {
  QTemporaryDir dir;
  std::unique_ptr<AppDatabase> db;
  ClinicSession session;
  std::unique_ptr<Permissions> permissions;
  std::unique_ptr<BackendClient> client;
  std::unique_ptr<SyncEngine> engine;
  std::unique_ptr<OfflinePatientRepository> patients;

  Device() {
    const QString path = dir.filePath(QStringLiteral("bench.db"));
    db = std::make_unique<AppDatabase>([path]() -> QCoro::Task<ConnectionSetup> {
      co_return ConnectionSetup{path, QByteArrayLiteral("bench-only-key")};
    });
    session.clinicId = QStringLiteral("clinic-bench");
    session.userId = QStringLiteral("user-bench");
    session.role = UserRole::owner;
    session.status = MemberStatus::active;
    session.scopeKnown = true;
    permissions = std::make_unique<Permissions>(session);
    BackendConfig config;
    config.baseUrl = QStringLiteral("http://127.0.0.1:9");
    config.anonKey = QStringLiteral("bench");
    client = std::make_unique<BackendClient>(config, nullptr);
    SyncEngineHooks hooks;
    hooks.clinicId = [this] { return session.clinicId; };
    hooks.userId = [this] { return session.userId; };
    hooks.pushGather = std::chrono::hours(1);
    engine = std::make_unique<SyncEngine>(*db, *client, hooks);
    patients = std::make_unique<OfflinePatientRepository>(*db, *engine, session, *permissions);
  }

  template <typename F>
  auto run(F work) {
    return finish(db->run(std::move(work)));
  }
};

Device& device() {
  static Device d;
  return d;
}

// The register of 50,000 patients, written once.
void fillRoster() {
  static bool filled = false;
  if (filled) return;
  filled = true;
  Device& d = device();
  const PatientWrite write{d.session.clinicId, d.session.userId};
  std::vector<PatientsCompanion> rows;
  for (int i = 0; i < kRoster; ++i)
    rows.push_back(write.authored(write.companion(patientAt(i, QStringLiteral("r-")), DateTime::now())));
  d.run([rows](Connection& c) {
    c.transaction([&rows](Connection& t) {
      for (const auto& row : rows) t.insert(row);
    });
  });
}

QStringList rosterNames() {
  QStringList names;
  for (int i = 0; i < kRoster; ++i) {
    const Patient p = patientAt(i, QStringLiteral("r-"));
    names.append(p.firstName + u' ' + p.lastName);
  }
  return names;
}

// From the store to the first page of one keystroke.
void BM_RosterFromStoreAndKeystroke(benchmark::State& state) {
  fillRoster();
  Device& d = device();
  for (auto _ : state) {
    const QList<Patient> all = finish(d.patients->getAllPatients());
    const PatientRoster roster(all);
    const QList<Patient> page = roster.search(kQuery, 50);
    benchmark::DoNotOptimize(page.size());
  }
  state.SetItemsProcessed(state.iterations() * kRoster);
}
BENCHMARK(BM_RosterFromStoreAndKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime();

// A keystroke on a roster already built: memory only.
void BM_RosterKeystroke(benchmark::State& state) {
  fillRoster();
  const PatientRoster roster(finish(device().patients->getAllPatients()));
  const QStringList queries{QStringLiteral("ک"), QStringLiteral("کر"), QStringLiteral("کریم"), QStringLiteral("0912")};
  int i = 0;
  for (auto _ : state) {
    const QList<Patient> page = roster.search(queries[i++ % queries.size()], 50);
    benchmark::DoNotOptimize(page.size());
  }
}
BENCHMARK(BM_RosterKeystroke)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The floor: the command matcher ranking the same 50,000 names for the same keystroke.
void BM_MatcherAloneKeystroke(benchmark::State& state) {
  struct Entry {
    QString id;
    QStringList texts;
  };
  const QStringList names = rosterNames();
  QList<Entry> entries;
  for (int i = 0; i < names.size(); ++i) entries.append({QString::number(i), {names[i]}});
  for (auto _ : state) {
    const QList<Entry> page = CommandMatcher::rankFirst(
        entries, kQuery, [](const Entry& e) -> const QStringList& { return e.texts; },
        [](const Entry& e) -> const QString& { return e.id; }, QStringList(), 50);
    benchmark::DoNotOptimize(page.size());
  }
  state.SetItemsProcessed(state.iterations() * kRoster);
}
BENCHMARK(BM_MatcherAloneKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime();

// 1,000 new patients through the repository (rows, outbox and audit entries,
// one transaction) against plain inserts of the same rows in one transaction.
// Each iteration runs both, one after the other, so that both meet the same
// load of the machine; the counters are the two rates and the goal's figure,
// the bulk rate over the plain rate (the median of the iterations).
void BM_BulkSaveAgainstRawInserts(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  Device& d = device();
  const PatientWrite write{d.session.clinicId, d.session.userId};
  // Every run of the benchmark writes new rows: the library calls it more than once.
  static int round = 0;
  // Processor time of the whole process (both threads) as well: on a loaded
  // machine it moves less than the wall clock.
  const auto cpuNow = [] { return double(std::clock()) / CLOCKS_PER_SEC; };
  std::vector<double> bulkSeconds, rawSeconds, ratios, cpuRatios;
  for (auto _ : state) {
    const QString tag = QString::number(round++);
    QList<Patient> batch;
    const auto bulkStart = Clock::now();
    const double bulkCpu = cpuNow();
    for (int i = 0; i < kBulk; ++i) batch.append(patientAt(i, QStringLiteral("bulk-%1-").arg(tag)));
    finish(d.patients->savePatients(batch));
    const std::chrono::duration<double> bulk = Clock::now() - bulkStart;
    const double bulkCpuSeconds = cpuNow() - bulkCpu;

    const auto rawStart = Clock::now();
    const double rawCpu = cpuNow();
    std::vector<PatientsCompanion> rows;
    rows.reserve(kBulk);
    for (int i = 0; i < kBulk; ++i)
      rows.push_back(
          write.authored(write.companion(patientAt(i, QStringLiteral("raw-%1-").arg(tag)), DateTime::now())));
    d.run([rows = std::move(rows)](Connection& c) {
      c.transaction([&rows](Connection& t) {
        for (const auto& row : rows) t.insert(row);
      });
      return 0;
    });
    const std::chrono::duration<double> raw = Clock::now() - rawStart;
    cpuRatios.push_back((cpuNow() - rawCpu) / bulkCpuSeconds);
    bulkSeconds.push_back(bulk.count());
    rawSeconds.push_back(raw.count());
    ratios.push_back(raw.count() / bulk.count());
  }
  const auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  };
  state.counters["bulk_per_s"] = kBulk / median(bulkSeconds);
  state.counters["raw_per_s"] = kBulk / median(rawSeconds);
  state.counters["bulk_over_raw"] = median(ratios);
  state.counters["bulk_over_raw_cpu"] = median(cpuRatios);
  state.counters["outbox_rows"] = double(
      d.run([](Connection& c) { return c.scalar(QStringLiteral("SELECT COUNT(*) FROM outbox_entries")).toInteger(); }));
}
BENCHMARK(BM_BulkSaveAgainstRawInserts)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5);

}  // namespace
}  // namespace qiv::bench
