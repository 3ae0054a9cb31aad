/*
 * Holds the rules for labelling, dating, editing and assigning a lab case. Dates are compared and
 * moved as calendar days, with the clinic's today taken from ClinicClock. Lateness is left to
 * labCaseOverdue, so the answer here and the queue's order cannot drift apart.
 */
#include "domain/lab_cases/lab_case_rules.h"

#include "core/utils/calendar_date.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/digits.h"
#include "core/utils/search_text.h"
#include "domain/lab_cases/lab_case_status.h"
#include "domain/lab_cases/lab_queue.h"

#include <QDate>
#include <QRegularExpression>

namespace qiv {

namespace {

// Moves the date itself, not a count of hours, so a daylight-saving change cannot shift the day.
// Negative counts go back: 31 March with -30 is 1 March.
DateTime dayAfter(const DateTime& day, int days) {
  const QDate d = calendarDate(day).addDays(days);
  return DateTime::local(d.year(), d.month(), d.day());
}

constexpr int kOfferLimit = 8;

}  // namespace

QString labStatusLabel(bool fa, const QString& status) {
  // choiceOf gives one of three values, so the last return also covers unknown status text.
  const QString choice = LabCaseStatus::choiceOf(status);
  if (choice == u"Received") return fa ? QStringLiteral("دریافت‌شده") : QStringLiteral("Received");
  if (choice == u"Seated") return fa ? QStringLiteral("نصب‌شده") : QStringLiteral("Seated");
  return fa ? QStringLiteral("ارسال‌شده") : QStringLiteral("Sent");
}

bool labCaseLate(const LabCase& labCase, const DateTime& now) { return labCaseOverdue(labCase, now); }

int labCaseDaysLate(const LabCase& labCase, const DateTime& now) {
  return calendarDaysBetween(labCase.expectedReturnDate, ClinicClock::today(now));
}

bool labExpectedBeforeSent(const DateTime& sent, const DateTime& expected) {
  return calendarDaysBetween(sent, expected) < 0;
}

LabCaseDays labCaseDefaultDates(const DateTime& now) {
  const DateTime today = ClinicClock::today(now);
  return {today, dayAfter(today, 14)};
}

DateTime labFinishedSince(const DateTime& now) { return ClinicClock::dayStart(dayAfter(ClinicClock::today(now), -30)); }

QList<LabCase> activeLabCases(const QList<LabCase>& cases) {
  QList<LabCase> out;
  for (const LabCase& c : cases)
    if (!LabCaseStatus::isDone(c.status)) out.append(c);
  return out;
}

// Starts from the stored case, so whatever the editor did not change survives a write made
// meanwhile. Only real changes count: outer blanks in the lab name or notes, another hour on the
// same day, or empty instead of absent notes leave the stored value alone.
LabCase labCaseEdited(const LabCase& edited, const LabCase& shown, const LabCase& current) {
  LabCase out = current;
  if (edited.patientId != shown.patientId) out.patientId = edited.patientId;
  if (edited.labName.trimmed() != shown.labName.trimmed()) out.labName = edited.labName;
  if (calendarDaysBetween(shown.sentDate, edited.sentDate) != 0) out.sentDate = edited.sentDate;
  if (calendarDaysBetween(shown.expectedReturnDate, edited.expectedReturnDate) != 0)
    out.expectedReturnDate = edited.expectedReturnDate;
  if (edited.status != shown.status) out.status = edited.status;
  if (edited.notes.value_or(QString()).trimmed() != shown.notes.value_or(QString()).trimmed()) out.notes = edited.notes;
  return out;
}

QList<Patient> labCasePatientOffer(const QList<Patient>& patients, const QString& query, bool matchNames) {
  QList<Patient> out;
  for (const Patient& p : patients) {
    if (out.size() >= kOfferLimit) break;
    if (!PatientStatus::inWorkingSet(p.status)) continue;
    // With `matchNames` set, a blank query offers nobody; without it the query is ignored.
    if (matchNames && !labPatientNameMatches(p, query)) continue;
    out.append(p);
  }
  return out;
}

// Each word of the query must occur inside some name, in whatever order: "le ann" fits the names
// "anna" and "lee".
bool labPatientNameMatches(const Patient& patient, const QString& query) {
  static const QRegularExpression blanks(QStringLiteral("\\s+"));
  QStringList pieces;
  for (const QString& piece : latinDigits(query).trimmed().split(blanks, Qt::SkipEmptyParts)) {
    const QString folded = normalizeSearchText(piece);
    if (!folded.isEmpty()) pieces.append(folded);
  }
  // Without this, a query with no usable words would pass the loop below and match every patient.
  if (pieces.isEmpty()) return false;
  const QString names[] = {normalizeSearchText(latinDigits(patient.firstName)),
                           normalizeSearchText(latinDigits(patient.lastName)),
                           normalizeSearchText(latinDigits(patient.preferredName.value_or(QString())))};
  for (const QString& piece : pieces) {
    bool found = false;
    for (const QString& name : names)
      if (name.contains(piece)) found = true;
    if (!found) return false;
  }
  return true;
}

}  // namespace qiv
