/*
 * Ties the write of a signature's link to the state of its signing: a queued change makes the
 * write throw, which leads to one push and one more try.
 */
#include "data/sync/signature_picture.h"

#include "core/errors/app_exception.h"
#include "core/utils/app_logger.h"
#include "data/local/connection.h"
#include "data/sync/outbox_store.h"
#include "data/sync/sync_contract.h"

namespace qiv {

void requireSigningSent(Connection& c, const QString& remoteTable, const QString& rowId) {
  if (OutboxStore(c).hasQueued(remoteTable, rowId)) throw SigningNotYetKept();
}

QCoro::Task<bool> writeAfterItsSigning(SyncContract& sync, std::weak_ptr<const bool> owner,
                                       std::function<QCoro::Task<>()> write) {
  for (int attempt = 0;; ++attempt) {
    // co_await is not allowed inside a catch handler, so the handler only sets this flag and the
    // push runs after it.
    bool waits = false;
    try {
      co_await write();
    } catch (const SigningNotYetKept&) {
      waits = true;
    }
    if (!waits) co_return true;
    if (attempt > 0) co_return false;
    try {
      co_await sync.pushNow();
    } catch (const std::exception& e) {
      // Offline or refused: the link waits for the upload's next pass.
      AppLogger::info(QStringLiteral("SignaturePicture"),
                      QStringLiteral("a signature's link waits for its signing: ") + errorLogText(e));
      co_return false;
    }
    // The owner can vanish while the push is suspended; its write must not run again then.
    if (owner.expired()) co_return false;
  }
}

bool keepsTheSigning(bool storedSigned, const std::optional<DateTime>& storedAt, bool pulledSigned,
                     const std::optional<DateTime>& pulledAt) {
  if (!storedSigned) return true;
  if (!pulledSigned) return false;
  // A row without its moment (an older desk's) tells no signing apart.
  if (!storedAt || !pulledAt) return true;
  // Fractions are cut, not rounded: 10:00:05.900 matches 10:00:05.100 but not 10:00:06.000.
  return storedAt->truncatedToSeconds().isAtSameMomentAs(pulledAt->truncatedToSeconds());
}

}  // namespace qiv
