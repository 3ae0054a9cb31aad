/*
 * Moves waitlist requests between "waiting" and "scheduled" as visits are booked, changed or
 * deleted, leaving the storing to the request repository.
 */
#include "data/appointments/waitlist_visit_hook.h"

#include "data/appointments/offline_appointment_request_repository.h"
#include "domain/appointments/waitlist.h"
#include "domain/entities/status_codes.h"

namespace qiv {

QCoro::Task<bool> markRequestBooked(AppointmentRequestRepository& requests, QString requestId,
                                    std::optional<Appointment> booked) {
  if (booked) co_return co_await requests.markBooked(std::move(requestId), booked->id);
  co_return co_await requests.setStatus(std::move(requestId), QStringLiteral("scheduled"));
}

QCoro::Task<> WaitlistVisitHook::onChanged(std::optional<Appointment> previous, Appointment current) {
  // A new visit has no previous status, and linkedRequestMove is told so with nullopt. An empty
  // result means that this change moves no request.
  const auto move =
      linkedRequestMove(previous ? std::optional(previous->visitStatus) : std::nullopt, current.visitStatus);
  if (move) co_await requests_.moveLinked(current.id, move->first, move->second);
}

QCoro::Task<> WaitlistVisitHook::onDeleted(Appointment appointment) {
  // A cancelled visit's requests went back when it was cancelled.
  if (VisitStatus::normalize(appointment.visitStatus) == VisitStatus::cancelled) co_return;
  // Names the expected status first and the new one second.
  co_await requests_.moveLinked(appointment.id, QStringLiteral("scheduled"), QStringLiteral("waiting"));
}

}  // namespace qiv
