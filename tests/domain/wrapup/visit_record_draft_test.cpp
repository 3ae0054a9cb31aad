/*
 * Checks how a visit's record is opened and what the user reads when that is refused.
 * visitRecordToOpen prefers a stored record, falls back to a draft filled from the appointment,
 * and throws when it is given neither. The exceptions carry an id and an expected-failure kind,
 * and visitRecordRefusalText turns them into English or Persian text.
 */
#include "domain/wrapup/visit_record_draft.h"

#include "domain/clinical_notes/visit_note_repository.h"
#include "domain/wrapup/visit_wrapup_repository.h"
#include "domain/wrapup/wrapup_ids.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

// The provider, patient and start time set here are the values the draft is later expected to
// carry, so a change here must be matched in the first test.
Appointment appointment() {
  Appointment a;
  a.id = QStringLiteral("appt-1");
  a.patientId = QStringLiteral("patient-1");
  a.providerId = QStringLiteral("dr-1");
  a.startTime = DateTime::utc(2024, 4, 2, 9, 0);
  return a;
}

TEST(VisitRecordDraftTest, AVisitOpensOnItsRecordElseOnADraftOfItsAppointment) {
  const VisitRecord draft = visitRecordToOpen(QStringLiteral("appt-1"), std::nullopt, appointment(),
                                              QStringLiteral("exam"), QStringLiteral("catalog/1"));
  EXPECT_EQ(draft.id, visitRecordIdFor(QStringLiteral("appt-1")));
  EXPECT_EQ(draft.patientId, "patient-1");
  EXPECT_EQ(draft.appointmentId, QStringLiteral("appt-1"));
  EXPECT_EQ(draft.providerId, QStringLiteral("dr-1"));
  EXPECT_EQ(draft.occurredAt, DateTime::utc(2024, 4, 2, 9, 0));
  EXPECT_EQ(draft.kind, VisitRecordKind::visit);
  // The status, the zero entry count and the unset outcome come from no argument: they are how a
  // fresh draft starts.
  EXPECT_EQ(draft.status, "draft");
  EXPECT_EQ(draft.visitKind, "exam");
  EXPECT_EQ(draft.catalogVersion, "catalog/1");
  EXPECT_EQ(draft.entryCount, 0);
  EXPECT_FALSE(draft.outcome);

  // A stored record is opened as it is, even once its appointment is gone.
  VisitRecord stored = draft;
  stored.narrative = QStringLiteral("filled 36");
  stored.status = QStringLiteral("signed");
  // The visit kind "recall" and the empty catalog version differ from what the record holds, so
  // equality proves that a stored record wins over the arguments.
  EXPECT_EQ(visitRecordToOpen(QStringLiteral("appt-1"), stored, std::nullopt, QStringLiteral("recall"), QString()),
            stored);
}

TEST(VisitRecordDraftTest, AVisitWithoutRecordOrAppointmentIsGoneAndSaysSo) {
  try {
    visitRecordToOpen(QStringLiteral("appt-9"), std::nullopt, std::nullopt, QStringLiteral("exam"), QString());
    FAIL() << "a deleted visit has nothing to open";
  } catch (const VisitAppointmentGone& gone) {
    EXPECT_EQ(gone.text(), "VisitAppointmentGone(appt-9)");
    EXPECT_EQ(gone.appointmentId(), "appt-9");
    EXPECT_EQ(gone.expectedFailure(), ExpectedFailure::refused);
    EXPECT_EQ(visitRecordRefusalText(gone, false),
              QStringLiteral("This appointment was deleted; what you wrote was not saved."));
    EXPECT_EQ(visitRecordRefusalText(gone, true), QStringLiteral("این نوبت حذف شده؛ نوشتهٔ شما ذخیره نشد."));
  }
  const VisitRecordSignedException signedElsewhere(QStringLiteral("rec-1"));
  EXPECT_EQ(signedElsewhere.text(), "VisitRecordSignedException(rec-1)");
  EXPECT_EQ(signedElsewhere.expectedFailure(), ExpectedFailure::refused);
  EXPECT_EQ(visitRecordRefusalText(signedElsewhere, false),
            QStringLiteral("This wrap-up was signed on another device; what you wrote was not saved."));
  EXPECT_EQ(
      visitRecordRefusalText(signedElsewhere, true),
      QStringLiteral(
          "این جمع‌بندی در دستگاه دیگری امضا شد؛ نوشتهٔ شما ذخیره نشد."));
  // An exception that is not one of the known refusals gives no text, so the caller can tell a
  // refusal from an ordinary failure such as a full disk.
  EXPECT_FALSE(visitRecordRefusalText(std::runtime_error("disk full"), false));
}

}  // namespace
}  // namespace qiv
