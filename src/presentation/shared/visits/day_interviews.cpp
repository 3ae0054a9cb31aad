#include "presentation/shared/visits/day_interviews.h"

#include <QPointer>

namespace qiv {

DayInterviews::DayInterviews(VisitInterviews* source, QObject* parent) : QObject(parent), source_(source) {}

void DayInterviews::watch(const QDate& day) {
  if (day_ == day && watch_) return;
  day_ = day;
  watch_.reset();
  if (!source_) return;
  watch_ = source_->watchForDayVisits(day);
  ValueWatch<QHash<QString, VisitInterview>>* w = watch_.get();
  const auto take = [this, w] {
    // A failed read keeps the last value; only a new one replaces it.
    if (!w->value()) return;
    value_ = *w->value();
    Q_EMIT changed();
  };
  connect(w, &ValueWatchBase::updated, this, take);
  take();
}

void DayInterviews::dispose() {
  watch_.reset();
  disconnect(this, &DayInterviews::changed, nullptr, nullptr);
}

DayInterviewModes::DayInterviewModes(VisitInterviews* source, QObject* parent) : QObject(parent), source_(source) {}

QCoro::Task<> DayInterviewModes::load(QList<Appointment> appointments) {
  const quint64 load = ++loads_;
  if (!source_) co_return;
  QPointer<DayInterviewModes> self(this);
  QHash<QString, NextInterviewMode> modes;
  try {
    modes = co_await source_->nextModes(std::move(appointments));
  } catch (const std::exception&) {
    // The modes are a hint on the card: a failed read keeps the last ones.
    co_return;
  }
  if (!self || load != loads_) co_return;
  modes.removeIf([](const auto& entry) { return entry.value() == NextInterviewMode::auto_; });
  value_ = std::move(modes);
  Q_EMIT changed();
}

}  // namespace qiv
