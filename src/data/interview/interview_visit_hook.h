#pragma once

#include "data/appointments/offline_appointment_repository.h"

#include <functional>
#include <optional>
#include <set>

namespace qiv {

class InterviewRepository;

// Ends a visit's open interviews when the visit leaves the waiting room
// (the patient went to the chair, or the visit ended, was missed or was
// cancelled) or is deleted, and then kicks the session's report kicker.
// It never fails the visit's write: its errors are logged.
class InterviewVisitHook : public AppointmentChangeListener {
 public:
  // `kick` asks the running report kicker for a pass; nothing while none runs.
  InterviewVisitHook(InterviewRepository& interviews, std::function<void()> kick);

  QString name() const override { return QStringLiteral("InterviewVisitHook"); }
  QCoro::Task<> onChanged(std::optional<Appointment> previous, Appointment current) override;
  QCoro::Task<> onDeleted(Appointment appointment) override;

  static bool leftWaitingRoom(const std::optional<QString>& before, const QString& after);
  // A missed or cancelled visit closes its interviews without a report; any
  // other leaves one owed.
  static std::set<QString> flagsFor(const QString& status);

 private:
  QCoro::Task<> endOpen(QString appointmentId, std::set<QString> flags);

  InterviewRepository& interviews_;
  std::function<void()> kick_;
};

}  // namespace qiv
