/*
 * Loads one visit record with its catalog, facts and next visit, keeps the state current through
 * four store watches, and turns the dentist's taps and words into visit notes. State changes pass
 * through update(), which ignores them after close() and emits only when something differs. The
 * actions that write ask writable() first, and that stays false until load() has found a record.
 * An action that also touches the interview or a follow-up does that first and writes or removes
 * its note afterwards, so a note does not claim something that failed.
 */
#include "presentation/features/visit_wrapup/assist/assist_cubit.h"

#include "core/utils/app_logger.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/new_uuid.h"
#include "domain/appointments/visit_rules.h"
#include "domain/clinical_notes/visit_note_repository.h"
#include "domain/interview/interview_records.h"
#include "domain/interview/interview_review.h"
#include "domain/wrapup/assist_rows.h"
#include "domain/wrapup/stage_packet.h"
#include "domain/wrapup/visit_wrapup_repository.h"
#include "domain/wrapup/wrapup_facts.h"
#include "domain/wrapup/wrapup_ids.h"

#include <QPointer>
#include <QUuid>

namespace qiv {

namespace {

const QString kAssistTag = QStringLiteral("Assist");

}  // namespace

bool AssistState::open(const DateTime& now) const { return record && assistSessionOpen(nextVisitStart, now, *record); }

bool AssistState::fa() const { return facts ? facts->fa : true; }

// Decides whether update() emits. The catalog is compared by its version alone and the facts by
// pointer, so facts read again count as a change even with the same contents. A new field of the
// state has to be compared here too, or a change in it alone would be dropped.
bool AssistState::operator==(const AssistState& o) const {
  return loading == o.loading && record == o.record && facts == o.facts && catalog.version == o.catalog.version &&
         rows == o.rows && runs == o.runs && notes == o.notes && running == o.running && notice == o.notice &&
         aiOn == o.aiOn && hidden == o.hidden && error == o.error && refreshFailed == o.refreshFailed &&
         nextVisitStart == o.nextVisitStart;
}

// Example: the record says 10:40, its own appointment 10:00. The others stand at 09:30 that day,
// two days later (cancelled), five and nine days later. The first is not after 10:00, the second
// is skipped, and the earlier of the rest wins: five days on. With no candidate left the result is
// empty.
std::optional<DateTime> nextVisitStartOf(const VisitRecord& record, const QList<Appointment>& appointments) {
  DateTime start = record.occurredAt;
  for (const Appointment& a : appointments)
    if (record.appointmentId && a.id == *record.appointmentId) start = a.startTime;
  std::optional<DateTime> next;
  // A second pass, because the visit's own appointment may stand anywhere in the list and its
  // start has to be settled before the others are compared with it.
  for (const Appointment& a : appointments) {
    if (record.appointmentId && a.id == *record.appointmentId) continue;
    const QString state = visitStateOf(a.status, a.visitStatus);
    if (state == u"cancelled" || state == u"no_show") continue;
    if (!a.startTime.isAfter(start)) continue;
    if (!next || a.startTime.isBefore(*next)) next = a.startTime;
  }
  return next;
}

// Built from the record and note ids, so removeLine() can work out again which booking
// laterResult() made without the note carrying its id. A change to the fixed text would cut stored
// lines from their follow-ups.
QString assistFollowUpId(const QString& recordId, const QString& noteId) {
  return runItemId(recordId, QStringLiteral("assist/followup/") + noteId);
}

AssistCubit::AssistCubit(Deps deps, QObject* parent) : QObject(parent), deps_(std::move(deps)) {}

AssistCubit::~AssistCubit() { close(); }

bool AssistCubit::sessionOpen() const { return state_.open(deps_.now ? deps_.now() : DateTime::now()); }

// True also means that deps_.userId and state_.record hold values; the actions dereference both on
// the strength of it.
bool AssistCubit::writable() const { return !closed_ && deps_.mayWrite && deps_.userId && sessionOpen(); }

void AssistCubit::update(const std::function<void(AssistState&)>& change) {
  if (closed_) return;
  AssistState next = state_;
  change(next);
  if (next == state_) return;
  state_ = std::move(next);
  Q_EMIT stateChanged(state_);
}

// The record comes first because the facts and appointments are read by it. Nothing loaded enters
// the state until all reads are done, so listeners go from loading to a full state in one change.
// After a co_await the holder may be gone, so self is tested before the member closed_.
QCoro::Task<> AssistCubit::load(QString recordId, bool fa) {
  QPointer<AssistCubit> self(this);
  update([](AssistState& s) {
    s.loading = true;
    s.error.reset();
  });
  std::exception_ptr failure;
  try {
    const WrapupCatalog catalog = co_await deps_.catalog();
    if (!self || closed_) co_return;
    const std::optional<VisitRecord> record = co_await deps_.wrapups->getRecord(recordId);
    if (!self || closed_) co_return;
    if (!record) {
      update([](AssistState& s) {
        s.loading = false;
        s.error = QStringLiteral("not_found");
      });
      co_return;
    }
    auto facts = std::make_shared<const WrapupFacts>(co_await deps_.readFacts(*record, fa));
    if (!self || closed_) co_return;
    std::optional<DateTime> next;
    try {
      next = nextVisitStartOf(*record, co_await deps_.appointmentsOf(record->patientId));
    } catch (...) {
      // Unknown: the session counts as open until signing.
    }
    if (!self || closed_) co_return;
    update([&](AssistState& s) {
      s.loading = false;
      s.record = record;
      s.facts = facts;
      s.catalog = catalog;
      s.aiOn = deps_.aiOn;
      s.nextVisitStart = next;
    });
    // Started after the loaded state is in place, so watched values are laid over it and not
    // overwritten by it. A second load() replaces the watches, and their connections go with them.
    watch(recordId);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return;
  AppLogger::failure(kAssistTag, QStringLiteral("load failed"), failure);
  if (!self) co_return;
  update([](AssistState& s) {
    s.loading = false;
    s.error = QStringLiteral("failed");
  });
}

void AssistCubit::watch(const QString& recordId) {
  recordWatch_ = deps_.wrapups->watchRecord(recordId);
  // An empty value is passed over, so the state keeps the last record it had.
  connect(recordWatch_.get(), &ValueWatchBase::updated, this, [this] {
    const std::optional<VisitRecord>& record = *recordWatch_->value();
    if (record) update([&](AssistState& s) { s.record = record; });
  });
  entriesWatch_ = deps_.wrapups->watchEntries(recordId);
  connect(entriesWatch_.get(), &ValueWatchBase::updated, this,
          [this] { update([&](AssistState& s) { s.rows = *entriesWatch_->value(); }); });
  runsWatch_ = deps_.wrapups->watchRuns(recordId);
  connect(runsWatch_.get(), &ValueWatchBase::updated, this, [this] {
    const QList<VisitWrapupRun>& runs = *runsWatch_->value();
    // Counted before the new runs enter the state. With two rounds known and three folded from the
    // new runs, a standing notice goes; if they still fold to two, it stays.
    const bool newRound = assistSession(runs, state_.notes).rounds().size() > state_.session().rounds().size();
    update([&](AssistState& s) {
      s.runs = runs;
      if (newRound) s.notice.reset();
    });
  });
  notesWatch_ = deps_.notes->watchNotes(recordId);
  connect(notesWatch_.get(), &ValueWatchBase::updated, this,
          [this] { update([&](AssistState& s) { s.notes = *notesWatch_->value(); }); });
}

VisitNote AssistCubit::newNote(VisitNoteKind kind, const AssistRequest& request) const {
  VisitNote note;
  note.id = newUuid();
  note.patientId = state_.record->patientId;
  note.recordId = state_.record->id;
  note.kind = kind;
  note.writtenAt = deps_.now();
  note.requestId = request.chainId;
  note.teeth = request.teeth;
  note.createdBy = deps_.userId;
  return note;
}

// Answers whether the note was stored. The outcome is reported even when the holder went during
// the store call, which laterResult() needs to undo its booking; members are touched afterwards
// only if self still stands.
QCoro::Task<bool> AssistCubit::save(VisitNote note) {
  QPointer<AssistCubit> self(this);
  // Shown at once; the notes watch brings the stored list.
  update([&](AssistState& s) { s.notes.append(note); });
  std::exception_ptr failure;
  try {
    co_await deps_.notes->saveNote(note);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return true;
  AppLogger::failure(kAssistTag, QStringLiteral("line not saved"), failure);
  if (self) update([](AssistState& s) { s.notice = QStringLiteral("failed"); });
  co_return false;
}

// A key means a tapped choice, no key means free words. The label "Done" with the text " upper
// left " becomes "Done — upper left"; blank text leaves the label alone. Free words that trim to
// nothing are not saved.
QCoro::Task<> AssistCubit::answer(AssistRequest request, QString key, QString label, QString text) {
  if (!writable()) co_return;
  VisitNote note;
  if (!key.isEmpty()) {
    const QString words = text.trimmed();
    if (!words.isEmpty()) label += QStringLiteral(" — ") + words;
    note = tapLine(deps_.now(), *deps_.userId, state_.fa(), newUuid(), key, label, request, *state_.record);
  } else {
    note = newNote(VisitNoteKind::answer, request);
    note.body = text.trimmed();
  }
  if (note.body.trimmed().isEmpty()) co_return;
  co_await save(std::move(note));
}

// The interview item is written first and the answer line second, so a failed review leaves only a
// notice and no line. A correction needs text, a confirmation does not. A reference that matches
// no item ends the action with nothing written.
QCoro::Task<> AssistCubit::reviewInterviewRow(AssistRequest request, bool confirm, QString label, QString text) {
  if (!writable() || request.about.isEmpty() || (!confirm && text.trimmed().isEmpty())) co_return;
  if (!state_.facts || !state_.facts->interviewId) co_return;
  QPointer<AssistCubit> self(this);
  std::exception_ptr failure;
  try {
    const std::vector<InterviewItem> items = co_await deps_.interviewItems(*state_.facts->interviewId);
    if (!self) co_return;
    QStringList ids;
    for (const InterviewItem& item : items) ids << item.id;
    const std::optional<QString> id = resolveRef(request.about, ids);
    const InterviewItem* found = nullptr;
    for (const InterviewItem& item : items)
      if (id && item.id == *id && !found) found = &item;
    if (!found) co_return;
    InterviewItem reviewed = *found;
    if (confirm) {
      reviewed.status = ItemStatus::confirmed;
      reviewed.reviewMode = ReviewMode::item;
    } else {
      reviewed = InterviewReview::correctedItem(*found, text.trimmed(), std::nullopt, std::nullopt);
    }
    co_await deps_.reviewItems({reviewed});
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    AppLogger::failure(kAssistTag, QStringLiteral("interview row not reviewed"), failure);
    if (self) update([](AssistState& s) { s.notice = QStringLiteral("failed"); });
    co_return;
  }
  if (!self) co_return;
  co_await answer(std::move(request), confirm ? QStringLiteral("code:confirm") : QStringLiteral("code:correct"),
                  std::move(label), confirm ? QString() : text);
}

// The note is made before the booking because the follow-up's id comes from the note's id. The due
// day counts from the day of the visit, not from the tap: a visit on 3 March gives 17 March even
// when this is chosen on the 5th.
QCoro::Task<> AssistCubit::laterResult(AssistRequest request, QString label, QString text) {
  if (!writable()) co_return;
  QPointer<AssistCubit> self(this);
  const QString key = QStringLiteral("code:later_result");
  VisitNote note = tapLine(deps_.now(), *deps_.userId, state_.fa(), newUuid(), key, label, request, *state_.record);
  const VisitRecord& record = *state_.record;
  AssistFollowUp followUp;
  followUp.due = DateTime::fromQDateTime(ClinicClock::dayOf(record.occurredAt).toQDateTime().addDays(14));
  followUp.note = text;
  followUp.patientId = record.patientId;
  followUp.providerId = state_.facts ? state_.facts->providerId : std::nullopt;
  followUp.id = assistFollowUpId(record.id, note.id);
  followUp.sourceId = assistAnswerRowId(record.id, request.chainId);
  std::exception_ptr failure;
  try {
    co_await deps_.bookFollowUp(followUp);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    AppLogger::failure(kAssistTag, QStringLiteral("result follow-up not made"), failure);
    if (self) update([](AssistState& s) { s.notice = QStringLiteral("followup_failed"); });
    co_return;
  }
  if (!self) co_return;
  // Held apart from the holder, which may go while the line is saved.
  const auto dropFollowUp = deps_.dropFollowUp;
  if (co_await save(note)) co_return;
  // A booking whose line was not written would stand alone, and a retry
  // would book a second one: it goes again, even when the holder went.
  if (!dropFollowUp) co_return;
  try {
    co_await dropFollowUp(followUp.id);
  } catch (...) {
    AppLogger::failure(kAssistTag, QStringLiteral("result follow-up not taken back"), std::current_exception());
  }
}

// Writes two notes: the question itself, without teeth, and then the answer that marks the
// request. If the question is not stored the answer is not written, so the request is not marked
// without it.
QCoro::Task<> AssistCubit::askNext(AssistRequest request, QString text, QString label) {
  if (!writable() || text.trimmed().isEmpty()) co_return;
  QPointer<AssistCubit> self(this);
  VisitNote note = newNote(VisitNoteKind::ask, request);
  note.body = text.trimmed();
  note.teeth.clear();
  if (!co_await save(std::move(note)) || !self) co_return;
  co_await answer(std::move(request), QStringLiteral("code:ask_next"), std::move(label));
}

QCoro::Task<> AssistCubit::pathFeedback(AssistPath path, QString code, QString label, QString why) {
  if (!writable()) co_return;
  co_await save(pathLine(deps_.now(), *deps_.userId, state_.fa(), newUuid(), code, label, path, *state_.record, why));
}

// Only the member who wrote a line can take it back. For a later-result line the follow-up is
// dropped first; if that fails the line stays and can be tried again. The line itself is not
// erased but saved under the same id with its deleted mark set.
QCoro::Task<> AssistCubit::removeLine(VisitNote note) {
  if (!writable() || note.createdBy != deps_.userId) co_return;
  QPointer<AssistCubit> self(this);
  if (note.answerKey == u"code:later_result") {
    std::exception_ptr failure;
    try {
      co_await deps_.dropFollowUp(assistFollowUpId(note.recordId, note.id));
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      AppLogger::failure(kAssistTag, QStringLiteral("result follow-up not taken back"), failure);
      if (self) update([](AssistState& s) { s.notice = QStringLiteral("followup_failed"); });
      co_return;
    }
    if (!self) co_return;
  }
  VisitNote gone = note;
  gone.deleted = true;
  update([&](AssistState& s) {
    for (VisitNote& n : s.notes)
      if (n.id == gone.id) n = gone;
  });
  std::exception_ptr failure;
  try {
    co_await deps_.notes->saveNote(gone);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return;
  AppLogger::failure(kAssistTag, QStringLiteral("line not removed"), failure);
  if (self) update([](AssistState& s) { s.notice = QStringLiteral("failed"); });
}

// On failure the old facts stay and refreshFailed is raised; the next successful read lowers it.
// There is no writable() check, since this only reads, so it also works on a closed session.
QCoro::Task<> AssistCubit::refreshFacts() {
  if (!state_.record || !state_.facts) co_return;
  QPointer<AssistCubit> self(this);
  std::exception_ptr failure;
  std::shared_ptr<const WrapupFacts> facts;
  try {
    facts = std::make_shared<const WrapupFacts>(co_await deps_.readFacts(*state_.record, state_.facts->fa));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) AppLogger::failure(kAssistTag, QStringLiteral("facts not read again"), failure);
  if (!self) co_return;
  update([&](AssistState& s) {
    if (facts) s.facts = facts;
    s.refreshFailed = failure != nullptr;
  });
}

void AssistCubit::toggleHidden() {
  update([](AssistState& s) { s.hidden = !s.hidden; });
}

// May be called again, as the destructor does after the page has closed it. Resetting the watches
// ends their signals, and closed_ makes update() ignore the results of calls still under way.
void AssistCubit::close() {
  if (closed_) return;
  recordWatch_.reset();
  entriesWatch_.reset();
  runsWatch_.reset();
  notesWatch_.reset();
  closed_ = true;
}

}  // namespace qiv
