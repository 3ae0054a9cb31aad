#pragma once

#include "core/utils/date_time.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <optional>

namespace qiv {

enum class SyncPhase { idle, syncing, pushing, pulling, offline, error };

// What empty states read of the sync status: the phase, whether this device
// completed a sync in an earlier run (its saved time) or in this run, and the
// tables whose pull the server refused.
struct SyncSnapshot {
  SyncPhase phase = SyncPhase::idle;
  std::optional<DateTime> savedLastSync;
  std::optional<DateTime> lastSyncThisRun;
  QSet<QString> refusedTables;

  bool hasPulled(const QString& table) const { return lastSyncThisRun && !refusedTables.contains(table); }
};

// The published sync status the screens follow. The sync engine publishes
// every change here; it starts idle with nothing pulled.
class SyncStatusFeed : public QObject {
  Q_OBJECT
 public:
  static SyncStatusFeed& instance();
  const SyncSnapshot& snapshot() const { return snapshot_; }
  void publish(const SyncSnapshot& snapshot);

 signals:
  void changed();

 private:
  SyncStatusFeed() = default;
  SyncSnapshot snapshot_;
};

// Whether the first download of a remote table is still pending.
bool firstDownloadPending(const SyncSnapshot& snapshot, const QString& table);

}  // namespace qiv
