#pragma once

#include "core/utils/date_time.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace qiv {

class Database;
class Preferences;

// One queued change of the outbox as the wipe reads it.
struct OutboxRecord {
  qint64 id = 0;
  QString remoteTable;
  QString rowId;
  QString operation;
  std::optional<QString> payload;
  DateTime createdAt;
  qint64 attempts = 0;
  std::optional<QString> lastError;
};

struct ClearedTables {
  qint64 rows = 0;
  QStringList tables;
};

// The operations on the store and the preferences that take the previous
// clinic's data off the device when another clinic signs in.
struct LocalDataWipe {
  static const QString kUnknownOwner;  // "(unknown)"

  // A clinic, other than `clinicId`, that the local data names; "(unknown)"
  // for data that names none; none when the device holds no other clinic's data.
  static QCoro::Task<std::optional<QString>> foreignOwner(Database& database, QString clinicId);
  // The real clinic named by an outbox payload's "clinic_id".
  static std::optional<QString> payloadClinic(const std::optional<QString>& payload);

  // Empties every table in one transaction, keeping the new clinic's rows
  // (and its queued changes) when it is a real clinic; sync cursors always go.
  static QCoro::Task<ClearedTables> clearAllTables(Database& database, QString newClinicId);
  // The unsent changes a change of hands would lose, in queue order.
  static QCoro::Task<std::vector<OutboxRecord>> changesToDrop(Database& database, QString newClinicId);
  static QCoro::Task<> clearClinicPrefs(Preferences& prefs);
  static QCoro::Task<bool> removeShareFiles(QString folder);

  static QStringList clinicPrefKeys();
  static std::vector<OutboxRecord> readOutbox(class Connection& connection);
};

}  // namespace qiv
