/*
 * Supplies the record a wrap-up opens on and the words shown when a write to it is refused. Both
 * functions share VisitAppointmentGone: the first throws it, the second turns it into text.
 */
#include "domain/wrapup/visit_record_draft.h"

#include "domain/clinical_notes/visit_note_repository.h"
#include "domain/wrapup/visit_wrapup_repository.h"
#include "domain/wrapup/wrapup_ids.h"

namespace qiv {

VisitRecord visitRecordToOpen(const QString& appointmentId, const std::optional<VisitRecord>& stored,
                              const std::optional<Appointment>& appointment, const QString& visitKind,
                              const QString& catalogVersion) {
  // The stored record comes first, so it still opens when its appointment is gone. The throw below
  // must stay ahead of the draft, which dereferences the appointment.
  if (stored) return *stored;
  if (!appointment) throw VisitAppointmentGone(appointmentId);
  VisitRecord draft;
  // The id is computed from the appointment id alone, not drawn afresh for each opening.
  draft.id = visitRecordIdFor(appointmentId);
  draft.patientId = appointment->patientId;
  draft.appointmentId = appointmentId;
  draft.providerId = appointment->providerId;
  draft.occurredAt = appointment->startTime;
  draft.kind = VisitRecordKind::visit;
  draft.status = QStringLiteral("draft");
  draft.visitKind = visitKind;
  draft.catalogVersion = catalogVersion;
  return draft;
}

std::optional<QString> visitRecordRefusalText(const std::exception& error, bool fa) {
  // The cast is on a pointer, so an exception of another type gives null and moves on to the next
  // test instead of throwing.
  if (dynamic_cast<const VisitRecordSignedException*>(&error)) {
    return fa ? QStringLiteral(
                    "این جمع‌بندی در دستگاه دیگری امضا شد؛ نوشتهٔ شما ذخیره نشد.")
              : QStringLiteral("This wrap-up was signed on another device; what you wrote was not saved.");
  }
  if (dynamic_cast<const VisitAppointmentGone*>(&error)) {
    return fa ? QStringLiteral("این نوبت حذف شده؛ نوشتهٔ شما ذخیره نشد.")
              : QStringLiteral("This appointment was deleted; what you wrote was not saved.");
  }
  // Any other failure is left for the caller to report.
  return std::nullopt;
}

}  // namespace qiv
