// The patient session after the base form: whether the assistant takes part,
// its start, corrections, and the read-back sent to it.

#include "presentation/features/interview/patient_session_cubit.h"

#include "core/utils/app_logger.h"
#include "data/interview/interview_engine.h"
#include "domain/interview/interview_repository.h"

#include <QPointer>

namespace qiv {

namespace {

const QString kAssistantTag = QStringLiteral("Interview");

}  // namespace

// Decides what follows the base form. A choice already made is carried out; with withAssistant_
// still unset, the offer appears if offer_ is set, there is no emergency and flush() succeeds, and
// otherwise the form goes on alone.
QCoro::Task<> PatientSessionCubit::afterForm() {
  QPointer self(this);
  if (withAssistant_ == true) {
    co_await startAssistant();
    co_return;
  }
  if (withAssistant_ == false) {
    co_await finishFormOnly();
    co_return;
  }
  bool reachable = false;
  if (offer_ && machine_.state().urgency != UrgencyTier::emergency) reachable = co_await deps_.interviews->flush(id_);
  // During the flush this object may go away, the session may close or the interview may end, so
  // these are checked before a step is shown.
  if (!self || closed_) co_return;
  if (!interview_ || !interview_->isOpen()) co_return;
  if (reachable) {
    PatientSessionState s = machine_.state();
    s.step = PatientStep::offer;
    s.busy = false;
    show(s);
  } else {
    co_await chooseFormAlone(false);
  }
}

// Ends the interview without the assistant: stops the wait timer, stores the ending and shows the
// thanks step. An interview no longer open keeps its stored ending and goes straight to thanks.
QCoro::Task<> PatientSessionCubit::finishFormOnly() {
  QPointer self(this);
  if (!interview_) co_return;
  apply([] {
    SessionEffects e;
    e.stopWaitTimer = true;
    return e;
  }());
  if (interview_->isOpen()) {
    // Edited as a copy and taken over after the save, so a save that throws leaves interview_ as
    // it was.
    Interview changed = *interview_;
    changed.endReason = InterviewEndReason::covered;
    changed.endedAt = deps_.now();
    changed.flags.insert(QStringLiteral("form_only"));
    co_await deps_.interviews->saveInterview(changed);
    if (!self) co_return;
    interview_ = changed;
  }
  PatientSessionState s = machine_.state();
  s.step = PatientStep::thanks;
  s.urgency = interview_->urgency;
  s.busy = false;
  show(s);
}

// Records that the form continues without the assistant, then rebuilds the form on that basis.
// With `offered` true the interview's consent is also set to declined, which covers
// withoutAssistant() as well as a patient who declines.
QCoro::Task<> PatientSessionCubit::chooseFormAlone(bool offered) {
  QPointer self(this);
  if (!interview_ || !catalog_ || !form_) co_return;
  Json consent = Json::object();
  consent["form_only"] = true;
  consent["offered"] = offered;
  co_await writeEvent(QStringLiteral("consent"), consent);
  if (!self) co_return;
  withAssistant_ = false;
  if (offered) {
    Interview changed = *interview_;
    changed.consent = InterviewConsent::declined;
    co_await deps_.interviews->saveInterview(changed);
    if (!self) co_return;
    interview_ = changed;
  }
  // The old form's inputs are reused with the assistant off and unrecorded and settled emptied;
  // the answers come from the stored turns, replayed against the catalog.
  BaseFormInputs inputs = form_->inputs();
  inputs.withAssistant = false;
  inputs.unrecorded.clear();
  inputs.settled.clear();
  const std::vector<InterviewTurn> turns = co_await deps_.interviews->getTurns(id_);
  if (!self) co_return;
  form_ = std::make_unique<BaseFormSession>(BaseFormSession::replay(*catalog_, inputs, baseAnswers(turns)));
  co_await showCurrent();
}

QCoro::Task<> PatientSessionCubit::withoutAssistant(QString code) {
  QPointer self(this);
  Json payload = Json::object();
  payload["code"] = code;
  co_await writeEvent(QStringLiteral("assistant_unavailable"), payload);
  if (!self) co_return;
  co_await chooseFormAlone(true);
}

QCoro::Task<> PatientSessionCubit::startAssistant() {
  QPointer self(this);
  if (!deps_.engine) {
    // Started on a device that had an engine: go on with the form alone
    // rather than wait for ever.
    PatientSessionState s = machine_.state();
    s.assistantLost = true;
    show(s);
    co_await chooseFormAlone(false);
    co_return;
  }
  // run() is given an id rather than the call, so the call is put into held_ under that id first.
  const quint64 startId = nextHeld_++;
  held_[startId] = [this]() -> QCoro::Task<EngineReply> {
    // Stored records go out before the engine starts. A failed flush is thrown as an
    // EngineException, so it fails in the same way as an engine call.
    if (!co_await deps_.interviews->flush(id_)) throw EngineException(QStringLiteral("offline"));
    co_return co_await deps_.engine->start(id_);
  };
  apply(machine_.showWaiting());
  co_await run(SessionCall::ofOwner(startId));
}

QCoro::Task<> PatientSessionCubit::acceptAssistant() {
  QPointer self(this);
  // The step stays at offer while the consent event is being written, so choosing_ is what turns
  // away a second tap, on this choice or on declining.
  if (machine_.state().step != PatientStep::offer || !deps_.engine || choosing_) co_return;
  choosing_ = true;
  try {
    Json consent = Json::object();
    consent["form_only"] = false;
    co_await writeEvent(QStringLiteral("consent"), consent);
    if (!self) co_return;
    withAssistant_ = true;
    co_await startAssistant();
  } catch (...) {
    if (self) choosing_ = false;
    throw;
  }
  if (self) choosing_ = false;
}

QCoro::Task<> PatientSessionCubit::declineAssistant() {
  QPointer self(this);
  if (machine_.state().step != PatientStep::offer || choosing_) co_return;
  choosing_ = true;
  try {
    co_await chooseFormAlone(true);
  } catch (...) {
    // Released on failure too, or neither choice would respond again.
    if (self) choosing_ = false;
    throw;
  }
  if (self) choosing_ = false;
}

void PatientSessionCubit::retryNow() { apply(machine_.retryNow()); }

// Sends one corrected answer and turns the result into an outcome for the page. An emergency in
// the reply is acted on, while other replies just mark the correction as taken; on an
// EngineException correctionFailed() picks the outcome from the error code.
QCoro::Task<CorrectionOutcome> PatientSessionCubit::correct(InterviewAnswer answer) {
  QPointer self(this);
  if (!machine_.mayCorrect(deps_.engine != nullptr, withAssistant_ == true, answer))
    co_return CorrectionOutcome::refused;
  machine_.correcting();
  publish();
  try {
    const EngineReply reply = co_await deps_.engine->correct(id_, answer);
    // The engine has replied by now, so the correction counts as saved even though the session is
    // gone.
    if (!self) co_return CorrectionOutcome::saved;
    const CorrectionOutcome outcome = machine_.correctionTaken(answer);
    if (std::holds_alternative<EngineEmergency>(reply)) apply(machine_.handle(reply));
    else publish();
    co_return outcome;
  } catch (const EngineException& e) {
    if (!self) co_return CorrectionOutcome::refused;
    AppLogger::info(kAssistantTag, QStringLiteral("correction not sent: ") + e.code());
    SessionEffects effects;
    const CorrectionOutcome outcome = machine_.correctionFailed(answer, e.code(), &effects);
    apply(effects);
    co_return outcome;
  }
}

void PatientSessionCubit::setReadback(int index, std::optional<bool> ok, std::optional<QString> correction,
                                      std::optional<bool> removed) {
  PatientSessionState s = machine_.state();
  if (s.step != PatientStep::readback || index < 0 || index >= int(s.readback.size())) return;
  const auto prev = s.readbackAnswers.find(index);
  const bool had = prev != s.readbackAnswers.end();
  ReadbackAnswer next;
  next.removed = removed ? *removed : (ok ? false : (had && prev->second.removed));
  next.ok = next.removed ? std::optional(false) : (ok ? ok : (had ? prev->second.ok : std::nullopt));
  next.correction = correction ? *correction : (had ? prev->second.correction : QString());
  s.readbackAnswers[index] = next;
  show(s);
}

void PatientSessionCubit::confirmAllReadback() {
  PatientSessionState s = machine_.state();
  if (s.step != PatientStep::readback) return;
  std::map<int, ReadbackAnswer> next;
  for (int i = 0; i < int(s.readback.size()); ++i) {
    const auto a = s.readbackAnswers.find(i);
    const bool keep = a != s.readbackAnswers.end() && a->second.ok == false &&
                      (a->second.removed || !a->second.correction.trimmed().isEmpty());
    next[i] = keep ? a->second : ReadbackAnswer{true, {}, false};
  }
  s.readbackAnswers = next;
  show(s);
}

void PatientSessionCubit::setAddition(const QString& text) {
  PatientSessionState s = machine_.state();
  s.addition = text;
  show(s);
}

void PatientSessionCubit::setExtra(const QString& text) {
  PatientSessionState s = machine_.state();
  s.extra = text;
  show(s);
}

// setAddition() and setExtra() store text of whatever length, so the limit is checked here;
// exactly kClosingMax still fits.
bool PatientSessionCubit::closingFits() const {
  const PatientSessionState& s = machine_.state();
  return s.addition.size() <= kClosingMax && s.extra.size() <= kClosingMax;
}

// Wraps an engine call in afterCorrections(), shows waiting and runs it under its own id.
// Finishing the read-back, finishing early and the staff's wrap-up go through here;
// startAssistant() does not.
QCoro::Task<> PatientSessionCubit::runOwnerCall(std::function<QCoro::Task<EngineReply>()> call) {
  const quint64 callId = nextHeld_++;
  held_[callId] = [this, call = std::move(call)]() -> QCoro::Task<EngineReply> {
    co_return co_await afterCorrections(call);
  };
  apply(machine_.showWaiting());
  co_await run(SessionCall::ofOwner(callId));
}

QCoro::Task<> PatientSessionCubit::finishReadback() {
  const PatientSessionState shown = machine_.state();
  if (shown.step != PatientStep::readback || shown.busy || !deps_.engine || withAssistant_ != true) co_return;
  bool complete = true;
  for (int i = 0; i < int(shown.readback.size()); ++i) {
    const auto a = shown.readbackAnswers.find(i);
    if (a == shown.readbackAnswers.end() || !a->second.answered()) complete = false;
  }
  if (!complete || !closingFits()) {
    PatientSessionState s = shown;
    // Makes the cards mark the unanswered lines; nothing is sent.
    s.showIncomplete = true;
    show(s);
    co_return;
  }
  std::vector<ReadbackLineResult> lines;
  for (int i = 0; i < int(shown.readback.size()); ++i) {
    const ReadbackAnswer& a = shown.readbackAnswers.at(i);
    ReadbackLineResult line;
    line.index = i;
    line.removed = a.removed;
    // Correction text left over on a line later marked right or removed is not sent. A confirmed
    // line goes out with ok true, a removed one with ok false, and a corrected one with ok false
    // and the trimmed text.
    const QString correction = a.ok == false && !a.removed ? a.correction.trimmed() : QString();
    if (!correction.isEmpty()) line.correction = correction;
    line.ok = correction.isEmpty() && !a.removed;
    lines.push_back(line);
  }
  machine_.finishedReadback();
  co_await runOwnerCall(
      [this, add = shown.addition.trimmed(), extra = shown.extra.trimmed(), lines]() -> QCoro::Task<EngineReply> {
        co_return co_await deps_.engine->finishReadback(id_, add, extra, lines);
      });
}

QCoro::Task<> PatientSessionCubit::finishByPatient() {
  const PatientSessionState shown = machine_.state();
  if (shown.busy || !shown.ai || !shown.page || !isOpen() || !deps_.engine) co_return;
  std::vector<InterviewAnswer> answers;
  // Answers already given on the open page go along, narrowed to what liveAnswers() returns for
  // it; the round comes from the same snapshot.
  const AnswerMap live = AnswerRules::liveAnswers(*shown.page, shown.answers);
  for (const auto& [q, a] : live.entries()) answers.push_back(a);
  co_await runOwnerCall([this, answers, round = shown.round]() -> QCoro::Task<EngineReply> {
    co_return co_await deps_.engine->finish(id_, answers, round);
  });
}

// Lets staff end the assistant's part from a page or a paused session. The call timer is cancelled
// before the staff call starts.
QCoro::Task<> PatientSessionCubit::wrapUpByStaff() {
  const PatientSessionState& s = machine_.state();
  if (withAssistant_ != true || !deps_.engine || !s.ai ||
      (s.step != PatientStep::page && s.step != PatientStep::paused))
    co_return;
  SessionEffects stop;
  stop.cancelCallTimer = true;
  apply(stop);
  co_await runOwnerCall([this]() { return deps_.engine->staff(id_, true); });
}

}  // namespace qiv
