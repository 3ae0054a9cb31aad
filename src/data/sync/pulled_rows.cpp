#include "data/sync/pulled_rows.h"

#include "core/utils/sync_date.h"
#include "data/sync/outbox_store.h"
#include "data/sync/pull_paging.h"
#include "data/sync/sync_contract.h"

namespace qiv {

const char* clinicKeyOf(const QString& table) {
  return table == u"clinic_settings" || table == u"clinics" ? "id" : "clinic_id";
}

std::optional<QString> pulledRowRefusal(const QString& table, const Json& row, const QString& clinicId) {
  const auto owner = wireText(row, clinicKeyOf(table));
  const bool deletion = row.is_object() && row.value("__deleted", Json(false)) == Json(true);
  if (deletion) {
    if (owner && *owner != clinicId) return QStringLiteral("another clinic");
    return std::nullopt;
  }
  if (!owner) return QStringLiteral("no clinic");
  if (*owner != clinicId) return QStringLiteral("another clinic");
  if (!row.is_object() || !SyncDate::parse(row.value("updated_at", Json())))
    return QStringLiteral("no readable updated_at");
  return std::nullopt;
}

bool applyUnlessPending(Connection& c, SyncTableHandler& handler, const Json& row) {
  if (const auto id = wireText(row, "id"); id && OutboxStore(c).hasPending(handler.remoteTable(), *id)) return false;
  handler.applyRow(c, row);
  return true;
}

}  // namespace qiv
