#include "domain/entities/inventory_item.h"

#include "domain/entities/entity_json.h"
#include "domain/entities/inventory_item_columns.h"
#include "domain/entities/row_form.h"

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

QIV_ROW_FORM(InventoryItem, row_form::StoreColumns, QIV_INVENTORY_ITEMS_COLUMNS)

QIV_ROW_FORM(InventoryTransaction, row_form::StoreColumns, QIV_INVENTORY_TRANSACTIONS_COLUMNS)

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
