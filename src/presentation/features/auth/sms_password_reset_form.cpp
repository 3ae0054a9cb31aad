/*
 * Resets a forgotten password with a code sent by SMS, in one widget that moves through stages:
 * number, then code and new password, then done. Flags hold the stage; rebuild() creates the
 * widgets for it and refresh() updates errors, busy states and the resend button in place. Sending
 * and resetting run as detached coroutines that set the flags and call one of the two. The text
 * controllers belong to the form and not to the rebuilt part, so typed text survives a change of
 * stage. On success the callback receives the username, if known, and the new password.
 */
#include "presentation/features/auth/sms_password_reset_form.h"

#include "core/utils/detached_task.h"
#include "domain/auth/voze_sign_up_rules.h"
#include "presentation/features/auth/auth_frame.h"
#include "presentation/features/auth/auth_texts.h"
#include "presentation/features/auth/password_field.h"
#include "presentation/features/auth/resend_countdown.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/spinner.h"
#include "uikit/components/themed_label.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/icons/themed_icon.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

namespace qiv {

SmsPasswordResetForm::SmsPasswordResetForm(SmsCodeRepository& sms, OnDone onDone, QWidget* parent)
    : QWidget(parent),
      sms_(sms),
      onDone_(std::move(onDone)),
      mobile_(new TextEditingController(QString(), this)),
      code_(new TextEditingController(QString(), this)),
      username_(new TextEditingController(QString(), this)),
      password_(new TextEditingController(QString(), this)),
      again_(new TextEditingController(QString(), this)),
      toggle_(new PasswordToggle(this)),
      countdown_(new ResendCountdown(this)) {
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  // Each change of the countdown repaints the resend button through refresh().
  connect(countdown_, &ResendCountdown::changed, this, [this] { refresh(); });
  rebuild();
}

QString SmsPasswordResetForm::shownError() const { return errorRow_ ? errorRow_->message() : QString(); }

// Matters in the done stage, the one stage that has a progress bar to show.
void SmsPasswordResetForm::setSigningIn(bool signingIn) {
  signingIn_ = signingIn;
  refresh();
}

// Replaces the whole content to match done_, codeSent_ and usernameAsked_. Each stage ends with
// refresh(), because the new widgets start without the current error and busy state.
void SmsPasswordResetForm::rebuild() {
  const bool fa = authIsFa(this);
  retireWidget(ui_);
  // These pointers belong to the content just retired. They must be cleared, as refresh() and
  // shownError() take a non-null pointer to mean that the widget exists in this stage.
  fields_.clear();
  errorRow_ = nullptr;
  send_ = reset_ = resend_ = changeNumber_ = nullptr;
  progress_ = nullptr;
  ui_ = new QWidget;
  layout()->addWidget(ui_);
  auto* col = new QVBoxLayout(ui_);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(12);
  // The key serves twice: as the end of the object name and as the name by which sendCode() and
  // resetNow() look the field up.
  const auto add = [&](const QString& key, AppTextField* f) {
    f->setObjectName(QStringLiteral("smsReset:") + key);
    fields_.insert(key, f);
    col->addWidget(f);
  };
  if (done_) {
    auto* row = new QHBoxLayout;
    row->addWidget(new ThemedIcon(AppIconKind::check, 24, &OrvaneColors::brand, ui_));
    auto* text = new ThemedLabel(pickText(fa, QStringLiteral("Password changed. Sign in with it."),
                                          QStringLiteral("گذرواژه عوض شد. با آن وارد شوید.")),
                                 &OrvaneText::bodyStrong, &OrvaneColors::ink, ui_);
    text->setWordWrap(true);
    row->addWidget(text, 1);
    col->addLayout(row);
    auto* bar = new QProgressBar(ui_);
    // A range of 0 to 0 makes Qt show a moving busy bar instead of a percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setMaximumHeight(4);
    progress_ = bar;
    col->addWidget(bar);
    refresh();
    return;
  }
  {
    AppTextFieldOptions o;
    o.label = pickText(fa, QStringLiteral("Mobile number on your account"), QStringLiteral("شمارهٔ موبایل حسابتان"));
    o.hint = vozeMobileHint(fa);
    o.inputHints = Qt::ImhDialableCharactersOnly;
    o.textDirection = Qt::LeftToRight;
    o.formatters = {&LatinDigitsFormatter::shared()};
    // The number is locked once a code has been sent, so the code and the number submitted with it
    // belong together. "Change the number" unlocks it.
    o.enabled = !codeSent_;
    o.validator = [fa](const QString& t) -> std::optional<QString> {
      if (normalizeVozeMobile(t)) return std::nullopt;
      return smsCodeErrorText(fa, SmsCodeError::invalidMobile);
    };
    o.onSubmitted = [this](const QString&) { sendCode(); };
    add(QStringLiteral("mobile"), new AppTextField(mobile_, std::move(o), ui_));
  }
  if (!codeSent_) {
    errorRow_ = new AuthErrorRow(ui_);
    col->addWidget(errorRow_);
    send_ = new PrimaryButton(
        pickText(fa, QStringLiteral("Send code"), QStringLiteral("ارسال کد")), [this] { sendCode(); }, std::nullopt,
        false, ui_);
    send_->setObjectName(QStringLiteral("smsReset:send"));
    col->addWidget(wideButton(send_));
    refresh();
    return;
  }
  const QString mobile = vozeMobileOrTyped(mobile_->text());
  // The sentence is conditional and does not tell whether the number has an account. The Persian
  // text isolates the number so that it keeps its left-to-right order.
  auto* sent = new ThemedLabel(fa ? QStringLiteral("اگر %1 شمارهٔ حسابی باشد، کد برایش فرستاده شد.")
                                        .arg(QChar(0x2066) + uiDigits(true, mobile) + QChar(0x2069))
                                  : QStringLiteral("If %1 belongs to an account, a code is on its way.").arg(mobile),
                               &OrvaneText::small, &OrvaneColors::inkMuted, ui_);
  sent->setWordWrap(true);
  col->addWidget(sent);
  add(QStringLiteral("code"), new AppTextField(code_, smsCodeOptions(fa), ui_));
  // The username is asked for after the service has answered that it needs one, not from the
  // start.
  if (usernameAsked_) {
    AppTextFieldOptions o;
    o.label = pickText(fa, QStringLiteral("Username"), QStringLiteral("نام کاربری"));
    o.textDirection = Qt::LeftToRight;
    o.inputHints = Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText;
    o.validator = [fa](const QString& t) -> std::optional<QString> {
      if (validVozeUsername(t)) return std::nullopt;
      return vozeSignUpErrorText(fa, VozeSignUpError::invalidUsername);
    };
    add(QStringLiteral("username"), new AppTextField(username_, std::move(o), ui_));
  }
  // A function and not a value, so that the password rules compare with the username and number as
  // they are when the check runs.
  const auto owner = [this] { return VozePasswordOwner{{}, {}, username_->text(), mobile_->text()}; };
  add(QStringLiteral("password"), toggle_->field(password_, newPasswordOptions(fa, owner), true, ui_));
  add(QStringLiteral("again"),
      toggle_->field(again_, confirmPasswordOptions(fa, password_, [this] { resetNow(); }), false, ui_));
  errorRow_ = new AuthErrorRow(ui_);
  col->addWidget(errorRow_);
  reset_ = new PrimaryButton(
      pickText(fa, QStringLiteral("Set the new password"), QStringLiteral("ثبت گذرواژهٔ تازه")), [this] { resetNow(); },
      std::nullopt, false, ui_);
  reset_->setObjectName(QStringLiteral("smsReset:reset"));
  col->addWidget(wideButton(reset_));
  auto* row = new QHBoxLayout;
  // Created without text or action; refresh() sets both from the countdown.
  resend_ = new OrvaneButton(OrvaneButton::Variant::text, QString(), {}, std::nullopt, ui_);
  changeNumber_ = new OrvaneButton(OrvaneButton::Variant::text,
                                   pickText(fa, QStringLiteral("Change the number"), QStringLiteral("تغییر شماره")), {},
                                   std::nullopt, ui_);
  row->addWidget(resend_);
  row->addStretch(1);
  row->addWidget(changeNumber_);
  col->addLayout(row);
  refresh();
}

// Works in every stage by skipping widgets that are absent. It creates nothing, so it can run each
// second without disturbing what is being typed.
void SmsPasswordResetForm::refresh() {
  const bool fa = authIsFa(this);
  if (progress_) progress_->setVisible(signingIn_);
  if (errorRow_) errorRow_->setMessage(error_ ? smsCodeErrorText(fa, *error_, refusedFor_) : QString());
  if (send_) send_->setBusy(busy_);
  if (reset_) reset_->setBusy(busy_);
  // While a request runs the action is empty, so the number cannot be changed under it.
  if (changeNumber_) changeNumber_->setAction(busy_ ? std::function<void()>() : [this] { changeNumber(); });
  if (resend_) {
    const int left = countdown_->secondsLeft();
    // With 42 seconds left the button reads "Send again in 42 s" and does nothing; at 0 it becomes
    // usable, unless a request is running.
    if (left > 0) {
      resend_->setText(fa ? QStringLiteral("ارسال دوباره تا %1 ثانیهٔ دیگر").arg(uiDigits(true, QString::number(left)))
                          : QStringLiteral("Send again in %1 s").arg(left));
      resend_->setAction({});
    } else {
      resend_->setText(pickText(fa, QStringLiteral("Send the code again"), QStringLiteral("ارسال دوبارهٔ کد")));
      resend_->setAction(busy_ ? std::function<void()>() : [this] { sendCode(); });
    }
    resend_->updateGeometry();
  }
}

void SmsPasswordResetForm::sendCode() {
  if (busy_) return;
  // Checked for the first send alone. A resend uses the locked number that has already passed.
  if (AppTextField* f = field(QStringLiteral("mobile")); f && !codeSent_ && !f->validate()) return;
  startDetached(sending(mobile_->text()), QStringLiteral("SmsReset"), QStringLiteral("send"));
}

QCoro::Task<> SmsPasswordResetForm::sending(QString mobile) {
  QPointer<SmsPasswordResetForm> self(this);
  busy_ = true;
  error_.reset();
  refresh();
  try {
    co_await sms_.send(SmsCodePurpose::reset, mobile);
    if (!self) co_return;
    busy_ = false;
    // Rebuilding just on the first send keeps the fields as they are on a resend. No refresh() is
    // needed on this path, because start() always emits changed, which triggers it.
    const bool was = codeSent_;
    codeSent_ = true;
    if (!was) rebuild();
    countdown_->start(60);
  } catch (const SmsCodeException& e) {
    if (!self) co_return;
    busy_ = false;
    error_ = e.error();
    refusedFor_ = e.passwordProblem();
    // A refusal for asking too soon still opens the code stage, so a code received earlier can be
    // used. The countdown takes the service's waiting time, or 60 seconds if it gives none.
    if (e.error() == SmsCodeError::wait) {
      const bool was = codeSent_;
      codeSent_ = true;
      if (!was) rebuild();
      countdown_->start(e.retryAfter().value_or(60));
    }
    refresh();
  }
}

void SmsPasswordResetForm::resetNow() {
  if (busy_ || !codeSent_) return;
  bool ok = true;
  for (const QString& key :
       {QStringLiteral("code"), QStringLiteral("username"), QStringLiteral("password"), QStringLiteral("again")})
    if (AppTextField* f = field(key)) ok = f->validate() && ok;
  if (!ok) return;
  const std::optional<QString> username = usernameAsked_ ? std::optional<QString>(username_->text()) : std::nullopt;
  // Falls back to the text as typed if no code can be read from it.
  const QString code = smsCodeDigits(code_->text()).value_or(code_->text());
  startDetached(resetting(code, mobile_->text(), password_->text(), username), QStringLiteral("SmsReset"),
                QStringLiteral("reset"));
}

QCoro::Task<> SmsPasswordResetForm::resetting(QString code, QString mobile, QString password,
                                              std::optional<QString> username) {
  QPointer<SmsPasswordResetForm> self(this);
  busy_ = true;
  error_.reset();
  refresh();
  std::optional<QString> named;
  try {
    named = co_await sms_.resetPassword(code, mobile, password, username);
  } catch (const SmsCodeException& e) {
    if (!self) co_return;
    busy_ = false;
    error_ = e.error();
    refusedFor_ = e.passwordProblem();
    // The first request for a username rebuilds the form with that field added. Later refusals
    // just show the error, and the code and passwords stay filled in either way.
    if ((e.error() == SmsCodeError::usernameNeeded || e.error() == SmsCodeError::usernameWrong) && !usernameAsked_) {
      usernameAsked_ = true;
      rebuild();
    }
    refresh();
    co_return;
  }
  const OnDone onDone = onDone_;
  if (self) {
    countdown_->stop();
    busy_ = false;
    done_ = true;
    rebuild();
  }
  // The name returned by the service comes first. Otherwise a valid typed username is used in its
  // normalized form, and with neither the callback gets no name.
  if (!named && username && validVozeUsername(*username)) named = normalizeVozeUsername(*username);
  // The password is changed: the page hears of it even when this form is gone.
  if (onDone) onDone(named, password);
}

// Goes back to the first stage with the old number still in its field for editing. The code is
// emptied because it was sent for that number.
void SmsPasswordResetForm::changeNumber() {
  countdown_->stop();
  codeSent_ = false;
  usernameAsked_ = false;
  error_.reset();
  code_->setText(QString());
  rebuild();
}

void SmsPasswordResetForm::changeEvent(QEvent* event) {
  // Rebuilding translates every text, and the current error is kept and shown again in the new
  // language. The test of ui_ covers an event that arrives before the first build.
  if (event->type() == QEvent::LocaleChange && ui_) rebuild();
  QWidget::changeEvent(event);
}

}  // namespace qiv
