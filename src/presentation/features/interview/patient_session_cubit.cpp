/*
 * Drives one patient-mode interview between storage, engine and screen. load() rebuilds the form,
 * the machine and the view from stored turns and any draft, then picks the step to show. Form
 * pages go round showCurrent(), setAnswer() and submit() until the form has no current page, which
 * leads to afterForm(). Engine calls go round run() and apply(): the machine turns a reply or
 * failure into effects, and an effect may start the next call. The machine owns the session state
 * and view_ holds its published copy, so changes go through show() or apply(). Coroutines test a
 * QPointer after waiting, because the cubit can be destroyed while they are suspended.
 */
#include "presentation/features/interview/patient_session_cubit.h"

#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "data/interview/interview_engine.h"
#include "data/sync/sync_timers.h"
#include "domain/forms/intake_form_repository.h"
#include "domain/interview/assistant_turn_rules.h"
#include "domain/interview/base_form_items.h"
#include "domain/interview/interview_problems.h"
#include "domain/interview/interview_repository.h"
#include "domain/patients/patient_repository.h"

#include <QPointer>
#include <algorithm>

namespace qiv {

namespace {

const QString kTag = QStringLiteral("Interview");
// The draft of a form page; the engine's rounds count from 1.
constexpr qint64 kFormPageDraftRound = 0;

// A preferred name of blanks only counts as none: "  " with first name "Sara" gives "Sara". No
// patient gives an empty string.
QString greetingOf(const std::optional<Patient>& patient) {
  if (!patient) return {};
  if (patient->preferredName && !patient->preferredName->trimmed().isEmpty()) return patient->preferredName->trimmed();
  return patient->firstName.trimmed();
}

// Matches the "event" key that writeEvent() puts into its payload; a payload that is no object
// never matches.
bool isEvent(const InterviewTurn& turn, const char* name) {
  return turn.kind == TurnKind::event && turn.payload.is_object() && jsonString(turn.payload, "event") == name;
}

// The answers map of one answers turn; a later answer to a question replaces
// an earlier one. Throws for a payload whose answers are no list of objects.
AnswerMap answersOf(const Json& payload) {
  AnswerMap out;
  // A payload without "answers" gives an empty map; only a list that is there but has the wrong
  // shape throws.
  if (!payload.is_object() || !payload.contains("answers")) return out;
  const Json& list = payload["answers"];
  if (!list.is_array()) throw JsonShapeError();
  for (const Json& element : list) {
    if (!element.is_object()) throw JsonShapeError();
    InterviewAnswer a = InterviewAnswer::fromJson(element);
    out.put(a.q, a);
  }
  return out;
}

}  // namespace

// An unknown id gives an empty string, and the lookup adds no entry to the map.
QString PatientSessionView::text(const QString& id) const {
  const auto it = texts.find(id);
  return it == texts.end() ? QString() : it->second;
}

// Reads the published copy of the session, not the machine, so submit() relies on setAnswer()
// having published the latest answers through show(). Without a page the result is false, which
// also guards the dereferences below.
bool PatientSessionView::canContinue() const {
  if (!session.page) return false;
  return AnswerRules::pageComplete(*session.page, session.answers) &&
         AnswerRules::pageFits(*session.page, session.answers);
}

// machine_ is set up from the member deps_, as the parameter has been moved from by then. This
// works only while deps_ is declared before machine_ in the class.
PatientSessionCubit::PatientSessionCubit(QString interviewId, Deps deps, QObject* parent)
    : QObject(parent), id_(std::move(interviewId)), deps_(std::move(deps)), machine_(deps_.showPatientReport) {
  // Timers are filled in before the clock, because the default clock captures them. It holds its
  // own shared pointer, so the timers live at least as long as the function.
  if (!deps_.timers) deps_.timers = std::make_shared<QtSyncTimers>();
  if (!deps_.now) deps_.now = [timers = deps_.timers] { return timers->now(); };
}

// Defined here because the header only forward-declares SyncTimer, and a unique_ptr needs the full
// type to destroy it.
PatientSessionCubit::~PatientSessionCubit() = default;

bool PatientSessionCubit::isOpen() const { return interview_ && interview_->isOpen(); }

// Compares the session part alone, so an unchanged state emits nothing. A change to another field
// of view_ goes unnoticed here, which is why setRespondent() and rate() emit the signal
// themselves.
void PatientSessionCubit::publish() {
  if (view_.session == machine_.state()) return;
  view_.session = machine_.state();
  Q_EMIT stateChanged(view_);
}

void PatientSessionCubit::show(PatientSessionState next) {
  machine_.show(std::move(next));
  publish();
}

// Publishes first, so the screen shows the machine's new state before the effects start. After
// close() it still publishes but starts no timer, write or call. Stops come before starts, so one
// set of effects can replace a running timer with a new one.
void PatientSessionCubit::apply(SessionEffects effects) {
  publish();
  if (closed_) return;
  if (effects.stopWaitTimer) waitTimer_.reset();
  if (effects.startWaitTimer) {
    waitTimer_ =
        deps_.timers->start(std::chrono::duration_cast<std::chrono::milliseconds>(PatientSessionMachine::kSlowAfter),
                            false, [self = QPointer(this)] {
                              if (!self) return;
                              self->apply(self->machine_.waitedLong());
                            });
  }
  if (effects.cancelCallTimer) callTimer_.reset();
  if (effects.callTimerIn)
    callTimer_ = deps_.timers->start(*effects.callTimerIn, false, [self = QPointer(this)] {
      if (!self) return;
      self->apply(self->machine_.callTimerFired());
    });
  if (effects.clearDraft && deps_.interviews) {
    // The repository and the id are passed as arguments, not captured: a coroutine copies its
    // parameters into its own frame, while captures would go with the temporary lambda. Nothing of
    // the cubit is used, so the write may finish after the cubit is gone.
    startDetached(
        [](InterviewRepository* repo, QString id) -> QCoro::Task<> {
          try {
            co_await repo->clearDraft(id);
          } catch (const std::exception& e) {
            AppLogger::failure(kTag, QStringLiteral("page draft not cleared"), e);
          }
        }(deps_.interviews, id_),
        kTag, QStringLiteral("page draft"));
  }
  if (effects.withoutAssistant)
    startDetached(withoutAssistant(*effects.withoutAssistant), kTag, QStringLiteral("form alone"));
  if (effects.call) startDetached(run(*effects.call), kTag, QStringLiteral("engine call"));
}

// Needs an engine, which run() checks beforehand. A resend with nothing pending and a held number
// not found in held_ both fall back to asking the engine where the interview stands.
QCoro::Task<EngineReply> PatientSessionCubit::perform(SessionCall call) {
  InterviewEngine& engine = *deps_.engine;
  switch (call.kind) {
    case SessionCall::Kind::current: co_return co_await engine.current(id_);
    case SessionCall::Kind::resend: {
      // Copied, since the send happens only after the kept corrections have gone, and the machine
      // may have changed by then.
      const std::optional<PendingAnswers> pending = machine_.pending();
      if (!pending) co_return co_await engine.current(id_);
      const QString id = id_;
      co_return co_await afterCorrections([&engine, id, pending]() -> QCoro::Task<EngineReply> {
        co_return co_await engine.answers(id, pending->round, pending->answers);
      });
    }
    case SessionCall::Kind::held: {
      const auto it = held_.find(call.held);
      if (it == held_.end()) co_return co_await engine.current(id_);
      co_return co_await it->second();
    }
  }
  co_return co_await engine.current(id_);
}

// Sends the kept corrections one by one from the front, then makes the call. The loop ends because
// correctionTaken() takes each handled one off the list. With two kept and the first refused, the
// first is dropped, the second is sent and the call follows; if the second finds the engine
// unreachable, it stays kept and the call is not made. An emergency reply is returned in place of
// the call's own. The call is held by value, so its captures last until it finishes.
QCoro::Task<EngineReply> PatientSessionCubit::afterCorrections(std::function<QCoro::Task<EngineReply>()> call) {
  QPointer self(this);
  while (!machine_.keptCorrections().empty()) {
    // A copy, because the list may change during the wait and correctionTaken() must be given the
    // very correction that was sent.
    const InterviewAnswer first = machine_.keptCorrections().front();
    try {
      const EngineReply reply = co_await deps_.engine->correct(id_, first);
      if (!self) co_return reply;
      machine_.correctionTaken(first);
      if (std::holds_alternative<EngineEmergency>(reply)) co_return reply;
    } catch (const EngineException& e) {
      const EngineFailure kind = engineFailureOf(e.code());
      // These two say nothing against the correction itself, so it stays kept for a later try or
      // for keptCorrectionsAsTurns().
      if (kind == EngineFailure::unreachable || kind == EngineFailure::ended) throw;
      if (!self) throw;
      AppLogger::info(kTag, QStringLiteral("kept correction refused: ") + e.code());
      machine_.correctionTaken(first);  // dropped: the engine will not take it
    }
  }
  co_return co_await call();
}

// Performs one call and feeds its outcome back to the machine, whose effects may start another.
// Replies and failures that arrive after close() are dropped. Without an engine it does nothing.
QCoro::Task<> PatientSessionCubit::run(SessionCall call) {
  QPointer self(this);
  if (!deps_.engine) co_return;
  try {
    std::optional<EngineReply> reply;
    // Only a flag is set in the handler below, because C++ does not allow co_await inside a catch
    // block.
    bool askWhereItStands = false;
    try {
      reply = co_await perform(call);
    } catch (const EngineException& e) {
      // Lost contact once the assistant started: where does the interview stand?
      if (!self || engineFailureOf(e.code()) != EngineFailure::unreachable || !machine_.assistantStarted()) throw;
      askWhereItStands = true;
    }
    // If this question fails too, the outer handler reports the failure with the original call, so
    // the machine still knows what was being attempted.
    if (askWhereItStands) reply = co_await deps_.engine->current(id_);
    if (!self || closed_) co_return;
    apply(machine_.handle(*reply));
  } catch (const EngineException& e) {
    if (!self || closed_) co_return;
    AppLogger::info(kTag, QStringLiteral("assistant call failed: ") + e.code());
    apply(machine_.failed(e.code(), call));
  } catch (const MalformedEngineReply& e) {
    // An answer the device cannot read never leaves the patient waiting.
    if (!self || closed_) co_return;
    AppLogger::failure(kTag, QStringLiteral("assistant reply not read"), e);
    apply(machine_.failed(QStringLiteral("failed"), call));
  }
}

// Staff recording for the patient takes precedence over a companion answering. Reads view_, so a
// choice made by setRespondent() counts before begin() saves it.
TurnRole PatientSessionCubit::role() const {
  if (view_.recordedVia == RecordedVia::staffForPatient) return TurnRole::staff;
  if (view_.respondent == Respondent::companion) return TurnRole::companion;
  return TurnRole::patient;
}

// Picks out the form's own pages: submit() stores them with "page" and "answers" but no "round",
// so a turn that carries a round is left out. Turn order is kept, and a page sent twice appears
// twice in the replay.
std::vector<BaseTurn> PatientSessionCubit::baseAnswers(const std::vector<InterviewTurn>& turns) const {
  std::vector<BaseTurn> out;
  for (const InterviewTurn& t : turns)
    if (t.kind == TurnKind::answers && t.payload.is_object() && !t.payload.contains("round"))
      out.push_back({answersOf(t.payload), jsonString(t.payload, "page")});
  return out;
}

// Stores the name and the payload's keys side by side in one object: "urgency" with a tier and
// rules becomes event, tier and rules. The payload is copied last, so a key named "event" in it
// would replace the name.
QCoro::Task<> PatientSessionCubit::writeEvent(const QString& name, Json payload) {
  if (!interview_ || !deps_.interviews) co_return;
  Json body = Json::object();
  body["event"] = name;
  if (payload.is_object())
    for (auto it = payload.begin(); it != payload.end(); ++it) body[it.key()] = it.value();
  co_await deps_.interviews->appendTurn(id_, TurnKind::event, interview_->patientId, body, TurnRole::system);
}

// Gathers everything stored before the first normal show, as the form, the texts and the step
// depend on it. A missing interview or a std::exception ends on the unavailable step. With a
// missing interview, interview_ stays empty and begin() or stopByPatient() then return at once.
QCoro::Task<> PatientSessionCubit::load() {
  QPointer self(this);
  try {
    std::optional<Interview> interview = co_await deps_.interviews->getInterview(id_);
    if (!self) co_return;
    if (!interview) {
      PatientSessionState s = machine_.state();
      s.step = PatientStep::unavailable;
      show(s);
      co_return;
    }
    interview_ = interview;
    catalog_ = co_await deps_.catalog();
    if (!self) co_return;
    std::optional<Patient> patient;
    if (deps_.patients) patient = co_await deps_.patients->getPatientById(interview->patientId);
    if (!self) co_return;
    const Json snapshot = interview->contextSnapshot && interview->contextSnapshot->is_object()
                              ? *interview->contextSnapshot
                              : Json::object();
    const bool fa = interview->inPersian();
    const std::vector<InterviewTurn> turns = co_await deps_.interviews->getTurns(id_);
    if (!self) co_return;
    if (const std::optional<QString> intakeId = jsonOptString(snapshot, "intakeId"); intakeId && deps_.intakeForms) {
      const QList<IntakeForm> forms = co_await deps_.intakeForms->getFormsForPatient(interview->patientId);
      const std::optional<IntakeForm> form = co_await deps_.intakeForms->getFormById(*intakeId);
      if (!self) co_return;
      intake_ = BaseFormInputRules::intakeAtStart(*interview, forms, form);
    }
    const bool aiStarted = AssistantTurnRules::aiStarted(turns);
    std::optional<PendingAnswers> pending;
    formDraft_.reset();
    if (const std::optional<InterviewDraft> draft = co_await deps_.interviews->getDraft(id_)) {
      PendingAnswers p;
      p.round = draft->round;
      for (const Json& a : draft->answers) p.answers.push_back(InterviewAnswer::fromJson(a));
      // Round 0 is a form page's draft: owed to no engine, shown on its page again.
      formDraftStored_ = p.round == kFormPageDraftRound;
      // Example: a draft of round 0 with two answers refills its form page, while one of round 3
      // becomes the pending answers to resend. Once the assistant has started, a round 0 draft is
      // neither shown nor sent.
      if (p.round == kFormPageDraftRound && !aiStarted) {
        formDraft_.emplace();
        for (const InterviewAnswer& a : p.answers) formDraft_->put(a.q, a);
      } else if (p.round != kFormPageDraftRound) {
        pending = std::move(p);
      }
    }
    if (!self) co_return;
    // Must come before machine_.state() is copied below and before machine_.pending() chooses
    // between a resend and a plain question.
    machine_.restore(aiStarted, AssistantTurnRules::assistantRan(turns), pending);
    if (aiStarted) {
      withAssistant_ = true;
    } else {
      // Walks backwards so that the latest consent decides. Only an explicit form_only of false
      // means with the assistant; true, a missing key or a non-boolean means the form alone. With
      // no consent event withAssistant_ stays unset, a third case that later comparisons rely on.
      for (auto it = turns.rbegin(); it != turns.rend(); ++it)
        if (isEvent(*it, "consent")) {
          withAssistant_ = it->payload.contains("form_only") && it->payload["form_only"].is_boolean() &&
                           !it->payload["form_only"].get<bool>();
          break;
        }
    }
    // Only an explicit false switches the offer off for this type; a missing or non-boolean value
    // leaves it on.
    const bool byType = !(snapshot.contains("assistantByType") && snapshot["assistantByType"].is_boolean() &&
                          !snapshot["assistantByType"].get<bool>());
    offer_ = deps_.offerAssistant && deps_.engine && byType && !(patient && patient->noAiAssistant);
    // Comparing with false makes an undecided choice count as with the assistant.
    const BaseFormInputs inputs = BaseFormInputRules::baseFormInputsFor(*interview, intake_, withAssistant_ != false);
    form_ = std::make_unique<BaseFormSession>(BaseFormSession::replay(*catalog_, inputs, baseAnswers(turns)));
    // Either trace shows that the patient got past the welcome step: begin() writes the event and
    // showCurrent() writes a page turn.
    const bool begun = std::any_of(turns.begin(), turns.end(), [](const InterviewTurn& t) {
      return t.kind == TurnKind::page || isEvent(t, "begin");
    });

    view_.kind = interview->kind;
    view_.patientId = interview->patientId;
    view_.firstName = greetingOf(patient);
    view_.fullName = patient ? patient->fullName().trimmed() : QString();
    view_.fa = fa;
    view_.respondent = interview->respondent;
    view_.recordedVia = interview->recordedVia;
    view_.companionRelation = interview->companionRelation;
    view_.texts.clear();
    for (const auto& [textId, _] : catalog_->texts) view_.texts[textId] = catalog_->text(textId, fa);
    PatientSessionState s = machine_.state();
    // The form must have been replayed by now, since patientTier() without a form returns the
    // interview's tier unchanged.
    s.urgency = patientTier(interview->urgency);
    s.history.clear();
    if (aiStarted)
      for (const AssistantAnswer& a : AssistantTurnRules::assistantAnswersOf(turns))
        s.history.push_back({a.answer, a.question});
    if (form_->firstAid()) s.firstAid = catalog_->text(*form_->firstAid(), fa);
    show(s);

    // An ended interview reopens on its closing step, with no page shown and no engine call made.
    // The interview's own urgency decides here, not the tier shown to the patient.
    if (interview->endedAt) {
      s.step = interview->urgency == UrgencyTier::emergency ? PatientStep::emergency : PatientStep::thanks;
      show(s);
    } else if (!aiStarted || !deps_.engine) {
      if (begun) {
        co_await showCurrent();
      } else {
        s.step = PatientStep::welcome;
        show(s);
      }
    } else if (machine_.pending()) {
      // Answers owed when the app stopped go again, corrections first.
      apply(machine_.showWaiting());
      co_await run(SessionCall::resend());
    } else {
      co_await run(SessionCall::current());
    }
  } catch (const std::exception& e) {
    if (!self) co_return;
    AppLogger::failure(kTag, QStringLiteral("patient mode failed to load"), e);
    PatientSessionState s = machine_.state();
    s.step = PatientStep::unavailable;
    show(s);
  }
}

// Changes the view only; begin() saves the choice. A relation that is not given leaves the earlier
// one in place.
void PatientSessionCubit::setRespondent(Respondent respondent, std::optional<QString> relation) {
  view_.respondent = respondent;
  if (relation) view_.companionRelation = relation;
  Q_EMIT stateChanged(view_);
}

// A changed respondent is saved before the event is written, and interview_ takes the change only
// once that save has succeeded.
QCoro::Task<> PatientSessionCubit::begin() {
  QPointer self(this);
  if (!interview_) co_return;
  if (interview_->respondent != view_.respondent || interview_->companionRelation != view_.companionRelation) {
    Interview changed = *interview_;
    changed.respondent = view_.respondent;
    changed.companionRelation = view_.companionRelation;
    co_await deps_.interviews->saveInterview(changed);
    if (!self) co_return;
    interview_ = changed;
  }
  co_await writeEvent(QStringLiteral("begin"));
  if (!self) co_return;
  co_await showCurrent();
}

// An empty answer removes the question, and a new one goes to the end. From q1, q2, q3, an answer
// to q2 gives q1, q2, q3 with q2 replaced, an empty q2 gives q1, q3, and an answer to q4 gives q1,
// q2, q3, q4. Any "incomplete" mark left by submit() is cleared.
void PatientSessionCubit::setAnswer(const InterviewAnswer& answer) {
  PatientSessionState s = machine_.state();
  AnswerMap next;
  for (const auto& [q, a] : s.answers.entries())
    if (q != answer.q) next.put(q, a);
  if (!answer.isEmpty()) {
    // A replaced answer keeps its place.
    next = AnswerMap();
    bool placed = false;
    for (const auto& [q, a] : s.answers.entries()) {
      if (q == answer.q) {
        next.put(q, answer);
        placed = true;
      } else {
        next.put(q, a);
      }
    }
    if (!placed) next.put(answer.q, answer);
  }
  s.answers = next;
  s.showIncomplete = false;
  show(s);
}

// Puts the form's current page on screen with the answers already given on it, or moves on to
// afterForm() when no page is left.
QCoro::Task<> PatientSessionCubit::showCurrent() {
  QPointer self(this);
  if (!form_) co_return;
  const InterviewPage* current = form_->current();
  if (!current) {
    co_await afterForm();
    co_return;
  }
  PatientSessionState s = machine_.state();
  s.step = PatientStep::page;
  s.ai = false;
  s.page = *current;
  s.pageIndex = qint64(form_->index());
  s.answers = form_->answersOn(*current);
  if (formDraft_) {
    // What was typed on this page before staff left patient mode.
    for (const InterviewQuestion& q : current->allQuestions())
      if (const InterviewAnswer* kept = formDraft_->find(q.id)) s.answers.put(q.id, *kept);
    // Dropped after one use, or a later visit to the page would put the old draft over newer
    // answers.
    formDraft_.reset();
  }
  // An explicit choice of the form alone is needed; while the choice is open, no finished blocks
  // are listed.
  s.finishedBlocks = withAssistant_ == false ? form_->finishedBlocks() : std::vector<PageBlock>{};
  s.showIncomplete = false;
  s.busy = false;
  s.canGoBack = form_->index() > 0;
  show(s);
  if (!interview_ || !deps_.interviews) co_return;
  // The page is already on screen, so a failed write is only logged and the patient can go on.
  try {
    co_await deps_.interviews->appendTurn(id_, TurnKind::page, interview_->patientId, current->toJson(),
                                          TurnRole::system);
  } catch (const std::exception& e) {
    AppLogger::failure(kTag, QStringLiteral("page turn failed"), e);
  }
}

// An assistant page is stored as a draft and sent to the engine. A form page is stored as a turn,
// items and an updated interview, and only then left. The busy check keeps a second press from
// sending a form page twice, and an incomplete page is only marked.
QCoro::Task<> PatientSessionCubit::submit() {
  QPointer self(this);
  const PatientSessionState shown = machine_.state();
  if (shown.busy) co_return;
  if (!view_.canContinue()) {
    PatientSessionState s = shown;
    s.showIncomplete = true;
    show(s);
    co_return;
  }
  if (shown.ai) {
    const InterviewPage page = *shown.page;
    PendingAnswers pending{{}, shown.round};
    const AnswerMap live = AnswerRules::liveAnswers(page, shown.answers);
    for (const auto& [q, a] : live.entries()) pending.answers.push_back(a);
    // Kept before the send, so that a restart sends them again.
    std::vector<Json> draft;
    for (const InterviewAnswer& a : pending.answers) draft.push_back(a.toJson());
    try {
      co_await deps_.interviews->saveDraft(id_, pending.round, draft);
    } catch (const std::exception& e) {
      // The send goes ahead regardless; what is lost is only the copy that a restart would send
      // again.
      AppLogger::failure(kTag, QStringLiteral("page draft not kept"), e);
    }
    if (!self) co_return;
    apply(machine_.sending(pending, page));
    // Comes after sending(), because the resend takes its answers from machine_.pending() and
    // would otherwise only ask where the interview stands.
    co_await run(SessionCall::resend());
    co_return;
  }
  if (!form_ || !shown.page || !interview_ || !form_->current()) co_return;
  PatientSessionState busy = shown;
  busy.busy = true;
  show(busy);
  // The form is moved on only once the page is stored: a failed write leaves
  // the answers with the page they were given on.
  const BaseFormSession before = *form_;
  try {
    // Read before form_->submit() records the new answers. The old ones are needed to find dropped
    // items and rules taken back.
    const AnswerMap previous = form_->answersOn(*shown.page);
    const BaseSubmitOutcome outcome = form_->submit(shown.answers);
    Json answers = Json::array();
    for (const auto& [q, a] : outcome.answers.entries()) answers.push_back(a.toJson());
    Json payload = Json::object();
    payload["page"] = shown.page->id;
    payload["answers"] = answers;
    // Stored first, because the items are built with this turn's id and creation time.
    const InterviewTurn turn =
        co_await deps_.interviews->appendTurn(id_, TurnKind::answers, interview_->patientId, payload, role());
    if (!self) co_return;
    const std::vector<InterviewItem> items =
        BaseFormItems::itemsForPage(outcome.answers, *interview_, turn.createdAt, *shown.page, turn.id);
    co_await deps_.interviews->saveItems(items);
    if (!self) co_return;
    Interview changed = *interview_;
    // The page already had answers, so this is a correction and pagesUsed is not raised. Old and
    // new items are built with the same turn, so their ids can be compared: if the old answers
    // give items a and b and the new ones a and c, b is dropped.
    if (previous.size() > 0) {
      std::set<QString> kept;
      for (const InterviewItem& i : items) kept.insert(i.id);
      std::vector<QString> dropped;
      for (const InterviewItem& i :
           BaseFormItems::itemsForPage(previous, *interview_, turn.createdAt, *shown.page, turn.id))
        if (!kept.count(i.id)) dropped.push_back(i.id);
      if (!dropped.empty()) co_await deps_.interviews->dropItems(dropped);
      if (!self) co_return;
      // An answer that raised the tier, taken back: the tier stays, and staff are told why it may no longer hold.
      const std::vector<QString> takenBack = answerRulesTakenBack(form_->catalog(), previous, outcome.answers);
      if (!takenBack.empty()) {
        Json rules = Json::array();
        for (const QString& rule : takenBack) rules.push_back(rule);
        co_await writeEvent(QStringLiteral("urgency_taken_back"), Json{{"rules", rules}});
        if (!self) co_return;
      }
    } else {
      ++changed.pagesUsed;
    }
    if (outcome.raisedTo) {
      Json rules = Json::array();
      for (const TrapHit& hit : outcome.hits) rules.push_back(hit.rule.id);
      Json urgency = Json::object();
      urgency["tier"] = code(*outcome.raisedTo);
      urgency["rules"] = rules;
      urgency["round"] = 0;
      co_await writeEvent(QStringLiteral("urgency"), urgency);
      if (!self) co_return;
      // A tier set on another road (the phone, the desk) is never lowered here.
      changed.urgency = std::max(changed.urgency, *outcome.raisedTo);
    }
    // An emergency ends the interview at once; the end goes into the same save as the raised tier.
    if (outcome.step == BaseStep::emergency) {
      changed.endReason = InterviewEndReason::urgency;
      changed.endedAt = deps_.now();
    }
    co_await deps_.interviews->saveInterview(changed);
    if (!self) co_return;
    // Replaced only after the save has succeeded, so a failure leaves the record in memory as it
    // was.
    interview_ = changed;
    formDraft_.reset();
    if (formDraftStored_) {
      // The page it was kept for is sent: it holds nothing more.
      formDraftStored_ = false;
      apply([] {
        SessionEffects e;
        e.clearDraft = true;
        return e;
      }());
    }
    // Taken afresh from the machine, not from the copy made at the start, as the state may have
    // changed during the writes.
    PatientSessionState s = machine_.state();
    s.urgency = patientTier(changed.urgency);
    s.busy = false;
    if (outcome.step == BaseStep::emergency) {
      s.step = PatientStep::emergency;
      if (form_->firstAid()) s.firstAid = view_.text(*form_->firstAid());
      show(s);
    } else if (outcome.step == BaseStep::done) {
      show(s);
      co_await afterForm();
    } else {
      show(s);
      co_await showCurrent();
    }
  } catch (const std::exception& e) {
    if (!self) co_return;
    AppLogger::failure(kTag, QStringLiteral("saving a page failed"), e);
    *form_ = before;
    // The form is back on the submitted page; clearing busy lets the patient press again.
    PatientSessionState s = machine_.state();
    s.busy = false;
    show(s);
    // Passed on so that the caller also learns that the page was not saved.
    throw;
  }
}

// If the interview's tier is above the form's, something else raised it and it stands. Otherwise
// the lower of it and the tier of the current answers is used. With tiers as numbers: interview 2,
// form 1 gives 2; interview 2, form 2 and current answers 0, after a Yes was taken back, gives 0.
UrgencyTier PatientSessionCubit::patientTier(UrgencyTier interviewTier) const {
  if (!form_ || interviewTier > form_->tier()) return interviewTier;
  return std::min(interviewTier, form_->answersTier());
}

// Applies only to a form page of an open interview with at least one answer; answers owed to the
// engine are stored by submit() instead. Stored under round 0, which is how load() tells it from
// owed answers.
void PatientSessionCubit::keepFormPageDraft() {
  const PatientSessionState& s = machine_.state();
  if (!deps_.interviews || !interview_ || !interview_->isOpen() || s.ai || s.step != PatientStep::page || !s.page ||
      s.answers.size() == 0)
    return;
  std::vector<Json> answers;
  for (const auto& [q, a] : s.answers.entries()) answers.push_back(a.toJson());
  // Detached because close() cannot wait; the coroutine owns its copies of the id and answers and
  // does not need the cubit.
  startDetached(
      [](InterviewRepository* repo, QString id, std::vector<Json> kept) -> QCoro::Task<> {
        try {
          co_await repo->saveDraft(id, kFormPageDraftRound, kept);
        } catch (const std::exception& e) {
          AppLogger::failure(kTag, QStringLiteral("form page draft not kept"), e);
        }
      }(deps_.interviews, id_, std::move(answers)),
      kTag, QStringLiteral("form page draft"));
}

// Refused while a save is running, on assistant pages, once the form has stopped and on the first
// page. showCurrent() then brings back the answers given on the earlier page.
void PatientSessionCubit::back() {
  const PatientSessionState& s = machine_.state();
  if (!form_ || s.busy || s.ai || form_->stopped() || form_->index() == 0) return;
  form_->back();
  startDetached(showCurrent(), kTag, QStringLiteral("back"));
}

}  // namespace qiv
