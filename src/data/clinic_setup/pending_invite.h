#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <optional>

namespace qiv {

class Preferences;

// The invite code a person typed on the join page, remembered until the
// sign-up that uses it (or any sign-out). A code is good for 7 days from
// saving; a stale or malformed one is ignored, never deleted for it.
class PendingInvite {
 public:
  static constexpr const char* kCodeKey = "pending_invite_code";
  static constexpr const char* kAtKey = "pending_invite_at";
  static constexpr qint64 kValidMs = 7LL * 24 * 60 * 60 * 1000;

  // Never fails: an unreadable store reads as no code.
  static std::optional<QString> read(const Preferences& prefs, const QDateTime& now = QDateTime::currentDateTimeUtc());
  static bool held(const Preferences& prefs, const QDateTime& now = QDateTime::currentDateTimeUtc());
  // Stores the code as formatInviteCode gives it; false when the store refused.
  static bool save(Preferences& prefs, const QString& code, const QDateTime& now = QDateTime::currentDateTimeUtc());
  // Never fails.
  static QCoro::Task<> clear(Preferences& prefs);
};

}  // namespace qiv
