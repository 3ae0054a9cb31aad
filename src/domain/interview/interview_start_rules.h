#pragma once

// Whether and how a pre-visit interview may start for one visit. Pure: the
// starter reads the stores and hands the values in.

#include "domain/entities/appointment.h"
#include "domain/entities/form_template.h"
#include "domain/entities/patient.h"
#include "domain/entities/visit_record.h"
#include "domain/interview/interview_catalog.h"
#include "domain/interview/interview_records.h"
#include "domain/interview/interview_settings.h"

#include <QDate>
#include <QList>
#include <optional>
#include <vector>

namespace qiv {

// What stops a start, in the order a plan lists them.
enum class InterviewBlocker { noExitCode, unsignedRulebook };

template <>
struct EnumCodes<InterviewBlocker> {
  using E = InterviewBlocker;
  static constexpr std::string_view type = "InterviewBlocker";
  static constexpr CodeEntry<E> entries[] = {QIV_CODE(noExitCode, "no_exit_code"),
                                             QIV_CODE(unsignedRulebook, "unsigned_rulebook")};
};

// Patient mode needs a staff exit code; interviews need a rulebook a dentist
// signed (a catalog that failed to load counts as unsigned).
std::vector<InterviewBlocker> interviewBlockers(const InterviewSettings& settings, bool rulebookSigned);

struct InterviewStartPlan {
  Patient patient;
  std::optional<Appointment> appointment;
  InterviewKind kind = InterviewKind::newProblem;
  std::vector<ProcedureClass> classes{ProcedureClass::every};
  std::optional<IntakeForm> intake;
  InterviewSettings settings;
  std::optional<Interview> interview;
  bool answered = false;
  std::vector<InterviewBlocker> blockers;
  bool typeSuggests = true;
  NextInterviewMode nextMode = NextInterviewMode::auto_;
  std::optional<DateTime> modeSetAt;
  bool fa = true;

  bool suggested() const;
  // The visit's interview while it has not ended.
  std::optional<Interview> open() const;
  bool answeredAlready() const;
  bool canStart() const { return blockers.empty(); }
  BaseMode modeFor(InterviewKind kind, const DateTime& at) const;
  // An open, unanswered interview in the other language than the one asked
  // for; false when its language is not recorded.
  bool openInOtherLanguage(bool fa) const;
};

// The patient's last signed visit record (between-visit, deleted and the
// excluded appointment's records left out); of equal times the first listed.
std::optional<VisitRecord> lastSignedRecord(const QList<VisitRecord>& records,
                                            const std::optional<QString>& excludeAppointmentId);

// The mode the last signed record set, unless another visit of the patient
// was spent since it: then automatic again. `visitStart` is now for a visit
// without an appointment.
NextInterviewMode nextInterviewModeFor(const std::optional<VisitRecord>& record, const DateTime& now,
                                       const std::optional<QString>& appointmentId, const DateTime& visitStart,
                                       const QList<Appointment>& appointments);

// Full years on `day`; none without a birth date or for one after `day`.
std::optional<int> ageOn(const std::optional<DateTime>& dateOfBirth, const QDate& day);

// A patient expected today who may check in at the kiosk.
struct CheckInCandidate {
  QString appointmentId;
  QString patientId;
  std::optional<QString> fileNumber;
  std::optional<DateTime> dateOfBirth;
  bool operator==(const CheckInCandidate&) const = default;
};

// The candidates whose file number matches the typed one (digits of any
// script, case, blanks, "-", "_" and "/" ignored) and whose birth year, in
// the Gregorian or the Persian calendar, is the typed year.
QList<CheckInCandidate> matchCheckIn(const QList<CheckInCandidate>& candidates, const QString& birthYearText,
                                     const QString& fileNumberText);

}  // namespace qiv
