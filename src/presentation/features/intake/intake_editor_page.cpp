/*
 * Edits a patient's intake form and stores it as a draft or as a signed, completed form. The
 * constructor fills the fields from the given form or from blanks, and save() collects them into a
 * new IntakeForm. form_ keeps the form as it was opened and serves as the base for telling this
 * user's changes from those of other devices. When the stored form has moved on, save() either
 * leaves the page, marks the clashing fields, or has showStoredAnswers() merge the stored answers
 * in and ask for a new signature. A signature picture is written before the form that refers to
 * it, so each failure path after that has to discard it.
 */
#include "presentation/features/intake/intake_editor_page.h"

#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "core/utils/new_uuid.h"
#include "data/imaging/radiograph_storage.h"
#include "data/local/database_errors.h"
#include "data/local/local_data_generation.h"
#include "data/sync/sync_clock.h"
#include "domain/forms/intake_constants.h"
#include "domain/forms/intake_form_repository.h"
#include "presentation/features/clinical_notes/detail_header.h"
#include "presentation/features/intake/intake_screen_setup.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/feedback/app_error.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/feedback/fresh_values.h"
#include "uikit/layout/wrap_layout.h"
#include "uikit/signature/signature_pad.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QUuid>
#include <QVBoxLayout>

namespace qiv {

namespace {

const QString kIntakeEditorTag = QStringLiteral("Intake");

// A column of the form as its field is captioned.
QString intakeFieldName(const QString& column, bool fa) {
  if (column == u"allergies") return pickText(fa, u"Allergies", u"حساسیت‌ها");
  if (column == u"medications") return pickText(fa, u"Current medications", u"داروهای مصرفی فعلی");
  if (column == u"chief_complaint")
    return pickText(fa, u"Chief complaint / reason for visit", u"شکایت اصلی / علت مراجعه");
  if (column == u"conditions_json")
    return pickText(fa, u"Medical conditions", u"بیماری‌های زمینه‌ای");
  if (column == u"is_smoker") return pickText(fa, u"Smoker / tobacco use", u"مصرف دخانیات");
  if (column == u"is_pregnant") return pickText(fa, u"Pregnant / nursing", u"بارداری / شیردهی");
  if (column == u"notes") return pickText(fa, u"Additional notes", u"توضیحات تکمیلی");
  // An unknown column gives an empty caption, so a column added to the form needs its line above
  // to be named in the notices.
  return {};
}

// An unanswered question becomes JSON null, which keeps "not asked" apart from a plain "no"
// (false).
Json yesNoJson(const std::optional<bool>& answer) { return answer ? Json(*answer) : Json(); }

// A text field that starts at the given number of lines and may grow by two, with 16 pixels added.
// With a line spacing of 20 and lines = 2, the height lies between 20 * 2 + 16 = 56 and 20 * 4 +
// 16 = 96. Tab moves to the next field instead of entering a tab.
QPlainTextEdit* intakeLines(const QString& text, int lines) {
  auto* edit = new QPlainTextEdit(text);
  edit->setTabChangesFocus(true);
  edit->setMinimumHeight(QFontMetrics(edit->font()).lineSpacing() * lines + 16);
  edit->setMaximumHeight(QFontMetrics(edit->font()).lineSpacing() * (lines + 2) + 16);
  return edit;
}

}  // namespace

// Builds the whole form once; the captions keep the language found here. The order matters in
// places: the initial answers are set before the signals are connected, and showConditions() comes
// last because it needs the chips and the notice.
IntakeEditorPage::IntakeEditorPage(QString patientId, std::optional<IntakeForm> form, IntakeEditorDeps deps,
                                   QWidget* parent)
    : QWidget(parent), patientId_(std::move(patientId)), form_(std::move(form)), deps_(std::move(deps)) {
  if (!deps_.now) deps_.now = [] { return SyncClock::now(); };
  const IntakeEditorStart start = IntakeEditorStart::of(form_);
  if (form_) {
    conditions_ = form_->conditions;  // in the order they were ticked
    // Remembers that the stored conditions could not be read, so that the empty list is not taken
    // for "no conditions" and is saved with the flag until someone ticks a chip.
    conditionsUnreadable_ = form_->conditionsUnreadable;
  }
  const bool persian = fa();

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  header_ = new DetailHeader(QStringLiteral("/patients/") + patientId_ + QStringLiteral("/intake"));
  header_->setTitle(pickText(persian, u"Intake form", u"فرم پذیرش"));
  root->addWidget(header_);

  auto* scroller = new QScrollArea;
  scroller->setWidgetResizable(true);
  scroller->setFrameShape(QFrame::NoFrame);
  auto* holder = new QWidget;
  auto* outer = new QVBoxLayout(holder);
  outer->setContentsMargins(24, 12, 24, 32);
  auto* content = new QWidget;
  content->setMaximumWidth(1080);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  const auto captioned = [](const QString& text, QWidget* field) {
    auto* box = new QWidget;
    auto* lines = new QVBoxLayout(box);
    lines->setContentsMargins(0, 0, 0, 0);
    auto* label = new ThemedLabel(text, &OrvaneText::small, &OrvaneColors::inkSoft);
    label->setBuddy(field);
    lines->addWidget(label);
    lines->addWidget(field);
    return box;
  };

  complaint_ = intakeLines(start.chiefComplaint, 2);
  column->addWidget(
      captioned(pickText(persian, u"Chief complaint / reason for visit", u"شکایت اصلی / علت مراجعه"), complaint_));
  column->addWidget(
      new ThemedLabel(pickText(persian, u"Medical conditions", u"بیماری‌های زمینه‌ای"),
                      &OrvaneText::bodyStrong, &OrvaneColors::ink));
  auto* notice = new ThemedLabel(
      pickText(
          persian,
          u"The conditions on file couldn't be read — ask again and tick what "
          u"applies.",
          u"بیماری‌های ثبت‌شده خوانده نشد — دوباره بپرسید و موارد را علامت بزنید."),
      &OrvaneText::body, &OrvaneColors::danger);
  notice->setWordWrap(true);
  notice->setObjectName(QStringLiteral("intake-conditions-unreadable"));
  notice->setVisible(conditionsUnreadable_);
  unreadableNotice_ = notice;
  column->addWidget(notice);
  auto* chips = new QWidget;
  auto* wrap = new WrapLayout(chips, 6, 6);
  // One chip per known condition. A stored code with no chip here is not shown, but it stays in
  // conditions_ and is saved again, since toggle() changes just the code of its own chip.
  for (const MedicalCondition& c : IntakeConstants::conditions()) {
    const QString code = c.code;
    auto* chip = new OrvaneButton(OrvaneButton::Variant::outlined, persian ? c.labelFa : c.labelEn,
                                  [this, code] { toggle(code); });
    chip->setObjectName(QStringLiteral("intake-condition:") + code);
    // A checkable button flips itself on a click. toggle() then sets its state again from
    // conditions_, which is the list that counts.
    chip->setCheckable(true);
    wrap->addWidget(chip);
    chips_.insert(code, chip);
  }
  column->addWidget(chips);

  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(16);
  medications_ = intakeLines(start.medications, 1);
  allergies_ = intakeLines(start.allergies, 1);
  grid->addWidget(captioned(pickText(persian, u"Current medications", u"داروهای مصرفی فعلی"), medications_), 0, 0,
                  Qt::AlignTop);
  grid->addWidget(captioned(pickText(persian, u"Allergies", u"حساسیت‌ها"), allergies_), 0, 1, Qt::AlignTop);
  smoker_ = new QCheckBox(pickText(persian, u"Smoker / tobacco use", u"مصرف دخانیات"));
  // Comparing with true leaves the box unticked both for "no" and for "not asked"; smokerAnswered_
  // holds the difference.
  smoker_->setChecked(start.smoker == true);
  pregnant_ = new QCheckBox(pickText(persian, u"Pregnant / nursing", u"بارداری / شیردهی"));
  pregnant_->setChecked(start.pregnant == true);
  // A form that never asked keeps saying so until the member answers here.
  smokerAnswered_ = start.smoker.has_value();
  pregnantAnswered_ = start.pregnant.has_value();
  // Connected after the boxes got their first values, because setChecked() also emits toggled and
  // would count as an answer. Example: a question never asked saves as nullopt; ticked and
  // unticked again, it saves as false.
  connect(smoker_, &QCheckBox::toggled, this, [this] { smokerAnswered_ = true; });
  connect(pregnant_, &QCheckBox::toggled, this, [this] { pregnantAnswered_ = true; });
  grid->addWidget(smoker_, 1, 0);
  grid->addWidget(pregnant_, 1, 1);
  column->addLayout(grid);
  notes_ = intakeLines(start.notes, 2);
  column->addWidget(captioned(pickText(persian, u"Additional notes", u"توضیحات تکمیلی"), notes_));
  // An answer the member changed that another device also changed meanwhile
  // is shown under its field, the member's own kept; a condition both
  // changed is told in the notice.
  fresh_ = new FreshValues(this);
  // The names given here are the form's columns. The clashes built in showStoredAnswers() and the
  // captions of intakeFieldName() use the same names, so they have to be changed together.
  fresh_->add(FreshValueField::typed(QStringLiteral("chief_complaint"), complaint_));
  fresh_->add(FreshValueField::typed(QStringLiteral("medications"), medications_));
  fresh_->add(FreshValueField::typed(QStringLiteral("allergies"), allergies_));
  fresh_->add(FreshValueField::typed(QStringLiteral("notes"), notes_));
  // A yes-or-no taken from another device is answered as it is there, a
  // "not asked" included.
  fresh_->add({QStringLiteral("is_smoker"),
               smoker_,
               [this](const Json& v) {
                 // The order is essential: setChecked() may emit toggled, which marks the question
                 // as answered. The next line then puts the flag right, so that a null from the
                 // other device stays "not asked".
                 smoker_->setChecked(v == Json(true));
                 smokerAnswered_ = !v.is_null();
               },
               {},
               {}});
  fresh_->add({QStringLiteral("is_pregnant"),
               pregnant_,
               [this](const Json& v) {
                 pregnant_->setChecked(v == Json(true));
                 pregnantAnswered_ = !v.is_null();
               },
               {},
               {}});
  signer_ = new QLineEdit(start.signer);
  column->addWidget(captioned(pickText(persian, u"Signer name", u"نام امضاکننده"), signer_));

  auto* signHead = new QHBoxLayout;
  signHead->addWidget(
      new ThemedLabel(pickText(persian, u"Sign here", u"اینجا امضا کنید"), &OrvaneText::bodyStrong, &OrvaneColors::ink),
      1);
  // Every opening starts with an empty pad: a stored signature is never drawn back.
  signature_ = new SignatureController(this);
  signHead->addWidget(new OrvaneButton(OrvaneButton::Variant::text, pickText(persian, u"Clear", u"پاک کردن"),
                                       [this] { signature_->clear(); }));
  column->addLayout(signHead);
  pad_ = new SignaturePad(signature_, 180);
  column->addWidget(pad_);
  auto* note =
      new ThemedLabel(pickText(persian, u"Completed by or on behalf of the patient. Please review with the clinician.",
                               u"این فرم را بیمار یا فردی از طرف او پر کرده است. لطفاً همراه با درمانگر مرور شود."),
                      &OrvaneText::small, &OrvaneColors::inkMuted);
  note->setWordWrap(true);
  column->addWidget(note);
  auto* buttons = new QHBoxLayout;
  draft_ = new OrvaneButton(OrvaneButton::Variant::outlined,
                            pickText(persian, u"Save as draft", u"ذخیره پیش‌نویس"),
                            [this] { startDetached(save(false), kIntakeEditorTag, QStringLiteral("save a draft")); });
  draft_->setObjectName(QStringLiteral("intake-save-draft"));
  complete_ = new OrvaneButton(
      OrvaneButton::Variant::filled, pickText(persian, u"Complete & sign", u"تکمیل و امضا"),
      [this] { startDetached(save(true), kIntakeEditorTag, QStringLiteral("complete")); }, AppIconKind::check);
  complete_->setObjectName(QStringLiteral("intake-complete"));
  buttons->addWidget(draft_, 1);
  buttons->addWidget(complete_, 1);
  column->addSpacing(8);
  column->addLayout(buttons);

  auto* centred = new QHBoxLayout;
  centred->addWidget(content, 1);
  outer->addLayout(centred);
  outer->addStretch(1);
  scroller->setWidget(holder);
  root->addWidget(scroller, 1);
  // Sets the chips to the stored conditions, which the loop that created them did not do.
  showConditions();
}

IntakeEditorPage::~IntakeEditorPage() = default;

bool IntakeEditorPage::fa() const { return AppDate::isFa(this); }

// Adds or removes one code and brings its chip in line. New codes go to the end, so with [A, B]
// ticked, unticking and ticking A again gives [B, A].
void IntakeEditorPage::toggle(const QString& code) {
  OrvaneButton* chip = chips_.value(code);
  if (conditions_.contains(code)) conditions_.removeAll(code);
  else conditions_.append(code);
  const bool on = conditions_.contains(code);
  // Once a chip is clicked the list counts as asked again, so the warning goes and the form is
  // saved as readable.
  conditionsUnreadable_ = false;
  unreadableNotice_->hide();
  if (chip) {
    chip->setChecked(on);
    chip->setVariant(on ? OrvaneButton::Variant::tonal : OrvaneButton::Variant::outlined);
  }
}

// Sets all chips and the warning from conditions_ and conditionsUnreadable_, for when the list is
// replaced as a whole and not changed by a click.
void IntakeEditorPage::showConditions() {
  for (auto it = chips_.begin(); it != chips_.end(); ++it) {
    const bool on = conditions_.contains(it.key());
    it.value()->setChecked(on);
    it.value()->setVariant(on ? OrvaneButton::Variant::tonal : OrvaneButton::Variant::outlined);
  }
  unreadableNotice_->setVisible(conditionsUnreadable_);
}

// The way out when the stored form is already completed. Both save() and showStoredAnswers() end
// here, and they return right after, since the page is being left.
void IntakeEditorPage::leaveCompletedElsewhere() {
  // What it shows can no longer be saved, so the member is taken to the form as it stands.
  setSaving(false);
  showAppNotice(
      this,
      pickText(
          fa(),
          u"This intake was completed and signed on another device, so your changes were not saved. To "
          u"update the answers, open it and start a new form from it.",
          u"این فرم پذیرش در دستگاه دیگری تکمیل و امضا شده است و تغییرهای شما ذخیره نشد. برای "
          u"به‌روزرسانی پاسخ‌ها، آن را باز کنید و از روی آن فرم تازه‌ای بسازید."));
  header_->leave();
}

// A three-way merge of the form as opened (form_), the form as stored now, and what is on screen.
// Fields the user left alone take the stored answer; fields changed on both sides keep the user's
// and are marked as clashes. It ends by making the stored form the new base, so the next save is
// compared with what is now shown.
QCoro::Task<> IntakeEditorPage::showStoredAnswers() {
  if (!form_ || !deps_.intakes) co_return;
  QPointer<IntakeEditorPage> self(this);
  const std::optional<IntakeForm> stored = co_await deps_.intakes->getFormById(form_->id);
  if (!self || !form_) co_return;
  if (stored && stored->status == u"completed") {
    leaveCompletedElsewhere();
    co_return;
  }
  // With the form gone, or belonging to another patient, there is nothing to merge, and the fields
  // and form_ stay as they are.
  if (!stored || stored->patientId != patientId_) co_return;
  const IntakeForm opened = *form_;
  // An answer the member left as it opened takes the stored one; one she
  // changed too stays hers, the stored answer shown under it to take.
  std::vector<ColumnClash> clashes;
  QStringList changed;
  const bool persian = fa();
  // Compared without surrounding spaces, as save() trims them too. Example: opened "aspirin",
  // stored "aspirin, warfarin". An untouched field takes the stored text; one where the user typed
  // "none" keeps "none" and gets a clash showing the other.
  const auto text = [&](const char* column, QPlainTextEdit* field, const QString& was, const QString& theirs) {
    if (theirs.trimmed() == was.trimmed()) return;
    changed << intakeFieldName(QString::fromLatin1(column), persian);
    const QString mine = field->toPlainText().trimmed();
    if (mine == was.trimmed()) field->setPlainText(theirs);
    else clashes.push_back({QString::fromLatin1(column), {}, Json(mine), Json(theirs)});
  };
  text("chief_complaint", complaint_, opened.chiefComplaint, stored->chiefComplaint);
  text("medications", medications_, opened.medications, stored->medications);
  text("allergies", allergies_, opened.allergies, stored->allergies);
  text("notes", notes_, opened.notes, stored->notes);
  const auto yesNo = [&](const char* column, QCheckBox* box, bool& answered, const std::optional<bool>& was,
                         const std::optional<bool>& theirs) {
    if (theirs == was) return;
    changed << intakeFieldName(QString::fromLatin1(column), persian);
    // The user's answer is worked out as save() does it, so an untouched "not asked" equals the
    // opened nullopt and not false.
    const std::optional<bool> mine = answered ? std::optional(box->isChecked()) : std::nullopt;
    if (mine == was) {
      // Same order as in the handlers of fresh_: the box first, as it may mark the question
      // answered, then the flag from the stored form.
      box->setChecked(theirs == true);
      answered = theirs.has_value();
    } else {
      clashes.push_back({QString::fromLatin1(column), {}, yesNoJson(mine), yesNoJson(theirs)});
    }
  };
  yesNo("is_smoker", smoker_, smokerAnswered_, opened.isSmoker, stored->isSmoker);
  yesNo("is_pregnant", pregnant_, pregnantAnswered_, opened.isPregnant, stored->isPregnant);
  // The lists are compared with their order, so the same conditions ticked in another order also
  // count as changed.
  if (stored->conditions != opened.conditions) {
    changed << intakeFieldName(QStringLiteral("conditions_json"), persian);
    // Each condition she ticked or unticked stays so; the others as they stand.
    QList<QString> next = stored->conditions;
    // Codes from both lists are walked, so that unticked ones are seen as well as newly ticked
    // ones. A code in both comes up twice, which does no harm: the append is guarded and a second
    // removal finds nothing.
    QList<QString> codes = opened.conditions + conditions_;
    for (const QString& code : std::as_const(codes)) {
      const bool hers = conditions_.contains(code), was = opened.conditions.contains(code);
      // Skips codes the user did not change and those the other device changed the same way.
      // Example: opened [A, B], on screen [A, C], stored [A, B, D]. B is removed and C appended,
      // which gives [A, D, C].
      if (hers == was || stored->conditions.contains(code) != was) continue;
      if (hers && !next.contains(code)) next.append(code);
      if (!hers) next.removeAll(code);
    }
    conditions_ = next;
  }
  // The warning stays only if neither side has cleared it: the user by clicking a chip, or the
  // other device by storing a readable list.
  conditionsUnreadable_ = conditionsUnreadable_ && stored->conditionsUnreadable;
  showConditions();
  // The next completion is made over the answers as they stand, shown now;
  // the patient signs again over them.
  form_ = *stored;
  signature_->clear();
  // Without clashes the marks of an earlier attempt are removed, since they would refer to values
  // that no longer differ.
  if (clashes.empty()) fresh_->clear();
  else fresh_->show(nullptr, ChangedElsewhereRefused(std::move(clashes)));
  QString told = pickText(
      persian,
      u"This intake changed on another device while it was open: its answers are shown as they "
      u"stand now. Nothing was signed: check them with the patient and sign again.",
      u"این فرم پذیرش هنگامی که باز بود در دستگاه دیگری تغییر کرد و پاسخ‌هایش همان‌گونه که اکنون "
      u"هست نمایش داده می‌شود. چیزی امضا نشد: آن‌ها را همراه بیمار بررسی کنید و دوباره امضا کنید.");
  // Lists the captions of all answers that differ in the stored form, whether they were taken over
  // or are shown as a clash, so they can be checked with the patient.
  if (!changed.isEmpty())
    told += u'\n' + pickText(persian, u"Changed there: ", u"تغییر در آن دستگاه: ") +
            changed.join(pickText(persian, u", ", u"، ")) + u'.';
  showAppNotice(this, told, std::nullopt, OrvaneThemeX::mc(this).warnDeep, 8000);
}

// saving_ is what keeps a second save out; the disabled draft button and the busy complete button
// merely show it. Each path of save() that sets it and keeps the page open has to clear it again.
void IntakeEditorPage::setSaving(bool saving) {
  saving_ = saving;
  draft_->setEnabled(!saving);
  complete_->setBusy(saving);
}

// Removes the picture of a save that did not go through, as no form refers to it. For a draft the
// path is empty and nothing happens. A failure is logged and not thrown, because this runs inside
// the catch blocks of save() and must not hide the original error.
void IntakeEditorPage::discardPicture(const std::optional<QString>& path) const {
  if (!path || !deps_.files) return;
  try {
    deps_.files->deleteFile(*path);
  } catch (const std::exception& e) {
    AppLogger::failure(kIntakeEditorTag, QStringLiteral("signature picture of an unsaved intake not removed"), e);
  }
}

// Stores the form as a draft, or as completed with its signature. A completion needs a drawn
// signature; a draft ignores whatever is on the pad. On success the page is left; on failure it
// stays open with the user's input, unless the form was completed elsewhere.
QCoro::Task<> IntakeEditorPage::save(bool complete) {
  // Nothing suspends between this test and setSaving(true) below, so a double click, or a click on
  // the other button, cannot start a second save in between.
  if (saving_) co_return;
  const bool persian = fa();
  const QString signFirst = pickText(persian, u"Please sign before saving.", u"لطفاً پیش از ذخیره امضا کنید.");
  if (complete && signature_->isEmpty()) {
    showAppNotice(this, signFirst);
    co_return;
  }
  QPointer<IntakeEditorPage> self(this);
  // The save belongs to the local data's generation it began in.
  const GenerationStamp stamp = LocalDataGeneration::instance().run([](GenerationStamp s) { return s; });
  IntakeFormRepository* intakes = deps_.intakes;
  setSaving(true);
  // Declared outside the try so that the catch blocks can discard the picture. It is set only once
  // the file has been written.
  std::optional<QString> path;
  // A coroutine cannot use co_await inside a catch block, so the refusal is noted here and the
  // stored answers are read after the try.
  bool changedThere = false;
  try {
    // Asked before anything is written, so a refused write does not produce a signature file
    // first.
    intakes->assertCanWrite();
    if (form_) {
      const std::optional<IntakeForm> stored = co_await intakes->getFormById(form_->id);
      // Catches a completed form before a picture is written. The same exception from the write
      // further down ends in the same catch block, which covers a completion that arrives in
      // between.
      if (stored && stored->status == u"completed") throw IntakeFormCompletedException();
      if (!self) co_return;
    }
    IntakeForm out;
    if (complete) {
      const std::optional<QByteArray> png = signature_->exportPng();
      // The pad was not empty, yet no image came out, so it is treated as unsigned. This return
      // bypasses the end of the method, so the buttons have to be released here.
      if (!png) {
        setSaving(false);
        showAppNotice(this, signFirst);
        co_return;
      }
      if (!deps_.files) throw AppException(QStringLiteral("no folder for the signature picture"));
      // The file comes first because the form stores its path. If anything after this throws, the
      // catch blocks delete it again.
      path = deps_.files->saveBytes(*png, QStringLiteral("png"));
      out.signaturePath = path;
      out.signedAt = deps_.now().truncatedToSeconds();
    }
    out.id = form_ ? form_->id : newUuid();
    out.patientId = patientId_;
    out.chiefComplaint = complaint_->toPlainText().trimmed();
    out.conditions = conditions_;
    out.conditionsUnreadable = conditionsUnreadable_;
    out.medications = medications_->toPlainText().trimmed();
    out.allergies = allergies_->toPlainText().trimmed();
    // The box alone cannot tell "no" from "not asked", so its state counts only once the question
    // has been answered.
    out.isSmoker = smokerAnswered_ ? std::optional(smoker_->isChecked()) : std::nullopt;
    out.isPregnant = pregnantAnswered_ ? std::optional(pregnant_->isChecked()) : std::nullopt;
    out.notes = notes_->toPlainText().trimmed();
    out.status = complete ? QStringLiteral("completed") : QStringLiteral("draft");
    if (const QString signer = signer_->text().trimmed(); !signer.isEmpty()) out.signerName = signer;
    // Author and creation time belong to the first save and are carried over, as is the id above;
    // a new form gets the present time and no author here.
    out.createdBy = form_ ? form_->createdBy : std::nullopt;
    out.createdAt = form_ ? form_->createdAt : deps_.now().truncatedToSeconds();
    // If the local data has been replaced since the save began, the form belongs to data that is
    // no longer there. This is the last test before the write, with no wait between them.
    if (LocalDataGeneration::instance().jobIsStale(stamp)) throw LocalDataChangedException();
    // A form held open goes over the form as stored now with only what this
    // member changed: an allergy another desk added meanwhile stays.
    if (form_) co_await intakes->saveIntakeEdit(out, *form_);
    else co_await intakes->saveEditedForm(out);
    // The form is stored even if the page has closed meanwhile, so its picture is kept and there
    // is nothing left to do on screen.
    if (!self) co_return;
    setSaving(false);
    header_->leave(true);
    co_return;
  } catch (const LocalDataChangedException&) {
    // Ends without a message: the file is removed, and if the page is still there its buttons are
    // released at the end.
    discardPicture(path);
  } catch (const IntakeFormCompletedException&) {
    discardPicture(path);
    // Completed on another device since this editor opened.
    if (self) {
      leaveCompletedElsewhere();
      co_return;
    }
  } catch (const IntakeChangedRefused&) {
    discardPicture(path);
    changedThere = true;
  } catch (...) {
    discardPicture(path);
    const std::exception_ptr failed = std::current_exception();
    // fresh_ gets the first try and puts clashing values under their fields. If it returns false,
    // the failure is of another kind and the general message is shown.
    if (self && !fresh_->show(this, failed, nullptr,
                              [](const ColumnClash& clash, bool fa) { return intakeFieldName(clash.column, fa); }))
      showAppError(this, failed);
    // Seen: the next save is made over the values shown.
    else if (self && form_) form_ = withFreshValues(*form_, failed);
  }
  if (!self) co_return;
  // Signed over answers the form no longer holds as the editor showed them:
  // nothing was signed, and the answers as they stand are shown first.
  if (changedThere) co_await showStoredAnswers();
  // Tested again because showStoredAnswers() waits and the page may be gone by then. The buttons
  // stay blocked until now, so nobody can sign while the answers are being replaced.
  if (self) setSaving(false);
}

}  // namespace qiv
