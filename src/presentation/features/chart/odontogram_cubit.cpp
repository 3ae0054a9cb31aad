/*
 * Holds the chart state of one patient and runs the writes of its findings. Live watches of the
 * records and their history feed the state, and emitState swaps it and tells listeners. A write
 * operation names the slots it touches and hands a body to write(), which checks rights, slots and
 * scope before running it. Bodies store first, then mirror the result into the state, then retire
 * or put back related findings and look for plan notes. Maps from replaced ids to their
 * successors, and from treatments to what they retired, let a later call holding an older copy
 * still find its row.
 */
#include "presentation/features/chart/odontogram_cubit.h"

#include "core/utils/app_logger.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/detached_task.h"
#include "core/utils/new_uuid.h"
#include "data/session/clinic_session.h"
#include "domain/charting/chart_presentation.h"
#include "domain/charting/dental_constants.h"
#include "domain/charting/tooth_paint_plan.h"
#include "domain/entities/status_codes.h"
#include "presentation/features/chart/chart_write_report.h"

#include <QPointer>
#include <QUuid>
#include <algorithm>

namespace qiv {
namespace {

const QString kOdontogramCubitTag = QStringLiteral("Odontogram");

bool sameStatus(const QString& a, const QString& b) { return ToothStatus::normalize(a) == ToothStatus::normalize(b); }
// Normalizes only its first argument, so the code passed second must already be in normalized
// form.
bool is(const QString& status, const QString& code) { return ToothStatus::normalize(status) == code; }

ChartWriteOutcome outcome(ChartWriteKind kind) {
  ChartWriteOutcome o;
  o.kind = kind;
  return o;
}

// The exception is stored under its static type E, so pass the concrete error, not a reference to
// a base class, or a later catch can't tell one refusal from another.
template <typename E>
ChartWriteOutcome refusedWith(E error) {
  auto o = outcome(ChartWriteKind::refused);
  o.error = std::make_exception_ptr(std::move(error));
  return o;
}

// A write whose state holder went away while it ran: it stands, nobody listens.
ChartWriteOutcome gone() { return outcome(ChartWriteKind::failed); }

}  // namespace

// Fills in the id source and the clock when the caller gave none, so newFinding and changeStatus
// can call them without a check.
OdontogramCubit::OdontogramCubit(QString patientId, OdontogramDeps deps, QObject* parent)
    : QObject(parent), patientId_(std::move(patientId)), deps_(std::move(deps)) {
  if (!deps_.newId) deps_.newId = [] { return newUuid(); };
  if (!deps_.deviceNow) deps_.deviceNow = [] { return DateTime::now(); };
  // Each undecided answer arms the timer again with its own, longer wait; a repeating timer would
  // go on asking at a fixed pace.
  scopeRetry_.setSingleShot(true);
  connect(&scopeRetry_, &QTimer::timeout, this, [this] { askScope(); });
}

OdontogramCubit::~OdontogramCubit() { close(); }

// The state is replaced before the signal, so a listener that reads it back sees the new one.
// Callers copy state_, change the copy and emit it with no co_await in between; a suspension there
// would let the copy overwrite a change made meanwhile. After close() nothing is emitted.
void OdontogramCubit::emitState(OdontogramState next) {
  if (closed_) return;
  state_ = std::move(next);
  Q_EMIT stateChanged(state_);
}

// Shows the loading state only while there are no records, so loading again keeps the findings on
// screen. The watches are made anew on each call, but the session is connected once.
void OdontogramCubit::load() {
  if (closed_) return;
  OdontogramState next = state_;
  next.loading = state_.records.empty();
  next.error.reset();
  emitState(std::move(next));
  // A second connection would ask for the scope twice at each revision, hence the flag.
  if (!listening_ && deps_.session) {
    connect(deps_.session, &ClinicSession::revisionChanged, this, [this] { askScope(); });
    listening_ = true;
  }
  askScope();

  // The slot below holds the watch as a raw pointer. The watch is also the sender of the
  // connection, so the slot can't be called by it once it is destroyed.
  live_ = deps_.records.watchRecordsForPatient(patientId_);
  auto* live = live_.get();
  auto onLive = [this, live] {
    if (closed_ || !live->value()) return;
    OdontogramState next = state_;
    next.loading = false;
    // On an error the records already shown stay, and only the error is set beside them.
    if (live->value()->error.isEmpty()) next.records = live->value()->rows;
    else next.error = live->value()->error;
    emitState(std::move(next));
  };
  connect(live, &ValueWatchBase::updated, this, onLive);
  // Run once by hand, since a value the watch already holds may not be signalled again; without a
  // value it returns at once.
  onLive();

  history_ = deps_.records.watchRecordHistoryForPatient(patientId_);
  auto* history = history_.get();
  auto onHistory = [this, history] {
    if (closed_ || !history->value() || !history->value()->error.isEmpty()) return;  // errors keep the last history
    OdontogramState next = state_;
    next.history = history->value()->rows;
    emitState(std::move(next));
  };
  connect(history, &ValueWatchBase::updated, this, onHistory);
  onHistory();
}

void OdontogramCubit::setFilter(std::optional<QString> filterStatus) {
  OdontogramState next = state_;
  next.filterStatus = std::move(filterStatus);
  emitState(std::move(next));
}

// A moment set here also makes refusal() turn writes down, until nullopt brings back the present
// chart.
void OdontogramCubit::viewAsOf(std::optional<DateTime> end) {
  OdontogramState next = state_;
  next.asOf = end;
  emitState(std::move(next));
}

// Passes the end of the day as the moment to view, so that what was recorded during the day
// counts; no day means the present.
void OdontogramCubit::viewDay(std::optional<DateTime> day) {
  viewAsOf(day ? std::optional<DateTime>(ToothChart::endOfDay(*day)) : std::nullopt);
}

// May be called more than once, as the destructor calls it too. The flag goes up first, so a
// coroutine still waiting finds it set when it resumes and leaves the state alone. A store write
// already under way isn't cancelled.
void OdontogramCubit::close() {
  if (closed_) return;
  closed_ = true;
  scopeRetry_.stop();
  if (deps_.session) disconnect(deps_.session, nullptr, this, nullptr);
  live_.reset();
  history_.reset();
}

// ---------------------------------------------------------------- scope

void OdontogramCubit::askScope() {
  if (closed_) return;
  // Raising the number makes any answer still under way out of date.
  startDetached(answerScope(++scopeQuestion_), kOdontogramCubitTag, QStringLiteral("scope check"));
}

// When rights aren't narrowed by doctor scope the patient counts as in scope and nothing is asked.
// The QPointer is needed because the cubit may be destroyed while the answer is awaited.
QCoro::Task<> OdontogramCubit::answerScope(int question) {
  QPointer<OdontogramCubit> self(this);
  ChartScope scope = ChartScope::inScope;
  if (deps_.rights.narrowedByDoctorScope()) scope = co_await deps_.rights.scopeOf(patientId_);
  // Only the latest question may change the answer, whatever order answers arrive in.
  if (!self || closed_ || question != scopeQuestion_) co_return;
  const bool outOfScope = scope == ChartScope::outOfScope;
  const bool known = scope != ChartScope::undecided;
  // The chart stays view only while the scope is undecided, so it is asked
  // again, less and less often, rather than only at the next change of rights.
  if (known) {
    scopeRetries_ = 0;
    scopeRetry_.stop();
  } else {
    // The wait doubles with each undecided answer and stops at one minute: a base of 2 s gives 2,
    // 4, 8, 16, 32 and then 60 s. The exponent is held at 10 so that the shift stays within an int
    // however long the scope remains undecided.
    const auto wait = std::min<std::chrono::milliseconds>(deps_.scopeRetry * (1 << std::min(scopeRetries_, 10)),
                                                          std::chrono::minutes(1));
    ++scopeRetries_;
    scopeRetry_.start(wait);
  }
  // The same answer again emits nothing, so repeated retries don't make listeners redraw. The
  // retry above is armed before this return and goes on regardless.
  if (outOfScope == state_.outOfScope && known == state_.scopeKnown) co_return;
  OdontogramState next = state_;
  next.outOfScope = outOfScope;
  next.scopeKnown = known;
  emitState(std::move(next));
}

// Gives the first reason against a write, in the order rights, out of scope, scope undecided; a
// null pointer means none was found. It reads the scope last stored in the state and asks nothing.
// It doesn't test whether a past moment is being viewed, which refusal() does.
std::exception_ptr chartWriteBlockerFor(const ChartWriteRights& rights, const OdontogramState& state) {
  if (auto refusal = chartWriteBlocker(rights)) return std::make_exception_ptr(ChartWriteRefused(*refusal));
  if (state.outOfScope) return std::make_exception_ptr(DoctorScopeRefused());
  if (!state.scopeKnown) return std::make_exception_ptr(scopeUndecided());
  return nullptr;
}

// ---------------------------------------------------------------- protocol

std::optional<ChartWriteRefusal> OdontogramCubit::refusal() const {
  // Tested before the rights, so someone viewing a past moment is told that, even if the rights
  // would refuse as well.
  if (state_.asOf) return ChartWriteRefusal::history;
  return chartWriteBlocker(deps_.rights);
}

// Tooth 16 with surface O gives "16/O". The key is the place and not a record id, because two
// quick taps that would both add a finding have no id in common yet.
QString OdontogramCubit::slotOf(int tooth, const QString& surface) { return QString::number(tooth) + u'/' + surface; }

// The common path of the finding writes: refusal, busy slots, scope, body, release, reread. Slots
// and body are taken by value, because the coroutine's frame must keep them across suspensions.
QCoro::Task<ChartWriteOutcome> OdontogramCubit::write(QStringList slots, Body body) {
  if (auto reason = refusal()) co_return refusedWith(ChartWriteRefused(*reason));
  // All slots are tested before any is taken, so a busy outcome leaves none held. There is no
  // co_await between the test and the insert, so two writes can't both pass for one slot. The
  // second is answered busy, not queued.
  for (const auto& slot : slots)
    if (busy_.contains(slot)) co_return outcome(ChartWriteKind::busy);
  for (const auto& slot : slots) busy_.insert(slot);
  QPointer<OdontogramCubit> self(this);
  ChartWriteOutcome result;
  try {
    // The scope is asked anew for each write instead of being read from state_, whose answer may
    // be older than the last change of rights.
    ChartScope scope = ChartScope::inScope;
    if (deps_.rights.narrowedByDoctorScope()) scope = co_await deps_.rights.scopeOf(patientId_);
    if (!self) co_return gone();
    if (scope == ChartScope::outOfScope) result = refusedWith(DoctorScopeRefused());
    else if (scope == ChartScope::undecided) result = refusedWith(scopeUndecided());
    else result = co_await body();
  } catch (...) {
    // An exception from the scope check or the body becomes a failed outcome here, so control
    // still reaches the release of the slots below; otherwise the place would stay busy.
    result = outcome(ChartWriteKind::failed);
    result.error = std::current_exception();
  }
  if (!self) co_return result;
  // Released before the reread, so the next write to this place needn't wait for it.
  for (const auto& slot : slots) busy_.remove(slot);
  // A finding another device removed or changed shows as it stands now, not at the next delivery.
  if (result.kind == ChartWriteKind::saved || chartFindingGone(result) || chartChangedElsewhere(result))
    co_await rereadRecords();
  co_return result;
}

QCoro::Task<> OdontogramCubit::rereadRecords() {
  // The store's list may have been delivered before the write's mirror was
  // laid over it; reading it once more after the write settles the state on
  // what is stored. A failed read leaves the mirror for the next delivery.
  QPointer<OdontogramCubit> self(this);
  try {
    auto stored = co_await deps_.records.getRecordsForPatient(patientId_);
    if (!self || closed_) co_return;
    OdontogramState next = state_;
    next.records = std::move(stored);
    emitState(std::move(next));
  } catch (const std::exception& e) {
    AppLogger::failure(kOdontogramCubitTag, QStringLiteral("reading the chart after a write failed"), e);
  }
}

// Mirrors one write into the records. A saved row takes the place of the row with its id, or goes
// to the end if there is none, so a row the live watch delivered first isn't doubled. For a status
// change from row A to row B, A is dropped and B is appended, in one emit.
void OdontogramCubit::applyLocal(std::optional<QString> removedId, std::optional<ClinicalRecord> saved) {
  if (closed_) return;
  OdontogramState next = state_;
  next.records.clear();
  bool placed = false;
  for (const auto& r : state_.records) {
    if (removedId && r.id == *removedId) continue;
    if (saved && r.id == saved->id) {
      next.records.push_back(*saved);
      placed = true;
    } else {
      next.records.push_back(r);
    }
  }
  if (saved && !placed) next.records.push_back(*saved);
  emitState(std::move(next));
}

// Drops the whole set in one emit, so listeners don't see a state with only some of the findings
// gone.
void OdontogramCubit::removeLocal(const QSet<QString>& ids) {
  if (closed_ || ids.isEmpty()) return;
  OdontogramState next = state_;
  std::erase_if(next.records, [&](const auto& r) { return ids.contains(r.id); });
  emitState(std::move(next));
}

// Follows replaced ids to the newest one: with A to B and B to C recorded, A gives C. An id
// without a successor gives itself. The seen set ends the walk if the entries ever form a ring: A
// to B and B to A gives B for A.
QString OdontogramCubit::currentId(const QString& id) const {
  QString at = id;
  QSet<QString> seen{at};
  while (successor_.contains(at)) {
    const QString next = successor_.value(at);
    if (seen.contains(next)) break;
    seen.insert(next);
    at = next;
  }
  return at;
}

// Lets a caller with an older copy act on the row that replaced it. A record with no known
// successor comes back as given, and so does one whose successor isn't in the state.
ClinicalRecord OdontogramCubit::current(const ClinicalRecord& record) const {
  if (!successor_.contains(record.id)) return record;
  const QString id = currentId(record.id);
  for (const auto& r : state_.records)
    if (r.id == id) return r;
  return record;
}

ClinicalRecord OdontogramCubit::newFinding(int tooth, const QString& surface, const QString& condition,
                                           const QString& status) const {
  ClinicalRecord r;
  // The id is made before the save, so the same record can be stored and then mirrored without
  // reading it back. changeStatus differs: there the store names the new row.
  r.id = deps_.newId();
  r.patientId = patientId_;
  r.toothNumber = tooth;
  r.surfaceId = surface;
  r.conditionCode = condition;
  r.status = status;
  r.dateRecorded = deps_.deviceNow().toLocal();
  return r;
}

// ---------------------------------------------------------------- finding rules

std::vector<ClinicalRecord> OdontogramCubit::shownTwins(int tooth, const QString& surface, const QString& condition,
                                                        const QString& status) const {
  // Only rows the tooth's paint plan keeps count as shown; a matching row it leaves out is no
  // twin. Going through state_.records keeps their order, so twins.back() in the callers is the
  // last match in the list.
  QSet<QString> shown;
  for (const auto& r : ToothPaintPlan::of(tooth, state_.records).records) shown.insert(r.id);
  std::vector<ClinicalRecord> out;
  for (const auto& r : state_.records)
    if (r.toothNumber == tooth && r.surfaceId == surface && r.conditionCode == condition &&
        sameStatus(r.status, status) && shown.contains(r.id))
      out.push_back(r);
  return out;
}

std::optional<ClinicalRecord> OdontogramCubit::openTwin(int tooth, const QString& surface, const QString& condition,
                                                        const QString& status) const {
  const QString wanted = ToothStatus::normalize(status);
  // Only in progress and completed can carry an open finding on. With any other status the callers
  // get nothing here and don't move an existing row.
  if (wanted != ToothStatus::inProgress && wanted != ToothStatus::completed) return std::nullopt;
  const QString proc = procedureForCondition(condition).code;
  // A treatment may also match a row with another condition, if both lead to the same procedure. A
  // diagnosis, or a condition without a procedure, needs the very same condition.
  const bool byProcedure = proc != kNoProcedure && !ChartPresentation::isDiagnosis(condition);
  const ClinicalRecord* best = nullptr;
  int bestScore = -1;
  for (const auto& r : state_.records) {
    if (r.toothNumber != tooth || r.surfaceId != surface) continue;
    if (r.conditionCode != condition && !(byProcedure && procedureForCondition(r.conditionCode).code == proc)) continue;
    const QString s = ToothStatus::normalize(r.status);
    // A planned row can go to either wanted status, but a row in progress only to completed.
    if (!(s == ToothStatus::planned || (s == ToothStatus::inProgress && wanted == ToothStatus::completed))) continue;
    // In progress outweighs the same condition: 3 for in progress with the same condition, 2 for
    // in progress with another, 1 for planned with the same, 0 for planned with another. On a tie
    // the later dateRecorded wins.
    const int score = (s == ToothStatus::inProgress ? 2 : 0) + (r.conditionCode == condition ? 1 : 0);
    if (score > bestScore || (score == bestScore && best->dateRecorded < r.dateRecorded)) best = &r, bestScore = score;
  }
  return best ? std::optional<ClinicalRecord>(*best) : std::nullopt;
}

// Finds the pending row that treats this diagnosis on the same tooth and surface. Whole-tooth
// diagnoses get none.
std::optional<ClinicalRecord> OdontogramCubit::pendingFillingOf(const ClinicalRecord& d) const {
  if (!ChartPresentation::isDiagnosis(d.conditionCode) || d.surfaceId == DentalConstants::whole) return std::nullopt;
  const QString proc = procedureForCondition(d.conditionCode).code;
  const ClinicalRecord* best = nullptr;
  int bestScore = -1;
  for (const auto& r : state_.records) {
    if (r.id == d.id || r.toothNumber != d.toothNumber || r.surfaceId != d.surfaceId) continue;
    if (!ChartPresentation::isPending(r) || !ChartPresentation::treats(r, d)) continue;
    // A treatment in progress with another procedure scores 2 and so beats a planned one with the
    // diagnosis's own procedure, which scores 1. On a tie the later dateRecorded wins.
    const int score =
        (is(r.status, ToothStatus::inProgress) ? 2 : 0) + (procedureForCondition(r.conditionCode).code == proc ? 1 : 0);
    if (score > bestScore || (score == bestScore && best->dateRecorded < r.dateRecorded)) best = &r, bestScore = score;
  }
  return best ? std::optional<ClinicalRecord>(*best) : std::nullopt;
}

// ---------------------------------------------------------------- write operations

QCoro::Task<ChartWriteOutcome> OdontogramCubit::applyQuickChart(QString condition, QString status, QString surface,
                                                                int tooth) {
  // The lambda isn't a coroutine itself: it calls the body, which copies the arguments into its
  // own frame. A coroutine lambda would read its captures through the lambda object, which would
  // then have to outlive each suspension.
  co_return co_await write({slotOf(tooth, surface)}, [this, condition, status, surface, tooth] {
    return quickChartBody(condition, status, surface, tooth);
  });
}

// Works as a toggle for findings charted this way: the first tap adds one and keeps its id in
// quickCharted_, and the same tap again removes it. A shown finding that isn't in that set is left
// as it is and reported unchanged. Where an open row can be carried on, that row changes status
// and no second one is added.
QCoro::Task<ChartWriteOutcome> OdontogramCubit::quickChartBody(QString condition, QString status, QString surface,
                                                               int tooth) {
  QPointer<OdontogramCubit> self(this);
  const auto twins = shownTwins(tooth, surface, condition, status);
  if (!twins.empty()) {
    const ClinicalRecord* open = nullptr;
    for (const auto& t : twins)
      if (!is(t.status, ToothStatus::completed)) open = &t;
    if (open && !quickCharted_.contains(open->id)) {
      auto o = outcome(ChartWriteKind::unchanged);
      o.record = *open;
      co_return o;
    }
    if (open) {
      const ClinicalRecord removed = *open;
      quickCharted_.remove(removed.id);
      co_await deps_.records.deleteRecord(removed.id);
      if (!self) co_return gone();
      applyLocal(removed.id, std::nullopt);
      auto o = outcome(ChartWriteKind::saved);
      o.removed = removed;
      co_return o;
    }
    // All twins are completed here, and twins share the tapped status, so the tap means completed.
    // If a pending row still waits at this place it is completed now; otherwise nothing changes.
    const auto twin = openTwin(tooth, surface, condition, status);
    if (!twin) {
      auto o = outcome(ChartWriteKind::unchanged);
      o.record = twins.back();
      co_return o;
    }
    ClinicalRecord as = *twin;
    // The open row may have matched by procedure alone, so it takes the tapped condition along
    // with the new status.
    as.conditionCode = condition;
    co_return co_await changeStatus(*twin, status, as, false);
  }
  // Tested after the twins, so tapping a finding that is already shown still works on a tooth that
  // shows a gap. Replacement conditions are let through.
  if (!ToothChart::isReplacement(condition) && ToothChart::wholeTooth(state_.records, tooth).showsGap())
    co_return refusedWith(ChartWriteRefused(ChartWriteRefusal::toothGone));
  const auto twin = openTwin(tooth, surface, condition, status);
  if (!twin) {
    ChartWriteOutcome added = co_await add(tooth, surface, condition, status);
    if (!self) co_return added;
    // Only rows added by this path are remembered; a row carried on by changeStatus isn't, so a
    // later tap won't delete it.
    if (added.kind == ChartWriteKind::saved && added.record) quickCharted_.insert(added.record->id);
    co_return added;
  }
  ClinicalRecord as = *twin;
  as.conditionCode = condition;
  co_return co_await changeStatus(*twin, status, as, false);
}

QCoro::Task<ChartWriteOutcome> OdontogramCubit::addCondition(QString condition, QString status, QString surface,
                                                             int tooth) {
  co_return co_await write({slotOf(tooth, surface)}, [this, condition, status, surface, tooth] {
    return addConditionBody(condition, status, surface, tooth);
  });
}

QCoro::Task<ChartWriteOutcome> OdontogramCubit::addConditionBody(QString condition, QString status, QString surface,
                                                                 int tooth) {
  const auto twins = shownTwins(tooth, surface, condition, status);
  const auto twin = openTwin(tooth, surface, condition, status);
  // A shown twin normally ends the matter, and unlike quick charting a repeat never removes it.
  // The exception is completed with an open row still waiting, which is then completed. For in
  // progress, a shown twin gives unchanged even if a planned row exists too.
  if (!twins.empty() && (!twin || !is(status, ToothStatus::completed))) {
    auto o = outcome(ChartWriteKind::unchanged);
    o.record = twins.back();
    co_return o;
  }
  if (!twin) co_return co_await add(tooth, surface, condition, status);
  ClinicalRecord as = *twin;
  as.conditionCode = condition;
  co_return co_await changeStatus(*twin, status, as, false);
}

QCoro::Task<ChartWriteOutcome> OdontogramCubit::add(int tooth, QString surface, QString condition, QString status) {
  QPointer<OdontogramCubit> self(this);
  const ClinicalRecord record = newFinding(tooth, surface, condition, status);
  // Stored before it is mirrored: if the save throws, the state hasn't changed and write() reports
  // the failure.
  co_await deps_.records.saveRecord(record);
  if (!self) co_return gone();
  applyLocal(std::nullopt, record);
  auto o = outcome(ChartWriteKind::saved);
  o.record = record;
  if (is(status, ToothStatus::completed)) {
    // The finding is already stored, so trouble with retiring is kept in planError and the outcome
    // stays saved.
    try {
      o.retired = co_await retireTreated(record);
    } catch (...) {
      o.planError = std::current_exception();
    }
    if (!self) co_return o;
    o.planNote = co_await toCharge(record);
  }
  co_return o;
}

QCoro::Task<ChartWriteOutcome> OdontogramCubit::updateFinding(ClinicalRecord record, QString condition, QString status,
                                                              QString surface) {
  const ClinicalRecord now = current(record);
  QStringList slots{slotOf(now.toothNumber, now.surfaceId)};
  // A move from 16/O to 16/M holds both places, so no other write can land on the target while the
  // move runs.
  if (surface != now.surfaceId) slots << slotOf(now.toothNumber, surface);
  co_return co_await write(
      slots, [this, now, condition, status, surface] { return updateBody(now, condition, status, surface); });
}

QCoro::Task<ChartWriteOutcome> OdontogramCubit::updateBody(ClinicalRecord now, QString condition, QString status,
                                                           QString surface) {
  QPointer<OdontogramCubit> self(this);
  ClinicalRecord edited = now;
  edited.conditionCode = condition;
  edited.surfaceId = surface;
  // A new status goes through changeStatus, which makes a new row carrying the edited condition
  // and surface. Only an edit that keeps the status is written over the existing row below.
  if (!sameStatus(status, now.status)) co_return co_await changeStatus(now, status, edited, false);
  if (condition == now.conditionCode && surface == now.surfaceId) {
    auto o = outcome(ChartWriteKind::unchanged);
    o.record = edited;
    co_return o;
  }
  // Written over the finding as it stands, which another device may have
  // moved to another status (another row) since this copy was read.
  const ClinicalRecord written = co_await deps_.records.saveRecordEdit(edited, now);
  if (!self) co_return gone();
  // If the store answers with a row under another id, the old id is made to lead to it and its row
  // leaves the state; with the same id the row is replaced in place.
  if (written.id != now.id) successor_.insert(now.id, written.id);
  applyLocal(written.id != now.id ? std::optional(now.id) : std::nullopt, written);
  auto o = outcome(ChartWriteKind::saved);
  o.record = written;
  co_return o;
}

// Passes no template row, so condition and surface stay the same. That is what lets completing a
// diagnosis pass on to its pending treatment in changeStatus.
QCoro::Task<ChartWriteOutcome> OdontogramCubit::setFindingStatus(ClinicalRecord record, QString status) {
  const ClinicalRecord now = current(record);
  co_return co_await write({slotOf(now.toothNumber, now.surfaceId)},
                           [this, now, status] { return changeStatus(now, status, std::nullopt, false); });
}

QCoro::Task<ChartWriteOutcome> OdontogramCubit::deleteRecord(QString id) {
  const QString resolved = currentId(id);
  std::optional<ClinicalRecord> finding;
  for (const auto& r : state_.records)
    if (r.id == resolved) finding = r;
  // A finding no longer in the state still goes through write(), so a refusal for rights or scope
  // is reported before unchanged. The "id:" key can't clash with a place, whose key starts with
  // the tooth number.
  if (!finding)
    co_return co_await write({QStringLiteral("id:") + resolved},
                             []() -> QCoro::Task<ChartWriteOutcome> { co_return outcome(ChartWriteKind::unchanged); });
  const ClinicalRecord f = *finding;
  co_return co_await write({slotOf(f.toothNumber, f.surfaceId)}, [this, f] { return deleteBody(f); });
}

QCoro::Task<ChartWriteOutcome> OdontogramCubit::deleteBody(ClinicalRecord finding) {
  QPointer<OdontogramCubit> self(this);
  co_await deps_.records.deleteRecord(finding.id);
  if (!self) co_return gone();
  applyLocal(finding.id, std::nullopt);
  auto o = outcome(ChartWriteKind::saved);
  o.removed = finding;
  try {
    auto back = co_await putBackRetired(finding);
    if (!self) co_return o;
    // Remembered under the deleted finding's id, so that restoring it can retire the same findings
    // again.
    if (!back.empty()) putBack_.insert(finding.id, std::move(back));
  } catch (...) {
    o.planError = std::current_exception();
  }
  if (!self) co_return o;
  // Only a completed finding can have left a charge behind, so others aren't looked up.
  if (is(finding.status, ToothStatus::completed)) o.planNote = co_await stillCharged(finding);
  co_return o;
}

// Takes the record as given, without following successors: it is stored again under its own id,
// which is also the key of putBack_.
QCoro::Task<ChartWriteOutcome> OdontogramCubit::restore(ClinicalRecord record) {
  co_return co_await write({slotOf(record.toothNumber, record.surfaceId)},
                           [this, record] { return restoreBody(record); });
}

QCoro::Task<ChartWriteOutcome> OdontogramCubit::restoreBody(ClinicalRecord record) {
  QPointer<OdontogramCubit> self(this);
  co_await deps_.records.saveRecord(record);
  if (!self) co_return gone();
  applyLocal(std::nullopt, record);
  auto o = outcome(ChartWriteKind::saved);
  o.record = record;
  // take() also removes the entry, so the list is used for one restore only.
  const auto again = putBack_.take(record.id);
  if (!again.empty()) {
    try {
      o.retired = co_await retire(record, again);
    } catch (...) {
      o.planError = std::current_exception();
    }
  }
  co_return o;
}

// ---------------------------------------------------------------- status changes

QCoro::Task<ChartWriteOutcome> OdontogramCubit::changeStatus(ClinicalRecord old, QString status,
                                                             std::optional<ClinicalRecord> as, bool workDone) {
  QPointer<OdontogramCubit> self(this);
  // Statuses are compared normalized, so another spelling of the same status writes no new row.
  if (sameStatus(old.status, status)) {
    auto o = outcome(ChartWriteKind::unchanged);
    o.record = old;
    co_return o;
  }
  const ClinicalRecord tpl = as.value_or(old);
  const QString from = ToothStatus::normalize(old.status);
  const QString to = ToothStatus::normalize(status);
  // Work counts as done now when a finding enters in progress or completed from planned, or leaves
  // in progress with no establishedAt. Planned to in progress clears establishedAt, so the later
  // step to completed still counts as work. A row in progress that carries an establishedAt
  // doesn't count, unless the caller already passed workDone.
  workDone = workDone || ((to == ToothStatus::inProgress || to == ToothStatus::completed) &&
                          (from == ToothStatus::planned || (from == ToothStatus::inProgress && !old.establishedAt)));
  // Completing a diagnosis completes the pending restoration that treats it.
  if (to == ToothStatus::completed && tpl.conditionCode == old.conditionCode && tpl.surfaceId == old.surfaceId) {
    // Only when condition and surface aren't edited at the same time; with an edit, this very row
    // is the one to change. workDone is handed on, so the treatment keeps what was worked out for
    // the diagnosis.
    if (auto filling = pendingFillingOf(old)) co_return co_await changeStatus(*filling, status, std::nullopt, workDone);
  }
  const bool takingBack =
      from == ToothStatus::completed && (to == ToothStatus::planned || to == ToothStatus::inProgress);

  ClinicalRecord next;  // its id is the store's, named by the row it replaces
  next.patientId = old.patientId;
  next.toothNumber = old.toothNumber;
  next.surfaceId = tpl.surfaceId;
  next.conditionCode = tpl.conditionCode;
  next.notes = tpl.notes;
  next.status = status;
  next.dateRecorded = deps_.deviceNow().toLocal();
  // Work done now has no earlier date. Taking a completion back keeps the old value, even an empty
  // one. Otherwise the known date goes on, or the old recording date stands in: a row recorded on
  // 3 May without a date, set to completed with no work done, gets 3 May.
  if (workDone) next.establishedAt.reset();
  else if (takingBack) next.establishedAt = old.establishedAt;
  else next.establishedAt = old.establishedAt.value_or(old.dateRecorded);

  // The new row and the old row's removal commit together or not at all,
  // over the finding as it stands (a note another device wrote goes on).
  next = co_await deps_.records.replaceRecord(next, old);
  if (!self) co_return gone();
  // The old row leaves and the new one enters in one emit. The successor entry then leads callers
  // still holding the old id to the new row.
  applyLocal(old.id, next);
  successor_.insert(old.id, next.id);

  auto o = outcome(ChartWriteKind::saved);
  o.record = next;
  o.replaced = old;
  // The status change is stored by now, so a failure from here on goes to planError and doesn't
  // turn the outcome into failed.
  try {
    // A completion that wasn't work done now retires nothing. In the other direction, a completed
    // finding made pending again brings back what it had retired, looked up by the old row, whose
    // id and date are the link.
    if (to == ToothStatus::completed && workDone) {
      o.retired = co_await retireTreated(next);
    } else if (from == ToothStatus::completed && ChartPresentation::isPending(next)) {
      co_await putBackRetired(old);
    }
  } catch (...) {
    o.retired.clear();
    o.planError = std::current_exception();
  }
  if (!self) co_return o;
  // A completion looks for a plan line with the new row; leaving completed looks for a remaining
  // charge with the old one, whose date the charge is compared with.
  if (to == ToothStatus::completed && workDone) o.planNote = co_await toCharge(next);
  else if (from == ToothStatus::completed) o.planNote = co_await stillCharged(old);
  co_return o;
}

QCoro::Task<std::vector<ClinicalRecord>> OdontogramCubit::retireTreated(ClinicalRecord treatment) {
  // A diagnosis treats nothing, so completing one retires no other finding.
  if (ChartPresentation::isDiagnosis(treatment.conditionCode)) co_return std::vector<ClinicalRecord>{};
  std::vector<ClinicalRecord> candidates;
  for (const auto& r : state_.records)
    if (retiresPending(treatment, r)) candidates.push_back(r);
  co_return co_await retire(treatment, std::move(candidates));
}

QCoro::Task<std::vector<ClinicalRecord>> OdontogramCubit::retire(ClinicalRecord treatment,
                                                                 std::vector<ClinicalRecord> candidates) {
  QPointer<OdontogramCubit> self(this);
  // Candidates may come from a remembered list, as when a deleted treatment is restored, so those
  // no longer on the chart are left out.
  QSet<QString> live;
  for (const auto& r : state_.records) live.insert(r.id);
  std::vector<QString> ids;
  for (const auto& c : candidates)
    if (live.contains(c.id)) ids.push_back(c.id);
  if (ids.empty()) co_return std::vector<ClinicalRecord>{};
  // They leave the chart at the treatment's moment: that is the link by which
  // taking the treatment back finds them again, whenever the chart was opened.
  const auto retiredIds = co_await deps_.records.retireRecords(ids, treatment.dateRecorded);
  if (!self) co_return std::vector<ClinicalRecord>{};
  // Only the ids the store reports as retired leave the state and enter the result; a candidate it
  // passed over stays on the chart.
  const QSet<QString> done(retiredIds.begin(), retiredIds.end());
  removeLocal(done);
  std::vector<ClinicalRecord> result;
  for (const auto& c : candidates)
    if (done.contains(c.id)) result.push_back(c);
  // Kept under the treatment's id, where putBackRetired looks before it reads the history.
  if (!result.empty()) retired_.insert(treatment.id, result);
  co_return result;
}

// Finds what a treatment had retired, first in memory, then for a completed one in the stored
// history, and saves those findings again. The result holds only what was really put back.
QCoro::Task<std::vector<ClinicalRecord>> OdontogramCubit::putBackRetired(ClinicalRecord treatment) {
  QPointer<OdontogramCubit> self(this);
  std::vector<ClinicalRecord> remembered;
  if (retired_.contains(treatment.id)) {
    remembered = retired_.take(treatment.id);
  } else if (is(treatment.status, ToothStatus::completed)) {
    // Retired before this chart was opened: the history keeps the link.
    const auto history = co_await deps_.records.getRecordHistoryForPatient(patientId_);
    if (!self) co_return std::vector<ClinicalRecord>{};
    remembered = retiredBy(treatment, history);
  }
  std::vector<ClinicalRecord> result;
  // A finding already on the chart is skipped, so it is neither saved again nor reported as put
  // back.
  for (const auto& f : remembered)
    if (std::none_of(state_.records.begin(), state_.records.end(), [&](const auto& r) { return r.id == f.id; }))
      result.push_back(f);
  if (result.empty()) co_return result;
  // All of them come back or none: a failure halfway would leave the tooth
  // with some of its diagnoses and not others.
  co_await deps_.records.saveRecords(result);
  if (!self) co_return result;
  for (const auto& f : result) applyLocal(std::nullopt, f);
  co_return result;
}

// ---------------------------------------------------------------- plan notes

QCoro::Task<std::vector<TreatmentPlanItem>> OdontogramCubit::planItems() {
  std::vector<TreatmentPlanItem> all;
  if (!deps_.plans) co_return all;
  // Copied to a local so that the loop needs no member after its first suspension, when the cubit
  // may be gone. Without a plan source the list is simply empty.
  auto* plans = deps_.plans;
  for (const auto& plan : co_await plans->getPlansForPatient(patientId_)) {
    auto items = co_await plans->getItemsForPlan(plan.id);
    all.insert(all.end(), items.begin(), items.end());
  }
  co_return all;
}

// Names the plan of a planned line that matches the finding. An error gives no note, since the
// finding itself is already stored.
QCoro::Task<std::optional<ChartPlanNote>> OdontogramCubit::toCharge(ClinicalRecord finding) {
  try {
    const auto items = co_await planItems();
    if (auto line = ToothChartReconciler::matchingPlannedItem(finding, items))
      co_return ChartPlanNote{ChartPlanNoteKind::toCharge, finding.patientId, line->planId};
  } catch (...) {
    // Without plan lines there is nothing to point at.
  }
  co_return std::nullopt;
}

QCoro::Task<std::optional<ChartPlanNote>> OdontogramCubit::stillCharged(ClinicalRecord finding) {
  if (!deps_.ledger) co_return std::nullopt;
  // Needed because planItems() is called on this object after the ledger has been awaited.
  QPointer<OdontogramCubit> self(this);
  try {
    auto* ledger = deps_.ledger;
    const std::vector<LedgerEntry> entries = co_await ledger->getLedgerForPatient(finding.patientId);
    if (!self) co_return std::nullopt;
    const auto items = co_await planItems();
    const DateTime day = ClinicClock::dayOf(finding.dateRecorded);
    // A line completed again after a voided completion carries its charge under a later round's id.
    const auto line = ToothChartReconciler::completedItemClosedBy(finding, items, [&](const TreatmentPlanItem& item) {
      // An entry counts when its id belongs to the line and it was either charged at this
      // completion or dated on the same clinic day. A finding of 10:00 and a charge of 15:30 that
      // day therefore match by the second test.
      return std::any_of(entries.begin(), entries.end(), [&](const LedgerEntry& e) {
        return ToothChartReconciler::isChargeOf(item.id, e.id) &&
               (ToothChartReconciler::chargedAtCompletion(e, finding) || ClinicClock::dayOf(e.date) == day);
      });
    });
    if (line) co_return ChartPlanNote{ChartPlanNoteKind::stillCharged, finding.patientId, line->planId};
  } catch (...) {
    // Without the ledger there is nothing to point at.
  }
  co_return std::nullopt;
}

}  // namespace qiv
