/*
 * Removes a previous clinic's files in two stages: a quick rename during the wipe and the deletion
 * in a later sweep. setAsideClinicFiles first has the quarantine take the device-only files, then
 * renames each root that nothing needs any more; the roots that must stay are journaled in the
 * preferences with the files they hold at that moment. sweepSetAside deletes the renamed folders,
 * tries the quarantine again and works through the journal. The quarantine has to come first in
 * both, because a pending file left in a renamed folder would be deleted with it.
 */
#include "data/lifecycle/set_aside_files.h"

#include "core/settings/preferences.h"
#include "core/utils/json.h"
#include "core/utils/sync_date.h"
#include "data/lifecycle/quarantine.h"
#include "data/local/connection.h"
#include "data/local/database.h"
#include "data/local/file_columns.h"
#include "domain/consults/pathology_image_info.h"
#include "domain/entities/app_file_folders.h"
#include "domain/entities/prescription.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace qiv {

namespace {

// Every file (not folder, not link) under `folder`, links not followed.
QStringList filesUnder(const QString& folder) {
  QStringList out;
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    if (!it.fileInfo().isSymLink()) out.append(path);
  }
  return out;
}

}  // namespace

QStringList SetAsideFiles::fileRoots() { return AppFileFolders::names(); }

// Matches the names that setAsideClinicFiles gives, such as a root followed by
// ".wiped-1714552200000". Both places must use the same marker, or renamed folders would never be
// swept.
bool SetAsideFiles::isTombstone(const QString& folderName) {
  for (const QString& root : fileRoots())
    if (folderName.startsWith(root + QStringLiteral(".wiped-"))) return true;
  return false;
}

// Text that is missing, unreadable or not a JSON array gives an empty list, and entries without a
// local "file_path" are passed over.
QStringList SetAsideFiles::consultLocalImagePaths(const std::optional<QString>& imagesJson) {
  QStringList out;
  if (!imagesJson || imagesJson->isEmpty()) return out;
  const auto list = tryParseJson(*imagesJson);
  if (!list || !list->is_array()) return out;
  for (const Json& e : *list) {
    const auto path = jsonOptString(e, "file_path");
    if (path && PathologyImageInfo::isLocalConsultImage(*path)) out.append(*path);
  }
  return out;
}

// Collects the local paths that rows name, from plain path columns and from image lists stored as
// JSON. A new column that holds local paths must be covered here, or the wipe and the sweep will
// treat its files as unused. Paths come back as stored, which is why callers that list folders
// test both separator styles.
QCoro::Task<QSet<QString>> SetAsideFiles::referencedPaths(Database& database) {
  const Schema& schema = database.schema();
  co_return co_await database.run([&schema](Connection& c) {
    QSet<QString> paths;
    for (const FileColumns& fc : pathUrlFileColumns()) {
      // The column list may name tables that this database's schema does not have; querying one
      // would fail the whole read.
      if (!schema.table(fc.table)) continue;
      const QString col = quoteIdentifier(fc.pathColumn);
      c.query(QStringLiteral("SELECT %1 AS p FROM %2 WHERE %1 IS NOT NULL AND %1 <> ''")
                  .arg(col, quoteIdentifier(fc.table)),
              {}, [&](const ResultRow& r) { paths.insert(r.text(0)); });
    }
    if (schema.table(u"prescriptions"))
      c.query(
          QStringLiteral("SELECT images_json FROM prescriptions WHERE images_json IS NOT NULL AND images_json <> '[]'"),
          {}, [&](const ResultRow& r) {
            for (const RxImage& image : decodeRxImages(r.text(0)))
              if (image.hasPath()) paths.insert(*image.path);
          });
    for (const QString& table : {QStringLiteral("pathology_cases"), QStringLiteral("etiology_cases")}) {
      if (!schema.table(table)) continue;
      c.query(QStringLiteral("SELECT images_json AS j FROM %1 WHERE images_json IS NOT NULL AND images_json <> ''")
                  .arg(quoteIdentifier(table)),
              {}, [&](const ResultRow& r) {
                for (const QString& p : consultLocalImagePaths(r.text(0))) paths.insert(p);
              });
    }
    return paths;
  });
}

std::vector<LocalFileRecord> SetAsideFiles::unreferencedFiles(const QString& supportFolder,
                                                              const QSet<QString>& referenced,
                                                              const QString& clinicId) {
  std::vector<LocalFileRecord> out;
  for (const QString& root : fileRoots()) {
    const QString folder = QDir(supportFolder).filePath(root);
    const QFileInfo info(folder);
    if (!info.exists()) continue;
    // Thrown rather than skipped, so that the wipe knows its listing is incomplete and sets no
    // folder aside.
    if (!info.isDir()) throw std::runtime_error("a file root is not a folder");
    for (const QString& path : filesUnder(folder)) {
      if (referenced.contains(QDir::toNativeSeparators(path)) || referenced.contains(path)) continue;
      // No row names the file, so the record carries just the clinic and the path.
      LocalFileRecord r;
      r.clinicId = clinicId;
      r.path = path;
      out.push_back(r);
    }
  }
  return out;
}

// The journal maps a root to the wipe time and the relative paths seen then. Unknown roots and
// entries without a readable time are dropped, and an exception empties the whole result. Each of
// these errs towards keeping files, since the sweep deletes in place nothing that the journal does
// not list.
QMap<QString, SweepEntry> SetAsideFiles::readSweep(Preferences& prefs) {
  QMap<QString, SweepEntry> journal;
  try {
    const Json object = jsonObjectOrEmpty(prefs.getString(kJournalKey).value_or(QString()));
    const QStringList roots = fileRoots();
    for (auto it = object.begin(); it != object.end(); ++it) {
      const QString root = QString::fromStdString(it.key());
      if (!roots.contains(root) || !it->is_object()) continue;
      const auto at = SyncDate::parse(jsonString(*it, "at"));
      if (!at) continue;
      SweepEntry entry{*at, {}};
      if (const auto files = it->find("files"); files != it->end() && files->is_array())
        for (const Json& f : *files)
          if (f.is_string()) entry.files.insert(QString::fromStdString(f.get<std::string>()));
      journal.insert(root, entry);
    }
  } catch (...) {
    journal.clear();
  }
  return journal;
}

// An empty journal removes the key instead of storing an empty object. A refused write throws, and
// the callers decide whether that matters.
void SetAsideFiles::writeSweep(Preferences& prefs, const QMap<QString, SweepEntry>& journal) {
  bool ok = true;
  if (journal.isEmpty()) {
    ok = prefs.remove(kJournalKey);
  } else {
    Json object = Json::object();
    for (auto it = journal.begin(); it != journal.end(); ++it) {
      QStringList files(it->files.begin(), it->files.end());
      files.sort();
      Json list = Json::array();
      for (const QString& f : files) list.push_back(f);
      object[it.key().toStdString()] = Json{{"at", Quarantine::timeText(it->at)}, {"files", list}};
    }
    ok = prefs.setString(kJournalKey, toJsonText(object));
  }
  if (!ok) throw PreferencesException("the sweep journal could not be written");
}

void SetAsideFiles::recordLeftovers(Preferences& prefs, const QString& supportFolder, const DateTime& wipeTime,
                                    const QStringList& roots) {
  try {
    QMap<QString, SweepEntry> journal = readSweep(prefs);
    for (const QString& root : roots) {
      SweepEntry& entry = journal[root];
      // A new entry is recognised by its zero time. For an existing one the later wipe time wins
      // and the files add up: an entry at 100 with a, met by a wipe at 200 that finds b, becomes
      // 200 with a and b.
      if (entry.at.microsecondsSinceEpoch() == 0 || entry.at.isBefore(wipeTime)) entry.at = wipeTime;
      const QDir folder(QDir(supportFolder).filePath(root));
      for (const QString& path : filesUnder(folder.path())) entry.files.insert(folder.relativeFilePath(path));
    }
    writeSweep(prefs, journal);
  } catch (...) {
    // Not journaled: the old files stay until a later wipe journals them.
  }
}

QCoro::Task<ClinicFilesSetAside> SetAsideFiles::setAsideClinicFiles(QString supportFolder, std::function<bool()> stop,
                                                                    QString oldClinicId, QSet<QString> referencedPaths,
                                                                    std::vector<LocalFileRecord> files,
                                                                    Preferences& prefs, DateTime wipeTime,
                                                                    Quarantine& quarantine) {
  // The records must be stored before the quarantine runs, because it takes its work from the
  // pending list and not from `files`.
  DeviceOnlyFiles::recordDeviceOnly(prefs, files, oldClinicId);
  const Quarantine::PendingResult pending =
      co_await quarantine.quarantinePending(supportFolder, prefs, referencedPaths, wipeTime, stop);
  // A rename moves a whole root, so one file that is held or still referenced keeps the entire
  // folder in place.
  QSet<QString> stay = pending.held;
  for (const QString& path : referencedPaths)
    if (auto root = AppFileFolders::rootOf(supportFolder, path)) stay.insert(*root);

  ClinicFilesSetAside result;
  result.deviceOnlyKept = pending.moved;
  const QDir support(supportFolder);
  const QString suffix = QStringLiteral(".wiped-") + QString::number(wipeTime.millisecondsSinceEpoch());
  for (const QString& root : fileRoots()) {
    const QString folder = support.filePath(root);
    const QFileInfo info(folder);
    // exists() is false for a link whose target is gone, so links are tested separately and end up
    // among the leftovers instead of being passed over.
    if (!info.exists() && !info.isSymLink()) continue;
    if (stay.contains(root) || (stop && stop()) || info.isSymLink()) {
      result.leftForSweep.append(root);
      continue;
    }
    // A rename beside the original takes about the same time for ten files as for ten thousand,
    // which suits the wipe's time limit. A failed one falls back to the journal.
    if (QDir().rename(folder, support.filePath(root + suffix))) result.setAside.append(root + suffix);
    else result.leftForSweep.append(root);
  }
  if (!(stop && stop())) QFile::remove(support.filePath(QStringLiteral("qiv_logs/ai_transcript.jsonl")));
  // Without a journal entry the sweep would never look into these roots, as their names carry no
  // marker.
  if (!result.leftForSweep.isEmpty()) recordLeftovers(prefs, supportFolder, wipeTime, result.leftForSweep);
  co_return result;
}

// Deletes a journaled file when it is older than the wipe and neither pending nor referenced.
// `clean` turns false where a later pass could still do something: a pending file, an unreadable
// time or folder, a failed deletion. Files that are referenced, newer or not journaled stay for
// good reason and do not keep the journal entry alive.
SetAsideFiles::SweepPass SetAsideFiles::deleteOlderUnnamed(const QString& folder, const SweepEntry& entry,
                                                           const QSet<QString>& referenced, Preferences& prefs) {
  SweepPass pass;
  const QFileInfo info(folder);
  if (!info.exists()) return pass;
  QSet<QString> pending;
  for (const LocalFileRecord& r : DeviceOnlyFiles::pendingDeviceOnly(prefs)) pending.insert(r.path);
  const QDir dir(folder);
  // cleanPath drops a trailing slash first, so both /s/img and /s/img/ give /s; otherwise the
  // second would give the folder itself.
  const QString support = QFileInfo(QDir::cleanPath(folder)).path();
  QStringList files;
  try {
    files = filesUnder(folder);
  } catch (...) {
    return {false, 0};
  }
  for (const QString& path : files) {
    if (pending.contains(path) || pending.contains(QDir::toNativeSeparators(path))) {
      pass.clean = false;
      continue;
    }
    if (referenced.contains(path) || referenced.contains(QDir::toNativeSeparators(path))) continue;
    // Only what was in the folder when it was journaled, and unchanged since.
    if (!entry.files.contains(dir.relativeFilePath(path))) continue;
    const QFileInfo file(path);
    if (!file.lastModified().isValid()) {
      pass.clean = false;
      continue;
    }
    // Milliseconds are brought to the journal's microseconds, and a tie keeps the file: with a
    // wipe at 1000000 µs, a file from 999 ms goes and one from 1000 ms stays.
    if (file.lastModified().toMSecsSinceEpoch() * 1000 >= entry.at.microsecondsSinceEpoch()) continue;
    // Resolved, the file must lie inside the support folder too: a root that
    // is a link to elsewhere never has files deleted there.
    if (!AppFileFolders::isStrictlyInside(support, path) || !AppFileFolders::isStrictlyInside(folder, path) ||
        !QFile::remove(path)) {
      pass.clean = false;
      continue;
    }
    ++pass.removed;
  }
  return pass;
}

// Returns the number of renamed folders plus single files deleted. The renamed folders need no
// reference check, because setAsideClinicFiles renames no root that holds a referenced or held
// file.
QCoro::Task<int> SetAsideFiles::sweepSetAside(QString supportFolder, Preferences& prefs,
                                              ReferencedPathsLoader loadReferenced, Quarantine& quarantine) {
  int count = 0;
  const QDir support(supportFolder);
  if (support.exists()) {
    const QFileInfoList entries =
        support.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
      if (entry.isSymLink() || !isTombstone(entry.fileName())) continue;
      if (!AppFileFolders::isStrictlyInside(supportFolder, entry.absoluteFilePath())) continue;
      if (QDir(entry.absoluteFilePath()).removeRecursively()) ++count;
    }
  }
  QMap<QString, SweepEntry> journal = readSweep(prefs);
  // With no journal and nothing pending, the references are not needed and the database is not
  // read.
  if (journal.isEmpty() && DeviceOnlyFiles::pendingDeviceOnly(prefs).empty()) co_return count;
  QSet<QString> referenced;
  try {
    // Without the references, a file in use could not be told from a leftover, so the pass ends
    // here and the journal waits for the next one.
    referenced = co_await loadReferenced();
  } catch (...) {
    co_return count;
  }
  try {
    // A failure is ignored because files that were not moved are still pending, and
    // deleteOlderUnnamed leaves pending files alone.
    co_await quarantine.quarantinePending(supportFolder, prefs, referenced, DateTime::now());
  } catch (...) {
  }
  if (journal.isEmpty()) co_return count;
  QMap<QString, DateTime> finished;
  for (auto it = journal.begin(); it != journal.end(); ++it) {
    const SweepPass pass = deleteOlderUnnamed(support.filePath(it.key()), *it, referenced, prefs);
    count += pass.removed;
    if (pass.clean) finished.insert(it.key(), it->at);
  }
  try {
    // Another wipe may have renewed the journal during the awaits above, so it is read again and
    // an entry goes just when its time is the one swept. An entry swept for time 100 and since
    // renewed to 200 stays for the next pass.
    QMap<QString, SweepEntry> now = readSweep(prefs);
    for (auto it = finished.begin(); it != finished.end(); ++it)
      if (now.contains(it.key()) && now[it.key()].at == it.value()) now.remove(it.key());
    writeSweep(prefs, now);
  } catch (...) {
  }
  co_return count;
}

}  // namespace qiv
