/*
 * Keeps one patient's notes and the member's write rights in a single state value, and supplies
 * the texts the notes pages share. start() opens two independent streams, the watched notes and
 * the scope check. Both copy the current state, change their own fields and pass the copy to
 * emitState(), so neither overwrites what the other has found.
 */
#include "presentation/features/clinical_notes/clinical_notes_cubit.h"

#include "core/errors/app_error_kind.h"
#include "core/utils/app_date.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/detached_task.h"
#include "core/utils/money_context.h"
#include "core/utils/text_helpers.h"
#include "data/session/clinic_session.h"
#include "l10n/app_localizations.h"
#include "uikit/feedback/app_error.h"

#include <QLocale>
#include <QPointer>

namespace qiv {
namespace {

const QString kClinicalNotesCubitTag = QStringLiteral("ClinicalNotes");

}  // namespace

// Null means either that no list was read yet or that the id is not in it; a caller that must tell
// these apart checks notes first. The pointer leads into this state's list and must not be kept
// past the next state.
const ClinicalNote* ClinicalNotesState::note(const QString& id) const {
  if (!notes) return nullptr;
  for (const ClinicalNote& n : *notes)
    if (n.id == id) return &n;
  return nullptr;
}

ClinicalNotesCubit::ClinicalNotesCubit(QString patientId, ClinicalNotesDeps deps, QObject* parent)
    : QObject(parent), patientId_(std::move(patientId)), deps_(std::move(deps)) {
  state_.canWrite = deps_.rights.canWriteCharts();
}

ClinicalNotesCubit::~ClinicalNotesCubit() = default;

void ClinicalNotesCubit::start() {
  if (started_) return;
  started_ = true;
  if (deps_.session) connect(deps_.session, &ClinicSession::revisionChanged, this, [this] { askScope(); });
  askScope();
  watch_ = deps_.notes.watchNotesForPatient(patientId_);
  auto* watch = watch_.get();
  // Called once by hand after connecting, because the watch may already hold a value that no later
  // signal would announce. Until a value exists, notes stays unset.
  auto onNotes = [this, watch] {
    if (!watch->value()) return;
    ClinicalNotesState next = state_;
    next.notes = *watch->value();
    emitState(std::move(next));
  };
  connect(watch, &ValueWatchBase::updated, this, onNotes);
  onNotes();
}

void ClinicalNotesCubit::askScope() {
  // The plain right is published at once, while scopeRefused keeps its previous value until the
  // answer arrives.
  ClinicalNotesState next = state_;
  next.canWrite = deps_.rights.canWriteCharts();
  emitState(std::move(next));
  startDetached(answerScope(++scopeQuestion_), kClinicalNotesCubitTag, QStringLiteral("scope check"));
}

QCoro::Task<> ClinicalNotesCubit::answerScope(int question) {
  QPointer<ClinicalNotesCubit> self(this);
  ChartScope scope = ChartScope::inScope;
  // The scope is looked up only for a member who can write, is narrowed to some dentists and has a
  // patient to ask about; otherwise the answer is inScope without waiting.
  if (deps_.rights.canWriteCharts() && deps_.rights.narrowedByDoctorScope() && !patientId_.isEmpty())
    scope = co_await deps_.rights.scopeOf(patientId_);
  // Only the latest question may change the answer, whatever order answers arrive in.
  if (!self || question != scopeQuestion_) co_return;
  ++scopeAnswers_;
  ClinicalNotesState next = state_;
  next.scopeRefused = scope == ChartScope::outOfScope;
  emitState(std::move(next));
  // Emitted after the state is stored, so a listener reads the settled mayWrite(). It also fires
  // when the answer changed nothing, where stateChanged stays silent.
  Q_EMIT scopeAnswered();
}

void ClinicalNotesCubit::emitState(ClinicalNotesState next) {
  if (next == state_) return;
  state_ = std::move(next);
  Q_EMIT stateChanged(state_);
}

QString ClinicalNotesCubit::summaryOf(const ClinicalNote& note) {
  for (const QString* text : {&note.assessment, &note.subjective, &note.objective, &note.plan})
    if (!text->trimmed().isEmpty()) return text->trimmed();
  return {};
}

QString ClinicalNotesCubit::whenOf(const DateTime& instant, bool fa) {
  const QString day = AppDate::formatAtFor(instant, fa, true);
  const DateTime wall = ClinicClock::wall(instant);
  // Seconds and milliseconds count too: a note at 00:00:30 does get a time, printed from hour and
  // minute alone.
  if (wall.hour() == 0 && wall.minute() == 0 && wall.second() == 0 && wall.millisecond() == 0) return day;
  const QTime time(wall.hour(), wall.minute());
  const QLocale locale = fa ? QLocale(QLocale::Persian, QLocale::Iran) : QLocale(QLocale::English);
  const MoneyContext money(fa);
  return day + money.sep() + money.localDigits(locale.toString(time, QLocale::ShortFormat));
}

QString noteSectionLabel(int section, bool fa) {
  switch (section) {
    case 0: return pick(fa, u"Subjective", u"شرح حال (S)");
    case 1: return pick(fa, u"Objective", u"معاینه (O)");
    case 2: return pick(fa, u"Assessment", u"ارزیابی (A)");
    default: return pick(fa, u"Plan", u"طرح درمان (P)");
  }
}

QString notesReadOnlyText(bool scopeRefused, bool fa) {
  if (scopeRefused)
    return pick(fa, u"View only: this patient isn't one of your providers' patients.",
                u"فقط مشاهده: این بیمار از بیماران درمانگرانِ شما نیست.");
  return pick(
      fa, u"You can read these notes, but not write or delete them.",
      u"این یادداشت‌ها را می‌توانید بخوانید، اما اجازهٔ نوشتن یا حذف آن‌ها را ندارید.");
}

// The error must hold an exception, as rethrowing a null pointer is undefined. It is rethrown only
// to sort it by type; other exceptions are swallowed here and get the general message below.
QString noteWriteFailure(const std::exception_ptr& error, bool fa, QWidget* context) {
  try {
    std::rethrow_exception(error);
  } catch (const DoctorScopeRefused&) {
    return notesReadOnlyText(true, fa);
  } catch (const ChartWriteRefused&) {
    return notesReadOnlyText(false, fa);
  } catch (...) {
  }
  return appErrorMessage(AppLocalizations::of(context), error);
}

}  // namespace qiv
