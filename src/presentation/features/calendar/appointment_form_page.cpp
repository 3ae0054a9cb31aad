/*
 * Shows the page that books a visit or edits an existing one, and carries it from first values to
 * a saved appointment. The constructor builds the widgets, startUp fills them, and the bloc's
 * state changes come back through applyState, which shows failures or closes the page. Saving
 * takes a snapshot of the fields, runs it through AppointmentSaveFlow's checks and hands the
 * resulting request to the bloc. Date, length, type and provider live in members beside the
 * widgets, so handlers must keep both in step. Coroutines hold a QPointer to the page, since it
 * can disappear while they wait.
 */
#include "presentation/features/calendar/appointment_form_page.h"

#include "core/utils/app_date.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/detached_task.h"
#include "core/utils/digits.h"
#include "core/utils/money_context.h"
#include "core/utils/text_helpers.h"
#include "data/appointments/appointment_repository.h"
#include "data/session/clinic_config.h"
#include "domain/appointments/appointment_types.h"
#include "domain/appointments/recurrence.h"
#include "domain/entities/status_codes.h"
#include "domain/reminders/booking_reminders.h"
#include "presentation/features/calendar/appointment_form_dialogs.h"
#include "presentation/features/calendar/booking_check_dialogs.h"
#include "presentation/features/calendar/booking_date_picker.h"
#include "presentation/features/calendar/booking_patient_picker.h"
#include "presentation/shared/records/appointment_type_source.h"
#include "presentation/shared/records/patient_title.h"
#include "presentation/shared/records/staff_names_scope.h"
#include "presentation/shared/visits/visit_status_visuals.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/feedback/app_error.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/feedback/error_view.h"
#include "uikit/feedback/fresh_values.h"
#include "uikit/fields/time_field.h"
#include "uikit/router/page_back.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/orvane_theme.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace qiv {

namespace {

const QString kAppointmentFormPageTag = QStringLiteral("AppointmentFormPage");
// Each value becomes a button in this order, and setLength receives it as minutes.
constexpr int kChips[] = {15, 30, 45, 60, 90, 120, 180};

// One row of the repeat list. The enum value is stored as the combo box item's data, and snapshot
// uses it to find the row again, so a row's position in the table carries no meaning beyond
// display order.
struct RepeatOption {
  AppointmentFormPage::Repeat value;
  const char16_t* en;
  const char16_t* fa;
  const char* frequency;  // none for no repeat and custom
  int interval;
};
// Frequency and interval multiply: "weekly" with 2 is a visit every fortnight. The intervals of
// the first and last rows are not read, because snapshot skips no repeat and takes a custom
// interval from the form's own fields.
const RepeatOption kRepeats[] = {
    {AppointmentFormPage::Repeat::none, u"Does not repeat", u"بدون تکرار", nullptr, 1},
    {AppointmentFormPage::Repeat::everyThreeDays, u"Every 3 days", u"هر ۳ روز", "daily", 3},
    {AppointmentFormPage::Repeat::weekly, u"Weekly", u"هفتگی", "weekly", 1},
    {AppointmentFormPage::Repeat::fortnightly, u"Every 2 weeks", u"هر ۲ هفته", "weekly", 2},
    {AppointmentFormPage::Repeat::monthly, u"Monthly", u"ماهانه", "monthly", 1},
    {AppointmentFormPage::Repeat::everySixMonths, u"Every 6 months", u"هر ۶ ماه", "monthly", 6},
    {AppointmentFormPage::Repeat::custom, u"Custom…", u"دلخواه…", nullptr, 1},
};

// The order here is the order in the status box. Scheduled must stay first, because startUp and
// relabel fall back to index 0 when a visit's status is not found in the list.
const QStringList& statusCodes() {
  static const QStringList codes{VisitStatus::scheduled, VisitStatus::confirmed, VisitStatus::arrived,
                                 VisitStatus::inChair,   VisitStatus::completed, VisitStatus::checkedOut,
                                 VisitStatus::noShow,    VisitStatus::cancelled};
  return codes;
}

// The time of day `minutes` after `start`, on the next day once past midnight.
QTime endAfter(const QTime& start, int minutes) {
  // 23:30 plus 60 minutes is 1410 + 60 = 1470, and 1470 % 1440 = 30, so the result is 00:30.
  // Without the remainder the hour would reach 24 and QTime would be invalid. The day change
  // itself is lost here, which is why the page keeps lengthMinutes_ separately.
  const int end = (start.hour() * 60 + start.minute() + minutes) % (24 * 60);
  return QTime(end / 60, end % 60);
}

QLabel* sectionTitle(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(OrvaneThemeX::font(parent, &OrvaneText::title));
  return label;
}

// Puts a caption above the field and moves the field into the new box, so hiding the box hides
// both. A caller that has to reach the caption later passes a pointer for it, as the provider
// field does.
QWidget* labelled(const QString& label, QWidget* field, QWidget* parent, QLabel** caption = nullptr) {
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  auto* l = new QLabel(label, box);
  column->addWidget(l);
  field->setParent(box);
  column->addWidget(field);
  if (caption) *caption = l;
  return box;
}

}  // namespace

// Accepts digits of either script, so "۴۵" gives 45. Empty text, stray letters and numbers too
// large for an int give no value. Zero and negative numbers do parse, so callers check the lower
// bound themselves.
std::optional<int> AppointmentFormPage::parseCount(const QString& text) {
  bool ok = false;
  const int value = latinDigits(text).trimmed().toInt(&ok);
  return ok ? std::optional<int>(value) : std::nullopt;
}

// The order matters: the language and clock are set before anything reads them, the bloc exists
// before startUp because nameWindow looks into its state, and stateChanged is connected before
// loadPatients starts so that no state of the loading is missed.
AppointmentFormPage::AppointmentFormPage(AppointmentFormServices services, AppointmentFormInputs inputs,
                                         QWidget* parent)
    : QWidget(parent), services_(std::move(services)), inputs_(std::move(inputs)) {
  setObjectName(QStringLiteral("appointment-form"));
  clock = services_.clock ? services_.clock : std::function<DateTime()>([] { return DateTime::now(); });
  fa_ = AppDate::isFa(this);
  types_ = AppointmentTypeSource::library();
  bloc_ = new AppointmentFormBloc(
      *services_.appointments, *services_.patients, *services_.series, *services_.reminders, services_.canWrite,
      [] { return ClinicConfig::instance().reminderLeadDays; }, [this] { return clock(); }, this);
  connect(bloc_, &AppointmentFormBloc::stateChanged, this, &AppointmentFormPage::applyState);
  build();
  startUp();
  startDetached(bloc_->loadPatients(), kAppointmentFormPageTag, QStringLiteral("load patients"));
}

AppointmentFormPage::~AppointmentFormPage() = default;

void AppointmentFormPage::nameWindow() {
  // The window names whose visit is booked, as soon as a patient is chosen.
  QString name;
  if (const std::optional<QString>& chosen = patient_ ? patient_->value() : std::nullopt) {
    // The loaded list is searched first. While it is empty, or if it lacks this patient, the
    // record stored with the visit supplies the name, but only if the id still matches; otherwise
    // the window would keep the former patient's name after another was picked.
    for (const Patient& p : bloc_->state().patients)
      if (p.id == *chosen) name = p.fullName();
    if (name.isEmpty() && inputs_.existing && inputs_.existing->patient && inputs_.existing->patientId == *chosen)
      name = inputs_.existing->patient->fullName();
  }
  setProperty(kShowsOwnTitle, true);
  markPagePatient(this, name);
  setWindowTitle(titleNaming(title(), name));
}

QString AppointmentFormPage::title() const {
  return editing() ? pick(fa_, u"Edit Appointment", u"ویرایش نوبت") : pick(fa_, u"Book Appointment", u"ثبت نوبت");
}

DateTime AppointmentFormPage::wallNow() const { return ClinicClock::wall(clock()); }

// Asked after a wait, when the page may have finished or been hidden behind another one. closed_
// is set by finish, before the router has removed the page.
bool AppointmentFormPage::stillShown() const { return !closed_ && isVisible(); }

QPushButton* AppointmentFormPage::lengthChip(int minutes) const {
  // A length without a chip, such as 20 minutes, gives null. The custom button is not part of
  // chips_ and is not found here either.
  for (QPushButton* chip : chips_)
    if (chip->property("minutes").toInt() == minutes) return chip;
  return nullptr;
}

// Creates the widgets and their connections but not the starting values; startUp supplies those
// the first time and relabel afterwards. The repeat fields, save_, cancelSeries_ and fillSlot_ are
// created only under conditions, so code elsewhere has to test them for null.
void AppointmentFormPage::build() {
  const bool fa = fa_;
  // Decides which buttons are created. The right may change while the page is open, so saveNow and
  // cancelSeriesNow ask again when they run. A missing canWrite function counts as no permission.
  const bool mayWrite = services_.canWrite && services_.canWrite();
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* bar = new QHBoxLayout();
  bar->setContentsMargins(16, 12, 16, 4);
  auto* back = new QToolButton(this);
  back->setObjectName(QStringLiteral("back"));
  back->setAutoRaise(true);
  // Back points to where reading starts, so the arrow is mirrored in a right-to-left layout.
  back->setIcon(appIcon(layoutDirection() == Qt::RightToLeft ? AppIconKind::chevronRight : AppIconKind::chevronLeft,
                        OrvaneThemeX::of(this)->scheme().onSurface));
  back->setToolTip(pick(fa, u"Back", u"بازگشت"));
  connect(back, &QToolButton::clicked, this, [this] {
    // Leaves with false, where finish leaves with true, so the opener can tell a dismissed form
    // from a saved one. With nothing to pop the button does nothing.
    if (Router* router = RouterView::of(this); router && router->canPop()) router->pop(false);
  });
  bar->addWidget(back);
  auto* heading = new QLabel(title(), this);
  heading->setObjectName(QStringLiteral("form-title"));
  heading->setFont(OrvaneThemeX::font(this, &OrvaneText::pageTitle));
  bar->addWidget(heading, 1);
  outer->addLayout(bar);

  loading_ = new QLabel(pick(fa, u"Loading…", u"در حال بارگذاری…"), this);
  loading_->setAlignment(Qt::AlignCenter);
  outer->addWidget(loading_, 1);

  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("form-scroll"));
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  body_ = scroll;
  auto* content = new QWidget;
  content->setMaximumWidth(1080);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(24, 8, 24, 24);
  column->setSpacing(12);

  const std::optional<Appointment>& old = inputs_.existing;
  if (old) {
    // Who booked the visit and who set its status, when known.
    QList<std::optional<QString>> parts;
    if (auto by = StaffByContext::staffBy(this, old->createdBy))
      parts << (fa ? QStringLiteral("نوبت‌دهی ") : QStringLiteral("Booked ")) + *by;
    const QString state = VisitStatus::normalize(old->visitStatus);
    // The plain scheduled status is left out, since it would add nothing beyond who booked the
    // visit. An unknown staff member drops the part instead of leaving a label without a name.
    if (state != VisitStatus::scheduled)
      if (auto by = StaffByContext::staffBy(this, old->statusBy))
        parts << VisitStatusVisuals::label(fa, state) + (fa ? QStringLiteral(": ثبت ") : QStringLiteral(": marked ")) +
                     *by;
    if (!parts.isEmpty()) {
      auto* by = new QLabel(joinParts(parts, fa), content);
      by->setObjectName(QStringLiteral("appt-form:by"));
      column->addWidget(by);
    }
    if (old->visitNumber) {
      auto* plan = new QLabel((fa ? QStringLiteral("رزرو برای ویزیت ") : QStringLiteral("Booked for Visit ")) +
                                  MoneyContext(fa).localDigits(QString::number(*old->visitNumber)),
                              content);
      plan->setObjectName(QStringLiteral("plan-visit"));
      column->addWidget(plan);
    }
    if (old->seriesId) {
      auto* card = new QHBoxLayout();
      card->addWidget(new QLabel(pick(fa, u"Part of a recurring series", u"بخشی از یک زنجیرهٔ تکرارشونده"), content), 1);
      if (mayWrite) {
        cancelSeries_ = new QPushButton(pick(fa, u"Cancel series", u"لغو کل سری"), content);
        cancelSeries_->setObjectName(QStringLiteral("cancel-series"));
        connect(cancelSeries_, &QPushButton::clicked, this, &AppointmentFormPage::cancelSeries);
        card->addWidget(cancelSeries_);
      }
      column->addLayout(card);
    }
  }

  // Patient.
  column->addWidget(sectionTitle(pick(fa, u"Patient", u"بیمار"), content));
  patient_ = new BookingPatientField(content);
  if (old) patient_->setKept(old->patientId, old->patient);
  connect(patient_, &BookingPatientField::changed, this, [this](const QString&) {
    // Clears the "Required" message that saveNow puts on an empty patient field.
    patient_->setError(std::nullopt);
    nameWindow();
  });
  column->addWidget(patient_);

  // Date and time.
  column->addWidget(sectionTitle(pick(fa, u"Date & Time", u"تاریخ و ساعت"), content));
  auto* times = new QGridLayout();
  dateButton_ = new QPushButton(content);
  dateButton_->setObjectName(QStringLiteral("date"));
  connect(dateButton_, &QPushButton::clicked, this, &AppointmentFormPage::pickDate);
  start_ = new TimeField(content);
  start_->setObjectName(QStringLiteral("start-time"));
  end_ = new TimeField(content);
  end_->setObjectName(QStringLiteral("end-time"));
  times->addWidget(labelled(pick(fa, u"Date", u"تاریخ"), dateButton_, content), 0, 0, 1, 2);
  times->addWidget(labelled(pick(fa, u"Start Time", u"زمان شروع"), start_, content), 1, 0);
  times->addWidget(labelled(pick(fa, u"End Time", u"زمان پایان"), end_, content), 1, 1);
  column->addLayout(times);
  // Moving the start keeps the length the member set, also across the day's
  // end: a visit that already ran past midnight keeps its end on the next
  // day; any other is told that its length runs past midnight, and stepped
  // back it is as long as it was.
  connect(start_, &QTimeEdit::timeChanged, this, [this](const QTime& now) {
    // timeChanged delivers only the new time, so the previous one is kept in the "was" property.
    // An invalid "was" marks a time set by code: it is recorded and nothing moves. For a user's
    // move from 10:00 to 10:30 with a length of 60, the end goes to 11:30.
    const QTime before = start_->property("was").toTime();
    start_->setProperty("was", now);
    if (!before.isValid()) return;
    // The length is 0 after an end was typed that does not follow the start. It is then read once
    // more from the old start and the end, and if that still gives nothing an hour is used, so the
    // end always lands after the start.
    if (lengthMinutes_ < 1) lengthMinutes_ = lengthBetween(before, end_->time());
    if (lengthMinutes_ < 1) lengthMinutes_ = 60;
    placeEnd();
    // The summary names the last visit with its time of day, so it changes with the start.
    refreshRepeat();
  });
  connect(end_, &QTimeEdit::timeChanged, this, [this](const QTime& end) {
    // Only an end typed by the user may define the length. A visit at 23:30 of 60 minutes is
    // placed at 00:30; read back from the two clock times of a booking that may not end the next
    // day, its length would become 0.
    if (placingEnd_) return;
    lengthMinutes_ = lengthBetween(start_->time(), end);
    refreshLengthReason();
  });
  // Four to a row, so that a narrow window keeps every chip in view.
  auto* chips = new QGridLayout();
  int chipIndex = 0;
  for (int minutes : kChips) {
    auto* chip = new QPushButton(MoneyContext(fa).localDigits(QString::number(minutes)) +
                                     (fa ? QStringLiteral(" دقیقه") : QStringLiteral(" min")),
                                 content);
    chip->setObjectName(QStringLiteral("length-%1").arg(minutes));
    chip->setProperty("minutes", minutes);
    connect(chip, &QPushButton::clicked, this, [this, minutes] { setLength(minutes); });
    chips_ << chip;
    chips->addWidget(chip, chipIndex / 4, chipIndex % 4);
    ++chipIndex;
  }
  auto* custom = new QPushButton(pick(fa, u"Custom…", u"دلخواه…"), content);
  custom->setObjectName(QStringLiteral("length-custom"));
  connect(custom, &QPushButton::clicked, this,
          [this] { startDetached(customLengthNow(), kAppointmentFormPageTag, QStringLiteral("custom length")); });
  // The button takes the cell after the last chip: with seven chips chipIndex is 7, which is row
  // 1, column 3, and completes the second row.
  chips->addWidget(custom, chipIndex / 4, chipIndex % 4);
  column->addLayout(chips);
  lengthReason_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::danger, content);
  lengthReason_->setObjectName(QStringLiteral("length-refused"));
  lengthReason_->setWordWrap(true);
  lengthReason_->hide();
  column->addWidget(lengthReason_);

  // Repeat, only when booking: an edit never makes a series.
  if (!editing()) {
    column->addWidget(sectionTitle(pick(fa, u"Repeat", u"تکرار"), content));
    auto* grid = new QGridLayout();
    repeat_ = new QComboBox(content);
    repeat_->setObjectName(QStringLiteral("repeat"));
    for (const RepeatOption& o : kRepeats) repeat_->addItem(QString::fromUtf16(fa ? o.fa : o.en), int(o.value));
    grid->addWidget(labelled(pick(fa, u"Repeat", u"تکرار"), repeat_, content), 0, 0);
    every_ = new QLineEdit(MoneyContext(fa).localDigits(u"3"), content);
    every_->setObjectName(QStringLiteral("repeat-every"));
    keepBookingDigits(every_, fa);
    unit_ = new QComboBox(content);
    unit_->setObjectName(QStringLiteral("repeat-unit"));
    unit_->addItem(pick(fa, u"days", u"روز"), SeriesFrequency::daily);
    unit_->addItem(pick(fa, u"weeks", u"هفته"), SeriesFrequency::weekly);
    unit_->addItem(pick(fa, u"months", u"ماه"), SeriesFrequency::monthly);
    // Preselects weeks, so a custom repeat starts out as every 3 weeks, for 4 visits.
    unit_->setCurrentIndex(1);
    everyRow_ = new QWidget(content);
    auto* everyLine = new QHBoxLayout(everyRow_);
    everyLine->setContentsMargins(0, 0, 0, 0);
    auto* everyBox = new QWidget(everyRow_);
    auto* everyColumn = new QVBoxLayout(everyBox);
    everyColumn->setContentsMargins(0, 0, 0, 0);
    everyColumn->addWidget(labelled(pick(fa, u"Repeat every", u"تکرار هر"), every_, everyBox));
    everyError_ = new QLabel(everyBox);
    everyError_->hide();
    everyColumn->addWidget(everyError_);
    everyLine->addWidget(everyBox);
    everyLine->addWidget(labelled(pick(fa, u"Unit", u"واحد"), unit_, everyRow_));
    grid->addWidget(everyRow_, 0, 1);
    count_ = new QLineEdit(MoneyContext(fa).localDigits(u"4"), content);
    count_->setObjectName(QStringLiteral("repeat-count"));
    keepBookingDigits(count_, fa);
    countRow_ = new QWidget(content);
    auto* countColumn = new QVBoxLayout(countRow_);
    countColumn->setContentsMargins(0, 0, 0, 0);
    countColumn->addWidget(labelled(pick(fa, u"Number of visits", u"تعداد ویزیت‌ها"), count_, countRow_));
    countError_ = new QLabel(countRow_);
    countError_->hide();
    countColumn->addWidget(countError_);
    grid->addWidget(countRow_, 1, 0);
    column->addLayout(grid);
    summary_ = new QLabel(content);
    summary_->setObjectName(QStringLiteral("repeat-summary"));
    column->addWidget(summary_);
    // Connected only after the repeat widgets exist and are filled, because adding the first item
    // to a combo box already changes its index and refreshRepeat touches the rows and the summary.
    // textChanged is used rather than textEdited so that text set by code updates the summary too.
    connect(repeat_, &QComboBox::currentIndexChanged, this, [this] { refreshRepeat(); });
    connect(unit_, &QComboBox::currentIndexChanged, this, [this] { refreshRepeat(); });
    connect(every_, &QLineEdit::textChanged, this, [this] { refreshRepeat(); });
    connect(count_, &QLineEdit::textChanged, this, [this] { refreshRepeat(); });
  }

  // Details.
  column->addWidget(sectionTitle(pick(fa, u"Details", u"جزئیات"), content));
  auto* details = new QGridLayout();
  type_ = new QComboBox(content);
  type_->setObjectName(QStringLiteral("type"));
  // activated fires for the user's choice only, so filling the list or restoring a selection
  // leaves the length alone. An item without data means no type.
  connect(type_, &QComboBox::activated, this, [this](int index) {
    const QVariant code = type_->itemData(index);
    typeCode_ = code.isValid() ? std::optional<QString>(code.toString()) : std::nullopt;
    // A new booking takes over the type's default length, while an edited visit keeps the length
    // it has.
    if (editing() || !typeCode_) return;
    for (const AppointmentType& t : types_)
      if (t.code == *typeCode_) setLength(t.defaultMinutes);
  });
  details->addWidget(labelled(pick(fa, u"Appointment type", u"نوع نوبت"), type_, content), 0, 0);
  chair_ = new QComboBox(content);
  chair_->setObjectName(QStringLiteral("operatory"));
  details->addWidget(labelled(pick(fa, u"Operatory", u"یونیت"), chair_, content), 0, 1);
  provider_ = new QComboBox(content);
  provider_->setObjectName(QStringLiteral("provider"));
  QWidget* providerBox = labelled(pick(fa, u"Provider", u"درمانگر"), provider_, content, &providerLabel_);
  providerBox->setObjectName(QStringLiteral("provider-box"));
  providerBox->hide();
  connect(provider_, &QComboBox::activated, this, [this](int index) {
    const QVariant id = provider_->itemData(index);
    providerId_ = id.isValid() ? std::optional<QString>(id.toString()) : std::nullopt;
  });
  details->addWidget(providerBox, 1, 0);
  status_ = new QComboBox(content);
  status_->setObjectName(QStringLiteral("status"));
  for (const QString& code : statusCodes())
    status_->addItem(appIcon(VisitStatusVisuals::icon(code), VisitStatusVisuals::color(this, code)),
                     VisitStatusVisuals::label(fa, code), code);
  details->addWidget(labelled(pick(fa, u"Status", u"وضعیت"), status_, content), 1, 1);
  column->addLayout(details);
  if (editing() && mayWrite && services_.fillSlot) {
    fillSlot_ = new QPushButton(pick(fa, u"Fill this slot", u"پر کردن این زمان خالی"), content);
    fillSlot_->setObjectName(QStringLiteral("fill-slot"));
    connect(fillSlot_, &QPushButton::clicked, this, [this] {
      const int minutes = start_->time().secsTo(end_->time()) / 60;
      services_.fillSlot(this, minutes, chair_->currentData().toString(),
                         AppointmentSaveFlow::combine(date_, start_->time()));
    });
    connect(status_, &QComboBox::currentIndexChanged, this, [this] {
      const auto freed = [](const QString& s) { return s == VisitStatus::cancelled || s == VisitStatus::noShow; };
      fillSlot_->setVisible(freed(openingStatus_) && freed(status_->currentData().toString()));
    });
    column->addWidget(fillSlot_);
  }
  notes_ = new QPlainTextEdit(content);
  notes_->setObjectName(QStringLiteral("notes"));
  notes_->setFixedHeight(notes_->fontMetrics().lineSpacing() * 3 + 16);
  column->addWidget(labelled(pick(fa, u"Notes", u"یادداشت‌ها"), notes_, content));
  // A value the member changed that another device also changed meanwhile
  // is shown under its field, the member's choice kept.
  fresh_ = new FreshValues(this);
  fresh_->add(FreshValueField::typed(QStringLiteral("notes"), notes_));
  fresh_->add(FreshValueField::choice(QStringLiteral("operatory_id"), chair_));
  fresh_->add(FreshValueField::choice(QStringLiteral("visit_status"), status_));
  // Copies the selection into typeCode_, which snapshot reads instead of the box. A selection made
  // by code does not emit activated, so the handler above would not do it; the provider below
  // works the same way.
  fresh_->add(FreshValueField::choice(QStringLiteral("type_code"), type_, [this] {
    const QVariant code = type_->currentData();
    typeCode_ = code.isValid() ? std::optional<QString>(code.toString()) : std::nullopt;
  }));
  fresh_->add(FreshValueField::choice(QStringLiteral("provider_id"), provider_, [this] {
    const QVariant id = provider_->currentData();
    providerId_ = id.isValid() ? std::optional<QString>(id.toString()) : std::nullopt;
  }));

  if (mayWrite) {
    save_ = new OrvaneButton(OrvaneButton::Variant::filled,
                             editing() ? pick(fa, u"Update Appointment", u"به‌روزرسانی نوبت")
                                       : pick(fa, u"Book Appointment", u"ثبت نوبت"),
                             [this] { save(); });
    save_->setObjectName(QStringLiteral("save"));
    column->addWidget(save_);
  } else {
    auto* notice = new ReadOnlyNotice(AppointmentSaveFlow::roleNotice(fa), content);
    notice->setObjectName(QStringLiteral("read-only"));
    column->addWidget(notice);
  }
  column->addStretch(1);
  scroll->setWidget(content);
  outer->addWidget(scroll, 1);
  // The form stays hidden behind the loading label until applyState or relabel shows it.
  scroll->hide();
}

// Fills the form once, after build. A new booking takes what the caller passed and falls back to
// defaults; an existing visit then replaces the start, end, patient, chair, provider, type, status
// and notes with its own. The lists of types and providers are loaded afterwards, so the form does
// not wait for them.
void AppointmentFormPage::startUp() {
  const ClinicConfig& config = ClinicConfig::instance();
  const DateTime now = wallNow();
  DateTime start;
  const bool slotTimeOfDay = inputs_.initialDate && inputs_.initialTime && inputs_.initialTime->isValid();
  // The start is taken from the first source that has one: a date with a separate valid time, a
  // date that carries a slot time itself, or else a default worked out from the clinic's shifts
  // and working days, the current time and the given date, if there is one.
  if (slotTimeOfDay) {
    start = *inputs_.initialDate;
  } else if (inputs_.initialDate && BookingRules::carriesSlotTime(*inputs_.initialDate)) {
    start = *inputs_.initialDate;
  } else {
    const ClinicDay day = config.day();
    start = BookingRules::defaultStart(
        dayShifts(day.dayStartHour, day.dayEndHour, day.breakStartHour, day.breakEndHour), day.dayStartHour,
        inputs_.initialDate, now, [&config](int weekday) { return config.worksOn(weekday); });
  }
  // date_ holds the day alone, at local midnight. The time of day lives in start_, and the two are
  // joined only when a full moment is needed.
  date_ = DateTime::local(start.year(), start.month(), start.day());
  QTime startTime = slotTimeOfDay ? QTime(inputs_.initialTime->hour(), inputs_.initialTime->minute())
                                  : QTime(start.hour(), start.minute());
  lengthMinutes_ = inputs_.durationMinutes.value_or(60);
  QTime endTime = endAfter(startTime, lengthMinutes_);
  QString chair = inputs_.operatoryId.value_or(QStringLiteral("Op 1"));
  std::optional<QString> patient = inputs_.patientId;
  QString notes = inputs_.notes.value_or(QString());
  QString status = VisitStatus::scheduled;
  // Only a new booking gets a suggested provider; an existing visit keeps its own, even if that is
  // none.
  if (!inputs_.existing && services_.bookingProvider) providerId_ = services_.bookingProvider();
  if (const auto& old = inputs_.existing) {
    patient = old->patientId;
    providerId_ = old->providerId;
    chair = old->operatoryId;
    date_ = ClinicClock::dayOf(old->startTime);
    startTime = ClinicClock::timeOf(old->startTime);
    endTime = ClinicClock::timeOf(old->endTime);
    // Taken from the two full moments, not from the clock times, so a visit from 23:30 to 00:30
    // counts 60 minutes. The difference is in microseconds: 45 minutes are 2,700,000,000, divided
    // by 60,000,000. An end before the start gives 0.
    lengthMinutes_ = int(std::max<qint64>(0, old->endTime.difference(old->startTime).count() / 60'000'000));
    // The visit's status field is consulted only while visitStatus says scheduled; any other
    // visitStatus decides by itself.
    status = VisitStatus::normalize(old->visitStatus == VisitStatus::scheduled ? old->status : old->visitStatus);
    // Remembered because saveNow compares against it to notice a new cancellation, and saves the
    // other changes under it.
    openingStatus_ = status;
    notes = old->notes.value_or(QString());
    typeCode_ = old->typeCode;
  }
  // A new booking moves to the first configured chair if the wanted one is not in the list. An
  // edited visit keeps its chair, and fillChairs adds it to the box.
  if (!editing() && !config.operatories.isEmpty() && !config.operatories.contains(chair))
    chair = config.operatories.first();
  // The start's handler keeps the length only for a user's move, and the end
  // placed here is the length's, not a typed one.
  start_->setProperty("was", QVariant());
  placingEnd_ = true;
  start_->setTime(startTime);
  end_->setTime(endTime);
  placingEnd_ = false;
  start_->setProperty("was", startTime);
  refreshLengthReason();
  fillChairs(chair);
  patient_->setValue(patient);
  nameWindow();
  notes_->setPlainText(notes);
  status_->setCurrentIndex(std::max(0, status_->findData(status)));
  refreshDate();
  fillTypes();
  refreshRepeat();
  startDetached(loadTypes(), kAppointmentFormPageTag, QStringLiteral("load types"));
  startDetached(loadProviders(), kAppointmentFormPageTag, QStringLiteral("load providers"));
}

// The item data is the chair's stored name and the label its display form. A chair that is no
// longer configured is added with a remark, so that opening and saving an old visit does not move
// it to another chair. After that step findData has a match.
void AppointmentFormPage::fillChairs(const QString& chair) {
  const ClinicConfig& config = ClinicConfig::instance();
  chair_->clear();
  for (const QString& c : config.operatories) chair_->addItem(config.chairLabel(c, fa_), c);
  if (chair_->findData(chair) < 0)
    chair_->addItem(
        config.chairLabel(chair, fa_) + (fa_ ? QStringLiteral(" (دیگر در فهرست یونیت‌ها نیست)")
                                             : QStringLiteral(" (no longer in the chair list)")),
        chair);
  chair_->setCurrentIndex(chair_->findData(chair));
}

void AppointmentFormPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // body_ is tested because such an event can arrive before the form is built. A change that
  // leaves the language as it was does not rebuild anything.
  if ((event->type() == QEvent::LocaleChange || event->type() == QEvent::LanguageChange) && body_ &&
      AppDate::isFa(this) != fa_)
    relabel();
}

// The form is built in one language: another one rebuilds it around what was entered.
void AppointmentFormPage::relabel() {
  // Taken while the old widgets still exist. The repeat fields are kept apart as raw text, because
  // a snapshot holds only the resolved values: an emptied count would come back as 1.
  const AppointmentFormSnapshot keep = snapshot();
  const int repeatIndex = repeat_ ? repeat_->currentIndex() : 0;
  const QString countText = count_ ? count_->text() : QString();
  const QString everyText = every_ ? every_->text() : QString();
  const int unitIndex = unit_ ? unit_->currentIndex() : 1;
  fa_ = AppDate::isFa(this);
  // Only direct children are deleted, and what they contain goes with them. Child windows, such as
  // an open dialog, are spared.
  for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    if (!child->isWindow()) delete child;
  // A widget that still has a layout does not accept a second one, so the old layout must go
  // before build creates the new one.
  delete layout();
  // These pointers now refer to deleted widgets. build does not recreate all of them in every
  // case, and other methods take null to mean absent, so they are cleared first.
  chips_.clear();
  lengthReason_ = nullptr;
  repeat_ = nullptr;
  count_ = every_ = nullptr;
  unit_ = nullptr;
  summary_ = countError_ = everyError_ = nullptr;
  everyRow_ = countRow_ = nullptr;
  save_ = nullptr;
  cancelSeries_ = fillSlot_ = nullptr;
  build();
  // Times are placed silently, as in startUp. lengthMinutes_ is not touched, so a length running
  // past midnight survives the rebuild.
  start_->setProperty("was", QVariant());
  placingEnd_ = true;
  start_->setTime(keep.startTime);
  end_->setTime(keep.endTime);
  placingEnd_ = false;
  start_->setProperty("was", keep.startTime);
  refreshLengthReason();
  fillChairs(keep.operatoryId);
  patient_->setPatients(bloc_->state().patients);
  patient_->setValue(keep.patientId);
  nameWindow();
  notes_->setPlainText(keep.notes);
  status_->setCurrentIndex(std::max(0, status_->findData(keep.status)));
  fillTypes();
  fillProviders();
  if (repeat_) {
    repeat_->setCurrentIndex(repeatIndex);
    // The text was entered in the digits of the former language; it goes through Latin digits into
    // those of the new one, so "۱۲" becomes "12".
    count_->setText(MoneyContext(fa_).localDigits(latinDigits(countText)));
    every_->setText(MoneyContext(fa_).localDigits(latinDigits(everyText)));
    unit_->setCurrentIndex(unitIndex);
  }
  refreshDate();
  // build hides the form, and a language change brings no new bloc state, so visibility and the
  // busy button are restored from the current state here.
  loading_->setVisible(bloc_->state().isLoadingPatients);
  body_->setVisible(!bloc_->state().isLoadingPatients);
  if (save_) save_->setBusy(saving_ || bloc_->state().isSubmitting);
}

void AppointmentFormPage::refreshDate() {
  dateButton_->setText(AppDate::formatFor(date_, fa_, true));
  // The day of the last visit in the summary depends on the first day.
  refreshRepeat();
}

void AppointmentFormPage::setDate(const DateTime& day) {
  date_ = DateTime::local(day.year(), day.month(), day.day());
  refreshDate();
}

// Shared by the chips, the custom length and a type's default. The start stays where it is and the
// end follows.
void AppointmentFormPage::setLength(int minutes) {
  lengthMinutes_ = minutes;
  placeEnd();
}

void AppointmentFormPage::placeEnd() {
  placingEnd_ = true;
  end_->setTime(endAfter(start_->time(), lengthMinutes_));
  placingEnd_ = false;
  // Needed here because the end's handler returns early during placing, and may not run at all: at
  // 10:00, lengths of 60 and 1500 minutes both end at 11:00, so the time does not change while the
  // reason does.
  refreshLengthReason();
}

// An end at 00:00 counts as the end of the day: from 22:00 the difference is -1320, plus 1440
// gives 120. Other ends before the start, such as 23:00 to 01:00, are carried over to the next day
// only if the visit may end there. Otherwise the result is 0, which stands for no usable length.
int AppointmentFormPage::lengthBetween(const QTime& start, const QTime& end) const {
  int minutes = start.secsTo(end) / 60;
  const bool atMidnight = end == QTime(0, 0) && start != QTime(0, 0);
  if (minutes <= 0 && (atMidnight || AppointmentSaveFlow::mayEndNextDay(inputs_.existing))) minutes += 24 * 60;
  return std::max(0, minutes);
}

// A length that runs past midnight is said at once, under the lengths, and
// refused at save: never cut to the day's last minute.
void AppointmentFormPage::refreshLengthReason() {
  if (!lengthReason_) return;
  const QTime start = start_->time();
  // Ending exactly at midnight is allowed: 23:00 with 60 minutes reaches 1440 and passes, with 90
  // it reaches 1470 and the reason appears.
  const bool past = !AppointmentSaveFlow::mayEndNextDay(inputs_.existing) && lengthMinutes_ > 0 &&
                    start.hour() * 60 + start.minute() + lengthMinutes_ > 24 * 60;
  lengthReason_->setText(past ? AppointmentSaveFlow::pastMidnightReason(fa_, start, lengthMinutes_) : QString());
  lengthReason_->setVisible(past);
}

// Copies the form into a plain value, so the save flow works on what was entered at that moment
// even if the fields change during its questions. A snapshot without a frequency describes a
// single visit.
AppointmentFormSnapshot AppointmentFormPage::snapshot() const {
  AppointmentFormSnapshot s;
  s.existing = inputs_.existing;
  s.patientId = patient_->value();
  s.date = date_;
  s.startTime = start_->time();
  s.endTime = end_->time();
  s.lengthMinutes = lengthMinutes_;
  s.operatoryId = chair_->currentData().toString();
  s.providerId = providerId_;
  s.status = status_->currentData().toString();
  s.typeCode = typeCode_;
  s.notes = notes_->toPlainText();
  s.planId = inputs_.planId;
  s.visitNumber = inputs_.visitNumber;
  s.fa = fa_;
  if (repeat_ && !editing()) {
    const auto value = Repeat(repeat_->currentData().toInt());
    for (const RepeatOption& o : kRepeats) {
      if (o.value != value || value == Repeat::none) continue;
      if (value == Repeat::custom) {
        s.frequency = unit_->currentData().toString();
        // Clamped because this also runs while the user is typing: an empty field counts as 1 and
        // 400 as 365. validateNumbers stops empty and zero entries at save but sets no upper
        // limit, so 99 visits are taken as 60.
        s.interval = std::clamp(parseCount(every_->text()).value_or(1), 1, 365);
      } else {
        s.frequency = QString::fromLatin1(o.frequency);
        s.interval = o.interval;
      }
    }
    if (s.frequency) s.count = std::clamp(parseCount(count_->text()).value_or(1), 1, 60);
  }
  return s;
}

QString AppointmentFormPage::summaryText() const {
  // The list must hold at least one start, since the last one is read without a test.
  const QList<DateTime> starts = occurrenceStarts();
  const QString last = AppDate::formatAtFor(starts.last(), fa_);
  const QString n = MoneyContext(fa_).localDigits(QString::number(starts.size()));
  if (fa_) return n + QStringLiteral(" ویزیت تا ") + last;
  return starts.size() == 1 ? QStringLiteral("1 visit on ") + last : n + QStringLiteral(" visits through ") + last;
}

// Does nothing on an edit, which has no repeat fields. The interval row belongs to the custom
// choice, while count and summary appear with any repeat.
void AppointmentFormPage::refreshRepeat() {
  if (!repeat_) return;
  const auto value = Repeat(repeat_->currentData().toInt());
  everyRow_->setVisible(value == Repeat::custom);
  countRow_->setVisible(value != Repeat::none);
  summary_->setVisible(value != Repeat::none);
  if (value != Repeat::none) summary_->setText(summaryText());
}

bool AppointmentFormPage::validateNumbers() {
  bool ok = true;
  // A field that is not in use cannot fail, so a leftover empty interval does not block a weekly
  // series. Both checks run whatever the first one finds, so both messages can appear together.
  const auto check = [this, &ok](QLineEdit* field, QLabel* error, bool shown) {
    const auto n = parseCount(field->text());
    const bool bad = shown && (!n || *n < 1);
    error->setText(pick(fa_, u"Enter a valid number", u"عدد معتبر وارد کنید"));
    error->setVisible(bad);
    ok &= !bad;
  };
  if (repeat_) {
    const auto value = Repeat(repeat_->currentData().toInt());
    check(every_, everyError_, value == Repeat::custom);
    check(count_, countError_, value != Repeat::none);
  }
  return ok;
}

void AppointmentFormPage::save() { startDetached(saveNow(), kAppointmentFormPageTag, QStringLiteral("save")); }

// Runs one save from button to bloc. It returns at once without permission, while another save is
// under way, or after a success, so a second click cannot book the visit twice. The outcome is not
// handled here but in applyState.
QCoro::Task<> AppointmentFormPage::saveNow() {
  const auto& st = bloc_->state();
  if (!services_.canWrite || !services_.canWrite() || saving_ || st.isSubmitting || st.success) co_return;
  QPointer<AppointmentFormPage> self(this);
  // Set before the first wait. The bloc reports submitting only once it has the request, so this
  // flag covers the time in which questions are open.
  saving_ = true;
  if (save_) save_->setBusy(true);
  if (cancelSeries_) cancelSeries_->setEnabled(false);
  // Run when the attempt ends, to release the buttons. They stay locked if the bloc is still
  // submitting, and nothing happens if the page is gone.
  const auto done = [self] {
    if (!self) return;
    self->saving_ = false;
    const bool busy = self->bloc_->state().isSubmitting;
    if (self->save_) self->save_->setBusy(busy);
    if (self->cancelSeries_) self->cancelSeries_->setEnabled(!busy);
  };
  bool valid = validateNumbers();
  if (!patient_->value()) {
    patient_->setError(pick(fa_, u"Required", u"الزامی"));
    valid = false;
  }
  if (!valid) {
    done();
    co_return;
  }
  AppointmentFormSnapshot form = snapshot();
  // A visit cancelled from its editor is cancelled as on every other road:
  // asked why, written only while the visit still has the status the editor
  // opened with, and offered back from its notice. The rest of the edit is
  // saved first, with the status as it opened.
  cancelAfterSave_.reset();
  if (const auto& old = inputs_.existing; old && VisitStatus::normalize(openingStatus_) != VisitStatus::cancelled &&
                                          VisitStatus::normalize(form.status) == VisitStatus::cancelled) {
    const QString name = old->patient ? (old->patient->firstName + u' ' + old->patient->lastName).trimmed() : QString();
    const std::optional<VisitCancel::Reason> why = co_await VisitCancel::ask(this, *old, name);
    if (!self) co_return;
    // Dismissing the question for the reason stops the whole save; the form stays open with its
    // entries.
    if (!why) {
      done();
      co_return;
    }
    cancelAfterSave_ = *why;
    // The visit is saved with its former status, and applyState starts the cancellation once that
    // save has succeeded.
    form.status = openingStatus_;
  }
  // The flow gets its data and its questions through these functions and does not need to know the
  // page. Those that ask the user answer false once the page is gone, so nothing counts as
  // confirmed by a form that no longer exists.
  AppointmentSaveServices s;
  s.now = [this] { return clock(); };
  AppointmentRepository* visits = services_.appointments;
  s.loadVisits = [visits](DateTime from, DateTime to) { return visits->getAppointmentsBetween(from, to); };
  s.worksOn = [](int weekday) { return ClinicConfig::instance().worksOn(weekday); };
  s.openHours = [] {
    const ClinicDay day = ClinicConfig::instance().day();
    return std::pair(day.dayStartHour, day.dayEndHour);
  };
  s.canWrite = services_.canWrite;
  s.stillShown = [self] { return self && self->stillShown(); };
  BookingReminders* reminders = services_.reminders;
  s.sendReminder = [reminders] { return reminders->copiesQueued(); };
  s.confirmPast = [self](DateTime start) -> QCoro::Task<bool> {
    if (!self) co_return false;
    co_return co_await confirmPastBooking(self, start);
  };
  const ClashResourceNamer namer = [self](const AppointmentClash& c) { return self ? self->resourceOf(c) : QString(); };
  s.confirmIssues = [self, namer](QList<BookingDateIssue> issues) -> QCoro::Task<bool> {
    if (!self) co_return false;
    co_return co_await confirmBookingIssues(self, issues, namer);
  };
  s.confirmDouble = [self, namer](AppointmentClash clash) -> QCoro::Task<bool> {
    if (!self) co_return false;
    co_return co_await confirmDoubleBooking(self, clash, namer);
  };
  s.notice = [self](const QString& message, bool error) {
    if (!self) return;
    showAppNotice(self, message, std::nullopt,
                  error ? std::optional<QColor>(OrvaneThemeX::mc(self).danger) : std::nullopt);
  };
  std::optional<SaveAppointment> request;
  try {
    request = co_await AppointmentSaveFlow::checkThenSave(form, s);
  } catch (...) {
    // Without this a failed check would leave saving_ set and the button busy for good. The error
    // is passed on to the detached task.
    done();
    throw;
  }
  // No request means that the flow ended without anything to save, so the form becomes usable
  // again.
  if (!self || !request) {
    done();
    co_return;
  }
  co_await bloc_->save(*request);
  done();
}

void AppointmentFormPage::cancelSeries() {
  if (inputs_.existing && inputs_.existing->seriesId)
    startDetached(cancelSeriesNow(*inputs_.existing->seriesId), kAppointmentFormPageTag,
                  QStringLiteral("cancel series"));
}

QCoro::Task<> AppointmentFormPage::cancelSeriesNow(QString seriesId) {
  if (!services_.canWrite || !services_.canWrite() || saving_ || bloc_->state().isSubmitting) co_return;
  QPointer<AppointmentFormPage> self(this);
  const bool confirmed = co_await confirmSeriesCancel(this, fa_);
  // The page may have closed or been hidden while the question was open, and then even a yes is
  // dropped. Otherwise the result arrives through applyState, like that of a save.
  if (!self || !self->stillShown() || !confirmed) co_return;
  co_await bloc_->cancelSeries(seriesId);
}

void AppointmentFormPage::pickDate() {
  startDetached(pickDateNow(), kAppointmentFormPageTag, QStringLiteral("pick date"));
}

QCoro::Task<> AppointmentFormPage::pickDateNow() {
  QPointer<AppointmentFormPage> self(this);
  const auto chosen = co_await pickAppointmentDate(this, date_, wallNow());
  // A dismissed picker gives no value and leaves the date as it is.
  if (!self || !self->stillShown() || !chosen) co_return;
  setDate(*chosen);
}

QCoro::Task<> AppointmentFormPage::customLengthNow() {
  QPointer<AppointmentFormPage> self(this);
  // Offers an hour if the form has no usable length at the moment, for instance after an end typed
  // before the start. A dismissed dialog returns 0, and the length stays.
  const int length = lengthMinutes_ > 0 ? lengthMinutes_ : 60;
  const int minutes = co_await askBookingLength(this, length, fa_);
  if (!self || minutes < 1) co_return;
  setLength(minutes);
}

// Runs on each state change of the bloc. Loading, patients and buttons are brought up to date
// first; then a state with neither success nor failure ends there, a failure is shown and keeps
// the form open, and a success closes it.
void AppointmentFormPage::applyState(const AppointmentFormState& state) {
  loading_->setVisible(state.isLoadingPatients);
  body_->setVisible(!state.isLoadingPatients);
  patient_->setPatients(state.patients);
  nameWindow();
  if (save_) save_->setBusy(saving_ || state.isSubmitting);
  if (cancelSeries_) cancelSeries_->setEnabled(!saving_ && !state.isSubmitting);
  if (!state.success) {
    if (!state.failure) return;
    try {
      // Rethrown so that the catch clauses can sort it by type: a refused write gets the notice
      // about roles, a clash with newer values is shown at the fields, and the rest goes to the
      // general error display.
      std::rethrow_exception(state.failure);
    } catch (const SchedulingWriteRefused&) {
      showAppNotice(this, AppointmentSaveFlow::roleNotice(fa_), std::nullopt, OrvaneThemeX::mc(this).danger);
    } catch (...) {
      // The function names a clashing column for the user. Start and end time share one label, and
      // an unknown column gets an empty one.
      if (fresh_->show(this, state.failure, nullptr, [](const ColumnClash& clash, bool fa) -> QString {
            if (clash.column == u"notes") return pick(fa, u"Notes", u"یادداشت");
            if (clash.column == u"operatory_id") return pick(fa, u"Chair", u"یونیت");
            if (clash.column == u"visit_status") return pick(fa, u"Status", u"وضعیت");
            if (clash.column == u"start_time" || clash.column == u"end_time") return pick(fa, u"Time", u"زمان");
            if (clash.column == u"type_code") return pick(fa, u"Visit type", u"نوع نوبت");
            if (clash.column == u"provider_id") return pick(fa, u"Provider", u"درمانگر");
            return {};
          })) {
        // Seen: the next save is made over the values shown.
        if (inputs_.existing) inputs_.existing = withFreshValues(*inputs_.existing, state.failure);
      } else {
        showAppError(this, std::current_exception());
      }
    }
    return;
  }
  // Once finish has run, a further success state must not announce the result again or pop a
  // second page from the router.
  if (closed_) return;
  // The other edits are stored by now, so the cancellation can follow. It runs detached and does
  // not hold back the closing of the form, and the usual "updated" message is left out.
  if (cancelAfterSave_ && inputs_.existing) {
    // The notice of the cancellation (with its undo) stands on the window, which outlives the form.
    startDetached(VisitCancel::cancel(window(), services_.appointments, *inputs_.existing, *cancelAfterSave_),
                  kAppointmentFormPageTag, QStringLiteral("cancel from the editor"));
    finish(true);
    return;
  }
  if (state.savedAppointment && inputs_.onBooked) inputs_.onBooked(*state.savedAppointment);
  // A success without a saved appointment, as opposed to a new booking, is also reported as an
  // update.
  QString message = editing() || !state.savedAppointment
                        ? pick(fa_, u"Appointment updated.", u"نوبت به‌روزرسانی شد.")
                        : pick(fa_, u"Appointment booked.", u"نوبت ثبت شد.");
  if (services_.syncStatus && services_.syncStatus().keepsChangesHere())
    message +=
        u' ' +
        pick(
            fa_, u"It is saved on this device and reaches the clinic's other devices once online.",
            u"روی همین دستگاه ذخیره شد و پس از اتصال به دستگاه‌های دیگر مطب می‌رسد.");
  if (state.reminderFailed) message += u' ' + pick(fa_, u"Its reminder could not be set.", u"یادآوری آن تنظیم نشد.");
  // Shown on the window, because finish takes this page away right afterwards.
  showAppNotice(window(), message);
  finish(true);
}

void AppointmentFormPage::finish(bool saved) {
  // Set before the signal and the router call, so that anything they trigger already sees the form
  // as closed.
  closed_ = true;
  Q_EMIT finished(saved);
  if (Router* router = RouterView::of(this)) {
    // A page with nothing beneath it, which cannot be popped, leads to the schedule instead.
    if (router->canPop()) router->pop(true);
    else router->go(QStringLiteral("/schedule"));
  }
}

}  // namespace qiv
