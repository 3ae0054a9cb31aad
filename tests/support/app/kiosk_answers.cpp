#include "support/app/kiosk_answers.h"

#include "domain/interview/answer_rules.h"
#include "domain/interview/interview_page.h"
#include "presentation/features/interview/patient_session_cubit.h"

namespace qiv::test {

InterviewAnswer kioskAnswerTo(const InterviewQuestion& q, bool fa) {
  InterviewAnswer a;
  a.q = q.id;
  switch (q.type) {
    case QuestionType::yesno: a.selected = {QStringLiteral("no")}; break;
    case QuestionType::scale:
    case QuestionType::number: a.number = AnswerNumber(qint64(2)); break;
    case QuestionType::text: a.text = fa ? QStringLiteral("چیز دیگری نیست") : QStringLiteral("Nothing else"); break;
    default:
      if (!q.options.empty()) {
        a.selected = {q.options.front().id};
      } else {
        a.text = fa ? QStringLiteral("مطمئن نیستم") : QStringLiteral("Not sure");
        a.selected = {QStringLiteral("write_in")};
      }
      break;
  }
  return a;
}

void answerKioskPage(PatientSessionCubit& session, bool fa) {
  for (int pass = 0; pass < 3; ++pass) {
    const InterviewPage page = *session.state().session.page;
    for (const InterviewQuestion& q : page.questions) {
      if (!session.state().session.answers.find(q.id)) session.setAnswer(kioskAnswerTo(q, fa));
      for (const InterviewQuestion& f : AnswerRules::openFollowUps(q, session.state().session.answers))
        if (!session.state().session.answers.find(f.id)) session.setAnswer(kioskAnswerTo(f, fa));
    }
  }
}

}  // namespace qiv::test
