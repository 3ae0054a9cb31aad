#include "data/sync/pulled_row_start.h"

#include "core/utils/app_logger.h"
#include "core/utils/sync_date.h"
#include "domain/entities/entity_json.h"

namespace qiv {

std::optional<PulledRowHead> readPulledRowHead(const Json& row, const PulledRowRules& rules) {
  auto id = jsonOptString(row, "id");
  if (!id || id->isEmpty()) {
    AppLogger::warning(rules.tag, QStringLiteral("pulled %1 without an id skipped").arg(rules.noun));
    return std::nullopt;
  }
  if (jsonFlag(row, "__deleted")) return PulledRowHead{std::move(*id), true, {}};
  const auto timeOf = [&row](const char* key) { return SyncDate::parse(row.contains(key) ? row[key] : Json()); };
  const auto updatedAt = timeOf("updated_at");
  const char* unreadable = updatedAt ? nullptr : "updated_at";
  for (const char* key : rules.requiredTimes) {
    if (unreadable) break;
    if (!timeOf(key)) unreadable = key;
  }
  if (unreadable) {
    AppLogger::warning(rules.tag, QStringLiteral("pulled %1 %2 without a readable %3 skipped")
                                      .arg(rules.noun, *id, QString::fromLatin1(unreadable)));
    return std::nullopt;
  }
  return PulledRowHead{std::move(*id), false, *updatedAt};
}

}  // namespace qiv
