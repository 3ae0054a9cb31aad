/*
 * Builds rows as JSON and puts them directly into the harness's local backend, without going
 * through the app's pages. A patient is one row; a plan is one row plus one for each of its lines,
 * tied together by the ids the caller passes. Nothing here checks those ids against each other, so
 * a test has to use the same patient id in both calls. Nor does anything wait for the app to take
 * the rows in.
 */
#pragma once

// Patients and plans put on the local backend as another device would have
// synced them, for the whole-app tests of the plan screens.

#include "core/utils/date_time.h"
#include "core/utils/json.h"
#include "support/app/app_harness.h"

#include <QList>
#include <QString>
#include <tuple>

namespace qiv::test {

// Converts to UTC and drops fractions of a second: 10:15:42.9 at an offset of +03:30 is written as
// 06:45:42.
inline QString planRowTime(const DateTime& t) { return t.toUtc().truncatedToSeconds().toIso8601String(); }

// The creation date is fixed in the past while the update time is that of the call. The row has no
// phone number, birth date or family.
inline void putPlanPatient(AppHarness& app, const QString& id, const char* first, const char* last) {
  app.backend().putRow(QStringLiteral("patients"), Json{{"id", id},
                                                        {"clinic_id", app.demoClinicId()},
                                                        {"first_name", first},
                                                        {"last_name", last},
                                                        {"status", "active"},
                                                        {"created_at", planRowTime(DateTime::utc(2024, 1, 1))},
                                                        {"updated_at", planRowTime(DateTime::now())},
                                                        {"deleted", false}});
}

// One line: id, procedure code, fee, status, acceptance, visit number; every line on tooth 36.
using PlanRowLine = std::tuple<QString, QString, double, QString, QString, int>;

// `status` belongs to the plan; each line brings its own. An empty `lines` leaves a plan without
// items. The total estimate is written as 0 whatever the fees of the lines add up to.
inline void putPlanRows(AppHarness& app, const QString& patient, const QString& plan, const QString& status,
                        const QList<PlanRowLine>& lines) {
  // Read once, so the plan and all its lines carry the same time.
  const QString now = planRowTime(DateTime::now());
  app.backend().putRow(QStringLiteral("treatment_plans"), Json{{"id", plan},
                                                               {"clinic_id", app.demoClinicId()},
                                                               {"patient_id", patient},
                                                               {"plan_date", now},
                                                               {"status", status},
                                                               {"total_estimate", 0},
                                                               {"created_at", now},
                                                               {"updated_at", now},
                                                               {"deleted", false}});
  // Lines are numbered from 0 in the order of the list, whatever their visit: three lines with
  // visits 2, 1, 1 still get 0, 1, 2.
  int order = 0;
  for (const auto& [id, code, fee, lineStatus, acceptance, visit] : lines)
    app.backend().putRow(QStringLiteral("treatment_plan_items"), Json{{"id", id},
                                                                      {"clinic_id", app.demoClinicId()},
                                                                      {"plan_id", plan},
                                                                      {"tooth_number", 36},
                                                                      {"procedure_code", code},
                                                                      {"description", "Line " + id.toStdString()},
                                                                      {"fee", fee},
                                                                      {"status", lineStatus},
                                                                      {"sequence_order", order++},
                                                                      {"acceptance", acceptance},
                                                                      {"visit_number", visit},
                                                                      {"updated_at", now},
                                                                      {"deleted", false}});
}

}  // namespace qiv::test
