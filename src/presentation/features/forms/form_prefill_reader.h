#pragma once

#include "domain/forms/form_prefill.h"

#include <QCoro/QCoroTask>
#include <functional>

namespace qiv {

class PatientRepository;
class Preferences;

// Where a new form's facts are read: the patient, the clinic's name for
// documents, the sync clock and the stored interface language.
struct FormPrefillReader {
  PatientRepository* patients = nullptr;
  Preferences* preferences = nullptr;  // "app_locale"; none: English labels
  std::function<QString()> clinicName;
  std::function<DateTime()> now;
};

// Never fails: without the patient (none stored, or a failed read, logged
// once) the source holds the clinic's name and the moment it was read.
QCoro::Task<FormPrefillSource> loadPrefillSource(FormPrefillReader reader, QString patientId);

// A new draft of the template for the patient, not stored: the known facts
// filled in and the default signer named.
QCoro::Task<FormSubmission> newFormFor(FormPrefillReader reader, QString patientId, FormTemplate tpl);

}  // namespace qiv
