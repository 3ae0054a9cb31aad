#pragma once

#include "data/local/table.h"

#include <QList>
#include <QStringList>
#include <optional>
#include <vector>

namespace qiv {

// How far each pulled stream has been pulled; kept on this device only. Keys are a
// remote table's name, "lab:" and a table's name, or the marker "reader:audit_log".
#define QIV_SYNC_CHECKPOINTS_COLUMNS(C)                           \
  C(QString, remoteTable, "remote_table", col.key())              \
  C(std::optional<DateTime>, lastPulledAt, "last_pulled_at", col) \
  C(std::optional<QString>, feedCursor, "feed_cursor", col)
QIV_DECLARE_TABLE(SyncCheckpointsTable, "sync_checkpoints", SyncCheckpoint, SyncCheckpointsCompanion,
                  QIV_SYNC_CHECKPOINTS_COLUMNS)

}  // namespace qiv
