#pragma once

// Answers at the kiosk as a patient would: one plausible answer to each
// question of the page on show, and to each follow-up the answers open.

namespace qiv {
class PatientSessionCubit;
struct InterviewAnswer;
struct InterviewQuestion;
}  // namespace qiv

namespace qiv::test {

InterviewAnswer kioskAnswerTo(const InterviewQuestion& q);
// Fills in what the page still lacks, follow-ups included.
void answerKioskPage(PatientSessionCubit& session);

}  // namespace qiv::test
