/*
 * Decides whether an interview may start for a visit, whether it is suggested, and which expected
 * patients match what was typed at check-in. The mode is settled in two steps: lastSignedRecord
 * picks the record, then nextInterviewModeFor decides whether the mode set there still holds.
 * InterviewStartPlan::suggested lets such a mode overrule typeSuggests. The current time comes in
 * as an argument, so the same input gives the same answer.
 */
#include "domain/interview/interview_start_rules.h"

#include "core/utils/digits.h"
#include "core/utils/jalali.h"
#include "domain/appointments/visit_rules.h"
#include "domain/entities/status_codes.h"
#include "domain/interview/base_form_inputs.h"
#include "domain/interview/unrecorded_visits.h"
#include "domain/wrapup/visit_digest.h"

#include <algorithm>

namespace qiv {

namespace {

// Whether the appointment counts as a visit that took place by `now`.
bool spends(const Appointment& a, const DateTime& now) {
  return VisitStatus::countsAsCompleted(visitStateOf(a.status, a.visitStatus)) || visitHappened(a, now);
}

// Reduces a file number to a form that can be compared, so "AB-12 / 3" becomes "ab123". Both the
// typed and the stored number must pass through here before they are compared.
QString fileKey(const QString& text) {
  QString key = latinDigits(text).toLower();
  key.removeIf([](QChar c) { return c.isSpace() || c == u'-' || c == u'_' || c == u'/'; });
  return key;
}

}  // namespace

std::vector<InterviewBlocker> interviewBlockers(const InterviewSettings& settings, bool rulebookSigned) {
  std::vector<InterviewBlocker> blockers;
  if (!settings.hasExitCode()) blockers.push_back(InterviewBlocker::noExitCode);
  if (!rulebookSigned) blockers.push_back(InterviewBlocker::unsignedRulebook);
  return blockers;
}

// An explicit mode wins; typeSuggests has a say only under auto_.
bool InterviewStartPlan::suggested() const {
  switch (nextMode) {
    case NextInterviewMode::required: return true;
    case NextInterviewMode::off: return false;
    case NextInterviewMode::auto_: break;
  }
  return typeSuggests;
}

std::optional<Interview> InterviewStartPlan::open() const {
  if (interview && interview->isOpen()) return interview;
  return std::nullopt;
}

bool InterviewStartPlan::answeredAlready() const { return interview && !interview->isOpen() && answered; }

BaseMode InterviewStartPlan::modeFor(InterviewKind k, const DateTime& at) const {
  return BaseFormInputRules::baseModeFor(k, intake, at, settings.staleMonths);
}

// A language code other than "fa" counts as not Persian, so an open "en" interview gives true when
// Persian is asked for.
bool InterviewStartPlan::openInOtherLanguage(bool inPersian) const {
  const auto current = open();
  if (!current || answered) return false;
  const auto language = current->language();
  if (!language) return false;
  return (*language == u"fa") != inPersian;
}

std::optional<VisitRecord> lastSignedRecord(const QList<VisitRecord>& records,
                                            const std::optional<QString>& excludeAppointmentId) {
  const VisitRecord* best = nullptr;
  for (const VisitRecord& r : records) {
    if (!r.isSigned() || r.deleted || r.kind == VisitRecordKind::between) continue;
    // Records without an appointment stay in even when an id is excluded, because an empty
    // appointmentId never equals a given one.
    if (excludeAppointmentId && r.appointmentId == excludeAppointmentId) continue;
    // The strict comparison is what keeps the first listed of two records with equal times.
    if (!best || r.occurredAt.isAfter(best->occurredAt)) best = &r;
  }
  if (!best) return std::nullopt;
  return *best;
}

NextInterviewMode nextInterviewModeFor(const std::optional<VisitRecord>& record, const DateTime& now,
                                       const std::optional<QString>& appointmentId, const DateTime& visitStart,
                                       const QList<Appointment>& appointments) {
  if (!record) return NextInterviewMode::auto_;
  // Stays empty when the record has no appointment or the list lacks it; recordTime then has to
  // date the record without a visit start.
  std::optional<DateTime> ownStart;
  if (record->appointmentId) {
    auto own = std::find_if(appointments.begin(), appointments.end(),
                            [&](const Appointment& a) { return a.id == *record->appointmentId; });
    if (own != appointments.end()) ownStart = own->startTime;
  }
  const DateTime recordAt = recordTime(*record, ownStart);
  const bool spentSince = std::any_of(appointments.begin(), appointments.end(), [&](const Appointment& a) {
    // Neither the record's own visit nor the one being planned may use up the mode.
    if (a.id == record->appointmentId || a.id == appointmentId) return false;
    // Both bounds are strict. With a record of 1 May set to off and a visit planned for 20 May, a
    // completed visit on 10 May brings back auto_, while one starting at exactly either moment
    // does not.
    return a.startTime.isAfter(recordAt) && a.startTime.isBefore(visitStart) && spends(a, now);
  });
  return spentSince ? NextInterviewMode::auto_ : record->nextInterviewMode;
}

std::optional<int> ageOn(const std::optional<DateTime>& dateOfBirth, const QDate& day) {
  if (!dateOfBirth) return std::nullopt;
  const DateTime born = dateOfBirth->toLocal();
  int age = day.year() - born.year();
  // The birthday itself counts as reached: born 20 May 2000, the age is 23 on 19 May 2024 and 24 a
  // day later. Someone born on 29 February gains the year on 1 March in common years.
  if (day.month() < born.month() || (day.month() == born.month() && day.day() < born.day())) --age;
  if (age < 0) return std::nullopt;
  return age;
}

QList<CheckInCandidate> matchCheckIn(const QList<CheckInCandidate>& candidates, const QString& birthYearText,
                                     const QString& fileNumberText) {
  const QString key = fileKey(fileNumberText);
  bool isNumber = false;
  const int year = latinDigits(birthYearText.trimmed()).toInt(&isNumber);
  QList<CheckInCandidate> found;
  // An empty key must stop here, since candidates without a file number also have an empty key and
  // would match it.
  if (key.isEmpty() || !isNumber) return found;
  for (const CheckInCandidate& c : candidates) {
    if (!c.dateOfBirth || fileKey(c.fileNumber.value_or(QString())) != key) continue;
    const DateTime born = c.dateOfBirth->toLocal();
    // A birth on 20 April 1990 matches both 1990 and 1369. Several candidates can match, so the
    // caller must be ready for more than one.
    if (born.year() == year || JalaliDate::fromDateTime(born).year == year) found.push_back(c);
  }
  return found;
}

}  // namespace qiv
