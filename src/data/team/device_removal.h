#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace qiv {

class SyncTimers;

// The server's latest view of this install.
struct DeviceServerStatus {
  QString clinicId;
  QString userId;
  bool revoked = false;
};

enum class DeviceRemovalOutcome { wipeFailed, signedOut };

// What an install does once the owner removed it: it pushes what it can,
// wipes the clinic's data from the device and signs out.
class DeviceRemoval {
 public:
  // Only for a removal of this user's install in the signed-in clinic, whose
  // data this device holds.
  static bool due(const QString& clinicId, bool ready, const std::optional<QString>& localDataClinicId,
                  const std::optional<DeviceServerStatus>& serverStatus, const std::optional<QString>& userId);

  // Pushes (waiting at most `pushLimit`), wipes, then signs out. Never
  // throws: a failed wipe stops before the sign-out.
  static QCoro::Task<DeviceRemovalOutcome> run(std::function<QCoro::Task<>()> push,
                                               std::function<QCoro::Task<>()> afterWipe,
                                               std::function<QCoro::Task<>()> signOut,
                                               std::function<QCoro::Task<>()> wipe,
                                               std::shared_ptr<SyncTimers> timers = {},
                                               std::chrono::milliseconds pushLimit = std::chrono::seconds(20));
};

}  // namespace qiv
