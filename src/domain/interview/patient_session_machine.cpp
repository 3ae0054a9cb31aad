/*
 * Turns engine replies, failures, timer firings and the patient's actions into a new session state
 * and a set of effects for the owner to carry out. sending() records the answers as owed in
 * pending_ and starts the waiting step. handle() then shows what the reply brings, asks for
 * another poll or has the answers sent again, while failed() pauses with the call kept in paused_,
 * ends the session or gives up the assistant. There is one call timer for both polls and automatic
 * retries, and pollTimer_ tells which of them a firing means.
 */
#include "domain/interview/patient_session_machine.h"

#include <algorithm>

namespace qiv {

// The class decides what failed() does: unreachable pauses and retries by itself, unavailable may
// give up the assistant, ended leads to the thanks step, and failed pauses until the patient
// retries.
EngineFailure engineFailureOf(const QString& code) {
  if (code == u"offline" || code == u"timeout") return EngineFailure::unreachable;
  if (code == u"not_configured" || code == u"rulebook_unsigned" || code == u"rate_limited" ||
      code == u"no_ai_assistant" || code == u"forbidden")
    return EngineFailure::unavailable;
  if (code == u"interview_ended") return EngineFailure::ended;
  if (code.startsWith(u"model_")) return EngineFailure::unreachable;
  return EngineFailure::failed;
}

// ok set to false is not an answer by itself; it needs a correction or a removal with it.
bool ReadbackAnswer::answered() const { return ok == true || removed || !correction.trimmed().isEmpty(); }

namespace {

QString joinedLines(const std::vector<ReadbackLine>& lines) {
  QStringList texts;
  for (const ReadbackLine& l : lines) texts << l.text;
  return texts.join(u'\n');
}

// Lines start out as confirmed, so a read-back the patient leaves untouched counts as answered.
std::map<int, ReadbackAnswer> readbackDefaults(size_t lines) {
  std::map<int, ReadbackAnswer> out;
  for (size_t i = 0; i < lines; ++i) out[int(i)] = ReadbackAnswer{true, QString(), false};
  return out;
}

}  // namespace

PatientSessionMachine::PatientSessionMachine(bool showPatientReport) : showPatientReport_(showPatientReport) {}

void PatientSessionMachine::restore(bool assistantStarted, bool assistantShown, std::optional<PendingAnswers> pending) {
  assistantStarted_ = assistantStarted;
  assistantShown_ = assistantShown;
  pending_ = std::move(pending);
  // Answers restored as owed get their one automatic resend again.
  resent_ = false;
}

void PatientSessionMachine::show(PatientSessionState next) { emitState(std::move(next)); }

// Compares steps only. The history in sending() and assistantLost in failed() are written straight
// into state_ and do not pass through here.
void PatientSessionMachine::emitState(PatientSessionState next) {
  // Handed back: what comes late changes nothing unless it is an emergency.
  if (state_.step == PatientStep::notMe && next.step != PatientStep::notMe && next.step != PatientStep::emergency)
    return;
  state_ = std::move(next);
}

void PatientSessionMachine::waitingState(SessionEffects& out) {
  out.startWaitTimer = true;
  // Starts from the current state, so the page and its answers stay in it while the session waits.
  // waitingSlow is cleared together with the timer's new start.
  PatientSessionState next = state_;
  next.step = PatientStep::waiting;
  next.busy = true;
  next.waitingSlow = false;
  emitState(std::move(next));
}

SessionEffects PatientSessionMachine::showWaiting() {
  SessionEffects out;
  waitingState(out);
  return out;
}

SessionEffects PatientSessionMachine::waitedLong() {
  // The timer may fire after the wait is over; then there is nothing to mark.
  if (open_ && state_.step == PatientStep::waiting) {
    PatientSessionState next = state_;
    next.waitingSlow = true;
    emitState(std::move(next));
  }
  return {};
}

SessionEffects PatientSessionMachine::sending(PendingAnswers answers, const InterviewPage& page) {
  const std::vector<InterviewQuestion> questions = page.allQuestions();
  for (const InterviewAnswer& a : answers.answers) {
    const auto q =
        std::find_if(questions.begin(), questions.end(), [&a](const InterviewQuestion& x) { return x.id == a.q; });
    // An answer to a question that is not on the page stays out of the history but is still owed,
    // as pending_ takes the whole set.
    if (q == questions.end()) continue;
    std::erase_if(state_.history, [&a](const AnsweredQuestion& h) { return h.question.id == a.q; });
    state_.history.push_back({a, *q});
  }
  pending_ = std::move(answers);
  resent_ = false;
  SessionEffects out;
  waitingState(out);
  return out;
}

void PatientSessionMachine::stopWaiting(SessionEffects& out) { out.stopWaitTimer = true; }

void PatientSessionMachine::acknowledged(SessionEffects& out) {
  // With nothing owed no effect is set, so the page draft is not deleted.
  if (!pending_) return;
  pending_.reset();
  resent_ = false;
  out.clearDraft = true;
}

// Keeps the call for retryNow() to repeat. A timer the caller has already asked for is withdrawn,
// and only an automatic pause sets a new one, with pollTimer_ false so that its firing counts as a
// retry.
void PatientSessionMachine::pause(SessionCall call, bool automatic, SessionEffects& out) {
  stopWaiting(out);
  paused_ = call;
  out.cancelCallTimer = true;
  out.callTimerIn.reset();
  if (automatic) {
    out.callTimerIn = std::chrono::duration_cast<std::chrono::milliseconds>(kAutoRetry);
    pollTimer_ = false;
  }
  PatientSessionState next = state_;
  next.step = PatientStep::paused;
  next.pausedAuto = automatic;
  next.busy = false;
  emitState(std::move(next));
}

SessionEffects PatientSessionMachine::handle(const EngineReply& reply) {
  SessionEffects out;
  if (!open_) return out;
  const auto* page = std::get_if<EnginePage>(&reply);
  // A page of a round older than one already shown or answered is a late
  // reply of an earlier call: it never takes the place of the newer page, and
  // the answers owed stay owed. While waiting it counts as a poll.
  const qint64 newest = std::max(state_.ai ? state_.round : 0, pending_ ? pending_->round : 0);
  // With round 4 shown or owed, a page of round 3 is dropped without effects, unless the session
  // is waiting; then it only leads to another poll.
  if (page && page->round < newest) {
    if (state_.step != PatientStep::waiting) return out;
    if (++polls_ > kMaxPolls) {
      pause(SessionCall::current(), false, out);
      return out;
    }
    out.cancelCallTimer = true;
    out.callTimerIn = EngineWorking::kDefaultRetry;
    pollTimer_ = true;
    return out;
  }

  // A working reply leaves the slow-wait timer running, so the notice measures the whole wait and
  // not the time since the last poll. Any other reply also ends the row of polls.
  const bool working = std::holds_alternative<EngineWorking>(reply);
  if (!working) {
    stopWaiting(out);
    polls_ = 0;
  }
  // Urgency can rise but not fall from one reply to the next.
  const UrgencyTier urgency = std::max(state_.urgency, engineReplyUrgency(reply));
  const bool repeatsPending = page && pending_ && page->round == pending_->round;
  // A page of the very round that is owed means the answers are sent once more. With round 3 owed,
  // the first page 3 triggers the resend, a second page 3 is shown with the answers filled in and
  // still owed, and a page 4 settles them.
  if (repeatsPending && !resent_) {
    resent_ = true;
    waitingState(out);
    out.call = SessionCall::resend();
    return out;
  }
  // Any reply that reaches this point and does not repeat the owed round settles the answers, a
  // working reply included.
  if (!repeatsPending) acknowledged(out);
  const auto* readback = std::get_if<EngineReadback>(&reply);
  const bool keepReadback =
      readbackFinished_ && readback && joinedLines(readback->lines) == joinedLines(state_.readback);
  // The mark is used up by this one reply, so a later identical read-back starts with fresh ticks.
  readbackFinished_ = false;

  PatientSessionState next = state_;
  next.busy = false;
  if (std::holds_alternative<EngineEnded>(reply)) {
    next.step = PatientStep::thanks;
    next.urgency = urgency;
  } else if (working) {
    if (++polls_ > kMaxPolls) {
      pause(SessionCall::current(), false, out);
      return out;
    }
    // A wait already under way is not restarted, which would put off the slow notice. The branch
    // returns before emitState(next), because next was copied earlier and would undo the waiting
    // step.
    if (state_.step != PatientStep::waiting) waitingState(out);
    out.cancelCallTimer = true;
    out.callTimerIn = std::get<EngineWorking>(reply).retryIn;
    pollTimer_ = true;
    return out;
  } else if (const auto* report = std::get_if<EngineReport>(&reply)) {
    next.report = report->report;
    // The report is kept in the state even if it is not shown; a hidden or empty one leads to the
    // thanks step.
    next.step = showPatientReport_ && !report->report.isEmpty() ? PatientStep::report : PatientStep::thanks;
    next.urgency = urgency;
  } else if (const auto* emergency = std::get_if<EngineEmergency>(&reply)) {
    next.step = PatientStep::emergency;
    next.firstAid = emergency->firstAid;
    next.urgency = UrgencyTier::emergency;
  } else if (readback) {
    assistantStarted_ = true;
    assistantShown_ = true;
    next.step = PatientStep::readback;
    next.readback = readback->lines;
    next.readbackIntro = readback->intro;
    next.askMore = readback->askMore;
    next.finishedBlocks = {PageBlock::problem, PageBlock::medical, PageBlock::closing};
    next.urgency = urgency;
    next.showIncomplete = false;
    next.canGoBack = false;
    // A kept read-back leaves pageIndex alone as well, so it does not count as a new page.
    if (!keepReadback) {
      next.readbackAnswers = readbackDefaults(readback->lines.size());
      next.extra.clear();
      next.addition.clear();
      ++next.pageIndex;
    }
  } else if (page) {
    assistantStarted_ = true;
    // The page with id "own" does not count as the assistant having been shown, so failed() can
    // still go on without it afterwards.
    if (page->page.id != u"own") assistantShown_ = true;
    next.step = PatientStep::page;
    next.ai = true;
    next.page = page->page;
    next.round = page->round;
    next.fallback = page->fallback;
    next.finishedBlocks = page->chips.done();
    next.urgency = urgency;
    next.showIncomplete = false;
    next.canGoBack = false;
    if (repeatsPending) {
      // Sent twice and still asked: the page again with the answers filled in.
      next.answers = AnswerMap();
      for (const InterviewAnswer& a : pending_->answers) next.answers.put(a.q, a);
    } else {
      ++next.pageIndex;
      next.answers = AnswerMap();
    }
  }
  emitState(std::move(next));
  return out;
}

SessionEffects PatientSessionMachine::failed(const QString& code, SessionCall call) {
  SessionEffects out;
  if (!open_) return out;
  const EngineFailure kind = engineFailureOf(code);
  // Tested before the failure kinds, since this code would otherwise end in a plain pause. The
  // owed answers are dropped and the engine is asked for its current step; with nothing owed the
  // call does pause.
  if (code == u"unknown_round" && pending_) {
    acknowledged(out);
    out.call = SessionCall::current();
    return out;
  }
  if (kind == EngineFailure::ended) {
    stopWaiting(out);
    PatientSessionState next = state_;
    next.step = PatientStep::thanks;
    next.busy = false;
    emitState(std::move(next));
  } else if (kind == EngineFailure::unavailable && !assistantShown_) {
    // Possible only until the assistant has been shown; later the same failure pauses. The step is
    // left as it is, for the owner to change when it carries out withoutAssistant.
    stopWaiting(out);
    acknowledged(out);
    state_.assistantLost = true;
    out.withoutAssistant = code;
  } else {
    pause(call, kind == EngineFailure::unreachable, out);
  }
  return out;
}

SessionEffects PatientSessionMachine::callTimerFired() {
  if (!open_) return {};
  if (!pollTimer_) return retryNow();
  SessionEffects out;
  // A poll that comes due after the waiting step has ended makes no call.
  if (state_.step == PatientStep::waiting) out.call = SessionCall::current();
  return out;
}

SessionEffects PatientSessionMachine::retryNow() {
  SessionEffects out;
  // Cancelled first because the patient may retry before the automatic retry is due. Resetting
  // polls_ below grants the new attempt its full number of polls.
  out.cancelCallTimer = true;
  if (!paused_ || !open_ || state_.step != PatientStep::paused) return out;
  const SessionCall call = *paused_;
  paused_.reset();
  polls_ = 0;
  waitingState(out);
  out.call = call;
  return out;
}

bool PatientSessionMachine::mayCorrect(bool hasEngine, bool assistantOn, const InterviewAnswer& answer) const {
  return open_ && hasEngine && assistantOn && !answer.isEmpty();
}

void PatientSessionMachine::correcting() {
  PatientSessionState next = state_;
  // Stays busy until correctionTaken() or correctionFailed() reports the result.
  next.busy = true;
  emitState(std::move(next));
}

void PatientSessionMachine::showCorrection(const InterviewAnswer& answer) {
  PatientSessionState next = state_;
  for (AnsweredQuestion& h : next.history)
    if (h.question.id == answer.q) h.answer = answer;
  next.busy = false;
  emitState(std::move(next));
}

CorrectionOutcome PatientSessionMachine::correctionTaken(const InterviewAnswer& answer) {
  // An older correction still kept for this question must go, or it would be sent after the newer
  // one.
  std::erase_if(kept_, [&answer](const InterviewAnswer& k) { return k.q == answer.q; });
  showCorrection(answer);
  return CorrectionOutcome::saved;
}

CorrectionOutcome PatientSessionMachine::correctionFailed(const InterviewAnswer& answer, const QString& code,
                                                          SessionEffects* effects) {
  switch (engineFailureOf(code)) {
    case EngineFailure::unreachable:
      // Kept on the device, the newest correction of a question only.
      std::erase_if(kept_, [&answer](const InterviewAnswer& k) { return k.q == answer.q; });
      kept_.push_back(answer);
      // A kept correction is shown in the history just like a saved one; only the returned outcome
      // tells them apart.
      showCorrection(answer);
      return CorrectionOutcome::kept;
    case EngineFailure::ended: {
      SessionEffects ignored;
      // effects may be null, in which case the request to stop the timer is discarded.
      stopWaiting(effects ? *effects : ignored);
      PatientSessionState next = state_;
      next.step = PatientStep::thanks;
      next.busy = false;
      emitState(std::move(next));
      return CorrectionOutcome::ended;
    }
    default: {
      PatientSessionState next = state_;
      next.busy = false;
      emitState(std::move(next));
      return CorrectionOutcome::refused;
    }
  }
}

// Clears what is owed and stops both timers but leaves the state alone; the closing step is for
// the owner to show.
SessionEffects PatientSessionMachine::endedHere() {
  SessionEffects out;
  acknowledged(out);
  kept_.clear();
  paused_.reset();
  out.stopWaitTimer = true;
  out.cancelCallTimer = true;
  return out;
}

void PatientSessionMachine::notMe() {
  PatientSessionState next = state_;
  next.step = PatientStep::notMe;
  next.busy = false;
  emitState(std::move(next));
}

SessionEffects PatientSessionMachine::close() {
  // From now on handle(), failed() and both retry paths make no call. Unlike endedHere(), this
  // leaves pending_ and kept_ as they are.
  open_ = false;
  SessionEffects out;
  out.stopWaitTimer = true;
  out.cancelCallTimer = true;
  return out;
}

}  // namespace qiv
