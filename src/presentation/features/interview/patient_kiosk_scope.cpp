/*
 * Hides a patient's screens behind a curtain after a spell without input, and guards the way out
 * with an exit code. PatientKioskScope watches the application's events, restarts its idle and
 * lock timers on activity inside it, and drops the curtain when one fires. Lifting a locked
 * curtain or asking for the staff exit opens an ExitCodePad in a KioskSheet; the pad checks the
 * code and reports failures to the lockout. Waiting methods are coroutines and test a QPointer
 * before touching their object again. Curtain and pad are drawn from fields: change those first,
 * then call buildCurtain or refresh.
 */
#include "presentation/features/interview/patient_kiosk_scope.h"

#include "core/utils/app_date.h"
#include "core/utils/date_time.h"
#include "core/utils/detached_task.h"
#include "core/utils/digits.h"
#include "core/utils/signal_or_gone.h"
#include "core/utils/text_helpers.h"
#include "data/sync/sync_timers.h"
#include "domain/interview/exit_code.h"
#include "domain/interview/interview_page.h"
#include "presentation/features/interview/patient_blocks.h"
#include "uikit/components/spinner.h"
#include "uikit/icons/app_icon.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace qiv {

namespace {

const QString kKioskTag = QStringLiteral("Interview");

// Only the start of a gesture counts; moves, releases and hover leave the idle timers running.
bool isActivity(QEvent::Type type) {
  return type == QEvent::MouseButtonPress || type == QEvent::TouchBegin || type == QEvent::KeyPress ||
         type == QEvent::Wheel;
}

void ink(QWidget* w, const QColor& colour) {
  QPalette p = w->palette();
  p.setColor(QPalette::WindowText, colour);
  p.setColor(QPalette::ButtonText, colour);
  w->setPalette(p);
}

// A round mark with an icon, as the curtain and the pad show it.
class RoundMark : public QWidget {
 public:
  RoundMark(AppIconKind icon, int size) : icon_(icon) { setFixedSize(size, size); }
  void setIcon(AppIconKind icon) {
    icon_ = icon;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const auto c = OrvaneThemeX::mc(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(c.brandTint);
    p.drawEllipse(rect());
    const double inset = width() * 0.27;
    paintAppIcon(p, icon_, QRectF(rect()).adjusted(inset, inset, -inset, -inset), c.brand);
  }

 private:
  AppIconKind icon_;
};

QWidget* centredRow(QWidget* w) {
  auto* row = new QWidget;
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  h->addStretch();
  h->addWidget(w);
  h->addStretch();
  return row;
}

// The six dots of the pad: the first k filled, outlined in the alert colour
// after a wrong code.
class CodeDots : public QWidget {
 public:
  // Reads the pad's state while painting and keeps none itself, so the pad calls update() after a
  // change. The plain pointer holds because the dots end up as a descendant of the pad. The fixed
  // width is six slots of 28 and has to follow kDigits.
  explicit CodeDots(const ExitCodePad* pad) : pad_(pad) { setFixedSize(6 * 28, 24); }

 protected:
  void paintEvent(QPaintEvent*) override {
    const auto c = OrvaneThemeX::mc(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int filled = int(pad_->code().size());
    for (int i = 0; i < ExitCodePad::kDigits; ++i) {
      const QRectF dot(i * 28 + 5, 5, 14, 14);
      p.setPen(QPen(pad_->wrong() ? c.danger : c.lineStrong, 1.5));
      p.setBrush(i < filled ? c.brand : Qt::transparent);
      p.drawEllipse(dot);
    }
  }

 private:
  const ExitCodePad* pad_;
};

}  // namespace

// ------------------------------------------------------------------ sheet

KioskSheet::KioskSheet(QWidget* over, QWidget* content, int maxWidth) : QWidget(over), card_(new QWidget(this)) {
  setAttribute(Qt::WA_NoMousePropagation);
  card_->setObjectName(QStringLiteral("kiosk-sheet-card"));
  card_->setAutoFillBackground(true);
  card_->setMaximumWidth(maxWidth);
  auto* column = new QVBoxLayout(card_);
  column->setContentsMargins(24, 20, 24, 20);
  column->addWidget(content);
  watchTheme(card_, [card = card_] {
    QPalette p = card->palette();
    p.setColor(QPalette::Window, OrvaneThemeX::mc(card).surface);
    card->setPalette(p);
  });
  over->installEventFilter(this);
  hide();
}

void KioskSheet::place() {
  if (!parentWidget()) return;
  setGeometry(parentWidget()->rect());
  // At least 16 stays free on each side: with a maximum of 360, a parent 320 wide gives a card of
  // 288. Content without a height for its width falls back to the size hint.
  const int w = std::min(card_->maximumWidth(), width() - 32);
  const int h =
      std::min(card_->heightForWidth(w) > 0 ? card_->heightForWidth(w) : card_->sizeHint().height(), height() - 32);
  card_->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
}

bool KioskSheet::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) place();
  return QWidget::eventFilter(watched, event);
}

void KioskSheet::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(0, 0, 0, 110));
}

void KioskSheet::mousePressEvent(QMouseEvent* event) {
  // Presses the card does not take also arrive here, hence the test. Outside it the sheet closes
  // with an invalid QVariant, which a caller reading toBool() sees as false.
  if (!card_->geometry().contains(event->position().toPoint())) closeWith({});
}

void KioskSheet::closeWith(const QVariant& value) {
  // The first answer wins: a second call changes nothing, and closed is emitted once. value_ is
  // stored before the signal because run reads it on resuming.
  if (done_) return;
  done_ = true;
  value_ = value;
  hide();
  Q_EMIT closed();
}

// Shows the sheet, waits for its answer and deletes it, so callers must not use the pointer
// afterwards. If the sheet is destroyed while waiting, the result is an invalid QVariant.
QCoro::Task<QVariant> KioskSheet::run(KioskSheet* sheet) {
  QPointer<KioskSheet> guard(sheet);
  sheet->place();
  sheet->show();
  sheet->raise();
  sheet->card_->setFocus();
  const bool done = co_await signalOrGone(sheet, &KioskSheet::closed);
  if (!done || !guard) co_return QVariant();
  const QVariant value = guard->value_;
  guard->deleteLater();
  co_return value;
}

// ------------------------------------------------------------------ pad

ExitCodePad::ExitCodePad(KioskServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), title_(new QLabel), line_(new QLabel) {
  setObjectName(QStringLiteral("exit-code-pad"));
  // The pad itself takes the keyboard, so typed digits reach keyPressEvent; the keys refuse focus,
  // and a tap on one does not take it away.
  setFocusPolicy(Qt::StrongFocus);
  auto* column = new QVBoxLayout(this);
  column->setSpacing(12);
  column->addWidget(centredRow(new RoundMark(AppIconKind::lockOutline, 56)));
  title_->setAlignment(Qt::AlignCenter);
  column->addWidget(title_);
  line_->setAlignment(Qt::AlignCenter);
  line_->setWordWrap(true);
  column->addWidget(line_);
  dots_ = new CodeDots(this);
  column->addWidget(centredRow(dots_));
  progress_ = new Spinner(20, 2);
  column->addWidget(centredRow(progress_));
  auto* keypad = new QWidget;
  // Laid out as a phone's keypad in either language.
  keypad->setLayoutDirection(Qt::LeftToRight);
  auto* grid = new QGridLayout(keypad);
  grid->setSpacing(10);
  // A negative digit stands for the delete key. The object name carries the digit, and refresh
  // reads it back from there.
  const auto addKey = [&](int row, int col, int digit) {
    auto* key = new QPushButton;
    key->setObjectName(digit < 0 ? QStringLiteral("pad-back") : QStringLiteral("pad-%1").arg(digit));
    key->setMinimumSize(72, 56);
    key->setFocusPolicy(Qt::NoFocus);
    connect(key, &QPushButton::clicked, this, [this, digit] { digit < 0 ? backspace() : press(digit); });
    grid->addWidget(key, row, col);
    keys_.append(key);
  };
  for (int d = 1; d <= 9; ++d) addKey((d - 1) / 3, (d - 1) % 3, d);
  addKey(3, 1, 0);
  addKey(3, 2, -1);
  column->addWidget(centredRow(keypad));
  cancel_ = new QPushButton;
  cancel_->setObjectName(QStringLiteral("pad-cancel"));
  cancel_->setFlat(true);
  connect(cancel_, &QPushButton::clicked, this, &ExitCodePad::cancelled);
  column->addWidget(centredRow(cancel_));
  watchTheme(this, [this] { refresh(); });
  refresh();
}

ExitCodePad::~ExitCodePad() = default;

bool ExitCodePad::fa() const { return AppDate::isFa(this); }

LockoutTime KioskServices::lockoutNow() const {
  return timers ? LockoutTime{timers->now(), timers->monotonic()} : LockoutTime{DateTime::now(), Micros(0)};
}

// Without a lockout or timers the pad counts as not locked. 59,000,001 microseconds left read as
// 60, exactly 59,000,000 as 59.
std::optional<qint64> ExitCodePad::lockedSeconds() const {
  if (!services_.lockout || !services_.timers) return std::nullopt;
  const std::optional<Micros> left = services_.lockout->remaining(services_.lockoutNow());
  if (!left) return std::nullopt;
  // Whole seconds left, a part of one counting as one: a fresh lock reads 60.
  return (left->count() + 999999) / 1000000;
}

// A lock outranks a wrong code. check sets wrong_ on a failure that may also start a lock, so once
// the lock is over the wrong-code text shows until the next digit clears it.
QString ExitCodePad::line() const {
  const bool persian = fa();
  if (const std::optional<qint64> seconds = lockedSeconds()) {
    const QString n = persian ? faDigits(QString::number(*seconds)) : QString::number(*seconds);
    return persian ? QStringLiteral("تلاش‌ها زیاد شد. %1 ثانیه صبر کنید.").arg(n)
                   : QStringLiteral("Too many tries. Wait %1 seconds.").arg(n);
  }
  if (wrong_) return pick(persian, u"That code isn't right. Try again.", u"کد درست نیست. دوباره امتحان کنید.");
  return pick(persian, u"Enter the clinic's 6-digit exit code", u"کد ۶ رقمی خروج مطب را وارد کنید");
}

QString ExitCodePad::shownLine() const { return line_->text(); }

void ExitCodePad::refresh() {
  const bool persian = fa();
  const auto c = OrvaneThemeX::mc(this);
  title_->setText(pick(persian, u"Staff only", u"فقط کارکنان"));
  title_->setFont(patientFont(this, &OrvaneText::title));
  line_->setText(line());
  line_->setFont(patientFont(this, &OrvaneText::body));
  const bool lockedOut = lockedSeconds().has_value();
  ink(line_, lockedOut || wrong_ ? c.danger : c.inkMuted);
  progress_->setVisible(checking_);
  for (QPushButton* key : keys_) {
    const QString name = key->objectName();
    if (name == u"pad-back") {
      // Points left on its left-to-right keypad in either language.
      key->setIcon(QIcon(appIconPixmap(persian ? AppIconKind::chevronRight : AppIconKind::chevronLeft, 22, c.ink)));
      key->setAccessibleName(pick(persian, u"Delete", u"حذف"));
    } else {
      const QString digit = name.mid(4);
      key->setText(persian ? faDigits(digit) : digit);
      key->setFont(patientFont(this, &OrvaneText::title));
    }
    key->setEnabled(!checking_ && !lockedOut);
  }
  countDown();
  cancel_->setText(pick(persian, u"Cancel", u"انصراف"));
  const QString count = QStringLiteral("%1 / %2").arg(code_.size()).arg(kDigits);
  dots_->setAccessibleName(persian ? faDigits(count) : count);
  dots_->update();
}

// Keeps a lock's remaining time moving: each one-shot timer ends in refresh, which comes back here
// for the next, until remaining gives nothing and tick_ is dropped.
void ExitCodePad::countDown() {
  const std::optional<Micros> left =
      services_.lockout && services_.timers ? services_.lockout->remaining(services_.lockoutNow()) : std::nullopt;
  if (!left) {
    tick_.reset();
    return;
  }
  if (tick_ && tick_->isActive()) return;
  // Next when the whole seconds shown change: what is left over a whole
  // second, or a whole second when nothing is.
  const qint64 part = left->count() % 1000000;
  // With 59.4 seconds left the text reads 60, and after a wait of 400 ms it turns to 59; with
  // exactly 59 left the wait is a full second. The cast cuts off parts of a millisecond, so one is
  // added, or the timer could fire before the number changes.
  const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(Micros(part ? part : 1000000)) +
                    std::chrono::milliseconds(part % 1000 ? 1 : 0);
  tick_ = services_.timers->start(std::max(wait, std::chrono::milliseconds(1)), false, [self = QPointer(this)] {
    // The timer that fired is let go of outside its own call.
    if (self)
      QMetaObject::invokeMethod(
          self,
          [self] {
            if (self) self->refresh();
          },
          Qt::QueuedConnection);
  });
}

void ExitCodePad::press(int digit) {
  // Disabled keys stop taps only, so digits from a keyboard are turned away here as well. The
  // sixth digit starts the check by itself.
  if (checking_ || lockedSeconds() || code_.size() >= kDigits) return;
  code_.append(QChar(u'0' + digit));
  wrong_ = false;
  refresh();
  if (code_.size() == kDigits) startDetached(check(), kKioskTag, QStringLiteral("exit code check"));
}

void ExitCodePad::backspace() {
  if (checking_ || code_.isEmpty()) return;
  code_.chop(1);
  refresh();
}

namespace {
// A free coroutine with its arguments by value: they live in its own frame, so it can finish after
// the pad is gone. keep receives the old hash first, then the new one.
QCoro::Task<> upgradeExitCode(std::function<QCoro::Task<>(QString, QString)> keep, QString code, QString older) {
  const QString newer = co_await hashExitCode(code);
  co_await keep(older, newer);
}
}  // namespace

QCoro::Task<> ExitCodePad::check() {
  QPointer self(this);
  // Raised before the wait, because press and backspace refuse while it is set; the code that was
  // verified is then still the one in code_ afterwards.
  checking_ = true;
  refresh();
  const std::optional<QString> stored = services_.exitCodeHash ? services_.exitCodeHash() : std::nullopt;
  const bool right = co_await verifyExitCode(code_, stored);
  if (!self) co_return;
  checking_ = false;
  if (right) {
    if (services_.lockout) services_.lockout->succeed();
    // A form of an older, cheaper count is replaced now that the code is known.
    if (services_.upgradeExitCodeHash && stored && exitCodeNeedsRehash(*stored))
      startDetached(upgradeExitCode(services_.upgradeExitCodeHash, code_, *stored), kKioskTag,
                    QStringLiteral("re-hashing the exit code"));
    // Comes last, since a receiver may close the sheet that holds the pad; nothing of the pad is
    // used after it.
    Q_EMIT admitted();
    co_return;
  }
  if (services_.lockout && services_.timers) services_.lockout->fail(services_.lockoutNow());
  wrong_ = true;
  code_.clear();
  // The lock counts down, and the keys come back by themselves once it is over.
  refresh();
}

void ExitCodePad::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Backspace) return backspace();
  // Digits of other scripts count too, as isDigit and digitValue read Unicode decimal digits.
  // Other keys go to QWidget, which passes them on to the parent.
  const QString typed = latinDigits(event->text());
  if (typed.size() == 1 && typed[0].isDigit()) return press(typed[0].digitValue());
  QWidget::keyPressEvent(event);
}

void ExitCodePad::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange) refresh();
}

// ------------------------------------------------------------------ scope

PatientKioskScope::PatientKioskScope(KioskServices services, QString location, QWidget* child, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), child_(child) {
  setObjectName(QStringLiteral("patient-kiosk-scope"));
  child_->setParent(this);
  buildCurtain();
  if (services_.host) services_.host->enter(this, location);
  // The scope's own handlers would miss input that widgets inside child_ accept, so the filter
  // goes on the application.
  qApp->installEventFilter(this);
  const bool restartLock = services_.host && services_.host->takeRestartLock();
  if (restartLock) drop(true);
  else touched();
}

PatientKioskScope::~PatientKioskScope() {
  idleTimer_.reset();
  lockTimer_.reset();
  if (!released_ && services_.host) services_.host->forget(this);
}

void PatientKioskScope::release() {
  if (released_) return;
  released_ = true;
  if (services_.host) services_.host->exit(this);
}

void PatientKioskScope::setStaffAction(std::function<QCoro::Task<>()> action) { staffAction_ = std::move(action); }

void PatientKioskScope::setQuestion(std::optional<QString> question, std::function<void()> notMe) {
  question_ = std::move(question);
  notMe_ = std::move(notMe);
  buildCurtain();
}

// New spans restart both timers, or wait for lift if the curtain is down. A lock of nullopt means
// that no lock timer is started.
void PatientKioskScope::setSpans(std::chrono::milliseconds idle, std::optional<std::chrono::milliseconds> lock) {
  idle_ = idle;
  lock_ = lock;
  if (!down_) touched();
}

PatientKioskScope* PatientKioskScope::of(QWidget* context) {
  for (QWidget* w = context; w; w = w->parentWidget())
    if (auto* scope = qobject_cast<PatientKioskScope*>(w)) return scope;
  return nullptr;
}

// Gives true only for an accepted code; Cancel, a press beside the card and a sheet destroyed
// early give false.
QCoro::Task<bool> PatientKioskScope::showExitCodePad(QWidget* context, const KioskServices& services) {
  auto* pad = new ExitCodePad(services);
  auto* sheet = new KioskSheet(context, pad, 360);
  sheet->setObjectName(QStringLiteral("exit-code-sheet"));
  connect(pad, &ExitCodePad::admitted, sheet, [sheet] { sheet->closeWith(true); });
  connect(pad, &ExitCodePad::cancelled, sheet, [sheet] { sheet->closeWith(false); });
  // run gives the focus to the card; this fires from the event loop later and moves it on to the
  // pad, so that typed digits arrive.
  QTimer::singleShot(0, pad, [pad] { pad->setFocus(); });
  const QVariant value = co_await KioskSheet::run(sheet);
  co_return value.toBool();
}

// The result is true once the code was accepted and the staff action, if there is one, has run to
// its end. Without a scope around context no pad opens.
QCoro::Task<bool> PatientKioskScope::requestStaffExit(QWidget* context) {
  QPointer<PatientKioskScope> scope = of(context);
  if (!scope) co_return false;
  const bool right = co_await showExitCodePad(scope, scope->services_);
  if (!right || !scope) co_return false;
  if (scope->staffAction_) co_await scope->staffAction_();
  co_return true;
}

void PatientKioskScope::touched() {
  // While the curtain is down touches do not restart anything, so the lock timer begun at the last
  // touch runs on. With spans of 1 and 5 minutes the curtain falls after 1 and, if nobody lifts
  // it, turns into a locked one after 5.
  if (down_) return;
  idleTimer_.reset();
  lockTimer_.reset();
  if (!services_.timers) return;
  QPointer self(this);
  idleTimer_ = services_.timers->start(idle_, false, [self] {
    if (self) self->drop(false);
  });
  if (lock_)
    lockTimer_ = services_.timers->start(*lock_, false, [self] {
      if (self) self->drop(true);
    });
}

void PatientKioskScope::drop(bool locked) {
  down_ = true;
  // Once locked the curtain stays so until lift; a later idle drop cannot loosen it.
  locked_ = locked_ || locked;
  buildCurtain();
  Q_EMIT curtainChanged();
}

void PatientKioskScope::lift() {
  // down_ has to be cleared before touched, which does nothing while it is set.
  down_ = false;
  locked_ = false;
  buildCurtain();
  Q_EMIT curtainChanged();
  touched();
}

// An unlocked curtain needs no code. While a pad opened here is still up, a second request gets
// false at once, so repeated taps do not stack pads.
QCoro::Task<bool> PatientKioskScope::unlock() {
  if (!locked_) co_return true;
  if (padOpen_) co_return false;
  QPointer self(this);
  padOpen_ = true;
  const bool right = co_await showExitCodePad(this, services_);
  if (!self) co_return false;
  padOpen_ = false;
  co_return right;
}

QCoro::Task<> PatientKioskScope::goOn() {
  QPointer self(this);
  const bool open = co_await unlock();
  if (!self || !open) co_return;
  lift();
}

QCoro::Task<> PatientKioskScope::no() {
  // Whoever comes to a locked device is asked for the code even to hand it
  // back: the next step shows the patient's own screens again.
  QPointer self(this);
  const bool open = co_await unlock();
  if (!self || !open) co_return;
  lift();
  if (notMe_) notMe_();
}

// Makes the curtain anew from down_, locked_, question_ and notMe_; with down_ false it just
// removes the old one.
void PatientKioskScope::buildCurtain() {
  delete curtain_;
  curtain_ = nullptr;
  if (!down_) return;
  const bool persian = AppDate::isFa(this);
  auto* curtain = new QWidget(this);
  curtain->setObjectName(QStringLiteral("kiosk-curtain"));
  curtain->setAutoFillBackground(true);
  watchTheme(curtain, [curtain] {
    QPalette p = curtain->palette();
    p.setColor(QPalette::Window, OrvaneThemeX::mc(curtain).canvas);
    curtain->setPalette(p);
  });
  auto* column = new QVBoxLayout(curtain);
  column->setAlignment(Qt::AlignCenter);
  column->setSpacing(18);
  const bool asking = question_.has_value();
  column->addWidget(centredRow(new RoundMark(
      locked_ ? AppIconKind::lockOutline : (asking ? AppIconKind::person : AppIconKind::circleOutline), 96)));
  auto* title = new QLabel(asking ? *question_ : pick(persian, u"Still there?", u"هنوز اینجایید؟"));
  title->setObjectName(QStringLiteral("curtain-title"));
  title->setAlignment(Qt::AlignCenter);
  title->setWordWrap(true);
  title->setMaximumWidth(680);
  title->setFont(patientFont(this, &OrvaneText::pageTitle));
  column->addWidget(centredRow(title));
  if (!asking) {
    const QString tap = pick(persian, u"Tap anywhere to continue", u"برای ادامه، هر جای صفحه را بزنید");
    auto* line = new QLabel(tap);
    line->setAlignment(Qt::AlignCenter);
    line->setFont(patientFont(this, &OrvaneText::body));
    ink(line, OrvaneThemeX::mc(this).inkMuted);
    column->addWidget(centredRow(line));
    // The whole curtain is one button.
    auto* button = new QPushButton(curtain);
    button->setObjectName(QStringLiteral("curtain-continue"));
    button->setAccessibleName(tap);
    button->setFlat(true);
    button->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    connect(button, &QPushButton::clicked, this,
            [this] { startDetached(goOn(), kKioskTag, QStringLiteral("curtain")); });
    // Marks the button that lies over the whole curtain outside the layout; its size is set by
    // hand below and in resizeEvent.
    button->setProperty("fills", true);
  } else {
    auto* go = new PatientBigButton(pick(persian, u"Continue", u"ادامه"),
                                    [this] { startDetached(goOn(), kKioskTag, QStringLiteral("curtain")); });
    go->setObjectName(QStringLiteral("curtain-continue"));
    go->setMaximumWidth(420);
    column->addWidget(centredRow(go));
    if (notMe_) {
      auto* noButton = new QPushButton(patientYesNoWord(false, persian));
      noButton->setObjectName(QStringLiteral("curtain-no"));
      noButton->setMinimumSize(200, 52);
      noButton->setFont(patientFont(this, &OrvaneText::button));
      connect(noButton, &QPushButton::clicked, this,
              [this] { startDetached(no(), kKioskTag, QStringLiteral("curtain")); });
      column->addWidget(centredRow(noButton));
    }
  }
  curtain_ = curtain;
  curtain_->setGeometry(rect());
  for (QPushButton* b : curtain_->findChildren<QPushButton*>())
    if (b->property("fills").toBool()) {
      b->setGeometry(curtain_->rect());
      // Above the labels, so that a tap on the text reaches the button too.
      b->raise();
    }
  curtain_->show();
  curtain_->raise();
}

void PatientKioskScope::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  child_->setGeometry(rect());
  if (curtain_) {
    curtain_->setGeometry(rect());
    for (QPushButton* b : curtain_->findChildren<QPushButton*>())
      if (b->property("fills").toBool()) b->setGeometry(curtain_->rect());
  }
}

void PatientKioskScope::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange) buildCurtain();
}

bool PatientKioskScope::eventFilter(QObject* watched, QEvent* event) {
  // A touch anywhere in the window counts, whatever below takes it.
  if (isActivity(event->type()) && watched->isWidgetType()) {
    // A press can come by several times as it climbs from a widget to its parents; that only
    // restarts the timers again. The event is watched, not consumed.
    auto* w = static_cast<QWidget*>(watched);
    if (w->window() == window() && (w == this || isAncestorOf(w))) touched();
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace qiv
