/*
 * Sorts queued changes by their attempt count and last error for a list of problems, and tells
 * which may be discarded.
 */
#include "data/sync/outbox_problems.h"

#include "core/utils/sync_date.h"
#include "data/sync/audit_note.h"
#include "data/sync/push_rules.h"

namespace qiv {

std::optional<QString> outboxProblemState(qint64 attempts, const std::optional<QString>& lastError) {
  // Tested before the plain negative case: -30 is parked, -3 is held.
  if (attempts <= -25) return QStringLiteral("parked");
  if (attempts < 0) return QStringLiteral("held");
  if (attempts > 0) return QStringLiteral("retrying");
  // OutboxStore::hold resets the count to 0, so there the error text alone marks a held row.
  if (lastError && (lastError->startsWith(QLatin1String("RestApiException(")) ||
                    lastError->startsWith(QLatin1String("AuthApiException("))))
    return QStringLiteral("held");
  return std::nullopt;
}

bool canDiscardOutboxRow(qint64 attempts, const std::optional<QString>& lastError, const QString& table) {
  if (isBookkeepingTable(table)) return false;
  if (attempts != 0) return true;
  // With no attempts counted, one of these two refusal codes must be present.
  const auto code = refusalCodeOf(lastError);
  return code == QStringLiteral("P0001") || code == QStringLiteral("42501");
}

bool payloadRemoves(const std::optional<QString>& payload) {
  const auto json = tryParseJson(payload.value_or(QString()));
  return json && auditOperationFor(*json) == u"delete";
}

}  // namespace qiv
