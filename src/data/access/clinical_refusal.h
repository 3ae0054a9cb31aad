#pragma once

#include <QCoro/QCoroTask>

namespace qiv {

// Runs a clinical write whose unit checks the member's right, and gives its
// refusals in the chart's terms, which the clinical screens show: no right is
// ChartWriteRefused(noPermission), another dentist's patient is
// DoctorScopeRefused; an undecided scope stays the retryable AccessRefused.
QCoro::Task<> inClinicalTerms(QCoro::Task<> write);

}  // namespace qiv
