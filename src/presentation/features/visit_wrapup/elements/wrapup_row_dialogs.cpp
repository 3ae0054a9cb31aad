/*
 * Runs the dialogs that add a row to a visit wrap-up or amend one that is signed. One dialog class
 * serves them all: a Spec says which fields it shows, and refresh adapts them to the chosen kind.
 * Each operation opens the dialog, waits for it in a coroutine, copies the answers out, lets the
 * dialog go and then calls the cubit, for picked work by way of a picker. The screen, the cubit
 * and the dialog can disappear during a wait, so they are held in QPointers and tested again
 * afterwards.
 */
#include "presentation/features/visit_wrapup/elements/wrapup_row_dialogs.h"

#include "core/utils/app_date.h"
#include "core/utils/digits.h"
#include "core/utils/text_helpers.h"
#include "data/session/clinic_config.h"
#include "domain/entities/prescription.h"
#include "domain/plans/picked_procedure.h"
#include "domain/wrapup/signed_record_rules.h"
#include "domain/wrapup/signing_plan.h"
#include "domain/wrapup/visit_wrapup_state.h"
#include "domain/wrapup/wrapup_rx_line.h"
#include "presentation/features/visit_wrapup/cubit/visit_wrapup_cubit.h"
#include "presentation/features/visit_wrapup/elements/wrapup_labels.h"
#include "presentation/features/visit_wrapup/elements/wrapup_screen.h"
#include "presentation/shared/dictation/dictation_field.h"
#include "presentation/shared/records/patient_title.h"
#include "uikit/components/dialog_end.h"
#include "uikit/components/dialog_look.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/question_dialog.h"
#include "uikit/components/themed_label.h"
#include "uikit/fields/text_editing_controller.h"
#include "uikit/theme/glass_sheet.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QPointer>

namespace qiv {

namespace {

// The row dialog built last. The pointer clears itself when that dialog is destroyed, so
// openRowDialog never returns a dangling one.
QPointer<WrapupRowDialog> g_open;

// These names become part of the dictation target that addRowDialog builds, so changing one
// changes the target of that section.
QString sectionName(EntrySection section) {
  switch (section) {
    case EntrySection::entry: return QStringLiteral("entry");
    case EntrySection::steps: return QStringLiteral("steps");
    case EntrySection::asks: return QStringLiteral("asks");
    case EntrySection::care: return QStringLiteral("care");
    case EntrySection::followUps: return QStringLiteral("followUps");
  }
  return QStringLiteral("entry");
}

// The size policy keeps the box from growing to its longest item, so a long problem title does not
// widen the dialog.
QComboBox* choiceBox(QWidget* parent, const QString& name) {
  auto* box = new QComboBox(parent);
  box->setObjectName(name);
  box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  return box;
}

void addProgressItems(QComboBox* box, bool fa) {
  for (const QString& code : kProgressCodes) box->addItem(progressLabel(code, fa), code);
}

// Opens the dialog and answers whether its filled button closed it; the
// dialog stays for the caller to read, and goes later.
QCoro::Task<bool> accepted(QPointer<WrapupRowDialog> dialog) {
  // open() returns at once and the event loop runs on, which is why the dialog may be gone by the
  // time the wait ends.
  dialog->open();
  const int result = co_await dialogEnd(dialog);
  // True also promises that the dialog still exists, so callers read it without another test.
  // After false it may be null, hence their check before deleteLater.
  co_return dialog&& result == QDialog::Accepted;
}

}  // namespace

// Zero and negative days mean that no time was given. In English 1 gives "in 1 day" and 7 gives
// "in 7 days"; Persian has one form for every number and uses Persian digits.
QString dueDaysLabel(int days, bool fa) {
  if (days <= 0) return pick(fa, "No time said", u"بی زمان");
  if (fa) return faDigits(QString::number(days)) + QStringLiteral(" روز دیگر");
  return days == 1 ? QStringLiteral("in 1 day") : QStringLiteral("in %1 days").arg(days);
}

// Builds just the fields that the spec asks for; the others stay null, and the getters answer for
// a missing field with a default. The state is read here once, for the list of problems, so a
// later change of the record does not reach an open dialog.
WrapupRowDialog::WrapupRowDialog(Spec spec, const VisitWrapupState& state, const WrapupScreenDeps& deps,
                                 QWidget* context)
    : QDialog(context->window()), spec_(std::move(spec)), fa_(AppDate::isFa(context)) {
  followPagePatient(this, context);
  g_open = this;
  setObjectName(spec_.objectName);
  applyDialogLook(this);
  followScreen(this, context);
  setWindowTitle(spec_.title);
  setMinimumWidth(460);
  auto* col = new QVBoxLayout(this);
  col->setSpacing(10);
  if (!spec_.title.isEmpty()) {
    auto* head = new ThemedLabel(spec_.title, &OrvaneText::title, &OrvaneColors::ink, this);
    head->setObjectName(QStringLiteral("dialogTitle"));
    col->addWidget(head);
  }
  // With one kind or none there is nothing to choose, and kind() answers with the kind of the
  // spec.
  if (spec_.kinds.size() > 1) {
    kindBox_ = choiceBox(this, QStringLiteral("wrapupRow:kind"));
    for (const QString& kind : spec_.kinds) kindBox_->addItem(kindLabel(kind, fa_), kind);
    // indexOf gives -1 for a kind that is not in the list; max turns that into the first item.
    kindBox_->setCurrentIndex(std::max(0, int(spec_.kinds.indexOf(spec_.kind))));
    // Connected after the items and the index are set, because both emit this signal and refresh
    // needs the text field and the save button, which do not exist yet.
    connect(kindBox_, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    col->addWidget(kindBox_);
  }
  controller_ = new TextEditingController(spec_.text, this);
  DictationFieldOptions options;
  options.hint = spec_.hint;
  options.maxLength = int(spec_.limit);
  options.maxLines = spec_.maxLines;
  options.dictation.target = spec_.target;
  options.dictation.purpose = SpeechPurpose::clinical;
  options.dictation.patientId = spec_.patientId;
  // An empty target means that the field gets no dictation; the text can still be typed.
  box_ = new DictationField(controller_, spec_.target.isEmpty() ? nullptr : deps.dictation, options, this);
  box_->setObjectName(QStringLiteral("wrapupRow:text"));
  col->addWidget(box_);
  connect(controller_, &TextEditingController::changed, this, [this] { refresh(); });
  // The note takes the place of the text field for kinds that are picked from a list, so it is
  // made only when the spec allows such a kind.
  if (spec_.pickedWork || spec_.pickedTreatment || spec_.pickedDrugs) {
    workNote_ = new ThemedLabel(QString(), &OrvaneText::body, &OrvaneColors::inkMuted, this);
    workNote_->setObjectName(QStringLiteral("wrapupRow:workNote"));
    workNote_->setWordWrap(true);
    col->addWidget(workNote_);
  }
  if (spec_.progress) {
    progressBox_ = choiceBox(this, QStringLiteral("wrapupRow:progress"));
    progressBox_->setPlaceholderText(progressLabel(QStringLiteral("done"), fa_));
    addProgressItems(progressBox_, fa_);
    // An empty or unknown code gives index -1: the box then shows its placeholder, which reads
    // "Done", while its current data stays empty.
    progressBox_->setCurrentIndex(int(kProgressCodes.indexOf(spec_.progressValue)));
    col->addWidget(progressBox_);
  }
  const QList<DraftProblem> problems = state.record ? state.record->problems : QList<DraftProblem>{};
  // A record without problems gets no box at all, and problemId() then answers nullopt even if the
  // spec named a problem.
  if (spec_.problems && !problems.isEmpty()) {
    problemBox_ = choiceBox(this, QStringLiteral("wrapupRow:problem"));
    problemBox_->setPlaceholderText(pick(fa_, "No problem", u"بی مسئله"));
    // The empty id of this first item is what problemId() turns into nullopt.
    problemBox_->addItem(pick(fa_, "No problem", u"بی مسئله"), QString());
    int current = 0;
    for (const DraftProblem& problem : problems) {
      problemBox_->addItem(problem.title.trimmed().isEmpty() ? pick(fa_, "Problem", u"مسئله") : problem.title,
                           problem.id);
      // The item was just added, so its index is count() - 1: for the second problem the box holds
      // three items and the index is 2. An id that matches no problem leaves the choice at "No
      // problem".
      if (spec_.problemId && *spec_.problemId == problem.id) current = problemBox_->count() - 1;
    }
    problemBox_->setCurrentIndex(current);
    col->addWidget(problemBox_);
  }
  if (spec_.dueDays) {
    daysBox_ = choiceBox(this, QStringLiteral("wrapupRow:days"));
    for (int days : kDueDayChoices) daysBox_->addItem(dueDaysLabel(days, fa_), days);
    col->addWidget(daysBox_);
  }
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = new OrvaneButton(OrvaneButton::Variant::text, pick(fa_, u"Cancel", u"انصراف"), [this] { reject(); });
  cancel->setObjectName(QStringLiteral("wrapupRow:cancel"));
  buttons->addWidget(cancel);
  save_ = new PrimaryButton(QString(), [this] { accept(); });
  save_->setObjectName(QStringLiteral("wrapupRow:save"));
  buttons->addWidget(save_);
  col->addLayout(buttons);
  // Has to come after all fields are built: it uses the text field and the save button, and it
  // gives that button its label.
  refresh();
  box_->setFocus();
}

QString WrapupRowDialog::kind() const { return kindBox_ ? kindBox_->currentData().toString() : spec_.kind; }

std::optional<QString> WrapupRowDialog::problemId() const {
  if (!problemBox_) return std::nullopt;
  const QString id = problemBox_->currentData().toString();
  if (id.isEmpty()) return std::nullopt;
  return id;
}

// Without the box the answer is 0, which dueDaysLabel words as no time said.
int WrapupRowDialog::inDays() const { return daysBox_ ? daysBox_->currentData().toInt() : 0; }

QString WrapupRowDialog::progress() const {
  return progressBox_ && progressBox_->isVisible() ? progressBox_->currentData().toString() : QString();
}

QString WrapupRowDialog::text() const { return controller_->text(); }

// Says whether the chosen kind is written as text. A kind is picked from a list instead only when
// the spec turns that on, so a prescription is typed as text when pickedDrugs is off. refresh and
// addRowDialog both rely on this one answer.
bool WrapupRowDialog::takesText() const {
  return !(spec_.pickedWork && kind() == u"procedure") && !(spec_.pickedTreatment && kind() == u"treatment") &&
         !(spec_.pickedDrugs && kind() == u"prescription");
}

// Brings the fields in line with the chosen kind; it runs on each change of kind or text.
// Switching to a picked kind hides the text field but keeps its text, which comes back with a
// written kind and which addRowDialog passes on as the start of the drug search.
void WrapupRowDialog::refresh() {
  const bool work = !takesText();
  const bool drug = kind() == u"prescription";
  box_->setVisible(!work);
  if (workNote_) {
    workNote_->setVisible(work);
    workNote_->setText(
        spec_.pickedTreatment
            ? pick(
                  fa_, "The treatment is picked from the price list, with its tooth and fee.",
                  u"درمان از فهرست تعرفه‌ها انتخاب می‌شود، با دندان و تعرفه‌اش.")
        : drug
            ? pick(
                  fa_, "The medicine is picked from the drug list, with its strength, dose, frequency and course.",
                  u"دارو از فهرست داروها انتخاب می‌شود، با قدرت، مقدار هر بار، دفعات و مدت مصرفش.")
            : pick(fa_, "Work is picked from the procedure list, with its tooth.",
                   u"کار از فهرست پروسیجرها انتخاب می‌شود، با دندانش."));
  }
  // Progress belongs to procedures, so the box is hidden for other kinds even when the spec asks
  // for it.
  if (progressBox_) progressBox_->setVisible(kind() == u"procedure");
  const QString picks = spec_.pickedTreatment ? pick(fa_, "Pick the treatment", u"انتخاب درمان")
                        : drug                ? pick(fa_, "Pick the medicine", u"انتخاب دارو")
                                              : pick(fa_, "Work done", u"کار انجام‌شده");
  save_->setText(work ? picks : (spec_.action.isEmpty() ? pick(fa_, "Save", u"ذخیره") : spec_.action));
  // The limit binds written text alone. A picked kind stays enabled, since its hidden text is not
  // what gets saved.
  save_->setEnabled(work || controller_->text().size() <= spec_.limit);
  adjustSize();
}

// A closed dialog lives on until its answers are read and deleteLater takes effect, so being
// visible is tested as well as existing.
WrapupRowDialog* openRowDialog() { return g_open && g_open->isVisible() ? g_open.data() : nullptr; }

// ---- the operations

QCoro::Task<std::optional<QString>> promptText(QWidget* context, const WrapupScreenDeps& deps, QString title,
                                               PromptOptions options) {
  // An empty state has no record and so no problems; with no kinds and no extra fields in the spec
  // either, the dialog is just a text field with its buttons.
  VisitWrapupState none;
  WrapupRowDialog::Spec spec;
  spec.objectName = QStringLiteral("wrapupPrompt");
  spec.title = std::move(title);
  spec.text = options.initial;
  spec.hint = options.hint;
  spec.target = options.target;
  spec.patientId = options.patientId;
  spec.limit = options.limit;
  spec.maxLines = options.maxLines;
  spec.action = options.action;
  QPointer<WrapupRowDialog> dialog(new WrapupRowDialog(std::move(spec), none, deps, context));
  const bool yes = co_await accepted(dialog);
  std::optional<QString> answer;
  // Set only on acceptance, so nullopt means cancelled, while an accepted blank field gives an
  // empty string.
  if (yes) answer = dialog->text();
  if (dialog) dialog->deleteLater();
  co_return answer;
}

QCoro::Task<> addWorkDone(QWidget* context, const WrapupScreenDeps& deps, std::optional<QString> problemId) {
  // Without a picker or a cubit there is nothing to run, and the call ends with no message.
  if (!deps.pickProcedures || !deps.cubit) co_return;
  QPointer<QWidget> screen(context);
  QPointer<VisitWrapupCubit> cubit(deps.cubit);
  const std::optional<std::vector<PickedProcedure>> picks = co_await deps.pickProcedures(context);
  // Leaving the picker gives nullopt or an empty list; neither reaches the cubit.
  if (!screen || !cubit || !picks || picks->empty()) co_return;
  co_await cubit->addWork(*picks, problemId);
}

namespace {

// Prescriptions from the drug list, each with its parts, marked against what
// the patient's safety picture holds; what was typed before picking starts the search.
QCoro::Task<> addPickedPrescriptions(QWidget* context, const WrapupScreenDeps& deps, std::optional<QString> problemId,
                                     QString typed) {
  if (!deps.pickDrugs || !deps.cubit || !deps.cubit->state().record) co_return;
  QPointer<QWidget> screen(context);
  QPointer<VisitWrapupCubit> cubit(deps.cubit);
  // Copied before the wait, because the record in the cubit's state may be replaced while the
  // picker is open.
  const QString patientId = deps.cubit->state().record->patientId;
  QList<Medication> onVisit;
  // The prescriptions already on the visit are turned back into medications, so that the picker
  // gets them together with the patient.
  for (const ClinicalEntry& row : deps.cubit->state().live())
    if (row.kind == u"prescription") onVisit.append(wrapupRxLine(row).medication);
  const std::optional<QList<Medication>> lines =
      co_await deps.pickDrugs(context, patientId, std::move(typed), std::move(onVisit));
  if (!screen || !cubit || !lines || lines->isEmpty()) co_return;
  co_await cubit->addPrescriptions(*lines, problemId, AppDate::isFa(screen));
}

// A next step from the price list: each treatment picked, with its tooth
// and the fee the picker showed, becomes a step the plan takes as its line.
QCoro::Task<> addPlannedTreatment(QWidget* context, const WrapupScreenDeps& deps, std::optional<QString> problemId,
                                  int inDays) {
  if (!deps.pickProcedures || !deps.cubit) co_return;
  QPointer<QWidget> screen(context);
  QPointer<VisitWrapupCubit> cubit(deps.cubit);
  const std::optional<std::vector<PickedProcedure>> picks = co_await deps.pickProcedures(context);
  if (!screen || !cubit || !picks) co_return;
  // All treatments picked in one go share the same problem and the same number of days.
  co_await cubit->addSteps(*picks, problemId, inDays, AppDate::isFa(screen));
}

}  // namespace

// Asks for kind, problem and time first, then goes one of two ways: written text becomes a row
// straight away, while picked kinds open their picker after this dialog has closed.
QCoro::Task<> addRowDialog(QWidget* context, const WrapupScreenDeps& deps, EntrySection section,
                           std::optional<QString> problemId, QString text) {
  if (!deps.cubit || !deps.cubit->state().record) co_return;
  QPointer<QWidget> screen(context);
  QPointer<VisitWrapupCubit> cubit(deps.cubit);
  const VisitWrapupState& state = deps.cubit->state();
  const bool fa = AppDate::isFa(context);
  WrapupRowDialog::Spec spec;
  spec.objectName = QStringLiteral("wrapupAddRow");
  spec.title = pick(fa, "Add a row", u"سطر تازه");
  // A single empty kind, unlike an empty list, gives the dialog no choice and still leaves
  // spec.kind defined for asks.
  spec.kinds = section == EntrySection::asks ? QList<QString>{QString()} : sectionKinds(section);
  spec.kind = spec.kinds.value(0);
  spec.pickedWork = section == EntrySection::entry;
  // Without a price list picker the flag stays off, and a treatment is then written as text and
  // saved through addRow.
  spec.pickedTreatment = section == EntrySection::steps && deps.pickProcedures;
  // The same holds for prescriptions when there is no drug picker.
  spec.pickedDrugs = section == EntrySection::entry && deps.pickDrugs;
  spec.problems =
      section == EntrySection::entry || section == EntrySection::steps || section == EntrySection::followUps;
  // The given problem only preselects the box. The answer comes from the box itself, so sections
  // without one, care and asks, save their row without a problem.
  spec.problemId = problemId;
  spec.dueDays = section == EntrySection::steps || section == EntrySection::followUps;
  spec.text = text;
  // Record and section both go into the target, as in "wrapup.row.add:<record id>:steps", so
  // dictation for one section is kept apart from that for another.
  spec.target = QStringLiteral("wrapup.row.add:") + state.record->id + u':' + sectionName(section);
  spec.patientId = state.record->patientId;
  QPointer<WrapupRowDialog> dialog(new WrapupRowDialog(std::move(spec), state, deps, context));
  const bool yes = co_await accepted(dialog);
  if (!yes || !screen || !cubit) {
    if (dialog) dialog->deleteLater();
    co_return;
  }
  // Everything is copied out before deleteLater, because the pickers below wait again and the
  // dialog is destroyed in the meantime.
  const QString kind = dialog->kind();
  const bool work = !dialog->takesText();
  const std::optional<QString> problem = dialog->problemId();
  WrapupRowOptions options;
  options.inDays = dialog->inDays();
  options.problemId = problem;
  const QString typed = dialog->text();
  dialog->deleteLater();
  // Order matters among the picked kinds: steps are settled by their section, then prescriptions
  // by their kind, and what remains is a procedure for addWorkDone.
  if (work && section == EntrySection::steps)
    co_return co_await addPlannedTreatment(screen, deps, problem, options.inDays);
  if (work && kind == u"prescription") co_return co_await addPickedPrescriptions(screen, deps, problem, typed);
  if (work) co_return co_await addWorkDone(screen, deps, problem);
  co_await cubit->addRow(kind, section, typed, options);
}

namespace {

// The last question of an addendum that changes the visit's outcome, then
// the save.
QCoro::Task<> saveWithOutcome(QWidget* context, QPointer<VisitWrapupCubit> cubit, ClinicalEntry row) {
  if (!cubit || !cubit->state().record) co_return;
  QPointer<QWidget> screen(context);
  // A copy, not a reference, so the comparison does not depend on a state that may change.
  const VisitRecord record = *cubit->state().record;
  const VisitOutcome after = cubit->outcomeAfter(row);
  // The question comes up only for a record of kind visit that already has an outcome which this
  // row would change. If the outcome is "done" and stays "done", the addendum is saved without
  // asking.
  if (record.kind == VisitRecordKind::visit && record.outcome && *record.outcome != after) {
    const bool fa = AppDate::isFa(context);
    const QString label = outcomeLabel(after, fa);
    const std::optional<int> answer =
        co_await askQuestion(context, QStringLiteral("wrapupOutcomeChange"), QString(),
                             fa ? QStringLiteral("با این متمم، نتیجهٔ ویزیت «") + label +
                                      QStringLiteral("» می‌شود. تغییر کند؟")
                                : QStringLiteral("With this addendum the visit's outcome becomes «") + label +
                                      QStringLiteral("». Change it?"),
                             {{pick(fa, "Keep it", u"بماند"), QStringLiteral("keep")},
                              {pick(fa, "Change it", u"تغییر کند"), QStringLiteral("change")}});
    if (!screen || !cubit) co_return;
    // 1 is the index of "Change it". Keeping the outcome, or closing the question without an
    // answer, falls through to the save below, so the addendum itself is never lost by that
    // choice.
    if (answer == 1) {
      co_await cubit->saveAddendum(row, after);
      co_return;
    }
  }
  // nullopt hands over no new outcome.
  co_await cubit->saveAddendum(row, std::nullopt);
}

}  // namespace

// Adds a row to the record after the fact. No picker flag is set in the spec, so every kind,
// procedures and prescriptions included, is written as text here.
QCoro::Task<> lateAddendumDialog(QWidget* context, const WrapupScreenDeps& deps, QString text) {
  if (!deps.cubit || !deps.cubit->state().record) co_return;
  QPointer<QWidget> screen(context);
  QPointer<VisitWrapupCubit> cubit(deps.cubit);
  const VisitWrapupState& state = deps.cubit->state();
  const bool fa = AppDate::isFa(context);
  WrapupRowDialog::Spec spec;
  spec.objectName = QStringLiteral("wrapupLateAddition");
  spec.title = pick(fa, "Late addition", u"تکمیل دیرهنگام");
  spec.kinds = sectionKinds(EntrySection::entry);
  spec.kind = QStringLiteral("history");
  spec.progress = true;
  spec.problems = true;
  spec.text = text;
  spec.target = QStringLiteral("wrapup.row.late:") + state.record->id;
  spec.patientId = state.record->patientId;
  QPointer<WrapupRowDialog> dialog(new WrapupRowDialog(std::move(spec), state, deps, context));
  const bool yes = co_await accepted(dialog);
  // Blank text ends the call without saving or a message. The record is tested again because the
  // state may have changed while the dialog was open.
  if (!yes || !screen || !cubit || !cubit->state().record || dialog->text().trimmed().isEmpty()) {
    if (dialog) dialog->deleteLater();
    co_return;
  }
  const QString kind = dialog->kind();
  QString progress;
  if (kind == u"procedure") progress = dialog->progress().isEmpty() ? QStringLiteral("done") : dialog->progress();
  // The row count is read now and not before the dialog, so rows that arrived meanwhile are
  // counted: with 12 rows the second argument is 812. The nullopt stands where amendDialog passes
  // the row being amended, since a late addition amends none.
  const ClinicalEntry row =
      addendumRow(AddendumKind::late, int(cubit->state().rows.size()) + 800, progress, *cubit->state().record,
                  dialog->text(), std::nullopt, dialog->problemId(), kind);
  dialog->deleteLater();
  co_await saveWithOutcome(screen, cubit, row);
}

// Serves both a correction and a mark of recorded in error. The signed row is not edited: a new
// addendum row is built that refers to it.
QCoro::Task<> amendDialog(QWidget* context, const WrapupScreenDeps& deps, ClinicalEntry row, AddendumKind kind) {
  if (!deps.cubit || !deps.cubit->state().record) co_return;
  QPointer<QWidget> screen(context);
  QPointer<VisitWrapupCubit> cubit(deps.cubit);
  const bool fa = AppDate::isFa(context);
  const bool voided = kind == AddendumKind::voided;
  WrapupRowDialog::Spec spec;
  spec.objectName = voided ? QStringLiteral("wrapupVoid") : QStringLiteral("wrapupCorrection");
  spec.title = voided ? pick(fa, "Recorded in error", u"ثبت اشتباه") : pick(fa, "Correction", u"اصلاح");
  // No list of kinds is given, so the dialog offers no choice and the addendum keeps the kind of
  // its row.
  spec.kind = row.kind;
  spec.progress = !voided && row.kind == u"procedure";
  spec.progressValue = row.progress;
  // A correction starts from the text as it stands, while a mark of error starts empty, because
  // its text is the reason and not a new wording.
  spec.text = voided ? QString() : row.text;
  spec.hint = voided ? pick(fa, "Why was it recorded in error?", u"چرا اشتباه ثبت شده؟") : QString();
  spec.target = QStringLiteral("wrapup.row.amend:") + row.id;
  spec.patientId = row.patientId;
  QPointer<WrapupRowDialog> dialog(new WrapupRowDialog(std::move(spec), deps.cubit->state(), deps, context));
  const bool yes = co_await accepted(dialog);
  // Blank text stops here too, so a row cannot be marked as recorded in error without a reason.
  if (!yes || !screen || !cubit || !cubit->state().record || dialog->text().trimmed().isEmpty()) {
    if (dialog) dialog->deleteLater();
    co_return;
  }
  const QString progress = voided ? QString() : dialog->progress();
  // The row is passed along so that the addendum can be tied to it; kind is the addendum's kind
  // here, not the row's.
  const ClinicalEntry addendum =
      addendumRow(kind, int(cubit->state().rows.size()) + 800, progress, *cubit->state().record, dialog->text(), row);
  dialog->deleteLater();
  co_await saveWithOutcome(screen, cubit, addendum);
}

}  // namespace qiv
