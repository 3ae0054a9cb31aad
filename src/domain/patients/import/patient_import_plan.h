#pragma once

// The plan of a patient import: the table read from a clinic's file turned
// into one planned row per data row — the values each field receives, why a
// row cannot be written, what was doubtful (moved into the notes with a
// warning), whether it repeats a patient of the clinic or an earlier row,
// which file number it gets and the id it will be written under. A pure
// function of plain values: the same file planned twice against the same
// patients gives the same rows, numbers and ids, inline or on a worker.

#include "domain/patients/import/patient_import_types.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace qiv {

// Every input of a plan, as plain values that can be copied to a worker
// (nothing that lives only on the main loop).
struct PatientImportPlanJob {
  QString clinicId;                   // may be empty: then no ids
  std::optional<QString> fileSha256;  // importFileSha256 of the file; none: no ids
  QStringList header;
  QList<QStringList> rows;  // data rows; shorter or longer than the header
  QList<int> rowNumbers;    // each data row's number in the file
  PatientImportMapping mapping;
  QSet<int> noteColumns;   // unmapped columns copied into the notes
  QSet<int> importAnyway;  // row numbers to import despite a match
  bool giveFileNumbers = false;
  ImportDateOrder dateOrder = ImportDateOrder::dayFirst;
  QList<Patient> existing;    // the clinic's live patients
  bool persianFirst = false;  // Iranian national ids and mobiles, Jalali dates by default
  DateTime today;             // the clinic's day (ClinicClock::today on the main loop)
};

// Never fails on the contents of the cells. The rows are read side by side
// on the machine's cores, `rowsPerSlice` at a time (one slice: all on the
// calling thread); any slicing gives the same plan.
PatientImportPlan buildPatientImportPlan(const PatientImportPlanJob& job);
PatientImportPlan buildPatientImportPlan(const PatientImportPlanJob& job, qsizetype rowsPerSlice);
// The same, as the worker runs it.
PatientImportPlan runPatientImportPlanJob(const PatientImportPlanJob& job);
using PatientImportPlanner = PatientImportPlan (*)(const PatientImportPlanJob&);
// On a worker of its own; an error thrown there is raised here with its type.
QCoro::Task<PatientImportPlan> planOnWorker(PatientImportPlanJob job,
                                            PatientImportPlanner planner = &runPatientImportPlanJob);

// Both names mapped, or a full-name column.
bool namesMapped(const PatientImportMapping& mapping);

// Whether a planned row goes into the problem-rows file: not ready, or warned about.
bool importRowToSave(const PatientImportDraft& row);
// Whether there is a plan with such a row.
bool importHasRowsToSave(const std::optional<PatientImportPlan>& plan);

// The patient a ready row is written as: its id (a random one when ids are
// off), values and notes, active, created at the run's time stamp.
Patient importedPatient(const PatientImportDraft& row, const DateTime& createdAt);

// The id an imported row is written under: the same clinic, file and row give the same id.
QString importRowId(const QString& clinicId, const QString& fileSha256, int row);

}  // namespace qiv
