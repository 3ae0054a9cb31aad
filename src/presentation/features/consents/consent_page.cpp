/*
 * Lists a patient's consents, takes a signature on a new or drafted one, and shows or exports a
 * signed one. ConsentsCubit turns the repository's watch into states, and ConsentPage renders a
 * state into keyed cards. The page keeps its list in a stacked widget and lays a ConsentSignView
 * or a ConsentView over it; both report back by signals. Saving a signature writes the image to a
 * local file first, then the consent that names it, and starts the upload last, so signing does
 * not wait for the upload. While a draft is on the pad, renders hand it the stored version, and
 * ink drawn over another text or title is cleared.
 */
#include "presentation/features/consents/consent_page.h"

#include "core/errors/app_error_kind.h"
#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/detached_task.h"
#include "core/utils/new_uuid.h"
#include "core/utils/text_helpers.h"
#include "data/documents/document_storage.h"
#include "data/imaging/object_file_store.h"
#include "data/local/database_errors.h"
#include "data/local/local_data_generation.h"
#include "domain/consents/consent_repository.h"
#include "domain/entities/app_file_folders.h"
#include "domain/patients/patient_repository.h"
#include "presentation/features/clinical_notes/detail_header.h"
#include "presentation/features/consents/consent_templates.h"
#include "presentation/features/documents/stored_files.h"
#include "presentation/shared/records/patient_title.h"
#include "presentation/shared/records/record_delete.h"
#include "presentation/shared/records/staff_names_scope.h"
#include "uikit/components/app_card.h"
#include "uikit/components/async_icon_button.h"
#include "uikit/components/dialog_end.h"
#include "uikit/components/dialog_look.h"
#include "uikit/components/list_row.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/spinner.h"
#include "uikit/components/themed_label.h"
#include "uikit/empty/empty_state.h"
#include "uikit/feedback/app_error.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/pdf/pdf_export.h"
#include "uikit/remote/r2_image.h"
#include "uikit/signature/signature_pad.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QUuid>
#include <QVBoxLayout>

namespace qiv {

namespace {

const QString kConsentPageTag = QStringLiteral("Consent");
const QString kConsentCapability = QStringLiteral("patientRecordsWrite");

// The spacers on both sides take what is left once the content has reached its limit, and the
// stretch below keeps a short page at the top. In a holder 1000 px wide the margins leave 952, so
// content limited to 680 has about 136 px free on either side. The scroller is returned without a
// parent; the layout it is added to adopts it.
QScrollArea* scrolling(QWidget* content, int maxWidth) {
  auto* scroller = new QScrollArea;
  scroller->setWidgetResizable(true);
  scroller->setFrameShape(QFrame::NoFrame);
  // At most `maxWidth` wide and centred, laid out by layouts so new rows show at once.
  auto* holder = new QWidget;
  auto* column = new QVBoxLayout(holder);
  column->setContentsMargins(24, 12, 24, 24);
  auto* centred = new QHBoxLayout;
  content->setMaximumWidth(maxWidth);
  content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  centred->addStretch(0);
  centred->addWidget(content, 1);
  centred->addStretch(0);
  column->addLayout(centred);
  column->addStretch(1);
  // The holder has its layout by now, which QScrollArea needs to size and show it, and from here
  // on it belongs to the scroller.
  scroller->setWidget(holder);
  return scroller;
}

// `owner` is used just to look up the font for `role`, a pointer to a member of OrvaneText; it
// does not become the parent, which the label gets from the layout it is added to.
QLabel* wrapped(QWidget* owner, OrvaneTextStyle OrvaneText::*role) {
  auto* label = new QLabel;
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label->setFont(OrvaneThemeX::font(owner, role));
  return label;
}

// A stored text in its own direction, whatever the screen's.
void showStored(QLabel* label, const QString& text, Qt::LayoutDirection surrounding) {
  const Qt::LayoutDirection dir = consentTextDirection(text, surrounding);
  label->setLayoutDirection(dir);
  // Absolute: Qt mirrors a plain right or left under a right-to-left screen,
  // which stood a Persian text at the left there and a Latin one at the right.
  label->setAlignment(Qt::AlignAbsolute | (dir == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop);
  label->setText(text);
}

}  // namespace

// ---------------------------------------------------------------- state holder

ConsentsCubit::ConsentsCubit(QString patientId, ConsentRepository& repository, QObject* parent) : QObject(parent) {
  watch_ = repository.watchConsentsForPatient(std::move(patientId));
  connect(watch_.get(), &ValueWatchBase::updated, this, &ConsentsCubit::take);
  // Picks up a value the watch holds already, for which the connection above may have come too
  // late; with no value yet, take() does nothing.
  take();
}

// No value means still loading, which is different from an empty list: that is a value and goes
// out as a state. A value equal to the last one is dropped, so an update that changes nothing does
// not make the page render again.
void ConsentsCubit::take() {
  if (!watch_->value()) return;
  ConsentsState next{*watch_->value()};
  if (next == state_) return;
  state_ = std::move(next);
  Q_EMIT stateChanged(state_);
}

// Runs detached, so its arguments are taken by value and live in the coroutine's frame. `mark` is
// never read: holding it there is what keeps the upload marked as in flight until the coroutine
// ends, whether by success, early return or error. Without a file store or a repository nothing is
// uploaded and the consent keeps just its local path.
QCoro::Task<> uploadConsentSignature(QString consentId, QString path, QByteArray png, ObjectFileStore* files,
                                     ConsentRepository* repository,
                                     [[maybe_unused]] std::shared_ptr<const UploadInFlight> mark) {
  if (!files || !repository) co_return;
  LocalDataGeneration& generation = LocalDataGeneration::instance();
  // Taken before the upload, so that the test after it can tell whether the local data has moved
  // to another generation meanwhile; in that case the url is not written into it.
  const GenerationStamp stamp = generation.currentStamp();
  try {
    const QString url = co_await files->uploadBytes(png, QStringLiteral(".png"));
    if (co_await generation.staleOnceSettled(stamp)) co_return;
    co_await repository->saveSignatureUrl(consentId, path, url);
  } catch (const std::exception& e) {
    // Logged and not shown: the consent is stored already and names its local image, so a failed
    // upload takes nothing back.
    AppLogger::info(kConsentPageTag, QStringLiteral("signature upload deferred: ") + QString::fromUtf8(e.what()));
  }
}

// ---------------------------------------------------------------- signing

ConsentSignView::ConsentSignView(QString patientId, ConsentType type, const ConsentDeps& deps, QWidget* parent)
    : QWidget(parent), patientId_(std::move(patientId)), type_(type), deps_(deps), docFa_(AppDate::isFa(parent)) {
  // The offered text and the stored title keep the language of this moment.
  body_ = ConsentTemplates::bodyFor(type_, docFa_);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  header_ = new DetailHeader(QString());
  // The title reaches the header through this callback, so header_ has to exist first.
  patientTitle_ =
      new PatientTitle(this, deps_.patients, patientId_, [this](const QString& t) { header_->setTitle(t); });
  // The view does not remove itself: it emits closed(), and the page's backToList() takes it off
  // the stack.
  header_->setOnBack([this] {
    Q_EMIT closed();
    return false;
  });
  root->addWidget(header_);

  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setSpacing(10);
  auto* textBar = new QHBoxLayout;
  textHeading_ = new ThemedLabel(QString(), &OrvaneText::bodyStrong, &OrvaneColors::inkSoft);
  edit_ = new OrvaneButton(OrvaneButton::Variant::text, QString(), [this] { setEditing(!editing_); });
  textBar->addWidget(textHeading_, 1);
  textBar->addWidget(edit_);
  column->addLayout(textBar);
  editor_ = new QPlainTextEdit(body_);
  editor_->setMinimumHeight(editor_->fontMetrics().lineSpacing() * 5);
  editor_->hide();
  // This fires for typing and for setPlainText() alike, so body_ always follows the editor and is
  // the one text that the label shows and save() stores. The editor was filled before the
  // connection, so its first text causes no echo.
  connect(editor_, &QPlainTextEdit::textChanged, this, [this] { body_ = editor_->toPlainText(); });
  column->addWidget(editor_);
  text_ = wrapped(this, &OrvaneText::body);
  text_->setFrameShape(QFrame::Box);
  text_->setMargin(12);
  column->addWidget(text_);
  inkHint_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted);
  // Its line is kept while it is hidden: shown at the first stroke, it would
  // push the pad from under the pen and "Sign & save" under the pointer.
  QSizePolicy hintRoom = inkHint_->sizePolicy();
  hintRoom.setRetainSizeWhenHidden(true);
  inkHint_->setSizePolicy(hintRoom);
  inkHint_->hide();
  column->addWidget(inkHint_);

  signerLabel_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkSoft);
  column->addWidget(signerLabel_);
  signer_ = new QLineEdit;
  signer_->setClearButtonEnabled(true);
  // textEdited comes from the member's own input and not from setText(), so the name put in by
  // prefillSigner() does not count as typed. The warning below listens to textChanged, which fires
  // for both.
  connect(signer_, &QLineEdit::textEdited, this, [this] { signerTyped_ = true; });
  // nameWarning_ is created a few lines further down; nothing changes the field's text before
  // then.
  connect(signer_, &QLineEdit::textChanged, this,
          [this] { nameWarning_->setVisible(signer_->text().trimmed().isEmpty()); });
  column->addWidget(signer_);
  nameWarning_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::warnDeep);
  nameWarning_->setWordWrap(true);
  column->addWidget(nameWarning_);

  auto* signBar = new QHBoxLayout;
  signHere_ = new ThemedLabel(QString(), &OrvaneText::bodyStrong, &OrvaneColors::inkSoft);
  controller_ = new SignatureController(this);
  clear_ = new OrvaneButton(
      OrvaneButton::Variant::text, QString(), [this] { controller_->clear(); }, AppIconKind::close);
  signBar->addWidget(signHere_, 1);
  signBar->addWidget(clear_);
  column->addLayout(signBar);
  pad_ = new SignaturePad(controller_, 180);
  column->addWidget(pad_);
  save_ = new OrvaneButton(
      OrvaneButton::Variant::filled, QString(),
      [this] { startDetached(save(), kConsentPageTag, QStringLiteral("sign")); }, AppIconKind::check);
  column->addWidget(save_, 0, Qt::AlignTrailing);
  root->addWidget(scrolling(content, 680), 1);

  // Connected once the pad's neighbours exist, because onInk() uses the edit button, the editor
  // and the hint.
  connect(controller_, &SignatureController::changed, this, &ConsentSignView::onInk);
  // The captions above were created empty. relabel() fills them here and again on a language
  // change, so their wording stands in one place.
  relabel();
  startDetached(prefillSigner(), kConsentPageTag, QStringLiteral("signer prefill"));
}

ConsentSignView::ConsentSignView(const Consent& draft, const ConsentDeps& deps, QWidget* parent)
    : ConsentSignView(draft.patientId, draft.type, deps, parent) {
  // The delegated constructor has filled the view from the template of the draft's type. From here
  // the draft's own text and title take over, and with draft_ set, save() signs this record
  // instead of adding a new one.
  draft_ = draft;
  body_ = draft.body;
  // The editor still holds the template. Left so, the first keystroke in it would write the
  // template's text over the draft's in body_.
  editor_->setPlainText(body_);
  relabel();
}

ConsentSignView::~ConsentSignView() = default;

// Takes the stored version of the open draft, from a page render or from takeFreshDraft(). A new
// consent has no draft and ignores it, as does a view open on another id. If the member reworded
// "A" to "A2" and just the title changes elsewhere, body_ stays "A2" but the signature is cleared;
// if the stored body changes, "A2" is replaced too.
void ConsentSignView::showFresh(const Consent& draft) {
  if (!draft_ || draft_->id != draft.id) return;
  // Compared with the draft as last shown, not with body_, which may hold the member's rewording,
  // and before draft_ is overwritten below.
  const bool bodyChanged = draft.body != draft_->body;
  const bool changed = bodyChanged || draft.title != draft_->title;
  // The draft as shown from now on: what the signature is made over.
  draft_ = draft;
  // A change in other fields renews draft_, the base that save() hands over, and leaves the
  // signature on the pad.
  if (!changed) return;
  // A rewording of the member's own stays over a text nobody else changed.
  if (bodyChanged) {
    body_ = draft.body;
    editor_->setPlainText(body_);
  }
  // A signature drawn over the text read before is not one over this text.
  controller_->clear();
  // Without keepRoom this also drops any minimum height the text had kept from a closed editor.
  setEditing(false);
  relabel();
  const bool fa = AppDate::isFa(this);
  showAppNotice(
      this,
      bodyChanged
          ? pickText(fa,
                     u"The text changed on another device. Show the patient the text as it stands now and sign again.",
                     u"متن در دستگاهی دیگر تغییر کرد. متن کنونی را به بیمار نشان دهید و دوباره امضا بگیرید.")
          : pickText(
                fa,
                u"The consent's title changed on another device. Show the patient the consent as it stands now "
                u"and sign again.",
                u"عنوان رضایت‌نامه در دستگاهی دیگر تغییر کرد. رضایت‌نامهٔ کنونی را به بیمار نشان دهید و دوباره "
                u"امضا بگیرید."));
}

QString ConsentSignView::currentText() const { return body_; }

void ConsentSignView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The captions depend on the language, and showStored() is given the surrounding direction, so
  // either change refreshes both.
  if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LayoutDirectionChange) relabel();
}

void ConsentSignView::relabel() {
  const bool fa = AppDate::isFa(this);
  header_->setBackLabel(pickText(fa, u"Back", u"بازگشت"));
  // A draft shows its stored title whatever the language. A new consent's header follows the
  // screen, while save() stores the title in the language the view was opened in.
  patientTitle_->setTitle(draft_ ? draft_->title : ConsentTemplates::titleFor(type_, fa));
  textHeading_->setText(pickText(fa, u"Consent text", u"متن رضایت‌نامه"));
  edit_->setText(editing_ ? pickText(fa, u"Done editing", u"پایان ویرایش")
                          : pickText(fa, u"Edit wording", u"ویرایش متن"));
  edit_->setIconKind(editing_ ? AppIconKind::check : AppIconKind::copy);
  inkHint_->setText(
      pickText(fa, u"Clear the signature to change the wording.", u"برای تغییر متن، اول امضا را پاک کنید."));
  signerLabel_->setText(pickText(fa, u"Signer name", u"نام امضاکننده"));
  nameWarning_->setText(pickText(
      fa, u"Without a name, the printed consent won't say who signed.",
      u"بدون نام، نسخهٔ چاپی نشان نمی‌دهد چه کسی امضا کرده است."));
  // Set here as well, since textChanged has not fired yet for a field that starts out empty.
  nameWarning_->setVisible(signer_->text().trimmed().isEmpty());
  signHere_->setText(pickText(fa, u"Sign here", u"اینجا امضا کنید"));
  clear_->setText(pickText(fa, u"Clear", u"پاک کردن"));
  save_->setText(pickText(fa, u"Sign & save", u"امضا و ذخیره"));
  showStored(text_, body_, layoutDirection());
}

// The height is worked out first, while editing_ still tells the old mode and the editor is still
// laid out. Closing an editor 240 px high with keepRoom leaves the text at least 240 px; a call
// that does not close an open editor that way puts the minimum back to 0.
void ConsentSignView::setEditing(bool editing, bool keepRoom) {
  // Closed under the pen, the text keeps the editor's room: the pad would
  // otherwise jump up by the difference in the middle of the stroke.
  text_->setMinimumHeight(editing_ && !editing && keepRoom ? editor_->height() : 0);
  // Ink wins over the request: asked to edit while the pad holds a signature, the view stays in
  // reading mode.
  editing_ = editing && controller_->isEmpty();
  editor_->setVisible(editing_);
  text_->setVisible(!editing_);
  if (!editing_) showStored(text_, body_, layoutDirection());
  relabel();
}

// Runs whenever the pad reports a change. The first stroke closes an open editor; later ones find
// editing_ false and leave the layout alone. Clearing the pad enables the edit button again but
// does not reopen the editor.
void ConsentSignView::onInk() {
  const bool inked = !controller_->isEmpty();
  // The wording is fixed while a signature lies on it.
  if (inked && editing_) setEditing(false, true);
  edit_->setEnabled(!inked);
  inkHint_->setVisible(inked);
}

// Suggests the patient as the signer. It is started at the end of the constructor and finishes
// later, so the member may have begun typing, or the view may be gone, by the time the patient is
// read.
QCoro::Task<> ConsentSignView::prefillSigner() {
  QPointer<ConsentSignView> self(this);
  PatientRepository* patients = deps_.patients;
  if (!patients) co_return;
  try {
    const auto patient = co_await patients->getPatientById(patientId_);
    if (!self) co_return;
    // Trimming covers a missing half: "Sara" with an empty last name gives "Sara", and two empty
    // names give nothing to fill in.
    const QString name = patient ? (patient->firstName + u' ' + patient->lastName).trimmed() : QString();
    // signerTyped_ is tested besides the text because a member may have typed and emptied the
    // field again; that choice is not overwritten.
    if (name.isEmpty() || signerTyped_ || !signer_->text().isEmpty()) co_return;
    signer_->setText(name);
  } catch (const std::exception& e) {
    AppLogger::info(kConsentPageTag, QStringLiteral("signer prefill skipped: ") + QString::fromUtf8(e.what()));
  }
}

// Follows a save refused because the draft had changed. It reads the repository itself instead of
// waiting for the next watch update; if a render has already shown the new version, showFresh()
// finds no difference and stays quiet. A draft no longer listed matches nothing here.
QCoro::Task<> ConsentSignView::takeFreshDraft() {
  QPointer<ConsentSignView> self(this);
  if (!draft_ || !deps_.repository) co_return;
  // Copied before the wait, since a render may replace draft_ while the list is being read.
  const QString id = draft_->id;
  const QList<Consent> consents = co_await deps_.repository->getConsentsForPatient(patientId_);
  if (!self) co_return;
  for (const Consent& c : consents)
    if (c.id == id) showFresh(c);
}

QCoro::Task<> ConsentSignView::save() {
  if (saving_) co_return;
  QPointer<ConsentSignView> self(this);
  const bool fa = AppDate::isFa(this);
  if (controller_->isEmpty()) {
    showAppNotice(this, pickText(fa, u"Please sign before saving.", u"لطفاً پیش از ذخیره امضا کنید."));
    co_return;
  }
  // The trimmed text is what gets stored, and text of nothing but spaces counts as none.
  const QString body = body_.trimmed();
  if (body.isEmpty()) {
    showAppNotice(this, pickText(fa, u"This consent has no text to sign.",
                                 u"این رضایت‌نامه متنی برای امضا ندارد."));
    co_return;
  }
  ConsentRepository* repository = deps_.repository;
  try {
    // Asked before anything is written: a member who may not write gets the error with no image
    // file made and the button never set busy.
    repository->assertCanWrite();
  } catch (const LocalDataChangedException&) {
    co_return;
  } catch (const std::exception& e) {
    showAppError(this, &e);
    co_return;
  }
  // Set before the first suspension. A second press returns at the top, and the page's render
  // reads saving(), so the record turning signed through this very save is not taken for a
  // signature made on another device.
  saving_ = true;
  save_->setBusy(true);
  // Holds the image's path for as long as no stored consent names it. When an exception ends the
  // save, the cleanup after the handlers finds the path here and deletes the file.
  std::optional<QString> written;
  try {
    const auto png = controller_->exportPng();
    // An exporter that gives no image is turned into an exception, so it takes the same way out as
    // a failed save and the button is released.
    if (!png) throw AppException(QStringLiteral("signature export produced no image"));
    written = saveAppFile(QStringLiteral("radiographs"), *png, QStringLiteral("png"));
    // Marked before the consent can be seen waiting for its signature: the
    // pending-upload retrier leaves it to the upload after the save.
    std::shared_ptr<const UploadInFlight> uploading =
        deps_.files ? std::make_shared<const UploadInFlight>(*written) : nullptr;
    const QString signer = signer_->text().trimmed();
    // A draft is signed in place: it keeps its id, title and creation time. A new consent gets a
    // fresh id and the present time. An empty signer is stored as no value rather than as an empty
    // text, and the url stays empty until uploadConsentSignature() writes it.
    Consent consent{.id = draft_ ? draft_->id : newUuid(),
                    .patientId = patientId_,
                    .type = type_,
                    .title = draft_ ? draft_->title : ConsentTemplates::titleFor(type_, docFa_),
                    .body = body,
                    .status = QStringLiteral("signed"),
                    .signedAt = deps_.now ? deps_.now() : DateTime::now(),
                    .signerName = signer.isEmpty() ? std::nullopt : std::optional<QString>(signer),
                    .signaturePath = written,
                    .signatureUrl = std::nullopt,
                    .createdAt = draft_ ? draft_->createdAt : DateTime::now()};
    // Made over the draft as this view last showed it: its bases, and what a
    // change since is judged against.
    co_await repository->saveConsent(consent, draft_);
    // Placed right after the awaited save. Earlier, a refused save would leave its image behind;
    // later, an exception in the lines below would reach the cleanup with the path still set and
    // delete the image of a stored consent.
    written.reset();  // the consent owns the file now
    startDetached(
        uploadConsentSignature(consent.id, *consent.signaturePath, *png, deps_.files, repository, std::move(uploading)),
        kConsentPageTag, QStringLiteral("signature upload"));
    if (self) {
      saving_ = false;
      save_->setBusy(false);
      Q_EMIT saved(consent.id);
    }
    co_return;
  } catch (const LocalDataChangedException&) {
  } catch (const ConsentAlreadySigned&) {
    // The page answers by reading the signed record and showing it in place of the pad. The image
    // made here has no consent, so it still goes through the cleanup below.
    if (self && draft_) Q_EMIT signedElsewhere(draft_->id);
  } catch (const ConsentChangedRefused&) {
    // Another device changed the draft while it was signed here: the patient
    // reads it as it stands, and signs again.
    if (self && draft_) startDetached(takeFreshDraft(), kConsentPageTag, QStringLiteral("fresh draft"));
  } catch (const ChangedElsewhereRefused& refused) {
    // Removed on another desk while its pad stood open: nothing is signed.
    if (self && draft_ && refused.clashOf(QStringLiteral("deleted"))) Q_EMIT removedElsewhere(draft_->id);
    else if (self) showAppError(this, &refused);
  } catch (const std::exception& e) {
    // Handlers are tried in order, so the general one stands last. The ink and the text are left
    // as they are, and the member can press save again.
    if (self) showAppError(this, &e);
  }
  // A signature image no consent names is not left behind.
  if (written) {
    // Has its own handler because the save's outcome has been dealt with by now; a file that
    // cannot be deleted is just logged and must not keep the button busy.
    try {
      DocumentStorage::deleteFile(*written);
    } catch (const std::exception& e) {
      AppLogger::info(kConsentPageTag, QStringLiteral("orphan signature kept: ") + QString::fromUtf8(e.what()));
    }
  }
  if (self) {
    // The handled failures meet here, so the button comes back after each of them; the success
    // path has returned above after doing the same.
    saving_ = false;
    save_->setBusy(false);
  }
}

// ---------------------------------------------------------------- view

ConsentView::ConsentView(Consent consent, const ConsentDeps& deps, QWidget* parent)
    : QWidget(parent), consent_(std::move(consent)), deps_(deps) {
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  header_ = new DetailHeader(QString());
  patientTitle_ =
      new PatientTitle(this, deps_.patients, consent_.patientId, [this](const QString& t) { header_->setTitle(t); });
  patientTitle_->setTitle(consent_.title);  // the stored title, in the language it was signed in
  header_->setOnBack([this] {
    Q_EMIT closed();
    return false;
  });
  export_ = new AsyncIconButton(
      AppIconKind::pdf, [this] { return exportPdf(); }, QString());
  header_->addAction(export_);
  root->addWidget(header_);

  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setSpacing(10);
  body_ = wrapped(this, &OrvaneText::body);
  column->addWidget(body_);
  signed_ = wrapped(this, &OrvaneText::small);
  column->addWidget(signed_);
  author_ = wrapped(this, &OrvaneText::small);
  column->addWidget(author_);
  const QString path = consent_.signaturePath.value_or(QString());
  // The local file is used if it exists here and lies in the app's own folders. A consent signed
  // on another device can name a path this one does not have; it then falls through to the url,
  // and with neither to the note.
  if (!path.isEmpty() && QFileInfo(path).isFile() && AppFileFolders::contains(path)) {
    auto* image = new QLabel;
    image->setAlignment(Qt::AlignCenter);
    image->setStyleSheet(QStringLiteral("background: white; border: 1px solid #d0cbc5;"));
    // Keeps the proportions: an image of 600 by 240 is shown at 300 by 120.
    image->setPixmap(QPixmap(path).scaledToHeight(120, Qt::SmoothTransformation));
    signature_ = image;
  } else if (consent_.signatureUrl) {
    signature_ = new R2Image(consent_.signatureUrl, R2Image::Fit::contain, std::nullopt, 120);
  } else {
    // Kept in a member of its own so that relabel() can translate it; it stays null when there is
    // an image, which is why relabel() tests it.
    noSignature_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted);
    signature_ = noSignature_;
  }
  column->addWidget(signature_);
  column->addStretch(1);
  root->addWidget(scrolling(content, 680), 1);
  relabel();
}

void ConsentView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LayoutDirectionChange) relabel();
}

bool ConsentView::event(QEvent* event) {
  // The scope's event type is compared by value at run time. The author line holds a staff name,
  // so it has to be read again when the names change; returning true ends the handling of this
  // event here.
  if (event->type() == StaffNamesScope::changeEventType()) {
    relabel();
    return true;
  }
  return QWidget::event(event);
}

void ConsentView::relabel() {
  const bool fa = AppDate::isFa(this);
  header_->setBackLabel(pickText(fa, u"Back", u"بازگشت"));
  export_->setToolTip(pickText(fa, u"Export PDF", u"خروجی PDF"));
  export_->setAccessibleName(pickText(fa, u"Export PDF", u"خروجی PDF"));
  showStored(body_, consent_.body, layoutDirection());
  if (consent_.signedAt)
    signed_->setText(joinParts(
        {pickText(fa, u"Signed", u"امضا شد") + QStringLiteral(": ") + AppDate::formatAt(this, *consent_.signedAt, true),
         consent_.signerName},
        fa));
  signed_->setVisible(consent_.signedAt.has_value());
  // With no author recorded, or no name found for one, the line is hidden rather than showing an
  // id.
  const auto name = consent_.createdBy ? StaffByContext::staffName(this, consent_.createdBy) : std::nullopt;
  // The name keeps its own direction inside the line.
  if (name)
    author_->setText(pickText(fa, u"Recorded by", u"ثبت‌کننده") + QStringLiteral(": ") + u'\u2068' + *name +
                     u'\u2069');
  author_->setVisible(name.has_value());
  if (noSignature_) noSignature_->setText(pickText(fa, u"No signature on file", u"امضایی ثبت نشده است"));
}

QCoro::Task<> ConsentView::exportPdf() {
  QPointer<ConsentView> self(this);
  // Read before the wait, so that the document and a possible failure notice use the language in
  // which the export was asked for.
  const bool fa = AppDate::isFa(this);
  try {
    // generate() gets a plain reference, so this shared pointer in the coroutine's frame is what
    // keeps the exporter alive until the export ends, above all one made just for this call.
    const std::shared_ptr<PdfExport> exporter = deps_.exporter ? deps_.exporter : std::make_shared<PdfExport>();
    co_await ConsentPdf::generate(*exporter, deps_.pdf, consent_, fa);
  } catch (const std::exception& e) {
    // The failure ends here and is logged even when the view has been closed meanwhile; the notice
    // needs the view.
    AppLogger::info(kConsentPageTag, QStringLiteral("PDF export failed: ") + QString::fromUtf8(e.what()));
    if (self) showAppNotice(this, pickText(fa, u"Export failed", u"خروجی گرفتن ناموفق بود"));
  }
}

// ---------------------------------------------------------------- type picker

ConsentTypePicker::ConsentTypePicker(bool fa, const QString& patientName, QWidget* parent) : QDialog(parent) {
  setLayoutDirection(fa ? Qt::RightToLeft : Qt::LeftToRight);
  setWindowTitle(titleNaming(pickText(fa, u"New consent", u"رضایت‌نامهٔ جدید"), patientName));
  // Its own surface: nothing of the page behind shows through the list.
  applyDialogLook(this);
  setMinimumWidth(380);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 12, 12, 12);
  for (ConsentType type : ConsentTemplates::types()) {
    auto* row = new ListRow(ConsentTemplates::titleFor(type, fa));
    row->setTappable(true);
    auto* icon = new QLabel;
    icon->setPixmap(appIconPixmap(AppIconKind::copy, 20, OrvaneThemeX::mc(this).brand));
    row->setLeading(icon);
    connect(row, &ListRow::tapped, this, [this, type] {
      // Set before accept(), which ends the dialog: newConsent() reads the choice after that. A
      // picker dismissed without a tap has none.
      chosen_ = type;
      accept();
    });
    rows_.insert(int(type), row);
    column->addWidget(row);
  }
}

// ---------------------------------------------------------------- page

ConsentPage::ConsentPage(QString patientId, ConsentDeps deps, QWidget* parent)
    : QWidget(parent), patientId_(std::move(patientId)), deps_(std::move(deps)) {
  // deps_.repository must not be null, as it is dereferenced at once. The cubit has to exist
  // before relabel() at the end, which renders its state.
  cubit_ = std::make_unique<ConsentsCubit>(patientId_, *deps_.repository);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  views_ = new QStackedWidget;
  root->addWidget(views_);

  listView_ = new QWidget;
  auto* listRoot = new QVBoxLayout(listView_);
  listRoot->setContentsMargins(0, 0, 0, 0);
  listRoot->setSpacing(0);
  header_ = new DetailHeader(QStringLiteral("/patients/") + patientId_);
  patientTitle_ =
      new PatientTitle(this, deps_.patients, patientId_, [this](const QString& t) { header_->setTitle(t); });
  new_ = new OrvaneButton(
      OrvaneButton::Variant::filled, QString(),
      [this] { startDetached(newConsent(), kConsentPageTag, QStringLiteral("new consent")); }, AppIconKind::add);
  header_->addAction(new_);
  listRoot->addWidget(header_);
  // The order in which pages are added is a contract: 0 is loading, 1 empty and 2 the list.
  // render() and showsList() use these numbers.
  area_ = new QStackedWidget;
  auto* loadingBox = new QWidget;
  auto* loadingLayout = new QVBoxLayout(loadingBox);
  loadingLayout->addWidget(new Spinner(28), 0, Qt::AlignCenter);
  area_->addWidget(loadingBox);
  empty_ = new EmptyState;
  empty_->setIllustration(AppIllustrationKind::consent);
  empty_->setActionIcon(AppIconKind::add);
  empty_->setPageAction(true);
  empty_->setSyncTable(QStringLiteral("consents"));
  connect(empty_, &EmptyState::actionTriggered, this,
          [this] { startDetached(newConsent(), kConsentPageTag, QStringLiteral("new consent")); });
  area_->addWidget(empty_);
  list_ = new QWidget;
  auto* listLayout = new QVBoxLayout(list_);
  listLayout->setContentsMargins(0, 0, 0, 0);
  listLayout->setSpacing(8);
  area_->addWidget(scrolling(list_, 1080));
  listRoot->addWidget(area_, 1);
  // The one lasting page of views_. Signing and reading views are added beside it when opened and
  // removed by backToList().
  views_->addWidget(listView_);

  connect(cubit_.get(), &ConsentsCubit::stateChanged, this, &ConsentPage::render);
  // Also does the first render. The cubit may have taken its first state in its constructor,
  // before the connection above was there to hear it.
  relabel();
}

ConsentPage::~ConsentPage() = default;

bool ConsentPage::fa() const { return AppDate::isFa(this); }

// Compared by index, because the page added to area_ is the scroller around list_ and not list_
// itself.
bool ConsentPage::showsList() const { return views_->currentWidget() == listView_ && area_->currentIndex() == 2; }

bool ConsentPage::showsEmpty() const {
  return views_->currentWidget() == listView_ && area_->currentWidget() == empty_;
}

ListRow* ConsentPage::rowOf(const QString& id) const {
  const auto it = rows_.find(id);
  return it == rows_.end() ? nullptr : it->row;
}

OrvaneButton* ConsentPage::deleteButtonOf(const QString& id) const {
  const auto it = rows_.find(id);
  // isHidden() tells whether fillRow() hid the button for want of rights. Asking for visibility
  // instead would also fail while the page itself is not on screen.
  return it == rows_.end() || it->remove->isHidden() ? nullptr : it->remove;
}

void ConsentPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LayoutDirectionChange) relabel();
}

bool ConsentPage::event(QEvent* event) {
  if (event->type() == StaffNamesScope::changeEventType()) {
    // The rows' status lines name staff, so an unchanged state is rendered again to fill them with
    // the new names.
    render(cubit_->state());
    return true;
  }
  return QWidget::event(event);
}

void ConsentPage::relabel() {
  const bool persian = fa();
  header_->setBackLabel(pickText(persian, u"Back", u"بازگشت"));
  patientTitle_->setTitle(pickText(persian, u"Consents", u"رضایت‌نامه‌ها"));
  new_->setText(pickText(persian, u"New consent", u"رضایت‌نامهٔ جدید"));
  empty_->setTitle(
      pickText(persian, u"No consent forms yet.", u"هنوز رضایت‌نامه‌ای ثبت نشده."));
  empty_->setMessage(pickText(persian, u"Capture a signed consent before treatment.",
                              u"پیش از درمان، رضایت‌نامهٔ امضاشده ثبت کنید."));
  empty_->setActionLabel(pickText(persian, u"New consent", u"رضایت‌نامهٔ جدید"));
  // The rows hold translated text and dates too, and they are written nowhere but in render().
  render(cubit_->state());
}

// Writes all the changeable content of a row, for new and kept rows alike, so it must not count on
// what the row showed before.
void ConsentPage::fillRow(Row& row, const Consent& consent) {
  const bool persian = fa();
  const OrvaneColors colors = OrvaneThemeX::mc(this);
  row.badge->setPixmap(appIconPixmap(consent.isSigned() ? AppIconKind::check : AppIconKind::copy, 20,
                                     consent.isSigned() ? colors.brand : colors.inkMuted));
  row.row->setTitle(consent.listTitle(persian));
  QList<std::optional<QString>> parts;
  // Two consents of one type signed on one day differ by their time, their
  // signer and what their text says beyond the built-in wording.
  if (consent.isSigned()) {
    parts << pickText(persian, u"Signed", u"امضا شده");
    if (consent.signedAt) {
      // The locale follows the app's language and not the system's, so the same moment reads like
      // "2:05 PM" in English and in the Persian form otherwise. The time is isolated to keep its
      // parts in order within a Persian line.
      const QLocale locale(persian ? QLocale::Persian : QLocale::English,
                           persian ? QLocale::Iran : QLocale::UnitedStates);
      parts << AppDate::formatAt(this, *consent.signedAt) + u' ' +
                   isolatedText(locale.toString(ClinicClock::timeOf(*consent.signedAt), QLocale::ShortFormat));
    }
    if (consent.signerName && !consent.signerName->trimmed().isEmpty())
      parts << pickText(persian, u"Signer: ", u"امضاکننده: ") + isolatedText(consent.signerName->trimmed());
  } else {
    parts << pickText(persian, u"Draft", u"پیش‌نویس");
  }
  parts << StaffByContext::staffBy(this, consent.createdBy);
  const QString status = joinParts(parts, persian);
  const std::optional<QString> custom = consent.customTitle();
  const std::optional<QString> own = ConsentTemplates::ownSentence(consent);
  // With a title or sentence of its own the row needs several lines, so the status moves into a
  // small column below them; otherwise it is the plain subtitle.
  if (custom || own) {
    auto* lines = new QWidget;
    auto* column = new QVBoxLayout(lines);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    QList<std::pair<QString, QString>> shown;  // name, text
    if (custom) shown.append({QStringLiteral("consent-row:title"), *custom});
    // If the text's own sentence is the same as the custom title, it is shown once. With no custom
    // title the two differ and the sentence is shown.
    if (own && own != custom) shown.append({QStringLiteral("consent-row:says"), *own});
    for (const auto& [name, text] : shown) {
      auto* line = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkSoft);
      line->setObjectName(name);
      // In its own isolate too: a Latin sentence's full stop stays at its end on a Persian row.
      showStored(line, isolatedText(text), layoutDirection());
      line->setWordWrap(false);
      column->addWidget(line);
    }
    column->addWidget(new ThemedLabel(status, &OrvaneText::small, &OrvaneColors::inkMuted));
    row.row->setSubtitleWidget(lines);
  } else {
    row.row->setSubtitle(status);
  }
  row.remove->setToolTip(pickText(persian, u"Delete", u"حذف"));
  row.remove->setAccessibleName(pickText(persian, u"Delete", u"حذف"));
  // Deleting needs the records right; a signed consent also the clinic settings right.
  row.remove->setVisible(RecordDelete::allowed(kConsentCapability, consent.isSigned()));
}

// Brings the page in line with `state`. It runs for new states and again for an unchanged one
// after a change of language or staff names, so each step has to bear repetition. It also compares
// the stored consents with the draft on the pad, which may close the pad.
void ConsentPage::render(const ConsentsState& state) {
  // Nothing has been read yet. Leaving here also keeps an open draft from being judged as removed.
  if (!state.consents) {
    area_->setCurrentIndex(0);
    return;
  }
  area_->setCurrentIndex(state.consents->isEmpty() ? 1 : 2);
  // The empty state has its own button for a new consent, so the one in the header shows just
  // beside a filled list.
  new_->setVisible(!state.consents->isEmpty());
  QStringList ids;
  for (const Consent& c : *state.consents) ids << c.id;
  for (const QString& gone : QStringList(order_))
    if (!ids.contains(gone)) {
      // Taken out of the hash at once so that lookups stop finding it, and hidden at once because
      // deleteLater() waits for the event loop. Deleting directly could destroy a button whose own
      // click is still being handled.
      Row row = rows_.take(gone);
      row.card->hide();
      row.card->deleteLater();
    }
  auto* layout = static_cast<QVBoxLayout*>(list_->layout());
  for (int i = 0; i < state.consents->size(); ++i) {
    const Consent& consent = (*state.consents)[i];
    if (!rows_.contains(consent.id)) {
      Row row;
      row.row = new ListRow;
      row.row->setTappable(true);
      row.badge = new QLabel;
      row.badge->setFixedSize(32, 32);
      row.badge->setAlignment(Qt::AlignCenter);
      row.row->setLeading(row.badge);
      // The handlers capture the id and not the consent: the row outlives many states, and a tap
      // must act on the record as it is then. A draft signed since the row was made has to open as
      // signed.
      const QString id = consent.id;
      row.remove = new OrvaneButton(
          OrvaneButton::Variant::text, QString(),
          [this, id] {
            for (const Consent& c : cubit_->state().consents.value_or(QList<Consent>{}))
              if (c.id == id) startDetached(remove(c), kConsentPageTag, QStringLiteral("delete a consent"));
          },
          AppIconKind::close);
      row.remove->setLabelColor(OrvaneThemeX::mc(this).danger);
      row.row->setTrailing(row.remove);
      connect(row.row, &ListRow::tapped, this, [this, id] {
        for (const Consent& c : cubit_->state().consents.value_or(QList<Consent>{}))
          if (c.id == id) openConsent(c);
      });
      row.card = new AppCard(row.row, {4, 4, 4, 4});
      rows_.insert(consent.id, row);
    }
    // Keyed rows keep their widgets; only their places change.
    QWidget* card = rows_[consent.id].card;
    // A removed card stays in the layout until it is really deleted, so positions are corrected
    // one by one. With A gone from A, B, C the layout is still A, B, C: B moves to 0, giving B, A,
    // C, then C moves to 1, giving B, C, A, with the hidden A at the end.
    if (layout->indexOf(card) != i) {
      layout->removeWidget(card);
      layout->insertWidget(i, card);
    }
    fillRow(rows_[consent.id], consent);
  }
  // Remembered for the next render, which finds the vanished rows by it.
  order_ = ids;
  // A signature this desk made over a text another device changed meanwhile
  // is not kept: the consent is unsigned again, with that text.
  // A signature given here over a draft another device had signed first is
  // not kept either: the consent stays signed, as it was signed there.
  std::optional<Consent> signedElsewhere;
  for (const Consent& consent : *state.consents) {
    // Text, signer and time in seconds together identify the signature that stands; an unsigned
    // consent is passed as no value, and a missing signer or time as an empty text.
    std::optional<QStringList> signedAs;
    if (consent.isSigned())
      signedAs = QStringList{consent.body, consent.signerName.value_or(QString()),
                             consent.signedAt ? QString::number(consent.signedAt->secondsSinceEpoch()) : QString()};
    signedShown_.see(consent.id, signedAs);
    // A pad for a new consent has no draft id, which equals no id here, so stored records do not
    // touch it.
    if (!sign_ || sign_->draftId() != consent.id) continue;
    if (!consent.isSigned()) sign_->showFresh(consent);
    // This desk's own signature is in flight, or already left the pad.
    else if (views_->currentWidget() == sign_ && !sign_->saving()) signedElsewhere = consent;
  }
  // Held back until the loop is over, because it closes the pad that the loop is still asking
  // about and opens another view.
  if (signedElsewhere) showSignedElsewhere(*signedElsewhere);
  // The draft open for signing was removed on another device: its pad closes.
  else if (sign_ && sign_->draftId() && !ids.contains(*sign_->draftId()) && views_->currentWidget() == sign_ &&
           !sign_->saving())
    showRemovedElsewhere(*sign_->draftId());
  // endPass() closes the round of see() calls made in the loop, so it comes after it. The early
  // return for a loading state leaves before any see() and starts no round.
  tellNotKept(
      this, signedShown_.endPass(),
      pickText(
          fa(),
          u"A signature was not kept: the consent had been signed on another device first. It is "
          u"shown as it was signed there.",
          u"امضا نگه داشته نشد: رضایت‌نامه پیش‌تر در دستگاهی دیگر امضا شده بود. همان‌گونه که "
          u"آنجا امضا شد نمایش داده می‌شود."),
      pickText(
          fa(),
          u"A signature was not kept: the consent's text changed on another device before it reached the clinic. Show the patient the text as it stands now and sign again.",
          u"امضا نگه داشته نشد: متن رضایت‌نامه پیش از رسیدن امضا به کلینیک در دستگاهی دیگر تغییر کرده بود. متن کنونی را به بیمار نشان دهید و دوباره امضا بگیرید."));
}

QCoro::Task<> ConsentPage::newConsent() {
  // The header's button and the empty state's both lead here; a second press while a picker is
  // open is ignored.
  if (picker_) co_return;
  QPointer<ConsentPage> self(this);
  picker_ = new ConsentTypePicker(fa(), patientTitle_->name(), this);
  QPointer<ConsentTypePicker> picker = picker_;
  picker_->open();
  co_await dialogEnd(picker);
  // The picker is a child of the page, so it is gone if the page was destroyed while it stood
  // open. That is tested before the choice is read.
  if (!picker) co_return;
  const auto type = picker->chosen();
  picker->deleteLater();
  if (self && type) startSigning(*type);
}

// Leaves signedElsewhere and removedElsewhere unconnected, since the view emits them for a draft
// only and a new consent has none.
void ConsentPage::startSigning(ConsentType type) {
  if (sign_) sign_->deleteLater();
  sign_ = new ConsentSignView(patientId_, type, deps_, this);
  connect(sign_, &ConsentSignView::closed, this, &ConsentPage::backToList);
  connect(sign_, &ConsentSignView::saved, this, &ConsentPage::backToList);
  views_->setCurrentIndex(views_->addWidget(sign_));
}

// An unsigned consent opens on the pad, a signed one read-only. A view of the same kind that is
// still held is scheduled for deletion first, so the pointer can move to the new one.
void ConsentPage::openConsent(const Consent& consent) {
  if (!consent.isSigned()) {
    if (sign_) sign_->deleteLater();
    sign_ = new ConsentSignView(consent, deps_, this);
    connect(sign_, &ConsentSignView::closed, this, &ConsentPage::backToList);
    connect(sign_, &ConsentSignView::saved, this, &ConsentPage::backToList);
    // The record is read from the repository here, because the state held by the cubit may not
    // contain the other device's signature yet.
    connect(sign_, &ConsentSignView::signedElsewhere, this, [this](const QString& id) {
      startDetached(openSignedElsewhere(id), kConsentPageTag, QStringLiteral("signed elsewhere"));
    });
    connect(sign_, &ConsentSignView::removedElsewhere, this, &ConsentPage::showRemovedElsewhere);
    views_->setCurrentIndex(views_->addWidget(sign_));
    return;
  }
  if (view_) view_->deleteLater();
  view_ = new ConsentView(consent, deps_, this);
  connect(view_, &ConsentView::closed, this, &ConsentPage::backToList);
  views_->setCurrentIndex(views_->addWidget(view_));
}

// Expects a signed consent, which both callers check; an unsigned one would open another pad. The
// list comes back first so that the old pad leaves the stack before the view is added.
void ConsentPage::showSignedElsewhere(const Consent& consent) {
  backToList();
  openConsent(consent);
  showAppNotice(
      this,
      pickText(
          fa(), u"This consent was signed on another device. It is shown as it was signed.",
          u"این رضایت‌نامه در دستگاهی دیگر امضا شده است. همان‌گونه که امضا شد نمایش داده می‌شود."));
}

void ConsentPage::showRemovedElsewhere(const QString& consentId) {
  // Reports come from a refused save and from a render that misses the draft. One about any other
  // consent than the pad's is dropped, and the pad stays.
  if (!sign_ || sign_->draftId() != consentId) return;
  backToList();
  showAppNotice(
      this,
      pickText(fa(), u"This consent was removed on another device. Nothing was signed.",
               u"این رضایت‌نامه در دستگاهی دیگر حذف شد. چیزی امضا نشد."));
}

QCoro::Task<> ConsentPage::openSignedElsewhere(QString consentId) {
  QPointer<ConsentPage> self(this);
  const QList<Consent> consents = co_await deps_.repository->getConsentsForPatient(patientId_);
  if (!self) co_return;
  // If the consent has vanished or is unsigned again by the time it is read, nothing is opened.
  for (const Consent& c : consents)
    if (c.id == consentId && c.isSigned()) showSignedElsewhere(c);
}

// The list is made current before the others are removed, so the stack does not pick a page
// itself. removeWidget() does not delete, and deletion is deferred because this often runs inside
// a signal of the very view that is leaving.
void ConsentPage::backToList() {
  views_->setCurrentWidget(listView_);
  for (QWidget* leaving : {static_cast<QWidget*>(sign_.data()), static_cast<QWidget*>(view_.data())})
    if (leaving) {
      views_->removeWidget(leaving);
      leaving->deleteLater();
    }
}

QCoro::Task<> ConsentPage::remove(Consent consent) {
  ConsentRepository* repository = deps_.repository;
  const QString id = consent.id;
  // Hands over the deletion and its undo as two tasks. They capture the repository and the id by
  // value and nothing of the page, so restoring does not depend on the page's members.
  co_await RecordDelete::run(
      this, [repository, id]() -> QCoro::Task<> { co_await repository->deleteConsent(id); },
      [repository, id]() -> QCoro::Task<> { co_await repository->restoreConsent(id); }, consent.isSigned());
}

}  // namespace qiv
