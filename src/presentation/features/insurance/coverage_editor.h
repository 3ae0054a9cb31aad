#pragma once

#include "domain/entities/ledger_entry.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace qiv {

// The patient's household as the coverage screens read it. The empty facts
// stand for a patient outside any household and for a failed read alike.
struct HouseholdFacts {
  bool inFamily = false;
  // A family policy of this patient reaches the household: there is a valid head and it is this patient.
  bool policyReachesHousehold = false;
  // The head's name when the head is another patient.
  std::optional<QString> headName;
  friend bool operator==(const HouseholdFacts&, const HouseholdFacts&) = default;
};

struct CoverageEditorInput {
  QString patientId;
  QList<PayerContract> contracts;
  HouseholdFacts household;
  std::optional<PatientCoverage> existing;
  // Stores the coverage: a new one whole (`opened` none), an edit as the
  // member changed it of `opened` (the coverage as the editor opened it, with
  // the values a refused save showed since).
  std::function<QCoro::Task<>(PatientCoverage edited, std::optional<PatientCoverage> opened)> save;
  // Opens the family page and answers the household as it then stands; absent when not offered.
  std::function<QCoro::Task<HouseholdFacts>()> openFamily;
};

// The insurer choices of a kind: (payer id, label, contracted), contracted
// first, then by label (Persian collation), then id.
struct InsurerChoice {
  QString payerId;
  QString label;
  bool contracted = false;
  friend bool operator==(const InsurerChoice&, const InsurerChoice&) = default;
};
QList<InsurerChoice> insurerChoices(const QString& kind, const QList<PayerContract>& contracts, bool fa);

// Adds or edits one of the patient's own coverages; answers the saved
// coverage, none when dismissed. A failed save stays open with its input.
QCoro::Task<std::optional<PatientCoverage>> showCoverageEditor(QWidget* context, CoverageEditorInput input);

}  // namespace qiv
