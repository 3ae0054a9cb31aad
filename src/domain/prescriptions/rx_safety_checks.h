#pragma once

// The prescription safety check: interactions, duplicate therapy, doses and
// patient factors beside the allergy check, and the report of all five for
// one patient's picture and one prescription's lines. In memory, never fails.

#include "domain/entities/prescription.h"
#include "domain/prescriptions/rx_safety_report.h"

#include <QStringList>

namespace qiv {

struct RxPatientSafety;

// Pairs of the prescription's drugs, then each drug against each part of the
// patient's medicines; one warning per pair and reason, a vague medicine
// ("blood thinner") giving way to a named one ("warfarin 5 mg").
QList<RxInteractionWarning> checkRxInteractions(const QStringList& patientMedications, const QStringList& drugTexts);
// The same drug twice ("sameDrug") or two of one kind ("duplicate"); low-dose
// aspirin beside an NSAID is not a duplicate.
QList<RxInteractionWarning> checkRxDuplicates(const QStringList& patientMedications, const QStringList& drugTexts);
// Per-kg and concentration strengths without an amount per dose, courses
// longer than an ingredient allows, and daily totals of an ingredient over
// its maximum, summed over the lines that hold it.
QList<RxDoseWarning> checkRxDoses(const QList<Medication>& medications);
// Age, pregnancy and the ticked conditions against each drug.
QList<RxPatientFactorWarning> checkRxPatientFactors(const QStringList& boxes, const QList<Medication>& medications,
                                                    bool pregnant, std::optional<int> ageYears = std::nullopt);

RxSafetyReport evaluateRxSafety(const RxPatientSafety& picture, const QList<Medication>& medications);

}  // namespace qiv
