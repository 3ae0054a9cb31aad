/*
 * Fills in and walks the interview kiosk along two paths: answers and the refusal of the assistant
 * go straight into the session, while beginning, paging on and leaving are mouse clicks on the
 * kiosk's widgets. A fixed answer chosen by question type fills what the current page lacks, and
 * the walk repeats that page after page. It reads the session's state anew around each step, since
 * that state moves on while the event loop runs.
 */
#include "support/app/kiosk_answers.h"

#include "domain/interview/answer_rules.h"
#include "domain/interview/interview_page.h"
#include "presentation/features/interview/patient_blocks.h"
#include "presentation/features/interview/patient_kiosk_scope.h"
#include "presentation/features/interview/patient_mode_page.h"
#include "presentation/features/interview/patient_session_cubit.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"

#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace qiv::test {

// The question's type and options decide the answer, so a repeated call gives the same one; `fa`
// changes only the typed words.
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
        // Without options there is no id to take from the question, so the typed words go together
        // with the fixed id write_in.
        a.text = fa ? QStringLiteral("مطمئن نیستم") : QStringLiteral("Not sure");
        a.selected = {QStringLiteral("write_in")};
      }
      break;
  }
  return a;
}

// Needs a page in the session's state. Answers already there are kept, so a test can set its own
// first and let this fill in the rest.
void answerKioskPage(PatientSessionCubit& session, bool fa) {
  // Follow-ups are worked out from the answers held at that moment. When the answer to a later
  // question opens one under an earlier question, the next pass picks it up.
  for (int pass = 0; pass < 3; ++pass) {
    // A copy, because setAnswer changes the session's state while the loop is still going through
    // the questions.
    const InterviewPage page = *session.state().session.page;
    for (const InterviewQuestion& q : page.questions) {
      if (!session.state().session.answers.find(q.id)) session.setAnswer(kioskAnswerTo(q, fa));
      for (const InterviewQuestion& f : AnswerRules::openFollowUps(q, session.state().session.answers))
        if (!session.state().session.answers.find(f.id)) session.setAnswer(kioskAnswerTo(f, fa));
    }
  }
}

namespace {

// The kiosk's one visible big button, optionally of a name; null until there is one.
PatientBigButton* shownButton(PatientModePage& kiosk, const QString& name = {}) {
  PatientBigButton* shown = nullptr;
  for (PatientBigButton* b : kiosk.screen()->findChildren<PatientBigButton*>(name))
    if (b->isVisible()) shown = b;
  return shown;
}

}  // namespace

::testing::AssertionResult leaveKioskWithCode(PatientModePage& kiosk, const QString& code) {
  // Each step waits for its widget to be visible, and a miss names the step. Success means that
  // the last click was sent: a caller that needs the kiosk gone has to wait for that itself.
  QWidget* help = AppHarness::shownUnder(&kiosk, QStringLiteral("patient-help"));
  if (!help) return ::testing::AssertionFailure() << "no help button";
  QTest::mouseClick(help, Qt::LeftButton);
  QWidget* staff = AppHarness::shownUnder(kiosk.scope(), QStringLiteral("help-staff"));
  if (!staff) return ::testing::AssertionFailure() << "no staff entry on the help sheet";
  QTest::mouseClick(staff, Qt::LeftButton);
  auto* pad = AppHarness::shownUnder<ExitCodePad>(kiosk.scope(), QStringLiteral("exit-code-pad"));
  if (!pad) return ::testing::AssertionFailure() << "no exit code pad";
  for (const QChar c : code) {
    auto* key = pad->findChild<QPushButton*>(QStringLiteral("pad-") + c);
    if (!key) return ::testing::AssertionFailure() << "no key " << c.toLatin1() << " on the pad";
    QTest::mouseClick(key, Qt::LeftButton);
  }
  // No confirming key is pressed after the code, so the menu has to follow from its last digit; a
  // code that is not accepted ends here.
  QWidget* menu = AppHarness::shownUnder(kiosk.scope(), QStringLiteral("staff-menu"));
  if (!menu) return ::testing::AssertionFailure() << "no staff menu after the code";
  QWidget* leave = AppHarness::shownUnder(menu, QStringLiteral("staff-leave"));
  if (!leave) return ::testing::AssertionFailure() << "no way out on the staff menu";
  QTest::mouseClick(leave, Qt::LeftButton);
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult answerKioskFormToTheEnd(PatientModePage& kiosk, bool fa) {
  const auto step = [&] { return kiosk.session().state().session.step; };
  if (!AppHarness::waitUntil([&] { return step() == PatientStep::welcome; }))
    return ::testing::AssertionFailure() << "no welcome page: step " << int(step());
  QPointer<PatientBigButton> begin;
  if (!AppHarness::waitUntil([&] { return (begin = shownButton(kiosk)) != nullptr; }))
    return ::testing::AssertionFailure() << "no button to begin";
  QTest::mouseClick(begin, Qt::LeftButton);
  if (!AppHarness::waitUntil([&] { return step() == PatientStep::page; }))
    return ::testing::AssertionFailure() << "no first page: step " << int(step());
  // One turn deals with one page or one offer: twelve pages and one offer take 13 turns. The bound
  // of 40 ends a walk that makes no headway, and the check after the loop then reports its step.
  for (int guard = 0; guard < 40 && step() != PatientStep::thanks; ++guard) {
    if (!AppHarness::waitUntil([&] {
          const PatientSessionState& s = kiosk.session().state().session;
          return !s.busy &&
                 (s.step == PatientStep::page || s.step == PatientStep::offer || s.step == PatientStep::thanks);
        }))
      return ::testing::AssertionFailure() << "the kiosk stays busy: step " << int(step());
    if (step() == PatientStep::offer) {
      kiosk.session().declineAssistant();
      if (!AppHarness::waitUntil([&] { return step() != PatientStep::offer; }))
        return ::testing::AssertionFailure() << "the assistant's offer stays after declining it";
      // Back to the wait at the top, as the session may be busy or already on its closing page.
      continue;
    }
    if (step() != PatientStep::page) break;
    answerKioskPage(kiosk.session(), fa);
    settleEvents();
    // Noted before the click, so that the wait below can tell a new page from the old one: from
    // index 3 it ends at index 4, or on a step other than page, once the session is not busy.
    const qint64 index = kiosk.session().state().session.pageIndex;
    QPointer<PatientBigButton> next;
    if (!AppHarness::waitUntil([&] { return (next = shownButton(kiosk, QStringLiteral("page-next"))) != nullptr; }))
      return ::testing::AssertionFailure() << "no next button on page " << index;
    QTest::mouseClick(next, Qt::LeftButton);
    AppHarness::waitUntil([&] {
      const PatientSessionState& s = kiosk.session().state().session;
      return !s.busy && (s.step != PatientStep::page || s.pageIndex != index);
    });
  }
  if (step() != PatientStep::thanks)
    return ::testing::AssertionFailure() << "the form ends on step " << int(step()) << ", not its closing page";
  return ::testing::AssertionSuccess();
}

}  // namespace qiv::test
