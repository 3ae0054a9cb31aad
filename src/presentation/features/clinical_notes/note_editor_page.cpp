/*
 * Connects four text controllers, which hold what is typed, with a cubit that expands, drafts and
 * saves; its answers come back as notices, filled sections or the closing of the page. Waiting
 * work runs in coroutines that watch the page through a QPointer, because the page may be
 * destroyed while they are suspended. changed_ ties the parts together: edits, a draft and a
 * starting example set it, and tryLeave reads it to choose between leaving and asking. Buttons and
 * header are created without texts, so relabel has to run once they exist, and again when the
 * language or the patient's name changes.
 */
#include "presentation/features/clinical_notes/note_editor_page.h"

#include "core/errors/app_error_kind.h"
#include "core/utils/app_date.h"
#include "core/utils/detached_task.h"
#include "l10n/app_localizations.h"
#include "presentation/features/clinical_notes/detail_header.h"
#include "presentation/features/clinical_notes/dot_phrase_macros_page.h"
#include "presentation/shared/dictation/dictation_field.h"
#include "presentation/shared/records/patient_title.h"
#include "uikit/components/dialog_end.h"
#include "uikit/components/dialog_look.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/feedback/app_error.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/fields/text_editing_controller.h"
#include "uikit/router/page_back.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qiv {
namespace {

const QString kNoteEditorPageTag = QStringLiteral("NoteEditor");

}  // namespace

// patientId and deps are copied into the cubit rather than moved, because the body below still
// uses both for the route, the dictation targets and the fields.
NoteEditorPage::NoteEditorPage(QString patientId, ClinicalNotesDeps deps, std::optional<ClinicalExample> start,
                               QWidget* parent)
    : QWidget(parent), cubit_(std::make_unique<NoteEditorCubit>(patientId, deps)) {
  const bool persian = fa();
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  header_ = new DetailHeader(QStringLiteral("/patients/") + patientId + QStringLiteral("/notes"));
  header_->setOnBack([this] {
    tryLeave();
    return false;  // tryLeave leaves by itself when it may
  });
  // The handler reads menu_ and more_ through this when it is tapped, so it does not matter that
  // the menu is created only afterwards.
  more_ = new OrvaneButton(OrvaneButton::Variant::text, QString(),
                           [this] { menu_->popup(more_->mapToGlobal(QPoint(0, more_->height()))); });
  menu_ = new QMenu(this);
  menu_->addAction(QString(), this,
                   [this] { startDetached(manageMacros(), kNoteEditorPageTag, QStringLiteral("macros")); });
  header_->addAction(more_);
  root->addWidget(header_);

  auto* scroller = new QScrollArea;
  scroller->setWidgetResizable(true);
  scroller->setFrameShape(QFrame::NoFrame);
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(24, 8, 24, 16);
  column->setSpacing(12);
  auto* tools = new QHBoxLayout;
  prefill_ = new OrvaneButton(
      OrvaneButton::Variant::tonal, QString(),
      [this] { startDetached(prefillFromChart(), kNoteEditorPageTag, QStringLiteral("prefill")); },
      AppIconKind::sparkle);
  expand_ = new OrvaneButton(
      OrvaneButton::Variant::tonal, QString(), [this] { expandPhrases(); }, AppIconKind::repeat);
  tools->addWidget(prefill_, 1);
  tools->addWidget(expand_, 1);
  column->addLayout(tools);

  // Labels and samples of the sections come from the sample note.
  const ClinicalExample sample = ClinicalExamples::note(AppLocalizations::of(this), persian);
  for (int i = 0; i < 4; ++i) {
    texts_[i] = new TextEditingController(QString(), this);
    DictationFieldOptions options;
    options.label = noteSectionLabel(i, persian);
    // The sample may have fewer than four rows; a section without one gets an empty hint.
    options.hint = i < sample.rows.size() ? sample.rows[i].text : QString();
    options.maxLines = 4;
    // Gives each section a dictation target of its own: for patient "p7" and section 2 it is
    // "clinical_note.p7.2".
    options.dictation.target = QStringLiteral("clinical_note.%1.%2").arg(patientId).arg(i);
    options.dictation.purpose = SpeechPurpose::clinical;
    options.dictation.patientId = patientId;
    auto* box = new DictationField(texts_[i], deps.dictation, options);
    fields_[i] = box->field();
    bars_[i] = box->bar();
    if (bars_[i])
      connect(bars_[i], &DictationBar::notice, this, [this](const QString& text) { showAppNotice(this, text); });
    column->addWidget(box);
    // Connected before a starting example is filled in below, so those texts pass through
    // followTexts like typed ones.
    connect(texts_[i], &TextEditingController::changed, this, &NoteEditorPage::followTexts);
  }
  column->addStretch(1);
  scroller->setWidget(body);
  root->addWidget(scroller, 1);

  auto* bottom = new QHBoxLayout;
  bottom->setContentsMargins(24, 8, 24, 16);
  save_ = new PrimaryButton(
      QString(), [this] { startDetached(saveNote(), kNoteEditorPageTag, QStringLiteral("save")); }, AppIconKind::check);
  bottom->addWidget(save_, 1);
  root->addLayout(bottom);

  if (start) {
    // Both limits are needed: rows beyond the fourth have no field, and a shorter example leaves
    // the remaining sections empty.
    for (int i = 0; i < 4 && i < start->rows.size(); ++i) texts_[i]->setText(start->rows[i].text);
    // Set after the texts, since followTexts would leave it false for an example of blank rows.
    // The next edit computes it afresh.
    changed_ = true;
  }
  connect(cubit_.get(), &NoteEditorCubit::stateChanged, this, &NoteEditorPage::render);
  // Names the widgets at once with an empty patient name; readPatientName calls it again when the
  // name is there, so the page does not wait for that read.
  relabel();
  startDetached(readPatientName(), kNoteEditorPageTag, QStringLiteral("patient's name"));
  cubit_->loadMacros();
}

NoteEditorPage::~NoteEditorPage() = default;

bool NoteEditorPage::fa() const { return AppDate::isFa(this); }

void NoteEditorPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LayoutDirectionChange) relabel();
}

QCoro::Task<> NoteEditorPage::readPatientName() {
  QPointer<NoteEditorPage> self(this);
  // A copy of the reader, kept in the coroutine's frame, so the callable outlives the page if that
  // is destroyed during the read.
  const auto read = cubit_->deps().patientName;
  if (!read) co_return;
  const QString name = co_await read(cubit_->patientId());
  if (!self) co_return;
  patientName_ = name;
  relabel();
}

// Safe to repeat, as it only overwrites texts and marks. It dereferences the header, the menu and
// the buttons, so the constructor may call it only after creating them.
void NoteEditorPage::relabel() {
  const bool persian = fa();
  header_->setBackLabel(pickText(persian, u"Back", u"بازگشت"));
  header_->setTitle(titleNaming(pickText(persian, u"New note", u"یادداشت جدید"), patientName_));
  // The window names whose note is written, as the header does.
  setProperty(kShowsOwnTitle, true);
  markPagePatient(this, patientName_);
  // Takes the finished title from the header's label, so it has to follow setTitle or the window
  // would keep the former name.
  setWindowTitle(header_->titleLabel()->text());
  more_->setText(pickText(persian, u"More", u"بیشتر"));
  // Relies on the macros entry being the first action of the menu; an entry inserted before it
  // would receive this text instead.
  menu_->actions().first()->setText(
      pickText(persian, u"Manage dot-phrases", u"مدیریت عبارت‌های میانبر"));
  prefill_->setText(pickText(persian, u"Prefill from chart", u"پیش‌نویس از روی پرونده"));
  expand_->setText(pickText(persian, u"Expand dot-phrases", u"گسترش عبارت‌های میانبر"));
  save_->setText(pickText(persian, u"Save note", u"ذخیره یادداشت"));
}

// Only the busy marks follow the cubit's state. The texts live in the controllers, so a state
// change does not overwrite what is being typed.
void NoteEditorPage::render(const NoteEditorState& state) {
  prefill_->setBusy(state.prefilling);
  save_->setBusy(state.saving);
}

// The index is the section: 0 subjective, 1 objective, 2 assessment, 3 plan, the same order in
// which prefillFromChart lays out its draft.
SoapTexts NoteEditorPage::texts() const {
  return {texts_[0]->text(), texts_[1]->text(), texts_[2]->text(), texts_[3]->text()};
}

void NoteEditorPage::followTexts() {
  const SoapTexts now = texts();
  // Spaces and line breaks alone count as nothing written, and clearing the last section sets the
  // flag back to false, so the page can then be left without a question.
  changed_ = std::any_of(now.begin(), now.end(), [](const QString& t) { return !t.trimmed().isEmpty(); });
}

// Compares the texts before and after expansion and writes back only the sections that differ. If
// none does, the notice explains how to type a phrase instead of reporting success.
void NoteEditorPage::expandPhrases() {
  const bool persian = fa();
  const SoapTexts before = texts();
  const SoapTexts after = cubit_->expand(before, persian);
  bool any = false;
  for (int i = 0; i < 4; ++i) {
    if (after[i] == before[i]) continue;
    texts_[i]->setText(after[i]);
    any = true;
  }
  // The tokens stay left to right inside the Persian sentence.
  showAppNotice(this,
                any ? pickText(persian, u"Dot-phrases expanded", u"عبارت‌های میانبر باز شدند")
                    : pickText(persian, u"Type a dot-phrase like .exam, .bw or .pano, then tap to expand.",
                               u"یک میانبر مانند \u200E.exam\u200E یا \u200E.bw\u200E یا \u200E.pano\u200E "
                               u"بنویسید، سپس برای باز شدن آن بزنید."));
}

QCoro::Task<> NoteEditorPage::prefillFromChart() {
  QPointer<NoteEditorPage> self(this);
  // Fixed before the wait, so the draft and the notice about it share one language even if the
  // page's language changes meanwhile.
  const bool persian = fa();
  const NotePrefillResult result = co_await cubit_->prefill(persian);
  if (!self) co_return;
  using Kind = NotePrefillResult::Kind;
  switch (result.kind) {
    case Kind::ignored: co_return;
    case Kind::unavailable:
      showAppNotice(
          this,
          pickText(
              persian, u"Prefill from the chart is not available on this device yet.",
              u"پیش‌نویس از روی پرونده هنوز روی این دستگاه در دسترس نیست."));
      co_return;
    case Kind::nothing:
      showAppNotice(
          this, pickText(persian, u"Nothing in the chart to prefill yet.",
                         u"هنوز چیزی در پرونده برای پیش‌پرکردن وجود ندارد."));
      co_return;
    case Kind::failed:
      showAppNotice(
          this,
          pickText(
              persian, u"The chart could not be read, so nothing was drafted. Try again.",
              u"پرونده خوانده نشد و پیش‌نویسی ساخته نشد. دوباره تلاش کنید."),
          std::nullopt, OrvaneThemeX::mc(this).danger);
      co_return;
    case Kind::drafted:
    case Kind::partial: break;
  }
  // Reached only with a full or partial draft. Emptiness is tested now, not when the button was
  // tapped, so text typed during the wait is kept: with "pain" in section 0 and the rest blank,
  // only sections 1 to 3 can be filled.
  const SoapTexts draft{result.draft.subjective, result.draft.objective, result.draft.assessment, result.draft.plan};
  for (int i = 0; i < 4; ++i)
    if (texts_[i]->text().trimmed().isEmpty() && !draft[i].isEmpty()) texts_[i]->setText(draft[i]);
  // Holds even if no section took text from the draft, so leaving after a draft asks first until a
  // later edit recomputes the flag.
  changed_ = true;
  if (result.kind == Kind::partial)
    showAppNotice(
        this,
        pickText(
            persian,
            u"Drafted from what could be read of the chart — some records could not be "
            u"loaded. Review before saving.",
            u"از بخش‌های خوانای پرونده پیش‌نویس شد؛ برخی سوابق بارگیری نشد. پیش از ذخیره "
            u"بازبینی کنید."));
  else
    showAppNotice(
        this,
        pickText(persian, u"Drafted from the chart — review before saving.",
                 u"از روی پرونده پیش‌نویس شد؛ پیش از ذخیره بازبینی کنید."));
}

// Reads the four texts once, as the save starts, and sorts the outcome: a note that is empty or
// fails leaves the page open with its text in place.
QCoro::Task<> NoteEditorPage::saveNote() {
  QPointer<NoteEditorPage> self(this);
  const bool persian = fa();
  const NoteSaveResult result = co_await cubit_->save(texts());
  if (!self) co_return;
  switch (result.kind) {
    case NoteSaveResult::Kind::ignored: co_return;
    case NoteSaveResult::Kind::empty:
      showAppNotice(this, pickText(persian, u"This note is empty. Write something before saving.",
                                   u"این یادداشت خالی است. پیش از ذخیره چیزی بنویسید."));
      co_return;
    // Goes to the header directly, past tryLeave, because changed_ is still true here and would
    // raise the discard question for a saved note.
    case NoteSaveResult::Kind::saved: header_->leave(true); co_return;
    case NoteSaveResult::Kind::failed: {
      // An exception_ptr can be told apart by type only by rethrowing it. A refused chart write
      // gets its own wording; the empty catch-all lets other errors fall through to showAppError.
      // A failed result must carry an error, since rethrowing a null pointer is undefined.
      try {
        std::rethrow_exception(result.error);
      } catch (const ChartWriteRefused&) {
        showAppNotice(this, noteWriteFailure(result.error, persian, this));
        co_return;
      } catch (...) {
      }
      showAppError(this, result.error);
      co_return;
    }
  }
}

QCoro::Task<> NoteEditorPage::manageMacros() {
  QPointer<NoteEditorPage> self(this);
  Router* router = RouterView::of(this);
  if (!router || !cubit_->deps().macros) co_return;
  // Taken out of the cubit before the wait, so the page factory needs neither this page nor its
  // cubit. The repository itself has to outlive the pushed page.
  DotPhraseMacroRepository* macros = cubit_->deps().macros;
  co_await router->pushPage([macros] { return new DotPhraseMacrosPage(*macros); });
  // Runs after the macros page has closed, so the next expansion works with the phrases as edited
  // there.
  if (self) cubit_->loadMacros();
}

// The order matters: a running save blocks leaving altogether, an unchanged note leaves at once
// with false, and a changed one asks, unless the question is already open.
void NoteEditorPage::tryLeave() {
  if (cubit_->state().saving) return;
  if (!changed_) {
    header_->leave(false);
    return;
  }
  if (!discard_) startDetached(askDiscard(), kNoteEditorPageTag, QStringLiteral("discard"));
}

QCoro::Task<> NoteEditorPage::askDiscard() {
  QPointer<NoteEditorPage> self(this);
  const bool persian = fa();
  // Its parent is the window, not this page, so either can go while the other remains; hence a
  // guarded pointer for each.
  QPointer<QDialog> dialog = new QDialog(window());
  followPagePatient(dialog, this);
  // Set before the coroutine first suspends, so a second press on back finds the question open and
  // does not start another.
  discard_ = dialog;
  // Passed on by hand because the dialog hangs on the window, whose language and direction may
  // differ from the page's.
  dialog->setLocale(locale());
  dialog->setLayoutDirection(layoutDirection());
  applyDialogLook(dialog);
  auto* column = new QVBoxLayout(dialog);
  column->setContentsMargins(24, 24, 24, 16);
  auto* text = new ThemedLabel(
      pickText(
          persian, u"Discard this note? What you typed will be lost.",
          u"این یادداشت کنار گذاشته شود؟ آنچه نوشته‌اید از دست می‌رود."),
      &OrvaneText::body, &OrvaneColors::inkSoft, dialog);
  text->setWordWrap(true);
  text->setMinimumWidth(320);
  column->addWidget(text);
  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  // The buttons end with 0 to keep and 1 to discard. The raw pointer is enough, as the layout
  // makes them children of the dialog and they are destroyed with it.
  auto* keep = new OrvaneButton(OrvaneButton::Variant::text, pickText(persian, u"Keep editing", u"ادامهٔ ویرایش"),
                                [d = dialog.data()] { d->done(0); });
  keep->setObjectName(QStringLiteral("keep"));
  auto* drop = new OrvaneButton(OrvaneButton::Variant::text, pickText(persian, u"Discard", u"نادیده بگیر"),
                                [d = dialog.data()] { d->done(1); });
  drop->setObjectName(QStringLiteral("discard"));
  actions->addWidget(keep);
  actions->addWidget(drop);
  column->addLayout(actions);
  // open() returns at once, and the coroutine then waits for the answer without a nested event
  // loop.
  dialog->open();
  const int answer = co_await dialogEnd(dialog);
  // The dialog is released before the page is checked, so it is cleaned up even if the page has
  // gone. deleteLater leaves it alive until control returns to the event loop.
  if (dialog) dialog->deleteLater();
  if (!self) co_return;
  // Cleared for either answer, so that after "Keep editing" the next press on back can ask again.
  discard_ = nullptr;
  if (answer == 1) header_->leave(false);
}

}  // namespace qiv
