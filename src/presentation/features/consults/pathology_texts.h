#pragma once

// The words the pathology consult's screens and PDF share: labels of the
// stored image types and study reasons, an image's caption, the patient's
// name, and the report as plain text (what Copy puts on the clipboard); the
// etiology consult's report as plain text too.

#include "domain/entities/consult_case.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace qiv {

class AppLocalizations;
class PatientRepository;

// A code outside the known ones is shown as stored.
QString pathologyImageTypeLabel(const AppLocalizations& texts, const QString& type);
QString pathologyReasonLabel(const AppLocalizations& texts, const QString& reason);
// The type's label and, when the caption has visible text, ": " and the trimmed caption.
QString pathologyImageCaption(const AppLocalizations& texts, const PathologyImageInfo& image);
// First and last name, trimmed; none for a patient who is not there, a blank
// name or a failed read. Never fails.
QCoro::Task<std::optional<QString>> consultPatientName(PatientRepository& patients, QString patientId);
// The structured report's parts, one empty line apart; without them the
// case's answer as it came, or "No result.".
QString pathologyReportText(const AppLocalizations& texts, const PathologyCase& consult, bool isFa);
// The report's impression when it has one, else the whole report.
QString pathologyImpressionText(const AppLocalizations& texts, const PathologyCase& consult, bool isFa);
// The etiology report's parts (referral, likely cause with its confidence,
// findings, differential, red flags, next steps, limitations) one empty line
// apart; without them the answer as it came, or "No result.".
QString etiologyReportText(const AppLocalizations& texts, const EtiologyCase& consult, bool isFa);

}  // namespace qiv
