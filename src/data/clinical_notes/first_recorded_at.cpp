/*
 * Runs one SQL aggregate over the local visit records and turns its result into a time, either on
 * a connection the caller holds or through the database's run.
 */
#include "data/clinical_notes/first_recorded_at.h"

#include "data/local/connection.h"
#include "data/local/database.h"

namespace qiv {

std::optional<DateTime> firstRecordedAtWith(Connection& c) {
  // Blank means nothing but spaces, tabs and line breaks.
  const SqlValue first = c.scalar(QStringLiteral(
      "SELECT MIN(r.occurred_at) FROM visit_records r WHERE r.deleted = 0 AND (r.status = 'signed' "
      "OR trim(r.narrative, ' ' || char(9, 10, 13)) <> '' "
      "OR EXISTS (SELECT 1 FROM visit_notes n WHERE n.record_id = r.id AND n.deleted = 0 AND n.kind = 'narrative' "
      "AND trim(n.body, ' ' || char(9, 10, 13)) <> ''))"));
  // MIN over no matching rows gives NULL, not zero.
  if (first.isNull()) return std::nullopt;
  // occurred_at counts whole seconds: 5 becomes 5000000 microseconds.
  return DateTime::fromMicrosecondsSinceEpoch(first.toInteger() * 1'000'000);
}

QCoro::Task<std::optional<DateTime>> firstRecordedAtIn(Database& database) {
  co_return co_await database.run([](Connection& c) { return firstRecordedAtWith(c); });
}

}  // namespace qiv
