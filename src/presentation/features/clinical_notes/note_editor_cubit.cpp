/*
 * Holds the state of a note being written and runs its slow work: reading macros, saving, and
 * drafting from the chart. State changes go through emitState(), and the saving and prefilling
 * flags each turn away a second run of their own task. After a wait the coroutines check that the
 * cubit still exists and start from the current state_, because another task may have changed it
 * meanwhile.
 */
#include "presentation/features/clinical_notes/note_editor_cubit.h"

#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "core/utils/new_uuid.h"
#include "data/sync/sync_clock.h"
#include "domain/patients/patient_context_builder.h"
#include "uikit/examples/example_card.h"

#include <QPointer>
#include <QUuid>

namespace qiv {
namespace {

const QString kNoteEditorCubitTag = QStringLiteral("NoteEditor");

}  // namespace

NoteEditorCubit::NoteEditorCubit(QString patientId, ClinicalNotesDeps deps, QObject* parent)
    : QObject(parent), patientId_(std::move(patientId)), deps_(std::move(deps)) {
  noteId_ = deps_.newId ? deps_.newId() : newUuid();
}

NoteEditorCubit::~NoteEditorCubit() = default;

void NoteEditorCubit::emitState(NoteEditorState next) {
  // Listeners hear only of real changes; setting an equal state is silent.
  if (next == state_) return;
  state_ = std::move(next);
  Q_EMIT stateChanged(state_);
}

void NoteEditorCubit::loadMacros() {
  if (deps_.macros) startDetached(readMacros(), kNoteEditorCubitTag, QStringLiteral("load macros"));
}

QCoro::Task<> NoteEditorCubit::readMacros() {
  QPointer<NoteEditorCubit> self(this);
  auto macros = co_await deps_.macros->getAll();
  if (!self) co_return;
  // Copied after the wait, not before, so a save or draft begun meanwhile keeps its flag.
  NoteEditorState next = state_;
  next.macros = std::move(macros);
  emitState(std::move(next));
}

SoapTexts NoteEditorCubit::expand(const SoapTexts& texts, bool fa) const {
  // Until readMacros() has finished, state_.macros is empty and only the built-in phrases expand.
  const PhraseMap phrases = mergeDotPhraseMacros(builtInDotPhrases(fa), state_.macros);
  SoapTexts out;
  for (size_t i = 0; i < texts.size(); ++i) out[i] = DotPhrases::expand(texts[i], phrases);
  return out;
}

QCoro::Task<NoteSaveResult> NoteEditorCubit::save(SoapTexts texts) {
  if (state_.saving) co_return NoteSaveResult{};
  // Trimming comes first, so four sections of blanks count as empty and return before the saving
  // flag is raised.
  for (QString& t : texts) t = t.trimmed();
  if (std::all_of(texts.begin(), texts.end(), [](const QString& t) { return t.isEmpty(); }))
    co_return NoteSaveResult{NoteSaveResult::Kind::empty, {}};
  const ClinicalNote note{.id = noteId_,
                          .patientId = patientId_,
                          .date = SyncClock::now(),
                          .subjective = texts[0],
                          .objective = texts[1],
                          .assessment = texts[2],
                          .plan = texts[3]};
  QPointer<NoteEditorCubit> self(this);
  NoteEditorState busy = state_;
  busy.saving = true;
  emitState(std::move(busy));
  NoteSaveResult result{NoteSaveResult::Kind::saved, {}};
  try {
    co_await deps_.notes.saveNote(note);
  } catch (...) {
    // The error travels in the result instead of being thrown, so the code below still clears the
    // saving flag after a failure.
    result = {NoteSaveResult::Kind::failed, std::current_exception()};
  }
  if (self) {
    NoteEditorState done = state_;
    done.saving = false;
    emitState(std::move(done));
  }
  co_return result;
}

QCoro::Task<NotePrefillResult> NoteEditorCubit::prefill(bool fa) {
  if (state_.prefilling) co_return NotePrefillResult{};
  if (!deps_.context) co_return NotePrefillResult{NotePrefillResult::Kind::unavailable, {}};
  QPointer<NoteEditorCubit> self(this);
  NoteEditorState busy = state_;
  busy.prefilling = true;
  emitState(std::move(busy));
  NotePrefillResult result;
  try {
    // Without a numbering setting, teeth are named in FDI.
    const ToothNumberingSystem numbering = deps_.numbering ? deps_.numbering() : ToothNumberingSystem::fdi;
    const SoapPrefill context = co_await deps_.context->buildSoapPrefill(
        patientId_, fa, [fa, numbering](int fdi) { return ClinicalExamples::tooth(fdi, fa, numbering); });
    // Two questions decide the kind: was anything unread, and is the draft empty? Unread parts
    // with an empty draft give failed, with some text partial; a chart read in full gives nothing
    // or drafted.
    result.draft = buildSoapDraft(context, SoapPrefillLabels::of(fa));
    // A chart that could not be read is never reported as a chart with nothing in it.
    if (!context.unread.isEmpty())
      result.kind = result.draft.isEmpty() ? NotePrefillResult::Kind::failed : NotePrefillResult::Kind::partial;
    else result.kind = result.draft.isEmpty() ? NotePrefillResult::Kind::nothing : NotePrefillResult::Kind::drafted;
  } catch (const std::exception& e) {
    // The result has no field for an error, so the cause is logged here and the caller learns only
    // that drafting failed.
    AppLogger::failure(kNoteEditorCubitTag, QStringLiteral("prefill failed"), e);
    result = {NotePrefillResult::Kind::failed, {}};
  }
  if (self) {
    NoteEditorState done = state_;
    done.prefilling = false;
    emitState(std::move(done));
  }
  co_return result;
}

}  // namespace qiv
