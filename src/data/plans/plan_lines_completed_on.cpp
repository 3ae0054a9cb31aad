/*
 * Answers whether a patient had plan work completed on a given clinic day, with one existence
 * query run on the database's screen lane.
 */
#include "data/plans/plan_lines_completed_on.h"

#include "data/appointments/offline_appointment_repository.h"
#include "data/local/connection.h"
#include "data/local/database.h"

namespace qiv {

QCoro::Task<bool> planLineCompletedOn(Database& db, QString patientId, DateTime day) {
  const std::pair<DateTime, DateTime> window = OfflineAppointmentRepository::dayWindow(day);
  const DateTime from = window.first, to = window.second;
  co_return co_await db.run(DbLane::screen, [patientId, from, to](Connection& c) {
    // The window is half-open: a completion stamped exactly `to` counts for the next day. The
    // query yields 1 or nothing, so a non-null scalar means yes.
    return !c.scalar(
                 QStringLiteral("SELECT 1 FROM treatment_plan_items i JOIN treatment_plans p ON p.id = i.plan_id "
                                "WHERE p.patient_id = ? AND p.deleted = 0 AND i.deleted = 0 "
                                "AND i.status = 'Completed' AND i.completed_at >= ? AND i.completed_at < ? LIMIT 1"),
                 {patientId, from.secondsSinceEpoch(), to.secondsSinceEpoch()})
                .isNull();
  });
}

}  // namespace qiv
