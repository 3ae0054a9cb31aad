#pragma once

#include "core/utils/json.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace qiv::local_backend {

// The stand-in's own reading of the REST interface's filters
// ("col=op.value", "or=(...)", "in.(...)" with quoted values). Written apart
// from the client's builder so that one cannot hide the other's mistake.
struct StandInCondition {
  bool negate = false;
  // A leaf: column, operator, value (or values for "in").
  QString column, op, value;
  QStringList values;
  // The instant `value` names, read once rather than at every row.
  std::optional<qint64> valueInstant;
  // A group: "and" or "or" over children.
  QString logic;
  QList<std::shared_ptr<StandInCondition>> children;

  bool matches(const Json& row) const;
};

struct StandInFilterError {
  QString message;
};

// Parses one query pair; nothing for pairs that are no filter (select,
// order, limit, offset, columns, on_conflict). Throws StandInFilterError for
// a filter it cannot read, nested too deep or too long, so that a condition
// it answers never throws while matching.
std::optional<StandInCondition> parseFilter(const QString& key, const QString& value);

// Order of two values as the database would sort them: instants as
// instants, numbers as numbers, the rest as text; nulls last.
int compareJson(const Json& a, const Json& b);
// A JSON value against the text of a filter.
int compareToText(const Json& value, const QString& text);
// The value's text form as the interface prints it (no quotes for strings).
QString jsonText(const Json& value);
// The instant a text names, in microseconds since the epoch; none when it names none.
std::optional<qint64> instantMicros(const QString& text);
// An instant written as PostgreSQL answers it: "2024-03-01T10:00:00.123456+00:00".
std::optional<QString> postgresTimestamp(const QString& text);

}  // namespace qiv::local_backend
