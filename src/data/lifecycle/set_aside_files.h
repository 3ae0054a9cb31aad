#pragma once

#include "core/utils/date_time.h"
#include "data/lifecycle/device_only_files.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QSet>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace qiv {

class Database;
class Preferences;
class Quarantine;

struct ClinicFilesSetAside {
  int deviceOnlyKept = 0;
  QStringList setAside;      // "<root>.wiped-<ms>"
  QStringList leftForSweep;  // roots that stayed in place, journaled
  friend bool operator==(const ClinicFilesSetAside&, const ClinicFilesSetAside&) = default;
};

// One journaled root: files present in it when it had to stay in place at a
// wipe. Only those files may be swept, and only while they are older than
// the wipe and no row names them.
struct SweepEntry {
  DateTime at;
  QSet<QString> files;  // paths relative to the root, with "/"
};

// The two-stage removal of the previous clinic's file folders: moved aside
// at the wipe in one rename each, deleted later by a background sweep.
struct SetAsideFiles {
  static inline const QString kJournalKey = QStringLiteral("local_data_file_sweep_v1");

  static QStringList fileRoots();
  static bool isTombstone(const QString& folderName);

  // Every local path a row names (soft-deleted rows too).
  static QCoro::Task<QSet<QString>> referencedPaths(Database& database);
  // The pictures of a consult's images_json that are files of this device
  // (inside the consult_images folder); any other path is never touched.
  static QStringList consultLocalImagePaths(const std::optional<QString>& imagesJson);
  // Files in the existing roots that no row names.
  static std::vector<LocalFileRecord> unreferencedFiles(const QString& supportFolder, const QSet<QString>& referenced,
                                                        const QString& clinicId);

  static QCoro::Task<ClinicFilesSetAside> setAsideClinicFiles(QString supportFolder, std::function<bool()> stop,
                                                              QString oldClinicId, QSet<QString> referencedPaths,
                                                              std::vector<LocalFileRecord> files, Preferences& prefs,
                                                              DateTime wipeTime, Quarantine& quarantine);
  // Journals the roots with the files they hold now; errors are swallowed.
  static void recordLeftovers(Preferences& prefs, const QString& supportFolder, const DateTime& wipeTime,
                              const QStringList& roots);
  static QMap<QString, SweepEntry> readSweep(Preferences& prefs);
  static void writeSweep(Preferences& prefs, const QMap<QString, SweepEntry>& journal);

  using ReferencedPathsLoader = std::function<QCoro::Task<QSet<QString>>()>;
  // Deletes set-aside folders and, in journaled roots, the journaled files
  // that are still unnamed and older than their wipe. Never fails.
  static QCoro::Task<int> sweepSetAside(QString supportFolder, Preferences& prefs, ReferencedPathsLoader loadReferenced,
                                        Quarantine& quarantine);

  struct SweepPass {
    bool clean = true;
    int removed = 0;
  };
  static SweepPass deleteOlderUnnamed(const QString& folder, const SweepEntry& entry, const QSet<QString>& referenced,
                                      Preferences& prefs);
};

}  // namespace qiv
