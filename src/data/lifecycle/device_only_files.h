#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace qiv {

class Database;
class Preferences;

// One local file and the row that names it.
struct LocalFileRecord {
  QString clinicId;
  QString id;
  QString path;
  QString patientId;
  QString table;
  std::optional<QString> url;
  friend bool operator==(const LocalFileRecord&, const LocalFileRecord&) = default;
};

// Stored files that exist only on this device, and the pending list that
// keeps them safe across a wipe until the quarantine has taken them.
struct DeviceOnlyFiles {
  static inline const QString kPendingKey = QStringLiteral("local_data_device_only_v1");

  // Files never uploaded, or uploaded while their row's change is still
  // queued. Rows of `keepClinic` are skipped.
  static QCoro::Task<std::vector<LocalFileRecord>> deviceOnlyFiles(Database& database,
                                                                   std::optional<QString> keepClinic = std::nullopt);
  // The first record of each path whose file exists.
  static std::vector<LocalFileRecord> existing(const std::vector<LocalFileRecord>& records);

  static std::vector<LocalFileRecord> pendingDeviceOnly(Preferences& prefs);
  // Adds the records (a record without a real clinic counts to `clinicId`);
  // throws when the store refuses the write.
  static void recordDeviceOnly(Preferences& prefs, std::vector<LocalFileRecord> records, const QString& clinicId);
  // Rewrites the pending list; false when the store refused.
  static bool updatePending(Preferences& prefs,
                            const std::function<std::vector<LocalFileRecord>(std::vector<LocalFileRecord>)>& transform);
};

}  // namespace qiv
