#pragma once

// Answers at the kiosk as a patient would: one plausible answer to each
// question of the page on show, and to each follow-up the answers open.

#include <gtest/gtest.h>
#include <QString>

namespace qiv {
class PatientModePage;
class PatientSessionCubit;
struct InterviewAnswer;
struct InterviewQuestion;
}  // namespace qiv

namespace qiv::test {

// Words typed in Persian when `fa`.
InterviewAnswer kioskAnswerTo(const InterviewQuestion& q, bool fa = false);
// Fills in what the page still lacks, follow-ups included.
void answerKioskPage(PatientSessionCubit& session, bool fa = false);
// Walks the kiosk's form from its welcome page to its closing page, page by
// page through its buttons, declining the assistant when it offers itself;
// fails naming the step it waited on. Words typed in Persian when `fa`.
::testing::AssertionResult answerKioskFormToTheEnd(PatientModePage& kiosk, bool fa = false);
// The staff leave patient mode as they would: the help sheet, their exit
// code on the pad, "Leave patient mode" on their menu.
::testing::AssertionResult leaveKioskWithCode(PatientModePage& kiosk, const QString& code);

}  // namespace qiv::test
