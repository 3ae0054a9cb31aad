// The staff start sheet over stand-in services: what it shows of a plan,
// which actions a blocker stops (ending never), the link's failures in
// words with the sheet left open, a retry after "No connection" that reuses
// the interview it started, the language kept only for who may write the
// patient's file, and the end question's Cancel.

#include "presentation/features/interview/interview_start_sheet.h"
#include "core/utils/detached_task.h"
#include "data/interview/patient_link_client.h"
#include "presentation/features/shell/language_toggle.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/shown_notice.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/question_dialog.h"
#include "uikit/components/segmented_choice.h"

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>

namespace qiv::test {
namespace {

struct SheetCalls {
  // The order is language, kind, replace, channel, via. The tests pick members by position, such
  // as std::get<2> for replace and std::get<3> for the channel, so a new member in the middle
  // would shift what they check.
  QList<std::tuple<bool, InterviewKind, bool, InterviewChannel, RecordedVia>> starts;
  QStringList flushed, issued, ended, patientMode;
  QList<bool> languages;
  bool flushOk = true;
  // While set, it is thrown by each issueLink call; a test has to reset it before a link can be
  // made.
  std::optional<PatientLinkException> linkFails;
  // Numbers the started interviews: the first is "new-1", the second "new-2". Assigning a fresh
  // SheetCalls starts the count again.
  int made = 0;
};

// The common starting plan: English, with a visit starting now. Blockers, an open interview,
// classes and the dentist's word are left at their defaults, and each test fills in what it is
// about.
InterviewStartPlan sheetPlan() {
  InterviewStartPlan plan;
  plan.patient.id = QStringLiteral("p1");
  plan.patient.firstName = QStringLiteral("Sara");
  plan.patient.lastName = QStringLiteral("Sheeti");
  Appointment visit;
  visit.id = QStringLiteral("v1");
  visit.patientId = plan.patient.id;
  visit.startTime = DateTime::now();
  plan.appointment = visit;
  plan.kind = InterviewKind::continuation;
  plan.fa = false;
  return plan;
}

// Builds the interview that a plan carries or a start returns. A closed one gets its end time and
// its reason together, so neither stands without the other.
Interview sheetInterview(const QString& id, InterviewChannel channel, const char* lang, bool open = true) {
  Interview iv;
  iv.id = id;
  iv.patientId = QStringLiteral("p1");
  iv.appointmentId = QStringLiteral("v1");
  iv.channel = channel;
  iv.startedAt = DateTime::now();
  if (!open) {
    iv.endedAt = DateTime::now();
    iv.endReason = InterviewEndReason::covered;
  }
  // The language is kept in the snapshot. The resend and retry tests turn on it: an unanswered
  // interview stored as "en" is replaced once the toggle stands on "fa".
  iv.contextSnapshot = Json{{"lang", lang}};
  return iv;
}

// Services whose tasks finish without waiting for anything. The coroutine lambdas read their
// captures from the closure itself, so the services must stay alive until a started task has
// ended. The two permissions are captured by value and stay fixed for the life of a sheet.
InterviewStartSheetServices sheetServices(SheetCalls& calls, bool mayWrite = true, bool maySetUp = true) {
  InterviewStartSheetServices s;
  s.start = [&calls](InterviewStartPlan, bool fa, InterviewKind kind, bool replace, InterviewChannel channel,
                     RecordedVia via) -> QCoro::Task<Interview> {
    calls.starts.append({fa, kind, replace, channel, via});
    // The returned interview takes the language and channel that were asked for, so a later retry
    // compares the toggle with what was really started.
    co_return sheetInterview(QStringLiteral("new-%1").arg(++calls.made), channel, fa ? "fa" : "en");
  };
  s.rememberLanguage = [&calls](QString, bool fa) -> QCoro::Task<> {
    calls.languages.append(fa);
    co_return;
  };
  // False stands for an interview that is stored on the device but has not reached the server.
  s.flush = [&calls](QString id) -> QCoro::Task<bool> {
    calls.flushed.append(id);
    co_return calls.flushOk;
  };
  s.issueLink = [&calls](QString id) -> QCoro::Task<PatientLink> {
    // Noted before the throw, so a refused attempt counts as well: four refusals leave four ids.
    calls.issued.append(id);
    if (calls.linkFails) throw *calls.linkFails;
    // The address ends in the interview's id, which lets a test tell from the dialog which
    // interview the link belongs to. With true as the last member the dialog's text begins with
    // "Sent to ".
    co_return PatientLink{QStringLiteral("https://example.test/i/") + id, QStringLiteral("+98 912 ••• 0001"), true};
  };
  s.endNow = [&calls](QString id) -> QCoro::Task<bool> {
    calls.ended.append(id);
    co_return true;
  };
  s.setNoAi = [](QString, bool) -> QCoro::Task<> { co_return; };
  s.mayWritePatient = [mayWrite] { return mayWrite; };
  s.maySetUp = [maySetUp] { return maySetUp; };
  s.assistantAllowed = [] { return false; };
  s.now = [] { return DateTime::now(); };
  // Opens nothing; the noted id shows which interview the device was handed over to.
  s.openPatientMode = [&calls](QWidget*, QString id) { calls.patientMode.append(id); };
  s.openSettings = [](QWidget*) {};
  return s;
}

// Holds one sheet at a time with its host window. The record is declared before the host, so on
// teardown the host goes first and the record is still there for the services that refer to it.
// sheet_ is a plain pointer that the fixture never deletes itself.
class InterviewStartSheetTest : public ::testing::Test {
 protected:
  // Each call replaces the host window, so a sheet pointer kept from an earlier call must not be
  // used afterwards. calls_ and closed_ are not reset here; a loop that checks either of them in
  // every round has to clear them itself.
  InterviewStartSheet* open(InterviewStartPlan plan, bool mayWrite = true, bool maySetUp = true) {
    host_ = std::make_unique<QWidget>();
    // English and light, set before the sheet is built, since the tests compare English texts.
    applyLook(host_.get(), false, false);
    host_->resize(700, 900);
    sheet_ =
        new InterviewStartSheet(std::move(plan), sheetServices(calls_, mayWrite, maySetUp), host_.get(), host_.get());
    // A request to close only sets the flag here. The tests wait for it as the sign that an action
    // went through.
    QObject::connect(sheet_, &InterviewStartSheet::closeRequested, [this] { closed_ = true; });
    host_->show();
    settleEvents();
    return sheet_;
  }
  // Gives null when the sheet has no such part or the part is not an OrvaneButton. Tests use that
  // to check that an action is absent; where the result is used directly, the button has to be
  // there.
  OrvaneButton* button(const char* name) const {
    return qobject_cast<OrvaneButton*>(sheet_->part(QString::fromLatin1(name)));
  }
  // Waits for an action to end either way: a failure leaves the sheet open and no longer busy, a
  // success asks to close it. The caller still has to check which of the two happened.
  bool settled() {
    return waitUntil([&] { return !sheet_->busy() || closed_; });
  }

  SheetCalls calls_;
  std::unique_ptr<QWidget> host_;
  InterviewStartSheet* sheet_ = nullptr;
  bool closed_ = false;
};

// Where the link went, in the sentence's digits: a Persian dialog writes the
// mobile's last digits and the code in Persian digits, an e-mail as written.
TEST(PatientLinkDialogTest, TheHintIsInTheSentencesDigits) {
  // The same mobile hint stands in the list once with Persian and once with English, so the change
  // of digits can only come from the dialog's language. The e-mail row has a 2 in it, which must
  // stay a Latin digit even in Persian.
  const struct {
    bool fa;
    PatientLink link;
    const char* shown;
  } cases[] = {
      {true, {QStringLiteral("https://x/l"), QStringLiteral("••••7975"), true}, "••••۷۹۷۵"},
      {true, {QStringLiteral("https://x/l"), QStringLiteral("482913"), false}, "۴۸۲۹۱۳"},
      {true, {QStringLiteral("https://x/l"), QStringLiteral("s•••@mail2.com"), true}, "s•••@mail2.com"},
      {false, {QStringLiteral("https://x/l"), QStringLiteral("••••7975"), true}, "••••7975"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    QWidget host;
    applyLook(&host, c.fa, false);
    host.show();
    // Started without waiting for its end, so that the test can go on to find the dialog, read it
    // and close it.
    startDetached(showPatientLinkDialog(&host, c.link), QStringLiteral("test"), QStringLiteral("link"));
    QWidget* dialog = nullptr;
    // The condition stores the dialog as it finds it, and the assertion ends the test before a
    // null pointer could be used below.
    ASSERT_TRUE(waitUntil([&] { return (dialog = openPatientLinkDialog()) != nullptr; }));
    const QString body = dialog->findChild<QLabel*>(QStringLiteral("patientLink:body"))->text();
    // U+2066 and U+2069 isolate the hint as left-to-right text. Without them the dots and digits
    // could change places inside a right-to-left sentence. They are expected in English too, as
    // the last row shows.
    EXPECT_TRUE(body.contains(QChar(0x2066) + QString::fromUtf8(c.shown) + QChar(0x2069))) << body.toStdString();
    static_cast<QDialog*>(dialog)->reject();
    // The dialog is looked up without naming a host, so one still open would be taken for the
    // dialog of the next case.
    ASSERT_TRUE(waitUntil([&] { return openPatientLinkDialog() == nullptr; }));
  }
}

TEST_F(InterviewStartSheetTest, ABlockerStopsEveryActionButEndingWhileTheChoicesStillRespond) {
  for (const bool open : {false, true}) {
    SCOPED_TRACE(open ? "an open interview" : "no interview");
    InterviewStartPlan plan = sheetPlan();
    // Two blockers at once, so that a sheet showing just the first would fail.
    plan.blockers = {InterviewBlocker::noExitCode, InterviewBlocker::unsignedRulebook};
    if (open) plan.interview = sheetInterview(QStringLiteral("old"), InterviewChannel::link, "en");
    InterviewStartSheet* sheet = this->open(plan);
    EXPECT_TRUE(sheet->part(QStringLiteral("startSheet:blocker:no_exit_code")));
    EXPECT_TRUE(sheet->part(QStringLiteral("startSheet:blocker:unsigned_rulebook")));
    EXPECT_TRUE(sheet->part(QStringLiteral("startSheet:setUp"))) << "for who may change the settings";
    // The list joins the buttons of both states, and a button that is not on the sheet is skipped.
    // The loop therefore proves only that those present are disabled; the checks after it say
    // which must be present.
    for (const char* name :
         {"startSheet:start", "startSheet:link", "startSheet:continue", "startSheet:restart", "startSheet:resend"})
      if (OrvaneButton* b = button(name)) EXPECT_FALSE(b->isEnabled()) << name;
    if (open) {
      EXPECT_TRUE(button("startSheet:resend")) << "a link interview may be sent again";
      EXPECT_TRUE(button("startSheet:end")->isEnabled()) << "what was begun may always be ended";
      EXPECT_FALSE(button("startSheet:start"));
    } else {
      EXPECT_FALSE(button("startSheet:end"));
    }
    // The segment's number is the enum's value. The plan begins with continuation, so reading
    // recall afterwards proves that the click was taken.
    sheet->kindChoice()->segmentOf(int(InterviewKind::recall))->click();
    EXPECT_EQ(sheet->kind(), InterviewKind::recall);
    qobject_cast<QCheckBox*>(sheet->part(QStringLiteral("startSheet:staffFills")))->click();
    EXPECT_TRUE(sheet->staffFills());
  }
}

// Who may set the exit code gets the way to it; anyone else is told who can.
TEST_F(InterviewStartSheetTest, WithoutAnExitCodeTheMemberWhoCannotSetItIsToldWhoCan) {
  for (const bool maySetUp : {true, false}) {
    SCOPED_TRACE(maySetUp ? "may change the settings" : "may not");
    InterviewStartPlan plan = sheetPlan();
    plan.blockers = {InterviewBlocker::noExitCode};
    InterviewStartSheet* sheet = open(plan, true, maySetUp);
    // The way to the settings must be there exactly when the member may change them, so one
    // comparison covers both rounds.
    EXPECT_EQ(sheet->part(QStringLiteral("startSheet:setUp")) != nullptr, maySetUp);
    // Joined into one string because the sentences looked for may be only part of a label;
    // contains on the list itself would ask for a whole label.
    const QString texts = shownTexts(sheet).join(u'|');
    EXPECT_TRUE(texts.contains(QStringLiteral("it is the only way out of patient mode"))) << texts.toStdString();
    EXPECT_EQ(texts.contains(QStringLiteral("The clinic's owner or an admin sets it")), !maySetUp)
        << texts.toStdString();
  }
}

TEST_F(InterviewStartSheetTest, TheSafetyBoxNamesTodaysClassesAndTheDentistsWordHasItsDateOnlyWhenKnown) {
  // The first plan sets no classes and no date, the second sets both. Together they show that the
  // box and the date line depend on the plan and are not simply fixed.
  InterviewStartPlan plan = sheetPlan();
  plan.nextMode = NextInterviewMode::off;
  InterviewStartSheet* sheet = open(plan);
  EXPECT_FALSE(sheet->part(QStringLiteral("startSheet:safety"))) << "only 'every': no box";
  ASSERT_TRUE(sheet->part(QStringLiteral("startSheet:mode")));
  EXPECT_TRUE(shownTexts(sheet).contains(QStringLiteral("The dentist said this interview is not needed")));
  // The joined text is searched here, since the date follows these words and a whole-label match
  // would miss the line even if it were shown.
  EXPECT_FALSE(shownTexts(sheet).join(u'|').contains(QStringLiteral("From the visit wrap-up of")));

  // "every" is put in on purpose: the label checked below must match as a whole with only X-ray
  // and Sedation in it, so naming the third class would fail.
  plan.classes = {ProcedureClass::every, ProcedureClass::radiograph, ProcedureClass::sedation};
  plan.nextMode = NextInterviewMode::required;
  // The check looks only at the words before the date, so the way the date is written is not tied
  // down here.
  plan.modeSetAt = DateTime::local(2026, 3, 4, 10);
  sheet = open(plan);
  const QStringList texts = shownTexts(sheet);
  EXPECT_TRUE(texts.contains(QStringLiteral("X-ray, Sedation")) || texts.contains(QStringLiteral("X-ray · Sedation")))
      << texts.join(u'|').toStdString();
  EXPECT_TRUE(texts.contains(QStringLiteral("The dentist asked for this interview")));
  EXPECT_TRUE(texts.join(u'|').contains(QStringLiteral("From the visit wrap-up of "))) << "with its date";
}

TEST_F(InterviewStartSheetTest, StartingHandsTheDeviceOverAndKeepsTheLanguageOnlyForWhoMayWriteTheFile) {
  for (const bool mayWrite : {true, false}) {
    SCOPED_TRACE(mayWrite ? "may write" : "may not write");
    // Both resets are needed in a loop over one fixture. With the old record the second round
    // would count two starts, and with closed_ still true the wait for closing would end at once.
    calls_ = {};
    closed_ = false;
    InterviewStartSheet* sheet = open(sheetPlan(), mayWrite);
    // The note is part of the sheet from the start and is only hidden, so one pointer serves for
    // the whole round.
    QWidget* note = sheet->part(QStringLiteral("startSheet:languageKept"));
    EXPECT_FALSE(note->isVisibleTo(sheet));
    sheet->languageToggle()->option(QStringLiteral("fa"))->click();
    EXPECT_EQ(note->isVisibleTo(sheet), mayWrite);
    sheet->languageToggle()->option(QStringLiteral("en"))->click();
    EXPECT_FALSE(note->isVisibleTo(sheet)) << "back to the plan's language";
    // The third click leaves the toggle on Persian, away from the plan's English, so the start has
    // a changed language to carry and perhaps to keep.
    sheet->languageToggle()->option(QStringLiteral("fa"))->click();
    // This box is what turns the start's last argument into staffForPatient, checked below.
    qobject_cast<QCheckBox*>(sheet->part(QStringLiteral("startSheet:staffFills")))->click();
    button("startSheet:start")->click();
    ASSERT_TRUE(waitUntil([&] { return closed_; }));
    ASSERT_EQ(calls_.starts.size(), 1);
    const auto [fa, kind, replace, channel, via] = calls_.starts.front();
    EXPECT_TRUE(fa);
    EXPECT_EQ(kind, InterviewKind::continuation) << "the plan's kind";
    EXPECT_FALSE(replace);
    EXPECT_EQ(channel, InterviewChannel::device);
    EXPECT_EQ(via, RecordedVia::staffForPatient);
    // Patient mode must open on the interview that the start returned, not on anything from the
    // plan.
    EXPECT_EQ(calls_.patientMode, QStringList{QStringLiteral("new-1")});
    // The toggle was clicked three times, to fa, en and fa. Keeping each click would give three
    // entries; a single true shows that only the final choice is kept, and without the right to
    // write nothing is.
    EXPECT_EQ(calls_.languages, mayWrite ? QList<bool>{true} : QList<bool>{});
  }
}

TEST_F(InterviewStartSheetTest, ALinkThatCannotBeMadeSaysWhyAndARetryReusesTheInterviewItStarted) {
  InterviewStartSheet* sheet = open(sheetPlan());
  // Offline: the new interview is stored but not sent, and no link is asked for.
  calls_.flushOk = false;
  // The link action works in order: start the interview, send it to the server, then ask for the
  // link. With flushOk false it stops after the second step, which is why one start but no issued
  // id is expected.
  button("startSheet:link")->click();
  ASSERT_TRUE(settled());
  EXPECT_FALSE(closed_);
  EXPECT_FALSE(sheet->busy());
  EXPECT_EQ(noticeText(sheet), QStringLiteral("No connection. Sending the link needs the internet."));
  EXPECT_TRUE(calls_.issued.isEmpty());
  ASSERT_EQ(calls_.starts.size(), 1);
  EXPECT_EQ(std::get<3>(calls_.starts.front()), InterviewChannel::link);
  // Cleared after each attempt, so the next check cannot pass on a message left from the one
  // before.
  clearNotices(sheet);

  // The server's refusals, each in words; the retries reuse the same interview.
  calls_.flushOk = true;
  // For no_contact the second argument chooses between the e-mail and the mobile wording. A
  // timeout reads the same as a failed flush, and rate_limited gets the general sentence.
  const std::pair<PatientLinkException, QString> refusals[] = {
      {PatientLinkException(QStringLiteral("no_contact"), QStringLiteral("email")),
       QStringLiteral("There is no email on the patient's file. Add one, then send the link.")},
      {PatientLinkException(QStringLiteral("no_contact"), QStringLiteral("sms")),
       QStringLiteral("There is no mobile number on the patient's file. Add one, then send the link.")},
      {PatientLinkException(QStringLiteral("timeout")),
       QStringLiteral("No connection. Sending the link needs the internet.")},
      {PatientLinkException(QStringLiteral("rate_limited")), QStringLiteral("The link could not be made. Try again.")},
  };
  for (const auto& [refusal, words] : refusals) {
    calls_.linkFails = refusal;
    button("startSheet:link")->click();
    ASSERT_TRUE(settled());
    EXPECT_EQ(noticeText(sheet), words);
    clearNotices(sheet);
  }
  // Five clicks so far, the offline one and four refusals, have made a single interview.
  EXPECT_EQ(calls_.starts.size(), 1) << "no interview left open per attempt";
  // Four and not five, because the offline attempt never got as far as asking for a link.
  EXPECT_EQ(calls_.issued.size(), 4);
  EXPECT_TRUE(std::all_of(calls_.issued.begin(), calls_.issued.end(), [](const QString& id) { return id == "new-1"; }));

  // In the other language the retry replaces it; then the link is made.
  calls_.linkFails.reset();
  // "new-1" was started in English. Changing the toggle makes it unfit to be sent again, so the
  // next click starts another with replace set.
  sheet->languageToggle()->option(QStringLiteral("fa"))->click();
  button("startSheet:link")->click();
  // Waits for closing itself and not for settled(), which would also accept another failure.
  ASSERT_TRUE(waitUntil([&] { return closed_; }));
  ASSERT_EQ(calls_.starts.size(), 2);
  EXPECT_TRUE(std::get<2>(calls_.starts.back())) << "replacing the unanswered one";
  EXPECT_EQ(calls_.issued.back(), QStringLiteral("new-2"));
  QWidget* dialog = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (dialog = openPatientLinkDialog()) != nullptr; }));
  EXPECT_TRUE(
      dialog->findChild<QLabel*>(QStringLiteral("patientLink:body"))->text().startsWith(QStringLiteral("Sent to ")));
  // Ties the dialog to the replacement: a link made for "new-1" would show a different address.
  EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("patientLink:url"))->text(),
            QStringLiteral("https://example.test/i/new-2"));
  // Closed here so that no dialog is left for the next test's lookup to find.
  dialog->findChild<OrvaneButton*>(QStringLiteral("patientLink:done"))->click();
  EXPECT_TRUE(waitUntil([] { return openPatientLinkDialog() == nullptr; }));
}

TEST_F(InterviewStartSheetTest, AnOpenLinkInterviewIsSentAgainUnlessItWaitsUnansweredInTheOtherLanguage) {
  for (const bool answered : {false, true}) {
    SCOPED_TRACE(answered ? "answered" : "not answered");
    calls_ = {};
    closed_ = false;
    InterviewStartPlan plan = sheetPlan();
    // The plan and the open interview agree on Persian, so the click on English below creates the
    // mismatch in both rounds. Only the answered flag differs between them.
    plan.fa = true;
    plan.interview = sheetInterview(QStringLiteral("old"), InterviewChannel::link, "fa");
    plan.answered = answered;
    InterviewStartSheet* sheet = open(plan);
    sheet->languageToggle()->option(QStringLiteral("en"))->click();
    button("startSheet:resend")->click();
    ASSERT_TRUE(waitUntil([&] { return closed_; }));
    // Answers already given outweigh the language: "old" is sent again and nothing is started.
    // Without answers it is replaced by an English interview, and the link is made for "new-1".
    if (answered) {
      EXPECT_TRUE(calls_.starts.isEmpty());
      EXPECT_EQ(calls_.issued, QStringList{QStringLiteral("old")});
    } else {
      ASSERT_EQ(calls_.starts.size(), 1);
      EXPECT_TRUE(std::get<2>(calls_.starts.front()));
      EXPECT_FALSE(std::get<0>(calls_.starts.front())) << "in English";
      EXPECT_EQ(calls_.issued, QStringList{QStringLiteral("new-1")});
    }
    if (QWidget* dialog = nullptr; waitUntil([&] { return (dialog = openPatientLinkDialog()) != nullptr; }))
      dialog->findChild<OrvaneButton*>(QStringLiteral("patientLink:done"))->click();
    waitUntil([] { return openPatientLinkDialog() == nullptr; });
  }
}

TEST_F(InterviewStartSheetTest, EndingAsksFirstAndCancelLeavesTheSheetAsItWas) {
  InterviewStartPlan plan = sheetPlan();
  plan.interview = sheetInterview(QStringLiteral("old"), InterviewChannel::device, "en");
  InterviewStartSheet* sheet = open(plan);
  // Cancel has to come first: it must leave the sheet usable, and the second round proves that by
  // pressing the same End button again.
  for (const char* answer : {"startSheet:endCancel", "startSheet:endYes"}) {
    SCOPED_TRACE(answer);
    button("startSheet:end")->click();
    QDialog* question = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (question = openQuestion()) != nullptr; }));
    question->findChild<OrvaneButton*>(QString::fromLatin1(answer))->click();
    ASSERT_TRUE(waitUntil([&] { return openQuestion() == nullptr; }));
    // Gives a wrongly started ending time to show itself before the checks for Cancel look at the
    // record.
    settleEvents();
    if (QByteArray(answer).endsWith("Cancel")) {
      EXPECT_FALSE(sheet->busy());
      EXPECT_FALSE(closed_);
      EXPECT_TRUE(calls_.ended.isEmpty());
    }
  }
  // The outcome of Yes is awaited after the loop, as the sheet may close some time after the
  // question has gone.
  ASSERT_TRUE(waitUntil([&] { return closed_; }));
  // End was pressed twice but one id is noted, so the cancelled question never reached the
  // service.
  EXPECT_EQ(calls_.ended, QStringList{QStringLiteral("old")});
  // Looked for on the host and not on the sheet, which has asked to be closed by now.
  EXPECT_EQ(noticeText(host_.get()),
            QStringLiteral("The interview is ended; its report is built from the answers so far."));
}

// The sheet is as tall as what it shows: the body's last part stands just
// above the pinned actions, with no empty band between them, in both
// languages and with and without the open interview's box.
TEST(InterviewStartSheetFit, TheActionsStandRightUnderTheBody) {
  for (const bool fa : {false, true})
    for (const bool open : {false, true}) {
      SCOPED_TRACE(std::string(fa ? "Persian" : "English") + (open ? ", an open interview" : ""));
      applyLook(nullptr, fa, false);
      QWidget window;
      applyLook(&window, fa, false);
      window.resize(1280, 900);
      window.show();
      SheetCalls calls;
      InterviewStartSheetServices services = sheetServices(calls);
      InterviewStartPlan plan = sheetPlan();
      if (open) plan.interview = sheetInterview(QStringLiteral("old"), InterviewChannel::device, "en");
      // The other tests hand their plan to the sheet directly; this one goes through the function
      // that opens it, which asks for the plan here.
      services.prepare = [plan](std::optional<Appointment>, QString) -> QCoro::Task<std::optional<InterviewStartPlan>> {
        co_return plan;
      };
      // A QCoro task begins to run when it is called, so the sheet opens while the returned task
      // is kept to be finished at the end of the round.
      QCoro::Task<> shown = showInterviewStartSheet(&window, QStringLiteral("p1"), std::nullopt, services);
      ASSERT_TRUE(waitUntil([] { return openInterviewStartSheet() && openInterviewStartSheet()->isVisible(); }));
      InterviewStartSheet* sheet = openInterviewStartSheet();
      settleEvents();
      QWidget* sheetWindow = sheet->window();
      int bodyBottom = 0;
      // The action measured depends on the state: an open interview offers Continue where a new
      // one has Start.
      QWidget* actions = sheet->part(open ? QStringLiteral("startSheet:continue") : QStringLiteral("startSheet:start"));
      // Takes the lowest bottom edge among the sheet's visible direct children, in the window's
      // coordinates so that it can be compared with the actions. A part at 100 that is 40 high
      // counts as 140.
      for (QWidget* part : sheet->findChildren<QWidget*>())
        if (part->isVisibleTo(sheetWindow) && sheet->isAncestorOf(part) && part->parentWidget() == sheet)
          bodyBottom = std::max(bodyBottom, part->mapTo(sheetWindow, QPoint(0, part->height())).y());
      const int actionsTop = actions->mapTo(sheetWindow, QPoint(0, 0)).y();
      // The column's foot, the footer's and the actions' own margins.
      EXPECT_LE(actionsTop - bodyBottom, 48) << "an empty band above the actions";
      // With the limit above, a body that ends at 600 allows the actions to begin from 601 to 648.
      // This half catches a footer that overlaps the body.
      EXPECT_GT(actionsTop, bodyBottom);
      sheetWindow->close();
      // Lets the opening task run to its end after the window is closed, while the window,
      // services and record it may refer to still exist.
      runTask(std::move(shown));
    }
  // Puts back the look that each round set without a widget, so that later tests do not start in
  // Persian.
  applyLook(nullptr, false, false);
}

}  // namespace
}  // namespace qiv::test
