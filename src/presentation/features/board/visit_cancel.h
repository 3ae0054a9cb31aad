#pragma once

// Cancelling a visit reads alike on every road that offers it (the board's
// status sheet, the today page's and the day grid's status menus, the visit
// editor's Status list): one slip of a menu never takes a visit off the day.
// The member is asked first, with the reason, which the visit's note keeps;
// the notice after it takes the cancellation back or books the patient again.

#include "core/utils/date_time.h"
#include "data/appointments/appointment_repository.h"
#include "domain/entities/appointment.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace qiv {

struct VisitCancel {
  // The note line of each reason, in the member's language.
  enum class Reason { patientAsked, clinicChanged };
  static QString noteLine(Reason reason, bool fa);

  // Asks whether to cancel `visit` (of `patientName`), and why; none when the
  // member keeps it.
  static QCoro::Task<std::optional<Reason>> ask(QWidget* context, Appointment visit, QString patientName);

  // The same for `count` visits of one patient cancelled together (a
  // patient archived with the visits still to come).
  static QCoro::Task<std::optional<Reason>> askMany(QWidget* context, int count, QString patientName);

  // Marks the visit cancelled with its reason on its note, in one write made
  // only while the visit still has the status `visit` (as the question showed
  // it) holds, then tells so with an undo and a rebook. False when the visit
  // had gone or moved on, which the notice says. Throws what the store throws.
  static QCoro::Task<bool> cancel(QWidget* context, AppointmentRepository* appointments, Appointment visit,
                                  Reason reason);

  // Takes a cancellation back (`before` the visit it found, `after` what it
  // left): the earlier status, arrival and note, only while each still holds
  // what the cancellation wrote; otherwise says what changed meanwhile.
  static QCoro::Task<> undo(QWidget* context, AppointmentRepository* appointments, Appointment before,
                            Appointment after);

  // Says why a guarded status write wrote nothing: the visit went, or moved on (naming its status now).
  static void tellRefused(QWidget* context, const VisitStatusWritten& written);
  // Why an undo wrote nothing, naming what changed since the write left `left`.
  static QString notUndoneText(const VisitStatusWritten& undone, const Appointment& left, bool fa);

 private:
  // The one question of why: `keep` takes nothing off the day.
  static QCoro::Task<std::optional<Reason>> askWhy(QWidget* context, QString title, QString text, QString keep);
};

}  // namespace qiv
