#include "presentation/features/radiology/radiology_intake_hub.h"

#include "presentation/features/radiology/radiology_cubit.h"

namespace qiv {

RadiologyCubit* RadiologyIntakeHub::topPage() const {
  for (auto it = pages_.crbegin(); it != pages_.crend(); ++it)
    if (*it && !(*it)->closed() && !(*it)->closing()) return it->data();
  return nullptr;
}

void RadiologyIntakeHub::addPage(RadiologyCubit* page) {
  pages_.removeAll(nullptr);
  pages_.append(page);
}

void RadiologyIntakeHub::removePage(RadiologyCubit* page) {
  pages_.removeIf([page](const QPointer<RadiologyCubit>& p) { return !p || p == page; });
}

void RadiologyIntakeHub::stash(const PendingArrival& arrival) { unfiled_ = mergeArrivals(unfiled_, {arrival}); }

QList<PendingArrival> RadiologyIntakeHub::claimFor(const QString& patientId) {
  QList<PendingArrival> claimed;
  QList<PendingArrival> kept;
  for (const PendingArrival& arrival : unfiled_)
    (arrival.declinedBy.contains(patientId) ? kept : claimed).append(arrival);
  unfiled_ = kept;
  return claimed;
}

}  // namespace qiv
