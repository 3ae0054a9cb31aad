#pragma once

#include "core/utils/date_time.h"
#include "domain/entities/inventory_item.h"
#include "domain/entities/patient.h"

#include <QList>
#include <QString>

namespace qiv {

// "Sent", "Received" or "Seated" in the screen's language; "Completed" reads "Seated".
QString labStatusLabel(bool fa, const QString& status);

// Out at the lab and past its due day (the same answer as labCaseOverdue).
bool labCaseLate(const LabCase& labCase, const DateTime& now);
// Days from the due day to the clinic's today: 0 on the due day, negative
// before it, whatever the status.
int labCaseDaysLate(const LabCase& labCase, const DateTime& now);
// The due-back day lies before the day sent (the same day is allowed).
bool labExpectedBeforeSent(const DateTime& sent, const DateTime& expected);

struct LabCaseDays {
  DateTime sent;
  DateTime expected;
};
// A new case: sent the clinic's today, due back 14 calendar days later.
LabCaseDays labCaseDefaultDates(const DateTime& now);
// The instant the clinic day 30 calendar days before today began.
DateTime labFinishedSince(const DateTime& now);

// The cases that are not done, in the order given.
QList<LabCase> activeLabCases(const QList<LabCase>& cases);

// An edit merged over the case as it is stored now: each field the user
// changed from what the editor showed comes from the edit, every other from
// the stored case; id and authorship always from the stored case.
LabCase labCaseEdited(const LabCase& edited, const LabCase& shown, const LabCase& current);

// At most 8 patients of the working set, in the order given; with
// `matchNames`, only those whose names hold every word of the query.
QList<Patient> labCasePatientOffer(const QList<Patient>& patients, const QString& query, bool matchNames);
bool labPatientNameMatches(const Patient& patient, const QString& query);

}  // namespace qiv
