/*
 * Runs the form for registering or editing a patient, in a stack of placeholder, not-found view,
 * load error and form. With an id the constructor starts loadNow, which ends in buildForm; without
 * one buildForm runs at once. It fills parallel arrays of controllers, fields, words and seeds,
 * all indexed by Field, and relabel words them again after a language change. isDirty compares
 * fields with seeds, so code that fills a field on the form's behalf must move its seed too. Reads
 * and dialogs are coroutines that hold a QPointer to the page and check it after awaiting.
 */
#include "presentation/features/patients/patient_form_page.h"

#include "core/utils/app_date.h"
#include "core/utils/detached_task.h"
#include "core/utils/digits.h"
#include "core/utils/text_helpers.h"
#include "domain/patients/patient_identity.h"
#include "domain/patients/patient_records.h"
#include "domain/patients/patient_repository.h"
#include "domain/patients/phone_display.h"
#include "l10n/app_localizations.h"
#include "presentation/features/navigation/shell_navigation.h"
#include "presentation/features/patients/dob_entry.h"
#include "presentation/features/patients/patient_avatar.h"
#include "presentation/features/patients/patient_search_dialog.h"
#include "presentation/shared/records/patient_title.h"
#include "uikit/components/orvane_button.h"
#include "uikit/empty/empty_state.h"
#include "uikit/feedback/app_error.h"
#include "uikit/feedback/changed_elsewhere_note.h"
#include "uikit/feedback/error_view.h"
#include "uikit/feedback/fresh_values.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/fields/text_editing_controller.h"
#include "uikit/icons/app_icon.h"
#include "uikit/router/page_back.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/glass_sheet.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace qiv {

namespace {

const QString kPatientFormPageTag = QStringLiteral("PatientForm");

// Equal stretch gives both fields half the width, whatever their own size hints ask for.
QHBoxLayout* pair(QWidget* a, QWidget* b) {
  auto* row = new QHBoxLayout;
  row->setSpacing(16);
  row->addWidget(a, 1);
  row->addWidget(b, 1);
  return row;
}

// A small camera: a rounded body with its lens, in the button's text colour.
QIcon cameraIcon(const QColor& color) {
  // Drawn at 40 by 40 and shown at 18 by 18, so it is scaled down and stays crisp on dense
  // screens. The filled bump spans y 7 to 11 and sits right on top of the body, which begins at
  // 11.
  QPixmap pixmap(40, 40);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(color, 3));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(QRectF(5, 11, 30, 22), 5, 5);
  p.drawEllipse(QPointF(20, 22), 6.5, 6.5);
  p.setBrush(color);
  p.drawRect(QRectF(14, 7, 12, 4));
  return QIcon(pixmap);
}

}  // namespace

std::optional<QString> PatientFormPage::validateEmail(const QString& text, bool fa) {
  static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
  const QString t = text.trimmed();
  if (t.isEmpty() || pattern.match(t).hasMatch()) return std::nullopt;
  return pick(fa, "Enter a valid email", QStringLiteral("یک ایمیل معتبر وارد کنید"));
}

// Wraps the name in the Unicode first-strong isolate and its closing mark, so a Latin name inside
// Persian text, or the reverse, keeps its own direction and does not reorder the words around it.
// Trimming drops the joining space when one of the names is empty.
QString PatientFormPage::isolatedName(const Patient& p) {
  return QChar(0x2068) + (p.firstName + u' ' + p.lastName).trimmed() + QChar(0x2069);
}

// Members are initialised in the order the class declares them, so bloc_ has to be declared ahead
// of services_: it copies services.uploader, which is gone once the struct has been moved. A new
// patient's form is complete when the constructor returns; an edited one appears only after the
// read.
PatientFormPage::PatientFormPage(PatientRepository& patients, FamilyRepository& families, bool canReadClinical,
                                 std::optional<QString> patientId, PatientFormServices services, QWidget* parent)
    : QWidget(parent),
      patients_(patients),
      families_(families),
      canReadClinical_(canReadClinical),
      isFa_(AppDate::isFa(this)),
      editing_(patientId.has_value()),
      bloc_(new PatientFormBloc(patients, families, services.uploader, this)),
      services_(std::move(services)) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(16, 16, 16, 16);
  title_ = new QLabel;
  // Editing, the page names whose record it edits.
  if (patientId)
    patientTitle_ = new PatientTitle(this, &patients, *patientId, [this](const QString& t) { title_->setText(t); });
  QFont f = title_->font();
  f.setPointSizeF(f.pointSizeF() * 1.5);
  f.setBold(true);
  title_->setFont(f);
  auto* header = new QHBoxLayout;
  back_ = new QToolButton;
  back_->setObjectName(QStringLiteral("back"));
  back_->setAutoRaise(true);
  back_->setIconSize(QSize(20, 20));
  connect(back_, &QToolButton::clicked, this, &PatientFormPage::requestLeave);
  header->addWidget(back_);
  header->addWidget(title_, 1);
  outer->addLayout(header);
  auto* body = new QWidget;
  stack_ = new QStackedLayout(body);
  // The placeholder has to stay the first entry of the stack: a retry after a failed read returns
  // to it by index 0.
  auto* loading = new QLabel(QStringLiteral("…"));
  loading->setAlignment(Qt::AlignCenter);
  stack_->addWidget(loading);
  notFound_ = new EmptyState;
  stack_->addWidget(notFound_);
  outer->addWidget(body, 1);
  connect(bloc_, &PatientFormBloc::stateChanged, this, &PatientFormPage::showState);
  // No form exists yet, so this call words the header and the not-found view only; buildForm calls
  // it again for the fields.
  relabel();
  if (patientId) startDetached(loadNow(*patientId), kPatientFormPageTag, QStringLiteral("read the patient"));
  else buildForm(std::nullopt);
}

void PatientFormPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The app changes its language in place: the form is reworded, what was typed stays.
  if (event->type() != QEvent::LocaleChange && event->type() != QEvent::LayoutDirectionChange) return;
  const bool fa = AppDate::isFa(this);
  // A change of language can arrive as a locale event and a direction event. The second finds
  // isFa_ already set and does nothing.
  if (fa == isFa_) return;
  isFa_ = fa;
  relabel();
}

// Can be run any number of times: it sets words, digits and sides from isFa_ and leaves the user's
// entries otherwise alone. Any new widget with text needs its wording here, or it keeps the old
// language after a switch.
void PatientFormPage::relabel() {
  const bool fa = isFa_;
  // The arrow points back in the reading direction.
  back_->setArrowType(fa ? Qt::RightArrow : Qt::LeftArrow);
  back_->setToolTip(pick(fa, "Back", QStringLiteral("بازگشت")));
  if (patientTitle_) patientTitle_->setTitle(pick(fa, "Edit Patient", QStringLiteral("ویرایش بیمار")));
  else showPageTitle(this, title_, pick(fa, "New Patient", QStringLiteral("بیمار جدید")));
  notFound_->setTitle(pick(fa, "Patient not found", QStringLiteral("بیمار پیدا نشد")));
  notFound_->setMessage(pick(fa, "It may have been deleted, or the link is out of date.",
                             QStringLiteral("شاید حذف شده باشد یا نشانی آن معتبر نباشد.")));
  // The fields and the other widgets used below are created in buildForm, so nothing past this
  // point may run before it.
  if (!form_) return;
  for (int k = 0; k < fieldCount; ++k) {
    fields_[k]->setLabel(labels_[k].of(fa));
    fields_[k]->setHelpText(helps_[k].of(fa));
  }
  // The file number in the digits of the form's language; what it started
  // as too, so that the change of digits is no change of the form.
  const auto digitsOf = [fa](const QString& text) { return fa ? faDigits(latinDigits(text)) : latinDigits(text); };
  // Seed, suggestion and text must change digits together. With a suggestion of "120" and a switch
  // to Persian, all three become "۱۲۰"; a seed left behind would make the form look edited, and a
  // suggestion left behind would lose its hint. Going through Latin digits first also evens out
  // mixed input.
  seeds_[fileNumber] = digitsOf(seeds_[fileNumber]);
  if (suggested_) suggested_ = digitsOf(*suggested_);
  texts_[fileNumber]->setText(digitsOf(texts_[fileNumber]->text()));
  // The loop above has just put the plain help text on this field; this brings back the hint for a
  // number that is still the suggested one.
  showFileNumberHelp();
  // A message shown is said again in the new language.
  for (AppTextField* f : fields_)
    if (!f->shownError().isEmpty()) f->validate();
  reach_->setText(pick(fa, "Someone else we can reach", QStringLiteral("فرد دیگری که بتوانیم با او تماس بگیریم")));
  // The button is placed by hand inside the photo, so Qt does not mirror it. In a 96 px square a
  // 30 px button sits at x 66 for left-to-right and at 0 for right-to-left.
  photoButton_->setGeometry(fa ? 0 : 66, 66, 30, 30);
  photoButton_->setAccessibleName(pick(fa, "Add photo", QStringLiteral("افزودن عکس")));
  photoButton_->setToolTip(
      photoButton_->isEnabled()
          ? photoButton_->accessibleName()
          : pick(fa, "Photos can't be stored from this device yet.",
                 QStringLiteral("از این دستگاه هنوز نمی‌شود عکس ذخیره کرد.")));
  detailsToggle_->setText(pick(fa, "More details", QStringLiteral("جزئیات بیشتر")));
  sex_->setItemText(0, pick(fa, "Sex", QStringLiteral("جنسیت")));
  // Entry 0 is the prompt with an empty code and is worded above. A code without a label shows as
  // itself.
  for (int i = 1; i < sex_->count(); ++i) {
    const QString code = sex_->itemData(i).toString();
    sex_->setItemText(i, patientSexLabel(fa, code).value_or(code));
  }
  if (householdTile_) {
    householdTile_->setStyleSheet(QStringLiteral("text-align:%1;padding:8px 0").arg(fa ? u"right" : u"left"));
    householdClear_->setToolTip(pick(fa, "Remove", QStringLiteral("حذف")));
    showHousehold();
  }
  save_->setText(editing_ ? pick(fa, "Update Patient", QStringLiteral("به‌روزرسانی بیمار"))
                          : pick(fa, "Create Patient", QStringLiteral("ثبت بیمار")));
}

QString PatientFormPage::title() const { return title_->text(); }

// The id is taken by value because the coroutine outlives the caller's argument. The read ends in
// one of three views: the error with a retry, the not-found view, or the form.
QCoro::Task<> PatientFormPage::loadNow(QString id) {
  QPointer<PatientFormPage> self(this);
  std::optional<Patient> patient;
  std::exception_ptr failure;
  try {
    patient = co_await patients_.getPatientById(id);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  // The old error view is removed here and not in its own retry callback, which is still running
  // inside that view when it starts the next read. Deferred deletion lets any such call finish
  // first.
  if (failure) {
    // A read that failed is not a patient that is gone: say why, and offer to read again.
    if (loadError_) loadError_->deleteLater();
    const AppLocalizations& texts =
        lookupAppLocalizations(isFa_ ? QLocale(QLocale::Persian) : QLocale(QLocale::English));
    loadError_ = new ErrorView(appErrorMessage(texts, failure), [this, id] {
      stack_->setCurrentIndex(0);
      startDetached(loadNow(id), kPatientFormPageTag, QStringLiteral("read the patient"));
    });
    loadError_->setObjectName(QStringLiteral("patientLoadError"));
    stack_->addWidget(loadError_);
    stack_->setCurrentWidget(loadError_);
    co_return;
  }
  if (!patient) {
    stack_->setCurrentWidget(notFound_);
    co_return;
  }
  buildForm(patient);
}

// Creates the widgets in display order, then hands over to relabel for their words. The order
// within matters: make must have run for a field before its controller is connected, and form_
// must hold every widget before relabel touches them.
void PatientFormPage::buildForm(const std::optional<Patient>& existing) {
  existing_ = existing;
  const bool fa = isFa_;
  const bool editing = existing.has_value();
  const Patient p = existing.value_or(Patient{});
  // The entries follow the order of the Field values, because make reads start[which]. A swapped
  // pair would still compile and would show one field's stored value in another.
  const std::array<QString, fieldCount> start = {
      p.firstName,
      p.lastName,
      p.phoneNumber.value_or(QString()),
      p.emergencyContactName.value_or(QString()),
      p.emergencyContactRelation.value_or(QString()),
      p.emergencyContactPhone.value_or(QString()),
      p.email.value_or(QString()),
      p.telegramHandle.value_or(QString()),
      p.medicalHistoryNotes.value_or(QString()),
      p.nationalId.value_or(QString()),
      p.preferredName.value_or(QString()),
      p.referralSource.value_or(QString()),
      // Shown in the digits of the form's language; stored in Latin ones.
      fa ? faDigits(p.fileNumber.value_or(QString())) : p.fileNumber.value_or(QString()),
  };
  const Words required{QStringLiteral("Required"), QStringLiteral("الزامی")};
  const Words optional{QStringLiteral("Optional"), QStringLiteral("اختیاری")};
  // Worded by relabel, which keeps the words of each field for a change of language.
  const auto make = [&](Field which, const char* en, const QString& faLabel, Words help,
                        std::function<std::optional<QString>(const QString&)> validator = {}, int lines = 1,
                        bool ltr = false) {
    texts_[which] = new TextEditingController(start[which], this);
    // Seeds are kept trimmed since isDirty trims what it compares. A stored "Ali " would otherwise
    // count as a change as soon as the form opens.
    seeds_[which] = start[which].trimmed();
    labels_[which] = {QString::fromUtf8(en), faLabel};
    helps_[which] = std::move(help);
    AppTextFieldOptions o;
    o.validator = std::move(validator);
    o.maxLines = lines;
    if (ltr) o.textDirection = Qt::LeftToRight;
    if (which == phone || which == kinPhone) o.inputHints = Qt::ImhDialableCharactersOnly;
    fields_[which] = new AppTextField(texts_[which], o);
    // Fields keep their height: a short window scrolls the form instead of squeezing it.
    fields_[which]->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return fields_[which];
  };
  // Reads isFa_ when it validates rather than the language at build time, so a message shown is
  // repeated in the new language after a switch.
  const auto requiredText = [this, required](const QString& t) -> std::optional<QString> {
    return t.trimmed().isEmpty() ? std::optional(required.of(isFa_)) : std::nullopt;
  };

  form_ = new QWidget;
  auto* column = new QVBoxLayout(form_);
  column->setSpacing(12);
  changedElsewhere_ = new ChangedElsewhereNote;
  column->addWidget(changedElsewhere_);
  auto* avatar = new PatientAvatar(p.id, ShellNavigation::avatarInitials(p.firstName + u' ' + p.lastName), p.photoKey,
                                   p.photoUrl, 48);
  // The preview: the picked photo over the avatar, a camera button at its
  // lower end corner.
  auto* photo = new QWidget;
  photo->setFixedSize(96, 96);
  avatar->setParent(photo);
  avatar->setGeometry(0, 0, 96, 96);
  avatar_ = avatar;
  picked_ = new QLabel(photo);
  picked_->setGeometry(0, 0, 96, 96);
  picked_->hide();
  photoButton_ = new QToolButton(photo);
  photoButton_->setObjectName(QStringLiteral("photoButton"));
  photoButton_->setIcon(cameraIcon(palette().color(QPalette::HighlightedText)));
  photoButton_->setIconSize(QSize(18, 18));
  photoButton_->setStyleSheet(
      QStringLiteral("QToolButton{border-radius:15px;background:palette(highlight);"
                     "color:palette(highlighted-text)}QToolButton:disabled{background:"
                     "palette(mid)}"));
  // Photos need both a way to pick and a way to store. The disabled state also chooses the tooltip
  // in relabel and stops openPhotoSheet, which is what lets photoSheetNow use the picker directly.
  photoButton_->setEnabled(services_.picker && services_.uploader);
  connect(photoButton_, &QToolButton::clicked, this, &PatientFormPage::openPhotoSheet);
  column->addWidget(photo, 0, Qt::AlignHCenter);
  AppTextField* file = make(fileNumber, "File number", QStringLiteral("شماره پرونده"), optional, {}, 1, true);
  connect(texts_[fileNumber], &TextEditingController::changed, this, &PatientFormPage::showFileNumberHelp);
  if (QLineEdit* line = file->lineEdit()) {
    // textEdited reports typing only and stays silent for setText. The suggestion and a change of
    // digits therefore do not set fileTouched_, and writing the converted text back does not call
    // this again.
    connect(line, &QLineEdit::textEdited, this, [this, line](const QString& text) {
      fileTouched_ = true;
      // Typed digits of any script take the form's own: Persian in Persian, Latin in English.
      const QString shown = isFa_ ? faDigits(latinDigits(text)) : latinDigits(text);
      if (shown != text) line->setText(shown), texts_[fileNumber]->setText(shown);
    });
  }
  column->addWidget(file);
  column->addLayout(pair(make(firstName, "First Name", QStringLiteral("نام"), required, requiredText),
                         make(lastName, "Last Name", QStringLiteral("نام خانوادگی"), required, requiredText)));
  // Copied so that the validators can hold them by value; they run long after this function and
  // its local patient are gone.
  const std::optional<QString> storedPhone = p.phoneNumber, storedKin = p.emergencyContactPhone;
  // Decides the help text only, and has to agree with the rule in validatePhone. A new patient
  // needs a number, and so does one whose stored number is valid; an old record with a blank or
  // faulty number may be saved without one.
  const bool ownRequired = !editing || (storedPhone && !storedPhone->trimmed().isEmpty() &&
                                        !phoneProblem(storedPhone->trimmed()).has_value());
  column->addWidget(make(
      phone, "Phone Number", QStringLiteral("شماره تلفن"), ownRequired ? required : optional,
      [this, storedPhone](const QString& t) { return validatePhone(t, storedPhone, true); }, 1, true));
  reach_ = new QLabel;
  column->addWidget(reach_);
  column->addLayout(pair(make(kinName, "Their name", QStringLiteral("نام او"), {}),
                         make(kinRelation, "Relationship", QStringLiteral("نسبت"), {})));
  column->addWidget(make(
      kinPhone, "Their phone number", QStringLiteral("شمارهٔ تماس او"), optional,
      [this, storedKin](const QString& t) { return validatePhone(t, storedKin, false); }, 1, true));

  // The preview follows the typed name.
  const auto follow = [this, avatar, p] {
    // Id, key and URL are the stored ones each time, so typing a name changes the initials without
    // looking the photo up again.
    avatar->setPatient(p.id,
                       ShellNavigation::avatarInitials(texts_[firstName]->text() + u' ' + texts_[lastName]->text()),
                       p.photoKey, p.photoUrl);
  };
  connect(texts_[firstName], &TextEditingController::changed, avatar, follow);
  connect(texts_[lastName], &TextEditingController::changed, avatar, follow);

  // More details.
  detailsToggle_ = new QToolButton;
  detailsToggle_->setCheckable(true);
  detailsToggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  detailsToggle_->setAutoRaise(true);
  // Room on both sides: a right-to-left label otherwise runs into the button's edge. A flat link-like
  // toggle: the style's sunken grey box of a checked tool button looks like no other control of the form.
  detailsToggle_->setStyleSheet(
      QStringLiteral("QToolButton{padding:4px 12px;border:none;background:transparent}"
                     "QToolButton:checked,QToolButton:pressed{background:transparent}"));
  column->addWidget(detailsToggle_);
  details_ = new QWidget;
  auto* more = new QVBoxLayout(details_);
  more->setContentsMargins(0, 0, 0, 0);
  dob_ = new DobField;
  dob_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  dob_->setValue(p.dateOfBirth);
  seedDob_ = p.dateOfBirth;
  more->addWidget(dob_);
  sex_ = new QComboBox;
  // The empty code stands for no choice. Codes are kept as item data and the visible text comes
  // from relabel, so the selection survives a change of language.
  sex_->addItem(QString(), QString());
  for (const QString& code :
       {PatientSex::male, PatientSex::female, PatientSex::nonBinary, PatientSex::other, PatientSex::undisclosed})
    sex_->addItem(code, code);
  // The seed is the normalised code, the same form the box gives back, so isDirty compares like
  // with like.
  seedSex_ = PatientSex::normalize(p.sex);
  if (seedSex_) sex_->setCurrentIndex(sex_->findData(*seedSex_));
  more->addLayout(pair(sex_, make(
                                 email, "Email", QStringLiteral("ایمیل"), {},
                                 [this](const QString& t) { return validateEmail(t, isFa_); }, 1, true)));
  // Shown only while Telegram is the patients' message channel; the form holds
  // it all the same, so that it goes with the form.
  more->addWidget(make(telegram, "Telegram", QStringLiteral("تلگرام"), {}));
  fields_[telegram]->hide();
  more->addLayout(pair(make(preferredName, "Preferred name", QStringLiteral("نام مستعار"), {}),
                       make(nationalId, "National ID", QStringLiteral("کد ملی"), {}, {}, 1, true)));
  more->addWidget(make(referral, "Referral source", QStringLiteral("نحوهٔ آشنایی"),
                       {QStringLiteral("How did they hear about us?"), QStringLiteral("چطور با ما آشنا شدند؟")}));
  more->addWidget(make(medicalNotes, "Allergies, chronic conditions, medications...",
                       QStringLiteral("آلرژی‌ها، بیماری‌های مزمن، داروها…"), {}, {},
                       3));
  // Clinical notes are for members who may read clinical data only; hidden,
  // the stored notes are left as they are on save.
  fields_[medicalNotes]->setVisible(canReadClinical_);
  // Offered for new patients only, matching the save, which links a household just when there is
  // no existing patient. When editing, householdTile_ stays null, and relabel and showHousehold
  // check for that.
  if (!editing) {
    // A new patient may join the household of someone already registered.
    auto* tile = new QWidget;
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(0, 0, 0, 0);
    householdTile_ = new QPushButton;
    householdTile_->setObjectName(QStringLiteral("householdTile"));
    householdTile_->setFlat(true);
    householdTile_->setCursor(Qt::PointingHandCursor);
    connect(householdTile_, &QPushButton::clicked, this, &PatientFormPage::pickHousehold);
    householdClear_ = new QToolButton;
    householdClear_->setAutoRaise(true);
    householdClear_->setIcon(appIcon(AppIconKind::close, palette().color(QPalette::WindowText)));
    connect(householdClear_, &QToolButton::clicked, this, &PatientFormPage::clearHousehold);
    row->addWidget(householdTile_, 1);
    row->addWidget(householdClear_);
    more->addWidget(tile);
  }
  column->addWidget(details_);
  connect(detailsToggle_, &QToolButton::toggled, this, &PatientFormPage::setDetailsOpen);
  // An edited patient opens with the details unfolded if something in them is filled in, so stored
  // data is not overlooked. Notes count only for members who may read them; otherwise the open
  // panel would hint at notes that are not shown.
  const bool open = editing && (p.dateOfBirth || p.sex || !start[email].trimmed().isEmpty() ||
                                (canReadClinical_ && !start[medicalNotes].trimmed().isEmpty()) ||
                                !start[nationalId].trimmed().isEmpty() || !start[preferredName].trimmed().isEmpty() ||
                                !start[referral].trimmed().isEmpty());
  detailsToggle_->setChecked(open);
  // Called directly because toggled is emitted only on a change: a toggle that starts and stays
  // unchecked would leave the panel visible and without its icon.
  setDetailsOpen(open);

  save_ = new OrvaneButton(OrvaneButton::Variant::filled, QString(), [this] { save(); });
  column->addWidget(save_);
  column->addStretch();

  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  form_->setMaximumWidth(1080);
  scroll->setWidget(form_);
  stack_->addWidget(scroll);
  stack_->setCurrentWidget(scroll);
  delete fresh_;  // the fields of a form built before
  fresh_ = new FreshValues(this);
  markFreshValues();

  relabel();
  // The number is fetched after the form is shown, so a slow or failed read does not hold up
  // typing. A patient being edited gets no offer, even with a blank number.
  if (!editing && start[fileNumber].trimmed().isEmpty()) {
    startDetached(
        [](QPointer<PatientFormPage> self, PatientRepository& repo) -> QCoro::Task<> {
          QString offered;
          try {
            offered = co_await repo.offeredFileNumber();
          } catch (...) {
            co_return;  // no suggestion, silently
          }
          // The offer may arrive late and must not replace the user's own entry. fileTouched_
          // covers a number that was typed and cleared again: the field is empty, yet it is not
          // filled.
          if (!self || self->fileTouched_ || !self->texts_[fileNumber]->text().isEmpty()) co_return;
          const QString shown = self->isFa_ ? faDigits(offered) : offered;
          // Seed and suggestion are set before the text. The seed keeps an untouched offer from
          // counting as an edit, and the text's change signal runs showFileNumberHelp, which needs
          // the suggestion to show its hint.
          self->seeds_[fileNumber] = shown.trimmed();
          self->suggested_ = shown;
          self->texts_[fileNumber]->setText(shown);
        }(this, patients_),
        kPatientFormPageTag, QStringLiteral("offer a file number"));
  }
}

void PatientFormPage::showFileNumberHelp() {
  // Compared by text, so typing another number drops the hint and typing the offered one again
  // brings it back.
  const bool suggested = suggested_ && texts_[fileNumber]->text().trimmed() == suggested_->trimmed();
  fields_[fileNumber]->setHelpText(suggested ? pick(isFa_, "The next free number — change it if you like",
                                                    QStringLiteral("شمارهٔ آزاد بعدی؛ در صورت نیاز تغییر دهید"))
                                             : pick(isFa_, "Optional", QStringLiteral("اختیاری")));
}

void PatientFormPage::pickHousehold() {
  startDetached(pickHouseholdNow(), kPatientFormPageTag, QStringLiteral("pick a household"));
}

// The dialog is guarded as well as the page, because the choice is read from it after it has
// closed. Cancelling keeps the household chosen before.
QCoro::Task<> PatientFormPage::pickHouseholdNow() {
  QPointer<PatientFormPage> self(this);
  auto* dialog = new PatientSearchDialog(patients_, existing_ ? std::optional(existing_->id) : std::nullopt, this);
  QPointer<PatientSearchDialog> guard(dialog);
  const int answer = co_await ask(dialog);
  if (!self || !guard || answer != QDialog::Accepted || !guard->chosen()) co_return;
  household_ = guard->chosen();
  showHousehold();
}

void PatientFormPage::clearHousehold() {
  household_.reset();
  showHousehold();
}

void PatientFormPage::showHousehold() {
  if (!householdTile_) return;
  QString text = pick(isFa_, "Link to a household", QStringLiteral("افزودن به خانواده"));
  if (household_) text += QStringLiteral("\n") + isolatedName(*household_);
  householdTile_->setText(text);
  householdClear_->setVisible(household_.has_value());
}

void PatientFormPage::openPhotoSheet() {
  if (!photoButton_->isEnabled()) return;
  startDetached(photoSheetNow(), kPatientFormPageTag, QStringLiteral("the photo sheet"));
}

QCoro::Task<> PatientFormPage::photoSheetNow() {
  QPointer<PatientFormPage> self(this);
  const bool fa = isFa_;
  const bool camera = services_.picker->hasCamera();
  // Tells whether a photo was picked in this form. A stored photo alone gives no remove entry,
  // since removePhoto undoes only the pick.
  const bool removable = photoBytes_.has_value();
  // The sheet answers with a number: a PhotoSource value for the two sources, or -1 to remove the
  // pick. Dismissing it gives an invalid QVariant, which has to be ruled out first, as toInt would
  // turn it into 0.
  const QVariant chosen = co_await showGlassModalSheet(this, [this, fa, camera, removable](GlassSheet* sheet) {
    sheet->setObjectName(QStringLiteral("photoSheet"));
    sheet->setLocale(locale());
    sheet->setLayoutDirection(layoutDirection());
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    const auto entry = [&](const char* name, const char* en, const QString& faText, int code, bool enabled) {
      auto* b = new QPushButton(pick(fa, en, faText));
      b->setObjectName(QString::fromLatin1(name));
      b->setFlat(true);
      b->setEnabled(enabled);
      b->setStyleSheet(QStringLiteral("text-align:%1;padding:12px 16px").arg(fa ? u"right" : u"left"));
      // Each entry first closes the sheet.
      connect(b, &QPushButton::clicked, sheet, [sheet, code] { sheet->pop(code); });
      column->addWidget(b);
    };
    entry("camera", "Camera", QStringLiteral("دوربین"), int(PhotoSource::camera), camera);
    entry("gallery", "Gallery", QStringLiteral("گالری"), int(PhotoSource::gallery), true);
    if (removable) entry("removePhoto", "Remove photo", QStringLiteral("حذف عکس"), -1, true);
    Q_EMIT dialogOpened(sheet);
    return box;
  });
  if (!self || !chosen.isValid()) co_return;
  if (chosen.toInt() < 0) removePhoto();
  else pickPhoto(PhotoSource(chosen.toInt()));
}

void PatientFormPage::pickPhoto(PhotoSource source) {
  if (!services_.picker) return;
  startDetached(pickPhotoNow(source), kPatientFormPageTag, QStringLiteral("pick a photo"));
}

QCoro::Task<> PatientFormPage::pickPhotoNow(PhotoSource source) {
  QPointer<PatientFormPage> self(this);
  std::optional<QString> path;
  try {
    path = co_await services_.picker->pickImage(source, 1024, 85, this);
  } catch (...) {
    co_return;  // picking never reports: the previous photo stays
  }
  if (!path) co_return;
  QFile file(*path);
  // A file that can't be opened gives empty bytes and ends like an empty one: the previous photo
  // stays.
  const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  file.close();
  // Comes after the whole file is in memory and before the check of self, so the picker's copy is
  // dealt with even when the page closed meanwhile. photoExtension below reads only the path's
  // text and needs no file.
  deletePickerCopy(*path);
  if (!self || bytes.isEmpty()) co_return;
  photoBytes_ = bytes;
  photoExtension_ = photoExtension(*path);
  showPhoto();
}

// Drops the pick and its extension together; the save then gets no photo bytes, and the avatar
// with the stored photo or the initials shows again.
void PatientFormPage::removePhoto() {
  photoBytes_.reset();
  photoExtension_.reset();
  showPhoto();
}

// Brings the preview in line with photoBytes_. Without a picture to draw, the avatar takes the
// place of the picked photo.
void PatientFormPage::showPhoto() {
  QImage image;
  if (photoBytes_) image.loadFromData(*photoBytes_);
  if (image.isNull()) {
    picked_->hide();
    avatar_->show();
    return;
  }
  // The picked photo, cropped to fill the circle.
  const int side = 96 * devicePixelRatio();
  // Scaled until the shorter side fits, then centred so the excess is cut evenly. At a pixel ratio
  // of 2 the side is 192: a 400 by 300 photo becomes 256 by 192 and is drawn at x -32, losing 32
  // pixels left and right.
  const QImage filled = image.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
  QPixmap round(side, side);
  round.fill(Qt::transparent);
  {
    QPainter painter(&round);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(QRectF(0, 0, side, side));
    painter.setClipPath(circle);
    painter.drawImage(QPoint((side - filled.width()) / 2, (side - filled.height()) / 2), filled);
  }
  // Set after painting, so the drawing above works in plain pixels. With it the pixmap takes up 96
  // logical pixels again and fills the label exactly.
  round.setDevicePixelRatio(devicePixelRatio());
  picked_->setPixmap(round);
  picked_->show();
  avatar_->hide();
  photoButton_->raise();
}

// While this holds, askToDiscard refuses without a question, so the form stays until the save has
// ended.
bool PatientFormPage::isBusy() const { return checking_ || bloc_->state().kind == PatientFormState::Kind::submitting; }

// The back button and Escape both come here. Without a router to pop, the page asks for itself and
// emits left, and its owner has to close it.
void PatientFormPage::requestLeave() {
  // In a router's stack the router closes the page and asks it first
  // (confirmLeaving), so every way out asks the same one question.
  if (Router* router = RouterView::of(this); router && router->canPop()) {
    router->pop(false);
    return;
  }
  if (mayLeave()) leave();
  else startDetached(confirmLeave(), kPatientFormPageTag, QStringLiteral("ask before leaving"));
}

QCoro::Task<bool> PatientFormPage::confirmLeaving() {
  if (mayLeave()) co_return true;
  // The answer serves only the navigation that asked: one that is dropped
  // meanwhile leaves the form as guarded as before.
  co_return co_await askToDiscard();
}

QCoro::Task<> PatientFormPage::confirmLeave() {
  QPointer<PatientFormPage> self(this);
  // The page is checked after the answer, not before, since it may be destroyed while the question
  // is open.
  if (co_await askToDiscard() && self) leave();
}

// True means the user chose to discard. A busy form, a question already open and a page destroyed
// while asking all give false, which callers take as staying.
QCoro::Task<bool> PatientFormPage::askToDiscard() {
  QPointer<PatientFormPage> self(this);
  // A form being saved stays; one question at a time (the open one, not one
  // answered whose caller has yet to resume).
  if (isBusy() || (discardDialog_ && discardDialog_->isVisible())) co_return false;
  const bool fa = isFa_;
  auto* dialog = new QDialog(this);
  dialog->setObjectName(QStringLiteral("discardDialog"));
  auto* layout = new QVBoxLayout(dialog);
  auto* message =
      new QLabel(pick(fa, "Discard your changes to this form?", QStringLiteral("تغییرهای این فرم نادیده گرفته شود؟")));
  message->setWordWrap(true);
  layout->addWidget(message);
  auto* buttons = new QDialogButtonBox;
  buttons->addButton(pick(fa, "Keep editing", QStringLiteral("ادامهٔ ویرایش")), QDialogButtonBox::RejectRole)
      ->setObjectName(QStringLiteral("keepEditing"));
  buttons->addButton(pick(fa, "Discard", QStringLiteral("نادیده بگیر")), QDialogButtonBox::AcceptRole)
      ->setObjectName(QStringLiteral("discard"));
  connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  layout->addWidget(buttons);
  // Remembered so that a second attempt to leave finds the open question and hideEvent can close
  // it.
  discardDialog_ = dialog;
  const int answer = co_await ask(dialog);
  co_return self&& answer == QDialog::Accepted;
}

void PatientFormPage::leave() { Q_EMIT left(); }

void PatientFormPage::hideEvent(QHideEvent* event) {
  // The question belongs over the form: a page laid over it meanwhile
  // answers it as Keep editing, so it never stands over another page.
  if (!event->spontaneous() && discardDialog_) discardDialog_->reject();
  QWidget::hideEvent(event);
}

void PatientFormPage::keyPressEvent(QKeyEvent* event) {
  // Escape with a modifier goes on to the base class, as do all other keys.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    requestLeave();
    return;
  }
  QWidget::keyPressEvent(event);
}

// The sync status affects the wording only, and only for a new patient. A missing or throwing
// status gives the plain message, so a finished save is not reported as a failure.
QString PatientFormPage::savedMessage(bool created) const {
  const bool fa = isFa_;
  if (!created)
    return pick(fa, "Patient updated successfully.",
                QStringLiteral("اطلاعات بیمار به‌روزرسانی شد."));
  bool local = false;
  if (services_.syncStatus) {
    try {
      local = services_.syncStatus().keepsChangesHere();
    } catch (...) {
      // No status: the plain message.
    }
  }
  return local ? pick(fa, "Saved locally · will sync when online",
                      QStringLiteral(
                          "به‌صورت محلی ذخیره شد، هنگام اتصال همگام می‌شود"))
               : pick(fa, "Patient created successfully.", QStringLiteral("بیمار با موفقیت ثبت شد."));
}

// Asks about visibility relative to the form, so the answer holds even while the page itself is
// hidden. Before the form is built it is false.
bool PatientFormPage::detailsOpen() const { return details_ && details_->isVisibleTo(form_); }

void PatientFormPage::setDetailsOpen(bool open) {
  details_->setVisible(open);
  // An icon rather than the style's arrow, which a right-to-left style draws over the text.
  const QPixmap down =
      appIconPixmap(AppIconKind::chevronDown, 18, palette().color(QPalette::WindowText), devicePixelRatioF());
  // The open state uses the same chevron flipped top to bottom, so it points up.
  detailsToggle_->setIcon(open ? QPixmap::fromImage(down.toImage().mirrored(false, true)) : down);
}

// Serves both phone fields; own marks the patient's number. Text that is present is checked for
// its shape, and blank text only for whether a number is required.
std::optional<QString> PatientFormPage::validatePhone(const QString& value, const std::optional<QString>& stored,
                                                      bool own) const {
  const bool fa = isFa_;
  const bool editing = existing_.has_value();
  const QString t = value.trimmed();
  const QString storedText = stored.value_or(QString()).trimmed();
  if (!t.isEmpty()) {
    // An unchanged stored number passes even if phoneProblem would object, so another field of an
    // old record can be corrected without first repairing its phone.
    if (editing && t == storedText) return std::nullopt;
    const auto problem = phoneProblem(t);
    if (!problem) return std::nullopt;
    if (*problem == PhoneProblem::vozeMobileLength)
      return pick(
          fa, "A mobile number starting with 09 has 11 digits.",
          QStringLiteral("شمارهٔ همراهی که با ۰۹ شروع می‌شود ۱۱ رقم دارد."));
    return pick(fa, "That doesn't look like a phone number.",
                QStringLiteral("این شمارهٔ تلفن درست به نظر نمی‌رسد."));
  }
  // A walk-in names no contact: the contact's phone is asked for only once
  // someone is named, never made up to get past the form.
  const bool namedContact =
      !texts_[kinName]->text().trimmed().isEmpty() || !texts_[kinRelation]->text().trimmed().isEmpty();
  // The patient's own number is required on a new form, and on an edit only if a valid one was
  // stored: it may be replaced but not blanked. The contact's is required only on a new form that
  // gives a name or relationship, so filling in "Sister" with no number is refused there and
  // accepted on an edit.
  const bool required =
      own ? !editing || (!storedText.isEmpty() && !phoneProblem(storedText).has_value()) : !editing && namedContact;
  return required ? std::optional(pick(fa, "Required", QStringLiteral("الزامی"))) : std::nullopt;
}

// Covers every text field, hidden ones included, then date of birth, sex, household and picked
// photo. Typing something and restoring it makes the form unchanged again, as only values are
// compared. Before the form is built there is nothing to lose.
bool PatientFormPage::isDirty() const {
  if (!form_) return false;
  for (int k = 0; k < fieldCount; ++k)
    if (texts_[k]->text().trimmed() != seeds_[k]) return true;
  // The prompt entry gives an empty code, turned into none below because seedSex_ holds none for a
  // patient without a stored sex.
  const QString sex = sex_->currentData().toString();
  return dob_->value() != seedDob_ || (sex.isEmpty() ? std::nullopt : std::optional(sex)) != seedSex_ ||
         household_.has_value() || photoBytes_.has_value();
}

}  // namespace qiv
