#pragma once

// The columns of the clinic's stock, its movements and its lab cases:
// the store declares its tables from these lists (data/local/tables) and the
// records write their row form from them (row_form.h). A column is (field
// type, field name, SQL name, the store's options as data/local/table.h reads them).

// A stock item. `quantity` is cached from the item's movements (never below
// 0); an item is low when its reorder level is above 0 and the quantity at most
// that level.
#define QIV_INVENTORY_ITEMS_COLUMNS(C)                 \
  C(QString, id, "id", col.key())                      \
  C(QString, name, "name", col.pulled(""))             \
  C(qint64, quantity, "quantity", col.def(0))          \
  C(qint64, reorderLevel, "reorder_level", col.def(0)) \
  C(QString, unit, "unit", col.def(""))                \
  C(std::optional<QString>, note, "note", col)         \
  C(QString, clinicId, "clinic_id", col)               \
  C(DateTime, updatedAt, "updated_at", col)            \
  C(bool, deleted, "deleted", col.def(false))

// One movement of the stock ledger, which the device only appends to: the
// signed change, the quantity right after it and why ("baseline", "received",
// "used", "returned", "count", "adjust"; any other text is kept as it is).
#define QIV_INVENTORY_TRANSACTIONS_COLUMNS(C)                     \
  C(QString, id, "id", col.key())                                 \
  C(QString, itemId, "item_id", col)                              \
  C(qint64, delta, "delta", col)                                  \
  C(qint64, resultingQty, "resulting_qty", col)                   \
  C(QString, reason, "reason", col.def("adjust"))                 \
  C(std::optional<QString>, note, "note", col)                    \
  C(DateTime, at, "at", col)                                      \
  C(std::optional<QString>, byUserId, "by_user_id", col.author()) \
  C(QString, clinicId, "clinic_id", col)                          \
  C(DateTime, updatedAt, "updated_at", col)                       \
  C(bool, deleted, "deleted", col.def(false))

// A piece of work sent to a dental laboratory. The sent and due days are
// calendar days: stored as local midnight of the value's own year, month and
// day, read back as the local day nearest to the stored instant.
#define QIV_LAB_CASES_COLUMNS(C)                                             \
  C(QString, id, "id", col.key())                                            \
  C(QString, patientId, "patient_id", col)                                   \
  C(QString, labName, "lab_name", col.pulled(""))                            \
  C(DateTime, sentDate, "sent_date", col.calendarDay())                      \
  C(DateTime, expectedReturnDate, "expected_return_date", col.calendarDay()) \
  C(QString, status, "status", col.def("Sent"))                              \
  C(std::optional<QString>, notes, "notes", col)                             \
  C(DateTime, createdAt, "created_at", col)                                  \
  C(std::optional<QString>, createdBy, "created_by", col.author())           \
  C(QString, clinicId, "clinic_id", col)                                     \
  C(DateTime, updatedAt, "updated_at", col)                                  \
  C(bool, deleted, "deleted", col.def(false))
