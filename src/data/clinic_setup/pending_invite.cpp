/*
 * Remembers one invite code in the preferences together with the time it was saved, and hands it
 * back only while it is well formed and recent enough. The two keys belong together: read gives
 * nothing when either is missing.
 */
#include "data/clinic_setup/pending_invite.h"

#include "core/settings/preferences.h"
#include "core/utils/app_logger.h"
#include "domain/clinic_setup/invite_code.h"

namespace qiv {

std::optional<QString> PendingInvite::read(const Preferences& prefs, const QDateTime& now) {
  try {
    const auto code = prefs.getString(QString::fromLatin1(kCodeKey));
    const auto at = prefs.getInt(QString::fromLatin1(kAtKey));
    if (!code || !at || !isWellFormedInviteCode(*code)) return std::nullopt;
    const qint64 age = now.toMSecsSinceEpoch() - *at;
    // A negative age means the clock now stands before the time of saving, and the code is then
    // not offered. An age of exactly kValidMs still passes.
    if (age < 0 || age > kValidMs) return std::nullopt;
    return *code;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool PendingInvite::held(const Preferences& prefs, const QDateTime& now) { return read(prefs, now).has_value(); }

bool PendingInvite::save(Preferences& prefs, const QString& code, const QDateTime& now) {
  // The time is written only after the code was stored, and true means both writes succeeded.
  return prefs.setString(QString::fromLatin1(kCodeKey), formatInviteCode(code)) &&
         prefs.setInt(QString::fromLatin1(kAtKey), now.toMSecsSinceEpoch());
}

QCoro::Task<> PendingInvite::clear(Preferences& prefs) {
  try {
    prefs.remove(QString::fromLatin1(kCodeKey));
    prefs.remove(QString::fromLatin1(kAtKey));
  } catch (const std::exception& e) {
    AppLogger::warning(QStringLiteral("Invite"),
                       QStringLiteral("could not forget the remembered invite: ") + QString::fromUtf8(e.what()));
  }
  co_return;
}

}  // namespace qiv
