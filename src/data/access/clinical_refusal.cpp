/*
 * Awaits a clinical write and rethrows its access refusals as the chart's own, while other reasons
 * and other exceptions pass through unchanged.
 */
#include "data/access/clinical_refusal.h"

#include "core/errors/app_error_kind.h"
#include "domain/access/access_refused.h"

namespace qiv {

QCoro::Task<> inClinicalTerms(QCoro::Task<> write) {
  try {
    co_await std::move(write);
  } catch (const AccessRefused& e) {
    if (e.reason() == AccessRefusal::notHeld) throw ChartWriteRefused(ChartWriteRefusal::noPermission);
    if (e.reason() == AccessRefusal::outsideScope) throw DoctorScopeRefused();
    throw;
  }
}

}  // namespace qiv
