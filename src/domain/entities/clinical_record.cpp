/*
 * Writes a planned material's row key by key, so a field added to the struct reaches the row only
 * once it is added here too.
 */
#include "domain/entities/clinical_record.h"

#include "core/utils/sync_date.h"

namespace qiv {

Json TreatmentMaterial::toJson(const QString& clinicId, const DateTime& updatedAt, bool deleted) const {
  Json j = Json::object();
  j["id"] = id;
  j["plan_item_id"] = planItemId;
  j["item_id"] = itemId;
  j["item_name"] = itemName;
  j["qty"] = qty;
  j["unit"] = unit;
  j["consumed_qty"] = consumedQty;
  const auto consumed = SyncDate::toIso(consumedAt);
  // The key is written even without a time, as an explicit null.
  j["consumed_at"] = consumed ? Json(*consumed) : Json(nullptr);
  j["clinic_id"] = clinicId;
  j["updated_at"] = SyncDate::toIso(updatedAt);
  j["deleted"] = deleted;
  return j;
}

}  // namespace qiv
