#pragma once

#include "data/local/table.h"
#include "domain/entities/clinical_record_columns.h"

namespace qiv {

QIV_DECLARE_TABLE(VisitWrapupRunsTable, "visit_wrapup_runs", VisitWrapupRunRow, VisitWrapupRunsCompanion,
                  QIV_VISIT_WRAPUP_RUNS_COLUMNS,
                  /* The change set of a new row: the required columns, in column order; the others stay absent. */
                  static VisitWrapupRunsCompanion insert(QString id, QString patientId, QString recordId, QString stage,
                                                         QString status, qint64 seq, QString clientRunId,
                                                         DateTime startedAt, DateTime createdAt, QString clinicId,
                                                         DateTime updatedAt);
                  /* A run object of the server (a stage reply's run, or a pulled row), keyed by the column names.
                     A text column holding another JSON value stores its JSON text; a missing or null member takes
                     the column's default ("failed" for the status, 0 for the counts, empty otherwise). A run without
                     a readable id, clinic or any of its three times, or with a count that is no whole number in the
                     64-bit range, is logged and gives nothing: it is never stamped with this device's time or
                     given the signed-in clinic. */
                  static std::optional<VisitWrapupRunsCompanion> fromServerRun(const ::qiv::Json& run);)

}  // namespace qiv
