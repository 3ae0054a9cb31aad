/*
 * Builds the lock screen and runs its two actions, trying a PIN and signing out. Each action first
 * marks the state busy through setState(), which carries a State over to the widgets, and then
 * starts a detached task on the lock service. The result of a PIN check comes back as a fresh
 * State; a correct PIN only clears the screen here, so replacing it is left to its owner. Whether
 * the PIN can be read is decided once, in the constructor, so the PIN widgets exist together or
 * not at all and later code tests them for null.
 */
#include "presentation/features/app_lock/app_lock_screen.h"

#include "core/utils/app_date.h"
#include "core/utils/detached_task.h"
#include "data/app_lock/app_lock_service.h"
#include "presentation/features/app_lock/pin_field.h"
#include "presentation/features/auth/account_pages.h"
#include "presentation/features/auth/auth_frame.h"
#include "presentation/features/auth/auth_texts.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace qiv {

namespace {

const QString kAppLockScreenTag = QStringLiteral("AppLock");

}  // namespace

AppLockScreen::AppLockScreen(AppLockService& service, const QString& identity, QWidget* parent)
    : QWidget(parent), service_(service) {
  setObjectName(QStringLiteral("appLockScreen"));
  setAutoFillBackground(true);
  const bool fa = AppDate::isFa(QLocale());
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* frame = new AuthFrame(this);
  layout->addWidget(frame);
  frame->setTitle(pickText(fa, QStringLiteral("Qiv is locked"), QStringLiteral("قیو قفل است")));
  frame->addContent(signedInAs(identity, {}, fa));

  const bool unreadable = service.pinUnreadable();
  auto* prompt = new ThemedLabel(
      unreadable
          ? pickText(
                fa,
                QStringLiteral("Your PIN cannot be read on this device. Log out and sign in again; the "
                               "lock is then off until you switch it on."),
                QStringLiteral(
                    "پین شما روی این دستگاه خوانده نمی‌شود. از حساب خارج شوید و دوباره وارد "
                    "شوید؛ قفل تا وقتی دوباره روشنش کنید خاموش می‌ماند."))
          : pickText(fa, QStringLiteral("Enter your PIN to continue."),
                     QStringLiteral("برای ادامه، پین خود را وارد کنید.")),
      &OrvaneText::body, &OrvaneColors::inkMuted);
  prompt->setObjectName(QStringLiteral("appLock:prompt"));
  prompt->setAlignment(Qt::AlignCenter);
  prompt->setWordWrap(true);
  frame->addContent(prompt);

  if (!unreadable) {
    pinText_ = new TextEditingController({}, this);
    AppTextFieldOptions o = pinFieldOptions(pickText(fa, QStringLiteral("PIN"), QStringLiteral("پین")));
    o.textAlignment = Qt::AlignCenter;
    // Enter goes through unlockNow() like the button, so both meet the same busy and empty checks.
    o.onSubmitted = [this](const QString&) { unlockNow(); };
    pin_ = new AppTextField(pinText_, std::move(o));
    pin_->setObjectName(QStringLiteral("appLock:pin"));
    frame->addContent(pin_);

    wrong_ = new AuthErrorRow;
    wrong_->setObjectName(QStringLiteral("appLock:wrong"));
    frame->addContent(wrong_);

    unlock_ = wideButton(new PrimaryButton(pickText(fa, QStringLiteral("Unlock"), QStringLiteral("باز کردن قفل")),
                                           [this] { unlockNow(); }));
    unlock_->setObjectName(QStringLiteral("appLock:unlock"));
    frame->addContent(unlock_);
  }
  forgot_ =
      new OrvaneButton(OrvaneButton::Variant::text,
                       pickText(fa, QStringLiteral("Forgot your PIN? Log out"),
                                QStringLiteral("پین را فراموش کرده‌اید؟ خروج از حساب")),
                       [this] { forgotNow(); });
  forgot_->setObjectName(QStringLiteral("appLock:forgot"));
  frame->addFooter(forgot_);
}

AppLockScreen::~AppLockScreen() = default;

// `fa` picks the sentence, while the digits follow the default locale. English has a separate
// sentence for 1; Persian uses one form for every count.
QString AppLockScreen::wrongPinMessage(bool fa, int triesLeft) {
  const QString n = QLocale().toString(triesLeft);
  if (fa)
    return QStringLiteral(
               "پین اشتباه است. %1 بار دیگر می‌توانید امتحان کنید؛ پس از آن از حساب خارج می‌شوید.")
        .arg(n);
  if (triesLeft == 1) return QStringLiteral("Wrong PIN. One more wrong PIN logs you out.");
  return QStringLiteral("Wrong PIN. %1 tries left before you are logged out.").arg(n);
}

QString AppLockScreen::wrongPinText() const { return wrong_ ? wrong_->message() : QString(); }

void AppLockScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (pin_ && pin_->lineEdit()) pin_->lineEdit()->setFocus();
}

// Replaces the whole state, so a State without triesLeft also clears the wrong-PIN line. forgot_
// needs no null check because it is built in both layouts.
void AppLockScreen::setState(State state) {
  state_ = state;
  if (pin_) pin_->setFieldEnabled(!state_.busy);
  if (unlock_) unlock_->setBusy(state_.busy);
  forgot_->setEnabled(!state_.busy);
  if (wrong_)
    wrong_->setMessage(state_.triesLeft ? wrongPinMessage(AppDate::isFa(QLocale()), *state_.triesLeft) : QString());
}

void AppLockScreen::unlockNow() {
  // While a check runs, a second Enter must not start another one. An empty field is not sent to
  // the service at all.
  if (state_.busy || !pinText_ || pinText_->text().isEmpty()) return;
  // Starting from the current state keeps triesLeft, so the last wrong-PIN line stays up during
  // the new check.
  State busy = state_;
  busy.busy = true;
  setState(busy);
  // The lambda captures nothing and takes what it needs as parameters: those are copied into the
  // coroutine's frame, whereas captures would die with the temporary lambda while the task is
  // still suspended.
  startDetached(
      [](QPointer<AppLockScreen> self, AppLockService* service, QString pin) -> QCoro::Task<> {
        const UnlockResult result = co_await service->unlock(pin);
        // The screen may be destroyed during the wait, so no member is touched before this check.
        if (!self) co_return;
        self->pinText_->setText(QString());
        // Starts idle and without a count. A wrong PIN with 3 tries left gives {false, 3}; any
        // other result leaves the line empty.
        State next;
        if (result.kind == UnlockResult::Kind::wrongPin) next.triesLeft = result.triesLeft;
        self->setState(next);
        if (result.kind == UnlockResult::Kind::wrongPin) {
          // The field was disabled during the check, so it is given the focus again on the next
          // turn of the event loop, after setState() has enabled it.
          QTimer::singleShot(0, self, [self] {
            if (self && self->pin_->lineEdit()) self->pin_->lineEdit()->setFocus();
          });
        }
      }(QPointer<AppLockScreen>(this), &service_, pinText_->text()),
      kAppLockScreenTag, QStringLiteral("unlock"));
}

void AppLockScreen::forgotNow() {
  if (state_.busy) return;
  // Busy stays set: the screen goes away with the sign-out.
  State busy = state_;
  busy.busy = true;
  setState(busy);
  startDetached(service_.signOut(), kAppLockScreenTag, QStringLiteral("sign-out for a forgotten PIN"));
}

}  // namespace qiv
