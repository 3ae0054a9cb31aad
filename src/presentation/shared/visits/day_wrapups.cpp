#include "presentation/shared/visits/day_wrapups.h"

namespace qiv {

DayWrapups::DayWrapups(VisitWrapups* source, QObject* parent) : QObject(parent), source_(source) {}

void DayWrapups::watch(const QStringList& appointmentIds) {
  const QSet<QString> ids(appointmentIds.begin(), appointmentIds.end());
  if (watch_ && ids == ids_) return;
  ids_ = ids;
  watch_.reset();
  // Without the wrap-up feature the value stays as it is: empty.
  if (!source_) return;
  if (ids_.isEmpty()) {
    if (value_.isEmpty()) return;
    value_.clear();
    Q_EMIT changed();
    return;
  }
  QStringList sorted(ids_.begin(), ids_.end());
  sorted.sort();
  watch_ = source_->watchRecordsForVisits(sorted);
  ValueWatch<QList<VisitRecord>>* w = watch_.get();
  const auto take = [this, w] {
    // A failed read keeps the last value; only a new one replaces it.
    if (!w->value()) return;
    QHash<QString, VisitRecord> next;
    for (const VisitRecord& r : *w->value())
      if (r.appointmentId && !r.deleted && ids_.contains(*r.appointmentId)) next.insert(*r.appointmentId, r);
    value_ = std::move(next);
    Q_EMIT changed();
  };
  connect(w, &ValueWatchBase::updated, this, take);
  take();
}

void DayWrapups::dispose() {
  watch_.reset();
  disconnect(this, &DayWrapups::changed, nullptr, nullptr);
}

}  // namespace qiv
