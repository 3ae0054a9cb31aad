#pragma once

#include "core/utils/date_time.h"
#include "data/lifecycle/set_aside_files.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <chrono>
#include <functional>
#include <optional>

namespace qiv {

class Database;
class Preferences;
class Quarantine;

// What a wipe works on, and the hooks of the services it must stop and reset.
struct LocalDataWipeContext {
  Database* database = nullptr;
  Preferences* prefs = nullptr;
  Quarantine* quarantine = nullptr;
  // The support folder; empty when it cannot be reached (file steps are skipped).
  std::function<QString()> supportFolder;
  // The temporary folder of files handed to other programs; emptied.
  QString shareFolder;
  // Stops the sync engine and waits until its running work has ended.
  std::function<QCoro::Task<>()> stopSync;
  // After the tables were emptied: reset the sync engine's in-memory state,
  // cancel pending desktop notifications.
  std::function<void()> afterClear;
  std::chrono::milliseconds setAsideLimit{5000};
  std::function<DateTime()> now;
};

struct LocalDataWipeSummary {
  qint64 rowsDeleted = 0;
  int tables = 0;
  int unsentKept = 0;
  int deviceOnlyRecorded = 0;
  ClinicFilesSetAside files;
};

// Takes the previous clinic's data off the device in the order each step
// relies on: unsent changes and device-only files are kept first, then the
// tables are emptied (keeping the new clinic's rows), then the file folders
// are set aside and swept in the background. Fails, with the tables as they
// were, when anything before the clear fails.
QCoro::Task<LocalDataWipeSummary> wipeLocalClinicData(LocalDataWipeContext context, QString oldOwner,
                                                      QString newClinicId);

// The owner's wipe action and unclaimed-owner reader over this context, as
// the service registry binds them.
std::function<QCoro::Task<>(QString oldOwner, QString newClinicId)> localDataWipeAction(LocalDataWipeContext context);
std::function<QCoro::Task<std::optional<QString>>(QString clinicId)> unclaimedOwnerReader(Database& database);

// Signals when a background step has ended (the wipe waits for it, bounded).
class WipeStepGate : public QObject {
  Q_OBJECT
 public:
  bool done = false;
  void finish() {
    done = true;
    Q_EMIT finished();
  }
 Q_SIGNALS:
  void finished();
};

}  // namespace qiv
