/*
 * Keeps the state of one patient's perio page and carries out its writes. A change is made on a
 * copy of state_ and handed to publish, which stores it and emits the signal. load fetches the
 * exam list and then starts the watches on the exams and the chart; selectExam loads the teeth of
 * one exam and watches them in turn. A new exam stays a draft in memory until a tooth with figures
 * is saved, and ensureDraftWritten stores it first. The coroutines hold a QPointer to the cubit,
 * because it can be destroyed or another exam selected while they wait.
 */
#include "presentation/features/perio/perio_cubit.h"

#include "core/errors/app_error_kind.h"
#include "core/errors/app_exception.h"
#include "core/utils/app_logger.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/detached_task.h"
#include "core/utils/new_uuid.h"
#include "data/local/database_errors.h"
#include "data/session/clinic_session.h"
#include "domain/access/access_refused.h"
#include "domain/charting/clinical_record_repository.h"

#include <QPointer>
#include <QUuid>

namespace qiv {
namespace {

// The figures a tooth's editor writes, one at a time.
template <typename Each>
bool anyPerioFigure(Each each) {
  // Stops at the first figure for which each returns true; a visitor that returns false sees all
  // six. The visitor must be generic, since the members differ in type. A figure left out here
  // would be ignored by both the clash test and the merge below.
  return each(&PerioMeasurement::probingDepths) || each(&PerioMeasurement::recession) ||
         each(&PerioMeasurement::bleeding) || each(&PerioMeasurement::suppuration) ||
         each(&PerioMeasurement::mobility) || each(&PerioMeasurement::furcation);
}

// Whether the member and another device changed the same figure of a tooth
// (to different values) since the editor opened it as `start`.
bool perioEditsClash(const PerioMeasurement& edited, const PerioMeasurement& start, const PerioMeasurement& now) {
  // For a figure opened as 1, an edit to 2 clashes with a stored 3. It does not clash with a
  // stored 2, where both made the same change, nor with a stored 1, where only the member changed
  // it. A figure is compared as a whole member.
  return anyPerioFigure([&](auto PerioMeasurement::*figure) {
    return edited.*figure != start.*figure && now.*figure != start.*figure && edited.*figure != now.*figure;
  });
}

// The tooth as stored now with the figures the member changed against `start`.
PerioMeasurement perioEditedOver(PerioMeasurement edited, const PerioMeasurement& start, const PerioMeasurement& now) {
  // The result is of no use here: the walk serves as a loop, and returning false keeps it going
  // through the remaining figures.
  anyPerioFigure([&](auto PerioMeasurement::*figure) {
    // A figure the member left alone takes the stored value. With 1 at the start, 1 in the editor
    // and 3 stored, the result is 3; with 2 in the editor it stays 2.
    if (edited.*figure == start.*figure) edited.*figure = now.*figure;
    return false;
  });
  return edited;
}

const QString kPerioCubitTag = QStringLiteral("Perio");

// The error must not be null, since it is rethrown to find its type. Anything not derived from
// std::exception gets the fixed text.
QString textOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return errorText(e);
  } catch (...) {
  }
  return QStringLiteral("unknown error");
}

// If a tooth occurs twice in the list, the later row replaces the earlier one.
QHash<int, PerioMeasurement> byTooth(const QList<PerioMeasurement>& list) {
  QHash<int, PerioMeasurement> out;
  for (const PerioMeasurement& m : list) out.insert(m.toothNumber, m);
  return out;
}

bool anyEntry(const QList<PerioMeasurement>& list) {
  return std::any_of(list.begin(), list.end(), [](const PerioMeasurement& m) { return m.hasEntry(); });
}

}  // namespace

// Empty both when nothing is selected and when the selected id is not in exams. onExams relies on
// the second case to notice that the open exam has gone.
std::optional<PerioExam> PerioState::selectedExam() const {
  if (!selectedExamId) return std::nullopt;
  for (const PerioExam& e : exams)
    if (e.id == *selectedExamId) return e;
  return std::nullopt;
}

// Figures stored for a tooth that the chart marks as absent are not counted, so the number can be
// lower than the number of rows.
int PerioState::chartedTeethCount() const {
  int count = 0;
  for (auto it = measurements.cbegin(); it != measurements.cend(); ++it)
    if (it.value().hasEntry() && !isAbsent(it.key())) ++count;
  return count;
}

// Sorts an error by rethrowing it and catching it by type: the four refusal types give refused,
// anything else stays failed. The error must not be null, and it is passed on in the outcome so
// that the caller can tell the reasons apart.
PerioWriteOutcome PerioWriteOutcome::from(std::exception_ptr error) {
  PerioWriteKind kind = PerioWriteKind::failed;
  try {
    std::rethrow_exception(error);
  } catch (const ChartWriteRefused&) {
    kind = PerioWriteKind::refused;
  } catch (const PerioWriteRefused&) {
    kind = PerioWriteKind::refused;
  } catch (const LocalDataChangedException&) {
    kind = PerioWriteKind::refused;
  } catch (const AccessRefused&) {
    kind = PerioWriteKind::refused;
  } catch (...) {
  }
  return {kind, std::move(error), std::nullopt};
}

PerioCubit::PerioCubit(QString patientId, PerioCubitDeps deps, QObject* parent)
    : QObject(parent), patientId_(std::move(patientId)), deps_(std::move(deps)) {
  // Both functions may be left empty by the caller; createExam calls them without a check, so they
  // need a default here.
  if (!deps_.newId) deps_.newId = [] { return newUuid(); };
  if (!deps_.clock) deps_.clock = [] { return DateTime::now(); };
}

PerioCubit::~PerioCubit() { close(); }

// closed_ is set before the watches are let go, so publish ignores whatever still arrives.
// Coroutines that are still waiting find the flag when they resume. Calling it again does no harm,
// and the destructor does so.
void PerioCubit::close() {
  closed_ = true;
  examWatch_.reset();
  measurementWatch_.reset();
  chartWatch_.reset();
}

// Directly connected slots run before this returns and may change the state again, so callers take
// a fresh copy of state_ for their next change instead of reusing an old one.
void PerioCubit::publish(PerioState next) {
  if (closed_) return;
  state_ = std::move(next);
  Q_EMIT stateChanged(state_);
}

// Null means the write may go on. The hook's message is wrapped as an exception so that a refusal
// found beforehand has the same form as one thrown by a write.
std::exception_ptr PerioCubit::writeBlocker() const {
  if (!deps_.writeBlocker) return nullptr;
  if (const auto refusal = deps_.writeBlocker()) return std::make_exception_ptr(ChartWriteRefused(*refusal));
  return nullptr;
}

// Puts the unsaved exam in front of a list read from the store, which cannot contain it yet;
// without this each refresh would make it disappear. Once the list has the same id, the stored
// exam is used and nothing is added.
QList<PerioExam> PerioCubit::withDraft(QList<PerioExam> list) const {
  if (!draft_) return list;
  for (const PerioExam& e : list)
    if (e.id == draft_->id) return list;
  list.prepend(*draft_);
  return list;
}

QCoro::Task<> PerioCubit::load() {
  QPointer<PerioCubit> self(this);
  PerioState next = state_;
  next.loading = true;
  next.loadError = nullptr;
  next.error.reset();
  publish(std::move(next));
  std::exception_ptr failure;
  QList<PerioExam> list;
  try {
    list = co_await deps_.exams.getExamsForPatient(patientId_);
  } catch (...) {
    failure = std::current_exception();
  }
  // self is tested first, because closed_ is itself a member and cannot be read once the cubit is
  // gone.
  if (!self || closed_) co_return;
  // The state is copied anew, since other changes may have been published during the wait and the
  // earlier copy was moved away.
  next = state_;
  next.loading = false;
  if (failure) {
    AppLogger::failure(kPerioCubitTag, QStringLiteral("exam list load failed"), failure);
    next.loadError = failure;
    next.error = textOf(failure);
    publish(std::move(next));
    co_return;
  }
  next.exams = withDraft(list);
  publish(std::move(next));
  // The watches start only after a successful load. Both calls return at once when their watch
  // already runs, so retry can come through here again.
  watchExams();
  watchChart();
}

void PerioCubit::watchExams() {
  if (examWatch_ || closed_) return;
  auto watch = deps_.exams.watchExamsForPatient(patientId_);
  auto* w = watch.get();
  connect(w, &ValueWatchBase::updated, this, [this, w] {
    if (w->value()) onExams(*w->value());
  });
  connect(w, &ValueWatchBase::failed, this, [](std::exception_ptr error) {
    AppLogger::failure(kPerioCubitTag, QStringLiteral("exam watch failed"), error);
  });
  // The watch is kept in the member before its value is used, as the lambdas hold only the raw
  // pointer w. A value that is already there may have come before the connection, so it is handled
  // by hand below.
  examWatch_ = std::move(watch);
  if (w->value()) onExams(*w->value());
}

void PerioCubit::watchChart() {
  if (chartWatch_ || closed_ || !deps_.records) return;
  auto watch = deps_.records->watchRecordsForPatient(patientId_);
  auto* w = watch.get();
  auto onFindings = [this, w] {
    if (!w->value()) return;
    // An error can also arrive inside the value. The presence known so far then stays, instead of
    // being replaced by rows that came with an error.
    if (!w->value()->error.isEmpty()) {
      AppLogger::warning(kPerioCubitTag, QStringLiteral("chart watch failed: ") + w->value()->error);
      return;
    }
    PerioState next = state_;
    next.presence = perioPresenceByTooth(w->value()->rows);
    publish(std::move(next));
  };
  connect(w, &ValueWatchBase::updated, this, onFindings);
  connect(w, &ValueWatchBase::failed, this, [](std::exception_ptr error) {
    AppLogger::failure(kPerioCubitTag, QStringLiteral("chart watch failed"), error);
  });
  chartWatch_ = std::move(watch);
  onFindings();
}

void PerioCubit::onExams(const QList<PerioExam>& list) {
  QSet<QString> ids;
  for (const PerioExam& e : list) ids.insert(e.id);
  // The draft has turned up in the stored list, so it is no longer needed in memory. Its id is
  // copied first because the reset destroys it, and draftWritten then starts the measurement watch
  // if that exam is open.
  if (draft_ && ids.contains(draft_->id)) {
    const QString written = draft_->id;
    draft_.reset();
    draftWrite_.reset();
    draftWritten(written);
  }
  // The ids of the previous list are kept for the test further down, which tells an exam that was
  // once stored from one that never was.
  const QSet<QString> previousIds = storedExamIds_;
  storedExamIds_ = ids;
  PerioState next = state_;
  next.exams = withDraft(list);
  // selectedExam searches the new list here, so this branch covers both no selection and a
  // selection that still exists.
  if (!next.selectedExamId || next.selectedExam()) {
    publish(std::move(next));
    return;
  }
  // The open exam has gone from the list: deleted on another device.
  const std::optional<PerioExam> vanished = state_.selectedExam();
  stopMeasurementWatch();
  next.selectedExamId.reset();
  next.measurements.clear();
  next.previousMeasurements.clear();
  next.previousExam.reset();
  next.measurementsLoading = false;
  // An exam this device never saw stored is not reported as removed.
  next.removedWhileOpen = vanished && previousIds.contains(vanished->id) ? vanished : std::nullopt;
  publish(std::move(next));
}

void PerioCubit::stopMeasurementWatch() { measurementWatch_.reset(); }

void PerioCubit::watchMeasurements(const QString& examId) {
  if (closed_) return;
  auto watch = deps_.exams.watchMeasurementsForExam(examId);
  auto* w = watch.get();
  auto onTeeth = [this, w, examId] {
    // A value is dropped if another exam has been selected since; otherwise the teeth of one exam
    // would appear under another.
    if (!w->value() || state_.selectedExamId != examId) return;
    PerioState next = state_;
    next.measurements = byTooth(*w->value());
    next.measurementsLoading = false;
    publish(std::move(next));
  };
  connect(w, &ValueWatchBase::updated, this, onTeeth);
  connect(w, &ValueWatchBase::failed, this, [](std::exception_ptr error) {
    AppLogger::failure(kPerioCubitTag, QStringLiteral("measurement watch failed"), error);
  });
  measurementWatch_ = std::move(watch);
  onTeeth();
}

// Opens an exam in two steps: it first publishes an empty, loading chart, so that the old exam's
// teeth do not show under the new id, then fills in the teeth and the comparison exam together.
QCoro::Task<> PerioCubit::selectExam(QString examId) {
  QPointer<PerioCubit> self(this);
  // The old watch must go first: the last line starts a new one only when none is set.
  stopMeasurementWatch();
  PerioState next = state_;
  next.selectedExamId = examId;
  next.measurements.clear();
  next.previousMeasurements.clear();
  next.previousExam.reset();
  next.measurementsLoading = true;
  next.removedWhileOpen.reset();
  publish(std::move(next));
  const bool draft = state_.draftExamId == examId;
  std::exception_ptr failure;
  QList<PerioMeasurement> teeth;
  std::pair<std::optional<PerioExam>, QHash<int, PerioMeasurement>> previous;
  try {
    // A draft has no rows in the store yet, so only the exam to compare it with is looked up.
    if (!draft) teeth = co_await deps_.exams.getMeasurementsForExam(examId);
    if (self) previous = co_await previousCharted(examId);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self || closed_) co_return;
  if (failure) {
    AppLogger::failure(kPerioCubitTag, QStringLiteral("exam load failed"), failure);
    if (state_.selectedExamId != examId) co_return;
    next = state_;
    next.measurementsLoading = false;
    next.loadError = failure;
    next.error = textOf(failure);
    publish(std::move(next));
    co_return;
  }
  // The user may have moved on during the wait. If A and then B is tapped and A's teeth arrive
  // last, the selected id is B and A's result is dropped.
  if (state_.selectedExamId != examId) co_return;
  next = state_;
  next.measurements = byTooth(teeth);
  next.previousExam = previous.first;
  next.previousMeasurements = previous.second;
  next.measurementsLoading = false;
  publish(std::move(next));
  // For a draft the watch is left to draftWritten, which starts it once the exam is stored.
  if (!draft && !measurementWatch_) watchMeasurements(examId);
}

// Looks for the exam to compare with: the next one after examId in list order that has any figure.
// With C, B, A in the list, C open and B empty, the result is A. An unknown id or no charted exam
// further down gives an empty pair.
QCoro::Task<std::pair<std::optional<PerioExam>, QHash<int, PerioMeasurement>>> PerioCubit::previousCharted(
    QString examId) {
  // The list is copied and the store taken by reference up front, so that nothing of the cubit is
  // touched after a wait, when it may be gone.
  const QList<PerioExam> exams = state_.exams;
  PerioExamRepository& store = deps_.exams;
  qsizetype at = -1;
  for (qsizetype i = 0; i < exams.size(); ++i)
    if (exams[i].id == examId) at = i;
  if (at < 0) co_return {};
  for (qsizetype i = at + 1; i < exams.size(); ++i) {
    const QList<PerioMeasurement> teeth = co_await store.getMeasurementsForExam(exams[i].id);
    if (anyEntry(teeth)) co_return std::pair{std::optional<PerioExam>(exams[i]), byTooth(teeth)};
  }
  co_return {};
}

// Lets go of the draft and of the cubit's hold on its write. A write that has already started is
// not cancelled and runs on by itself.
void PerioCubit::forgetDraft() {
  draft_.reset();
  draftWrite_.reset();
}

void PerioCubit::clearSelection() {
  stopMeasurementWatch();
  PerioState next = state_;
  // An open draft exists only in memory, so leaving it discards it and takes it out of the list as
  // well.
  if (state_.isDraft()) {
    const QString id = *state_.draftExamId;
    forgetDraft();
    next.exams.removeIf([&](const PerioExam& e) { return e.id == id; });
    next.draftExamId.reset();
  }
  next.selectedExamId.reset();
  next.measurements.clear();
  next.previousMeasurements.clear();
  next.previousExam.reset();
  next.measurementsLoading = false;
  next.removedWhileOpen.reset();
  publish(std::move(next));
}

QCoro::Task<> PerioCubit::retry() {
  QPointer<PerioCubit> self(this);
  // Remembered before the wait, so that the exam open at the time of the retry is opened again. If
  // the list fails to load once more, it is not reopened and the load error stays.
  const std::optional<QString> selected = state_.selectedExamId;
  co_await load();
  if (!self || closed_) co_return;
  if (selected && !state_.loadError) co_await selectExam(*selected);
}

QCoro::Task<PerioWriteOutcome> PerioCubit::createExam() {
  // Turns away a second tap while the first is still at work, which would otherwise make two
  // drafts.
  if (state_.creating) co_return PerioWriteOutcome::of(PerioWriteKind::busy);
  if (auto refusal = writeBlocker()) co_return PerioWriteOutcome{PerioWriteKind::refused, refusal, std::nullopt};
  QPointer<PerioCubit> self(this);
  PerioState next = state_;
  next.creating = true;
  publish(std::move(next));
  std::exception_ptr failure;
  try {
    const DateTime now = deps_.clock();
    const DateTime today = ClinicClock::dayOf(now);
    std::optional<QString> todays;
    // An exam of the same clinic day is opened instead of starting another; the first match in the
    // list wins. The list includes an unsaved draft, so a second request on the same day returns
    // to it.
    for (const PerioExam& e : state_.exams)
      if (!todays && ClinicClock::dayOf(e.dateRecorded) == today) todays = e.id;
    if (todays) {
      co_await selectExam(*todays);
    } else {
      PerioExam draft{deps_.newId(), patientId_, now, std::nullopt,
                      deps_.session ? deps_.session->userId : std::nullopt};
      // There is room for one draft only. One left from another day is replaced and removed from
      // the list.
      const std::optional<QString> earlier = draft_ ? std::optional(draft_->id) : std::nullopt;
      draft_ = draft;
      draftWrite_.reset();
      next = state_;
      if (earlier) next.exams.removeIf([&](const PerioExam& e) { return e.id == *earlier; });
      next.exams.prepend(draft);
      // Must be set before selectExam, which reads it to decide whether to ask the store for
      // teeth.
      next.draftExamId = draft.id;
      publish(std::move(next));
      co_await selectExam(draft.id);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // Runs after success and failure alike; with creating left on, each later call would return
  // busy. A failure is rethrown to the caller afterwards.
  if (self) {
    next = state_;
    next.creating = false;
    publish(std::move(next));
  }
  if (failure) std::rethrow_exception(failure);
  co_return PerioWriteOutcome::of(PerioWriteKind::saved);
}

// Must finish before a tooth of the draft is saved, so that the exam it belongs to exists. Returns
// at once when there is no draft or it has been written already, and throws when the write fails.
QCoro::Task<> PerioCubit::ensureDraftWritten() {
  if (!draft_ || state_.draftExamId != draft_->id) co_return;
  QPointer<PerioCubit> self(this);
  const PerioExam draft = *draft_;
  // Saves that overlap share one write: the first starts it, and the others find draftWrite_ set
  // and wait for the same result.
  if (!draftWrite_) {
    Completer<DraftWrite> done;
    draftWrite_ = done;
    // Numbers the writes so that a late failure is matched to its own. If write 1 fails after a
    // new draft has started write 2, the serials 1 and 2 differ and write 2 stays in place.
    ++draftWriteSerial_;
    PerioExamRepository* store = &deps_.exams;
    // The lambda captures nothing and takes everything as parameters: those are copied into the
    // coroutine's frame, while captures would be lost with the temporary lambda. The write can
    // thus outlive the cubit.
    startDetached(
        [](PerioExamRepository* store, PerioExam exam, Completer<DraftWrite> done) -> QCoro::Task<> {
          std::exception_ptr failure;
          try {
            co_await store->saveExam(std::move(exam));
          } catch (...) {
            failure = std::current_exception();
          }
          done.complete(DraftWrite{failure});
        }(store, draft, done),
        kPerioCubitTag, QStringLiteral("draft exam write"));
  }
  // The wait holds no copy of its own: the write's flow and this cubit hold
  // the completer, and once both have gone unfinished the wait ends failed.
  const int serial = draftWriteSerial_;
  // An empty result means that the completer went away unfinished. It is turned into an error, so
  // that the tooth save stops instead of going on without an exam.
  const std::optional<DraftWrite> written = co_await draftWrite_->future();
  const std::exception_ptr failure =
      written ? written->error
              : std::make_exception_ptr(AppException(QStringLiteral("exam draft write ended unfinished")));
  if (failure) {
    // The next save tries again, unless another write took this one's place.
    if (self && draftWrite_ && draftWriteSerial_ == serial) draftWrite_.reset();
    std::rethrow_exception(failure);
  }
  // draft_ itself stays until the exam watch lists the exam, so that withDraft still shows it in
  // the meantime.
  if (self) draftWritten(draft.id);
}

// Reached from the finished write and from the exam watch, in either order. The first call clears
// draftExamId and the second returns at the test.
void PerioCubit::draftWritten(const QString& examId) {
  if (state_.draftExamId != examId) return;
  PerioState next = state_;
  next.draftExamId.reset();
  publish(std::move(next));
  if (state_.selectedExamId == examId && !measurementWatch_) watchMeasurements(examId);
}

// Common ending of a failed write: it logs, shows the text on the page and returns the sorted
// outcome. The error is moved last because the lines before still read it.
PerioWriteOutcome PerioCubit::failed(const QString& message, std::exception_ptr error) {
  AppLogger::failure(kPerioCubitTag, message, error);
  PerioState next = state_;
  next.error = textOf(error);
  publish(std::move(next));
  return PerioWriteOutcome::from(std::move(error));
}

// startedFrom has two levels: no outer value means the caller gives no starting point and nothing
// is compared; an outer value with an empty inner one means the tooth was blank when the editor
// opened. An entry without figures clears the tooth.
QCoro::Task<PerioWriteOutcome> PerioCubit::saveMeasurement(PerioToothEntry entry,
                                                           std::optional<std::optional<PerioMeasurement>> startedFrom) {
  if (!state_.selectedExamId) co_return PerioWriteOutcome::of(PerioWriteKind::unchanged);
  if (auto refusal = writeBlocker()) co_return PerioWriteOutcome{PerioWriteKind::refused, refusal, std::nullopt};
  if (state_.isAbsent(entry.tooth))
    co_return PerioWriteOutcome{PerioWriteKind::refused,
                                std::make_exception_ptr(PerioWriteRefused(PerioWriteRefusal::toothMissing)),
                                std::nullopt};
  const QString examId = *state_.selectedExamId;
  const std::optional<PerioMeasurement> current =
      state_.measurements.contains(entry.tooth) ? std::optional(state_.measurements.value(entry.tooth)) : std::nullopt;
  PerioMeasurement m;
  // A stored tooth keeps its id, so the save goes to the same row; a new one gets its id from the
  // exam and the tooth number.
  m.id = current ? current->id : perioMeasurementId(examId, entry.tooth);
  m.examId = examId;
  m.toothNumber = entry.tooth;
  m.probingDepths = entry.depths;
  m.recession = entry.recession;
  m.bleeding = entry.bleeding;
  m.suppuration = entry.suppuration;
  m.mobility = entry.mobility;
  // Elsewhere the furcation keeps its default, even if the entry carries a value.
  if (furcationApplies(entry.tooth, state_.presenceOf(entry.tooth))) m.furcation = entry.furcation;
  // The tooth as the editor opened it: a change another device made since
  // stands beside the member's, unless both changed the same figures.
  std::optional<PerioMeasurement> opened;
  if (startedFrom) {
    const std::optional<PerioMeasurement>& start = *startedFrom;
    // moved tells whether the stored tooth differs from the one opened. A tooth that appeared or
    // vanished since is refused outright, as there is no pair to compare; if it merely changed,
    // only a clash in the same figure refuses the save.
    const bool moved = start ? (!current || !current->sameValuesAs(*start)) : current.has_value();
    if (moved && (!start || !current || perioEditsClash(m, *start, *current)))
      co_return PerioWriteOutcome{PerioWriteKind::refused,
                                  std::make_exception_ptr(PerioWriteRefused(PerioWriteRefusal::changedElsewhere)),
                                  std::nullopt};
    opened = start;
  }

  QPointer<PerioCubit> self(this);
  PerioExamRepository& store = deps_.exams;
  std::exception_ptr failure;
  if (m.hasEntry()) {
    try {
      co_await ensureDraftWritten();
      // With a starting point the store also receives the tooth as opened, so it can tell which
      // figures the member changed; without one the whole row is saved.
      if (opened) co_await store.saveMeasurementEdit(m, *opened);
      else co_await store.saveMeasurement(m);
    } catch (...) {
      failure = std::current_exception();
    }
    if (!self) co_return failure ? PerioWriteOutcome::from(failure) : PerioWriteOutcome::of(PerioWriteKind::saved);
    if (failure) co_return this->failed(QStringLiteral("tooth save failed"), failure);
    // If another exam was opened meanwhile, the tooth is stored but must not be put into the chart
    // now shown.
    if (state_.selectedExamId == examId) {
      PerioState next = state_;
      // Shows the merged tooth without waiting for the watch. If mobility was opened as 1, is now
      // 2, and the member changed only a depth, the chart shows 2 beside the new depth.
      next.measurements.insert(entry.tooth, opened && current ? perioEditedOver(m, *opened, *current) : m);
      publish(std::move(next));
    }
    co_return PerioWriteOutcome::of(PerioWriteKind::saved);
  }
  // The entry is blank and nothing is stored, so there is nothing to remove. Closing an empty
  // editor on a draft therefore does not write the exam.
  if (!current) co_return PerioWriteOutcome::of(PerioWriteKind::unchanged);
  try {
    co_await store.deleteMeasurement(current->id);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return failure ? PerioWriteOutcome::from(failure) : PerioWriteOutcome::of(PerioWriteKind::saved);
  if (failure) co_return this->failed(QStringLiteral("tooth clear failed"), failure);
  if (state_.selectedExamId == examId) {
    PerioState next = state_;
    next.measurements.remove(entry.tooth);
    publish(std::move(next));
  }
  co_return PerioWriteOutcome::of(PerioWriteKind::saved);
}

// Null means the exam may be deleted. An assistant may delete only exams they recorded, and an
// exam without a known author counts as someone else's. A draft is exempt from this check.
std::exception_ptr PerioCubit::deleteBlockerFor(const PerioExam& exam) const {
  if (auto refusal = writeBlocker()) return refusal;
  const bool draft = state_.draftExamId == exam.id;
  if (!draft && deps_.session && deps_.session->role == UserRole::assistant) {
    const auto& me = deps_.session->userId;
    if (!exam.createdBy || exam.createdBy->isEmpty() || !me || *exam.createdBy != *me)
      return std::make_exception_ptr(PerioWriteRefused(PerioWriteRefusal::notAuthor));
  }
  return nullptr;
}

QCoro::Task<PerioWriteOutcome> PerioCubit::deleteExam(QString examId) {
  // A draft is dropped from memory without asking the store, and the outcome carries no deletion
  // to undo.
  if (state_.draftExamId == examId) {
    if (state_.selectedExamId == examId) {
      clearSelection();
    } else {
      forgetDraft();
      PerioState next = state_;
      next.exams.removeIf([&](const PerioExam& e) { return e.id == examId; });
      next.draftExamId.reset();
      publish(std::move(next));
    }
    co_return PerioWriteOutcome::of(PerioWriteKind::saved);
  }
  std::optional<PerioExam> exam;
  for (const PerioExam& e : state_.exams)
    if (e.id == examId) exam = e;
  const std::exception_ptr refusal = exam ? deleteBlockerFor(*exam) : writeBlocker();
  if (refusal) co_return PerioWriteOutcome{PerioWriteKind::refused, refusal, std::nullopt};

  QPointer<PerioCubit> self(this);
  PerioExamRepository& store = deps_.exams;
  std::exception_ptr failure;
  QList<QString> ids;
  try {
    // The ids are collected before the delete, because undoDelete hands them to the store to bring
    // back the same teeth.
    for (const PerioMeasurement& m : co_await store.getMeasurementsForExam(examId)) ids.append(m.id);
    co_await store.deleteExam(examId);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return failure ? PerioWriteOutcome::from(failure) : PerioWriteOutcome::of(PerioWriteKind::saved);
  if (failure) co_return this->failed(QStringLiteral("exam delete failed"), failure);
  // draft_ can still be set after its write, until the watch lists the exam. Left in place,
  // withDraft would put the deleted exam back into the list.
  if (draft_ && draft_->id == examId) forgetDraft();
  // With the selection cleared here, a later list without the exam is not reported as a removal
  // from elsewhere.
  if (state_.selectedExamId == examId) clearSelection();
  co_await refreshExams();
  PerioWriteOutcome outcome = PerioWriteOutcome::of(PerioWriteKind::saved);
  if (exam) outcome.deletion = PerioExamDeletion{*exam, ids};
  co_return outcome;
}

// Restores the exam and the teeth named in the deletion and reloads the list, but does not open
// the exam again.
QCoro::Task<PerioWriteOutcome> PerioCubit::undoDelete(PerioExamDeletion deletion) {
  if (auto refusal = writeBlocker()) co_return PerioWriteOutcome{PerioWriteKind::refused, refusal, std::nullopt};
  QPointer<PerioCubit> self(this);
  PerioExamRepository& store = deps_.exams;
  std::exception_ptr failure;
  try {
    co_await store.restoreExam(deletion.exam.id, deletion.measurementIds);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return failure ? PerioWriteOutcome::from(failure) : PerioWriteOutcome::of(PerioWriteKind::saved);
  if (failure) co_return this->failed(QStringLiteral("exam restore failed"), failure);
  co_await refreshExams();
  co_return PerioWriteOutcome::of(PerioWriteKind::saved);
}

QCoro::Task<> PerioCubit::refreshExams() {
  QPointer<PerioCubit> self(this);
  PerioExamRepository& store = deps_.exams;
  const QString patientId = patientId_;
  std::exception_ptr failure;
  QList<PerioExam> list;
  try {
    list = co_await store.getExamsForPatient(patientId);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self || closed_) co_return;
  // A failure is only logged and the old list stays, since the write that led here has already
  // succeeded.
  if (failure) {
    AppLogger::failure(kPerioCubitTag, QStringLiteral("exam list refresh failed"), failure);
    co_return;
  }
  PerioState next = state_;
  next.exams = withDraft(list);
  publish(std::move(next));
}

// Follows the same rule as chartedTeethCount, for a list given by the caller, and keeps its order.
QList<PerioMeasurement> perioChartedTeeth(const QList<PerioMeasurement>& measurements, const PerioState& state) {
  QList<PerioMeasurement> out;
  for (const PerioMeasurement& m : measurements)
    if (m.hasEntry() && !state.isAbsent(m.toothNumber)) out.append(m);
  return out;
}

}  // namespace qiv
