#pragma once

#include "data/local/table.h"

namespace qiv {

// One run of an AI stage of the visit wrap-up, as the server made it: the
// device stores what a stage reply or the pull brings (VisitWrapupRunsCompanion::
// fromServerRun) and never queues a change of it. A record's runs are read by
// record_id (its index), stage and seq.
#define QIV_VISIT_WRAPUP_RUNS_COLUMNS(C)                     \
  C(QString, id, "id", col.key())                            \
  C(QString, patientId, "patient_id", col)                   \
  C(QString, recordId, "record_id", col)                     \
  C(QString, stage, "stage", col)                            \
  C(QString, status, "status", col)                          \
  C(qint64, seq, "seq", col)                                 \
  C(QString, clientRunId, "client_run_id", col)              \
  C(QString, inputHash, "input_hash", col.def(""))           \
  C(QString, packetVersion, "packet_version", col.def(""))   \
  C(QString, contract, "contract", col.def(""))              \
  C(QString, promptVersion, "prompt_version", col.def(""))   \
  C(QString, model, "model", col.def(""))                    \
  C(QString, outputJson, "output_json", col.def("{}"))       \
  C(QString, warningsJson, "warnings_json", col.def("[]"))   \
  C(QString, error, "error", col.def(""))                    \
  C(qint64, tokensIn, "tokens_in", col.def(0))               \
  C(qint64, tokensOut, "tokens_out", col.def(0))             \
  C(DateTime, startedAt, "started_at", col)                  \
  C(std::optional<DateTime>, finishedAt, "finished_at", col) \
  C(std::optional<QString>, createdBy, "created_by", col)    \
  C(DateTime, createdAt, "created_at", col)                  \
  C(QString, clinicId, "clinic_id", col)                     \
  C(DateTime, updatedAt, "updated_at", col)                  \
  C(bool, deleted, "deleted", col.def(false))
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
