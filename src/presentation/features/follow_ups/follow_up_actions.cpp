/*
 * Runs what staff do with a follow-up as coroutines: ask in a dialog, write to the follow-up store
 * or the call log, then show a notice. The widget and this object can be destroyed during a
 * co_await, so code that needs them after a wait holds them in QPointers and tests them first.
 * write(), finish() and logOutcome() mark the follow-up's id in busy_ through begin() and free it
 * through a BusyScope, so a second one on the same id ends at once. Their work goes through run(),
 * which turns a thrown error into a message and false.
 */
#include "presentation/features/follow_ups/follow_up_actions.h"

#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/detached_task.h"
#include "core/utils/new_uuid.h"
#include "core/utils/text_helpers.h"
#include "data/follow_ups/offline_follow_up_repository.h"
#include "data/sync/sync_clock.h"
#include "domain/entities/clinical_entry.h"
#include "domain/entities/patient.h"
#include "domain/follow_ups/follow_up_catalog.h"
#include "domain/messaging/communication_log_repository.h"
#include "domain/wrapup/visit_wrapup_repository.h"
#include "domain/wrapup/wrapup_ids.h"
#include "l10n/app_localizations.h"
#include "presentation/features/calendar/booking_date_picker.h"
#include "presentation/features/calendar/booking_patient_picker.h"
#include "presentation/features/follow_ups/follow_up_dialogs.h"
#include "presentation/features/follow_ups/follow_up_texts.h"
#include "uikit/feedback/app_error.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/router/quick_actions.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"

#include <QApplication>
#include <QClipboard>
#include <QUuid>

namespace qiv {

namespace {

const QString kFollowUpActionsTag = QStringLiteral("FollowUps");

// A null widget gives false, so pick() then falls to the English text.
bool faOf(const QWidget* context) { return context && AppDate::isFa(context); }

// An empty id counts as no patient, the same as an absent one. Callers test this before they
// dereference patientId.
bool hasPatient(const FollowUp& f) { return f.patientId && !f.patientId->isEmpty(); }

// The name the list knows the follow-up's patient by; empty when it knows none.
QString followUpPatientName(const FollowUp& f, const FollowUpListData& data) {
  return hasPatient(f) ? data.patients.value(*f.patientId).name : QString();
}

// Frees a busy follow-up when the action ends, however it ends.
class BusyScope {
 public:
  // Meant to be a local of a coroutine: its destructor runs at every co_return, on an exception,
  // and when a suspended frame is destroyed.
  BusyScope(std::function<void()> end) : end_(std::move(end)) {}
  ~BusyScope() {
    // An empty function is skipped, since calling one throws, and a throw out of a destructor ends
    // the program.
    if (end_) end_();
  }
  // A copy would run end_ twice and could free a follow-up that a later action has since taken.
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  std::function<void()> end_;
};

// The one wrapper of every write: an error is shown once; `done` shows when
// the work ended and the screen is still there.
QCoro::Task<bool> run(QPointer<QWidget> context, std::function<QCoro::Task<>()> work,
                      std::optional<QString> done = std::nullopt, std::optional<NoticeAction> action = std::nullopt) {
  std::exception_ptr failure;
  try {
    // `work` is a by-value parameter and so lives in this coroutine's frame during the wait. The
    // locals its lambda captures by reference stay alive because callers co_await run() and keep
    // their own frames.
    co_await work();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // With the screen gone the error isn't shown, but the caller still learns of it from the
    // false.
    if (context) showAppError(context, failure);
    co_return false;
  }
  if (done && context) showAppNotice(context, *done, action);
  co_return true;
}

}  // namespace

FollowUpActions::FollowUpActions(FollowUpActionDeps deps, QObject* parent) : QObject(parent), deps_(std::move(deps)) {}

// An unset callback means no: the member may not contact patients.
bool FollowUpActions::mayContact() const { return deps_.mayContact && deps_.mayContact(); }

// The test and the insert have no wait between them, so of two actions started on one id just the
// first gets true. Whoever gets true must see that end() is called.
bool FollowUpActions::begin(const QString& id) {
  if (busy_.contains(id)) return false;
  busy_.insert(id);
  Q_EMIT busyChanged(id);
  return true;
}

void FollowUpActions::end(const QString& id) {
  // remove() is false for an id that wasn't busy, so busyChanged is sent only on a real change.
  if (busy_.remove(id)) Q_EMIT busyChanged(id);
}

QCoro::Task<std::optional<FollowUp>> FollowUpActions::add(QWidget* where, std::optional<QString> patientId,
                                                          std::optional<QString> providerId) {
  QPointer<QWidget> context(where);
  QPointer<FollowUpActions> self(this);
  QString name;
  if (!patientId) {
    QList<Patient> offered;
    if (deps_.patients) {
      const QList<Patient> all = co_await deps_.patients();
      for (const Patient& p : all)
        if (PatientStatus::inWorkingSet(p.status)) offered.append(p);
    }
    // `self` has to be tested before deps_ or any other member is read again, because the object
    // may have gone during the read.
    if (!context || !self) co_return std::nullopt;
    patientId = co_await BookingPatientSheet::pick(context, offered, std::nullopt, std::nullopt, std::nullopt);
    if (!context || !self || !patientId) co_return std::nullopt;
    for (const Patient& p : offered)
      if (p.id == *patientId) name = p.fullName().trimmed();
  } else if (deps_.patientName) {
    try {
      name = co_await deps_.patientName(*patientId);
    } catch (const std::exception& e) {
      // The dialog then opens without the name; the follow-up is still the patient's.
      AppLogger::failure(kFollowUpActionsTag, QStringLiteral("patient's name unread"), e);
    }
    if (!context || !self) co_return std::nullopt;
  }
  // The dialog is handed a day 14 days after the clinic's today: on 3 March that is 17 March.
  // Nothing is written unless it returns a draft.
  const auto draft = co_await askManualFollowUp(context, addDays(ClinicClock::today(), 14), name);
  if (!context || !self || !draft) co_return std::nullopt;
  const bool fa = faOf(context);
  // Without a userId callback the follow-up is made with no assignee, even when the draft says the
  // member handles it.
  std::optional<QString> assignee = draft->handledByMe && deps_.userId ? deps_.userId() : std::nullopt;
  std::optional<FollowUp> made;
  // The pointer is copied out of deps_, so the lambda below doesn't reach through `this` once the
  // write is under way.
  OfflineFollowUpRepository* store = deps_.followUps;
  const bool ok = co_await run(
      context,
      [&]() -> QCoro::Task<> {
        made = co_await store->addManual(draft->due, draft->note, patientId, providerId,
                                         ManualFollowUpOptions{.assigneeId = assignee});
      },
      pick(fa, u"Follow-up added", u"پیگیری اضافه شد"));
  if (!ok) co_return std::nullopt;
  co_return made;
}

void FollowUpActions::open(QWidget* context, const FollowUp& followUp) {
  Router* router = context ? RouterView::of(context) : nullptr;
  if (!router) return;
  // A follow-up of patient p7 goes to /patients/p7, one without a patient to /schedule.
  const QString path =
      hasPatient(followUp) ? QStringLiteral("/patients/") + *followUp.patientId : QStringLiteral("/schedule");
  startDetached(router->push(path), kFollowUpActionsTag, QStringLiteral("open a follow-up"));
}

// The cheap tests on the follow-up come first. openBetweenVisits must be set as well, because
// recordResult() does nothing without it.
bool FollowUpActions::mayRecordResult(const FollowUp& f) const {
  if (f.kind != u"manual" || f.isTerminal() || !hasPatient(f)) return false;
  if (!deps_.openBetweenVisits || !deps_.mayRecordResult) return false;
  return deps_.mayRecordResult(f);
}

QCoro::Task<> FollowUpActions::recordResult(QWidget* where, FollowUp followUp) {
  QPointer<QWidget> context(where);
  QPointer<FollowUpActions> self(this);
  if (!hasPatient(followUp) || !deps_.openBetweenVisits) co_return;
  const QString patientId = *followUp.patientId;
  // With no callback there is no scope limit, and the wait is skipped. The check stands before
  // sourceProblems(), so the records of a patient out of scope aren't read for this.
  if (deps_.clinicallyOutOfScope && co_await deps_.clinicallyOutOfScope(patientId)) {
    if (context)
      showAppNotice(context, pick(faOf(context), u"View only: this patient isn't one of your providers' patients.",
                                  u"فقط مشاهده: این بیمار از بیماران درمانگرانِ شما نیست."));
    co_return;
  }
  // sourceProblems() is static and gets the repository as an argument, so it can run on after this
  // object has gone. A null repository gives an empty list.
  QList<DraftProblem> problems = co_await sourceProblems(self ? deps_.wrapups : nullptr, followUp);
  if (!context || !self) co_return;
  // The result's record is the follow-up's own: signing it finishes the
  // follow-up, and a second press opens the same draft.
  const QString recordId = resultRecordIdFor(followUp.id, followUp.epoch);
  // Copied, so the function stays valid while the wrap-up is open even if this object and its
  // deps_ go.
  const auto open = deps_.openBetweenVisits;
  co_await run(context, [&]() -> QCoro::Task<> {
    co_await open(context, patientId, followUp.note.trimmed(), std::move(problems), recordId);
  });
}

// Goes from sourceId to the entry with that id in the patient's records, and from its problemId to
// the problem. With sourceId e5, an entry e5 in the second record and problemId p2, the result is
// the single problem p2, or an empty list if p2 is resolved.
QCoro::Task<QList<DraftProblem>> FollowUpActions::sourceProblems(VisitWrapupRepository* wrapups, FollowUp f) {
  if (!wrapups || !f.sourceId || f.sourceId->isEmpty() || !hasPatient(f)) co_return QList<DraftProblem>{};
  try {
    for (const VisitRecord& record : co_await wrapups->recordsForPatient(*f.patientId)) {
      const QList<ClinicalEntry> entries = co_await wrapups->entriesFor(record.id);
      const auto entry =
          std::find_if(entries.begin(), entries.end(), [&f](const ClinicalEntry& e) { return e.id == *f.sourceId; });
      // Further records are read only until the entry turns up; after that every path below
      // returns.
      if (entry == entries.end()) continue;
      if (!entry->problemId || entry->problemId->isEmpty()) co_return QList<DraftProblem>{};
      for (const ClinicalProblem& p : co_await wrapups->problemsFor(*f.patientId)) {
        if (p.id != *entry->problemId) continue;
        if (p.status == ProblemStatus::resolved) co_return QList<DraftProblem>{};
        DraftProblem draft;
        draft.id = p.id;
        draft.match = p.id;
        draft.title = p.title;
        draft.status = p.status;
        draft.subject = p.subject;
        co_return QList<DraftProblem>{draft};
      }
      // The entry names a problem that isn't in the patient's list, so there is nothing to offer.
      co_return QList<DraftProblem>{};
    }
  } catch (const std::exception& e) {
    // The wrap-up then starts without problems.
    AppLogger::info(kFollowUpActionsTag, QStringLiteral("source problems (ignored): ") + QString::fromUtf8(e.what()));
  }
  co_return QList<DraftProblem>{};
}

QCoro::Task<> FollowUpActions::logOutcome(QWidget* where, FollowUp f, FollowUpListData data) {
  QPointer<QWidget> context(where);
  QPointer<FollowUpActions> self(this);
  if (!tryFromCode<FollowUpKind>(f.kind) || !hasPatient(f)) co_return;
  const QList<CallOutcome> outcomes = callOutcomesFor(f.kind);
  // begin() comes last in the condition: had it run before the test for outcomes, an early return
  // would leave the id busy with no BusyScope to free it. The follow-up is busy from here on, also
  // while the dialog is open.
  if (outcomes.isEmpty() || !begin(f.id)) co_return;
  BusyScope scope([self, id = f.id] {
    if (self) self->end(id);
  });
  const auto call = co_await askLoggedCall(context, outcomes, ClinicClock::today(), followUpPatientName(f, data));
  if (!context || !self || !call) co_return;
  const CallEffect effect = FollowUpListRules::callEffect(call->outcome, f.kind);
  // An outcome that puts the follow-up off needs a day to call back. Without one nothing is
  // written, not even the call.
  if (effect.snooze && !call->callBackDay) co_return;
  const bool fa = faOf(context);
  CommunicationEntry entry;
  entry.id = newUuid();
  entry.patientId = *f.patientId;
  entry.channel = QStringLiteral("call");
  entry.body = call->note.trimmed();
  entry.status = QStringLiteral("sent");
  entry.sentAt = SyncClock::now();
  entry.followUpId = f.id;
  entry.epoch = f.epoch;
  entry.direction = QStringLiteral("out");
  // Stored as its code, which the card reads back with tryFromCode<CallOutcome>() to label the
  // contact.
  entry.outcome = code(call->outcome);
  OfflineFollowUpRepository* store = deps_.followUps;
  CommunicationLogRepository* log = deps_.log;
  const std::optional<QString> member = effect.urgent ? data.memberForProvider(f.providerId) : std::nullopt;
  co_await run(
      context,
      [&]() -> QCoro::Task<> {
        // The call is logged first and a throw skips the steps after it, so the follow-up isn't
        // finished, put off or marked urgent for a call that failed to be logged.
        co_await log->log(entry);
        if (effect.status) co_await store->finish(f.id, *effect.status, effect.closedReason);
        if (effect.snooze) co_await store->snooze(f.id, call->callBackDay);
        if (effect.urgent) co_await store->markUrgent(f.id, member);
      },
      effect.urgent ? pick(fa, u"Marked urgent for the doctor", u"برای درمانگر فوری شد")
                    : pick(fa, u"Call logged", u"تماس ثبت شد"));
}

QCoro::Task<bool> FollowUpActions::book(QWidget* context, FollowUp f) {
  if (!hasPatient(f)) co_return false;
  BookingPrefill prefill;
  prefill.patientId = f.patientId;
  // For a treatment the source id is passed on as the plan, and a reason of {"nextVisit": 3}
  // prefills visit number 3. A reason that isn't an object, or has no usable number, leaves it
  // unset. Kinds not named here, such as missed, keep the prefill's default appointment kind.
  if (f.kind == u"treatment") {
    prefill.kind = AppointmentKind::treatment;
    prefill.planId = f.sourceId;
    if (f.reason.is_object() && f.reason.contains("nextVisit"))
      if (const auto n = jsonNumberAsInt(f.reason["nextVisit"])) prefill.visitNumber = int(*n);
  } else if (f.kind == u"recall") {
    prefill.kind = AppointmentKind::recall;
  } else if (f.kind == u"post_op") {
    prefill.kind = AppointmentKind::postOp;
  }
  QPointer<FollowUpActions> self(this);
  const bool booked = co_await QuickActions::book(context, prefill);
  // The visit booked answers the missed one: the card goes at once, not when
  // the follow-up rules next look at the schedule (they find it done too).
  if (booked && self && f.kind == u"missed" && deps_.followUps) {
    try {
      // A failure here goes to the log only, and the result stays true because the visit itself
      // was booked.
      co_await deps_.followUps->finish(f.id, QStringLiteral("done"), std::nullopt);
    } catch (const std::exception& e) {
      AppLogger::failure(kFollowUpActionsTag, QStringLiteral("missed visit left open after a booking"), e);
    }
  }
  co_return booked;
}

void FollowUpActions::call(QWidget* context, const std::optional<QString>& phone) {
  // An absent number and one of spaces alone both end up empty, and the clipboard is then left as
  // it was.
  const QString number = phone.value_or(QString()).trimmed();
  const bool fa = faOf(context);
  if (number.isEmpty()) {
    if (context) showAppNotice(context, pick(fa, u"No phone number on file", u"شماره تلفنی ثبت نشده است"));
    return;
  }
  QApplication::clipboard()->setText(number);
  if (context) showAppNotice(context, pick(fa, u"Number copied", u"شماره کپی شد"));
}

QCoro::Task<> FollowUpActions::write(QPointer<QWidget> context, QString id,
                                     std::function<QCoro::Task<>(OfflineFollowUpRepository&)> work,
                                     std::optional<QString> doneText) {
  // `work` isn't called for a busy follow-up, and no notice appears. note(), assign() and snooze()
  // ask their questions before they get here, so the id is busy for the write alone.
  if (!begin(id)) co_return;
  QPointer<FollowUpActions> self(this);
  BusyScope scope([self, id] {
    if (self) self->end(id);
  });
  OfflineFollowUpRepository* store = deps_.followUps;
  co_await run(
      context, [&]() -> QCoro::Task<> { co_await work(*store); }, doneText);
}

QCoro::Task<> FollowUpActions::undo(QWidget* where, FollowUp f) {
  QPointer<QWidget> context(where);
  // The lambda isn't a coroutine; it hands back the store's task. Its captured id lives in `work`,
  // which write() keeps in its frame until that task ends. The other callers of write() follow the
  // same pattern.
  co_await write(
      context, f.id, [id = f.id](OfflineFollowUpRepository& store) { return store.reopen(id); },
      pick(faOf(context), u"Follow-up open again", u"پیگیری دوباره باز شد"));
}

QCoro::Task<> FollowUpActions::remove(QWidget* where, FollowUp f) {
  QPointer<QWidget> context(where);
  // No done text is passed, so a deletion that works is silent, while a failed one is still
  // reported by run().
  co_await write(context, f.id, [id = f.id](OfflineFollowUpRepository& store) { return store.deleteManual(id); });
}

QCoro::Task<> FollowUpActions::done(QWidget* context, FollowUp f) {
  co_await finish(context, std::move(f), QStringLiteral("done"), std::nullopt);
}

QCoro::Task<> FollowUpActions::close(QWidget* where, FollowUp f) {
  QPointer<QWidget> context(where);
  QPointer<FollowUpActions> self(this);
  const auto reason = co_await askCloseReason(context);
  if (!context || !self || !reason) co_return;
  co_await finish(context, std::move(f), QStringLiteral("closed"), reason);
}

// Shared by done() and close(). It repeats the busy steps of write(), which has no way to pass a
// notice action such as the Undo below.
QCoro::Task<> FollowUpActions::finish(QWidget* where, FollowUp f, QString status, std::optional<QString> reason) {
  QPointer<QWidget> context(where);
  if (!context || !begin(f.id)) co_return;
  QPointer<FollowUpActions> self(this);
  BusyScope scope([self, id = f.id] {
    if (self) self->end(id);
  });
  // The window keeps the notice and its Undo after the card has gone.
  QPointer<QWidget> host(context->window());
  const bool fa = faOf(context);
  OfflineFollowUpRepository* store = deps_.followUps;
  // The Undo can be pressed long after this coroutine, the card and this object have gone, so it
  // captures by value and leaves `this` out. The store has to outlive the notice.
  NoticeAction undo{
      pick(fa, u"Undo", u"برگرداندن"), [store, host, fa, id = f.id] {
        // The inner coroutine captures nothing and takes all it needs as parameters. Parameters
        // are copied into the coroutine's frame, while captures would die with the lambda object,
        // which goes when the press handler returns.
        auto reopen = [](OfflineFollowUpRepository* s, QPointer<QWidget> h, bool isFa,
                         QString followUpId) -> QCoro::Task<> {
          std::exception_ptr failure;
          try {
            co_await s->reopen(followUpId);
          } catch (...) {
            failure = std::current_exception();
          }
          // The message uses the language noted when the follow-up was finished, so the card isn't
          // needed for it. If the window has gone too, the error is dropped.
          if (failure && h)
            showAppNotice(h, appErrorMessage(
                                 lookupAppLocalizations(QLocale(isFa ? QLocale::Persian : QLocale::English)), failure));
        };
        startDetached(reopen(store, host, fa, id), kFollowUpActionsTag, QStringLiteral("undo a finish"));
      }};
  co_await run(
      context, [&]() -> QCoro::Task<> { co_await store->finish(f.id, status, reason); },
      pick(fa, u"Follow-up finished", u"پیگیری تمام شد"), undo);
}

QCoro::Task<> FollowUpActions::claim(QWidget* where, FollowUp f, bool release) {
  QPointer<QWidget> context(where);
  co_await write(context, f.id,
                 [id = f.id, release](OfflineFollowUpRepository& store) { return store.claim(id, release); });
}

QCoro::Task<> FollowUpActions::note(QWidget* where, FollowUp f) {
  QPointer<QWidget> context(where);
  QPointer<FollowUpActions> self(this);
  const bool fa = faOf(context);
  const auto text = co_await askFollowUpNote(
      context, pick(fa, u"Note", u"یادداشت"),
      pick(fa, u"Only the team sees this", u"فقط کارکنان مطب این را می‌بینند"), f.note);
  // A cancelled dialog gives no value and stops here. An emptied text is a value and is written
  // like any other.
  if (!context || !self || !text) co_return;
  co_await write(context, f.id,
                 [id = f.id, t = *text](OfflineFollowUpRepository& store) { return store.setNote(id, t); });
}

QCoro::Task<> FollowUpActions::assign(QWidget* where, FollowUp f, QList<FollowUpTeamMember> members) {
  QPointer<QWidget> context(where);
  QPointer<FollowUpActions> self(this);
  const auto who = co_await askAssignee(context, f, members, deps_.userId ? deps_.userId() : std::nullopt);
  if (!context || !self || !who) co_return;
  const std::optional<QString> role = who->role ? std::optional<QString>(code(*who->role)) : std::nullopt;
  co_await write(context, f.id, [id = f.id, user = who->userId, role](OfflineFollowUpRepository& store) {
    return store.assign(id, user, role);
  });
}

QCoro::Task<> FollowUpActions::snooze(QWidget* where, FollowUp f, FollowUpListData data) {
  QPointer<QWidget> context(where);
  QPointer<FollowUpActions> self(this);
  // Read once, so the dialog and the day worked out below share one base even if midnight passes
  // while the dialog is open.
  const DateTime today = ClinicClock::today();
  const auto choice = co_await askSnooze(context, f, today, followUpPatientName(f, data));
  if (!context || !self || !choice) co_return;
  std::optional<DateTime> until;
  if (*choice == SnoozeChoice::pick) {
    until = co_await pickAppointmentDate(context, addDays(today, 1));
    if (!context || !self || !until) co_return;
  } else if (const auto days = snoozeDays(*choice)) {
    // A choice of 7 days made on 3 March gives 10 March. A choice without a day count leaves
    // `until` empty, and the store is given that empty value.
    until = addDays(today, *days);
  }
  co_await write(context, f.id,
                 [id = f.id, until](OfflineFollowUpRepository& store) { return store.snooze(id, until); });
}

}  // namespace qiv
