#pragma once

// Every sentence the patient import shows about a file, a row or a stopped
// run, in the interface's language: written for clinic staff, saying what
// went wrong in spreadsheet terms and what to do in Excel. Values from the
// file sit in isolates so mixed-direction text keeps its order; numbers are
// in the language's digits.

#include "domain/patients/import/patient_import_types.h"
#include "presentation/features/patients/import/patient_import_stops.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace qiv {

class AppLocalizations;

// The picked file's name in a left-to-right isolate, or "This file" / "این فایل".
QString importFileName(const QString& name, bool persian);
QString importFileErrorText(const AppLocalizations& l10n, PatientImportFileError error, const QString& fileName,
                            std::optional<int> row);
// Nothing without a reason.
std::optional<QString> importStopText(const AppLocalizations& l10n, std::optional<PatientImportStopReason> reason,
                                      int done, int total);
QString importWarningText(const AppLocalizations& l10n, const PatientImportWarning& warning);
// `who`: an isolated name, or the row word and a number.
QString importMatchText(const AppLocalizations& l10n, std::optional<PatientImportMatch> match, const QString& who);
QString importProblemText(const AppLocalizations& l10n, PatientImportProblem problem);
QString patientImportFieldLabel(const AppLocalizations& l10n, PatientImportField field);
// "row 12" / "سطر ۱۲".
QString importRowWord(const AppLocalizations& l10n, int row);

// Why a row goes into the problem-rows file, as plain lines (no isolates).
QString importRowReason(const AppLocalizations& l10n, const PatientImportDraft& row);
// The problem rows of a plan as the CSV text: each saved row's source cells
// as read (found by its row number), and its reason last.
QString importProblemRowsCsv(const AppLocalizations& l10n, const QStringList& header, const PatientImportPlan& plan,
                             const QList<int>& rowNumbers, const QList<QStringList>& rows);

}  // namespace qiv
