#pragma once

#include "domain/patients/patient_record_sources.h"

namespace qiv {

class Database;

// The readers of a patient's records whose tables this device has: medical
// warnings, chart findings, clinical notes and appointments, read straight
// from the local store. The others (intake, plans, balance, prescriptions)
// stay empty, that is not available, until their features provide them.
PatientRecordSources localPatientRecordReaders(Database& db);

}  // namespace qiv
