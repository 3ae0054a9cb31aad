#pragma once

#include "domain/prescriptions/rx_safety_report.h"

#include <QStringList>

namespace qiv {

// Each drug against each allergy part: a direct conflict (one text holds the
// other, or both name one class) or a cross-reaction (penicillins and
// cephalosporins). One allergy written twice, or once briefly and once in
// more detail, gives one warning per drug, for the fuller wording. Grouped
// by drug in the order of the drug texts.
QList<RxAllergyWarning> checkRxAllergies(const QStringList& allergyTexts, const QStringList& drugTexts);

// Whether two allergy texts record the same allergy.
bool rxSameAllergyRecord(const QString& a, const QString& b);

}  // namespace qiv
