/*
 * Asks for one to three PINs depending on the mode, checks them and hands back a single answer.
 * submit() validates the fields; choose then closes at once, while the other modes go through
 * proveAndClose(), which waits for the service to confirm the current PIN. answer_ is set just
 * before accept(), so it stays empty on every other way of closing. askPin() wraps this for
 * callers: it opens the dialog, waits for its end, reads the answer and disposes of the dialog.
 */
#include "presentation/features/app_lock/pin_dialog.h"

#include "core/security/pin_hasher.h"
#include "core/utils/app_date.h"
#include "core/utils/detached_task.h"
#include "core/utils/digits.h"
#include "core/utils/text_helpers.h"
#include "data/app_lock/app_lock_service.h"
#include "presentation/features/app_lock/pin_field.h"
#include "uikit/components/dialog_end.h"
#include "uikit/components/dialog_look.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/fields/app_text_field.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace qiv {

namespace {

QString localNumber(bool fa, int n) { return fa ? faDigits(QString::number(n)) : QString::number(n); }

// The wrong-PIN line under the current field, with what is left of the lock
// screen's limit: the dialog's tries count toward it.
QString wrongPinLine(bool fa, int triesLeft) {
  if (fa)
    return QStringLiteral(
               "این پین شما نیست. %1 بار دیگر می‌توانید امتحان کنید؛ پس از آن از حساب خارج می‌شوید.")
        .arg(localNumber(true, triesLeft));
  // A single remaining try has its own sentence; 3 gives "3 tries left".
  if (triesLeft == 1) return QStringLiteral("That isn't your PIN. One more wrong PIN logs you out.");
  return QStringLiteral("That isn't your PIN. %1 tries left before you are logged out.")
      .arg(localNumber(false, triesLeft));
}

}  // namespace

// The numbers are only text here. The limits are applied by pinProblem() and by the field's
// maxLength of 8, so a change to the range has to reach all of them.
QString PinDialog::ruleText(bool fa) {
  return fa ? localNumber(true, 4) + QStringLiteral(" تا ") + localNumber(true, 8) + QStringLiteral(" رقم.")
            : QStringLiteral("4 to 8 digits.");
}

// The mode decides the fields: choose builds new and repeat, turnOff builds current, change builds
// all three. The controllers exist in every mode. Labels start empty and are filled by
// retranslate() at the end.
PinDialog::PinDialog(PinDialogMode mode, AppLockService* service, QWidget* parent)
    : QDialog(parent),
      mode_(mode),
      service_(service),
      fa_(AppDate::isFa(parent ? static_cast<const QObject*>(parent) : this)),
      currentText_(new TextEditingController({}, this)),
      newText_(new TextEditingController({}, this)),
      repeatText_(new TextEditingController({}, this)) {
  setObjectName(QStringLiteral("pinDialog"));
  setModal(true);
  setMinimumWidth(400);
  setLayoutDirection(fa_ ? Qt::RightToLeft : Qt::LeftToRight);
  applyDialogLook(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 20, 24, 20);
  column->setSpacing(12);
  heading_ = new ThemedLabel(QString(), &OrvaneText::title, &OrvaneColors::ink, this);
  heading_->setObjectName(QStringLiteral("pin:title"));
  heading_->setWordWrap(true);
  column->addWidget(heading_);
  if (mode == PinDialogMode::turnOff) {
    line_ = new ThemedLabel(QString(), &OrvaneText::body, &OrvaneColors::inkSoft, this);
    line_->setObjectName(QStringLiteral("pin:line"));
    line_->setWordWrap(true);
    column->addWidget(line_);
  }
  // The checks speak the language the dialog shows when they run.
  const auto submitted = [this](const QString&) { submit(); };
  if (asksCurrent()) {
    AppTextFieldOptions o = pinFieldOptions(QString());
    // Only an empty current PIN is refused here. Whether it is the right one is for the service to
    // say, in proveAndClose().
    o.validator = [this](const QString& pin) -> std::optional<QString> {
      if (pin.isEmpty()) return ruleText(fa_);
      return std::nullopt;
    };
    // The first edit after a wrong PIN removes its message. wrongPin_ limits this to the service's
    // verdict, so a message from the validator is not cleared here.
    o.onChanged = [this](const QString&) {
      if (!wrongPin_) return;
      wrongPin_ = false;
      current_->setErrorText(std::nullopt);
    };
    o.onSubmitted = submitted;
    current_ = new AppTextField(currentText_, std::move(o), this);
    current_->setObjectName(QStringLiteral("pin:current"));
    column->addWidget(current_);
  }
  if (asksNew()) {
    if (mode == PinDialogMode::change) column->addSpacing(8);
    AppTextFieldOptions o = pinFieldOptions(QString());
    o.validator = [this](const QString& pin) -> std::optional<QString> {
      if (pinProblem(pin)) return ruleText(fa_);
      return std::nullopt;
    };
    o.onSubmitted = submitted;
    new_ = new AppTextField(newText_, std::move(o), this);
    new_->setObjectName(QStringLiteral("pin:new"));
    column->addWidget(new_);
    AppTextFieldOptions r = pinFieldOptions(QString());
    // Compares with the new PIN as it stands when the check runs: 1234 and 1243 are refused.
    r.validator = [this](const QString& pin) -> std::optional<QString> {
      if (pin != text(newText_)) return pick(fa_, u"The two PINs are different.", u"دو پین یکی نیستند.");
      return std::nullopt;
    };
    r.onSubmitted = submitted;
    repeat_ = new AppTextField(repeatText_, std::move(r), this);
    repeat_->setObjectName(QStringLiteral("pin:repeat"));
    column->addWidget(repeat_);
    rule_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted, this);
    rule_->setObjectName(QStringLiteral("pin:rule"));
    column->addWidget(rule_);
  }
  column->addStretch(1);
  auto* actions = new QHBoxLayout;
  actions->setSpacing(8);
  actions->addStretch(1);
  cancel_ = new OrvaneButton(
      OrvaneButton::Variant::text, QString(), [this] { reject(); }, std::nullopt, this);
  cancel_->setObjectName(QStringLiteral("pin:cancel"));
  ok_ = new OrvaneButton(
      OrvaneButton::Variant::filled, QString(), [this] { submit(); }, std::nullopt, this);
  ok_->setObjectName(QStringLiteral("pin:ok"));
  actions->addWidget(cancel_);
  actions->addWidget(ok_);
  column->addLayout(actions);
  retranslate();
}

void PinDialog::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  // A change event can arrive while the constructor is still running. ok_ is the last widget
  // built, so once it is set retranslate() can use all the others.
  if (ok_ && (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange)) {
    fa_ = AppDate::isFa(this);
    setLayoutDirection(fa_ ? Qt::RightToLeft : Qt::LeftToRight);
    retranslate();
  }
}

void PinDialog::retranslate() {
  const QString title = mode_ == PinDialogMode::turnOff
                            ? pick(fa_, u"Turn the screen lock off?", u"قفل صفحه خاموش شود؟")
                        : mode_ == PinDialogMode::change ? pick(fa_, u"Change PIN", u"تغییر پین")
                                                         : pick(fa_, u"Choose a PIN", u"یک پین انتخاب کنید");
  setWindowTitle(title);
  heading_->setText(title);
  if (line_) line_->setText(pick(fa_, u"Enter your PIN to turn it off.", u"برای خاموش کردن، پین خود را وارد کنید."));
  if (current_) current_->setLabel(pick(fa_, u"Current PIN", u"پین فعلی"));
  if (new_)
    new_->setLabel(mode_ == PinDialogMode::change ? pick(fa_, u"New PIN", u"پین تازه") : pick(fa_, u"PIN", u"پین"));
  if (repeat_) repeat_->setLabel(pick(fa_, u"Repeat the PIN", u"تکرار پین"));
  if (rule_) rule_->setText(ruleText(fa_));
  cancel_->setText(pick(fa_, u"Cancel", u"انصراف"));
  ok_->setText(mode_ == PinDialogMode::turnOff ? pick(fa_, u"Turn off", u"خاموش کن") : pick(fa_, u"Save", u"ذخیره"));
}

QString PinDialog::text(const TextEditingController* controller) const { return controller->text(); }

// Focus goes to the current PIN where it is asked for, otherwise to the new one. It waits for the
// event loop so that showing is finished; with `this` as context the timer is dropped if the
// dialog is destroyed first, so `first` cannot dangle.
void PinDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  AppTextField* first = current_ ? current_ : new_;
  QTimer::singleShot(0, this, [first] {
    if (first && first->lineEdit()) first->lineEdit()->setFocus();
  });
}

// Only the buttons are disabled. Enter in a field still reaches submit(), which is why that tests
// checking_ itself.
void PinDialog::setChecking(bool checking) {
  checking_ = checking;
  cancel_->setEnabled(!checking);
  ok_->setEnabled(!checking);
}

void PinDialog::submit() {
  if (checking_) return;
  // Every field shows its message, not only the first that fails.
  bool valid = true;
  // validate() stands left of && so that an earlier failure cannot short-circuit it. Null entries
  // are fields this mode does not have.
  for (AppTextField* field : {current_, new_, repeat_})
    if (field) valid = field->validate() && valid;
  if (!valid) return;
  // There is no current PIN to prove, so the new one is the answer straight away.
  if (mode_ == PinDialogMode::choose) {
    answer_ = text(newText_);
    accept();
    return;
  }
  startDetached(proveAndClose(), QStringLiteral("AppLock"), QStringLiteral("prove the current PIN"));
}

QCoro::Task<> PinDialog::proveAndClose() {
  QPointer<PinDialog> self(this);
  setChecking(true);
  // Copied before the wait, so turnOff answers with the very PIN that was proved.
  const QString pin = text(currentText_);
  // Without a service this result stands: the PIN counts as wrong, with the full number of tries
  // left.
  UnlockResult result = UnlockResult::wrongPin(AppLockService::kMaxWrongPins);
  if (service_) result = co_await service_->confirmPin(pin);
  // The dialog can be closed and deleted while the service is checking.
  if (!self) co_return;
  setChecking(false);
  switch (result.kind) {
    // The answer must be in place before accept(), because closing ends the wait in askPin(),
    // which then reads it.
    case UnlockResult::Kind::unlocked:
      answer_ = mode_ == PinDialogMode::turnOff ? pin : text(newText_);
      accept();
      co_return;
    case UnlockResult::Kind::lockedOut:
      // The last wrong PIN signed the user out: nothing is changed.
      reject();
      co_return;
    case UnlockResult::Kind::wrongPin:
      // The dialog stays open for another try. current_ is never null here, since choose does not
      // come this way.
      wrongPin_ = true;
      current_->setErrorText(wrongPinLine(fa_, result.triesLeft));
      if (current_->lineEdit()) current_->lineEdit()->setFocus();
      co_return;
  }
}

QCoro::Task<std::optional<QString>> askPin(QWidget* parent, PinDialogMode mode, AppLockService* service) {
  QPointer<PinDialog> dialog = new PinDialog(mode, service, parent);
  // The dialog must survive its own closing so that the answer can still be read; it is deleted
  // below instead.
  dialog->setAttribute(Qt::WA_DeleteOnClose, false);
  dialog->open();
  co_await dialogEnd(dialog);
  // Null when the dialog was destroyed during the wait, for example along with its parent.
  if (!dialog) co_return std::nullopt;
  std::optional<QString> answer = dialog->answer();
  // Deletion is left to the event loop, since a call of the dialog's own may still be on the
  // stack.
  dialog->deleteLater();
  co_return answer;
}

}  // namespace qiv
