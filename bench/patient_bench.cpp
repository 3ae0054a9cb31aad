// What the patient register costs where users wait for it, each against a
// baseline doing the same store work without the code under test,
// interleaved in one process:
// - the patient list's first answer over 50,000 patients: the page the
//   route opens, built with its state holder over the real repositories,
//   until its list holds every listed patient and is drawn. The baseline
//   reads the same columns of the same rows with a plain statement into
//   plain values, which any screen listing them must at least do. Goal:
//   under 1 s on two cores (the list must be drawn within 2 s of signing
//   in, and reading is most of it).
// - saving 1,000 patients at once through the repository (rows, outbox and
//   audit entries, the rights check, one transaction) against plain inserts,
//   in one transaction, of the rows that save leaves in the store: each
//   patient's row, its outbox entry, its audit entry and that entry's outbox
//   entry, made ready before the clock starts. Goal: at least a third of the
//   plain rate.
#include "bench_goal.h"
#include "bench_patients.h"
#include "data/local/connection.h"
#include "data/local/tables/outbox_entries_table.h"
#include "data/local/tables/patients_table.h"
#include "data/patients/offline_patient_tag_repository.h"
#include "data/patients/patient_rows.h"
#include "data/sync/audit_note.h"
#include "data/sync/sync_clock.h"
#include "presentation/features/patients/patient_list_page.h"
#include "uikit/lists/record_list_view.h"

#include <sqlite3.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <variant>

namespace qiv::bench {
namespace {

constexpr int kRoster = 50000;
constexpr int kBulk = 1000;

// Every column the list's rows are read with, as plain values.
using PlainValue = std::variant<std::monostate, qint64, QString>;

std::vector<std::vector<PlainValue>> plainRead(Connection& c) {
  QStringList names;
  for (const auto& col : PatientsTable::info().columns()) names << quoteIdentifier(col.name());
  const QByteArray sql = ("SELECT " + names.join(", ") + " FROM patients WHERE deleted = 0").toUtf8();
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(c.handle(), sql.constData(), -1, &s, nullptr);
  const int columns = sqlite3_column_count(s);
  std::vector<std::vector<PlainValue>> rows;
  while (sqlite3_step(s) == SQLITE_ROW) {
    std::vector<PlainValue> row(static_cast<size_t>(columns));
    for (int i = 0; i < columns; ++i) {
      switch (sqlite3_column_type(s, i)) {
        case SQLITE_NULL: break;
        case SQLITE_INTEGER: row[size_t(i)] = qint64(sqlite3_column_int64(s, i)); break;
        default:
          row[size_t(i)] =
              QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, i)), sqlite3_column_bytes(s, i));
      }
    }
    rows.push_back(std::move(row));
  }
  sqlite3_finalize(s);
  return rows;
}

void listFirstAnswer() {
  BenchDevice device;
  device.fillRoster(kRoster);
  OfflinePatientTagRepository tags(*device.db, *device.engine, device.session, *device.permissions);
  // The "All" segment lists every patient not archived (every eleventh is).
  const int listed = kRoster - (kRoster + 10) / 11;
  // Leaving the page is not part of the wait: it goes between turns.
  std::unique_ptr<PatientListPage> shown;
  const Paired paired = interleave(
      7,
      [&] {
        PatientListSources sources;
        sources.database = device.db.get();
        shown = std::make_unique<PatientListPage>(
            new PatientListBloc(QString(), *device.patients, tags, std::move(sources)));
        PatientListPage& page = *shown;
        page.resize(1280, 800);
        page.show();
        QElapsedTimer waited;
        waited.start();
        while (page.model().rowCount() != listed || !page.list()->isVisible()) {
          if (waited.elapsed() > 120000) qFatal("the patient list never showed its patients");
          QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        // Drawn once, as the first frame of the list is.
        if (page.grab().isNull()) qFatal("the patient list drew nothing");
      },
      [&] {
        if (device.run([](Connection& c) { return plainRead(c); }).size() != size_t(kRoster))
          qFatal("the plain read missed rows");
      },
      [&] { shown.reset(); });
  report({QStringLiteral("patient list first answer, 50,000 patients"), millis(paired.subject), millis(paired.baseline),
          ratioText(paired.ratio), QStringLiteral("< 1 s on two cores"), paired.subject.median < 1.0});
}
QIV_BENCH_GOAL(listFirstAnswer);

// What the store holds after a bulk save of one batch: each patient's row,
// its outbox entry, its audit entry and the audit entry's own outbox entry.
struct SavedRows {
  std::vector<PatientsCompanion> patients;
  std::vector<AuditLogRow> audits;
  std::vector<OutboxEntriesCompanion> outbox;
};

// The rows the repository writes for `batch`, worked out before the clock
// starts: the baseline only stores them.
SavedRows savedRowsOf(const QList<Patient>& batch, const ClinicSession& session) {
  const PatientWrite write{session.clinicId, session.userId};
  const DateTime now = SyncClock::now();
  const DateTime queuedAt = now.truncatedToSeconds();
  SavedRows rows;
  for (const Patient& p : batch) {
    rows.patients.push_back(write.authored(write.companion(p, now)));
    const Json payload = write.payload(p, now, true, true);
    AuditWrite audit = makeAuditEntry(QStringLiteral("patients"), p.id, auditOperationFor(payload), payload,
                                      session.userId, session.clinicId, now);
    rows.outbox.push_back(OutboxEntriesCompanion::insert(QStringLiteral("patients"), p.id, QStringLiteral("upsert"),
                                                         queuedAt, toJsonText(payload)));
    rows.outbox.push_back(OutboxEntriesCompanion::insert(
        QStringLiteral("audit_log"), audit.id, QStringLiteral("upsert"), queuedAt, toJsonText(audit.wirePayload())));
    rows.audits.push_back(audit.row());
  }
  return rows;
}

QList<Patient> bulkBatch(const QString& prefix) {
  QList<Patient> batch;
  batch.reserve(kBulk);
  for (int i = 0; i < kBulk; ++i) batch.append(benchPatientAt(i, prefix));
  return batch;
}

void bulkSave() {
  BenchDevice device;
  // Each pair saves fresh patients; the batches are made between pairs, as
  // the import has its patients read before it saves them.
  int round = 0;
  QList<Patient> batch;
  SavedRows plain;
  const auto prepare = [&] {
    batch = bulkBatch(QStringLiteral("bulk-%1-").arg(round));
    plain = savedRowsOf(bulkBatch(QStringLiteral("raw-%1-").arg(round)), device.session);
    ++round;
  };
  prepare();
  int pairs = 0;
  const Paired paired = interleave(
      15, [&] { runTask(device.patients->savePatients(batch)); },
      [&] {
        ++pairs;
        device.run([&plain](Connection& c) {
          c.transaction([&plain](Connection& t) {
            for (const auto& row : plain.patients) t.insert(row);
            for (const auto& row : plain.outbox) t.insert(row);
            for (const auto& row : plain.audits) t.insert(row);
          });
          return 0;
        });
      },
      prepare);
  // Both sides leave the same rows: as many patients, audit entries and
  // outbox entries (two a patient) each.
  const auto count = [&device](const char* table) {
    return device.run([table](Connection& c) {
      return c.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table)).toInteger();
    });
  };
  const qint64 saved = 2 * kBulk * pairs;
  if (count("patients") != saved || count("audit_log") != saved || count("outbox_entries") != 2 * saved)
    qFatal("a side of the bulk save wrote other rows than the other");
  // The rate of the repository over the plain rate is the inverse of the time ratio.
  const Spread rate{1 / paired.ratio.max, 1 / paired.ratio.median, 1 / paired.ratio.min};
  report({QStringLiteral("bulk save of 1,000 patients"), millis(paired.subject), millis(paired.baseline),
          ratioText(rate) + QStringLiteral(" of the plain rate"), QStringLiteral(">= 0.33 of the plain rate"),
          rate.median >= 0.33});
}
QIV_BENCH_GOAL(bulkSave);

}  // namespace
}  // namespace qiv::bench
