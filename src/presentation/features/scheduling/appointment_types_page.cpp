/*
 * Lists a clinic's appointment types and, for members allowed to edit, lets them add, change, hide
 * or restore them. The cubit watches the stored overrides, resolves them into the full list and
 * signals when that list differs; the page redraws from its state. Edits travel the other way,
 * from a button or the editor dialog through the cubit to the repository, and the page does not
 * touch its list after a write but waits for the watch. Writes run as detached coroutines, so code
 * that resumes after one checks that its widget still exists.
 */
#include "presentation/features/scheduling/appointment_types_page.h"

#include "core/utils/app_date.h"
#include "core/utils/clock.h"
#include "core/utils/detached_task.h"
#include "core/utils/digits.h"
#include "core/utils/money_context.h"
#include "core/utils/new_uuid.h"
#include "core/utils/text_helpers.h"
#include "domain/appointments/appointment_types.h"
#include "uikit/components/dialog_end.h"
#include "uikit/feedback/app_error.h"
#include "uikit/feedback/fresh_values.h"
#include "uikit/lists/record_list_view.h"
#include "uikit/router/page_back.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>

namespace qiv {

namespace {

const QString kAppointmentTypesPageTag = QStringLiteral("AppointmentTypes");

// The editor fills its kind box in this order and selects the current kind by its position here,
// so a kind left out of the list would open with nothing selected.
const QList<AppointmentKind>& kindOrder() {
  static const QList<AppointmentKind> kinds{AppointmentKind::exam,      AppointmentKind::treatment,
                                            AppointmentKind::postOp,    AppointmentKind::recall,
                                            AppointmentKind::emergency, AppointmentKind::other};
  return kinds;
}

// A round swatch: the colour, and a ring with a check mark when chosen.
QIcon swatchIcon(quint32 argb, bool chosen) {
  QPixmap pixmap(36, 36);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(chosen ? QPen(QColor(0x1F2937), 3) : Qt::NoPen);
  p.setBrush(QColor::fromRgba(argb));
  // The circle is inset by 2 because the ring's pen is 3 wide and reaches 1.5 beyond the edge; a
  // full-size circle would have its ring clipped.
  p.drawEllipse(QRectF(2, 2, 32, 32));
  if (chosen) {
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(11, 18), QPointF(16, 23), QPointF(25, 13)}));
  }
  return QIcon(pixmap);
}

}  // namespace

QString appointmentKindLabel(bool fa, AppointmentKind kind) {
  switch (kind) {
    case AppointmentKind::exam: return pick(fa, u"Exam or new problem", u"معاینه یا مشکل تازه");
    case AppointmentKind::treatment: return pick(fa, u"Treatment session", u"جلسهٔ درمان");
    case AppointmentKind::postOp: return pick(fa, u"Post-op check", u"کنترل پس از درمان");
    case AppointmentKind::recall: return pick(fa, u"Check-up or recall", u"معاینهٔ دوره‌ای");
    case AppointmentKind::emergency: return pick(fa, u"Emergency", u"اورژانس");
    case AppointmentKind::other: return pick(fa, u"Other", u"سایر");
  }
  // Reached only by a value outside the enum, such as one cast from an unknown integer; the label
  // is then empty.
  return {};
}

// Prepares a type for storing. An untouched built-in type gets an id made from the clinic and its
// code, so that the clinic's version does not go under the library's id; a type that is already
// edited, or the clinic's own, passes through with the id it has.
AppointmentType materialisedType(const AppointmentType& type, const QString& clinicId) {
  if (!type.isUnmodifiedBuiltIn()) return type;
  AppointmentType out = type;
  out.id = AppointmentType::overrideId(clinicId, type.code);
  out.builtIn = true;
  return out;
}

// Opaque ARGB values. Types store the colour itself and not its position, so reordering this list
// moves the swatches but leaves saved types as they are.
const QList<quint32>& appointmentTypePalette() {
  static const QList<quint32> palette{0xFF1E6FD9, 0xFF0E8A7E, 0xFF2E7D32, 0xFFC2620A, 0xFFC62828,
                                      0xFFAD1457, 0xFF6A1B9A, 0xFF5D4037, 0xFF6B7280};
  return palette;
}

// ---------------------------------------------------------------- state holder

AppointmentTypesCubit::AppointmentTypesCubit(AppointmentTypeRepository& repository, QString clinicId, QObject* parent)
    : QObject(parent), repository_(repository), clinicId_(std::move(clinicId)) {
  watch_ = repository_.watchOverrides();
  connect(watch_.get(), &ValueWatchBase::updated, this, &AppointmentTypesCubit::take);
  // The watch may already hold a value by the time the signal is connected, so it is read once by
  // hand.
  take();
}

// Until the watch has its first value the state stays without types, which the page shows as
// loading. A result equal to the current state is dropped, so listeners do not rebuild for
// nothing.
void AppointmentTypesCubit::take() {
  if (!watch_->value()) return;
  AppointmentTypesState next;
  next.types = resolveAppointmentTypes(*watch_->value());
  if (next == state_) return;
  state_ = std::move(next);
  Q_EMIT stateChanged(state_);
}

// Both copies start from the same materialised type, so the active flag is the one difference
// between them. Passing the raw type as the shown one would make the id of an untouched built-in
// look edited too.
QCoro::Task<> AppointmentTypesCubit::setActive(AppointmentType type, bool active) {
  const AppointmentType shown = materialisedType(type, clinicId_);
  AppointmentType stored = shown;
  stored.active = active;
  co_await repository_.saveTypeEdit(stored, shown);
}

QCoro::Task<> AppointmentTypesCubit::resetToLibrary(QString code) { co_await repository_.resetToLibrary(code); }

// Without an opened type this is a new one and is written whole. Otherwise the repository gets the
// edited type together with the one the editor started from.
QCoro::Task<> AppointmentTypesCubit::save(AppointmentType type, std::optional<AppointmentType> opened) {
  AppointmentType stored = materialisedType(type, clinicId_);
  // The flag is worked out from the code, whatever the caller passed in. The shown copy below is
  // given the same flag so that it never counts as a change by the member.
  stored.builtIn = AppointmentTypeLibrary::isLibraryCode(stored.code);
  if (!opened) {
    co_await repository_.saveType(stored);
    co_return;
  }
  // What the member changed of the type as the editor showed it.
  AppointmentType shown = materialisedType(*opened, clinicId_);
  shown.builtIn = stored.builtIn;
  co_await repository_.saveTypeEdit(stored, shown);
}

// ---------------------------------------------------------------- editor

std::optional<int> AppointmentTypeEditor::parseMinutes(const QString& text) {
  // Surrounding spaces are dropped and digits converted first; after that just 0 to 9 pass, so
  // signs, decimal points and inner spaces are refused. The limit of four characters keeps toInt
  // far from overflow. " 45 " gives 45 and "0030" gives 30, while "4", "481" and "00030" give
  // nothing.
  const QString latin = latinDigits(text.trimmed());
  if (latin.isEmpty() || latin.size() > 4) return std::nullopt;
  for (QChar ch : latin)
    if (ch < u'0' || ch > u'9') return std::nullopt;
  const int minutes = latin.toInt();
  if (minutes < 5 || minutes > 480) return std::nullopt;
  return minutes;
}

AppointmentTypeEditor::AppointmentTypeEditor(AppointmentType type, std::optional<AppointmentType> opened, SaveFn save,
                                             QWidget* parent)
    : QDialog(parent),
      type_(std::move(type)),
      opened_(std::move(opened)),
      saveFn_(std::move(save)),
      nameFa_(new QLineEdit(type_.nameFa)),
      nameEn_(new QLineEdit(type_.nameEn)),
      kind_(new QComboBox),
      minutes_(new QLineEdit(QString::number(type_.defaultMinutes))),
      interview_(new QCheckBox),
      swatches_(new QButtonGroup(this)),
      nameError_(new QLabel),
      minutesError_(new QLabel),
      save_(new QPushButton),
      cancel_(new QPushButton) {
  const bool fa = AppDate::isFa(parent ? static_cast<const QObject*>(parent) : this);
  setWindowTitle(pick(fa, u"Appointment type", u"نوع نوبت"));
  setFixedWidth(420);
  nameFa_->setMaxLength(60);
  // Each name field keeps the direction of its own language, whichever way the interface runs.
  nameFa_->setLayoutDirection(Qt::RightToLeft);
  nameEn_->setMaxLength(60);
  nameEn_->setLayoutDirection(Qt::LeftToRight);
  // The kind travels as item data, and onSave reads it back from there, so the saved value does
  // not depend on the item's position.
  for (AppointmentKind k : kindOrder()) kind_->addItem(appointmentKindLabel(fa, k), int(k));
  kind_->setCurrentIndex(int(kindOrder().indexOf(type_.kind)));
  // A built-in type keeps its kind: the app's own rules read it.
  kind_->setEnabled(!AppointmentTypeLibrary::isLibraryCode(type_.code));
  minutes_->setInputMethodHints(Qt::ImhDigitsOnly);
  interview_->setText(pick(fa, u"Offer the pre-visit interview", u"پیشنهاد مصاحبهٔ پیش از ویزیت"));
  interview_->setChecked(type_.suggestInterview);
  for (QLabel* error : {nameError_, minutesError_}) {
    error->setStyleSheet(QStringLiteral("color: #C62828"));
    error->hide();
  }

  colours_ = appointmentTypePalette();
  // A colour outside the palette gets a swatch of its own, with id 9 after the palette's 0 to 8.
  // Without it the lookup of the current colour further down would find no button to check, and
  // saving could not keep the colour.
  if (!colours_.contains(type_.color)) colours_.append(type_.color);
  auto* swatchRow = new QHBoxLayout;
  swatchRow->setSpacing(8);
  for (int i = 0; i < colours_.size(); ++i) {
    auto* swatch = new QToolButton;
    swatch->setCheckable(true);
    swatch->setFixedSize(36, 36);
    swatch->setIconSize(QSize(36, 36));
    swatch->setAutoRaise(true);
    swatch->setAccessibleName(pick(fa, u"Colour", u"رنگ"));
    swatches_->addButton(swatch, i);
    swatchRow->addWidget(swatch);
  }
  swatchRow->addStretch();
  // Icons are drawn by hand for each state, so every swatch is redrawn on a toggle: one gains the
  // ring and another loses it.
  const auto paintSwatches = [this] {
    for (QAbstractButton* b : swatches_->buttons()) b->setIcon(swatchIcon(colours_[swatches_->id(b)], b->isChecked()));
  };
  // From here on the exclusive group always has a checked button, which lets onSave index colours_
  // with checkedId(). The connection is made only afterwards, so the first drawing is called
  // directly.
  swatches_->button(int(colours_.indexOf(type_.color)))->setChecked(true);
  paintSwatches();
  connect(swatches_, &QButtonGroup::idToggled, this, paintSwatches);

  auto* form = new QFormLayout;
  form->addRow(pick(fa, u"Name in Persian", u"نام به فارسی"), nameFa_);
  form->addRow(pick(fa, u"Name in English", u"نام به انگلیسی"), nameEn_);
  form->addRow(QString(), nameError_);
  form->addRow(pick(fa, u"Kind", u"دسته"), kind_);
  auto* kindHelp = new QLabel(pick(
      fa, u"What the visit is, whatever its name. The app's own rules read this.",
      u"این نوبت در اصل چیست، هر نامی داشته باشد. قواعد خود برنامه از این استفاده می‌کنند."));
  kindHelp->setWordWrap(true);
  form->addRow(QString(), kindHelp);
  form->addRow(pick(fa, u"Default length in minutes", u"مدت پیش‌فرض به دقیقه"), minutes_);
  form->addRow(QString(), minutesError_);
  form->addRow(pick(fa, u"Colour", u"رنگ"), swatchRow);
  form->addRow(QString(), interview_);
  auto* interviewHelp = new QLabel(
      pick(fa, u"Used once the pre-visit interview is available.",
           u"وقتی مصاحبهٔ پیش از ویزیت در دسترس باشد به کار می‌رود."));
  interviewHelp->setWordWrap(true);
  form->addRow(QString(), interviewHelp);
  // A value the member changed that another device also changed meanwhile
  // is shown under its field, the member's typing kept.
  fresh_ = new FreshValues(this);
  fresh_->add(FreshValueField::typed(QStringLiteral("name_fa"), nameFa_));
  fresh_->add(FreshValueField::typed(QStringLiteral("name_en"), nameEn_));
  fresh_->add(FreshValueField::typed(QStringLiteral("default_minutes"), minutes_));
  // A checkbox has no text to compare as the typed fields do, so it brings its own setter.
  // Anything but a JSON true, null included, clears the box.
  fresh_->add({QStringLiteral("suggest_interview"),
               interview_,
               [this](const Json& v) { interview_->setChecked(v == Json(true)); },
               {},
               {}});

  cancel_->setText(pick(fa, u"Cancel", u"انصراف"));
  save_->setText(pick(fa, u"Save", u"ذخیره"));
  save_->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(cancel_);
  buttons->addWidget(save_);
  auto* column = new QVBoxLayout(this);
  column->addLayout(form);
  column->addLayout(buttons);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(save_, &QPushButton::clicked, this, &AppointmentTypeEditor::onSave);
}

// Both checks run before the early return, so a missing name and a bad length are reported
// together.
void AppointmentTypeEditor::onSave() {
  const bool fa = AppDate::isFa(this);
  const QString en = nameEn_->text().trimmed();
  const QString persian = nameFa_->text().trimmed();
  const std::optional<int> minutes = parseMinutes(minutes_->text());
  nameError_->setText(pick(fa, u"Enter a name in at least one language",
                           u"دست‌کم به یکی از دو زبان نامی بنویسید"));
  nameError_->setVisible(en.isEmpty() && persian.isEmpty());
  minutesError_->setText(pick(fa, u"Between 5 and 480 minutes", u"بین ۵ تا ۴۸۰ دقیقه"));
  minutesError_->setVisible(!minutes);
  if (nameError_->isVisible() || !minutes) return;

  // Starting from a copy of the type carries over what the form has no field for, such as its id,
  // code and active flag.
  AppointmentType next = type_;
  next.nameEn = en;
  next.nameFa = persian;
  next.kind = AppointmentKind(kind_->currentData().toInt());
  next.color = colours_[swatches_->checkedId()];
  next.defaultMinutes = *minutes;
  next.suggestInterview = interview_->isChecked();
  // Disabled before the save starts, so that a second click cannot start another one. A failed
  // save enables both buttons again in runSave; a successful one closes the dialog.
  save_->setEnabled(false);
  cancel_->setEnabled(false);
  startDetached(runSave(std::move(next)), kAppointmentTypesPageTag, QStringLiteral("save type"));
}

QCoro::Task<> AppointmentTypeEditor::runSave(AppointmentType type) {
  // The dialog can be destroyed while the save is awaited. Its members must not be touched after
  // that point until this pointer has been checked.
  QPointer<AppointmentTypeEditor> self(this);
  std::exception_ptr failure;
  try {
    co_await saveFn_(std::move(type), opened_);
  } catch (...) {
    // The failure is kept instead of handled here, so that the single check below covers both
    // outcomes before anything is shown.
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (!failure) {
    accept();
    co_return;
  }
  save_->setEnabled(true);
  cancel_->setEnabled(true);
  // show answers whether it could present the failure as newer values under the fields; any other
  // failure goes to the general error display. Either way the dialog stays open with the member's
  // input. A new type has no opened version to bring up to date.
  if (fresh_->show(this, failure)) {
    // Seen: the next save is made over the values shown.
    if (opened_) opened_ = withFreshValues(*opened_, failure);
  } else {
    showAppError(this, failure);
  }
}

// ---------------------------------------------------------------- page

AppointmentTypesPage::AppointmentTypesPage(AppointmentTypeRepository& repository, QString clinicId, bool canEdit,
                                           QWidget* parent)
    : QWidget(parent),
      cubit_(new AppointmentTypesCubit(repository, std::move(clinicId), this)),
      canEdit_(canEdit),
      model_([](const AppointmentType& t) { return t.id; },
             [this](const AppointmentType& t) {
               return RecordRow{.title = t.name(AppDate::isFa(this)), .titleIsName = true, .subtitle = subtitleOf(t)};
             },
             this),
      title_(new QLabel),
      intro_(new QLabel),
      readOnly_(new QLabel),
      loading_(new QLabel),
      list_(new RecordListView),
      new_(new QPushButton),
      edit_(new QPushButton),
      toggle_(new QPushButton),
      restore_(new QPushButton) {
  QFont big = title_->font();
  big.setPointSizeF(big.pointSizeF() * 1.5);
  big.setBold(true);
  title_->setFont(big);
  intro_->setWordWrap(true);
  readOnly_->setWordWrap(true);
  readOnly_->setVisible(!canEdit_);
  list_->setModel(&model_);

  auto* actions = new QHBoxLayout;
  for (QPushButton* b : {edit_, toggle_, restore_}) actions->addWidget(b);
  actions->addStretch();
  actions->addWidget(new_);
  // Hiding the buttons does not stop a row from being activated in the list, so that handler tests
  // canEdit_ as well.
  for (QPushButton* b : {new_, edit_, toggle_, restore_}) b->setVisible(canEdit_);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 16);
  column->addWidget(title_);
  column->addWidget(intro_);
  column->addWidget(readOnly_);
  column->addSpacing(12);
  column->addWidget(loading_);
  column->addWidget(list_, 1);
  column->addLayout(actions);

  // The cubit may have taken its first value inside its own constructor, before this connection
  // existed. That signal is lost, so the constructor also reads the state directly at its end.
  connect(cubit_, &AppointmentTypesCubit::stateChanged, this, &AppointmentTypesPage::showState);
  connect(list_, &RecordListView::currentIdChanged, this, &AppointmentTypesPage::updateButtons);
  connect(list_, &RecordListView::recordActivated, this, [this] {
    if (auto t = current(); t && canEdit_) openEditor(*t);
  });
  connect(new_, &QPushButton::clicked, this, &AppointmentTypesPage::openNew);
  connect(edit_, &QPushButton::clicked, this, [this] {
    if (auto t = current()) openEditor(*t);
  });
  connect(toggle_, &QPushButton::clicked, this, &AppointmentTypesPage::onToggle);
  connect(restore_, &QPushButton::clicked, this, &AppointmentTypesPage::onRestore);
  retranslate();
  showState();
}

// Kind and length come first, then "Hidden", then at most one of "Your own" and "Edited"; an
// untouched library type has neither. A hidden type of the clinic's own therefore ends in "Hidden
// ·  Your own".
QString AppointmentTypesPage::subtitleOf(const AppointmentType& t) const {
  const bool fa = AppDate::isFa(this);
  const MoneyContext money(fa);
  const QString length = money.localDigits(QString::number(t.defaultMinutes)) + pick(fa, u" min", u" دقیقه");
  QStringList parts{money.joinParts({appointmentKindLabel(fa, t.kind), length})};
  if (!t.active) parts << pick(fa, u"Hidden", u"پنهان");
  if (!AppointmentTypeLibrary::isLibraryCode(t.code)) parts << pick(fa, u"Your own", u"ساختهٔ شما");
  else if (!t.isUnmodifiedBuiltIn()) parts << pick(fa, u"Edited", u"ویرایش‌شده");
  return parts.join(QStringLiteral("  ·  "));
}

// Absent types mean still loading, while a present but empty list is shown as an empty list. The
// buttons are updated after the records because they depend on looking the selected id up in the
// model.
void AppointmentTypesPage::showState() {
  const auto& types = cubit_->state().types;
  loading_->setVisible(!types);
  list_->setVisible(bool(types));
  model_.setRecords(types.value_or(QList<AppointmentType>()));
  updateButtons();
}

void AppointmentTypesPage::retranslate() {
  const bool fa = AppDate::isFa(this);
  showPageTitle(this, title_, pick(fa, u"Appointment types", u"انواع نوبت"));
  intro_->setText(pick(
      fa,
      u"What each visit is. The board and the diary show it, and a new booking takes its length. "
      u"Rename, recolour or hide the built-in types, or add your own.",
      u"هر نوبت برای چه کاری است. تابلو و تقویم آن را نشان می‌دهند و نوبت تازه مدتش را از آن "
      u"می‌گیرد. می‌توانید نام، رنگ و نمایش انواع آماده را تغییر دهید یا نوع خودتان را اضافه کنید."));
  readOnly_->setText(pick(
      fa, u"Only a member with the clinic settings right can change the types.",
      u"فقط عضوی که اجازهٔ تنظیمات مطب را دارد می‌تواند انواع را تغییر دهد."));
  loading_->setText(pick(fa, u"Loading…", u"در حال بارگذاری…"));
  new_->setText(pick(fa, u"New type", u"نوع تازه"));
  edit_->setText(pick(fa, u"Edit", u"ویرایش"));
  restore_->setText(pick(fa, u"Restore original", u"بازگرداندن نسخهٔ اصلی"));
  // Rows are rebuilt so their texts follow the language.
  model_.setRecords({});
  // Refills the model just cleared and, through updateButtons, sets the text of the toggle button,
  // which is not among the texts set above.
  showState();
}

void AppointmentTypesPage::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LanguageChange) retranslate();
  QWidget::changeEvent(event);
}

// Returns a copy, so callers can hold it across an await or a refill of the model. It is empty
// when nothing is selected or the selected id is no longer listed.
std::optional<AppointmentType> AppointmentTypesPage::current() const {
  const AppointmentType* t = model_.record(list_->currentId());
  if (!t) return std::nullopt;
  return *t;
}

void AppointmentTypesPage::updateButtons() {
  const bool fa = AppDate::isFa(this);
  const auto t = current();
  edit_->setEnabled(bool(t));
  toggle_->setEnabled(bool(t));
  // The text names what a click will do, not the present state; with no selection it falls back to
  // the hiding text on a disabled button.
  toggle_->setText(!t || t->active ? pick(fa, u"Hide from booking", u"پنهان کردن در نوبت‌دهی")
                                   : pick(fa, u"Show in booking", u"نمایش در نوبت‌دهی"));
  // Restoring needs a library original to go back to and an edit to undo, so the clinic's own
  // types and untouched built-in ones are both excluded.
  restore_->setEnabled(t && AppointmentTypeLibrary::isLibraryCode(t->code) && !t->isUnmodifiedBuiltIn());
}

// The page pointer and the task are passed as arguments, not captured. Arguments are moved into
// the coroutine's frame, whereas captures would belong to the temporary lambda, which is gone by
// the time a suspended write resumes.
void AppointmentTypesPage::runWrite(QCoro::Task<> write) {
  startDetached(
      [](QPointer<AppointmentTypesPage> self, QCoro::Task<> w) -> QCoro::Task<> {
        try {
          co_await std::move(w);
        } catch (...) {
          // Nothing is shown once the page has gone.
          if (self) showAppError(self, std::current_exception());
        }
      }(QPointer<AppointmentTypesPage>(this), std::move(write)),
      kAppointmentTypesPageTag, QStringLiteral("write type"));
}

void AppointmentTypesPage::onToggle() {
  if (auto t = current()) runWrite(cubit_->setActive(*t, !t->active));
}

void AppointmentTypesPage::onRestore() {
  startDetached(askRestore(), kAppointmentTypesPageTag, QStringLiteral("restore type"));
}

QCoro::Task<> AppointmentTypesPage::askRestore() {
  // Taken before the question is asked, so the type restored is the one the member was asked about
  // even if the selection or the list changes meanwhile.
  const auto t = current();
  if (!t) co_return;
  QPointer<AppointmentTypesPage> self(this);
  const bool fa = AppDate::isFa(this);
  auto* box = new QMessageBox(this);
  box->setText(pick(
      fa, u"Restore this type's original name, colour and length? Visits already booked keep it.",
      u"نام، رنگ و مدت اصلی این نوع برگردد؟ نوبت‌هایی که با آن ثبت شده‌اند همان نوع را نگه می‌دارند."));
  QPushButton* cancel = box->addButton(pick(fa, u"Cancel", u"انصراف"), QMessageBox::RejectRole);
  QPushButton* yes = box->addButton(pick(fa, u"Restore original", u"بازگرداندن نسخهٔ اصلی"), QMessageBox::AcceptRole);
  // Cancel is the default, so pressing Enter straight away restores nothing.
  box->setDefaultButton(cancel);
  box->setObjectName(QStringLiteral("restoreConfirm"));
  const bool restore = co_await runMessageBox(box, yes);
  // The page may have gone while the question was open, so this is tested before cubit_ is used.
  if (!self || !restore) co_return;
  runWrite(cubit_->resetToLibrary(t->code));
}

void AppointmentTypesPage::openEditor(const AppointmentType& type, bool shown) {
  if (!canEdit_) return;
  QPointer<AppointmentTypesCubit> cubit(cubit_);
  // With shown false the editor has no opened version, which makes the cubit save the type whole
  // instead of as an edit.
  const std::optional<AppointmentType> opened = shown ? std::optional(type) : std::nullopt;
  editor_ = new AppointmentTypeEditor(
      type, opened,
      [cubit](AppointmentType t, std::optional<AppointmentType> seen) -> QCoro::Task<> {
        if (cubit) co_await cubit->save(std::move(t), std::move(seen));
      },
      this);
  // The dialog deletes itself once closed. open() returns at once, so the page keeps receiving
  // updates while the editor is up.
  editor_->setAttribute(Qt::WA_DeleteOnClose);
  editor_->open();
}

void AppointmentTypesPage::openNew() {
  AppointmentType fresh;
  fresh.id = newUuid();
  // The code takes eight characters from a second uuid, so it cannot be derived from the id.
  fresh.code = QStringLiteral("custom_") + newUuid().left(8);
  fresh.kind = AppointmentKind::other;
  // This is the palette's first colour, so the first swatch starts checked and no extra one is
  // added. The 30 minutes below lie within the editor's limits of 5 and 480, so the length can be
  // left as it is.
  fresh.color = 0xFF1E6FD9u;
  fresh.defaultMinutes = 30;
  fresh.builtIn = false;
  fresh.active = true;
  fresh.createdAt = Clock::now();
  openEditor(fresh, false);
}

}  // namespace qiv
