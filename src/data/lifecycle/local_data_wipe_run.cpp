/*
 * Runs the change of hands as one coroutine: it stops sync, records device-only files, puts unsent
 * changes in the quarantine, empties the tables, renames the file folders within a time limit and
 * leaves their deletion to a background sweep. The clear is the turning point: an error up to it
 * undoes the generation ticket and reaches the caller, while a failure to reset preferences or set
 * files aside afterwards no longer fails the wipe. The wipe, its timer and the background step
 * meet in SetAsideState, whose gate ends the wait and whose `stopped` flag tells the step to leave
 * the remaining folders.
 */
#include "data/lifecycle/local_data_wipe_run.h"

#include "core/settings/preferences.h"
#include "core/utils/app_logger.h"
#include "data/lifecycle/local_data_wipe.h"
#include "data/lifecycle/quarantine.h"
#include "data/local/database.h"
#include "data/local/local_data_generation.h"

#include <QCoro/QCoroSignal>
#include <QTimer>
#include <memory>

namespace qiv {

namespace {

const QString kLocalDataWipeRunTag = QStringLiteral("LocalData");

// Held by shared_ptr because the background step can outlive the wipe's wait. `result` belongs to
// the step until the gate opens with `stopped` still false; before that the wipe must not read it.
struct SetAsideState {
  std::shared_ptr<WipeStepGate> gate = std::make_shared<WipeStepGate>();
  ClinicFilesSetAside result;
  bool stopped = false;
};

// Runs the set-aside on its own, so that the wipe can go on at its time limit
// while the step finishes in the background.
QCoro::Task<> setAsideInBackground(std::shared_ptr<SetAsideState> state, QString support, QString oldOwner,
                                   QSet<QString> referenced, Preferences* prefs, DateTime wipeTime,
                                   Quarantine* quarantine) {
  try {
    // The file list is empty because the wipe has already recorded the device-only files in the
    // preferences, where this step finds them as pending.
    state->result = co_await SetAsideFiles::setAsideClinicFiles(
        support, [state] { return state->stopped; }, oldOwner, referenced, {}, *prefs, wipeTime, *quarantine);
  } catch (const std::exception& e) {
    AppLogger::failure(kLocalDataWipeRunTag, QStringLiteral("setting clinic files aside failed"), e);
  }
  // Reached after a logged failure too, so the wipe goes on at once instead of waiting out its
  // limit.
  state->gate->finish();
}

// Started without being awaited, so the pointers must stay valid until it ends, which can be after
// the wipe has returned.
QCoro::Task<> sweepInBackground(QString support, Preferences* prefs, Database* database, Quarantine* quarantine) {
  try {
    SetAsideFiles::ReferencedPathsLoader load = [database] { return SetAsideFiles::referencedPaths(*database); };
    const int removed = co_await SetAsideFiles::sweepSetAside(support, *prefs, load, *quarantine);
    if (removed > 0) AppLogger::info(kLocalDataWipeRunTag, QStringLiteral("swept %1 set-aside entries").arg(removed));
  } catch (const std::exception& e) {
    AppLogger::failure(kLocalDataWipeRunTag, QStringLiteral("sweep of set-aside files failed"), e);
  }
}

}  // namespace

QCoro::Task<LocalDataWipeSummary> wipeLocalClinicData(LocalDataWipeContext context, QString oldOwner,
                                                      QString newClinicId) {
  Database& db = *context.database;
  Preferences& prefs = *context.prefs;
  const DateTime wipeTime = context.now ? context.now() : DateTime::now();
  LocalDataWipeSummary summary;
  auto& generation = LocalDataGeneration::instance();
  const GenerationTicket ticket = generation.bump();

  QString support;
  bool listed = false;
  try {
    // Running sync work could change rows or the outbox between the reads below and the clear, and
    // what was kept would no longer match what is dropped.
    if (context.stopSync) co_await context.stopSync();
    support = context.supportFolder ? context.supportFolder() : QString();

    std::vector<LocalFileRecord> files;
    if (!support.isEmpty()) {
      const std::optional<QString> other = co_await LocalDataWipe::foreignOwner(db, oldOwner);
      // A file that no row names can be put down to the old owner just when the data names no
      // other clinic. With old owner A and rows that also name B, such files are recorded under
      // "(unknown)".
      const QString unnamedOwner = other ? LocalDataWipe::kUnknownOwner : oldOwner;
      const QSet<QString> referenced = co_await SetAsideFiles::referencedPaths(db);
      std::vector<LocalFileRecord> unreferenced;
      try {
        unreferenced = SetAsideFiles::unreferencedFiles(support, referenced, unnamedOwner);
        // Stays false when the listing throws, and then no folder is set aside below: files never
        // recorded as device-only would otherwise go into folders that the sweep deletes.
        listed = true;
      } catch (const std::exception& e) {
        AppLogger::error(kLocalDataWipeRunTag, QStringLiteral("could not list the clinic's files"), &e);
      }
      const std::vector<LocalFileRecord> named = co_await DeviceOnlyFiles::deviceOnlyFiles(db, newClinicId);
      files = DeviceOnlyFiles::existing(named);
      files.insert(files.end(), unreferenced.begin(), unreferenced.end());
      DeviceOnlyFiles::recordDeviceOnly(prefs, files, oldOwner);
      summary.deviceOnlyRecorded = int(files.size());
    }
    const std::vector<OutboxRecord> unsent = co_await LocalDataWipe::changesToDrop(db, newClinicId);
    if (!unsent.empty()) {
      // Fails before the clear, since there is nowhere to keep the changes. With nothing unsent, a
      // missing support folder merely skips the file steps.
      if (support.isEmpty()) throw std::runtime_error("unsent changes cannot be kept without the support folder");
      co_await context.quarantine->keepUnsentChanges(support, unsent, oldOwner, wipeTime);
    }
    summary.unsentKept = int(unsent.size());
    const ClearedTables cleared = co_await LocalDataWipe::clearAllTables(db, newClinicId);
    summary.rowsDeleted = cleared.rows;
    summary.tables = int(cleared.tables.size());
  } catch (...) {
    generation.undo(ticket);
    throw;
  }

  generation.settle(ticket);
  if (context.afterClear) context.afterClear();
  try {
    co_await LocalDataWipe::clearClinicPrefs(prefs);
  } catch (...) {
    // Per-clinic choices that stay are harmless; the data is gone.
  }

  if (!support.isEmpty() && listed) {
    try {
      // Read again after the clear: the earlier set still counted the rows now deleted, and their
      // files would hold the folders back.
      const QSet<QString> kept = co_await SetAsideFiles::referencedPaths(db);
      auto state = std::make_shared<SetAsideState>();
      std::shared_ptr<WipeStepGate> gate = state->gate;
      QTimer limit;
      limit.setSingleShot(true);
      // At the limit, 5000 ms by default, the step is told to skip the folders it has not renamed
      // yet and the wait ends. The step itself runs on and journals those folders for the sweep.
      QObject::connect(&limit, &QTimer::timeout, gate.get(), [state] {
        state->stopped = true;
        state->gate->finish();
      });
      limit.start(context.setAsideLimit);
      setAsideInBackground(state, support, oldOwner, kept, &prefs, wipeTime, context.quarantine);
      // The step may already have finished during the call above; its signal is then past, and
      // waiting for it would last until the limit.
      if (!gate->done) {
        auto ended = qCoro(gate.get(), &WipeStepGate::finished);
        co_await ended;
      }
      limit.stop();
      // After the limit the step may still be writing `result`, so the summary keeps its empty
      // file counts even if some folders were renamed.
      if (!state->stopped) summary.files = state->result;
    } catch (const std::exception& e) {
      AppLogger::failure(kLocalDataWipeRunTag, QStringLiteral("setting clinic files aside failed"), e);
    }
  }
  // Also runs when the listing or the set-aside failed, because folders and journal entries of
  // earlier wipes may still wait for deletion.
  if (!support.isEmpty()) sweepInBackground(support, &prefs, &db, context.quarantine);
  co_await LocalDataWipe::removeShareFiles(context.shareFolder);

  AppLogger::info(kLocalDataWipeRunTag,
                  QStringLiteral("wiped local data of %1 for %2: %3 rows in %4 tables, %5 unsent changes kept, "
                                 "%6 device-only files kept, %7 folders set aside, %8 left for the sweep")
                      .arg(oldOwner, newClinicId)
                      .arg(summary.rowsDeleted)
                      .arg(summary.tables)
                      .arg(summary.unsentKept)
                      .arg(summary.files.deviceOnlyKept)
                      .arg(summary.files.setAside.size())
                      .arg(summary.files.leftForSweep.size()));
  co_return summary;
}

namespace {
// A plain coroutine: its context lives in its own frame, not in a closure.
QCoro::Task<> runWipe(LocalDataWipeContext context, QString oldOwner, QString newClinicId) {
  co_await wipeLocalClinicData(context, oldOwner, newClinicId);
}
}  // namespace

std::function<QCoro::Task<>(QString, QString)> localDataWipeAction(LocalDataWipeContext context) {
  return [context](QString oldOwner, QString newClinicId) { return runWipe(context, oldOwner, newClinicId); };
}

std::function<QCoro::Task<std::optional<QString>>(QString)> unclaimedOwnerReader(Database& database) {
  return [&database](QString clinicId) { return LocalDataWipe::foreignOwner(database, clinicId); };
}

}  // namespace qiv
