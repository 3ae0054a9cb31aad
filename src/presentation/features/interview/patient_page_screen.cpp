/*
 * Shows one page of interview questions to the patient and carries their taps to the session.
 * Answers go out through setAnswer(), the session's new state comes back through show(), and
 * Continue submits once the copy kept from the last show() fits. Stopping, finishing and
 * correcting an answer are coroutines started detached from the buttons: they ask on a sheet over
 * the page, then call the session. Page and session may both be gone by the time a sheet closes,
 * so the flows hold them in QPointers and test these before going on.
 */
#include "presentation/features/interview/patient_step_screens.h"

#include "core/utils/app_date.h"
#include "core/utils/detached_task.h"
#include "core/utils/text_helpers.h"
#include "presentation/features/interview/patient_blocks.h"
#include "presentation/features/interview/patient_kiosk_scope.h"
#include "presentation/features/interview/patient_session_cubit.h"
#include "presentation/features/interview/question_cards.h"
#include "presentation/shared/records/interview_labels.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace qiv::patient_screens {

namespace {

QCoro::Task<> stopFlow(QWidget* at, PatientSessionCubit* session) {
  QPointer<QWidget> guard(at);
  QPointer<PatientSessionCubit> holder(session);
  const bool fa = AppDate::isFa(at);
  const QVariant answer = co_await askInKiosk(
      sheetHost(at), pick(fa, u"Stop here?", u"همین‌جا تمام شود؟"),
      pick(fa, u"Your answers so far will still reach the dentist.",
           u"جواب‌هایتان تا اینجا برای دکتر می‌ماند."),
      {{pick(fa, u"Keep going", u"ادامه می‌دهم"), false}, {pick(fa, u"Stop", u"تمام"), true}});
  // An invalid answer converts to false just as "Keep going" does, so it takes an explicit Stop to
  // end the interview here.
  if (!guard || !holder || !answer.toBool()) co_return;
  co_await holder->stopByPatient();
}

QCoro::Task<> finishFlow(QWidget* at, PatientSessionCubit* session) {
  QPointer<QWidget> guard(at);
  QPointer<PatientSessionCubit> holder(session);
  const bool fa = AppDate::isFa(at);
  const QVariant answer = co_await askInKiosk(
      sheetHost(at), pick(fa, u"End the questions here?", u"سؤال‌ها همین‌جا تمام شود؟"),
      pick(
          fa, u"You will see a short summary of what you told us, to check and confirm.",
          u"خلاصهٔ کوتاهی از گفته‌هایتان را می‌بینید تا بررسی و تأییدش کنید."),
      {{pick(fa, u"End without it", u"بدون خلاصه تمام شود"), QStringLiteral("stop")},
       {pick(fa, u"Keep going", u"ادامه می‌دهم"), QVariant()},
       {pick(fa, u"See the summary", u"دیدن خلاصه"), QStringLiteral("summary")}});
  if (!guard || !holder) co_return;
  // "Keep going" carries an invalid QVariant, whose string matches neither branch, so the page
  // stays as it is. The summary goes through finishByPatient(), which hands the engine the page's
  // current answers.
  if (answer.toString() == u"summary") co_await holder->finishByPatient();
  else if (answer.toString() == u"stop") co_await holder->stopByPatient();
}

// The correction flow: which earlier answer, then its new answer.
QCoro::Task<> correctionFlow(QWidget* at, PatientSessionCubit* session) {
  QPointer<QWidget> guard(at);
  QPointer<PatientSessionCubit> holder(session);
  QWidget* over = sheetHost(at);
  const bool fa = AppDate::isFa(at);
  // Copied, not referenced: the session can change while the sheets are open, and the index picked
  // below must still point into the same list.
  const std::vector<AnsweredQuestion> history = session->state().session.history;
  if (history.empty()) co_return;
  auto* list = new QWidget;
  auto* column = new QVBoxLayout(list);
  column->addWidget(label(pick(fa, u"Which answer would you like to correct?",
                               u"کدام جواب را می‌خواهید اصلاح کنید؟"),
                          &OrvaneText::title, over));
  auto* pickSheet = new KioskSheet(over, list, 560);
  pickSheet->setObjectName(QStringLiteral("correction-pick"));
  // Newest answer first, though each button keeps its index in history: three answers are listed
  // as 2, 1, 0, and tapping the top one closes the sheet with 2.
  for (int i = int(history.size()) - 1; i >= 0; --i) {
    auto* b = new QPushButton(history[size_t(i)].question.text + QStringLiteral("\n") +
                              answerInWords(fa, history[size_t(i)].question, history[size_t(i)].answer));
    b->setObjectName(QStringLiteral("correction-%1").arg(i));
    b->setMinimumHeight(56);
    QObject::connect(b, &QPushButton::clicked, pickSheet, [pickSheet, i] { pickSheet->closeWith(i); });
    column->addWidget(b);
  }
  const QVariant chosen = co_await KioskSheet::run(pickSheet);
  // Tested with isValid() because index 0 is a real choice that toBool() would turn into false.
  if (!guard || !holder || !chosen.isValid()) co_return;
  // Works on a copy, so history keeps its follow-ups. Here they are dropped and the question is
  // made required: one question is asked again, and it needs an answer.
  InterviewQuestion question = history[size_t(chosen.toInt())].question;
  question.followUps.clear();
  question.required = true;
  auto* one = new QWidget;
  auto* oneColumn = new QVBoxLayout(one);
  // Shared between the card's callback, which overwrites it, and this coroutine, which reads it
  // after the sheet has closed.
  auto answer = std::make_shared<InterviewAnswer>();
  answer->q = question.id;
  QuestionCard* card = nullptr;
  PatientBigButton* save = nullptr;
  auto* sheet = new KioskSheet(over, one, 560);
  sheet->setObjectName(QStringLiteral("correction-answer"));
  // The save button is looked up through the sheet when the callback runs, since it is created
  // after the card and does not exist yet here. The QPointer covers a callback that arrives once
  // the sheet is gone.
  card = new QuestionCard(question, [answer, question, sheetPtr = QPointer(sheet)](const InterviewAnswer& a) {
    *answer = a;
    if (!sheetPtr) return;
    if (auto* b = sheetPtr->findChild<PatientBigButton*>())
      b->setEnabled(!a.isEmpty() && AnswerRules::answerFits(question, &a));
  });
  oneColumn->addWidget(card);
  save = new PatientBigButton(pick(fa, u"Save the new answer", u"ثبت جواب تازه"), [sheet] { sheet->closeWith(true); });
  // Starts disabled; the callback above enables it once the answer is non-empty and fits the
  // question, and disables it again if that stops being true.
  save->setEnabled(false);
  oneColumn->addWidget(save);
  const QVariant saved = co_await KioskSheet::run(sheet);
  if (!guard || !holder || !saved.toBool()) co_return;
  const CorrectionOutcome outcome = co_await holder->correct(*answer);
  if (!guard) co_return;
  switch (outcome) {
    case CorrectionOutcome::saved:
      showAppNotice(guard, pick(fa, u"Saved — the assistant will take it into account.",
                                u"ثبت شد؛ دستیار آن را در نظر می‌گیرد."));
      break;
    case CorrectionOutcome::kept:
      showAppNotice(
          guard,
          pick(
              fa, u"No connection right now — your new answer is kept and goes with your next answers.",
              u"الان اتصال نیست؛ جواب تازه‌تان نگه داشته شد و با جواب‌های بعدی فرستاده می‌شود."));
      break;
    case CorrectionOutcome::refused:
      showAppNotice(guard,
                    pick(fa, u"This answer can't be changed now. Please tell the front desk.",
                         u"این جواب الان عوض نمی‌شود. لطفاً به پذیرش بگویید."));
      break;
    case CorrectionOutcome::ended: break;
  }
}

// One question page on screen. Title, intro and the choice of buttons are fixed in the
// constructor; show() refreshes the questions, the Continue label and the enabled and busy states.
class PageScreen : public StepScreen {
 public:
  // Made over `at` so that its words are the patient's from the first one
  // on; the page moves it onto its stage after.
  PageScreen(QWidget* at, const PatientSessionView& v, PatientSessionCubit& session,
             std::optional<InterviewDictation> dictation)
      : StepScreen(at), session_(session) {
    setObjectName(QStringLiteral("patient-page"));
    const bool fa = AppDate::isFa(this);
    const PatientSessionState& s = v.session;
    ai_ = s.ai;
    auto* bar = new QWidget;
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(0, 0, 0, 0);
    barRow->setSpacing(12);
    // The left button depends on the page: with the assistant it finishes the questions, without
    // it it goes back where that is possible, and otherwise it stops the interview.
    if (s.ai) {
      left_ = textButton(pick(fa, u"Finish here", u"پایان سؤال‌ها"), this,
                         [this] { startDetached(finishFlow(this, &session_), kPageTag, QStringLiteral("finish")); });
    } else if (s.canGoBack) {
      left_ = textButton(
          pick(fa, u"Back", u"برگشت"), this, [this] { session_.back(); },
          fa ? AppIconKind::chevronRight : AppIconKind::chevronLeft);
    } else {
      left_ = textButton(pick(fa, u"I'd like to stop", u"ادامه نمی‌دهم"), this,
                         [this] { startDetached(stopFlow(this, &session_), kPageTag, QStringLiteral("stop")); });
    }
    left_->setObjectName(QStringLiteral("page-left"));
    barRow->addWidget(left_);
    // Made without words: show(), run at the end of the constructor, sets the label.
    next_ = new PatientBigButton(QString(), [this] { go(); });
    next_->setObjectName(QStringLiteral("page-next"));
    barRow->addWidget(next_, 1);
    auto* screen = new PatientReadable(bar);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(screen);
    screen->addChild(label(s.page ? s.page->title : QString(), &OrvaneText::pageTitle, this));
    if (s.page && s.page->intro && !s.page->intro->isEmpty()) {
      auto* intro = label(*s.page->intro, &OrvaneText::title, this);
      // Kept in the current theme's ink: set once, it stayed the light one's
      // and all but vanished on the dark background.
      watchTheme(intro, [intro] { tint(intro, OrvaneThemeX::mc(intro).inkMuted); });
      screen->addChild(intro);
    }
    if (s.ai && !s.history.empty()) {
      correct_ = textButton(
          pick(fa, u"I want to correct an answer", u"می‌خواهم جوابی را اصلاح کنم"), this,
          [this] { startDetached(correctionFlow(this, &session_), kPageTag, QStringLiteral("correct")); },
          AppIconKind::edit);
      correct_->setObjectName(QStringLiteral("page-correct"));
      screen->addChild(row({correct_, nullptr}));
    }
    // Where Back has taken the left button, stopping gets a button of its own in the page.
    if (s.canGoBack && !s.ai) {
      stop_ = textButton(pick(fa, u"I'd like to stop", u"ادامه نمی‌دهم"), this,
                         [this] { startDetached(stopFlow(this, &session_), kPageTag, QStringLiteral("stop")); });
      stop_->setObjectName(QStringLiteral("page-stop"));
      screen->addChild(row({stop_, nullptr}));
    }
    questions_ = new PageQuestions([this](const InterviewAnswer& a) { session_.setAnswer(a); });
    questions_->setDictation(std::move(dictation));
    screen->addChild(questions_);
    show(v);
  }

  void show(const PatientSessionView& v) override {
    const PatientSessionState& s = v.session;
    const bool fa = AppDate::isFa(this);
    // Kept for go(), which checks what was last shown.
    page_ = s.page;
    answers_ = s.answers;
    // The engine asks the review questions one card each.
    if (s.page) questions_->showPage(*s.page, s.answers, s.showIncomplete, !s.ai);
    // One answer with "changed" among its selected options is enough to turn a review page's
    // button from "All correct" to "Continue".
    bool changed = false;
    for (const auto& [q, a] : s.answers.entries())
      if (std::find(a.selected.begin(), a.selected.end(), QStringLiteral("changed")) != a.selected.end())
        changed = true;
    const bool allCorrect = !s.ai && s.page && AnswerRules::isReviewOnly(*s.page) && !changed;
    next_->setText(allCorrect ? pick(fa, u"All correct", u"همه درست است") : pick(fa, u"Continue", u"ادامه"));
    next_->setBusy(s.busy);
    left_->setEnabled(!s.busy);
    if (correct_) correct_->setEnabled(!s.busy);
    if (stop_) stop_->setEnabled(!s.busy);
  }

 private:
  // Runs from the Continue button. A page that does not fit gets the too-long notice and is not
  // submitted; without a page there is nothing to measure and submit() runs at once.
  void go() {
    if (page_ && !AnswerRules::pageFits(*page_, answers_)) {
      showAppNotice(this, tooLong(AppDate::isFa(this)));
      return;
    }
    startDetached(session_.submit(), kPageTag, QStringLiteral("submit"));
  }
  PatientSessionCubit& session_;
  bool ai_ = false;
  std::optional<InterviewPage> page_;
  AnswerMap answers_;
  QPushButton* left_ = nullptr;
  QPushButton* correct_ = nullptr;
  QPushButton* stop_ = nullptr;
  PatientBigButton* next_ = nullptr;
  PageQuestions* questions_ = nullptr;
};

}  // namespace

StepScreen* pageScreen(QWidget* at, const PatientSessionView& v, PatientSessionCubit& session,
                       std::optional<InterviewDictation> dictation) {
  return new PageScreen(at, v, session, std::move(dictation));
}

}  // namespace qiv::patient_screens
