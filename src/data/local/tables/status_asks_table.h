#pragma once

#include "data/local/table.h"

namespace qiv {

// A patient this device archived (or marked a non-patient) over its
// question of the visits to cancel, asked to cancel what it listed: a visit
// of the patient that reaches this device only later, still to come, was
// never shown to its member, and is told to her (take_backs) when it comes.
// Kept on this device only; one row a patient, gone when the status is
// changed again here.
#define QIV_STATUS_ASKS_COLUMNS(C)               \
  C(QString, patientId, "patient_id", col.key()) \
  C(QString, status, "status", col)              \
  C(DateTime, askedAt, "asked_at", col)
QIV_DECLARE_TABLE(StatusAsksTable, "status_asks", StatusAskRow, StatusAsksCompanion, QIV_STATUS_ASKS_COLUMNS)

}  // namespace qiv
