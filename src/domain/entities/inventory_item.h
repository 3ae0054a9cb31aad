#pragma once

#include "core/utils/date_time.h"
#include "core/utils/json.h"
#include "domain/lab_cases/lab_case_status.h"

#include <QString>
#include <optional>

namespace qiv {

// What an edit of an item may change; the count changes only through stock
// movements, so it is not here.
struct InventoryItemEdit {
  std::optional<QString> name = std::nullopt;
  std::optional<QString> unit = std::nullopt;
  std::optional<int> reorderLevel = std::nullopt;
  std::optional<QString> note = std::nullopt;
  bool clearNote = false;  // wins over a given note
};

struct InventoryItem {
  QString id;
  QString name;
  int quantity = 0;
  int reorderLevel = 0;
  QString unit;
  std::optional<QString> note;

  // The item with the edit applied; `id` and `quantity` never change.
  InventoryItem edited(const InventoryItemEdit& edit) const;

  static InventoryItem fromJson(const Json& row);
  Json toJson() const;

  friend bool operator==(const InventoryItem&, const InventoryItem&) = default;
};

// One change of an item's count.
struct InventoryTransaction {
  QString id;
  QString itemId;
  qint64 delta = 0;         // checked against the server's 32-bit column before it is written
  qint64 resultingQty = 0;  // what the writer expected on hand after it; never summed
  // "baseline", "received", "used", "returned", "adjust", "count"; "correction" is only read
  QString reason = QStringLiteral("adjust");
  std::optional<QString> note;
  DateTime at;
  std::optional<QString> byUserId;

  static InventoryTransaction fromJson(const Json& row);
  Json toJson() const;

  friend bool operator==(const InventoryTransaction&, const InventoryTransaction&) = default;
};

struct LabCase {
  QString id;
  QString patientId;
  QString labName;
  DateTime sentDate;  // calendar days (local midnight)
  DateTime expectedReturnDate;
  QString status = QStringLiteral("Sent");  // as stored; read through statusKey()
  std::optional<QString> notes;
  DateTime createdAt;
  std::optional<QString> createdBy;

  QString statusKey() const { return LabCaseStatus::normalize(status); }

  static LabCase fromJson(const Json& row);
  Json toJson() const;

  friend bool operator==(const LabCase&, const LabCase&) = default;
};

}  // namespace qiv
