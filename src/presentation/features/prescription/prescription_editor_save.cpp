// The editor's save and sign, with what it shows when another desk changed
// the draft meanwhile, and its questions before the page or window goes.

#include "presentation/features/prescription/prescription_editor_page.h"

#include "core/utils/detached_task.h"
#include "core/utils/new_uuid.h"
#include "core/utils/text_helpers.h"
#include "domain/prescriptions/prescription_repository.h"
#include "domain/prescriptions/rx_acknowledgements.h"
#include "domain/prescriptions/rx_safety_checks.h"
#include "domain/prescriptions/rx_sign_acknowledgements.h"
#include "domain/prescriptions/rx_status.h"
#include "presentation/features/clinical_notes/detail_header.h"
#include "presentation/features/prescription/rx_dialogs.h"
#include "presentation/features/prescription/rx_safety_report_cards.h"
#include "uikit/components/orvane_button.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/feedback/changed_elsewhere_note.h"
#include "uikit/feedback/fresh_values.h"
#include "uikit/fields/text_editing_controller.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"

#include <QCloseEvent>

namespace qiv {

namespace {

// Saves or signs the prescription, settles it with changes made on another device, and guards
// unsaved work when the page or its window closes. save() builds one record from the fields and
// passes it to onSave_ with initial_, the version the edit is based on. When a write is refused
// over such a change, initial_ is moved forward so that the next attempt is made over what the
// member has now seen. dirty_ and leaving_ decide whether leaving asks first: leaving_ is set once
// a save succeeded or a discard was confirmed. Coroutines check their QPointer to the page after
// an await before touching its members.
const QString kRxSaveTag = QStringLiteral("prescription");

// The editor's name of a prescription's column, for a value refused as changed elsewhere.
QString rxFieldName(const QString& column, bool fa) {
  // A column not listed here gives an empty name.
  if (column == u"medications_json") return pick(fa, u"Medications", u"داروها");
  if (column == u"notes") return pick(fa, u"Notes", u"توضیحات");
  if (column == u"doctor_name") return pick(fa, u"Prescriber", u"تجویزکننده");
  if (column == u"images_json") return pick(fa, u"Photos", u"عکس‌ها");
  return {};
}

// `into` with each column `refusal` names as `from` holds it.
Prescription rxWithColumnsOf(Prescription into, const Prescription& from, const std::exception_ptr& refusal) {
  // Rethrowing is how the type held by an exception_ptr is reached. The pointer must not be null;
  // an exception of another type leaves `into` unchanged.
  try {
    std::rethrow_exception(refusal);
  } catch (const ChangedElsewhereRefused& e) {
    for (const ColumnClash& clash : e.clashes()) {
      if (clash.column == u"medications_json") into.medicationsJson = from.medicationsJson;
      else if (clash.column == u"notes") into.notes = from.notes;
      else if (clash.column == u"doctor_name") into.doctorName = from.doctorName;
      else if (clash.column == u"images_json") into.imagesJson = from.imagesJson;
    }
  } catch (...) {
  }
  return into;
}

}  // namespace

QCoro::Task<> PrescriptionEditorPage::save(bool sign) {
  // A second click while a save is running does nothing.
  if (saving_) co_return;
  // Taken once, before the first await, so the safety check, the sign dialog and the stored record
  // work on the same lines even if a row is edited meanwhile.
  const QList<Medication> meds = collectMeds();
  if (meds.isEmpty()) {
    showAppNotice(this,
                  pick(isFa_, u"Add at least one medication.", u"دست‌کم یک دارو اضافه کنید."));
    co_return;
  }
  QPointer<PrescriptionEditorPage> self(this);
  saving_ = true;
  signSave_->setBusy(true);
  draft_->setBusy(true);
  // Frees the buttons and saving_ on whichever path the coroutine ends, including a cancelled
  // dialog or an exception. The QPointer makes it do nothing when the page is already gone.
  struct Done {
    QPointer<PrescriptionEditorPage> page;
    ~Done() {
      if (!page) return;
      page->saving_ = false;
      page->signSave_->setBusy(false);
      page->draft_->setBusy(false);
    }
  } done{self};
  // What the draft's lines acknowledged already (in the visit's wrap-up) stays with them.
  QString medicationsJson = encodeMedications(meds);
  if (initial_) medicationsJson = rxWithAcknowledgementsOf(medicationsJson, initial_->medicationsJson);
  QString doctor = doctor_->text().trimmed();
  const RxRules rules = deps_.rules;
  if (sign) {
    const auto signer = co_await rules.signerProviderName();
    if (!self) co_return;
    // Settles one prescriber from the clinic's doctor, the typed name and the signer's own. A
    // signature needs a name, so an empty result stops here; a draft may be saved without one.
    doctor = rxPrescriberFor(rules.clinicDoctor(), doctor, signer);
    if (doctor.isEmpty()) {
      showAppNotice(this, pick(isFa_, u"Enter the prescriber's name to sign.", u"برای امضا، نام پزشک را وارد کنید."));
      co_return;
    }
    co_await waitForSafety();
    if (!self) co_return;
    // Reads the patient's records again after the first load, so the signature is checked against
    // them as they are now, not as they were when the editor opened. The header and report cards
    // are redrawn from the same data.
    const RxPatientSafety fresh = co_await rules.loadSafety(patientId_, isFa_);
    if (!self) co_return;
    safetyData_ = fresh;
    renderHeader();
    refreshReport();
    const RxSafetyReport report = evaluateRxSafety(fresh, meds);
    // The dialog opens just for what the lines have not acknowledged yet. If nothing is left that
    // needs it, signing goes on without a question.
    if (const RxSafetyReport left = rxReportLeftToAcknowledge(report, medicationsJson);
        rxReportNeedsAcknowledgement(left, fresh.recordsRead)) {
      RxSignInput input{meds, patientName_, left, fresh.recordsRead, doctor, false, {}};
      input.acknowledged = readRxAcknowledgements(medicationsJson);
      const auto decision = co_await deps_.signDialog(this, std::move(input));
      // A dismissed dialog ends the attempt before anything is stored or the prescriber field is
      // changed.
      if (!self || !decision) co_return;
      // Stamps the full report, not merely the part left over, with the reason given and whether
      // the records could be read.
      medicationsJson = stampRxReport(medicationsJson, report, rules.userId ? rules.userId() : QString(),
                                      decision->reason, fresh.recordsRead);
    }
    if (doctor_->text().trimmed() != doctor) doctor_->setText(doctor);
  }
  const DateTime now = deps_.now();
  Prescription record;
  // An existing draft keeps its id, date and creator, so saving it updates the same prescription;
  // a new one gets a fresh id and the current time.
  record.id = initial_ ? initial_->id : newUuid();
  record.patientId = patientId_;
  record.date = initial_ ? initial_->date : now;
  record.medicationsJson = medicationsJson;
  const QString notes = notes_->text().trimmed();
  record.notes = notes.isEmpty() ? std::nullopt : std::optional(notes);
  record.doctorName = doctor;
  record.createdBy = initial_ ? initial_->createdBy : std::nullopt;
  // Photos still on their way from another device are written too. Encoding images_ alone would
  // drop them from the prescription.
  record.imagesJson = encodeRxImages(images_ + pendingImages_);
  record.status = sign ? RxStatus::signedStatus : RxStatus::draft;
  record.signedAt = sign ? std::optional(now) : std::nullopt;
  const RxWriteResult result = co_await onSave_(record, initial_);
  if (!self) co_return;
  if (result.stored()) {
    // Set before leaving because dirty_ still holds, and the guards would otherwise ask about work
    // that has just been stored.
    leaving_ = true;
    header_->leave(true);
    co_return;
  }
  if (fresh_->show(this, result.error, changedElsewhere_,
                   [](const ColumnClash& clash, bool fa) { return rxFieldName(clash.column, fa); })) {
    // Seen now: a save again is made over the values shown, so what the
    // member keeps there is saved deliberately.
    if (initial_ && deps_.prescriptions) {
      const std::optional<Prescription> fresh = co_await deps_.prescriptions->getPrescriptionById(record.id);
      if (!self) co_return;
      // Moves forward just the columns that clashed. If the notes clashed and the lines did not,
      // initial_ takes the fresh notes and keeps the lines as they were opened. The fields on
      // screen are not touched here.
      if (fresh && initial_) initial_ = rxWithColumnsOf(*initial_, *fresh, result.error);
    }
    co_return;
  }
  reportRxWrite(this, result);
  // Signed on another device meanwhile: the draft shown here can be neither
  // signed nor saved, so the member is taken to the prescription as it stands.
  if (result.refused == RxWriteOutcome::alreadySigned) {
    leaving_ = true;
    header_->leave();
    co_return;
  }
  // A signature refused because another desk changed the draft: the member
  // is shown the draft as it now stands, and signs again only over that.
  if (sign && result.refused == RxWriteOutcome::draftChanged && initial_ && deps_.prescriptions) {
    const std::optional<Prescription> fresh = co_await deps_.prescriptions->getPrescriptionById(record.id);
    if (!self) co_return;
    // The fresh draft is shown only if it can still be signed and belongs to this patient.
    if (fresh && RxStatus::normalize(fresh->status) != RxStatus::signedStatus && fresh->patientId == patientId_)
      co_await showFreshDraft(*fresh);
  }
}

QCoro::Task<> PrescriptionEditorPage::showFreshDraft(Prescription fresh) {
  if (!initial_) co_return;
  QPointer<PrescriptionEditorPage> self(this);
  // The editor's parts as it opened and as they stand: lines, notes, photos.
  const Json opened = Json::parse(openedAs_.toStdString(), nullptr, false);
  // Parsing is set not to throw: unreadable text gives a value that is not an array, which typed()
  // below handles.
  const Json shown = Json::parse(snapshot().toStdString(), nullptr, false);
  // A part counts as changed by the member when it differs from the opening snapshot, and also
  // when either snapshot can't be read, so a doubtful case is treated as her work.
  const auto typed = [&](size_t part) {
    return !opened.is_array() || !shown.is_array() || opened.size() <= part || shown.size() <= part ||
           opened[part] != shown[part];
  };
  bool keepLines = typed(0);
  bool keepNotes = typed(1);
  const bool linesThere = fresh.medicationsJson != initial_->medicationsJson;
  // Missing notes and blank notes count as equal, so neither raises a question on its own.
  const bool notesThere = fresh.notes.value_or(QString()).trimmed() != initial_->notes.value_or(QString()).trimmed();
  // Asks when both sides changed the same part. If she edited the lines and the other device the
  // notes, there is no question: her lines stay and its notes come in.
  if ((keepLines && linesThere) || (keepNotes && notesThere)) {
    const auto answer = co_await askRx(
        this, pick(isFa_, u"Changed on another device", u"در دستگاهی دیگر تغییر کرد"),
        pick(
            isFa_,
            u"While you edited this prescription, another device changed what you changed too. Nothing was signed. "
            u"Keep your version, or take the other device's?",
            u"در همان زمانی که این نسخه را ویرایش می‌کردید، دستگاهی دیگر همان بخش را تغییر داد. چیزی امضا نشد. "
            u"نسخهٔ خودتان بماند یا نسخهٔ آن دستگاه را بگیرید؟"),
        {{pick(isFa_, u"Keep mine", u"نوشتهٔ من بماند"), QStringLiteral("rxFresh:keepMine")},
         {pick(isFa_, u"Take theirs", u"نوشتهٔ آن دستگاه بماند"), QStringLiteral("rxFresh:takeTheirs")}});
    if (!self) co_return;
    // Dismissed, her typing stays: nothing she wrote goes unasked.
    if (answer == 1) keepLines = keepNotes = false;
  }
  // What the editor is made over from now on: the draft as it stands, so a
  // signature again is made over what it shows.
  const QString notes = notes_->text();
  // Her lines and notes are copied out before the rows are cleared and the notes overwritten
  // below.
  const QList<Medication> lines = collectMeds();
  initial_ = fresh;
  clearRows();
  for (const Medication& m : rxMedicationsOf(fresh.medicationsJson)) newRow(m);
  notes_->setText(fresh.notes.value_or(QString()));
  // Taken while the editor shows the other device's draft and before her own parts go back. Were
  // it taken later, what she kept would count as unchanged at the next refusal and could be
  // replaced without a question.
  openedAs_ = snapshot();
  if (keepLines) {
    clearRows();
    for (const Medication& m : lines) newRow(m);
  }
  if (keepNotes) notes_->setText(notes);
  noRows_->setVisible(rows_.isEmpty());
  recomputeDirty();
  refreshReport();
}

// ---- leaving ----

void PrescriptionEditorPage::tryLeave() {
  // Where the router has a page to go back to, it is popped without asking here; the question for
  // a guarded page is in confirmLeaving(). The rest serves a page with no such router.
  if (Router* router = RouterView::of(this); router && router->canPop()) {
    router->pop();
    return;
  }
  if (leaving_ || !dirty_) {
    header_->leave();
    return;
  }
  QPointer<PrescriptionEditorPage> self(this);
  startDetached(
      [](QPointer<PrescriptionEditorPage> page) -> QCoro::Task<> {
        // The page is a parameter so that it lives in the coroutine's frame, and it is tested
        // again because it may be gone by the time the question is answered.
        if (co_await page->askDiscard() && page) page->header_->leave();
      }(self),
      kRxSaveTag, QStringLiteral("ask before leaving"));
}

QCoro::Task<bool> PrescriptionEditorPage::confirmLeaving() {
  if (leaving_ || !dirty_) co_return true;
  co_return co_await askDiscard();
}

QCoro::Task<bool> PrescriptionEditorPage::askDiscard() {
  // Leaving is refused while a save is running, since its outcome decides whether there is
  // anything left to lose.
  if (saving_) co_return false;
  QPointer<PrescriptionEditorPage> self(this);
  const auto answer = co_await askRx(
      this, pick(isFa_, u"Discard this prescription?", u"این نسخه کنار گذاشته شود؟"),
      pick(isFa_, u"The medications and notes you entered will be lost.",
           u"داروها و توضیحاتی که وارد کرده‌اید از بین می‌رود."),
      {{pick(isFa_, u"Keep editing", u"ادامهٔ ویرایش"), QStringLiteral("keepEditing")},
       {pick(isFa_, u"Discard", u"کنار بگذار"), QStringLiteral("discard"), true}});
  // Only the second choice discards; "Keep editing" (0) and a dismissed question both stay.
  if (!self || answer != 1) co_return false;
  // Remembers the answer, so the guards that run as the page or window closes do not ask again.
  leaving_ = true;
  co_return true;
}

void PrescriptionEditorPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The enclosing window is looked up on show because the page may be placed in another one later.
  // The filter then moves along, and showing again in the same window installs nothing new.
  QWidget* w = window();
  if (w == this || w == watchedWindow_) return;
  if (watchedWindow_) watchedWindow_->removeEventFilter(this);
  watchedWindow_ = w;
  w->installEventFilter(this);
}

bool PrescriptionEditorPage::eventFilter(QObject* watched, QEvent* event) {
  // Holds the window open just for a visible page with unsaved work. A close event needs its
  // answer at once and the question takes time, so this close is refused and
  // closeWindowAfterCheck() closes the window again if the member agrees.
  if (watched == watchedWindow_ && event->type() == QEvent::Close && !closingWindow_ && isVisible() && dirty_ &&
      !leaving_) {
    event->ignore();
    startDetached(closeWindowAfterCheck(), kRxSaveTag, QStringLiteral("close the window"));
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

QCoro::Task<> PrescriptionEditorPage::closeWindowAfterCheck() {
  QPointer<PrescriptionEditorPage> self(this);
  const bool mayLeave = co_await askDiscard();
  if (!self || !mayLeave || !watchedWindow_) co_return;
  // Set before close(), which sends a new Close event through eventFilter(); the flag lets that
  // one pass.
  closingWindow_ = true;
  watchedWindow_->close();
}

}  // namespace qiv
