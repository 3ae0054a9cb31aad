#pragma once

#include "core/utils/json.h"
#include "data/local/table.h"

#include <QString>
#include <QStringList>

namespace qiv {

// Converts rows between their local form (camelCase fields) and the wire
// form of the backend (snake_case columns, instants as UTC ISO-8601), by a
// fixed rule instead of a column list per table.
class DriftWire {
 public:
  // "updatedAt" -> "updated_at": each capital A-Z becomes "_" and its lower case.
  static QString snake(QStringView name);
  // "updated_at" -> "updatedAt": "_" before a-z or 0-9 is dropped and the next character upper-cased.
  static QString camel(QStringView name);

  // The row's wire JSON form with every key made snake_case, in field order.
  template <typename Row>
  static Json toWire(const Row& row) {
    return snakeKeys(row.toJson(JsonForm::wire));
  }
  // The wire row with camelCase keys, keeping only the allowed local field names.
  static Json fromWire(const Json& wireRow, const QStringList& allowedFields);
  // The camelCase forms of a table's SQL column names: what fromWire allows.
  static QStringList localFields(const TableInfo& table);

 private:
  static Json snakeKeys(const Json& object);
};

}  // namespace qiv
