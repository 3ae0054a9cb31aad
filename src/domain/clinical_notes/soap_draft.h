#pragma once

#include "domain/patients/patient_context_builder.h"

#include <QString>

namespace qiv {

// The headings a drafted note uses, in the interface language.
struct SoapPrefillLabels {
  QString existingFindings;
  QString medicalAlerts;
  QString plannedTreatment;
  QString activeFindings;
  QString separator;  // between findings on one line

  static SoapPrefillLabels of(bool fa);
};

struct SoapDraft {
  QString subjective;
  QString objective;
  QString assessment;
  QString plan;

  bool isEmpty() const;
  friend bool operator==(const SoapDraft&, const SoapDraft&) = default;
};

// The four sections drafted from what the chart knows: the complaint, the
// open findings and alerts, the findings as an assessment line, the planned work.
SoapDraft buildSoapDraft(const SoapPrefill& context, const SoapPrefillLabels& labels);

}  // namespace qiv
