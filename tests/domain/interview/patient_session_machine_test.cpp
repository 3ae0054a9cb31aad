// The engine half of the patient's session as a machine of events and
// effects: failures by kind, owed answers sent once more then shown again,
// polls up to the pause, retries, reports, emergencies, the read-back kept or
// reset, corrections kept on the device, and a hand-back that only an
// emergency passes.

#include "domain/interview/patient_session_machine.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

using namespace std::chrono_literals;

InterviewQuestion question(const char* id) {
  InterviewQuestion q;
  q.id = QString::fromLatin1(id);
  q.text = QStringLiteral("How long?");
  return q;
}

// Every page holds the same questions q1 and q2, so an answer typed for q1 fits any of them. What
// the machine has to tell apart is the round; the id only lets a test see which page is on screen.
EnginePage enginePageOf(qint64 round, const char* id = "p", UrgencyTier urgency = UrgencyTier::none) {
  EnginePage p;
  p.round = round;
  p.urgency = urgency;
  p.page.id = QString::fromLatin1(id);
  p.page.questions = {question("q1"), question("q2")};
  p.chips.problem = true;
  return p;
}

InterviewAnswer typed(const char* q, const char* text) {
  InterviewAnswer a;
  a.q = QString::fromLatin1(q);
  a.text = QString::fromLatin1(text);
  return a;
}

// Read-backs built from equal texts count as the same lines, which the test of the kept words
// relies on.
EngineReadback readbackOf(std::vector<QString> texts) {
  EngineReadback r;
  for (const QString& t : texts) r.lines.push_back({t, false});
  r.intro = QStringLiteral("Here is what I understood");
  return r;
}

// A session that has shown the assistant's page of `round` and sent its
// answers for it.
PatientSessionMachine sentOnRound(qint64 round) {
  // The flag says whether a report may be shown to the patient; only the test of the endings
  // passes false.
  PatientSessionMachine m(true);
  m.handle(enginePageOf(round));
  // The round passed with the answers is the one later pages are compared with, so it has to be
  // the round of the page just handled.
  m.sending({{typed("q1", "two days")}, round}, enginePageOf(round).page);
  return m;
}

// An empty or unlisted code falls to failed. unknown_round is sorted there too; its special
// treatment while answers are owed belongs to PatientSessionMachine::failed and is checked in the
// next test.
TEST(PatientSessionMachine, EngineCodesAreSortedByWhatThePatientCanDo) {
  const struct {
    const char* code;
    EngineFailure kind;
  } cases[] = {
      {"offline", EngineFailure::unreachable},
      {"timeout", EngineFailure::unreachable},
      {"model_overloaded", EngineFailure::unreachable},
      {"not_configured", EngineFailure::unavailable},
      {"rulebook_unsigned", EngineFailure::unavailable},
      {"rate_limited", EngineFailure::unavailable},
      {"no_ai_assistant", EngineFailure::unavailable},
      {"forbidden", EngineFailure::unavailable},
      {"interview_ended", EngineFailure::ended},
      {"session_expired", EngineFailure::failed},
      {"failed", EngineFailure::failed},
      {"unknown_round", EngineFailure::failed},
      {"", EngineFailure::failed},
  };
  for (const auto& c : cases) EXPECT_EQ(engineFailureOf(QString::fromLatin1(c.code)), c.kind) << c.code;
}

// The same code can end differently depending on what came before: rate_limited gives the form
// alone if the assistant never showed a page but a manual pause if it did, and unknown_round asks
// again only while answers are owed.
TEST(PatientSessionMachine, EachFailureEndsInItsOwnState) {
  // An owner call with its own number, so that a pause can be seen to hold this very call for the
  // retry and not a fresh current().
  const SessionCall held = SessionCall::ofOwner(7);
  const struct {
    const char* name;
    const char* code;
    bool shown;    // the assistant has shown a page of its own
    bool pending;  // answers are owed to the engine
    PatientStep step;
    bool pausedAuto;
    // The failed call kept for a later retry; empty in every state other than paused.
    std::optional<SessionCall> paused;
    // The call the effects ask for at once, without a timer or a tap.
    std::optional<SessionCall> call;
    bool withoutAssistant;
    // Set where owed answers are dropped while the session goes on. The ended interview also owes
    // answers, yet its draft is not cleared by this effect.
    bool clearDraft;
  } cases[] = {
      {"offline retries by itself", "offline", true, false, PatientStep::paused, true, held, {}, false, false},
      {"a model's silence is a lost connection",
       "model_busy",
       true,
       false,
       PatientStep::paused,
       true,
       held,
       {},
       false,
       false},
      {"an expired session waits for a tap",
       "session_expired",
       true,
       false,
       PatientStep::paused,
       false,
       held,
       {},
       false,
       false},
      {"an ended interview thanks", "interview_ended", true, true, PatientStep::thanks, false, {}, {}, false, false},
      {"unavailable before the assistant showed: the form alone",
       "rate_limited",
       false,
       true,
       PatientStep::waiting,
       false,
       {},
       {},
       true,
       true},
      {"unavailable after it showed: a manual pause",
       "rate_limited",
       true,
       false,
       PatientStep::paused,
       false,
       held,
       {},
       false,
       false},
      {"an unknown round drops the owed answers and asks again",
       "unknown_round",
       true,
       true,
       PatientStep::waiting,
       false,
       {},
       SessionCall::current(),
       false,
       true},
      {"an unknown round with nothing owed is a failure",
       "unknown_round",
       true,
       false,
       PatientStep::paused,
       false,
       held,
       {},
       false,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PatientSessionMachine m(true);
    // The shown flag is put in directly, so no page has to be handled first and the step before
    // the failure depends on the next lines alone.
    m.restore(true, c.shown, std::nullopt);
    if (c.pending) m.sending({{typed("q1", "x")}, 2}, enginePageOf(2).page);
    else m.showWaiting();
    // The failed call is handed back by the caller, because the machine can repeat it later only
    // if it is told which one it was.
    const SessionEffects out = m.failed(QString::fromLatin1(c.code), held);
    EXPECT_EQ(m.state().step, c.step);
    EXPECT_EQ(m.state().pausedAuto, c.pausedAuto);
    EXPECT_EQ(m.pausedCall(), c.paused);
    EXPECT_EQ(out.call, c.call);
    EXPECT_EQ(out.withoutAssistant.has_value(), c.withoutAssistant);
    // The loss is reported twice: once as an effect for the caller to act on, and as a lasting
    // mark in the state.
    EXPECT_EQ(m.state().assistantLost, c.withoutAssistant);
    EXPECT_EQ(out.clearDraft, c.clearDraft);
    // The five-second timer and pausedAuto go together. A pause that waits for a tap must not
    // start a timer, or it would retry by itself.
    EXPECT_EQ(out.callTimerIn, c.pausedAuto ? std::optional(5000ms) : std::nullopt);
    if (c.step == PatientStep::paused) EXPECT_FALSE(m.state().busy);
  }
}

// The round decides what happens to owed answers. A page of the same round means the engine still
// wants them; a higher round means it has moved on and they can be let go.
TEST(PatientSessionMachine, OwedAnswersAreSentOnceMoreThenShownAgainAndLetGoOnlyPastTheirRound) {
  PatientSessionMachine m = sentOnRound(3);
  // Kept to tell a page shown again from a new one: the index is unchanged when round 3 comes back
  // and one higher when round 4 arrives.
  const qint64 index = m.state().pageIndex;
  // The engine asks round 3 again: one resend, the patient waits.
  SessionEffects out = m.handle(enginePageOf(3));
  EXPECT_EQ(out.call, SessionCall::resend());
  EXPECT_EQ(m.state().step, PatientStep::waiting);
  EXPECT_TRUE(m.state().busy);
  ASSERT_TRUE(m.pending());
  // Marks the single automatic resend as used. Without it, an engine that keeps asking for round 3
  // would be sent the same answers without end.
  EXPECT_TRUE(m.resent());
  // Asked again after the resend: the page with the answers filled in.
  out = m.handle(enginePageOf(3));
  // No call goes out by itself now; the next move is the patient's.
  EXPECT_FALSE(out.call);
  // The draft has to survive, since the answers have still not been accepted.
  EXPECT_FALSE(out.clearDraft);
  EXPECT_EQ(m.state().step, PatientStep::page);
  EXPECT_EQ(m.state().pageIndex, index);
  ASSERT_NE(m.state().answers.find(QStringLiteral("q1")), nullptr);
  EXPECT_EQ(m.state().answers.find(QStringLiteral("q1"))->text, QStringLiteral("two days"));
  ASSERT_TRUE(m.pending()) << "still owed until the engine moves on";
  // Sent again by the patient, the next round lets them go.
  m.sending({{typed("q1", "three days")}, 3}, enginePageOf(3).page);
  out = m.handle(enginePageOf(4, "next"));
  EXPECT_TRUE(out.clearDraft);
  EXPECT_FALSE(m.pending());
  EXPECT_EQ(m.state().pageIndex, index + 1);
  EXPECT_EQ(m.state().page->id, QStringLiteral("next"));
  EXPECT_EQ(m.state().answers.size(), 0u);
  // The history holds the newest answer of each question once.
  ASSERT_EQ(m.state().history.size(), 1u);
  // Both sends answered q1, first with "two days" and then with "three days", so the second
  // replaces the first instead of adding an entry.
  EXPECT_EQ(m.state().history[0].answer.text, QStringLiteral("three days"));
}

TEST(PatientSessionMachine, AnOlderRoundsLateReplyNeverReplacesANewerPage) {
  PatientSessionMachine m(true);
  m.handle(enginePageOf(5, "five"));
  // A copy taken by value, so the comparison after the late reply covers the whole state and not
  // just the page.
  const PatientSessionState shown = m.state();
  SessionEffects out = m.handle(enginePageOf(4, "four"));
  EXPECT_EQ(m.state(), shown);
  // Empty effects matter as much as the unchanged state: a stale reply must not start a timer,
  // send a call or clear a draft.
  EXPECT_EQ(out, SessionEffects{});
  // While the answers of round 5 are owed, a late round 4 keeps them owed and polls.
  m.sending({{typed("q1", "x")}, 5}, enginePageOf(5).page);
  out = m.handle(enginePageOf(4, "four"));
  EXPECT_TRUE(m.pending());
  EXPECT_FALSE(out.clearDraft);
  EXPECT_EQ(m.state().step, PatientStep::waiting);
  // There is no usable page to show, so the machine keeps waiting and asks for the current state
  // again after four seconds.
  EXPECT_EQ(out.callTimerIn, std::optional(4000ms));
  out = m.callTimerFired();
  EXPECT_EQ(out.call, SessionCall::current());
}

TEST(PatientSessionMachine, WorkingPollsFiftyFiveTimesThenPausesUntilTried) {
  PatientSessionMachine m(true);
  m.showWaiting();
  // Fifty-five "working" replies in a row keep polling; the fifty-sixth pauses.
  for (int i = 1; i <= 55; ++i) {
    // The delay named in the reply, here one second, becomes the timer's delay. Each turn of the
    // loop pairs one reply with one firing, as a real poll would.
    const SessionEffects out = m.handle(EngineWorking{UrgencyTier::none, 1000ms});
    ASSERT_EQ(out.callTimerIn, std::optional(1000ms)) << i;
    ASSERT_EQ(m.callTimerFired().call, SessionCall::current()) << i;
    ASSERT_EQ(m.state().step, PatientStep::waiting);
  }
  SessionEffects out = m.handle(EngineWorking{});
  EXPECT_EQ(m.state().step, PatientStep::paused);
  // This pause is manual, unlike the one after a lost connection, so only a tap brings the session
  // back.
  EXPECT_FALSE(m.state().pausedAuto);
  EXPECT_FALSE(out.callTimerIn) << "no retry by itself";
  // A timer that still fires during a manual pause must not start a call.
  EXPECT_EQ(m.callTimerFired().call, std::nullopt);
  out = m.retryNow();
  EXPECT_EQ(out.call, SessionCall::current());
  // The count starts again from zero, which gives the retried session its full run of polls.
  EXPECT_EQ(m.polls(), 0);
  EXPECT_EQ(m.state().step, PatientStep::waiting);
  // The first tap has already put the machine back to waiting, so a double tap does not send the
  // call twice.
  EXPECT_FALSE(m.retryNow().call) << "a retry repeats the paused call once";
}

TEST(PatientSessionMachine, AnAutomaticRetryRepeatsTheSameCallOnlyWhileOpenAndPaused) {
  PatientSessionMachine m(true);
  m.showWaiting();
  m.failed(QStringLiteral("offline"), SessionCall::ofOwner(3));
  // One timer serves two purposes. While waiting it polls with current(); in an automatic pause,
  // as here, it repeats the held call, owner 3.
  SessionEffects out = m.callTimerFired();
  EXPECT_EQ(out.call, SessionCall::ofOwner(3));
  EXPECT_EQ(m.state().step, PatientStep::waiting);

  PatientSessionMachine closed(true);
  closed.showWaiting();
  closed.failed(QStringLiteral("timeout"), SessionCall::ofOwner(3));
  // Closing cancels both timers but leaves the step alone, as the last check shows.
  out = closed.close();
  EXPECT_TRUE(out.cancelCallTimer);
  EXPECT_TRUE(out.stopWaitTimer);
  // A firing that was already on its way when the timer was cancelled must have no effect.
  EXPECT_EQ(closed.callTimerFired(), SessionEffects{});
  EXPECT_EQ(closed.state().step, PatientStep::paused);
}

TEST(PatientSessionMachine, EndingsReportsAndEmergencies) {
  PatientReport filled;
  // One line of text is enough to make the report count as filled; without it the patient gets the
  // thanks page.
  filled.calm = QStringLiteral("You did well.");
  const struct {
    const char* name;
    EngineReply reply;
    bool showReport;
    PatientStep step;
    UrgencyTier urgency;
  } cases[] = {
      {"a report shown", EngineReport{UrgencyTier::today, filled}, true, PatientStep::report, UrgencyTier::today},
      {"a report the clinic keeps from the patient", EngineReport{UrgencyTier::none, filled}, false,
       PatientStep::thanks, UrgencyTier::today},
      {"an empty report", EngineReport{UrgencyTier::none, PatientReport{}}, true, PatientStep::thanks,
       UrgencyTier::today},
      {"an emergency whatever its urgency says", EngineEmergency{UrgencyTier::none, QStringLiteral("aid.bleed")}, true,
       PatientStep::emergency, UrgencyTier::emergency},
      {"ended", EngineEnded{}, true, PatientStep::thanks, UrgencyTier::today},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PatientSessionMachine m(c.showReport);
    m.handle(enginePageOf(1, "p", UrgencyTier::today));  // the urgency only rises
    // Puts the machine into a wait, so that each ending has to clear busy itself.
    m.showWaiting();
    m.handle(c.reply);
    EXPECT_EQ(m.state().step, c.step);
    // The opening page set the urgency to today. A report that says none leaves it there, while an
    // emergency raises it to the top even when its own field says none.
    EXPECT_EQ(m.state().urgency, c.urgency);
    EXPECT_FALSE(m.state().busy);
    // The report is stored even when the patient may not see it: the hidden case ends in thanks,
    // yet the state holds the filled report.
    if (const auto* r = std::get_if<EngineReport>(&c.reply)) EXPECT_EQ(m.state().report, r->report);
    if (c.step == PatientStep::emergency) EXPECT_EQ(m.state().firstAid, QStringLiteral("aid.bleed"));
  }
}

TEST(PatientSessionMachine, AFinishedReadBackAnsweredByTheSameLinesKeepsThePatientsWords) {
  const std::vector<QString> lines{QStringLiteral("Pain for two days"), QStringLiteral("No fever")};
  // Plays a patient who has changed the read-back and confirmed it. The edits are made on a copy
  // of the state and put back with show, which is how the screen's words reach the machine here.
  const auto answeredReadback = [&] {
    PatientSessionMachine m(true);
    m.handle(readbackOf(lines));
    PatientSessionState s = m.state();
    // Key 1 is the second line, "No fever". A fresh entry is {true, empty, false}, so both the
    // flag and the correction can later show whether the entry was kept or reset.
    s.readbackAnswers[1] = ReadbackAnswer{false, QStringLiteral("A little fever"), false};
    s.extra = QStringLiteral("extra words");
    m.show(s);
    // Sets the mark that lets the next read-back be compared with this one. It comes after show,
    // so the words to keep are already in the state.
    m.finishedReadback();
    return m;
  };
  {
    PatientSessionMachine m = answeredReadback();
    const qint64 index = m.state().pageIndex;
    // The same lines right after finishing count as the same read-back: words, extra text and page
    // index all stay.
    m.handle(readbackOf(lines));
    EXPECT_EQ(m.state().readbackAnswers.at(1).correction, QStringLiteral("A little fever"));
    EXPECT_EQ(m.state().extra, QStringLiteral("extra words"));
    EXPECT_EQ(m.state().pageIndex, index);
  }
  {
    PatientSessionMachine m = answeredReadback();
    const qint64 index = m.state().pageIndex;
    // The second line now differs, so the old correction no longer belongs to it. All entries
    // start afresh and the page index moves on by one.
    m.handle(readbackOf({lines[0], QStringLiteral("A little fever")}));
    EXPECT_EQ(m.state().readbackAnswers.at(1), (ReadbackAnswer{true, QString(), false}));
    EXPECT_TRUE(m.state().extra.isEmpty());
    EXPECT_EQ(m.state().pageIndex, index + 1);
  }
  {
    // A "working" reply in between clears the mark: the read-back after the polls starts afresh.
    PatientSessionMachine m = answeredReadback();
    m.handle(EngineWorking{});
    m.handle(readbackOf(lines));
    EXPECT_EQ(m.state().readbackAnswers.at(1), (ReadbackAnswer{true, QString(), false}));
  }
}

TEST(PatientSessionMachine, CorrectionsAreKeptOfflineNewestOnlyAndRefusedWhenTheyCannotGo) {
  PatientSessionMachine m = sentOnRound(1);
  // Round 2 lets go of the answers of round 1, so q1 now stands in the history as an answer that
  // can be corrected.
  m.handle(enginePageOf(2));
  InterviewAnswer empty;
  empty.q = QStringLiteral("q1");
  // The flags are, in order, the presence of an engine and the assistant being on. Each refusal
  // below breaks one condition while the other two hold.
  EXPECT_FALSE(m.mayCorrect(true, true, empty)) << "an empty answer";
  EXPECT_FALSE(m.mayCorrect(false, true, typed("q1", "a week"))) << "no engine";
  EXPECT_FALSE(m.mayCorrect(true, false, typed("q1", "a week"))) << "the assistant is off";
  ASSERT_TRUE(m.mayCorrect(true, true, typed("q1", "a week")));

  // Marks the session busy until an outcome is reported; correctionFailed has to clear it again
  // even when the correction is only kept.
  m.correcting();
  EXPECT_TRUE(m.state().busy);
  // The effects pointer may be null for a kept or refused correction. The ended outcome below uses
  // it to hand back the effects of leaving the session.
  EXPECT_EQ(m.correctionFailed(typed("q1", "a week"), QStringLiteral("offline"), nullptr), CorrectionOutcome::kept);
  EXPECT_FALSE(m.state().busy);
  EXPECT_EQ(m.state().history[0].answer.text, QStringLiteral("a week")) << "shown at once";
  EXPECT_EQ(m.correctionFailed(typed("q1", "ten days"), QStringLiteral("timeout"), nullptr), CorrectionOutcome::kept);
  // The second correction is for the same question, so "ten days" takes the place of "a week" and
  // the list stays at one.
  ASSERT_EQ(m.keptCorrections().size(), 1u);
  EXPECT_EQ(m.keptCorrections()[0].text, QStringLiteral("ten days"));
  EXPECT_EQ(m.correctionFailed(typed("q1", "x"), QStringLiteral("forbidden"), nullptr), CorrectionOutcome::refused);
  EXPECT_EQ(m.keptCorrections().size(), 1u) << "a refusal keeps nothing";
  EXPECT_EQ(m.correctionTaken(typed("q1", "twelve days")), CorrectionOutcome::saved);
  EXPECT_TRUE(m.keptCorrections().empty()) << "the engine's newer word replaces what waited";
  SessionEffects out;
  EXPECT_EQ(m.correctionFailed(typed("q1", "x"), QStringLiteral("interview_ended"), &out), CorrectionOutcome::ended);
  EXPECT_TRUE(out.stopWaitTimer);
  EXPECT_EQ(m.state().step, PatientStep::thanks);
}

TEST(PatientSessionMachine, HandedBackOnlyAnEmergencyChangesTheScreen) {
  PatientSessionMachine m(true);
  m.handle(enginePageOf(1));
  m.notMe();
  // A newer round would normally replace the screen, but after the hand-back the page must not
  // appear to whoever now holds the device.
  m.handle(enginePageOf(2));
  EXPECT_EQ(m.state().step, PatientStep::notMe);
  m.failed(QStringLiteral("offline"), SessionCall::current());
  EXPECT_EQ(m.state().step, PatientStep::notMe);
  // First aid is optional: an emergency without it still gets through.
  m.handle(EngineEmergency{UrgencyTier::emergency, std::nullopt});
  EXPECT_EQ(m.state().step, PatientStep::emergency);
}

TEST(PatientSessionMachine, TheSlowNoticeComesOnlyWhileStillWaiting) {
  PatientSessionMachine m(true);
  EXPECT_TRUE(m.showWaiting().startWaitTimer);
  m.waitedLong();
  EXPECT_TRUE(m.state().waitingSlow);
  m.handle(enginePageOf(1));
  // The wait timer can fire just after a page has arrived. The late firing must not pull the
  // patient back to the waiting screen.
  m.waitedLong();
  EXPECT_EQ(m.state().step, PatientStep::page);
  EXPECT_TRUE(m.showWaiting().startWaitTimer);
  EXPECT_FALSE(m.state().waitingSlow) << "each wait starts without the notice";
}

}  // namespace
}  // namespace qiv
