/*
 * Turns a typed file number and birth year into an open interview for one of today's visits, on a
 * page locked into kiosk use. The constructor builds the form first and applies the language last,
 * because that step touches every widget. Start or the year field's submit key runs find(), which
 * gathers today's candidates and hands a single match to open(). Both coroutines set busy_ and
 * outcome_, and refresh() turns these into the message and the enabled controls. The page may be
 * destroyed during a wait, so members are touched afterwards only once a QPointer check passes.
 */
#include "presentation/features/interview/self_check_in_page.h"

#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/detached_task.h"
#include "core/utils/text_helpers.h"
#include "data/appointments/appointment_repository.h"
#include "data/interview/interview_starter.h"
#include "data/sync/sync_timers.h"
#include "domain/entities/status_codes.h"
#include "domain/interview/interview_start_rules.h"
#include "domain/patients/patient_identity.h"
#include "domain/patients/patient_repository.h"
#include "presentation/features/interview/patient_blocks.h"
#include "presentation/features/shell/language_toggle.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/fields/text_editing_controller.h"
#include "uikit/theme/orvane_theme_x.h"
#include "uikit/theme/patient_locale_scope.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace qiv {

namespace {

const QString kCheckInTag = QStringLiteral("Check-in");

// A centred single-line box for digits, Persian and Arabic-Indic ones typed
// as Latin, without a counter.
AppTextField* checkInField(TextEditingController* text, AppIconKind icon, int maxLength,
                           std::function<void(const QString&)> onSubmitted = {}) {
  AppTextFieldOptions o;
  o.prefixIcon = QIcon(appIconPixmap(icon, 20, Qt::black));
  o.maxLength = maxLength;
  // The hint merely prefers a number keyboard; by itself it rejects no letters.
  o.inputHints = Qt::ImhPreferNumbers;
  o.textAlignment = Qt::AlignCenter;
  o.formatters = {&LatinDigitsFormatter::shared()};
  o.counterBuilder = [](const QWidget*, int, bool, std::optional<int>) { return std::optional<QString>(); };
  o.onSubmitted = std::move(onSubmitted);
  return new AppTextField(text, o);
}

}  // namespace

SelfCheckInPage::SelfCheckInPage(SelfCheckInServices services, QWidget* parent)
    : QWidget(parent),
      s_(std::move(services)),
      fileNumber_(new TextEditingController({}, this)),
      birthYear_(new TextEditingController({}, this)) {
  setObjectName(QStringLiteral("SelfCheckInPage"));
  setWindowTitle(QStringLiteral("Check-in"));
  auto* content = new QWidget;
  content->setAutoFillBackground(true);
  watchTheme(content, [content] {
    QPalette p = content->palette();
    p.setColor(QPalette::Window, OrvaneThemeX::mc(content).canvas);
    content->setPalette(p);
  });
  auto* outer = new QVBoxLayout(content);
  outer->setContentsMargins(16, 12, 16, 12);
  auto* top = new QHBoxLayout;
  top->addStretch();
  auto* staff = new QToolButton;
  staff->setObjectName(QStringLiteral("check-in-staff"));
  staff->setAutoRaise(true);
  staff->setIconSize(QSize(28, 28));
  // scope_ is still null here; the lambda reads the member at click time, when the constructor has
  // long set it.
  connect(staff, &QToolButton::clicked, this,
          [this] { startDetached(PatientKioskScope::requestStaffExit(scope_), kCheckInTag, QStringLiteral("staff")); });
  staff_ = staff;
  top->addWidget(staff);
  outer->addLayout(top);

  column_ = new QWidget;
  column_->setMaximumWidth(kMaxWidth);
  auto* column = new QVBoxLayout(column_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  language_ = new LanguageToggle(
      true,
      [this](bool persian) {
        // A switch during a search is dropped, so fa_ stays the same from the match to the choice
        // of the interview's language in open().
        if (busy_) return;
        fa_ = persian;
        applyLanguage();
      },
      true);
  column->addWidget(language_, 0, Qt::AlignHCenter);
  wave_ = new QLabel;
  wave_->setAlignment(Qt::AlignCenter);
  column->addWidget(wave_);
  title_ = new QLabel;
  title_->setAlignment(Qt::AlignCenter);
  column->addWidget(title_);
  line_ = new QLabel;
  line_->setAlignment(Qt::AlignCenter);
  line_->setWordWrap(true);
  column->addWidget(line_);
  // This field gets no submit handler, so a search starts from the year field or the button.
  fileField_ = checkInField(fileNumber_, AppIconKind::tag, 20);
  fileField_->setObjectName(QStringLiteral("check-in-file-number"));
  column->addWidget(fileField_);
  // Four characters hold a year of either calendar, such as 1990 or 1370.
  yearField_ = checkInField(birthYear_, AppIconKind::cake, 4,
                            [this](const QString&) { startDetached(find(), kCheckInTag, QStringLiteral("find")); });
  yearField_->setObjectName(QStringLiteral("check-in-birth-year"));
  column->addWidget(yearField_);
  message_ = new QLabel;
  message_->setObjectName(QStringLiteral("check-in-message"));
  message_->setAlignment(Qt::AlignCenter);
  message_->setWordWrap(true);
  column->addWidget(message_);
  start_ = new PatientBigButton(QString(), [this] { startDetached(find(), kCheckInTag, QStringLiteral("find")); });
  start_->setObjectName(QStringLiteral("check-in-start"));
  column->addWidget(start_);
  column->addStretch();

  auto* body = new QWidget;
  auto* centre = new QHBoxLayout(body);
  centre->setContentsMargins(0, 0, 0, 0);
  centre->addStretch();
  // The column takes the width first and stops at kMaxWidth, then the two spacers share the rest:
  // in a body 800 wide, 520 for the column and about 140 on each side.
  centre->addWidget(column_, 100);
  centre->addStretch();
  auto* scroll = new QScrollArea;
  scroll->setWidget(body);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Viewport and body stay unpainted so that content's themed canvas colour shows through.
  scroll->viewport()->setAutoFillBackground(false);
  body->setAutoFillBackground(false);
  outer->addWidget(scroll, 1);

  scope_ = new PatientKioskScope(s_.kiosk, QStringLiteral("/interview-check-in"), content);
  // The curtain falls when nobody is at the tablet, but it never locks.
  scope_->setSpans(PatientKioskScope::kIdle, std::nullopt);
  scope_->setStaffAction([self = QPointer(this)]() -> QCoro::Task<> {
    if (!self) co_return;
    // Set before leave() runs, so a confirmLeaving() asked during that call already answers yes.
    self->leaving_ = true;
    self->scope_->release();
    if (self->s_.leave) self->s_.leave(self);
  });
  locale_ = new PatientLocaleScope(std::nullopt, scope_);
  locale_->installEventFilter(this);
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->addWidget(locale_);
  applyLanguage();
}

SelfCheckInPage::~SelfCheckInPage() = default;

// Refuses to leave until the staff action has run or the scope reports itself released.
QCoro::Task<bool> SelfCheckInPage::confirmLeaving() { co_return scope_->released() || leaving_; }

// The patient's own pick wins; without one the clinic's locale decides, and a missing clinicLocale
// callback counts as an empty locale.
bool SelfCheckInPage::persian() const {
  if (fa_) return *fa_;
  return patientLanguageFa(s_.clinicLocale ? s_.clinicLocale() : QString(), std::nullopt);
}

bool SelfCheckInPage::eventFilter(QObject* watched, QEvent* event) {
  // Texts, fonts and icons are set by hand, so a direction change has to set them again. The event
  // is passed on, not consumed.
  if (watched == locale_ && event->type() == QEvent::LayoutDirectionChange) retranslate();
  return QWidget::eventFilter(watched, event);
}

void SelfCheckInPage::applyLanguage() {
  locale_->setPersian(persian());
  // Needed besides the event filter: when the direction stays the same, Qt sends no
  // LayoutDirectionChange, and the texts would not be filled in.
  retranslate();
}

// Pairs wall time with a monotonic reading for the lockout. Without kiosk timers, the second value
// is the wall time in microseconds since the epoch.
LockoutTime SelfCheckInPage::lockoutNow() const {
  const DateTime wall = s_.now ? s_.now() : DateTime::now();
  return {wall, s_.kiosk.timers ? s_.kiosk.timers->monotonic() : Micros(wall.microsecondsSinceEpoch())};
}

bool SelfCheckInPage::locked() const { return tries().remaining(lockoutNow()).has_value(); }

void SelfCheckInPage::retranslate() {
  const bool fa = persian();
  const auto c = OrvaneThemeX::mc(this);
  // The cast holds because the constructor, the one place that assigns staff_, puts a QToolButton
  // there.
  auto* staff = static_cast<QToolButton*>(staff_);
  staff->setIcon(QIcon(appIconPixmap(AppIconKind::badge, 28, c.inkSoft)));
  staff->setToolTip(pick(fa, u"Staff login", u"ورود کارکنان"));
  language_->setPersian(fa);
  wave_->setPixmap(appIconPixmap(AppIconKind::person, 56, c.brand));
  QFont big = patientFont(this, &OrvaneText::pageTitle);
  big.setBold(true);
  title_->setFont(big);
  title_->setText(pick(fa, u"Welcome", u"خوش آمدید"));
  line_->setFont(patientFont(this, &OrvaneText::body));
  line_->setText(pick(fa, u"Type your file number and birth year to start your form.",
                      u"برای شروع فرم، شمارهٔ پرونده و سال تولدتان را بنویسید."));
  fileField_->setLabel(pick(fa, u"File number", u"شمارهٔ پرونده"));
  yearField_->setLabel(pick(fa, u"Birth year", u"سال تولد"));
  yearField_->setHint(pick(fa, u"e.g. 1990", u"مثلاً ۱۳۷۰"));
  start_->setText(pick(fa, u"Start", u"شروع"));
  refresh();
}

// Derives everything from busy_, outcome_ and the lock, so callers change those first and call
// this afterwards.
void SelfCheckInPage::refresh() {
  const bool fa = persian();
  const auto c = OrvaneThemeX::mc(this);
  const bool isLocked = locked();
  QString text;
  QColor colour = c.danger;
  // A lock outranks the last outcome: after the miss that triggers it, outcome_ is notFound, yet
  // the wait text shows.
  if (isLocked) {
    text = pick(fa, u"Too many tries. Please wait a minute, or ask reception.",
                u"تلاش‌ها زیاد شد. یک دقیقه صبر کنید یا از پذیرش بپرسید.");
  } else {
    switch (outcome_) {
      case Outcome::notFound:
        text = pick(fa, u"We couldn't find a visit for you today. Please check the numbers, or ask reception.",
                    u"نوبتی برای امروز پیدا نشد. اعداد را دوباره ببینید یا از پذیرش بپرسید.");
        break;
      // Several matches, a refused start and a failed read share one text, as reception is the
      // next step in each case.
      case Outcome::ambiguous:
      case Outcome::blocked:
        text = pick(fa, u"Please ask reception to start your form.", u"لطفاً از پذیرش بخواهید فرمتان را شروع کند.");
        break;
      case Outcome::answeredOnPhone:
        text = pick(fa, u"You've already answered on your phone.",
                    u"پیش‌تر در گوشی جواب داده‌اید.");
        colour = c.inkSoft;
        break;
      case Outcome::answered:
        text = pick(fa, u"You've already answered.", u"پیش‌تر جواب داده‌اید.");
        colour = c.inkSoft;
        break;
      case Outcome::none: break;
    }
  }
  message_->setText(text);
  // Outcome::none leaves the text empty, and the hidden label then takes no space in the column.
  message_->setVisible(!text.isEmpty());
  message_->setFont(patientFont(this, &OrvaneText::body));
  QPalette p = message_->palette();
  p.setColor(QPalette::WindowText, colour);
  message_->setPalette(p);
  start_->setBusy(busy_);
  start_->setEnabled(!busy_ && !isLocked);
  language_->setEnabled(!busy_);
}

void SelfCheckInPage::clearFields() {
  fileNumber_->setText({});
  birthYear_->setText({});
}

QCoro::Task<> SelfCheckInPage::find() {
  QPointer self(this);
  // The submit key does not pass through the Start button, so its disabled state is not enough and
  // the gate has to stand here as well.
  if (busy_ || locked()) {
    refresh();
    co_return;
  }
  // Set before the first co_await, so a second call arriving during the wait stops at the gate
  // above.
  busy_ = true;
  refresh();
  const DateTime now = s_.now ? s_.now() : DateTime::now();
  // The two lists grow in step: candidates carries what the matching compares, kept the full
  // appointments that open() needs once a match has given an id.
  QList<CheckInCandidate> candidates;
  QList<Appointment> kept;
  try {
    const QList<Appointment> day = co_await s_.appointments->getAppointmentsForDate(ClinicClock::today(now));
    if (!self) co_return;
    for (const Appointment& a : day) {
      // Visits that are over, cancelled, missed or already in the chair drop out before matching.
      // Someone with one cancelled and one waiting visit today thus gives one candidate, not two.
      const QString status = VisitStatus::normalize(a.visitStatus);
      if (status == VisitStatus::completed || status == VisitStatus::checkedOut || status == VisitStatus::noShow ||
          status == VisitStatus::cancelled || status == VisitStatus::inChair)
        continue;
      std::optional<Patient> patient;
      // An empty patientId skips the read; the visit still becomes a candidate, with neither file
      // number nor birth date.
      if (!a.patientId.isEmpty()) patient = co_await s_.patients->getPatientById(a.patientId);
      if (!self) co_return;
      candidates.append(CheckInCandidate{a.id, a.patientId, patient ? patient->fileNumber : std::nullopt,
                                         patient ? patient->dateOfBirth : std::nullopt});
      kept.append(a);
    }
  } catch (const std::exception& e) {
    // One failed patient read ends the whole search as blocked, but it is not counted as a miss.
    AppLogger::failure(kCheckInTag, QStringLiteral("today's visits not read"), e);
    if (!self) co_return;
    busy_ = false;
    outcome_ = Outcome::blocked;
    refresh();
    co_return;
  }
  // The birth year goes before the file number; both are strings, so swapped arguments would still
  // compile.
  const QList<CheckInCandidate> matches = matchCheckIn(candidates, birthYear_->text(), fileNumber_->text());
  if (matches.size() == 1) {
    tries().succeed();
    // busy_ stays true into open(), which clears it on each of its endings while the page lives.
    // Nothing after that wait touches a member.
    for (const Appointment& a : kept)
      if (a.id == matches.front().appointmentId) co_await open(a);
    co_return;
  }
  busy_ = false;
  if (matches.isEmpty()) {
    // The fifth miss in a row locks searching for a minute.
    tries().fail(lockoutNow());
    outcome_ = Outcome::notFound;
  } else {
    // Two or more matches are not counted as a miss.
    outcome_ = Outcome::ambiguous;
  }
  refresh();
}

// Takes the appointment by value, so the coroutine frame keeps its own copy across the waits.
QCoro::Task<> SelfCheckInPage::open(Appointment appointment) {
  QPointer self(this);
  std::optional<Interview> interview;
  try {
    const std::optional<InterviewStartPlan> plan = co_await s_.starter->prepare(appointment, appointment.patientId);
    if (!self) co_return;
    if (!plan || !plan->canStart()) {
      busy_ = false;
      outcome_ = Outcome::blocked;
      refresh();
      co_return;
    }
    if (plan->answeredAlready()) {
      // The typed numbers go once the visit proves answered; the blocked and not-found endings
      // leave them in place for another try.
      clearFields();
      busy_ = false;
      outcome_ = plan->interview && plan->interview->channel == InterviewChannel::link ? Outcome::answeredOnPhone
                                                                                       : Outcome::answered;
      refresh();
      co_return;
    }
    // A patient who picked the other language than the open, unanswered
    // interview's gets a new one in theirs.
    const bool other = fa_ && plan->openInOtherLanguage(*fa_);
    interview = plan->open();
    // With fa_ unset, other is false: an open interview is reused as it is, and a new one takes
    // plan->fa. With fa_ false and an unanswered Persian interview open, other is true and a new
    // one starts in English.
    if (!interview || other) interview = co_await s_.starter->start(*plan, fa_.value_or(plan->fa), plan->kind, other);
    if (!self) co_return;
  } catch (const std::exception& e) {
    AppLogger::failure(kCheckInTag, QStringLiteral("interview not opened"), e);
    if (!self) co_return;
    busy_ = false;
    outcome_ = Outcome::blocked;
    refresh();
    co_return;
  }
  // Reset before patient mode opens, so the page behind it is already empty and idle.
  clearFields();
  busy_ = false;
  outcome_ = Outcome::none;
  refresh();
  if (s_.openPatientMode) co_await s_.openPatientMode(this, interview->id);
  // The wait lasts as long as patient mode is open, and the page may have been destroyed
  // meanwhile.
  if (!self) co_return;
  // The next patient starts in the clinic's language.
  fa_.reset();
  applyLanguage();
}

}  // namespace qiv
