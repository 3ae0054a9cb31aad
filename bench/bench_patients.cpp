/*
 * Makes the data and the device that benchmarks run on. BenchDevice opens a database file in its
 * own directory, fills in an owner's session, and builds the client, sync engine and patient
 * repository on top of them. The fill methods derive their rows from running indexes and insert
 * them through run in a single transaction, so data of the same shape comes back on each run. Ids
 * are built from prefixes and indexes, and that is how visits and plans find their patients.
 */
#include "bench_patients.h"

#include "data/local/connection.h"
#include "data/local/tables/appointments_table.h"
#include "data/local/tables/treatment_plan_items_table.h"
#include "data/local/tables/treatment_plans_table.h"
#include "data/patients/patient_rows.h"

#include <benchmark/benchmark.h>
#include <QStringList>

namespace qiv::bench {

// Two of every three patients get Persian names. Patient 8 has 8 % 3 == 2, so an English one
// ending in "Karimi 8", with phone 09120000008, file number 9 and, as 8 divides by 4, an email.
Patient benchPatientAt(int i, const QString& idPrefix) {
  // One name is spelled with the Arabic kaf and yeh where others use the Persian letters, and some
  // hold a zero-width non-joiner, so text matching meets these variants.
  static const QStringList firstFa{QStringLiteral("علی"),  QStringLiteral("محمد\u200cرضا"), QStringLiteral("فاطمه"),
                                   QStringLiteral("زهرا"), QStringLiteral("كريم"),          QStringLiteral("مریم")};
  static const QStringList lastFa{QStringLiteral("کریمی"), QStringLiteral("حسینی"), QStringLiteral("رضایی"),
                                  QStringLiteral("موسوی"), QStringLiteral("احمدی\u200cنژاد")};
  static const QStringList firstEn{QStringLiteral("Sara"), QStringLiteral("John"), QStringLiteral("Reza")};
  static const QStringList lastEn{QStringLiteral("Miller"), QStringLiteral("Karimi"), QStringLiteral("Nguyen")};
  Patient p;
  p.id = idPrefix + QString::number(i);
  const bool fa = i % 3 != 2;
  p.firstName = fa ? firstFa[i % firstFa.size()] : firstEn[i % firstEn.size()];
  // The index makes each full name distinct; dividing it by 7 or 5 first lets the surname change
  // at another pace than the first name.
  p.lastName = (fa ? lastFa[(i / 7) % lastFa.size()] : lastEn[(i / 5) % lastEn.size()]) + u' ' + QString::number(i);
  p.phoneNumber = QStringLiteral("0912%1").arg(i, 7, 10, QLatin1Char('0'));
  p.fileNumber = QString::number(i + 1);
  // Days stop at 28, so each is valid in any month.
  p.dateOfBirth = DateTime::local(1960 + i % 50, 1 + i % 12, 1 + i % 28);
  p.email = i % 4 ? std::nullopt : std::optional<QString>(QStringLiteral("p%1@clinic.example").arg(i));
  p.status = i % 11 == 0 ? QStringLiteral("archived") : QStringLiteral("active");
  p.createdAt = DateTime::fromMillisecondsSinceEpoch(1734400000000);
  return p;
}

BenchDevice::BenchDevice() {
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
  // The hooks read the session when called, so a later change to it is seen. They hold `this`, so
  // the device must stay in place while the engine can call them.
  hooks.clinicId = [this] { return session.clinicId; };
  hooks.userId = [this] { return session.userId; };
  hooks.pushGather = std::chrono::hours(1);
  engine = std::make_unique<SyncEngine>(*db, *client, hooks);
  patients = std::make_unique<OfflinePatientRepository>(*db, *engine, session, *permissions);
}

BenchDevice::~BenchDevice() = default;

void BenchDevice::stop() {
  if (stopped_) return;
  // Set before the dispose task runs, so a second call, even one made meanwhile, returns at once.
  stopped_ = true;
  runTask(engine->dispose());
}

void BenchDevice::clearOutbox() {
  run([](Connection& c) {
    c.execute(QStringLiteral("DELETE FROM outbox_entries WHERE id > 0"));
    return 0;
  });
}

// Ids run from r-0 to r-(count - 1), which other benchmarks rely on when they name patients;
// filling the same device twice would repeat them.
void BenchDevice::fillRoster(int count) {
  const PatientWrite write{session.clinicId, session.userId};
  std::vector<PatientsCompanion> rows;
  rows.reserve(size_t(count));
  for (int i = 0; i < count; ++i)
    rows.push_back(write.authored(write.companion(benchPatientAt(i, QStringLiteral("r-")), DateTime::now())));
  run([rows = std::move(rows)](Connection& c) {
    // One commit covers all the rows instead of one for each insert.
    c.transaction([&rows](Connection& t) {
      for (const auto& row : rows) t.insert(row);
    });
    return 0;
  });
}

// Needs at least one chair, since only added rows end the loop. Ten chairs give 240 visits a day,
// so 60,000 visits take 250 open days.
void BenchDevice::fillVisitYear(int visits, int chairs, const DateTime& from, const QString& patientPrefix) {
  using namespace std::chrono_literals;
  std::vector<AppointmentsCompanion> rows;
  rows.reserve(size_t(visits));
  int serial = 0;
  for (DateTime day = from; int(rows.size()) < visits; day = day.add(24h)) {
    if (day.weekday() == 5) continue;
    for (int c = 0; c < chairs; ++c) {
      DateTime at = DateTime::local(day.year(), day.month(), day.day(), 8);
      for (int v = 0; v < 24; ++v, ++serial) {
        // Lengths cycle through 30, 45 and 60 minutes, back to back. A chair's 24 visits fill 18
        // hours, from 8:00 to 2:00 the next day, without overlapping.
        const DateTime end = at.add(std::chrono::minutes(30 + 15 * (serial % 3)));
        auto row = AppointmentsCompanion::insert(QStringLiteral("v%1").arg(serial),
                                                 patientPrefix + QString::number(serial % 4000), at, end,
                                                 QStringLiteral("Op %1").arg(c + 1), session.clinicId, at, at);
        row.providerId = QStringLiteral("d%1").arg(c % 4);
        rows.push_back(row);
        at = end;
      }
    }
  }
  // Days are built whole and the surplus cut: 1,000 visits on ten chairs build 1,200 rows in five
  // days and drop the last 200.
  rows.resize(size_t(visits));
  run([rows = std::move(rows)](Connection& c) {
    c.transaction([&rows](Connection& t) {
      for (const auto& row : rows) t.insert(row);
    });
    return 0;
  });
}

// Plan and line ids come from `prefix` alone, not the patient, so each call on a device needs its
// own prefix.
void BenchDevice::fillTreatmentPlans(const QString& patientId, const QString& prefix, int plans, int lines,
                                     bool mixed) {
  const QString clinic = session.clinicId;
  run([=](Connection& c) {
    c.transaction([&](Connection& t) {
      const DateTime day = DateTime::utc(2024, 1, 1);
      for (int p = 0; p < plans; ++p) {
        const QString planId = QStringLiteral("%1-%2").arg(prefix).arg(p);
        TreatmentPlansCompanion plan =
            TreatmentPlansCompanion::insert(planId, patientId, day.add(std::chrono::hours(24 * p)), day, clinic, day);
        // Equals the sum of the line fees below, 1000 each: 12 lines make 12,000.
        plan.totalEstimate = 1000.0 * lines;
        t.insert(plan);
        for (int l = 0; l < lines; ++l) {
          TreatmentPlanItemsCompanion line = TreatmentPlanItemsCompanion::insert(
              QStringLiteral("%1-l%2").arg(planId).arg(l), planId, QStringLiteral("D2391"),
              QStringLiteral("Composite filling — one surface"), clinic, day);
          line.fee = 1000.0;
          line.sequenceOrder = l;
          line.toothNumber = 11 + l % 8;
          if (mixed) {
            line.visitNumber = 1 + l % 3;
            if (l % 5 == 0) line.status = QStringLiteral("Completed");
            if (l % 7 == 0) line.acceptance = QStringLiteral("Accepted");
          }
          t.insert(line);
        }
      }
    });
    return 0;
  });
}

// Touches each column of each row, so the compiler cannot drop the reads, and returns the row
// count. The SQL gets no bound values.
int BenchDevice::plainRead(const QString& sql) {
  return run([sql](Connection& c) {
    int n = 0;
    c.query(sql, {}, [&n](const ResultRow& r) {
      for (int i = 0; i < r.columnCount(); ++i) benchmark::DoNotOptimize(r.value(i));
      ++n;
    });
    return n;
  });
}

}  // namespace qiv::bench
