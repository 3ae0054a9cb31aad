#pragma once

// The engine half of a patient's interview session, without screens, store or
// network: what each engine reply or failure makes of the session, when it
// waits, polls, pauses and retries, which answers are still owed to the engine
// and which corrections wait on the device. Its owner makes the calls, runs the
// timers and writes the turns the effects name; every event returns the
// effects to carry out, in the order of the fields of SessionEffects.

#include "domain/interview/answer_rules.h"
#include "domain/interview/engine_reply.h"

#include <chrono>
#include <map>
#include <optional>
#include <vector>

namespace qiv {

enum class PatientStep {
  loading,
  welcome,
  offer,
  page,
  waiting,
  paused,
  readback,
  report,
  emergency,
  thanks,
  notMe,
  unavailable
};

// What an engine error code means for the session.
enum class EngineFailure { unreachable, unavailable, ended, failed };
EngineFailure engineFailureOf(const QString& code);

enum class CorrectionOutcome { saved, kept, refused, ended };

// The patient's answer to one read-back line.
struct ReadbackAnswer {
  std::optional<bool> ok;
  QString correction;
  bool removed = false;
  bool answered() const;
  bool operator==(const ReadbackAnswer&) const = default;
};

// An answered assistant question, for the patient's review of earlier answers.
struct AnsweredQuestion {
  InterviewAnswer answer;
  InterviewQuestion question;
  bool operator==(const AnsweredQuestion&) const = default;
};

struct PatientSessionState {
  PatientStep step = PatientStep::loading;
  bool busy = false;
  UrgencyTier urgency = UrgencyTier::none;
  std::optional<InterviewPage> page;
  qint64 pageIndex = 0;
  AnswerMap answers;
  std::vector<PageBlock> finishedBlocks;
  bool showIncomplete = false;
  bool canGoBack = false;
  bool ai = false;
  qint64 round = 0;
  bool fallback = false;
  bool waitingSlow = false;
  std::vector<ReadbackLine> readback;
  QString readbackIntro;
  QString askMore;
  std::map<int, ReadbackAnswer> readbackAnswers;
  QString extra;
  QString addition;
  std::optional<PatientReport> report;
  std::optional<QString> firstAid;
  bool pausedAuto = false;
  bool assistantLost = false;
  std::vector<AnsweredQuestion> history;
  bool operator==(const PatientSessionState&) const = default;
};

// A call the session makes: the current step, the pending answers sent again
// (kept corrections ahead of them), or one of the owner's own calls, which it
// keeps by number so that a pause can repeat it.
struct SessionCall {
  enum class Kind { current, resend, held };
  Kind kind = Kind::current;
  quint64 held = 0;
  static SessionCall current() { return {}; }
  static SessionCall resend() { return {Kind::resend, 0}; }
  static SessionCall ofOwner(quint64 id) { return {Kind::held, id}; }
  bool operator==(const SessionCall&) const = default;
};

struct SessionEffects {
  bool stopWaitTimer = false;
  // The slow-waiting timer (kSlowAfter), started anew; its firing is waitedLong().
  bool startWaitTimer = false;
  bool cancelCallTimer = false;
  // The call timer, started anew; its firing is callTimerFired().
  std::optional<std::chrono::milliseconds> callTimerIn;
  // The interview's page draft of the pending answers is deleted.
  bool clearDraft = false;
  // Go on with the base form alone: write the "assistant_unavailable" event
  // with this code, then the form-only consent, and show the base form.
  std::optional<QString> withoutAssistant;
  // Make this call now; hand its reply to handle() and its failure to failed().
  std::optional<SessionCall> call;
  bool operator==(const SessionEffects&) const = default;
};

struct PendingAnswers {
  std::vector<InterviewAnswer> answers;
  qint64 round = 0;
  bool operator==(const PendingAnswers&) const = default;
};

class PatientSessionMachine {
 public:
  static constexpr std::chrono::seconds kSlowAfter{20};
  static constexpr std::chrono::seconds kAutoRetry{5};
  // "working" replies in a row that still poll; the next one pauses.
  static constexpr int kMaxPolls = 55;

  explicit PatientSessionMachine(bool showPatientReport);

  const PatientSessionState& state() const { return state_; }
  bool isOpen() const { return open_; }
  bool assistantStarted() const { return assistantStarted_; }
  bool assistantShown() const { return assistantShown_; }
  const std::optional<PendingAnswers>& pending() const { return pending_; }
  bool resent() const { return resent_; }
  const std::vector<InterviewAnswer>& keptCorrections() const { return kept_; }
  const std::optional<SessionCall>& pausedCall() const { return paused_; }
  int polls() const { return polls_; }

  // What a restart finds in the interview's turns and page draft.
  void restore(bool assistantStarted, bool assistantShown, std::optional<PendingAnswers> pending);
  // Any other state the session's other half decides (loading, base pages).
  void show(PatientSessionState next);

  // The waiting step: busy, the slow notice after kSlowAfter.
  SessionEffects showWaiting();
  SessionEffects waitedLong();
  // The assistant page's answers leave for the engine; they stay owed (and in
  // the page draft) until a reply moves past their round.
  // Each answer joins the history of answered questions with its question on
  // `page` (a question answered again keeps one entry, the newest answer).
  SessionEffects sending(PendingAnswers answers, const InterviewPage& page);
  // The patient finished the read-back: an identical read-back that answers
  // it keeps the patient's ticks and words.
  void finishedReadback() { readbackFinished_ = true; }

  SessionEffects handle(const EngineReply& reply);
  // A call failed with this engine code. A reply the device cannot read
  // comes here as "failed": the patient is never left waiting on it.
  SessionEffects failed(const QString& code, SessionCall call);
  SessionEffects callTimerFired();
  SessionEffects retryNow();

  // Corrections of earlier assistant answers. mayCorrect says whether one
  // may be sent at all; the owner then sends it and reports how it went.
  bool mayCorrect(bool hasEngine, bool assistantOn, const InterviewAnswer& answer) const;
  void correcting();
  CorrectionOutcome correctionTaken(const InterviewAnswer& answer);
  CorrectionOutcome correctionFailed(const InterviewAnswer& answer, const QString& code, SessionEffects* effects);
  // The kept corrections went ahead of an engine action and were taken.
  void keptCorrectionsSent() { kept_.clear(); }
  // The session ends on the device: nothing is owed to the engine any more.
  SessionEffects endedHere();

  // The person at the device said the form is not theirs: from now on only
  // an emergency changes what is shown.
  void notMe();
  SessionEffects close();

 private:
  void emitState(PatientSessionState next);
  void stopWaiting(SessionEffects& out);
  void acknowledged(SessionEffects& out);
  void pause(SessionCall call, bool automatic, SessionEffects& out);
  void showCorrection(const InterviewAnswer& answer);
  void waitingState(SessionEffects& out);

  bool showPatientReport_;
  PatientSessionState state_;
  bool open_ = true;
  bool assistantStarted_ = false;
  bool assistantShown_ = false;
  std::optional<PendingAnswers> pending_;
  bool resent_ = false;
  bool readbackFinished_ = false;
  int polls_ = 0;
  std::optional<SessionCall> paused_;
  std::vector<InterviewAnswer> kept_;
  // The call timer was started for a poll (true) or an automatic retry.
  bool pollTimer_ = false;
};

}  // namespace qiv
