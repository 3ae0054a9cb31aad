#pragma once

#include "data/appointments/offline_appointment_repository.h"

namespace qiv {

class AppointmentRequestRepository;

// Closes a request once a visit was booked from it: booked into that visit,
// or only marked "scheduled" when the booking did not say which visit it made.
// False when the request is missing or deleted; the repository's failures pass on.
QCoro::Task<bool> markRequestBooked(AppointmentRequestRepository& requests, QString requestId,
                                    std::optional<Appointment> booked);

// Keeps booked requests in step with their visits: a request goes back to the
// waitlist when its visit is cancelled or deleted, and is booked again when
// the visit is un-cancelled. Failures reach the listener runner, which logs them.
class WaitlistVisitHook : public AppointmentChangeListener {
 public:
  explicit WaitlistVisitHook(AppointmentRequestRepository& requests) : requests_(requests) {}
  QString name() const override { return QStringLiteral("WaitlistVisitHook"); }
  QCoro::Task<> onChanged(std::optional<Appointment> previous, Appointment current) override;
  QCoro::Task<> onDeleted(Appointment appointment) override;

 private:
  AppointmentRequestRepository& requests_;
};

}  // namespace qiv
