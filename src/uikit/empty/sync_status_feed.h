#pragma once

#include "core/utils/date_time.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <optional>

namespace qiv {

// The kit's own view of sync, so that screens drawn by it need nothing of the
// sync engine; the app links the engine's status to this feed.
enum class SyncFeedPhase { idle, syncing, offline, error };

// What empty states read of the sync status: the phase, whether this device
// completed a sync in an earlier run (its saved time) or in this run, and the
// tables whose pull the server refused.
struct SyncFeedState {
  SyncFeedPhase phase = SyncFeedPhase::idle;
  std::optional<DateTime> savedLastSync;
  std::optional<DateTime> lastSyncThisRun;
  QSet<QString> refusedTables;

  bool hasPulled(const QString& table) const { return lastSyncThisRun && !refusedTables.contains(table); }
};

// The published sync status the screens follow. Every change of the engine's
// status is published here; it starts idle with nothing pulled.
class SyncStatusFeed : public QObject {
  Q_OBJECT
 public:
  static SyncStatusFeed& instance();
  const SyncFeedState& snapshot() const { return snapshot_; }
  void publish(const SyncFeedState& snapshot);

 Q_SIGNALS:
  void changed();

 private:
  SyncStatusFeed() = default;
  SyncFeedState snapshot_;
};

// Whether the first download of a remote table is still pending.
bool firstDownloadPending(const SyncFeedState& snapshot, const QString& table);

}  // namespace qiv
