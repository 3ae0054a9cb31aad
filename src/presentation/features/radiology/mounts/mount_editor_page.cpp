/*
 * Shows one mount on a black full-window page and turns taps, menu choices and header buttons into
 * edits of the MountEditorCubit it owns. Data comes back one way: the cubit emits stateChanged,
 * and render() reads the whole state again and picks the spinner, the blank pane, the error panel
 * or the board. Handlers are coroutines started detached; most edits go through run(), which turns
 * a thrown failure into a message. A dialog or a save can outlast the page, so handlers that show
 * something after waiting hold a QPointer to it. Leaving is driven by state too: the page goes
 * once the cubit reports the mount gone.
 */
#include "presentation/features/radiology/mounts/mount_editor_page.h"

#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "core/utils/digits.h"
#include "core/utils/text_helpers.h"
#include "data/session/clinic_config.h"
#include "domain/entities/radiograph_type.h"
#include "domain/imaging/film_labels.h"
#include "domain/imaging/film_named_person.h"
#include "domain/patients/patient_repository.h"
#include "l10n/app_localizations.h"
#include "presentation/features/clinical_notes/detail_header.h"
#include "presentation/features/clinical_pdf/clinical_pdf.h"
#include "presentation/features/radiology/mounts/mount_board.h"
#include "presentation/features/radiology/mounts/mount_common.h"
#include "presentation/features/radiology/mounts/mount_place_sheet.h"
#include "presentation/shared/records/patient_title.h"
#include "uikit/components/async_icon_button.h"
#include "uikit/components/dialog_end.h"
#include "uikit/components/dialog_look.h"
#include "uikit/components/icon_button.h"
#include "uikit/components/list_row.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/question_dialog.h"
#include "uikit/components/spinner.h"
#include "uikit/components/themed_label.h"
#include "uikit/feedback/app_error.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/feedback/error_view.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/fields/text_editing_controller.h"
#include "uikit/pdf/pdf_export.h"
#include "uikit/router/page_back.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/glass_sheet.h"
#include "uikit/theme/lightbox.h"

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace qiv {

namespace {

const QString kEditorTag = QStringLiteral("Mount");

// The rename dialog: one optional name, Cancel and Save; none when cancelled.
QCoro::Task<std::optional<QString>> askMountName(QWidget* context, QString current) {
  const bool fa = AppDate::isFa(context);
  auto* dialog = new QDialog(context->window());
  followPagePatient(dialog, context);
  dialog->setObjectName(QStringLiteral("mountNameDialog"));
  followScreen(dialog, context);
  applyDialogLook(dialog);
  dialog->setWindowTitle(pickText(fa, u"Rename", u"تغییر نام"));
  auto* column = new QVBoxLayout(dialog);
  column->addWidget(new ThemedLabel(pickText(fa, u"Rename", u"تغییر نام"), &OrvaneText::title, &OrvaneColors::ink));
  // Outlives the dialog, which goes once it is answered.
  TextEditingController controller(current);
  AppTextFieldOptions options;
  options.label = pickText(fa, u"Name (optional)", u"نام (اختیاری)");
  // Submitting from the field takes the same path as Save.
  options.onSubmitted = [dialog](const QString&) { dialog->accept(); };
  auto* field = new AppTextField(&controller, options);
  field->setObjectName(QStringLiteral("mountName"));
  column->addWidget(field);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel =
      new OrvaneButton(OrvaneButton::Variant::text, pickText(fa, u"Cancel", u"انصراف"), [dialog] { dialog->reject(); });
  cancel->setObjectName(QStringLiteral("cancel"));
  auto* save = new PrimaryButton(pickText(fa, u"Save", u"ذخیره"), [dialog] { dialog->accept(); });
  save->setObjectName(QStringLiteral("save"));
  buttons->addWidget(cancel);
  buttons->addWidget(save);
  column->addLayout(buttons);
  // Queued for the next event loop turn, so it runs after the dialog call below has started. With
  // the field as context object the call is dropped if the field is destroyed first.
  QTimer::singleShot(0, field, [field] { field->setFocus(); });
  const int answer = co_await runDialog(dialog);
  // Anything but an accept gives no value. An accepted empty field gives an empty string instead,
  // which the caller passes on as the new name.
  if (answer != QDialog::Accepted) co_return std::nullopt;
  const QString name = controller.text();
  co_return name;
}

}  // namespace

MountEditorPage::MountEditorPage(QString mountId, MountScreenDeps deps, std::shared_ptr<PdfExport> exporter,
                                 QWidget* parent)
    : QWidget(parent), deps_(std::move(deps)), exporter_(std::move(exporter)) {
  setObjectName(QStringLiteral("mountEditorPage"));
  // Built from the member deps_, because the parameter was already moved from in the initialiser
  // list. The cubit gets no QObject parent: the unique_ptr alone owns it.
  cubit_ = std::make_unique<MountEditorCubit>(
      std::move(mountId), MountEditorDeps{deps_.mounts, deps_.films, deps_.writeBlocker, deps_.rights});

  auto* view = new QWidget;
  view->setObjectName(QStringLiteral("mountEditorView"));
  auto* column = new QVBoxLayout(view);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  header_ = new DetailHeader(QString());
  column->addWidget(header_);
  capture_ = new IconButton(
      AppIconKind::image, [this] { capture(); }, QString());
  capture_->setObjectName(QStringLiteral("mount:capture"));
  autoFill_ = new IconButton(
      AppIconKind::sparkle, [this] { startDetached(runAutoFill(), kEditorTag, QStringLiteral("auto-fill")); },
      QString());
  autoFill_->setObjectName(QStringLiteral("mount:autoFill"));
  header_->addAction(capture_);
  header_->addAction(autoFill_);
  // Without both a film drawer and an exporter there is no print button; print_ is then left
  // unset, which is why render() tests it before use.
  if (deps_.bake && exporter_) {
    print_ = new AsyncIconButton(
        AppIconKind::pdf, [this] { return exportPdf(); }, QString());
    print_->setObjectName(QStringLiteral("mount:print"));
    header_->addAction(print_);
  }
  menu_ = new IconButton(
      AppIconKind::moreVert, [this] { showMenu(); }, QString());
  menu_->setObjectName(QStringLiteral("mount:menu"));
  header_->addAction(menu_);

  stack_ = new QStackedLayout;
  progress_ = spinnerPane();
  stack_->addWidget(progress_);
  blank_ = new QWidget;
  stack_->addWidget(blank_);
  // Starts with an empty message; showError() swaps in a panel with the real text when one is
  // needed. Its retry runs the same load() as the first read.
  error_ =
      new ErrorView(QString(), [this] { startDetached(cubit_->load(), kEditorTag, QStringLiteral("load again")); });
  stack_->addWidget(error_);
  board_ = new MountBoard(deps_.renderer);
  connect(board_, &MountBoard::slotTapped, this,
          [this](int index) { startDetached(tapSlot(index), kEditorTag, QStringLiteral("a slot")); });
  connect(board_, &MountBoard::slotMenuRequested, this,
          [this](int index) { startDetached(slotMenu(index), kEditorTag, QStringLiteral("a slot's menu")); });
  stack_->addWidget(board_);
  column->addLayout(stack_, 1);

  // Black to the window's edges, the app's header above it too.
  setProperty(kOnBlack, true);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->addWidget(new Lightbox(view));

  // Connected before load() starts, so no state it publishes is missed. This has to stay below the
  // widget setup, since render() uses the header, the buttons and the stack without checking them.
  connect(cubit_.get(), &MountEditorCubit::stateChanged, this, &MountEditorPage::render);
  startDetached(cubit_->load(), kEditorTag, QStringLiteral("load"));
  render();
}

// The members, cubit_ among them, are destroyed as soon as this body ends, so close() must not
// need to wait for anything.
MountEditorPage::~MountEditorPage() {
  // Closing only drops subscriptions and listeners: it finishes at once.
  startDetached(cubit_->close(), kEditorTag, QStringLiteral("close"));
}

// False until the mount has been read, so callers that pass this check may dereference
// state().mount. The handlers ask again instead of relying on disabled buttons, because the state
// can change between a render and a tap.
bool MountEditorPage::editable() const {
  const MountEditorState& s = cubit_->state();
  return !s.writeBlocker && !s.gone && s.mount.has_value();
}

// Reads the label itself, so it returns what is on screen, including whatever PatientTitle passed
// to the header.
QString MountEditorPage::titleText() const { return header_->titleLabel()->text(); }

// Can run at any time and any number of times: on each state change, on a language change and once
// from the constructor. The early returns below are an order of precedence, so moving one changes
// which pane wins.
void MountEditorPage::render() {
  // Only schedules the navigation, so the rest of this render still runs on a living page.
  leaveIfGone();
  const MountEditorState& s = cubit_->state();
  const bool fa = AppDate::isFa(this);
  // A mount saved with an empty name counts as unnamed and shows its template's name; the fallback
  // title is for the time before any mount was read.
  const QString title = s.mount
                            ? (s.mount->name && !s.mount->name->isEmpty() ? *s.mount->name : s.mountTemplate().name(fa))
                            : mountFallbackTitle(fa);
  // Once the mount says whose it is, the title names the patient.
  if (s.mount && !patientTitle_)
    patientTitle_ =
        new PatientTitle(this, deps_.patients, s.mount->patientId, [this](const QString& t) { header_->setTitle(t); });
  // Once a PatientTitle exists, titles go through it and reach the header by its callback. Setting
  // the header directly would replace the text it built.
  if (patientTitle_) patientTitle_->setTitle(title);
  else header_->setTitle(title);
  const bool canEdit = editable();
  const QString captureTip = pickText(fa, u"Capture into this mount", u"ثبت تصویر در این مونتاژ");
  capture_->setTip(s.isFull() ? joinParts({captureTip, pickText(fa, u"Full", u"پر")}, fa) : captureTip);
  // A full mount turns off capture only, and the tip then says why. Auto-fill stays enabled as
  // long as the mount can be changed.
  capture_->setEnabled(canEdit && !s.isFull());
  autoFill_->setTip(pickText(fa, u"Auto-fill", u"پرکردن خودکار"));
  autoFill_->setEnabled(canEdit);
  // Printing does not depend on canEdit: a member who may only view the mount can still export it.
  if (print_) print_->setTip(pickText(fa, u"Print mount (PDF)", u"چاپ مونتاژ (PDF)"));
  menu_->setVisible(canEdit);
  // The board waits for the patient's films as well as the mount: without
  // them it would call the slots it cannot tell empty.
  if (s.loading || (s.mount && !s.filmsLoaded && !s.filmsError && !s.loadError)) {
    // Example: the mount is read, filmsLoaded is false and neither error is set, so the spinner
    // stays. Once filmsError is set the condition fails and the error panel further down is
    // reached.
    stack_->setCurrentWidget(progress_);
    return;
  }
  // Tested before the missing mount: a failed first read leaves no mount either, and the other
  // order would show a blank page instead of the error and its retry.
  if (s.loadError) {
    showError();
    return;
  }
  // Nothing is loading, nothing failed and there is no mount: there is nothing to draw and nothing
  // to retry.
  if (!s.mount) {
    stack_->setCurrentWidget(blank_);
    return;
  }
  // The films could not be read: the board would call every slot empty.
  if (s.filmsError) {
    showError();
    return;
  }
  // Shown first, so the slots are laid out once, at the board's own size.
  stack_->setCurrentWidget(board_);
  board_->render(s, canEdit,
                 s.writeBlocker ? mountViewOnlyText(AppLocalizations::of(this), *s.writeBlocker) : QString());
}

void MountEditorPage::showError() {
  // A read of this device's store failed: the app's message for a change
  // that was not saved would say the wrong thing.
  const QString message = pickText(AppDate::isFa(this), u"Couldn't load this mount.", u"این مونتاژ بارگیری نشد.");
  // The text depends on the language, so the panel is rebuilt when the language changed since the
  // last error, and reused otherwise.
  if (message != errorMessage_) {
    // The panel takes its message once: a new one is a new panel.
    errorMessage_ = message;
    stack_->removeWidget(error_);
    // Taking a widget out of the layout does not delete it. Deletion waits for the event loop, so
    // a handler of the old panel that is still running is not destroyed under itself.
    error_->deleteLater();
    error_ =
        new ErrorView(message, [this] { startDetached(cubit_->load(), kEditorTag, QStringLiteral("load again")); });
    stack_->addWidget(error_);
  }
  stack_->setCurrentWidget(error_);
}

// Runs from render() and showEvent(), and leaving_ keeps repeated calls from scheduling a second
// navigation. A hidden page does not leave, since a pop would then take away the page lying over
// it; showEvent() tries again when this one is back.
void MountEditorPage::leaveIfGone() {
  const MountEditorState& s = cubit_->state();
  if (leaving_ || !s.gone || !s.mount || !isVisible()) return;
  leaving_ = true;
  // Built now and captured by value, while the state still holds the mount that names the patient.
  const QString list = QStringLiteral("/patients/") + s.mount->patientId + QStringLiteral("/radiology/mounts");
  QPointer self(this);
  // Deferred because the caller may be inside the cubit's signal or a show event, and navigating
  // can destroy this page.
  QTimer::singleShot(0, this, [self, list] {
    if (!self) return;
    Router* router = RouterView::of(self);
    if (!router) return;
    // Going back returns the member to where they came from. With no page underneath, the
    // patient's list of mounts is opened instead.
    if (router->canPop()) router->pop();
    else router->go(list);
  });
}

void MountEditorPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A mount deleted while a film was open over the editor: leave now.
  leaveIfGone();
}

// Does nothing when no opener was supplied; slotMenu() leaves out its Open row in that case.
void MountEditorPage::openFilm(const Radiograph& film) {
  if (deps_.openFilm) deps_.openFilm(this, film);
}

// For mount m7 of patient p3 this pushes /patients/p3/radiology?mount=m7. It is a push, so the
// editor stays underneath and its cubit goes on following the mount.
void MountEditorPage::capture() {
  const MountEditorState& s = cubit_->state();
  if (!s.mount || !editable() || s.isFull()) return;
  Router* router = RouterView::of(this);
  if (!router) return;
  startDetached(router->push(QStringLiteral("/patients/") + s.mount->patientId + QStringLiteral("/radiology?mount=") +
                             s.mount->id),
                kEditorTag, QStringLiteral("capture into the mount"));
}

// Awaits an edit that is already under way, since a QCoro task starts when it is called; an
// exception it threw is kept in the task and comes out at the co_await. Nothing escapes from here:
// a failure is shown if the page still exists and dropped otherwise.
QCoro::Task<> MountEditorPage::run(QCoro::Task<> edit) {
  QPointer self(this);
  try {
    co_await std::move(edit);
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    if (self) showMountEditFailure(this, error);
  }
}

// Opening a film needs no right to edit, so a filled slot reacts on a view-only mount too. A slot
// whose film is not in the list counts as empty and leads to the picker, for editors only.
QCoro::Task<> MountEditorPage::tapSlot(int index) {
  const std::optional<Radiograph> film = cubit_->state().radiographInSlot(index);
  if (film) {
    openFilm(*film);
    co_return;
  }
  if (editable()) co_await pick(index);
}

QCoro::Task<> MountEditorPage::slotMenu(int index) {
  QPointer self(this);
  if (!editable() || !cubit_->state().radiographInSlot(index)) co_return;
  const bool fa = AppDate::isFa(this);
  const bool opens = bool(deps_.openFilm);
  const QVariant choice = co_await showGlassModalSheet(this, [this, fa, opens](GlassSheet* sheet) -> QWidget* {
    followScreen(sheet, this);
    sheet->setObjectName(QStringLiteral("mountSlotMenu"));
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    // The string is both the row's object name and the answer the sheet returns, so the
    // comparisons after the sheet must use the same words.
    const auto row = [&](const char* result, const char16_t* en, const char16_t* persian) {
      auto* r = new ListRow(pickText(fa, en, persian));
      r->setObjectName(QString::fromLatin1(result));
      r->setTappable(true);
      const QString answer = QString::fromLatin1(result);
      connect(r, &ListRow::tapped, sheet, [sheet, answer] { sheet->pop(answer); });
      column->addWidget(r);
    };
    if (opens) row("open", u"Open", u"باز کردن");
    row("replace", u"Replace", u"جایگزینی");
    row("clear", u"Clear slot", u"خالی‌کردن جایگاه");
    return box;
  });
  if (!self) co_return;
  // A sheet closed without a choice gives an empty string, which matches none of the branches.
  const QString answer = choice.toString();
  if (answer == u"open") {
    // Looked up again, because the slot may have changed while the sheet was open.
    if (const auto film = cubit_->state().radiographInSlot(index)) openFilm(*film);
  } else if (answer == u"replace") {
    // Replacing does not clear the slot first: backing out of the picker leaves the present film
    // where it is.
    co_await pick(index);
  } else if (answer == u"clear") {
    co_await run(cubit_->clear(index));
  }
}

// Chooses a film, asks about tagging if needed, then places it. The right to edit is not checked
// again after the dialogs; the cubit's refusal arrives as an exception, and run() shows it.
QCoro::Task<> MountEditorPage::pick(int index) {
  QPointer self(this);
  const std::optional<Radiograph> film = co_await showMountPlaceSheet(this, *cubit_, index, deps_.renderer);
  if (!self || !film) co_return;
  // A film's own type and teeth are the clinic's record of it: the slot's
  // are written on it only when the member says so.
  bool tag = false;
  // No value means the film would keep its own type and teeth, so nothing is asked and tag stays
  // false.
  if (const auto tagging = cubit_->taggingFromSlot(index, *film)) {
    const bool fa = AppDate::isFa(this);
    const Radiograph& shown = *film;
    // Previews how the film would read afterwards: the slot's value where one would be written,
    // the film's own elsewhere. If only teeth would be written, the label still shows the film's
    // present type.
    const QString type = radiographTypeLabel(tagging->type.value_or(shown.type), fa);
    const QString teeth = radiographTeethText(tagging->teeth ? tagging->teeth : shown.toothNumbers, fa,
                                              ClinicConfig::instance().toothNumbering);
    const std::optional<int> answer = co_await askQuestion(
        this, QStringLiteral("mountTagFromSlot"),
        pickText(fa, u"Tag this image from its place?", u"تصویر با جایش برچسب بخورد؟"),
        pickText(
            fa, u"This image has no film type or teeth of its own. Tagged from this place it reads: ",
            u"این تصویر نوع فیلم یا دندان‌های خودش را ندارد. با برچسب این جایگاه چنین خوانده می‌شود: ") +
            joinParts({type, teeth}, fa),
        {{pickText(fa, u"Keep its own", u"همان که هست بماند"), QStringLiteral("keep")},
         {pickText(fa, u"Tag it", u"برچسب بخورد"), QStringLiteral("tag")}});
    // Closing the question cancels the whole placement, unlike "Keep its own", which places the
    // film untagged.
    if (!self || !answer) co_return;
    // Answers are positions in the list above: 0 keeps, 1 tags. Reordering the buttons would
    // reverse the meaning.
    tag = *answer == 1;
  }
  co_await run(cubit_->place(index, *film, tag));
}

// Has its own catch instead of using run(), because it needs the number of filled slots that
// autoFill() returns.
QCoro::Task<> MountEditorPage::runAutoFill() {
  QPointer self(this);
  int placed = 0;
  try {
    placed = co_await cubit_->autoFill();
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    if (self) showMountEditFailure(this, error);
    co_return;
  }
  if (!self) co_return;
  const bool fa = AppDate::isFa(this);
  // Zero is a normal outcome, not a failure, so the member is told what would let films be placed.
  if (placed == 0)
    showAppNotice(
        this,
        pickText(
            fa, u"Nothing to place: tag images with their type and teeth, or place them by hand.",
            u"چیزی برای جایگذاری نیست: نوع و دندان‌های تصاویر را ثبت کنید یا دستی بچینید."));
  else
    showAppNotice(this, fa ? faDigits(QString::number(placed)) + QStringLiteral(" تصویر جایگذاری شد.")
                           : QString::number(placed) + QStringLiteral(" image(s) placed."));
}

QCoro::Task<> MountEditorPage::renameMount() {
  QPointer self(this);
  if (!editable()) co_return;
  const std::optional<QString> name = co_await askMountName(this, cubit_->state().mount->name.value_or(QString()));
  // Only a cancelled dialog stops here; an empty name goes on to rename().
  if (!self || !name) co_return;
  co_await run(cubit_->rename(*name));
}

QCoro::Task<> MountEditorPage::deleteMount() {
  QPointer self(this);
  if (!editable()) co_return;
  const bool fa = AppDate::isFa(this);
  const std::optional<int> answer = co_await askQuestion(
      this, QStringLiteral("deleteMount"), pickText(fa, u"Delete mount", u"حذف مونتاژ"),
      pickText(fa, u"Delete this mount? The images stay in the patient's record.",
               u"این مونتاژ حذف شود؟ تصاویر در پروندهٔ بیمار می‌مانند."),
      {{pickText(fa, u"Cancel", u"انصراف"), QStringLiteral("cancel")},
       {pickText(fa, u"Delete", u"حذف"), QStringLiteral("delete"), true}});
  // An empty optional also differs from 1, so closing the question counts as Cancel. Delete must
  // stay second in the list.
  if (!self || answer != 1) co_return;
  // No navigation here: the page leaves through render() once the state says the mount is gone.
  co_await run(cubit_->remove());
}

void MountEditorPage::showMenu() {
  if (!editable()) return;
  const bool fa = AppDate::isFa(this);
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("mountMenu"));
  // A new menu is built for each opening, in the current language, and frees itself when closed.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  QPointer self(this);
  // What a menu item opens runs on the next turn, while the page is still shown.
  menu->addAction(pickText(fa, u"Rename", u"تغییر نام"), this, [self] {
    // The page is tested again inside the timer, since it may have been destroyed or covered by
    // then.
    QTimer::singleShot(0, self, [self] {
      if (self && self->isVisible()) startDetached(self->renameMount(), kEditorTag, QStringLiteral("rename"));
    });
  });
  menu->addAction(pickText(fa, u"Delete mount", u"حذف مونتاژ"), this, [self] {
    QTimer::singleShot(0, self, [self] {
      if (self && self->isVisible()) startDetached(self->deleteMount(), kEditorTag, QStringLiteral("delete"));
    });
  });
  // popup() returns at once, so no nested event loop runs here. The point is the button's lower
  // left corner.
  menu->popup(menu_->mapToGlobal(QPoint(0, menu_->height())));
}

// Draws the films one after another, then lays them out as a PDF. Listeners of printed() get the
// file's path on success and an empty string on failure; when the mount, the drawer or the
// exporter is lacking, nothing is emitted.
QCoro::Task<> MountEditorPage::exportPdf() {
  QPointer self(this);
  // A copy, not a reference: the cubit may publish new states during the waits below, and the
  // sheet must show one consistent mount.
  const MountEditorState s = cubit_->state();
  if (!s.mount || !deps_.bake || !exporter_) co_return;
  const bool fa = AppDate::isFa(this);
  const MountTemplate t = s.mountTemplate();
  QString path;
  try {
    QMap<int, QByteArray> images;
    QMap<int, QString> named;
    for (const MountSlot& slot : t.slotList) {
      const std::optional<Radiograph> film = s.radiographInSlot(slot.index);
      if (!film) continue;
      // Noted before the film is drawn, so the slot's mark is passed on even when the picture
      // itself is missing.
      if (const auto person = FilmNamedPerson::decode(film->namedInFile))
        named.insert(slot.index, person->markText(fa));
      // A film that cannot be drawn (its file does not decode) prints as an empty slot.
      const std::optional<QByteArray> png = co_await deps_.bake(*film, fa);
      // Slots are keyed by their own index, so a skipped one leaves a gap and does not shift the
      // others. With slots 0, 1 and 2 and no picture for 1, the map holds 0 and 2.
      if (png) images.insert(slot.index, *png);
      else
        AppLogger::info(kEditorTag,
                        QStringLiteral("slot %1 printed empty: its film could not be drawn").arg(slot.index));
    }
    std::optional<Patient> patient;
    // Awaited inside the try, so a failed patient read ends the export like any other error.
    // Without a patient repository the PDF is made with no patient and an empty patient name.
    if (deps_.patients) patient = co_await deps_.patients->getPatientById(s.mount->patientId);
    MountPdfInput input;
    input.clinicName = deps_.clinicName ? deps_.clinicName() : QString();
    input.columns = t.columns;
    input.rows = t.rows;
    input.fa = fa;
    input.title = s.mount->name ? *s.mount->name : t.name(fa);
    input.patient = patient;
    input.patientName = patient ? patient->firstName + u' ' + patient->lastName : QString();
    input.slots = mountPdfSlots(t, images, fa, named);
    path = co_await ClinicalPdf::radiographMount(*exporter_, std::move(input));
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    // Logged even if the page has gone; the notice and the signal need it alive.
    AppLogger::failure(kEditorTag, QStringLiteral("mount PDF failed"), error);
    if (self) {
      showAppNotice(this, appErrorMessage(AppLocalizations::of(this), error));
      Q_EMIT printed(QString());
    }
    co_return;
  }
  if (self) Q_EMIT printed(path);
}

void MountEditorPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The texts are picked in code at render time, so a change of language or direction shows only
  // after another render.
  if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LayoutDirectionChange) render();
}

}  // namespace qiv
