/*
 * Builds and runs the page where a member writes a new prescription or edits a draft: medication
 * rows, notes, the doctor's name, photos and the warnings drawn from the patient's records. The
 * constructor lays the page out, fills it from the draft, takes a snapshot of it and then starts
 * three detached reads: quick start, doctor and safety picture. Lines typed, picked, repeated or
 * taken from a template become rows through newRow, whose connections send each field change to
 * the suggested quantity, the dirty flag and the report. A coroutine holds a QPointer to the page
 * and checks it after each wait, because the page may close meanwhile.
 */
#include "presentation/features/prescription/prescription_editor_page.h"

#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "core/utils/json.h"
#include "core/utils/money_context.h"
#include "core/utils/new_uuid.h"
#include "core/utils/text_helpers.h"
#include "data/sync/sync_clock.h"
#include "domain/prescriptions/prescription_repository.h"
#include "domain/prescriptions/rx_document_lines.h"
#include "domain/prescriptions/rx_safety_checks.h"
#include "domain/prescriptions/rx_sig.h"
#include "domain/prescriptions/rx_sign_acknowledgements.h"
#include "domain/prescriptions/rx_status.h"
#include "presentation/features/clinical_notes/detail_header.h"
#include "presentation/features/patient_profile/safety_strip.h"
#include "presentation/features/prescription/rx_attachment_service.h"
#include "presentation/features/prescription/rx_auto_direction_field.h"
#include "presentation/features/prescription/rx_dialogs.h"
#include "presentation/features/prescription/rx_drug_picker.h"
#include "presentation/features/prescription/rx_photo_widgets.h"
#include "presentation/features/prescription/rx_safety_report_cards.h"
#include "presentation/shared/records/patient_title.h"
#include "uikit/components/app_card.h"
#include "uikit/components/dialog_end.h"
#include "uikit/components/dialog_look.h"
#include "uikit/components/icon_button.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/spinner.h"
#include "uikit/components/themed_label.h"
#include "uikit/feedback/app_error.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/feedback/changed_elsewhere_note.h"
#include "uikit/feedback/fresh_values.h"
#include "uikit/fields/text_editing_controller.h"
#include "uikit/layout/wrap_layout.h"
#include "uikit/router/page_back.h"
#include "uikit/router/router.h"

#include <QCoro/QCoroSignal>
#include <QDialog>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLocale>
#include <QScrollArea>
#include <QUuid>
#include <QVBoxLayout>
#include <tuple>

namespace qiv {

// Gives the age part of the caption that renderHeader puts under the patient's name.
QString rxAgeText(int years, bool fa);

// The editor's photos count in it too.
QLocale uiLocale(bool fa) { return fa ? QLocale(QLocale::Persian, QLocale::Iran) : QLocale(QLocale::English); }

namespace {

const QString kPrescriptionEditorPageTag = QStringLiteral("prescription");

// Labels a field by its RxField, so newRow can loop over the numbers 0 to 5 and ask again with the
// same number when the language changes.
QString fieldLabel(RxField f, bool fa) {
  switch (f) {
    case RxField::name: return pick(fa, u"Medication", u"دارو");
    case RxField::dosage: return pick(fa, u"Dosage", u"دوز");
    case RxField::dose: return pick(fa, u"Amount per dose", u"مقدار هر نوبت");
    case RxField::frequency: return pick(fa, u"Frequency", u"تعداد دفعات");
    case RxField::duration: return pick(fa, u"Duration", u"مدت");
    case RxField::quantity: return pick(fa, u"Quantity to dispense", u"تعداد برای تحویل");
  }
  return {};
}

// A medication card that lays its fields out for its width: three and two
// on two lines when wide, in pairs when narrow.
class MedCard : public QWidget {
 public:
  // Expects the fields in the order name, dosage, dose, frequency, duration, quantity. The name
  // shares the top line with the remove button and stays there; the other five go into the grid.
  // The first arrange(true) does its work although wide_ already starts as true, because the grid
  // is still empty.
  MedCard(QList<QWidget*> fields, QWidget* remove) : fields_(std::move(fields)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* top = new QHBoxLayout;
    top->addWidget(fields_[0], 1);
    top->addWidget(remove, 0, Qt::AlignTop);
    column->addLayout(top);
    grid_ = new QGridLayout;
    grid_->setHorizontalSpacing(8);
    grid_->setVerticalSpacing(8);
    column->addLayout(grid_);
    arrange(true);
  }
  bool wide() const { return wide_; }

 protected:
  // Picks the layout from the card's own width, not the window's: at 559 pixels the fields stand
  // in pairs, at 560 in the wide form.
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    arrange(width() >= 560);
  }

 private:
  void arrange(bool wide) {
    // A resize that stays on the same side of the limit leaves the grid alone. The count lets the
    // first call from the constructor through.
    if (wide == wide_ && grid_->count() > 0) return;
    wide_ = wide;
    // Starts at 1 because the name is not in the grid. removeWidget takes a field out of the
    // layout without deleting it, so the same widgets, with their text, are placed again below.
    for (int i = 1; i < fields_.size(); ++i) grid_->removeWidget(fields_[i]);
    // fields_: name, dosage, dose, frequency, duration, quantity
    if (wide) {
      // Wide, first line: dosage, dose, quantity. On the second line frequency spans two columns
      // and duration takes the third.
      grid_->addWidget(fields_[1], 0, 0);
      grid_->addWidget(fields_[2], 0, 1);
      grid_->addWidget(fields_[5], 0, 2);
      grid_->addWidget(fields_[3], 1, 0, 1, 2);
      grid_->addWidget(fields_[4], 1, 2);
    } else {
      // Narrow: frequency has a line to itself across both columns, then dosage beside dose, and
      // duration beside quantity.
      grid_->addWidget(fields_[3], 0, 0, 1, 2);
      grid_->addWidget(fields_[1], 1, 0);
      grid_->addWidget(fields_[2], 1, 1);
      grid_->addWidget(fields_[4], 2, 0);
      grid_->addWidget(fields_[5], 2, 1);
    }
  }
  // The order is fixed by newRow and used by index in arrange, so a new field must be added in
  // both places.
  QList<QWidget*> fields_;
  QGridLayout* grid_;
  bool wide_ = true;
};

}  // namespace

// One medication line: its six text controllers, its card, and what must be remembered about the
// drug it was made from. It is a plain struct owned by rows_, while the controllers are children
// of the page and the card belongs to the widget tree, so removing a row must release all three.
struct PrescriptionEditorPage::Row {
  // Copied from the page when the row is made; it chooses the language of the suggested quantity.
  bool isFa = false;
  TextEditingController* fields[6] = {};
  // The trimmed name the row was made with. form and code belong to that name and are handed on
  // only while the name field still matches it.
  QString pickedName;
  QString form;
  QString code;
  // The quantity last worked out from dose, frequency and duration. Comparing it with the field
  // tells a followed quantity from one typed by hand.
  QString lastSuggestion;
  AppCard* card = nullptr;

  // Indexes by the enum's number, so the array must keep RxField's order.
  TextEditingController* field(RxField f) const { return fields[int(f)]; }
  QString text(RxField f) const { return field(f)->text().trimmed(); }
  // The name alone decides: a row with a dosage but no name still counts as empty and is left out
  // of collectMeds.
  bool isEmpty() const { return text(RxField::name).isEmpty(); }
  QString suggest() const {
    return rxSuggestedQuantity(field(RxField::dose)->text(), field(RxField::frequency)->text(),
                               field(RxField::duration)->text(), isFa);
  }
  // Keeps the quantity in step with dose, frequency and duration until the member types another.
  // If the last suggestion and the field are both "21" and the new suggestion is "14", the field
  // becomes "14"; if the field says "30", it stays "30". An emptied field follows again at the
  // next change of those three.
  void followQuantity() {
    const QString s = suggest();
    const QString typed = text(RxField::quantity);
    if (!typed.isEmpty() && typed != lastSuggestion) {
      // Remembered even when the typed value is kept, so the next comparison is made against the
      // newest suggestion.
      lastSuggestion = s;
      return;
    }
    // Set only when it differs, so a change that leads to the same quantity does not touch the
    // field.
    if (field(RxField::quantity)->text() != s) field(RxField::quantity)->setText(s);
    lastSuggestion = s;
  }
  // Reads the row as trimmed text, so spaces around a value neither reach the prescription nor
  // count as a change in the snapshot.
  Medication toMedication() const {
    Medication m;
    m.name = text(RxField::name);
    m.dosage = text(RxField::dosage);
    m.frequency = text(RxField::frequency);
    m.duration = text(RxField::duration);
    m.dose = text(RxField::dose);
    m.quantity = text(RxField::quantity);
    // A line renamed is no longer the drug it was picked as.
    if (m.name == pickedName) {
      // A row begun blank has an empty pickedName, so once a name is typed its form and code stay
      // at their defaults.
      m.form = form;
      m.code = code;
    }
    return m;
  }
};

// The order matters near the end: the widgets first, then the draft's rows, then the snapshot, and
// only then the header, the report and the detached reads, which use what was built before them.
PrescriptionEditorPage::PrescriptionEditorPage(QString patientId, std::optional<Prescription> initial,
                                               QString patientName, RxSave onSave, RxEditorDeps deps, QWidget* parent)
    : QWidget(parent),
      patientId_(std::move(patientId)),
      initial_(std::move(initial)),
      patientName_(std::move(patientName)),
      onSave_(std::move(onSave)),
      deps_(std::move(deps)) {
  setObjectName(QStringLiteral("prescriptionEditorPage"));
  isFa_ = AppDate::isFa(this);
  // Each dependency the caller left out gets its default here, so later code can call now,
  // pickDrugs, signDialog and readPicked without testing them.
  if (!deps_.now) deps_.now = [] { return SyncClock::now(); };
  if (!deps_.pickDrugs)
    deps_.pickDrugs = [prefs = deps_.preferences](QWidget* parent, RxPatientSafety picture, QList<Medication> onHand) {
      return showDrugPicker(parent, std::move(picture), prefs, QString(), std::move(onHand));
    };
  if (!deps_.signDialog)
    deps_.signDialog = [](QWidget* parent, RxSignInput input) { return showRxSignDialog(parent, std::move(input)); };
  if (!deps_.readPicked)
    deps_.readPicked = [](const QString& path) {
      // Reads the whole file into memory; a file that cannot be opened throws AppException instead
      // of giving empty bytes, which would look like an empty photo.
      QFile file(path);
      if (!file.open(QIODevice::ReadOnly)) throw AppException(QStringLiteral("the picked file cannot be read"));
      return file.readAll();
    };
  // The notes are optional in a prescription, so a missing value becomes empty text. A new
  // prescription has no initial_ at all and starts every field empty.
  notes_ = new TextEditingController(initial_ ? initial_->notes.value_or(QString()) : QString(), this);
  doctor_ = new TextEditingController(initial_ ? initial_->doctorName : QString(), this);
  templateName_ = new TextEditingController(QString(), this);
  // Splits the draft's photos into those that can be shown and those that cannot yet. The snapshot
  // and hasContent look at images_ alone.
  if (initial_) {
    for (const RxImage& image : decodeRxImages(initial_->imagesJson)) {
      if (image.isShown()) images_.append(image);
      else pendingImages_.append(image);
    }
  }
  // The medication fields make their own connections in newRow. The doctor's name is not part of
  // the snapshot, so filling it in later does not mark the page as changed.
  connect(notes_, &TextEditingController::changed, this, [this] { recomputeDirty(); });
  const bool persian = isFa_;

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  header_ = new DetailHeader(QStringLiteral("/patients/") + patientId_ + QStringLiteral("/prescriptions"));
  header_->setOnBack([this] {
    tryLeave();
    return false;
  });
  auto* apply = new OrvaneButton(
      OrvaneButton::Variant::text, QString(),
      [this] { startDetached(pickTemplate(), kPrescriptionEditorPageTag, QStringLiteral("apply a template")); },
      AppIconKind::tag);
  apply->setObjectName(QStringLiteral("rx-apply-template"));
  onLanguage(apply, [](OrvaneButton* b, bool fa) { b->setText(pick(fa, u"Apply template", u"اعمال قالب")); });
  auto* saveTemplate = new OrvaneButton(
      OrvaneButton::Variant::text, QString(),
      [this] { startDetached(saveAsTemplate(), kPrescriptionEditorPageTag, QStringLiteral("save a template")); },
      AppIconKind::add);
  saveTemplate->setObjectName(QStringLiteral("rx-save-template"));
  onLanguage(saveTemplate, [](OrvaneButton* b, bool fa) {
    b->setText(pick(fa, u"Save as template", u"ذخیره به‌عنوان قالب"));
  });
  header_->addAction(apply);
  header_->addAction(saveTemplate);
  root->addWidget(header_);
  caption_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted);
  caption_->setContentsMargins(24, 0, 24, 4);
  root->addWidget(caption_);

  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* body = new QWidget;
  // Keeps the lines readable on a wide window; the row built around the body further down centres
  // it once it reaches this width.
  body->setMaximumWidth(900);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(24, 8, 24, 24);
  column->setSpacing(12);
  changedElsewhere_ = new ChangedElsewhereNote;
  column->addWidget(changedElsewhere_);
  // The strip takes the alerts by reference, so it is made only when the caller gave them.
  if (deps_.alerts) {
    auto* strip = new PatientSafetyStrip(*deps_.alerts, patientId_, false, deps_.safetyPictures);
    strip->setAllowCompact(true);
    column->addWidget(strip);
  }
  report_ = new RxSafetyReportCards(12);
  report_->setObjectName(QStringLiteral("rx-editor-report"));
  column->addWidget(report_);
  // A widget rather than layout spacing, so refreshReport can hide the gap together with the
  // report and leave no empty band.
  reportGap_ = new QWidget;
  reportGap_->setFixedHeight(12);
  column->addWidget(reportGap_);

  quickStart_ = new QWidget;
  auto* quickColumn = new QVBoxLayout(quickStart_);
  quickColumn->setContentsMargins(0, 0, 0, 0);
  auto* quickLabel = new ThemedLabel(QString(), &OrvaneText::blockLabel, &OrvaneColors::inkSoft);
  onLanguage(quickLabel, [](ThemedLabel* l, bool fa) { l->setText(pick(fa, u"Quick start", u"شروع سریع")); });
  quickColumn->addWidget(quickLabel);
  auto* chipsHost = new QWidget;
  quickChips_ = new WrapLayout(chipsHost, 6, 6);
  quickColumn->addWidget(chipsHost);
  // Stays hidden until refreshQuickStart has an earlier prescription or a template to offer.
  quickStart_->hide();
  column->addWidget(quickStart_);

  // The rows have a layout of their own, so a card appended later still lands above the empty-list
  // label and the add buttons.
  rowsColumn_ = new QVBoxLayout;
  rowsColumn_->setSpacing(10);
  column->addLayout(rowsColumn_);
  noRows_ = new ThemedLabel(QString(), &OrvaneText::body, &OrvaneColors::inkMuted);
  onLanguage(noRows_, [](ThemedLabel* l, bool fa) {
    l->setText(pick(fa, u"No medications yet — add one to get started.", u"هنوز دارویی اضافه نشده — یکی اضافه کنید."));
  });
  column->addWidget(noRows_);
  auto* adders = new QHBoxLayout;
  addMedication_ = new OrvaneButton(
      OrvaneButton::Variant::tonal, QString(),
      [this] { startDetached(openPicker(), kPrescriptionEditorPageTag, QStringLiteral("open the drug picker")); },
      AppIconKind::search);
  addMedication_->setObjectName(QStringLiteral("rx-add-medication"));
  addMedication_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  onLanguage(addMedication_, [](OrvaneButton* b, bool fa) { b->setText(pick(fa, u"Add medication", u"افزودن دارو")); });
  auto* type = new OrvaneButton(
      OrvaneButton::Variant::outlined, QString(), [this] { addBlankRow(); }, AppIconKind::add);
  type->setObjectName(QStringLiteral("rx-type"));
  onLanguage(type, [](OrvaneButton* b, bool fa) { b->setText(pick(fa, u"Type", u"تایپ")); });
  adders->addWidget(addMedication_, 1);
  adders->addWidget(type);
  column->addLayout(adders);

  // The photos of paper scripts, medication boxes and referral notes.
  auto* photosHead = new ThemedLabel(QString(), &OrvaneText::title, &OrvaneColors::ink);
  onLanguage(photosHead, [](ThemedLabel* l, bool fa) { l->setText(pick(fa, u"Attachments", u"پیوست‌ها")); });
  column->addWidget(photosHead);
  auto* hint = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted);
  onLanguage(hint, [](ThemedLabel* l, bool fa) {
    l->setText(pick(
        fa, u"Photograph a handwritten script, a medication box, or a referral note.",
        u"از نسخهٔ دست‌نویس، جعبهٔ دارو یا برگهٔ ارجاع عکس بگیرید."));
  });
  hint->setWordWrap(true);
  column->addWidget(hint);
  pendingLabel_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::warnDeep);
  pendingLabel_->setObjectName(QStringLiteral("rx-pending-photos"));
  pendingLabel_->setWordWrap(true);
  column->addWidget(pendingLabel_);
  imagesHost_ = new QWidget;
  imagesWrap_ = new WrapLayout(imagesHost_, 8, 8);
  column->addWidget(imagesHost_);

  AppTextFieldOptions doctorOptions;
  doctorOptions.label = pick(persian, u"Doctor", u"پزشک");
  auto* doctor = new RxAutoDirectionField(doctor_, doctorOptions);
  doctor->setObjectName(QStringLiteral("rx-doctor-field"));
  onLanguage(doctor, [](AppTextField* f, bool fa) { f->setLabel(pick(fa, u"Doctor", u"پزشک")); });
  column->addWidget(doctor);
  AppTextFieldOptions notesOptions;
  notesOptions.label = pick(persian, u"Additional notes", u"توضیحات تکمیلی");
  notesOptions.maxLines = 4;
  auto* notes = new RxAutoDirectionField(notes_, notesOptions);
  notes->setObjectName(QStringLiteral("rx-notes-field"));
  onLanguage(notes, [](AppTextField* f, bool fa) { f->setLabel(pick(fa, u"Additional notes", u"توضیحات تکمیلی")); });
  notes->setMinimumHeight(80);
  column->addWidget(notes);
  // A value the member changed that another device also changed meanwhile
  // is shown under its field; a medicine or photo both changed is told in
  // the note above.
  fresh_ = new FreshValues(this);
  for (const auto& [column, field, text] : {std::tuple{"doctor_name", static_cast<AppTextField*>(doctor), doctor_},
                                            std::tuple{"notes", static_cast<AppTextField*>(notes), notes_}}) {
    // The setter below outlives this loop, so it keeps its own copy of the controller pointer.
    TextEditingController* into = text;
    // Registered under the column's name, with a setter that puts the other device's value into
    // the field. A value that is not a string, such as null, empties the field.
    fresh_->add({QString::fromLatin1(column),
                 field,
                 [into](const Json& v) { into->setText(v.is_string() ? v.get<QString>() : QString()); },
                 {},
                 {}});
  }

  // Asked once, while the page is built; no rule given counts as not allowed. Without it the sign
  // button is hidden and the draft button takes the filled look, so the page still has one main
  // action.
  const bool mayRxSign = deps_.rules.sign && deps_.rules.sign();
  signSave_ = new OrvaneButton(
      OrvaneButton::Variant::filled, pick(persian, u"Sign & save", u"امضا و ذخیره"),
      [this] { startDetached(save(true), kPrescriptionEditorPageTag, QStringLiteral("sign and save")); },
      AppIconKind::check);
  signSave_->setObjectName(QStringLiteral("rx-sign-save"));
  onLanguage(signSave_, [](OrvaneButton* b, bool fa) { b->setText(pick(fa, u"Sign & save", u"امضا و ذخیره")); });
  signSave_->setVisible(mayRxSign);
  draft_ = new OrvaneButton(
      mayRxSign ? OrvaneButton::Variant::outlined : OrvaneButton::Variant::filled,
      pick(persian, u"Save as draft", u"ذخیره به‌عنوان پیش‌نویس"),
      [this] { startDetached(save(false), kPrescriptionEditorPageTag, QStringLiteral("save a draft")); },
      AppIconKind::receipt);
  draft_->setObjectName(QStringLiteral("rx-save-draft"));
  onLanguage(draft_, [](OrvaneButton* b, bool fa) {
    b->setText(pick(fa, u"Save as draft", u"ذخیره به‌عنوان پیش‌نویس"));
  });
  column->addWidget(signSave_);
  column->addWidget(draft_);
  column->addStretch(1);

  auto* centre = new QWidget;
  auto* centring = new QHBoxLayout(centre);
  centring->setContentsMargins(0, 0, 0, 0);
  // The body has the stretch and takes the width up to its maximum; what remains is shared by the
  // two empty sides.
  centring->addStretch(0);
  centring->addWidget(body, 1);
  centring->addStretch(0);
  scroll->setWidget(centre);
  root->addWidget(scroll, 1);

  // Restores the draft's lines in their stored order. newRow connects a controller after its text
  // is set, so filling the rows does not mark the page as changed.
  if (initial_)
    for (const Medication& m : rxMedicationsOf(initial_->medicationsJson)) newRow(m);
  // Must follow the rows, notes and photos, since recomputeDirty compares against it: taken
  // earlier, an untouched draft would already count as changed.
  openedAs_ = snapshot();
  renderHeader();
  refreshReport();
  refreshImages();
  // None of these reads holds the page up. It can be typed in at once, and each one updates its
  // own part when it returns.
  startDetached(loadQuickStart(), kPrescriptionEditorPageTag, QStringLiteral("read the quick start"));
  startDetached(prefillDoctor(), kPrescriptionEditorPageTag, QStringLiteral("prefill the doctor"));
  startDetached(loadSafetyOnce(), kPrescriptionEditorPageTag, QStringLiteral("read the safety picture"));
}

// Frees the Row structs alone. The controllers and cards are QObjects in the page's tree and go
// with it.
PrescriptionEditorPage::~PrescriptionEditorPage() { qDeleteAll(rows_); }

// Redraws the texts that this class composes itself, such as the title, the caption and the quick
// start chips. Fields and buttons registered with onLanguage have their own relabelling.
void PrescriptionEditorPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::LanguageChange && event->type() != QEvent::LocaleChange) return;
  const bool now = AppDate::isFa(this);
  // These events can also arrive when the page's language stays the same; then there is nothing to
  // rebuild.
  if (now == isFa_) return;
  isFa_ = now;
  for (const auto& relabel : relabels_) relabel(isFa_);
  renderHeader();
  refreshReport();
  refreshQuickStart();
  refreshImages();
}

QString PrescriptionEditorPage::titleText() const {
  return initial_ ? pick(isFa_, u"Edit draft", u"ویرایش پیش‌نویس")
                  : pick(isFa_, u"New prescription", u"نسخهٔ جدید");
}

// Asks isHidden, not isVisible, so the caption can be read even before the page itself is on
// screen.
QString PrescriptionEditorPage::captionText() const { return caption_->isHidden() ? QString() : caption_->text(); }

// Runs again when the safety picture or the language changes, because the age and pregnancy parts
// come from safetyData_ and are absent until it is read.
void PrescriptionEditorPage::renderHeader() {
  const QString name = patientName_.trimmed();
  // The window names whose prescription is written; the header shows the name itself.
  setProperty(kShowsOwnTitle, true);
  markPagePatient(this, name);
  setWindowTitle(titleNaming(titleText(), name));
  // Without a name the title takes its place and the caption is hidden, otherwise "New
  // prescription" would stand there twice.
  if (name.isEmpty()) {
    header_->setTitle(titleText());
    caption_->hide();
    return;
  }
  header_->setTitle(name);
  // The title moves into the caption, followed by what is known of the patient: the title and the
  // age, for instance, when the record does not say pregnant.
  QList<std::optional<QString>> parts{titleText()};
  if (safetyData_.ageYears) parts << rxAgeText(*safetyData_.ageYears, isFa_);
  if (safetyData_.pregnant) parts << pick(isFa_, u"Pregnant", u"باردار");
  caption_->setText(MoneyContext(isFa_).joinParts(parts));
  caption_->show();
}

// Gives null for a row number outside the list, as rowCard does, so a caller must test the result.
TextEditingController* PrescriptionEditorPage::rowField(int row, RxField field) const {
  return row >= 0 && row < rows_.size() ? rows_[row]->field(field) : nullptr;
}

QWidget* PrescriptionEditorPage::rowCard(int row) const {
  return row >= 0 && row < rows_.size() ? rows_[row]->card : nullptr;
}

// Includes rows without a name, so its positions match the row numbers of rowField and rowCard;
// collectMeds leaves those rows out.
QList<Medication> PrescriptionEditorPage::rowLines() const {
  QList<Medication> out;
  for (const Row* r : rows_) out.append(r->toMedication());
  return out;
}

// Makes a row with its fields, card and connections and appends it to rows_ and to the layout. It
// does not refresh the dirty flag or the report: a caller adding several lines does that once
// after the last.
PrescriptionEditorPage::Row* PrescriptionEditorPage::newRow(const std::optional<Medication>& m) {
  auto* row = new Row;
  row->isFa = isFa_;
  const Medication line = m.value_or(Medication{});
  // In RxField's order, as the loop below uses the same number for the text, the label and the
  // controller.
  const QString texts[6] = {line.name, line.dosage, line.dose, line.frequency, line.duration, line.quantity};
  QList<QWidget*> fieldWidgets;
  for (int i = 0; i < 6; ++i) {
    row->fields[i] = new TextEditingController(texts[i], this);
    AppTextFieldOptions options;
    options.label = fieldLabel(RxField(i), isFa_);
    auto* field = new RxAutoDirectionField(row->fields[i], options);
    field->setObjectName(QStringLiteral("rx-field-%1").arg(i));
    onLanguage(field, [i](AppTextField* f, bool fa) { f->setLabel(fieldLabel(RxField(i), fa)); });
    fieldWidgets.append(field);
  }
  row->pickedName = line.name.trimmed();
  row->form = line.form;
  row->code = line.code;
  // Worked out from the line's own values. A stored quantity equal to the suggestion goes on
  // following it, while a different one counts as typed and is kept.
  row->lastSuggestion = row->suggest();
  // The button finds its row's position at the press, since earlier removals shift the numbers; a
  // row no longer in the list gives -1 and nothing happens.
  QPointer<PrescriptionEditorPage> self(this);
  auto* remove = new IconButton(
      AppIconKind::deleteOutline,
      [self, row] {
        if (!self) return;
        const int at = int(self->rows_.indexOf(row));
        if (at >= 0) self->removeRow(at);
      },
      pick(isFa_, u"Remove from this prescription", u"حذف از این نسخه"));
  remove->setObjectName(QStringLiteral("rx-row-remove"));
  onLanguage(remove, [](IconButton* b, bool fa) {
    b->setToolTip(pick(fa, u"Remove from this prescription", u"حذف از این نسخه"));
  });
  row->card = new AppCard(new MedCard(fieldWidgets, remove), {12, 12, 12, 12});
  row->card->setObjectName(QStringLiteral("rx-med-card"));
  // Connected before the general handler below. Qt calls slots in the order they were connected,
  // so the dirty flag and the report already see the new quantity.
  for (RxField f : {RxField::dose, RxField::frequency, RxField::duration})
    connect(row->field(f), &TextEditingController::changed, this, [row] { row->followQuantity(); });
  for (int i = 0; i < 6; ++i)
    connect(row->fields[i], &TextEditingController::changed, this, [this] {
      recomputeDirty();
      refreshReport();
    });
  rows_.append(row);
  rowsColumn_->addWidget(row->card);
  noRows_->setVisible(rows_.isEmpty());
  return row;
}

// An unnamed row is left out of collectMeds, so the report needs no refresh until something is
// typed.
void PrescriptionEditorPage::addBlankRow() {
  newRow(std::nullopt);
  noRows_->setVisible(false);
}

// Ignores a number outside the list. The row leaves rows_ before anything is released, so the
// refreshes at the end no longer count it.
void PrescriptionEditorPage::removeRow(int at) {
  if (at < 0 || at >= rows_.size()) return;
  Row* row = rows_.takeAt(at);
  // Deleted later, not at once: the removal usually starts from the button inside this very card,
  // whose click handler is still running.
  for (TextEditingController* c : row->fields) c->deleteLater();
  row->card->deleteLater();
  // The connections made in newRow hold this pointer, so the row's controllers must not be given
  // new text after this.
  delete row;
  noRows_->setVisible(rows_.isEmpty());
  recomputeDirty();
  refreshReport();
}

// Leaves the label, the dirty flag and the report as they are. Its caller adds new rows straight
// afterwards and refreshes then.
void PrescriptionEditorPage::clearRows() {
  while (!rows_.isEmpty()) {
    Row* row = rows_.takeLast();
    for (TextEditingController* c : row->fields) c->deleteLater();
    row->card->deleteLater();
    delete row;
  }
}

void PrescriptionEditorPage::dropBlankRows() {
  // Goes from the end so that taking a row out does not shift those still to be looked at. Rows
  // with other fields filled but no name go too.
  for (int i = int(rows_.size()) - 1; i >= 0; --i) {
    if (!rows_[i]->isEmpty()) continue;
    Row* row = rows_.takeAt(i);
    for (TextEditingController* c : row->fields) c->deleteLater();
    row->card->deleteLater();
    delete row;
  }
}

// The blank rows go first, so picked medicines take the place of an unused "Type" row. An empty
// pick returns before that and leaves the blank rows standing.
void PrescriptionEditorPage::addMedications(const QList<Medication>& lines) {
  if (lines.isEmpty()) return;
  dropBlankRows();
  for (const Medication& m : lines) newRow(m);
  recomputeDirty();
  refreshReport();
}

QList<Medication> PrescriptionEditorPage::collectMeds() const {
  QList<Medication> out;
  for (const Row* r : rows_)
    if (!r->isEmpty()) out.append(r->toMedication());
  return out;
}

// Turns the rows, the trimmed notes and the shown photos into one JSON text, so any difference
// shows up as a plain string comparison. Blank rows count here, so a new page begins with an empty
// list and adding a row changes the text.
QString PrescriptionEditorPage::snapshot() const {
  Json lines = Json::array();
  for (const Row* r : rows_) lines.push_back(r->toMedication().toJson());
  Json all = Json::array();
  all.push_back(lines);
  all.push_back(notes_->text().trimmed());
  all.push_back(encodeRxImages(images_));
  return QString::fromStdString(all.dump());
}

bool PrescriptionEditorPage::hasContent() const {
  for (const Row* r : rows_)
    if (!r->isEmpty()) return true;
  return !notes_->text().trimmed().isEmpty() || !images_.isEmpty();
}

// A draft is changed as soon as it differs from how it was opened, even when everything was
// removed. A new prescription must also hold something: one blank row differs from the opening
// snapshot, but hasContent is false, so the page is not dirty.
void PrescriptionEditorPage::recomputeDirty() {
  dirty_ = snapshot() != openedAs_ && (initial_.has_value() || hasContent());
}

void PrescriptionEditorPage::refreshReport() {
  const RxSafetyReport report = evaluateRxSafety(safetyData_, collectMeds());
  report_->setReport(report, safetyData_.recordsRead);
  // An empty report is hidden only when the records were read. Until then the cards stay, so that
  // silence is not taken for "no warnings".
  const bool shown = !report.isEmpty() || !safetyData_.recordsRead;
  report_->setVisible(shown);
  reportGap_->setVisible(shown);
}

QCoro::Task<> PrescriptionEditorPage::loadSafetyOnce() {
  if (safetyStarted_) co_return;
  // Set before the wait, so a second call made while the first is still reading returns at once.
  safetyStarted_ = true;
  QPointer<PrescriptionEditorPage> self(this);
  // The coroutine keeps its own copy of the rules, as the page and its deps_ may be gone while the
  // read is running.
  const RxRules rules = deps_.rules;
  const RxPatientSafety picture = co_await rules.loadSafety(patientId_, isFa_);
  if (!self) co_return;
  safetyData_ = picture;
  // Set before the signal is sent: anyone asking later finds the flag and does not wait for a
  // signal that has already passed.
  safetyLoaded_ = true;
  renderHeader();
  refreshReport();
  Q_EMIT safetyArrived();
}

// Returns at once when the picture is already here. It also ends when the page goes, so the caller
// must check its own pointer to the page before using it.
QCoro::Task<> PrescriptionEditorPage::waitForSafety() {
  // A page that goes before its picture came never sends it: the wait ends then too.
  if (!safetyLoaded_) co_await signalOrGone(this, &PrescriptionEditorPage::safetyArrived);
}

QCoro::Task<> PrescriptionEditorPage::prefillDoctor() {
  QPointer<PrescriptionEditorPage> self(this);
  const RxRules rules = deps_.rules;
  std::optional<QString> name = co_await rules.prefillProviderName();
  if (!self) co_return;
  // The clinic's doctor stands in when the provider has no name or an empty one.
  if (!name || name->isEmpty()) name = rules.clinicDoctor();
  // The field is looked at after the wait, so a name from the draft or one typed meanwhile is
  // kept.
  if (!name->isEmpty() && doctor_->text().trimmed().isEmpty()) doctor_->setText(*name);
}

QCoro::Task<> PrescriptionEditorPage::loadQuickStart() {
  QPointer<PrescriptionEditorPage> self(this);
  try {
    QList<RxTemplate> templates;
    if (deps_.templates) templates = co_await deps_.templates->getTemplates();
    if (!self) co_return;
    QList<Prescription> earlier;
    if (deps_.prescriptions) earlier = co_await deps_.prescriptions->getPrescriptionsForPatient(patientId_);
    if (!self) co_return;
    std::optional<Prescription> last;
    for (const Prescription& p : earlier) {
      // The draft being edited is itself among the patient's prescriptions and must not be offered
      // as the one to repeat.
      if (initial_ && p.id == initial_->id) continue;
      // The first signed one in the list wins; without any, the first of the others. Draft A,
      // signed B, signed C gives B; draft A, draft B gives A.
      if (RxStatus::normalize(p.status) == RxStatus::signedStatus) {
        last = p;
        break;
      }
      if (!last) last = p;
    }
    // Stored only after both reads succeeded; if either throws, neither is changed.
    templates_ = templates;
    lastRx_ = last;
  } catch (const std::exception&) {
    // The quick start is a shortcut: without it the editor works the same.
  }
  // Checked again because an error can also arrive after the page has gone.
  if (!self) co_return;
  quickStartLoaded_ = true;
  refreshQuickStart();
}

// Names the chips by the same rule refreshQuickStart builds them: "repeat" first, then at most
// four templates. The two must change together.
QStringList PrescriptionEditorPage::quickStartChips() const {
  QStringList out;
  if (lastRx_) out << QStringLiteral("repeat");
  for (int i = 0; i < std::min<int>(4, int(templates_.size())); ++i) out << templates_[i].id;
  return out;
}

void PrescriptionEditorPage::refreshQuickStart() {
  // The layout hands over its item but not the widget in it, so both are released here.
  while (QLayoutItem* item = quickChips_->takeAt(0)) {
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  quickStart_->setVisible(lastRx_.has_value() || !templates_.isEmpty());
  if (lastRx_) {
    auto* repeat = new OrvaneButton(
        OrvaneButton::Variant::outlined, pick(isFa_, u"Repeat last prescription", u"تکرار نسخهٔ قبلی"),
        [this] {
          startDetached(repeatLast(), kPrescriptionEditorPageTag, QStringLiteral("repeat the last prescription"));
        },
        AppIconKind::repeat);
    repeat->setObjectName(QStringLiteral("rx-quick:repeat"));
    quickChips_->addWidget(repeat);
  }
  for (int i = 0; i < std::min<int>(4, int(templates_.size())); ++i) {
    // The chip keeps its own copy of the template, so its press does not depend on templates_
    // still holding the same list.
    const RxTemplate t = templates_[i];
    auto* chip = new OrvaneButton(
        OrvaneButton::Variant::outlined, t.name,
        [this, t] { startDetached(applyTemplate(t), kPrescriptionEditorPageTag, QStringLiteral("apply a template")); },
        AppIconKind::tag);
    chip->setObjectName(QStringLiteral("rx-quick:") + t.id);
    quickChips_->addWidget(chip);
  }
}

// Puts a template's or an earlier prescription's lines into the page, asking first when
// medications are already there. The texts are taken by value because the coroutine may stand
// waiting for the answer after its caller's strings have changed.
QCoro::Task<> PrescriptionEditorPage::applyMedicationsJson(QString medicationsJson, QString notes) {
  const QList<Medication> lines = rxMedicationsOf(medicationsJson);
  // Nothing to add: the page stays as it is and no question is asked.
  if (lines.isEmpty()) co_return;
  bool replace = true;
  int named = 0;
  for (const Row* r : rows_)
    if (!r->isEmpty()) ++named;
  // Only named rows are worth a question. With none, replace stays true and leftover blank rows
  // are cleared without asking.
  if (named > 0) {
    QPointer<PrescriptionEditorPage> self(this);
    const QString text = isFa_ ? uiLocale(true).toString(named) + QStringLiteral(" دارو در این نسخه هست.")
                         : named == 1 ? QStringLiteral("1 medication is already on this prescription.")
                                      : uiLocale(false).toString(named) +
                                            QStringLiteral(" medications are already on this prescription.");
    const auto answer =
        co_await askRx(this,
                       pick(isFa_, u"Replace the medications already added?",
                            u"داروهای افزوده‌شده جایگزین شوند؟"),
                       text,
                       {{pick(isFa_, u"Cancel", u"انصراف"), QStringLiteral("cancel")},
                        {pick(isFa_, u"Add to them", u"به آن‌ها بیفزا"), QStringLiteral("append")},
                        {pick(isFa_, u"Replace", u"جایگزین کن"), QStringLiteral("replace")}});
    // The answer is the button's place in the list above: 0 cancels, 1 adds, 2 replaces. A dialog
    // closed without an answer counts as cancel.
    if (!self || !answer || *answer == 0) co_return;
    replace = *answer == 2;
  }
  // Replacing also takes over the new notes, unless they are empty. Adding puts them in only where
  // the member has written none.
  if (replace) {
    clearRows();
    if (!notes.isEmpty()) notes_->setText(notes);
  } else {
    dropBlankRows();
    if (!notes.isEmpty() && notes_->text().trimmed().isEmpty()) notes_->setText(notes);
  }
  for (const Medication& m : lines) newRow(m);
  recomputeDirty();
  refreshReport();
}

QCoro::Task<> PrescriptionEditorPage::applyTemplate(RxTemplate t) {
  co_await applyMedicationsJson(t.medicationsJson, t.notes);
}

QCoro::Task<> PrescriptionEditorPage::repeatLast() {
  if (!lastRx_) co_return;
  // Copied before the wait, as lastRx_ belongs to the page and may change or go while the question
  // is open.
  const Prescription last = *lastRx_;
  co_await applyMedicationsJson(last.medicationsJson, last.notes.value_or(QString()));
}

QCoro::Task<> PrescriptionEditorPage::openPicker() {
  // A second press while the picker is open, or still waiting for the safety picture, does
  // nothing.
  if (pickerOpen_) co_return;
  pickerOpen_ = true;
  QPointer<PrescriptionEditorPage> self(this);
  // Clears the flag however the coroutine ends, by a return or an exception; otherwise the button
  // would stay dead. The pointer is tested because the page may be gone by then.
  struct Clear {
    QPointer<PrescriptionEditorPage> page;
    ~Clear() {
      if (page) page->pickerOpen_ = false;
    }
  } clear{self};
  // The picker is given the patient's safety picture, so it must not open before that has been
  // read.
  co_await waitForSafety();
  if (!self) co_return;
  const auto lines = co_await deps_.pickDrugs(this, safetyData_, collectMeds());
  // No value means the picker was left without a choice, and the rows stay as they are.
  if (!self || !lines) co_return;
  addMedications(*lines);
}

}  // namespace qiv
