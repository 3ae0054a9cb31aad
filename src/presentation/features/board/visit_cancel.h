#pragma once

// Cancelling a visit reads alike on every road that offers it (the board's
// status sheet, the today page's and the day grid's status menus): one slip
// of a menu never takes a visit off the day. The member is asked first, with
// the reason, which the visit's note keeps; the notice after it takes the
// cancellation back or books the patient again.

#include "core/utils/date_time.h"
#include "domain/entities/appointment.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace qiv {

class AppointmentRepository;

struct VisitCancel {
  // The note line of each reason, in the member's language.
  enum class Reason { patientAsked, clinicChanged };
  static QString noteLine(Reason reason, bool fa);

  // Asks whether to cancel `visit` (of `patientName`), and why; none when the
  // member keeps it.
  static QCoro::Task<std::optional<Reason>> ask(QWidget* context, Appointment visit, QString patientName);

  // Marks the visit cancelled with its reason on its note, then tells so with
  // an undo (while nobody has moved the visit on since) and a rebook. False
  // when the visit had gone, which the notice says. Throws what the store
  // throws.
  static QCoro::Task<bool> cancel(QWidget* context, AppointmentRepository* appointments, Appointment visit,
                                  Reason reason);

  // Takes a cancellation back: the earlier status and note, only while the
  // visit is still cancelled with the note the cancellation left.
  static QCoro::Task<> undo(QWidget* context, AppointmentRepository* appointments, Appointment before);
};

}  // namespace qiv
