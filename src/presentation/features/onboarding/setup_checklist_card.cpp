/*
 * Shows the setup tasks that are still open and remembers on this device whether the card is
 * hidden. load() gathers settings and counts into signals, turns them into items_ and ends in
 * redraw(), which decides visibility and rebuilds the rows. Config revisions, changed inputs, the
 * return from a task and the imaging answer all lead back to load(), and loadSeq_ lets only the
 * newest run store its result. Hiding goes through setHiddenHere(), whose signal keeps the card
 * and the settings switch in step without either knowing the other.
 */
#include "presentation/features/onboarding/setup_checklist_card.h"

#include "core/settings/preferences.h"
#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "core/utils/digits.h"
#include "core/utils/text_helpers.h"
#include "data/analytics/analytics_service.h"
#include "data/session/clinic_config.h"
#include "data/session/clinic_session.h"
#include "data/settings/clinic_settings_repository.h"
#include "data/sync/sync_timers.h"
#include "domain/team/provider_repository.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/icons/app_icon.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace qiv {
namespace {

const QString kSetupChecklistCardTag = QStringLiteral("SetupChecklist");
// A month, from the first time the card showed.
constexpr Micros kLifetime{2'592'000'000'000LL};

// No preferences, a missing key and a read that throws all count as false, so a storage problem
// leaves the card visible rather than hiding it.
bool readFlag(Preferences* prefs, const QString& key) {
  if (!prefs) return false;
  try {
    return prefs->getBool(key).value_or(false);
  } catch (const std::exception&) {
    return false;
  }
}

// The ring of the header: done out of total.
class ProgressRing : public QWidget {
 public:
  explicit ProgressRing(QWidget* parent) : QWidget(parent) { setFixedSize(30, 30); }
  void setValue(double v) {
    value_ = std::clamp(v, 0.0, 1.0);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const OrvaneColors c = OrvaneThemeX::mc(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(3, 3, -3, -3);
    p.setPen(QPen(c.surfaceSunken, 4));
    p.drawEllipse(box);
    if (value_ <= 0) return;
    QPen arc(c.brand, 4);
    arc.setCapStyle(Qt::RoundCap);
    p.setPen(arc);
    // Clockwise from the top, the other way round when the page reads right to left.
    const int span = int(value_ * 360 * 16);
    // Qt counts arc angles in sixteenths of a degree, from three o'clock and counter-clockwise
    // when positive. 90 * 16 therefore starts at the top, and 3 of 12 done gives 0.25 * 360 * 16 =
    // 1440, a quarter turn, negated to run clockwise.
    p.drawArc(box, 90 * 16, layoutDirection() == Qt::RightToLeft ? span : -span);
  }

 private:
  double value_ = 0;
};

// The leading box of a row: ticked in the brand colour when done. A button
// for the imaging row's no-device answer, a plain mark otherwise.
class TickBox : public QAbstractButton {
 public:
  // The tick is fixed for the life of the box: a click does not flip it, but leads to a load whose
  // redraw() builds a new box.
  TickBox(bool ticked, bool interactive, QWidget* parent) : QAbstractButton(parent), ticked_(ticked) {
    setFixedSize(24, 24);
    setFocusPolicy(interactive ? Qt::StrongFocus : Qt::NoFocus);
    // A plain mark lets the mouse through, so a tap on it still reaches the row beneath. An
    // interactive box takes the click itself and the row does not open.
    setAttribute(Qt::WA_TransparentForMouseEvents, !interactive);
    if (interactive) setCursor(Qt::PointingHandCursor);
  }
  bool ticked() const { return ticked_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    const OrvaneColors c = OrvaneThemeX::mc(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(3, 3, -3, -3);
    if (ticked_) {
      p.setPen(Qt::NoPen);
      p.setBrush(isEnabled() ? c.brand : c.inkFaint);
      p.drawRoundedRect(box, 4, 4);
      paintAppIcon(p, AppIconKind::check, box.adjusted(2, 2, -2, -2), c.onBrand);
    } else {
      p.setPen(QPen(hasFocus() ? c.brand : c.lineStrong, 1.5));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(box, 4, 4);
    }
  }

 private:
  bool ticked_;
};

// A line that does something when tapped (the next step, a row).
class TapLine : public QWidget {
 public:
  explicit TapLine(QWidget* parent) : QWidget(parent) {}
  std::function<void()> onTap;
  void setTappable(bool on) {
    tappable_ = on;
    setCursor(on ? Qt::PointingHandCursor : Qt::ArrowCursor);
  }
  bool tappable() const { return tappable_; }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    QWidget::mouseReleaseEvent(event);
    // Acts on release, and only inside the line, so pressing and then dragging away cancels the
    // tap.
    if (event->button() == Qt::LeftButton && tappable_ && rect().contains(event->position().toPoint()) && onTap)
      onTap();
  }

 private:
  bool tappable_ = false;
};

// The forward chevron of a line that opens something, in the look and the
// reading direction of the moment.
class ForwardChevron : public QWidget {
 public:
  explicit ForwardChevron(QWidget* parent) : QWidget(parent) { setFixedSize(18, 18); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintAppIcon(p, AppIconKind::chevronRight, QRectF(rect()), OrvaneThemeX::mc(this).inkMuted, layoutDirection());
  }
};

QWidget* chevron(QWidget* parent) { return new ForwardChevron(parent); }

}  // namespace

// The pair holds the detail first and the title second, and both() takes its arguments in that
// order too: two details, then two titles. `sms` changes the wording of the contact and reminder
// tasks only.
std::pair<QString, QString> onboardingTaskCopy(OnboardingTask task, bool fa, bool sms) {
  using T = OnboardingTask;
  auto both = [fa](const QString& enDetail, const QString& faDetail, const QString& enTitle, const QString& faTitle) {
    return std::pair{fa ? faDetail : enDetail, fa ? faTitle : enTitle};
  };
  switch (task) {
    case T::providers:
      return both(
          QStringLiteral("Colour-codes the schedule and lets you assign work."),
          QStringLiteral(
              "به هر کدام رنگی در برنامهٔ روزانه می‌دهد و کارها را به نامشان ثبت می‌کند."),
          QStringLiteral("Add your providers"), QStringLiteral("درمانگران را اضافه کنید"));
    case T::fees:
      return both(
          QStringLiteral("Estimates, invoices and treatment plans all need prices."),
          QStringLiteral(
              "برآورد هزینه، صورت‌حساب و طرح درمان همه به قیمت نیاز دارند."),
          QStringLiteral("Set your service fees"), QStringLiteral("تعرفهٔ خدمات را وارد کنید"));
    case T::clinicContact:
      return sms ? both(
                       QStringLiteral("They print on every PDF, and your phone goes in every reminder text."),
                       QStringLiteral(
                           "روی هر PDF چاپ می‌شود و تلفن مطب در هر پیامک یادآوری می‌آید."),
                       QStringLiteral("Add your phone and address"), QStringLiteral("تلفن و نشانی مطب را وارد کنید"))
                 : both(
                       QStringLiteral("They print on every PDF and email you send."),
                       QStringLiteral("روی هر PDF و ایمیلی که می‌فرستید چاپ می‌شود."),
                       QStringLiteral("Add your phone and address"), QStringLiteral("تلفن و نشانی مطب را وارد کنید"));
    case T::branding:
      return both(
          QStringLiteral("Puts your clinic on the app and the PDF letterhead."),
          QStringLiteral("نام و نشان مطب را روی برنامه و سربرگ PDF می‌آورد."),
          QStringLiteral("Add your logo and colour"), QStringLiteral("لوگو و رنگ مطب"));
    case T::team:
      return both(
          QStringLiteral("Each invite is a code they enter when they sign in."),
          QStringLiteral(
              "برای هر نفر یک کد ساخته می‌شود که هنگام ورود وارد می‌کند."),
          QStringLiteral("Invite your team"), QStringLiteral("همکاران را دعوت کنید"));
    case T::reminders:
      return sms ? both(
                       QStringLiteral("Appointment reminders and recalls, by notification and text message."),
                       QStringLiteral(
                           "یادآوری نوبت و دعوت به معاینهٔ دوره‌ای، با اعلان و پیامک."),
                       QStringLiteral("Turn on reminders"), QStringLiteral("یادآورها را روشن کنید"))
                 : both(
                       QStringLiteral("Appointment reminders and recalls, by notification and email."),
                       QStringLiteral(
                           "یادآوری نوبت و دعوت به معاینهٔ دوره‌ای، با اعلان و ایمیل."),
                       QStringLiteral("Turn on reminders"), QStringLiteral("یادآورها را روشن کنید"));
    case T::forms:
      // The number of forms is written into both texts, once in Latin and once in Persian digits,
      // so a change has to be made in both.
      return both(QStringLiteral("19 consent and intake forms ship ready to use."),
                  QStringLiteral("۱۹ فرم رضایت و پذیرش آماده در برنامه هست."), QStringLiteral("Review your forms"),
                  QStringLiteral("فرم‌ها را ببینید"));
    case T::imaging:
      return both(QStringLiteral("Capture X-rays straight into the patient's chart."),
                  QStringLiteral("رادیوگرافی را مستقیم در پروندهٔ بیمار ثبت کنید."),
                  QStringLiteral("Connect your sensor"), QStringLiteral("سنسور را وصل کنید"));
    case T::insurance:
      return both(
          QStringLiteral("Coverage rules drive claim estimates and patient splits."),
          QStringLiteral("قواعد پوشش، سهم بیمه و سهم بیمار را تعیین می‌کند."),
          QStringLiteral("Add insurer contracts"), QStringLiteral("قرارداد بیمه‌ها"));
    case T::booking:
      return both(QStringLiteral("Let patients request their own appointments."),
                  QStringLiteral("بیمار خودش درخواست نوبت بدهد."), QStringLiteral("Share your booking link"),
                  QStringLiteral("لینک نوبت‌دهی را به اشتراک بگذارید"));
    case T::hoursChairs:
      return both(
          QStringLiteral("The schedule opens on your working days and books each chair."),
          QStringLiteral(
              "برنامهٔ نوبت‌ها روزهای کاری مطب را باز می‌کند و برای هر یونیت نوبت می‌گیرد."),
          QStringLiteral("Set your hours and chairs"),
          QStringLiteral("ساعت‌های کاری و یونیت‌ها را تنظیم کنید"));
    case T::exitCode:
      return both(
          QStringLiteral("A tablet in patient mode asks for it before anyone leaves the patient's screens."),
          QStringLiteral(
              "تبلتی که در حالت بیمار است، پیش از بیرون رفتن از صفحه‌های بیمار آن را می‌پرسد."),
          QStringLiteral("Set the staff exit code"), QStringLiteral("کد خروج کارکنان را تعیین کنید"));
    case T::clinicCreated:
      // The empty detail is deliberate input for redraw(), which adds no second line to a row
      // without detail text.
      return both(QString(), QString(), QStringLiteral("Clinic created"), QStringLiteral("مطب ساخته شد"));
    case T::firstPatient:
      return both(QStringLiteral("Or bring your patient list over from a spreadsheet."),
                  QStringLiteral("یا فهرست بیمارانتان را از یک فایل اکسل بیاورید."),
                  QStringLiteral("Add your first patient"), QStringLiteral("اولین بیمار را ثبت کنید"));
  }
  // Reached by a value that has no case above; both texts are then empty.
  return {};
}

// ---- visibility

SetupChecklistVisibility& SetupChecklistVisibility::instance() {
  static SetupChecklistVisibility visibility;
  return visibility;
}

// The value is stored before the signal goes out, because listeners read it back through
// lastHidden(). The counter gives every signal a new number, even when the same choice is made
// twice.
void SetupChecklistVisibility::note(bool hidden) {
  last_ = hidden;
  ++changes_;
  Q_EMIT changed(changes_);
}

bool SetupChecklistCard::isHiddenHere(Preferences* prefs) { return readFlag(prefs, kDismissedKey); }

bool SetupChecklistCard::noImagingDeviceHere(Preferences* prefs) { return readFlag(prefs, kNoImagingKey); }

void SetupChecklistCard::setHiddenHere(Preferences* prefs, bool hidden) {
  // Having no preferences counts as a failed save: it is logged below, and the listeners are told
  // all the same.
  bool stored = prefs != nullptr;
  if (prefs) {
    // Shown again, the card starts a new month.
    stored =
        hidden ? prefs->setBool(kDismissedKey, true) : prefs->remove(kDismissedKey) && prefs->remove(kFirstSeenKey);
  }
  if (!stored)
    AppLogger::error(
        kSetupChecklistCardTag,
        QStringLiteral("saving hidden=") + QString::fromLatin1(hidden ? "true" : "false") + QStringLiteral(" failed"));
  // This run follows the choice whether or not it was stored.
  SetupChecklistVisibility::instance().note(hidden);
}

// Only the answer "no device" is ever stored; taking it back removes the key, which reads as false
// again. Nothing is signalled here, so a caller that shows the answer has to reload by itself.
void SetupChecklistCard::setNoImagingDeviceHere(Preferences* prefs, bool value) {
  const bool stored = prefs && (value ? prefs->setBool(kNoImagingKey, true) : prefs->remove(kNoImagingKey));
  if (!stored)
    AppLogger::error(kSetupChecklistCardTag, QStringLiteral("saving no-imaging=") +
                                                 QString::fromLatin1(value ? "true" : "false") +
                                                 QStringLiteral(" failed"));
}

// An empty isAdmin counts as not being an admin and an empty routeAllowed as no restriction, so
// with neither given the answer is true.
bool SetupChecklistCard::appliesHere(const std::function<bool()>& isAdmin,
                                     const std::function<bool(const QString&)>& routeAllowed) {
  if (isAdmin && isAdmin()) return true;
  return !routeAllowed || routeAllowed(QStringLiteral("/radiology-setup"));
}

// ---- the card

SetupChecklistCard::SetupChecklistCard(SetupChecklistServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)) {
  setObjectName(QStringLiteral("setupChecklist"));
  // now() and the debounce use the timers without a null check, so a default has to exist before
  // anything below runs.
  if (!services_.timers) services_.timers = std::make_shared<QtSyncTimers>();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 12, 12, 12);
  column->setSpacing(6);

  auto* header = new TapLine(this);
  header_ = header;
  header_->setObjectName(QStringLiteral("setupChecklist.header"));
  header->setTappable(true);
  header->onTap = [this] { setExpanded(!expanded_); };
  auto* top = new QHBoxLayout(header_);
  top->setContentsMargins(0, 0, 0, 0);
  top->setSpacing(10);
  ring_ = new ProgressRing(header_);
  top->addWidget(ring_);
  auto* words = new QVBoxLayout;
  words->setSpacing(0);
  title_ = new ThemedLabel(QString(), &OrvaneText::title, &OrvaneColors::ink, header_);
  title_->setObjectName(QStringLiteral("setupChecklist.title"));
  title_->setElided(true);
  count_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted, header_);
  count_->setObjectName(QStringLiteral("setupChecklist.count"));
  words->addWidget(title_);
  words->addWidget(count_);
  top->addLayout(words, 1);
  expand_ = new OrvaneButton(
      OrvaneButton::Variant::text, QString(), [this] { setExpanded(!expanded_); }, AppIconKind::chevronDown, header_);
  expand_->setObjectName(QStringLiteral("setupChecklist.expand"));
  hide_ = new OrvaneButton(
      OrvaneButton::Variant::text, QString(), [this] { dismiss(); }, AppIconKind::close, header_);
  hide_->setObjectName(QStringLiteral("setupChecklist.hide"));
  top->addWidget(expand_);
  top->addWidget(hide_);
  column->addWidget(header_);

  auto* next = new TapLine(this);
  next_ = next;
  auto* nextRow = new QHBoxLayout(next_);
  // The left margin lines this text up with the title above: 30 for the ring plus 10 of header
  // spacing.
  nextRow->setContentsMargins(40, 4, 4, 4);
  nextText_ = new ThemedLabel(QString(), &OrvaneText::bodyStrong, &OrvaneColors::brandDeep, next_);
  nextRow->addWidget(nextText_, 1);
  nextRow->addWidget(chevron(next_));
  column->addWidget(next_);

  rowsHost_ = new QWidget(this);
  rowsLayout_ = new QVBoxLayout(rowsHost_);
  rowsLayout_->setContentsMargins(0, 4, 0, 0);
  rowsLayout_->setSpacing(2);
  column->addWidget(rowsHost_);

  // Falls back to the same shared config as load() does, so the object watched is also the object
  // read.
  connect(services_.config ? services_.config : &ClinicConfig::instance(), &ClinicConfig::revisionChanged, this,
          [this] { reload(); });
  connect(&SetupChecklistVisibility::instance(), &SetupChecklistVisibility::changed, this,
          [this] { onVisibilityChanged(); });
  watchInputs();
  // Stays hidden until a load has something to show, so no empty card appears meanwhile. The load
  // comes last because a QCoro task starts running at once: it could reach redraw() before the
  // constructor returns, and redraw() needs every widget above.
  setVisible(false);
  startDetached(load(), kSetupChecklistCardTag, QStringLiteral("load the checklist"));
}

SetupChecklistCard::~SetupChecklistCard() = default;

DateTime SetupChecklistCard::now() const { return services_.timers->now(); }

// The member covers this run, even when the choice could not be stored; the preference covers a
// choice made in an earlier run.
bool SetupChecklistCard::hiddenHere() const { return dismissedHere_ || isHiddenHere(services_.prefs); }

// Without analytics, or when the watch cannot be set up, inputs_ stays empty and the card still
// works. It then reloads only on the other occasions, such as a config revision or the return from
// a task.
void SetupChecklistCard::watchInputs() {
  if (!services_.analytics) return;
  try {
    inputs_ = services_.analytics->watchChecklistInputs();
  } catch (const std::exception& e) {
    AppLogger::failure(kSetupChecklistCardTag, QStringLiteral("watching the checklist inputs failed"), e);
    return;
  }
  connect(inputs_.get(), &ValueWatchBase::updated, this, [this] { onInputsChanged(); });
  connect(inputs_.get(), &ValueWatchBase::failed, this, [](std::exception_ptr error) {
    AppLogger::failure(kSetupChecklistCardTag, QStringLiteral("watching the checklist inputs failed"), error);
  });
}

void SetupChecklistCard::onInputsChanged() {
  // A hidden card skips the work. Nothing is lost by it, since onVisibilityChanged() reloads when
  // the card is shown again.
  if (hiddenHere()) return;
  // A burst of changes gives one reload, 300 ms after the last.
  if (debounce_) debounce_->cancel();
  // The timers object is shared and may outlive the card, so the callback holds a weak pointer.
  QPointer<SetupChecklistCard> self(this);
  debounce_ = services_.timers->start(kDebounce, false, [self] {
    if (self) self->reload();
  });
}

void SetupChecklistCard::onVisibilityChanged() {
  // No choice made in this run counts as not hidden. Redrawing first brings the card back at once
  // with the items it already has, and the reload then freshens them.
  dismissedHere_ = SetupChecklistVisibility::instance().lastHidden().value_or(false);
  redraw();
  if (!dismissedHere_) reload();
}

void SetupChecklistCard::reload() {
  startDetached(load(), kSetupChecklistCardTag, QStringLiteral("reload the checklist"));
}

QCoro::Task<> SetupChecklistCard::load() {
  // The card can be destroyed while a read is pending, so after each co_await in this method
  // `self` is tested before any member is used.
  QPointer<SetupChecklistCard> self(this);
  // Runs may overlap, and each takes the next number. If run 4 is still waiting when run 5 starts,
  // run 4 later compares 4 with 5 and gives up, so an old answer cannot overwrite a newer one.
  const int seq = ++loadSeq_;
  // The copy lives in the coroutine's own frame, so the callbacks and pointers used below do not
  // depend on the card's members after a suspension.
  const SetupChecklistServices s = services_;
  const ClinicConfig& config = s.config ? *s.config : ClinicConfig::instance();
  const QString clinicId = s.session ? s.session->clinicId : QString();

  std::optional<ClinicSettings> row;
  bool read = false;
  if (s.repository) {
    try {
      row = co_await s.repository->get(clinicId);
      read = true;
    } catch (const std::exception&) {
      read = false;
    }
    if (!self) co_return;
  }
  // Only a failed or impossible read falls back to the settings held in the config. A read that
  // worked and found no row keeps `row` empty, which is an answer in itself.
  if (!read) row = config.settings;
  const bool known = row.has_value() || config.settings.has_value() || config.settingsAbsent;
  // Nothing yet tells whether this clinic has settings, and a list built now could present
  // finished tasks as open. Clearing items_ makes redraw() hide the card until a later load knows
  // more.
  if (!known) {
    if (seq == loadSeq_) {
      items_.reset();
      ++loadsFinished_;
      redraw();
    }
    co_return;
  }
  const ProcedureCatalog catalog = ProcedureCatalog::fromSettingsJson(row ? row->procedureCatalogJson : QString());

  QStringList codes;
  if (s.analytics) {
    try {
      codes = co_await s.analytics->procedureCodesInUse();
    } catch (const std::exception& e) {
      // The load goes on with an empty code list, so one failed read does not cost the whole
      // checklist.
      AppLogger::failure(kSetupChecklistCardTag, QStringLiteral("reading planned services failed"), e);
      codes.clear();
    }
    if (!self) co_return;
  }

  // Counted reads fall back to nothing on any failure, quietly.
  OnboardingSignals signals_;
  if (s.providers) {
    try {
      signals_.providerCount = int((co_await s.providers->getProviders(false)).size());
    } catch (const std::exception&) {
      signals_.providerCount = 0;
    }
    if (!self) co_return;
  }
  signals_.feesSetUp = feesSetUp(catalog, codes);
  if (s.analytics) {
    try {
      signals_.patientCount = co_await s.analytics->clinicPatientCount();
    } catch (const std::exception&) {
      signals_.patientCount = 0;
    }
    if (!self) co_return;
    try {
      signals_.teamStarted = co_await s.analytics->teamStarted();
    } catch (const std::exception&) {
      signals_.teamStarted = false;
    }
    if (!self) co_return;
  }
  // Each callback is guarded by itself, so one that throws spoils only its own signal. The
  // fallbacks differ: imaging setup and admin rights count as no, while taking images and access
  // to a route count as yes.
  try {
    signals_.imagingConfigured = s.imagingConfigured && s.imagingConfigured();
  } catch (const std::exception&) {
    signals_.imagingConfigured = false;
  }
  signals_.noImagingDeviceHere = noImagingDeviceHere(s.prefs);
  signals_.bookingEnabled = row && row->publicBookingEnabled;
  // Set by the clinic on its hours page: the wizard's defaults alone are not a clinic's hours.
  signals_.hoursAndChairsSet =
      row && !row->workingDays.isEmpty() && !row->operatories.isEmpty() &&
      OnboardingProgress::fromJson(row->onboardingJson).done.contains(OnboardingTask::hoursChairs);
  signals_.exitCodeSet = row && row->interview.hasExitCode();
  try {
    signals_.takesImages = !s.takesImages || s.takesImages();
  } catch (const std::exception&) {
    signals_.takesImages = true;
  }
  try {
    signals_.isAdmin = s.isAdmin && s.isAdmin();
  } catch (const std::exception&) {
    signals_.isAdmin = false;
  }
  // Copied out so that the wrapper below owns its callback and refers neither to the card nor to
  // this frame.
  const auto allowed = s.routeAllowed;
  signals_.routeAllowed = [allowed](const QString& path) {
    try {
      return !allowed || allowed(path);
    } catch (const std::exception&) {
      return true;
    }
  };
  // Tested after the last co_await: nothing below suspends, so the number cannot go stale before
  // redraw() is done. A dropped run touches neither items_ nor busy_, leaving both to the newer
  // one.
  if (seq != loadSeq_) co_return;
  items_ = buildOnboardingChecklist(signals_);
  unpricedCount_ = int(unpricedServicesInUse(catalog, codes).size());
  // Cleared before redraw(), which builds the rows, the box and the import button enabled or
  // disabled according to this flag.
  busy_ = false;
  ++loadsFinished_;
  redraw();
}

// More than a question: the first call with preferences at hand also writes the first-seen time,
// so calling it for a card that is not about to show would start the month early. Missing
// preferences, a failed read and a failed write all answer false.
bool SetupChecklistCard::expired() {
  Preferences* prefs = services_.prefs;
  if (!prefs) return false;
  const qint64 nowMs = now().millisecondsSinceEpoch();
  std::optional<qint64> firstSeen;
  try {
    firstSeen = prefs->getInt(kFirstSeenKey);
  } catch (const std::exception&) {
    // Unknown: the card does not expire.
    return false;
  }
  if (!firstSeen) {
    if (!prefs->setInt(kFirstSeenKey, nowMs)) return false;
    firstSeen = nowMs;
  }
  // Milliseconds are turned into microseconds to compare. Thirty days are 2,592,000,000 ms, and
  // times 1000 that equals kLifetime exactly, so the card still shows at that moment and expires
  // one millisecond later. A clock set back gives a negative span, which does not expire.
  return Micros((nowMs - *firstSeen) * 1000) > kLifetime;
}

// Works from items_, expanded_, busy_ and the hidden state alone and starts no load, so it can be
// called after any change to them. When the card is not to show, it returns early and leaves the
// old contents in the invisible widgets.
void SetupChecklistCard::redraw() {
  const bool fa = AppDate::isFa(this);
  const bool any = items_ && !items_->isEmpty();
  const bool allDone =
      any && std::all_of(items_->begin(), items_->end(), [](const OnboardingChecklistItem& i) { return i.done; });
  // In this order, so the month starts the first time the card would really show.
  shows_ = any && !hiddenHere() && !allDone && !expired();
  setVisible(shows_);
  if (!shows_) return;

  const QList<OnboardingChecklistItem>& items = *items_;
  const int done = int(std::count_if(items.begin(), items.end(), [](const auto& i) { return i.done; }));
  const int total = int(items.size());
  // The constructor made ring_ as a ProgressRing, so the cast holds. Dividing as double keeps the
  // fraction: 3 of 12 gives 0.25, where whole-number division would give 0.
  static_cast<ProgressRing*>(ring_)->setValue(total ? double(done) / total : 0);
  title_->setText(pick(fa, QStringLiteral("Getting started"), QStringLiteral("شروع کار")));
  const QString d = QString::number(done);
  const QString t = QString::number(total);
  count_->setText(fa ? faDigits(d) + QStringLiteral(" از ") + faDigits(t) + QStringLiteral(" انجام شد")
                     : d + QStringLiteral(" of ") + t + QStringLiteral(" done"));
  expand_->setIconKind(expanded_ ? AppIconKind::chevronUp : AppIconKind::chevronDown);
  expand_->setToolTip(expanded_ ? pick(fa, QStringLiteral("Show less"), QStringLiteral("کمتر"))
                                : pick(fa, QStringLiteral("Show all"), QStringLiteral("همه")));
  hide_->setToolTip(pick(fa, QStringLiteral("Hide"), QStringLiteral("پنهان کن")));

  // Collapsed: the first open task alone.
  const auto open = std::find_if(items.begin(), items.end(), [](const auto& i) { return !i.done; });
  // An all-done list has already returned above, so an open task is found here. Expanded, the line
  // hides because the rows include that task.
  next_->setVisible(!expanded_ && open != items.end());
  if (open != items.end()) {
    next_->setObjectName(QStringLiteral("setupChecklist.next.") + code(open->task));
    nextText_->setText(pick(fa, QStringLiteral("Next: "), QStringLiteral("گام بعد: ")) +
                       onboardingTaskCopy(open->task, fa).second);
    auto* line = static_cast<TapLine*>(next_);
    // The tap handler keeps its own copy of the route, since the next load replaces items_ and
    // would leave a reference into it dangling.
    const std::optional<QString> route = open->route;
    line->setTappable(route.has_value() && !busy_);
    line->onTap = [this, route] {
      if (route && !busy_) startDetached(openTask(*route), kSetupChecklistCardTag, QStringLiteral("open a task"));
    };
  }

  // Expanded: every row, the open ones first.
  rowsHost_->setVisible(expanded_);
  // A row's own click can lead here, because toggleNoImaging() redraws straight away. The old rows
  // are therefore hidden now and deleted later, once their handlers have returned.
  for (QWidget* w : std::as_const(rows_)) {
    rowsLayout_->removeWidget(w);
    w->hide();
    w->deleteLater();
  }
  rows_.clear();
  // Collapsed, no rows exist at all and rows_ stays empty; expanding builds them from the items in
  // hand.
  if (!expanded_) return;
  for (const OnboardingChecklistItem& item : checklistRowsShown(items)) {
    auto* row = new TapLine(rowsHost_);
    row->setObjectName(QStringLiteral("setupChecklist.row.") + code(item.task));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(4, 6, 4, 6);
    h->setSpacing(10);
    // When imaging is not configured, the row can be done only through the "no device" answer, so
    // its box stays clickable both to give the answer and to take it back. A configured device
    // gets a plain mark.
    const bool imagingAnswer = item.task == OnboardingTask::imaging && !item.configured;
    auto* box = new TickBox(item.done, imagingAnswer, row);
    box->setObjectName(QStringLiteral("setupChecklist.box"));
    if (imagingAnswer) {
      box->setToolTip(pick(fa, QStringLiteral("No imaging device on this computer"),
                           QStringLiteral("این رایانه دستگاه تصویربرداری ندارد")));
      // Locked while an answer is being stored and reloaded, so a quick second click cannot
      // reverse it halfway.
      box->setEnabled(!busy_);
      connect(box, &QAbstractButton::clicked, this, [this] {
        startDetached(toggleNoImaging(), kSetupChecklistCardTag, QStringLiteral("answer no imaging device"));
      });
    }
    h->addWidget(box, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    const auto [detailText, titleText] = onboardingTaskCopy(item.task, fa);
    auto* title = new ThemedLabel(titleText, &OrvaneText::bodyStrong,
                                  item.done ? &OrvaneColors::inkMuted : &OrvaneColors::ink, row);
    title->setObjectName(QStringLiteral("setupChecklist.title"));
    title->setStrikeOut(item.done);
    texts->addWidget(title);
    QString detail;
    // Finished rows keep only their struck-out title.
    if (!item.done) {
      // A known count replaces the general text: 1 gives the singular sentence, 4 gives "4
      // services on your treatment plans have no price yet.", and 0 falls through to the usual
      // detail.
      if (item.task == OnboardingTask::fees && unpricedCount_ > 0) {
        const QString n = QString::number(unpricedCount_);
        detail =
            fa ? faDigits(n) + QStringLiteral(" خدمتِ طرح‌های درمان هنوز تعرفه ندارد.")
               : (unpricedCount_ == 1 ? QStringLiteral("1 service on your treatment plans has no price yet.")
                                      : n + QStringLiteral(" services on your treatment plans have no price yet."));
      } else if (imagingAnswer) {
        detail = pick(fa,
                      QStringLiteral("Capture X-rays straight into the patient's chart. No imaging device on this "
                                     "computer? Tick the box."),
                      QStringLiteral("رادیوگرافی را مستقیم در پروندهٔ بیمار ثبت کنید. این رایانه دستگاه "
                                     "تصویربرداری ندارد؟ تیک بزنید."));
      } else {
        detail = detailText;
      }
    }
    if (!detail.isEmpty()) {
      auto* line = new ThemedLabel(detail, &OrvaneText::small, &OrvaneColors::inkMuted, row);
      line->setObjectName(QStringLiteral("setupChecklist.detail"));
      line->setWordWrap(true);
      texts->addWidget(line);
    }
    h->addLayout(texts, 1);
    const std::optional<QString> importRoute = item.importRoute;
    if (!item.done && importRoute) {
      auto* import = new OrvaneButton(
          OrvaneButton::Variant::text, pick(fa, QStringLiteral("Import a list"), QStringLiteral("ورود از فایل")),
          [this, route = *importRoute] {
            if (!busy_) startDetached(openTask(route), kSetupChecklistCardTag, QStringLiteral("open the import"));
          },
          std::nullopt, row);
      import->setObjectName(QStringLiteral("setupChecklist.import"));
      import->setEnabled(!busy_);
      h->addWidget(import, 0, Qt::AlignVCenter);
    }
    // Unlike the tappable state below, this ignores busy_, so the chevron does not vanish and
    // shift the row during a short reload.
    if (!item.done && item.route) h->addWidget(chevron(row), 0, Qt::AlignVCenter);
    const std::optional<QString> route = item.route;
    row->setTappable(!item.done && route.has_value() && !busy_);
    row->onTap = [this, route] {
      if (route && !busy_) startDetached(openTask(*route), kSetupChecklistCardTag, QStringLiteral("open a task"));
    };
    rowsLayout_->addWidget(row);
    // Shown explicitly, since the host may already be visible when the row joins it.
    row->show();
    rows_.insert(int(item.task), row);
  }
}

void SetupChecklistCard::setExpanded(bool expanded) {
  expanded_ = expanded;
  redraw();
}

// The card disappears first and the choice is stored afterwards. setHiddenHere() then signals back
// to this same card, where onVisibilityChanged() sets the same value again and, being hidden,
// starts no reload.
void SetupChecklistCard::dismiss() {
  dismissedHere_ = true;
  redraw();
  setHiddenHere(services_.prefs, true);
}

QCoro::Task<> SetupChecklistCard::toggleNoImaging() {
  if (busy_ || !items_) co_return;
  const auto imaging =
      std::find_if(items_->begin(), items_->end(), [](const auto& i) { return i.task == OnboardingTask::imaging; });
  if (imaging == items_->end()) co_return;
  // redraw() rebuilds the rows as locked but leaves items_ alone, so `imaging` still points to a
  // valid item when the answer is worked out below. Only the load at the end replaces the list.
  busy_ = true;
  redraw();
  // Ticking an open row stores the answer; unticking one done only by it removes it.
  setNoImagingDeviceHere(services_.prefs, !imaging->done);
  // Comes after the answer is stored, because load() reads it back from the preferences. Reaching
  // its end also clears busy_.
  co_await load();
}

// The route is taken by value: the coroutine outlives the tap that started it, and a redraw
// meanwhile may replace the handler that held the string.
QCoro::Task<> SetupChecklistCard::openTask(QString route) {
  QPointer<SetupChecklistCard> self(this);
  // A supplied opener wins over the router around the card. With neither, nothing opens and only
  // the reload below happens.
  if (services_.open) {
    co_await services_.open(route);
  } else if (Router* router = RouterView::of(this)) {
    co_await router->push(route);
  }
  if (!self) co_return;
  // The person may have finished the task on the page just left, so everything is read again.
  co_await load();
}

void SetupChecklistCard::paintEvent(QPaintEvent*) {
  const OrvaneColors c = OrvaneThemeX::mc(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(c.lineSoft, 1));
  p.setBrush(c.surface);
  // The half-pixel inset puts the one-pixel outline on pixel centres, where it draws sharp and is
  // not cut off at the edge.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

// A hidden card needs no rewording here, since redraw() picks the language again whenever it next
// shows.
void SetupChecklistCard::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange ||
      event->type() == QEvent::LayoutDirectionChange)
    if (shows_) redraw();
}

// ---- the switch

SetupChecklistVisibilitySwitch::SetupChecklistVisibilitySwitch(Preferences* prefs, QWidget* parent)
    : QWidget(parent), prefs_(prefs), shown_(!SetupChecklistCard::isHiddenHere(prefs)) {
  setObjectName(QStringLiteral("setupChecklist.switch"));
  const bool fa = AppDate::isFa(parent ? parent : this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  box_ = new QCheckBox(pick(fa, QStringLiteral("Show the setup checklist on the home screen"),
                            QStringLiteral("نمایش فهرست راه‌اندازی در صفحهٔ خانه")),
                       this);
  // Set before toggled is connected, so the starting state is not taken for a choice and stored.
  box_->setChecked(shown_);
  column->addWidget(box_, 0, Qt::AlignLeading);
  auto* note = new ThemedLabel(
      pick(fa,
           QStringLiteral("On this device only. It goes away by itself once every task is done, or a month after it "
                          "first showed."),
           QStringLiteral("فقط روی این دستگاه. وقتی همهٔ کارها انجام شود، یا یک ماه پس از نخستین نمایش، خودش کنار "
                          "می‌رود.")),
      &OrvaneText::small, &OrvaneColors::inkMuted, this);
  note->setWordWrap(true);
  column->addWidget(note);
  connect(box_, &QCheckBox::toggled, this, [this](bool on) {
    // shown_ is updated before setHiddenHere(), whose signal comes back to sync() and then finds
    // the box already in the right state.
    if (on == shown_) return;
    shown_ = on;
    SetupChecklistCard::setHiddenHere(prefs_, !on);
  });
  connect(&SetupChecklistVisibility::instance(), &SetupChecklistVisibility::changed, this, [this] { sync(); });
}

// Follows a choice made elsewhere, such as the card's own hide button. The blocker lets the box
// take the new state without reporting it as a toggle by the person.
void SetupChecklistVisibilitySwitch::sync() {
  shown_ = !SetupChecklistVisibility::instance().lastHidden().value_or(false);
  const QSignalBlocker quiet(box_);
  box_->setChecked(shown_);
}

}  // namespace qiv
