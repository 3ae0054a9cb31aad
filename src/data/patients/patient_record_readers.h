#pragma once

#include "domain/patients/patient_record_sources.h"

namespace qiv {

class Database;

// The readers of a patient's records read straight from the local store:
// medical warnings, chart findings, clinical notes, appointments and
// prescriptions. The intake, the plans and the balance come from their own
// stores (the composition root adds them).
PatientRecordSources localPatientRecordReaders(Database& db);

}  // namespace qiv
