/*
 * Settles `now`, steps over calendar days and reads patients for a long id list in slices, for the
 * operations reads to share.
 */
#include "data/analytics/local_operations_reads.h"

#include "core/utils/clock.h"
#include "data/analytics/analytics_sql.h"
#include "data/local/connection.h"

namespace qiv {

DateTime resolveNow(const OperationsService::Now& now) { return now ? *now : Clock::now(); }

DateTime daysAfter(const DateTime& day, int days) {
  const DateTime::Fields f = day.fields();
  return DateTime::local(f.year, f.month, f.day + days);
}

// `where` is pasted right before "id IN", so it is either empty or ends in "AND ". In a row the id
// is column 0 and `columns` start at 1.
void eachPatientAmong(Connection& c, const QStringList& ids, const QString& columns, const QString& where,
                      const std::function<void(const ResultRow&)>& onRow) {
  analytics_sql::inSlices(ids, [&](const QStringList& slice) {
    SqlParams params;
    for (const QString& id : slice) params.push_back(id);
    c.query(QStringLiteral("SELECT id, %1 FROM patients WHERE %2id IN (%3)")
                .arg(columns, where, analytics_sql::placeholders(slice.size())),
            params, onRow);
  });
}

}  // namespace qiv
