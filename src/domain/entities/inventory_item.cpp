#include "domain/entities/inventory_item.h"

#include "domain/entities/entity_json.h"

namespace qiv {

InventoryItem InventoryItem::edited(const InventoryItemEdit& edit) const {
  InventoryItem copy = *this;
  if (edit.name) copy.name = *edit.name;
  if (edit.unit) copy.unit = *edit.unit;
  if (edit.reorderLevel) copy.reorderLevel = *edit.reorderLevel;
  if (edit.clearNote) copy.note.reset();
  else if (edit.note) copy.note = edit.note;
  return copy;
}

InventoryItem InventoryItem::fromJson(const Json& row) {
  InventoryItem i;
  i.id = jsonString(row, "id");
  i.name = jsonString(row, "name");
  i.quantity = int(jsonInt(row, "quantity"));
  i.reorderLevel = int(jsonInt(row, "reorder_level"));
  i.unit = jsonString(row, "unit");
  i.note = jsonOptString(row, "note");
  return i;
}

Json InventoryItem::toJson() const {
  Json j = Json::object();
  j["id"] = id;
  j["name"] = name;
  j["quantity"] = quantity;
  j["reorder_level"] = reorderLevel;
  j["unit"] = unit;
  j["note"] = jsonOpt(note);
  return j;
}

InventoryTransaction InventoryTransaction::fromJson(const Json& row) {
  InventoryTransaction t;
  t.id = jsonString(row, "id");
  t.itemId = jsonString(row, "item_id");
  t.delta = jsonInt(row, "delta");
  t.resultingQty = jsonInt(row, "resulting_qty");
  t.reason = jsonString(row, "reason", t.reason);
  t.note = jsonOptString(row, "note");
  t.at = jsonInstantOr(row, "at");
  t.byUserId = jsonOptString(row, "by_user_id");
  return t;
}

Json InventoryTransaction::toJson() const {
  Json j = Json::object();
  j["id"] = id;
  j["item_id"] = itemId;
  j["delta"] = delta;
  j["resulting_qty"] = resultingQty;
  j["reason"] = reason;
  j["note"] = jsonOpt(note);
  j["at"] = jsonInstant(at);
  j["by_user_id"] = jsonOpt(byUserId);
  return j;
}

LabCase LabCase::fromJson(const Json& row) {
  LabCase c;
  c.id = jsonString(row, "id");
  c.patientId = jsonString(row, "patient_id");
  c.labName = jsonString(row, "lab_name");
  c.sentDate = jsonDayOr(row, "sent_date");
  c.expectedReturnDate = jsonDayOr(row, "expected_return_date");
  c.status = jsonString(row, "status", c.status);
  c.notes = jsonOptString(row, "notes");
  c.createdAt = jsonInstantOr(row, "created_at");
  c.createdBy = jsonOptString(row, "created_by");
  return c;
}

Json LabCase::toJson() const {
  Json j = Json::object();
  j["id"] = id;
  j["patient_id"] = patientId;
  j["lab_name"] = labName;
  j["sent_date"] = jsonDay(sentDate);
  j["expected_return_date"] = jsonDay(expectedReturnDate);
  j["status"] = status;
  j["notes"] = jsonOpt(notes);
  j["created_at"] = jsonInstant(createdAt);
  j["created_by"] = jsonOpt(createdBy);
  return j;
}

}  // namespace qiv
