// The endings of a patient session: by the patient, by staff, on the engine
// or on the device alone, the rating, "not me" and problem reports.

#include "presentation/features/interview/patient_session_cubit.h"

#include "core/utils/app_logger.h"
#include "data/interview/interview_engine.h"
#include "data/sync/sync_timers.h"
#include "domain/interview/interview_problems.h"
#include "domain/interview/interview_repository.h"

#include <QPointer>

namespace qiv {

namespace {

const QString kEndingTag = QStringLiteral("Interview");

}  // namespace

// The list is copied before endedHere(), so the loop does not depend on what that call leaves in
// the machine. Needs a loaded interview, which the ending methods check first.
QCoro::Task<> PatientSessionCubit::keptCorrectionsAsTurns() {
  QPointer self(this);
  const std::vector<InterviewAnswer> kept = machine_.keptCorrections();
  apply(machine_.endedHere());
  for (const InterviewAnswer& a : kept) {
    Json payload = Json::object();
    payload["q"] = a.q;
    payload["answer"] = a.toJson();
    co_await deps_.interviews->appendTurn(id_, TurnKind::correction, interview_->patientId, payload, role());
    if (!self) co_return;
  }
}

// True means that the caller has nothing left to write, which includes a cubit destroyed while
// waiting; false sends it on to endHere(). An engine that has already ended the interview gives
// true, an unreachable one false. Both timers are stopped first, so that neither fires while the
// end is being sent.
QCoro::Task<bool> PatientSessionCubit::endOnEngine(std::function<QCoro::Task<EngineReply>()> call,
                                                   InterviewEndReason reason) {
  QPointer self(this);
  SessionEffects stop;
  stop.stopWaitTimer = true;
  stop.cancelCallTimer = true;
  apply(stop);
  if (withAssistant_ != true || !deps_.engine || !machine_.assistantStarted()) co_return false;
  // Carries the outcome out of the try block, since the turns below need co_await, which a catch
  // block does not allow.
  bool endedThere = false;
  try {
    const EngineReply reply = co_await afterCorrections(std::move(call));
    if (!self) co_return true;
    if (std::holds_alternative<EngineEmergency>(reply)) {
      apply(machine_.handle(reply));
      co_return true;
    }
    endedThere = true;
  } catch (const EngineException& e) {
    if (!self) co_return true;
    AppLogger::info(kEndingTag, QStringLiteral("end not sent: ") + e.code());
    // Ended on the server already (by its report): this session's copy of
    // the row is older than the server's, and saving it would undo the
    // report there. Only what never reached the engine is written.
    if (engineFailureOf(e.code()) != EngineFailure::ended) co_return false;
  }
  // Skipped after a normal reply, because afterCorrections() has by then dealt with the kept
  // corrections.
  if (!endedThere) {
    co_await keptCorrectionsAsTurns();
    if (!self) co_return true;
  }
  // The engine keeps the end; the row comes back through sync.
  interview_->endReason = reason;
  // Set in memory only, which makes isOpen() false, so a second attempt to end returns early.
  interview_->endedAt = deps_.now();
  co_return true;
}

// Writes the turns first and closes the row last, so a failed turn leaves the interview open. The
// flag records whether the assistant had started: "ask_report" if so, else "form_only".
QCoro::Task<> PatientSessionCubit::endHere(InterviewEndReason reason, bool aiStarted) {
  QPointer self(this);
  co_await keptCorrectionsAsTurns();
  if (!self) co_return;
  if (reason == InterviewEndReason::staff) {
    Json payload = Json::object();
    payload["event"] = QStringLiteral("staff_end");
    payload["reason"] = QStringLiteral("staff");
    co_await deps_.interviews->appendTurn(id_, TurnKind::event, interview_->patientId, payload, TurnRole::staff);
    if (!self) co_return;
  }
  Interview changed = *interview_;
  changed.flags.insert(aiStarted ? QStringLiteral("ask_report") : QStringLiteral("form_only"));
  changed.endReason = reason;
  changed.endedAt = deps_.now();
  co_await deps_.interviews->saveInterview(changed);
  if (!self) co_return;
  interview_ = changed;
}

QCoro::Task<> PatientSessionCubit::endByStaff() {
  QPointer self(this);
  if (!interview_ || !interview_->isOpen()) co_return;
  // Read before the end is attempted, so that the flag written by endHere() reflects the state
  // before any ending step touched the machine.
  const bool aiStarted = machine_.assistantStarted();
  if (co_await endOnEngine([this]() { return deps_.engine->staff(id_, false); }, InterviewEndReason::staff)) co_return;
  if (!self) co_return;
  co_await endHere(InterviewEndReason::staff, aiStarted);
}

// Does nothing on any other step, so a late press cannot move the patient away from it.
void PatientSessionCubit::doneWithReport() {
  if (machine_.state().step != PatientStep::report) return;
  PatientSessionState s = machine_.state();
  s.step = PatientStep::thanks;
  show(s);
}

QCoro::Task<> PatientSessionCubit::stopByPatient() {
  QPointer self(this);
  if (!interview_ || !interview_->isOpen()) co_return;
  const bool aiStarted = machine_.assistantStarted();
  if (!co_await endOnEngine([this]() { return deps_.engine->stop(id_); }, InterviewEndReason::patient)) {
    if (!self) co_return;
    // Ended here: what waited for the engine is kept in the interview itself.
    co_await endHere(InterviewEndReason::patient, aiStarted);
  }
  // An emergency reply to the stop has already put its own step on screen, and thanks must not
  // replace it.
  if (!self || machine_.state().step == PatientStep::emergency) co_return;
  PatientSessionState s = machine_.state();
  s.step = PatientStep::thanks;
  s.busy = false;
  show(s);
}

// The rating is shown before it is sent. A 4 that the engine accepts is not written here; if the
// engine refuses it, or the form ran alone, patientRating becomes 4 in the saved interview.
QCoro::Task<> PatientSessionCubit::rate(qint64 rating) {
  QPointer self(this);
  if (!interview_) co_return;
  view_.rating = rating;
  Q_EMIT stateChanged(view_);
  if (withAssistant_ == true && deps_.engine) {
    try {
      co_await deps_.engine->rate(id_, rating);
      co_return;
    } catch (const EngineException& e) {
      if (!self) co_return;
      AppLogger::info(kEndingTag, QStringLiteral("rating not sent: ") + e.code());
    }
  }
  Interview changed = *interview_;
  changed.patientRating = rating;
  co_await deps_.interviews->saveInterview(changed);
  if (!self) co_return;
  interview_ = changed;
}

// The event is written only while the interview is open, but the step changes either way. Timers
// stop first, so no waiting notice or repeated call comes in during the write.
QCoro::Task<> PatientSessionCubit::notMe() {
  QPointer self(this);
  SessionEffects stop;
  stop.stopWaitTimer = true;
  stop.cancelCallTimer = true;
  apply(stop);
  if (isOpen()) co_await writeEvent(QStringLiteral("not_me"));
  if (!self) co_return;
  machine_.notMe();
  publish();
}

// The limit is checked against the stored turns, so it holds across restarts. The report names the
// page on screen, if there is one.
QCoro::Task<bool> PatientSessionCubit::reportProblem(ProblemCategory category) {
  QPointer self(this);
  if (!interview_ || !deps_.interviews) co_return false;
  try {
    const std::vector<InterviewTurn> turns = co_await deps_.interviews->getTurns(id_);
    if (!self) co_return false;
    if (!InterviewProblems::mayReportProblem(turns)) co_return true;
    const std::optional<QString> page = machine_.state().page ? std::optional(machine_.state().page->id) : std::nullopt;
    co_await deps_.interviews->appendTurn(id_, TurnKind::flag, interview_->patientId,
                                          InterviewProblems::problemPayload(category, page), role());
    co_return true;
  } catch (const std::exception& e) {
    AppLogger::failure(kEndingTag, QStringLiteral("problem report failed"), e);
    co_return false;
  }
}

// The draft is taken first, while the machine still holds the page and its answers. closed_ then
// makes apply() start nothing more and run() drop late replies. A second call does nothing.
void PatientSessionCubit::close() {
  if (closed_) return;
  keepFormPageDraft();
  machine_.close();
  waitTimer_.reset();
  callTimer_.reset();
  closed_ = true;
}

}  // namespace qiv
