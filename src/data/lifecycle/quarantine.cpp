/*
 * Keeps work that exists only on the device when it changes clinic: JSON lines go into one
 * encrypted database per clinic folder, and never-uploaded files are moved into the same folder.
 * keepUnsentChanges and quarantinePending group their lines by clinic and hand them to append,
 * which gets the key from storeKey, opens the store, writes and closes it again. They differ in
 * how they fail: an unsent change that cannot be kept raises an error, which stops the wipe before
 * the clear, while a file that cannot be moved stays pending and its root is reported as held.
 */
#include "data/lifecycle/quarantine.h"

#include "core/security/secure_storage.h"
#include "core/utils/app_logger.h"
#include "core/utils/json.h"
#include "data/lifecycle/device_only_files.h"
#include "data/lifecycle/local_data_wipe_run.h"
#include "data/local/connection.h"
#include "data/local/database.h"
#include "data/local/table.h"
#include "domain/entities/app_file_folders.h"

#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace qiv {

// One column list feeds both the declaration and the definition of the table, so the two cannot
// drift apart. The auto-increment id gives the append order that readLines sorts by.
#define QIV_QUARANTINE_LINES(C)               \
  C(qint64, id, "id", col.autoIncrementKey()) \
  C(QString, file, "file", col)               \
  C(QString, line, "line", col)
QIV_DECLARE_TABLE(QuarantineLinesTable, "quarantine_lines", QuarantineLine, QuarantineLinesCompanion,
                  QIV_QUARANTINE_LINES)
QIV_DEFINE_TABLE(QuarantineLinesTable, QIV_QUARANTINE_LINES)

namespace {

const Schema& quarantineSchema() {
  static const Schema schema{.version = 1, .tables = {&QuarantineLinesTable::info()}, .indexes = {}, .steps = {}};
  return schema;
}

Database::Opener storeOpener(QString path, QByteArray key) {
  return [path, key]() -> QCoro::Task<ConnectionSetup> { co_return ConnectionSetup{path, key}; };
}

}  // namespace

// Path separators and dots are replaced too, so an id cannot lead out of the quarantine folder:
// "../x 1" becomes "___x_1".
QString Quarantine::safeClinic(const QString& clinicId) {
  static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9_-]"));
  return QString(clinicId).replace(unsafe, QStringLiteral("_"));
}

QString Quarantine::folderOf(const QString& supportFolder, const QString& clinicId) {
  return QDir(supportFolder).filePath(QStringLiteral("quarantine/") + safeClinic(clinicId));
}

// The sweep journal stores its times in this form as well, and sweepSetAside compares them for
// equality after reading them back, so a coarser format would break that match.
QString Quarantine::timeText(const DateTime& time) { return time.toUtc().toIso8601String(); }

QCoro::Task<QByteArray> Quarantine::storeKey() {
  // Two first appends that each minted a key would store two keys, the later
  // replacing the earlier, and the store written under the earlier could no
  // longer be read. One read-or-mint runs at a time; a caller that comes
  // meanwhile waits for it and then reads the key it stored.
  while (keyGate_ && !keyGate_->done) {
    // The local copy keeps the gate alive while this caller waits, even after another caller has
    // replaced keyGate_. The check is a loop because several waiters can wake from one gate: the
    // first installs a new gate and the others wait again.
    const std::shared_ptr<WipeStepGate> running = keyGate_;
    co_await qCoro(running.get(), &WipeStepGate::finished);
  }
  const auto gate = std::make_shared<WipeStepGate>();
  keyGate_ = gate;
  // Opens the gate however this ends, a failure included.
  const std::unique_ptr<WipeStepGate, void (*)(WipeStepGate*)> opens(gate.get(), [](WipeStepGate* g) { g->finish(); });
  std::optional<QString> stored = co_await secrets_.read(kKeyName);
  // A key is 32 random bytes, filled as 8 words of 32 bits and stored as 64 hex digits. A stored
  // value of another length counts as missing and is replaced.
  if (!stored || stored->size() != 64) {
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), 8);
    const QString hex = QString::fromLatin1(bytes.toHex());
    co_await secrets_.write(kKeyName, hex);
    stored = hex;
  }
  // A raw 256-bit key: no passphrase derivation on every append.
  co_return QByteArrayLiteral("x'") + stored->toLatin1() + QByteArrayLiteral("'");
}

QCoro::Task<> Quarantine::append(QString clinicFolder, QString file, QStringList lines) {
  if (lines.isEmpty()) co_return;
  if (!QDir().mkpath(clinicFolder)) throw std::runtime_error("the quarantine folder could not be created");
  const QByteArray key = co_await storeKey();
  const QString path = QDir(clinicFolder).filePath(kStoreFile);
  // The second round exists for one case: the first failed although a store file was there. That
  // file is renamed and the second round starts a new one. A failure with no file present, or in
  // the second round, goes to the caller.
  for (int attempt = 0; attempt < 2; ++attempt) {
    Database store(storeOpener(path, key), quarantineSchema());
    // The error is carried out of the handler because C++ allows no co_await inside a catch block,
    // and the store must be closed on failure too, before its file is renamed.
    std::exception_ptr error;
    try {
      co_await store.transaction([file, lines](Connection& c) {
        for (const QString& line : lines) {
          QuarantineLinesCompanion row;
          row.file = file;
          row.line = line;
          c.insert(row);
        }
      });
    } catch (...) {
      error = std::current_exception();
    }
    co_await store.close();
    if (!error) co_return;
    if (attempt > 0 || !QFileInfo::exists(path)) std::rethrow_exception(error);
    // A store written under a key this device no longer has: keep it aside
    // (it cannot be read, but nothing is thrown away) and start a new one.
    const QString aside = path + QStringLiteral(".unreadable-") + QString::number(QDateTime::currentMSecsSinceEpoch());
    if (!QFile::rename(path, aside)) std::rethrow_exception(error);
    AppLogger::warning(QStringLiteral("LocalData"), QStringLiteral("quarantine store unreadable; kept aside"));
  }
}

QCoro::Task<QStringList> Quarantine::readLines(QString supportFolder, QString clinicId, QString file) {
  const QString path = QDir(folderOf(supportFolder, clinicId)).filePath(kStoreFile);
  // Checked before the key is fetched, so reading a clinic without a quarantine neither mints a
  // key nor creates an empty store.
  if (!QFileInfo::exists(path)) co_return QStringList();
  const QByteArray key = co_await storeKey();
  Database store(storeOpener(path, key), quarantineSchema());
  std::exception_ptr error;
  QStringList lines;
  try {
    lines = co_await store.run([file](Connection& c) {
      QStringList out;
      for (const auto& row : c.selectRows<QuarantineLinesTable>(QStringLiteral("WHERE file = ? ORDER BY id"), {file}))
        out.append(row.line);
      return out;
    });
  } catch (...) {
    error = std::current_exception();
  }
  co_await store.close();
  if (error) std::rethrow_exception(error);
  co_return lines;
}

QCoro::Task<> Quarantine::keepUnsentChanges(QString supportFolder, std::vector<OutboxRecord> rows, QString oldClinicId,
                                            DateTime wipeTime) {
  // QHash has no stable order, so `order` remembers the clinics as they first appear. With old
  // clinic A and payloads naming B, nothing, B, the order is B, A; B's store gets two lines and
  // A's gets one.
  QStringList order;
  QHash<QString, QStringList> groups;
  for (const OutboxRecord& row : rows) {
    const QString clinic = LocalDataWipe::payloadClinic(row.payload).value_or(oldClinicId);
    if (!groups.contains(clinic)) order.append(clinic);
    Json line = Json::object();
    line["table"] = row.remoteTable;
    line["row_id"] = row.rowId;
    line["operation"] = row.operation;
    line["payload"] = row.payload ? Json(*row.payload) : Json(nullptr);
    line["created_at"] = timeText(row.createdAt);
    line["attempts"] = row.attempts;
    line["last_error"] = row.lastError ? Json(*row.lastError) : Json(nullptr);
    line["kept_at"] = timeText(wipeTime);
    groups[clinic].append(toJsonText(line));
  }
  for (const QString& clinic : order) {
    const QString folder = folderOf(supportFolder, clinic);
    const QStringList lines = groups.value(clinic);
    // The first failure leaves the remaining clinics unwritten and reaches the wipe, which then
    // does not clear the tables.
    co_await append(folder, kOutboxFile, lines);
  }
}

// Each pending record ends in one of two ways. `done` means the file was moved, is gone, or lies
// in no file root, and its record is dropped; `held` means the file stays, its record waits for a
// later pass, and the caller must not rename its root.
QCoro::Task<Quarantine::PendingResult> Quarantine::quarantinePending(QString supportFolder, Preferences& prefs,
                                                                     QSet<QString> referencedPaths, DateTime wipeTime,
                                                                     std::function<bool()> stop) {
  PendingResult result;
  QSet<QString> done;
  QStringList folderOrder;
  QHash<QString, QStringList> manifest;
  const QString support = AppFileFolders::resolvedPath(supportFolder);
  for (const LocalFileRecord& record : DeviceOnlyFiles::pendingDeviceOnly(prefs)) {
    const auto root = AppFileFolders::rootOf(supportFolder, record.path);
    if (!root) {
      done.insert(record.path);
      continue;
    }
    // A path that remaining rows still name must keep its place. Once `stop` returns true, the
    // records not yet handled are held in the same way, which ends the pass quickly without losing
    // track of them.
    if (referencedPaths.contains(record.path) || (stop && stop())) {
      result.held.insert(*root);
      continue;
    }
    try {
      const QFileInfo source(record.path);
      if (!source.exists()) {
        done.insert(record.path);
        continue;
      }
      // The file's place relative to the support folder, from its resolved
      // path: the containment check above saw the same path.
      const QString resolved = AppFileFolders::resolvedPath(record.path);
      // With support folder /s, clinic c1 and the file /s/img/a.png, the relative path is
      // img/a.png and the destination /s/quarantine/c1/img/a.png.
      const QString relative = QDir(support).relativeFilePath(resolved);
      const QString clinicFolder = folderOf(supportFolder, record.clinicId);
      QString destination = QDir(clinicFolder).filePath(relative);
      const QFileInfo target(destination);
      if (!QDir().mkpath(target.path())) throw std::runtime_error("no quarantine folder");
      // A name already taken gets the wipe time in front, such as 1714552200000_a.png. If that is
      // taken as well, QFile::rename refuses to overwrite, and the file is held.
      if (target.exists())
        destination =
            QDir(target.path()).filePath(QString::number(wipeTime.millisecondsSinceEpoch()) + u'_' + target.fileName());
      if (!QFile::rename(resolved, destination)) throw std::runtime_error("move failed");
      done.insert(record.path);
      ++result.moved;
      Json line = Json::object();
      line["table"] = record.table;
      line["id"] = record.id;
      line["patient_id"] = record.patientId;
      line["file"] = QDir::toNativeSeparators(QDir(clinicFolder).relativeFilePath(destination));
      if (record.url) line["url"] = *record.url;
      line["moved_at"] = timeText(wipeTime);
      if (!manifest.contains(clinicFolder)) folderOrder.append(clinicFolder);
      manifest[clinicFolder].append(toJsonText(line));
    } catch (...) {
      // Covers a failed folder creation or move: the record is not in `done`, so a later pass
      // tries again.
      result.held.insert(*root);
    }
  }
  // Written after the loop so that each clinic's store is opened once per pass, not once per file.
  for (const QString& folder : folderOrder) {
    try {
      const QStringList lines = manifest.value(folder);
      co_await append(folder, kManifestFile, lines);
    } catch (...) {
      // The moved files stay in the quarantine all the same.
    }
  }
  if (!done.isEmpty()) {
    try {
      // Filters the list as it is stored now instead of writing back the one read at the start,
      // since records may have been added while the appends were awaited.
      DeviceOnlyFiles::updatePending(prefs, [&done](std::vector<LocalFileRecord> stored) {
        std::erase_if(stored, [&done](const LocalFileRecord& r) { return done.contains(r.path); });
        return stored;
      });
    } catch (...) {
      // The records wait for the next pass.
    }
  }
  co_return result;
}

}  // namespace qiv
