#pragma once

// Answers at the kiosk as a patient would: one plausible answer to each
// question of the page on show, and to each follow-up the answers open.

namespace qiv {
class PatientSessionCubit;
struct InterviewAnswer;
struct InterviewQuestion;
}  // namespace qiv

namespace qiv::test {

// Words typed in Persian when `fa`.
InterviewAnswer kioskAnswerTo(const InterviewQuestion& q, bool fa = false);
// Fills in what the page still lacks, follow-ups included.
void answerKioskPage(PatientSessionCubit& session, bool fa = false);

}  // namespace qiv::test
