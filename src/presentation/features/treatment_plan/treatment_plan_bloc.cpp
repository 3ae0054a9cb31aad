/*
 * Holds one patient's treatment plans as a single state, reads them from the repositories and
 * emits a new state after each change. Every read and write ends in emitState, which also notices
 * when a completion recorded here has been taken back elsewhere. Writes go through one serial
 * queue and are followed by a fresh read, while change notices from the store wait behind that
 * queue before they reload. Coroutines take the shared dependencies by shared_ptr and the bloc by
 * QPointer, so a queued write can finish after the bloc is gone; the pointer has to be tested
 * again after each co_await.
 */
#include "presentation/features/treatment_plan/treatment_plan_bloc.h"

#include "core/errors/app_error_kind.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "data/appointments/appointment_repository.h"
#include "domain/plans/completion_charge.h"
#include "domain/plans/plan_line_changed.h"
#include "domain/plans/plan_rules.h"

#include <QCoro/QCoroSignal>

namespace qiv {
namespace {

const QString kTreatmentPlanBlocTag = QStringLiteral("TreatmentPlan");

QList<TreatmentPlanItem> itemsAsList(const std::vector<TreatmentPlanItem>& v) {
  return QList<TreatmentPlanItem>(v.begin(), v.end());
}

}  // namespace

std::optional<ChartWriteRefusal> planWriteBlocker(const ChartWriteRights& rights) { return chartWriteBlocker(rights); }

// Rethrowing is how the type behind an exception_ptr is found out. A null error, an exception of
// another type and a reason without a text of its own all give nullopt, so the caller needs a
// general message to fall back on.
std::optional<QString> planWriteRefusalMessage(bool fa, const std::exception_ptr& error) {
  if (!error) return std::nullopt;
  const auto pick = [fa](const char16_t* en, const char16_t* persian) {
    return fa ? QString::fromUtf16(persian) : QString::fromUtf16(en);
  };
  try {
    std::rethrow_exception(error);
  } catch (const DoctorScopeRefused&) {
    return pick(u"View only: this patient isn't one of your providers' patients.",
                u"فقط مشاهده: این بیمار از بیماران درمانگرانِ شما نیست.");
  } catch (const ChartWriteRefused& e) {
    if (e.reason() == ChartWriteRefusal::noPermission)
      return pick(
          u"You can view this treatment plan, but not change it.",
          u"این طرح درمان را می‌توانید ببینید، اما اجازهٔ تغییر آن را ندارید.");
    if (e.reason() == ChartWriteRefusal::chargedCompletion)
      return pick(
          u"This procedure is charged on the bill. Only an owner or a manager can undo its completion — its "
          u"charge comes off with it.",
          u"هزینهٔ این خدمت روی صورت‌حساب ثبت شده است. فقط مالک یا مدیر می‌تواند انجام آن را واگرد کند؛ "
          u"هزینه‌اش هم با آن برداشته می‌شود.");
    // Other refusal reasons have no special wording and are treated like an unknown error.
    return std::nullopt;
  } catch (const PlanLineChanged& e) {
    // There is no default case: a change not listed here leaves the switch and ends at the final
    // nullopt.
    switch (e.change()) {
      case PlanLineChange::removed:
        return pick(u"This procedure was removed on another device. Nothing was changed.",
                    u"این خدمت در دستگاه دیگری حذف شده است. چیزی تغییر نکرد.");
      case PlanLineChange::alreadyCompleted:
        return pick(
            u"This procedure is already completed. Nothing was charged again.",
            u"انجام این خدمت قبلاً ثبت شده است. هزینه‌ای دوباره به صورت‌حساب افزوده نشد.");
      case PlanLineChange::completedNotRemovable:
        return pick(u"This procedure has been completed. Undo the completion before removing it.",
                    u"انجام این خدمت ثبت شده است. پیش از حذف، انجام آن را واگرد کنید.");
      case PlanLineChange::changedSinceCompleted:
        return pick(u"This procedure has changed since it was completed. Nothing was undone.",
                    u"این خدمت پس از ثبت انجام تغییر کرده است. چیزی واگرد نشد.");
      case PlanLineChange::repriced:
        return pick(u"This procedure's fee has changed. Check the new fee, then complete it again.",
                    u"تعرفهٔ این خدمت تغییر کرده است. تعرفهٔ تازه را بررسی کنید و دوباره انجام را ثبت کنید.");
      case PlanLineChange::changedSinceShown:
        return pick(
            u"This procedure was changed on another device since it was shown. Nothing was completed: check it, "
            u"then complete it again.",
            u"این خدمت پس از نمایش در دستگاه دیگری تغییر کرده است. انجام آن ثبت نشد؛ آن را بررسی کنید و "
            u"دوباره انجام را ثبت کنید.");
      case PlanLineChange::planHasCompletedWork:
        return pick(
            u"This plan has completed procedures. Undo those completions first — they carry billed charges "
            u"and used materials.",
            u"در این طرح خدمت انجام‌شده وجود دارد. اول انجامِ آن‌ها را واگرد کنید — هزینه‌شان در صورت‌حساب ثبت "
            u"شده و موادشان مصرف شده است.");
      case PlanLineChange::feeChangedSinceShown:
        return pick(
            u"This procedure's fee was changed on another device since it was shown. Nothing was changed: check "
            u"the fee as it stands now, then set it again.",
            u"تعرفهٔ این خدمت پس از نمایش در دستگاه دیگری تغییر کرده است. چیزی تغییر نکرد؛ تعرفهٔ کنونی را بررسی "
            u"کنید و دوباره تعیین کنید.");
      case PlanLineChange::feesBeyondMoney:
        return pick(
            u"This plan's fees would add up to more than the app can hold. Nothing was changed.",
            u"جمع تعرفه‌های این طرح از بیشترین مبلغی که برنامه نگه می‌دارد بیشتر می‌شود. چیزی تغییر نکرد.");
    }
  } catch (...) {
  }
  return std::nullopt;
}

// The dependencies are moved into shared_, and deps_ is then taken from there, so shared_ has to
// be initialised before deps_. The class's declaration order decides that, not the order written
// here.
TreatmentPlanBloc::TreatmentPlanBloc(Deps deps, QObject* parent)
    : QObject(parent),
      shared_(std::make_shared<Shared>(Shared{std::move(deps), {}})),
      deps_(shared_->deps),
      writes_(std::make_shared<SerialTasks>()) {}

TreatmentPlanBloc::~TreatmentPlanBloc() = default;

// The one place where state_ is replaced and announced. For each recent completion it remembers
// whether a state has shown the line as completed. Example: a state from an older read still has
// the line open, so nothing happens; the next has it completed, so shown becomes true; a later one
// has it open again, so its description goes into completionsNotKept and the entry is erased,
// which makes the report a single one.
void TreatmentPlanBloc::emitState(TreatmentPlanState next) {
  if (closed_) return;
  next.completionsNotKept.clear();
  auto& recent = shared_->recentCompletions;
  if (next.loaded())
    for (const TreatmentPlanItem& item : next.items) {
      const auto it = recent.find(item.id);
      // A line being undone from here is expected to stop being completed, so it must not be
      // reported as a completion that was lost.
      if (it == recent.end() || it->undoing) continue;
      if (item.status == PlanCodes::completed) {
        it->shown = true;
      } else if (it->shown) {
        next.completionsNotKept.append(item.description);
        recent.erase(it);
      }
    }
  // Stored before the signal, so a slot that reads the current state sees the same one it was
  // handed.
  state_ = std::move(next);
  Q_EMIT stateChanged(state_);
  // The list belongs to one emission. Left in state_, it would be seen again by whoever reads the
  // state later.
  state_.completionsNotKept.clear();
}

// Stops emissions and change notices for good. Writes already queued still run and still complete
// their callers, because runWrite looks at closed_ only before reporting to the state.
void TreatmentPlanBloc::close() {
  closed_ = true;
  watch_.reset();
}

std::optional<QString> TreatmentPlanBloc::loadedExpandedId() const {
  return state_.loaded() ? state_.expandedPlanId : std::nullopt;
}

// ---- reads

void TreatmentPlanBloc::load(QString patientId, std::optional<QString> focusPlanId) {
  if (closed_) return;
  startDetached(onLoad(std::move(patientId), std::move(focusPlanId)), kTreatmentPlanBlocTag, QStringLiteral("load"));
}

// A repeated load for the patient already on screen is quiet: the old state stays visible and a
// failure is attached to a copy of it. For another patient, or when nothing is loaded, the state
// goes through loading and a failure replaces it with an error state.
QCoro::Task<> TreatmentPlanBloc::onLoad(QString patientId, std::optional<QString> focus) {
  QPointer<TreatmentPlanBloc> self(this);
  const bool quiet = state_.loaded() && patientId_ == patientId;
  patientId_ = patientId;
  watch(patientId);
  if (!quiet) {
    TreatmentPlanState loading;
    loading.kind = TreatmentPlanState::Kind::loading;
    emitState(loading);
  }
  try {
    TreatmentPlanState next = co_await buildLoaded(self, shared_, patientId, focus);
    if (!self) co_return;
    emitState(std::move(next));
  } catch (...) {
    if (!self) co_return;
    const auto error = std::current_exception();
    if (quiet && state_.loaded()) {
      TreatmentPlanState copy = state_;
      copy.failure = PlanWriteFailure{error};
      emitState(std::move(copy));
    } else {
      TreatmentPlanState failed;
      failed.kind = TreatmentPlanState::Kind::error;
      failed.error = error;
      emitState(std::move(failed));
    }
  }
}

// Works from its arguments alone, which the coroutine frame holds by value, so it can go on when
// the holder has been destroyed. Between reads it gives up with a blank state once the holder no
// longer wants the result; callers must check the holder before they emit. Failures to read plans
// or lines are thrown to the caller, while visits and materials fall back to empty.
QCoro::Task<TreatmentPlanState> TreatmentPlanBloc::buildLoaded(QPointer<TreatmentPlanBloc> holder,
                                                               std::shared_ptr<Shared> shared, QString patientId,
                                                               std::optional<QString> expandedId) {
  TreatmentPlanState s;
  s.kind = TreatmentPlanState::Kind::loaded;
  s.plans = co_await shared->deps.plans.getPlansForPatient(patientId);
  if (!wanted(holder)) co_return TreatmentPlanState{};
  // A sole plan opens by itself. With two plans and no requested id none is expanded, and items
  // stays empty.
  if (!expandedId && s.plans.size() == 1) expandedId = s.plans.front().id;
  s.expandedPlanId = expandedId;
  QStringList ids;
  for (const auto& plan : s.plans) ids << plan.id;
  // Every plan's lines in one read.
  const auto byPlan = co_await shared->deps.plans.getItemsForPlans(ids);
  if (!wanted(holder)) co_return TreatmentPlanState{};
  for (const auto& plan : s.plans) {
    // A plan without lines yields an empty list here and still gets its value and acceptance
    // entries.
    const std::vector<TreatmentPlanItem> lines = byPlan.value(plan.id);
    s.planValues.insert(plan.id, summarizePlanValue(itemsAsList(lines)));
    s.acceptance.insert(plan.id, summarizeAcceptance(itemsAsList(lines)));
    // Only the expanded plan's lines enter the state; the others are represented by their
    // summaries.
    if (expandedId && plan.id == *expandedId) s.items = lines;
  }
  s.scheduledVisits = co_await loadScheduledVisits(shared, patientId, ids);
  if (!wanted(holder)) co_return TreatmentPlanState{};
  s.materials = co_await loadMaterials(shared, s.items);
  co_return s;
}

// Booked visits are an extra to the plans: without an appointment repository, or when the read
// fails, the result is empty and the plans still load.
QCoro::Task<QHash<QString, QMap<int, DateTime>>> TreatmentPlanBloc::loadScheduledVisits(std::shared_ptr<Shared> shared,
                                                                                        QString patientId,
                                                                                        QStringList planIds) {
  QHash<QString, QMap<int, DateTime>> out;
  if (!shared->deps.appointments) co_return out;
  try {
    const QList<Appointment> appointments = co_await shared->deps.appointments->getAppointmentsForPatient(patientId);
    for (const QString& id : planIds) out.insert(id, scheduledVisitDates(appointments, id));
  } catch (const std::exception& e) {
    AppLogger::warning(kTreatmentPlanBlocTag, QStringLiteral("booked visits unread: ") + errorLogText(e));
    // Drops what the loop had already filled in, so the result is complete or empty.
    out.clear();
  }
  co_return out;
}

// Like the booked visits, planned materials must not keep the plan from loading, so a failed read
// is logged and yields an empty map.
QCoro::Task<QHash<QString, std::vector<TreatmentMaterial>>> TreatmentPlanBloc::loadMaterials(
    std::shared_ptr<Shared> shared, std::vector<TreatmentPlanItem> items) {
  QHash<QString, std::vector<TreatmentMaterial>> out;
  if (items.empty()) co_return out;
  QStringList ids;
  for (const auto& i : items) ids << i.id;
  try {
    for (auto& [line, list] : co_await shared->deps.materials.getForPlanItems(ids)) out.insert(line, list);
  } catch (const std::exception& e) {
    AppLogger::warning(kTreatmentPlanBlocTag, QStringLiteral("planned materials unread: ") + errorLogText(e));
    out.clear();
  }
  co_return out;
}

// Re-reads one plan's lines with their materials and makes it the expanded plan. The totals of the
// other plans are carried over: with plans A and B and a reload of A, A's value and acceptance are
// computed anew and B's are kept.
QCoro::Task<> TreatmentPlanBloc::onLoadItems(QString planId) {
  QPointer<TreatmentPlanBloc> self(this);
  if (!state_.loaded()) co_return;
  // Kept as a fallback in case the state is no longer loaded when the reads are done.
  const TreatmentPlanState seen = state_;
  try {
    const auto lines = co_await deps_.plans.getItemsForPlan(planId);
    if (!self) co_return;
    const auto materials = co_await loadMaterials(shared_, lines);
    if (!self) co_return;
    std::optional<std::vector<TreatmentPlan>> plans;
    if (patientId_) plans = co_await deps_.plans.getPlansForPatient(*patientId_);
    if (!self) co_return;
    // Chosen after the last wait, so that totals and visit dates which changed during the reads
    // are not overwritten with older ones.
    const TreatmentPlanState& base = state_.loaded() ? state_ : seen;
    // Built from blank instead of copied, so an earlier write failure disappears with the first
    // successful reload.
    TreatmentPlanState next;
    next.kind = TreatmentPlanState::Kind::loaded;
    next.plans = plans ? *plans : base.plans;
    next.items = lines;
    next.expandedPlanId = planId;
    next.planValues = base.planValues;
    next.acceptance = base.acceptance;
    next.planValues.insert(planId, summarizePlanValue(itemsAsList(lines)));
    next.acceptance.insert(planId, summarizeAcceptance(itemsAsList(lines)));
    next.scheduledVisits = base.scheduledVisits;
    next.materials = materials;
    emitState(std::move(next));
  } catch (...) {
    if (!self || !state_.loaded()) co_return;
    TreatmentPlanState copy = state_;
    copy.failure = PlanWriteFailure{std::current_exception()};
    emitState(std::move(copy));
  }
}

void TreatmentPlanBloc::refreshScheduledVisits() {
  if (closed_) return;
  startDetached(onRefreshScheduledVisits(), kTreatmentPlanBlocTag, QStringLiteral("booked visits"));
}

QCoro::Task<> TreatmentPlanBloc::onRefreshScheduledVisits() {
  QPointer<TreatmentPlanBloc> self(this);
  if (!state_.loaded() || !patientId_) co_return;
  QStringList ids;
  for (const auto& p : state_.plans) ids << p.id;
  const auto visits = co_await loadScheduledVisits(shared_, *patientId_, ids);
  if (!self || !state_.loaded()) co_return;
  TreatmentPlanState copy = state_;
  copy.scheduledVisits = visits;
  // The copied state may still carry a failure that has been announced; emitting it again would
  // show the same message twice.
  copy.failure.reset();
  emitState(std::move(copy));
}

// ---- following the store

void TreatmentPlanBloc::watch(const QString& patientId) {
  // Repeated loads of one patient keep the watch they have, so the signal is not connected a
  // second time.
  if (watchedPatientId_ == patientId) return;
  watchedPatientId_ = patientId;
  watch_ = deps_.plans.watchPlanChanges(patientId);
  // The store may offer no watch; the state then follows only loads and this bloc's own writes.
  if (watch_) connect(watch_.get(), &PlanChangeWatch::changed, this, &TreatmentPlanBloc::changed);
}

// Merges bursts of notices. The flag stays set until the queued reload has passed the write queue,
// so ten notices in that time lead to one reload.
void TreatmentPlanBloc::changed() {
  if (reloadQueued_ || closed_) return;
  reloadQueued_ = true;
  // As an event of its own: notices until it starts are absorbed by it.
  QMetaObject::invokeMethod(
      this, [this] { startDetached(onPlansChanged(), kTreatmentPlanBlocTag, QStringLiteral("change reload")); },
      Qt::QueuedConnection);
}

QCoro::Task<> TreatmentPlanBloc::onPlansChanged() {
  QPointer<TreatmentPlanBloc> self(this);
  // Behind the writes queued so far, so a reload never shows half of one.
  const auto queue = writes_;
  // An empty task used as a barrier: it gets its turn when the writes ahead of it are done. The
  // local copy of the queue pointer keeps the queue alive if the bloc is destroyed during the
  // wait.
  co_await queue->run<bool>([]() -> QCoro::Task<bool> { co_return true; });
  if (!self) co_return;
  // Lowered before the read starts, so a notice that arrives during the read queues another reload
  // and is not lost.
  reloadQueued_ = false;
  if (closed_ || !patientId_ || !state_.loaded()) co_return;
  const std::optional<QString> expanded = state_.expandedPlanId;
  try {
    TreatmentPlanState next = co_await buildLoaded(self, shared_, *patientId_, expanded);
    if (!self || closed_) co_return;
    // Another plan was opened while the read ran, so the result holds the wrong plan's lines.
    // Emitting it would switch the view back; a new reload is queued instead.
    if (state_.loaded() && state_.expandedPlanId != expanded) {
      changed();
      co_return;
    }
    emitState(std::move(next));
  } catch (const std::exception& e) {
    // The next notice or write tries again.
    AppLogger::warning(kTreatmentPlanBlocTag, QStringLiteral("change reload failed: ") + errorLogText(e));
  }
}

// ---- the write queue

// Its own coroutine, every argument held by its frame: a write outlives the
// call that queued it, and the holder that asked for it.
QCoro::Task<> TreatmentPlanBloc::runWrite(QPointer<TreatmentPlanBloc> self, std::shared_ptr<SerialTasks> queue,
                                          std::shared_ptr<Shared> shared, std::function<QCoro::Task<>()> body,
                                          std::optional<QString> planId, PlanWriteDone done) {
  std::exception_ptr error;
  try {
    // The lambda may capture by reference because this frame stays suspended, with its arguments
    // intact, until the queue has run it.
    co_await queue->run<bool>([&]() -> QCoro::Task<bool> {
      // Rights are checked when the write's turn comes, not when it was queued. The check precedes
      // the body, so a refused write never reaches the store.
      if (const auto refusal = planWriteBlocker(shared->deps.rights)) throw ChartWriteRefused(*refusal);
      co_await body();
      co_return true;
    });
  } catch (...) {
    error = std::current_exception();
  }
  // The state learns of the failure before the caller does. A holder that is gone or closed is
  // skipped, but the caller is still answered below.
  if (error && self && !self->closed_) self->report(error, planId);
  // Reached on success and failure alike; a null error means the write went through.
  done.complete(PlanWriteOutcome{error});
}

// Queues a write body. The bodies are coroutine lambdas, whose captures live in the closure and
// not in the coroutine frame, so the closure has to outlive the run; runWrite's frame holds it.
// planId names the plan to reload after a failure, and without one the expanded plan is taken.
void TreatmentPlanBloc::write(std::function<QCoro::Task<>()> body, std::optional<QString> planId, PlanWriteDone done) {
  startDetached(runWrite(QPointer<TreatmentPlanBloc>(this), writes_, shared_, std::move(body), std::move(planId),
                         std::move(done)),
                kTreatmentPlanBlocTag, QStringLiteral("plan write"));
}

void TreatmentPlanBloc::report(std::exception_ptr error, std::optional<QString> planId) {
  if (state_.loaded()) {
    TreatmentPlanState copy = state_;
    copy.failure = PlanWriteFailure{error};
    emitState(std::move(copy));
    // A refusal often means the lines on screen are out of date, so they are read again. When that
    // succeeds, the new state no longer carries the failure.
    reloadItems(planId ? planId : state_.expandedPlanId);
  } else {
    TreatmentPlanState failed;
    failed.kind = TreatmentPlanState::Kind::error;
    failed.error = error;
    emitState(std::move(failed));
  }
}

void TreatmentPlanBloc::reloadItems(const std::optional<QString>& planId) {
  if (closed_ || !planId) return;
  startDetached(onLoadItems(*planId), kTreatmentPlanBlocTag, QStringLiteral("plan lines"));
}

void TreatmentPlanBloc::reloadPlans(std::optional<QString> focus) {
  if (closed_ || !patientId_) return;
  load(*patientId_, std::move(focus));
}

// ---- the writes

void TreatmentPlanBloc::createPlanWithItems(TreatmentPlan plan, std::vector<TreatmentPlanItem> lines,
                                            QHash<QString, std::vector<TreatmentMaterial>> materials,
                                            PlanWriteDone done) {
  QPointer<TreatmentPlanBloc> self(this);
  const auto shared = shared_;
  write(
      [self, shared, plan, lines, materials]() -> QCoro::Task<> {
        std::vector<TreatmentMaterial> all;
        // Materials are looked up by line id, so entries for an id that is not among the lines are
        // not saved.
        for (const auto& line : lines)
          for (const auto& m : materials.value(line.id)) all.push_back(m);
        co_await shared->deps.plans.savePlanWithItems(plan, lines, all);
        if (!self || self->closed_) co_return;
        // A bloc that has not loaded a patient yet adopts the new plan's patient.
        if (!self->patientId_) self->patientId_ = plan.patientId;
        // Awaited within the write, unlike the reloads of the other writes, so on success the new
        // plan is already in the state when done completes.
        TreatmentPlanState next = co_await buildLoaded(self, self->shared_, *self->patientId_, plan.id);
        if (self && !self->closed_) self->emitState(std::move(next));
      },
      std::nullopt, std::move(done));
}

void TreatmentPlanBloc::addPlanItems(QString planId, std::vector<TreatmentPlanItem> lines,
                                     QHash<QString, std::vector<TreatmentMaterial>> materials, PlanWriteDone done) {
  QPointer<TreatmentPlanBloc> self(this);
  const auto shared = shared_;
  write(
      [self, shared, planId, lines, materials]() -> QCoro::Task<> {
        std::vector<TreatmentMaterial> all;
        for (const auto& line : lines)
          for (const auto& m : materials.value(line.id)) all.push_back(m);
        co_await shared->deps.plans.savePlanItems(planId, lines, all);
        // The reload is started but not awaited: done may complete before the new lines are in the
        // state.
        if (self) self->reloadItems(planId);
      },
      planId, std::move(done));
}

void TreatmentPlanBloc::updateItemVisit(QString lineId, QString planId, int visitNumber, PlanWriteDone done) {
  QPointer<TreatmentPlanBloc> self(this);
  const auto shared = shared_;
  write(
      [self, shared, lineId, planId, visitNumber]() -> QCoro::Task<> {
        co_await shared->deps.plans.updateItemVisit(lineId, visitNumber);
        if (self) self->reloadItems(planId);
      },
      planId, std::move(done));
}

void TreatmentPlanBloc::updateItemAcceptance(QString lineId, QString planId, QString acceptance, PlanWriteDone done) {
  QPointer<TreatmentPlanBloc> self(this);
  const auto shared = shared_;
  write(
      [self, shared, lineId, planId, acceptance]() -> QCoro::Task<> {
        co_await shared->deps.plans.updateItemAcceptance(lineId, acceptance);
        // The reload also recomputes the plan's acceptance summary, which is derived from its
        // lines.
        if (self) self->reloadItems(planId);
      },
      planId, std::move(done));
}

void TreatmentPlanBloc::updateItemFee(QString lineId, QString planId, Money fee, std::optional<Money> shown,
                                      PlanWriteDone done) {
  QPointer<TreatmentPlanBloc> self(this);
  const auto shared = shared_;
  write(
      [self, shared, lineId, planId, fee, shown]() -> QCoro::Task<> {
        // The fee the user saw goes along with the new one, so the store can tell whether it was
        // changed in between; planWriteRefusalMessage has a text for that refusal.
        co_await shared->deps.plans.updateItemFee(lineId, fee, shown);
        if (self) self->reloadItems(planId);
      },
      planId, std::move(done));
}

void TreatmentPlanBloc::updatePlanStatus(QString planId, QString status, PlanWriteDone done) {
  QPointer<TreatmentPlanBloc> self(this);
  const auto shared = shared_;
  write(
      [self, shared, planId, status]() -> QCoro::Task<> {
        co_await shared->deps.plans.updatePlanStatus(planId, status);
        // The open plan is looked up after the save, so one that was opened during the wait stays
        // open.
        if (self) self->reloadPlans(self->loadedExpandedId());
      },
      planId, std::move(done));
}

void TreatmentPlanBloc::deletePlan(QString planId, PlanWriteDone done) {
  QPointer<TreatmentPlanBloc> self(this);
  const auto shared = shared_;
  write(
      [self, shared, planId]() -> QCoro::Task<> {
        // The store refuses a plan with completed work and takes the rest back in one unit.
        try {
          co_await shared->deps.plans.deletePlan(planId);
        } catch (const PlanLineChanged&) {
          // The refusal shows that the plans on screen are outdated, so they are reloaded.
          // Rethrowing is still needed: without it runWrite would answer done with success.
          if (self) self->reloadPlans(self->loadedExpandedId());
          throw;
        }
        // No focus is passed, since the deleted plan may have been the open one. If a single plan
        // remains, buildLoaded opens it.
        if (self) self->reloadPlans(std::nullopt);
      },
      std::nullopt, std::move(done));
}

void TreatmentPlanBloc::deletePlanItem(QString lineId, QString planId, PlanWriteDone done) {
  QPointer<TreatmentPlanBloc> self(this);
  const auto shared = shared_;
  write(
      [self, shared, lineId, planId]() -> QCoro::Task<> {
        co_await shared->deps.plans.deletePlanItem(lineId);
        if (self) self->reloadItems(planId);
      },
      planId, std::move(done));
}

void TreatmentPlanBloc::saveItemMaterials(TreatmentPlanItem line, std::vector<TreatmentMaterial> materials,
                                          PlanWriteDone done) {
  QPointer<TreatmentPlanBloc> self(this);
  const auto shared = shared_;
  const QString planId = line.planId;
  write(
      [self, shared, line, materials]() -> QCoro::Task<> {
        co_await shared->deps.stock.savePlanned(line, materials);
        if (self) self->reloadItems(line.planId);
      },
      planId, std::move(done));
}

// Gathers the provider, catalog and shown line, then leaves the check and the change to the store.
// taken is completed only when the store has accepted the completion; a failure reaches the caller
// through done.
void TreatmentPlanBloc::completeItem(TreatmentPlanItem shown, std::vector<TreatmentMaterial> confirmed, DateTime at,
                                     Completer<MaterialTake> taken, PlanWriteDone done) {
  QPointer<TreatmentPlanBloc> self(this);
  const auto shared = shared_;
  const QString planId = shown.planId;
  write(
      [self, shared, shown, confirmed, at, taken]() -> QCoro::Task<> {
        const Deps& deps = shared->deps;
        // The provider from the patient's attended visits (none readable: none), else the member's own link.
        QList<Appointment> appointments;
        // With the bloc gone the patient is unknown here. The completion goes ahead without
        // visits, and the provider is then worked out from an empty list and the member's own
        // link.
        const std::optional<QString> patient = self && self->patientId_ ? self->patientId_ : std::nullopt;
        if (deps.appointments && patient) {
          try {
            appointments = co_await deps.appointments->getAppointmentsForPatient(*patient);
          } catch (const std::exception& e) {
            AppLogger::warning(kTreatmentPlanBlocTag,
                               QStringLiteral("visits unread for the provider: ") + errorLogText(e));
          }
        }
        const ProcedureCatalog catalog = deps.catalog ? deps.catalog() : ProcedureCatalog::builtIn();
        std::optional<QString> own;
        // Not guarded like the visits above: an exception here fails the write before the store
        // has been asked to change anything.
        if (deps.ownProviderId) own = co_await deps.ownProviderId();
        PlanLineCompletion completion;
        completion.lineId = shown.id;
        completion.shownFee = shown.fee;
        // The work as the sheet showed it: a correction pulled since refuses the completion.
        completion.shown = shown;
        completion.confirmedMaterials = confirmed;
        // The patient is the stored plan's, as the store reads it inside the write.
        completion.charge = [catalog, appointments, own, at](const TreatmentPlanItem& fresh, const QString& patientId,
                                                             const DateTime&) {
          return completionCharge(at, catalog, fresh, patientId, completionProvider(fresh, appointments, at, own));
        };
        const PlanLineCompleted done = co_await deps.plans.completeItem(completion);
        // Recorded only after the store has accepted, and before the reload, so emitState can
        // follow the line and a later undo knows its former status.
        shared->recentCompletions.insert(shown.id, {at, done.priorStatus});
        taken.complete(done.take);
        if (self) self->reloadItems(shown.planId);
      },
      planId, std::move(done));
}

void TreatmentPlanBloc::undoCompleteItem(TreatmentPlanItem line, std::optional<DateTime> at, PlanWriteDone done) {
  QPointer<TreatmentPlanBloc> self(this);
  const auto shared = shared_;
  const QString planId = line.planId;
  write(
      [self, shared, line, at]() -> QCoro::Task<> {
        PlanLineUndo undo;
        undo.lineId = line.id;
        undo.completedAt = at;
        // Only completions made through this bloc have an entry. For others priorStatus and
        // priorAt stay unset.
        if (const auto it = shared->recentCompletions.find(line.id); it != shared->recentCompletions.end()) {
          undo.priorStatus = it->prior;
          undo.priorAt = it->at;
          // Set before the wait, because a reload may emit the line as open while the undo is
          // still running.
          it->undoing = true;
        }
        try {
          co_await shared->deps.plans.undoCompletion(undo);
        } catch (...) {
          // Looked up again because the table may have changed during the wait, which would make
          // the earlier iterator invalid. Lifting the mark lets emitState watch the completion
          // again after a failed undo.
          if (const auto it = shared->recentCompletions.find(line.id); it != shared->recentCompletions.end())
            it->undoing = false;
          throw;
        }
        // Removed before the reload, otherwise the reopened line would be reported as a completion
        // that was not kept.
        shared->recentCompletions.remove(line.id);
        if (self) self->reloadItems(line.planId);
      },
      planId, std::move(done));
}

}  // namespace qiv
