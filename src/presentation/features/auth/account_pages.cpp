/*
 * Builds the pages for a forgotten password, a forced password change, an e-mail code and a device
 * that still holds another clinic's data. A page lays itself out in rebuild, which runs at
 * construction and again when the language changes; typed text sits in controllers owned by the
 * page, so it outlives the widgets. The first three pages send their requests to the shared
 * AuthBloc and learn the outcome from its stateChanged signal, while the device page awaits its
 * retry itself. Painting a state is kept apart from notices and moves to another page, because
 * rebuild paints the current state again and must not repeat those.
 */
#include "presentation/features/auth/account_pages.h"

#include "core/utils/detached_task.h"
#include "data/clinic_setup/pending_invite.h"
#include "data/lifecycle/local_data_owner.h"
#include "data/session/clinic_session.h"
#include "domain/auth/voze_sign_up_rules.h"
#include "domain/entities/clinic_member.h"
#include "presentation/features/auth/auth_frame.h"
#include "presentation/features/auth/auth_texts.h"
#include "presentation/features/auth/password_field.h"
#include "presentation/features/auth/sign_out.h"
#include "presentation/features/auth/sms_password_reset_form.h"
#include "presentation/features/onboarding/sign_up_progress.h"
#include "uikit/components/app_card.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/spinner.h"
#include "uikit/components/themed_label.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/icons/themed_icon.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace qiv {
namespace {

// Builds the validator for a new password. It tests for empty text first, then for length, and
// last for problems that involve the owner's own details. The owner is a function, not a value, so
// it is asked at each validation and sees, for example, the username as it stands at that moment.
std::function<std::optional<QString>(const QString&)> newPasswordRule(bool fa,
                                                                      std::function<VozePasswordOwner()> owner) {
  return [fa, owner = std::move(owner)](const QString& t) -> std::optional<QString> {
    if (t.isEmpty())
      return pickText(fa, QStringLiteral("Please enter a new password"),
                      QStringLiteral("لطفاً یک گذرواژهٔ جدید وارد کنید"));
    if (vozePasswordProblem(t) == VozePasswordProblem::tooShort)
      return fa ? QStringLiteral("گذرواژه باید دست‌کم %1 نویسه باشد")
                      .arg(uiDigits(true, QString::number(kMinPasswordLength)))
                : QStringLiteral("Password must be at least %1 characters").arg(kMinPasswordLength);
    const VozePasswordOwner who = owner();
    // The length was already answered above with its own text, so only the other problems are
    // worded here.
    if (const auto problem = vozePasswordProblem(t, who); problem && problem != VozePasswordProblem::tooShort)
      return newPasswordProblemText(fa, t, who);
    return std::nullopt;
  };
}

AppTextFieldOptions passwordOptions(bool fa, bool confirm) {
  AppTextFieldOptions o;
  o.label = confirm ? pickText(fa, QStringLiteral("Confirm password"), QStringLiteral("تکرار گذرواژه"))
                    : pickText(fa, QStringLiteral("New password"), QStringLiteral("گذرواژهٔ جدید"));
  o.hint = confirm ? pickText(fa, QStringLiteral("Re-enter new password"),
                              QStringLiteral("گذرواژهٔ جدید را دوباره وارد کنید"))
                   : QStringLiteral("••••••••");
  return o;
}

}  // namespace

// Both halves are optional. Without an identity to show, the caption is left out and the button
// says just "Log out", since "Not you?" would refer to nobody. With an empty logOut there is no
// button at all.
QWidget* signedInAs(const QString& email, std::function<void()> logOut, bool fa, OrvaneButton** button) {
  auto* w = new QWidget;
  auto* v = new QVBoxLayout(w);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(2);
  const auto identity = signedInIdentity(email);
  if (identity) {
    auto* caption = new ThemedLabel(pickText(fa, QStringLiteral("Signed in as"), QStringLiteral("وارد شده با حساب")),
                                    &OrvaneText::small, &OrvaneColors::inkMuted, w);
    caption->setAlignment(Qt::AlignCenter);
    v->addWidget(caption);
    auto* who = new ThemedLabel(*identity, &OrvaneText::bodyStrong, &OrvaneColors::ink, w);
    // The name is laid out left to right in a Persian interface as well, so that its characters
    // and signs keep their order.
    who->setLayoutDirection(Qt::LeftToRight);
    who->setAlignment(Qt::AlignCenter);
    v->addWidget(who);
  }
  if (logOut) {
    auto* b =
        new OrvaneButton(OrvaneButton::Variant::text,
                         identity ? pickText(fa, QStringLiteral("Not you? Log out"), QStringLiteral("شما نیستید؟ خروج"))
                                  : pickText(fa, QStringLiteral("Log out"), QStringLiteral("خروج")),
                         std::move(logOut), std::nullopt, w);
    // Outside the fields' tab order: a Tab past the last field, then a Space,
    // must never sign the member out.
    b->setFocusPolicy(Qt::ClickFocus);
    v->addWidget(b, 0, Qt::AlignHCenter);
    // The pointer is written only when a button was made; otherwise the caller's variable keeps
    // the value it had.
    if (button) *button = b;
  }
  return w;
}

// ---- forgot password

ForgotPasswordPage::ForgotPasswordPage(AuthPageServices services, std::optional<QString> initialIdentifier,
                                       QWidget* parent)
    : QWidget(parent),
      s_(services),
      username_(new TextEditingController(QString(), this)),
      code_(new TextEditingController(QString(), this)),
      newPassword_(new TextEditingController(QString(), this)),
      confirm_(new TextEditingController(QString(), this)),
      toggle_(new PasswordToggle(this)) {
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  // Drops an error left by an earlier page. This happens before the connection below, because
  // showState works on the footer and the error row, which do not exist until rebuild has run.
  s_.bloc->clearError();
  // The field asks for a username, so "drsmile" is filled in, while anything with an @ sign is
  // left out and the field starts empty.
  if (initialIdentifier && !initialIdentifier->contains(QLatin1Char('@'))) username_->setText(*initialIdentifier);
  connect(s_.bloc, &AuthBloc::stateChanged, this, [this](const AuthState& state) {
    showState(state);
    react(state);
  });
  rebuild();
}

ForgotPasswordPage::~ForgotPasswordPage() {
  // The next page does not show this one's error; a page taken down after
  // the next one sent its own request leaves that request's answer alone.
  if (s_.bloc && shownErrorSerial_) s_.bloc->clearError(shownErrorSerial_);
}

AppTextField* ForgotPasswordPage::field(const QString& name) const { return fields_.value(name); }
QString ForgotPasswordPage::shownError() const { return error_ ? error_->message() : QString(); }

void ForgotPasswordPage::setViaSms(bool viaSms) {
  // An error belongs to the request made on one side of the switch, so it is cleared before the
  // other side is shown. It is also cleared when the side already shown is chosen again.
  s_.bloc->clearError();
  if (viaSms_ == viaSms) return;
  viaSms_ = viaSms;
  rebuild();
}

void ForgotPasswordPage::rebuild() {
  const bool fa = authIsFa(this);
  // The SMS form outlives a new language: its step and what was typed stay.
  if (smsForm_ && !viaSms_) {
    // Going back to the recovery code ends the SMS attempt: the form is given up, and a later
    // switch to SMS starts with a new one.
    smsForm_->deleteLater();
    smsForm_ = nullptr;
  }
  retireWidget(ui_);
  fields_.clear();
  // The button exists on the recovery code side alone. It is set to null here so that showState
  // does not reach for the one that went with the old frame.
  update_ = nullptr;
  frame_ = new AuthFrame(this);
  frame_->showLanguageSwitch(s_.locale);
  ui_ = frame_;
  layout()->addWidget(frame_);
  frame_->setTitle(
      viaSms_ ? pickText(fa, QStringLiteral("Reset password"), QStringLiteral("بازنشانی گذرواژه"))
              : pickText(fa, QStringLiteral("Reset with a recovery code"), QStringLiteral("بازنشانی با کد بازیابی")));
  frame_->setSubtitle(
      viaSms_
          ? pickText(fa, QStringLiteral("We'll text a code to the mobile on your account; then choose a new password."),
                     QStringLiteral(
                         "کدی به موبایلِ حسابتان پیامک می‌شود؛ سپس گذرواژهٔ "
                         "تازه "
                         "را "
                         "بگذارید."))
          : pickText(fa, QStringLiteral("Enter your username, one of your recovery codes, and a new password."),
                     QStringLiteral("نام کاربری، یکی از کدهای بازیابی و یک گذرواژهٔ جدید را وارد کنید.")));
  frame_->setBackLabel(pickText(fa, QStringLiteral("Back"), QStringLiteral("بازگشت")));
  frame_->setBackAction([this] {
    // Returns to the previous page where there is one; a page opened directly goes to the sign-in
    // page.
    if (!authPop(this)) authGo(this, QStringLiteral("/login"));
  });

  auto* body = new QWidget;
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(12);
  auto* segments = new QHBoxLayout;
  codeSegment_ = new OrvaneButton(
      viaSms_ ? OrvaneButton::Variant::outlined : OrvaneButton::Variant::tonal,
      pickText(fa, QStringLiteral("With a recovery code"), QStringLiteral("با کد بازیابی")),
      [this] { setViaSms(false); }, viaSms_ ? std::nullopt : std::optional(AppIconKind::check), body);
  smsSegment_ = new OrvaneButton(
      viaSms_ ? OrvaneButton::Variant::tonal : OrvaneButton::Variant::outlined,
      pickText(fa, QStringLiteral("With an SMS code"), QStringLiteral("با کد پیامکی")), [this] { setViaSms(true); },
      viaSms_ ? std::optional(AppIconKind::check) : std::nullopt, body);
  segments->addWidget(codeSegment_, 1);
  segments->addWidget(smsSegment_, 1);
  col->addLayout(segments);
  if (viaSms_) {
    if (smsForm_) {
      // Adding the kept form to this layout makes the new card's body its parent, which takes it
      // out of the old frame.
      col->addWidget(smsForm_);
    } else if (s_.sms) {
      smsForm_ = new SmsPasswordResetForm(
          *s_.sms,
          [this, bloc = QPointer<AuthBloc>(s_.bloc), self = QPointer<ForgotPasswordPage>(this)](
              std::optional<QString> username, QString password) {
            // Without a username the password was changed, but there is nobody to sign in with it,
            // so the user is told and sent to the sign-in page. With one, the page signs in at
            // once, and react goes on to the next page when the answer arrives.
            if (!username) {
              if (!self) return;
              showAppNotice(this, pickText(authIsFa(this), QStringLiteral("Password changed. Sign in with it."),
                                           QStringLiteral("گذرواژه عوض شد. با آن وارد شوید.")));
              authGo(this, QStringLiteral("/login"));
              return;
            }
            // The login needs the bloc but not this page, so it is guarded by the bloc's own
            // pointer and still goes out if the page has closed by then.
            if (bloc) bloc->login(*username, password);
          },
          body);
      col->addWidget(smsForm_);
    }
  } else {
    // Registers a field under its key. submitRecoveryCode looks up the four fields by these same
    // keys and uses the result without a check, so a key renamed here must be renamed there too.
    const auto add = [&](const QString& key, AppTextField* f) {
      f->setObjectName(QStringLiteral("forgot:") + key);
      fields_.insert(key, f);
      col->addWidget(f);
    };
    {
      AppTextFieldOptions o;
      o.label = pickText(fa, QStringLiteral("Username"), QStringLiteral("نام کاربری"));
      o.hint = pickText(fa, QStringLiteral("e.g. "), QStringLiteral("مثلاً ")) + QStringLiteral("drsmile");
      o.textDirection = Qt::LeftToRight;
      o.inputHints = Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText;
      o.validator = [fa](const QString& t) -> std::optional<QString> {
        // Text is trimmed before the test, so spaces alone count as empty. This matches
        // submitRecoveryCode, which sends the username and the code trimmed.
        if (t.trimmed().isEmpty())
          return pickText(fa, QStringLiteral("Please enter your username."),
                          QStringLiteral("لطفاً نام کاربری خود را وارد کنید."));
        return std::nullopt;
      };
      add(QStringLiteral("username"), new AppTextField(username_, std::move(o), body));
    }
    {
      AppTextFieldOptions o;
      o.label = pickText(fa, QStringLiteral("Recovery code"), QStringLiteral("کد بازیابی"));
      o.hint = pickText(fa, QStringLiteral("e.g. "), QStringLiteral("مثلاً ")) + QStringLiteral("ABCDE-FGHIJ");
      o.textDirection = Qt::LeftToRight;
      o.formatters = {&LatinDigitsFormatter::shared()};
      o.validator = [fa](const QString& t) -> std::optional<QString> {
        if (t.trimmed().isEmpty())
          return pickText(fa, QStringLiteral("Please enter a recovery code."),
                          QStringLiteral("لطفاً یک کد بازیابی وارد کنید."));
        return std::nullopt;
      };
      add(QStringLiteral("code"), new AppTextField(code_, std::move(o), body));
    }
    {
      AppTextFieldOptions o = passwordOptions(fa, false);
      // Nobody is signed in here, so the username being typed is the one detail about the owner
      // that the password can be held against.
      o.validator = newPasswordRule(fa, [this] { return VozePasswordOwner{{}, {}, username_->text(), {}}; });
      add(QStringLiteral("newPassword"), toggle_->field(newPassword_, std::move(o), true, body));
    }
    {
      AppTextFieldOptions o = passwordOptions(fa, true);
      o.validator = [this, fa](const QString& t) -> std::optional<QString> {
        // Compares with the first password at the time of validation, so a later edit of either
        // field is noticed at the next submit.
        if (t == newPassword_->text()) return std::nullopt;
        return passwordsDifferText(fa);
      };
      // Enter in the last field takes the same path as the button, including its checks.
      o.onSubmitted = [this](const QString&) { submitRecoveryCode(); };
      add(QStringLiteral("confirm"), toggle_->field(confirm_, std::move(o), false, body));
    }
  }
  error_ = new AuthErrorRow(body);
  col->addWidget(error_);
  if (!viaSms_) {
    update_ = new PrimaryButton(
        pickText(fa, QStringLiteral("Update password"), QStringLiteral("به‌روزرسانی گذرواژه")),
        [this] { submitRecoveryCode(); }, std::nullopt, false, body);
    update_->setObjectName(QStringLiteral("forgot:update"));
    col->addWidget(wideButton(update_));
  }
  frame_->addContent(new AppCard(body, {20, 20, 20, 20}));
  // The footer button starts without an action; showState, called at the end, gives it one unless
  // a request is running.
  footer_ = new OrvaneButton(
      OrvaneButton::Variant::text,
      pickText(fa, QStringLiteral("Remembered it? Back to sign in"), QStringLiteral("به یاد آوردید؟ بازگشت به ورود")),
      {}, std::nullopt);
  frame_->addFooter(footer_);
  // The new widgets know nothing of the current state. Painting it here keeps a running request
  // busy and an error visible after a change of language, the error now worded in the new one.
  showState(s_.bloc->state());
}

// Brings the widgets in line with the state and does nothing that may not be repeated, as rebuild
// calls it too. The one thing it stores is the serial of the error shown.
void ForgotPasswordPage::showState(const AuthState& state) {
  const bool loading = state.is(AuthStatus::loading);
  // While a request runs, the way back to the sign-in page is closed by an empty action.
  footer_->setAction(loading ? std::function<void()>() : [this] { authGo(this, QStringLiteral("/login")); });
  if (update_) update_->setBusy(loading);
  if (smsForm_) smsForm_->setSigningIn(loading);
  error_->setMessage(state.is(AuthStatus::error)
                         ? authErrorText(authIsFa(this), state.kind, state.host, state.passwordProblem)
                         : QString());
  // Only an error that appeared on a visible page is remembered. The destructor passes this serial
  // on, so it clears just the error the user has seen here.
  if (state.is(AuthStatus::error) && isVisible()) shownErrorSerial_ = state.serial;
}

// Handles the outcomes that leave the page. It is called for a new state but not from rebuild;
// otherwise a change of language could show the same notice or make the same move a second time.
void ForgotPasswordPage::react(const AuthState& state) {
  switch (state.status) {
    case AuthStatus::passwordResetSuccess: {
      const bool fa = authIsFa(this);
      showAppNotice(
          this,
          pickText(
              fa, QStringLiteral("Password updated! Please sign in with your new password."),
              QStringLiteral(
                  "گذرواژه به‌روزرسانی شد! لطفاً با گذرواژهٔ جدید وارد "
                  "شوید.")),
          std::nullopt, OrvaneThemeX::mc(this).brand);
      authGo(this, QStringLiteral("/login"));
      break;
    }
    case AuthStatus::authenticated: authGo(this, QStringLiteral("/home")); break;
    case AuthStatus::mustChangePassword: authGo(this, QStringLiteral("/change-password")); break;
    default: break;
  }
}

void ForgotPasswordPage::submitRecoveryCode() {
  // The busy check also covers Enter in the last field, which does not go through the button. On
  // the SMS side fields_ is empty, so the lookups below would return null.
  if (s_.bloc->busy() || viaSms_) return;
  bool ok = true;
  // validate stands before ok in the condition, so each field is checked and shows its message.
  // With an empty username and two different passwords, both messages appear at once; the other
  // order would stop at the first.
  for (const QString& key :
       {QStringLiteral("username"), QStringLiteral("code"), QStringLiteral("newPassword"), QStringLiteral("confirm")})
    ok = fields_.value(key)->validate() && ok;
  if (!ok) return;
  // The password is sent exactly as typed, since a space at its start or end may be part of it.
  // The username and the code lose such spaces.
  s_.bloc->recoveryCodeReset(username_->text().trimmed(), code_->text().trimmed(), newPassword_->text());
}

void ForgotPasswordPage::changeEvent(QEvent* event) {
  // A language event can come before the constructor has built anything; ui_ is then still null
  // and there is nothing to replace.
  if (event->type() == QEvent::LocaleChange && ui_) rebuild();
  QWidget::changeEvent(event);
}

// ---- change password

ChangePasswordPage::ChangePasswordPage(AuthPageServices services, QWidget* parent)
    : QWidget(parent),
      s_(services),
      newPassword_(new TextEditingController(QString(), this)),
      confirm_(new TextEditingController(QString(), this)),
      toggle_(new PasswordToggle(this)) {
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  // Going home is decided in this handler and not in showState, so that rebuild can paint a state
  // without leaving the page.
  connect(s_.bloc, &AuthBloc::stateChanged, this, [this](const AuthState& state) {
    showState(state);
    if (state.is(AuthStatus::authenticated)) authGo(this, QStringLiteral("/home"));
  });
  rebuild();
}

AppTextField* ChangePasswordPage::field(const QString& name) const { return fields_.value(name); }
QString ChangePasswordPage::shownError() const { return error_ ? error_->message() : QString(); }

// Replaces the whole frame, so the pointers to its fields, error row and buttons are all set again
// here. The typed passwords are kept, because the controllers belong to the page.
void ChangePasswordPage::rebuild() {
  const bool fa = authIsFa(this);
  retireWidget(ui_);
  fields_.clear();
  auto* frame = new AuthFrame(this);
  frame->showLanguageSwitch(s_.locale);
  ui_ = frame;
  layout()->addWidget(frame);
  frame->setTitle(pickText(fa, QStringLiteral("Set a new password"), QStringLiteral("یک گذرواژهٔ جدید تعیین کنید")));
  frame->setSubtitle(
      pickText(fa, QStringLiteral("Your password was reset by an administrator. Choose a new password to continue."),
               QStringLiteral("مدیر، گذرواژهٔ شما را بازنشانی کرده است. برای ادامه یک گذرواژهٔ جدید انتخاب کنید.")));
  auto* body = new QWidget;
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(12);
  {
    AppTextFieldOptions o = passwordOptions(fa, false);
    // The signed-in member's own: her clinic, her name, her user name and proven mobile.
    o.validator = newPasswordRule(fa, [this] {
      VozePasswordOwner who;
      // The session and the source of the e-mail can each be absent. A detail that is not known
      // stays empty, and the password is judged against the others.
      if (s_.session) {
        who.clinicName = s_.session->clinicName;
        who.personName = s_.session->memberName.value_or(QString());
      }
      if (s_.signedInEmail) who.username = signedInIdentity(s_.signedInEmail()).value_or(QString());
      return who;
    });
    auto* f = toggle_->field(newPassword_, std::move(o), true, body);
    f->setObjectName(QStringLiteral("change:newPassword"));
    fields_.insert(QStringLiteral("newPassword"), f);
    col->addWidget(f);
  }
  {
    AppTextFieldOptions o = passwordOptions(fa, true);
    // Reads the first field's controller when it validates, so it compares with the current text
    // and not with the text at the time of building.
    o.validator = [this, fa](const QString& t) -> std::optional<QString> {
      if (t == newPassword_->text()) return std::nullopt;
      return passwordsDifferText(fa);
    };
    o.onSubmitted = [this](const QString&) { submit(); };
    auto* f = toggle_->field(confirm_, std::move(o), false, body);
    f->setObjectName(QStringLiteral("change:confirm"));
    fields_.insert(QStringLiteral("confirm"), f);
    col->addWidget(f);
  }
  error_ = new AuthErrorRow(body);
  col->addWidget(error_);
  update_ = new PrimaryButton(
      pickText(fa, QStringLiteral("Update password"), QStringLiteral("به‌روزرسانی گذرواژه")),
      [this] { submit(); }, std::nullopt, false, body);
  col->addWidget(wideButton(update_));
  frame->addContent(new AppCard(body, {20, 20, 20, 20}));
  const AuthState& st = s_.bloc->state();
  QString email = st.user && st.user->email ? *st.user->email : QString();
  // The address in the bloc's state comes first; the service's own function is asked only when the
  // state has none. If both are empty, signedInAs decides from the empty text whether there is an
  // identity to show.
  if (email.isEmpty() && s_.signedInEmail) email = s_.signedInEmail();
  // Logging out is the way off this page without choosing a password, as the frame gets no back
  // action. The button's pointer is stored in logOut_ for showState.
  frame->addFooter(signedInAs(
      email,
      [this] { startDetached(logOutFromUi(this, s_), QStringLiteral("ChangePassword"), QStringLiteral("log out")); },
      fa, &logOut_));
  showState(st);
}

void ChangePasswordPage::showState(const AuthState& state) {
  const bool loading = state.is(AuthStatus::loading);
  update_->setBusy(loading);
  // Logging out is blocked while the password change is on its way, so the two requests do not
  // overlap.
  if (logOut_) logOut_->setEnabled(!loading);
  error_->setMessage(state.is(AuthStatus::error)
                         ? authErrorText(authIsFa(this), state.kind, state.host, state.passwordProblem)
                         : QString());
}

void ChangePasswordPage::submit() {
  if (s_.bloc->busy()) return;
  // The two results are taken separately before they are combined. Joining the calls with && would
  // skip the second field after a failure in the first and hide its message.
  const bool a = fields_.value(QStringLiteral("newPassword"))->validate();
  const bool b = fields_.value(QStringLiteral("confirm"))->validate();
  if (!a || !b) return;
  s_.bloc->forcedPasswordChange(newPassword_->text());
}

void ChangePasswordPage::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LocaleChange && ui_) rebuild();
  QWidget::changeEvent(event);
}

// ---- e-mail confirmation

EmailConfirmationPage::EmailConfirmationPage(AuthPageServices services, QString email, QWidget* parent)
    : QWidget(parent), s_(services), email_(std::move(email)), code_(new TextEditingController(QString(), this)) {
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  // Moves and notices are made here, on a new state. rebuild calls showState alone, so a change of
  // language after a resend does not announce the resend again.
  connect(s_.bloc, &AuthBloc::stateChanged, this, [this](const AuthState& state) {
    showState(state);
    if (state.is(AuthStatus::authenticated)) authGo(this, QStringLiteral("/home"));
    if (state.is(AuthStatus::resendCodeSuccess))
      showAppNotice(this,
                    pickText(authIsFa(this), QStringLiteral("Verification code resent successfully!"),
                             QStringLiteral("کد تأیید دوباره ارسال شد!")),
                    std::nullopt, OrvaneThemeX::mc(this).brand);
  });
  rebuild();
}

QString EmailConfirmationPage::shownError() const { return error_ ? error_->message() : QString(); }

// Builds the page around the address given at construction. The code typed so far lives in code_
// and reappears in the new field.
void EmailConfirmationPage::rebuild() {
  const bool fa = authIsFa(this);
  retireWidget(ui_);
  auto* frame = new AuthFrame(this);
  frame->showLanguageSwitch(s_.locale);
  ui_ = frame;
  layout()->addWidget(frame);
  frame->setTitle(pickText(fa, QStringLiteral("Check your email"), QStringLiteral("ایمیل خود را بررسی کنید")));
  frame->setSubtitle(
      pickText(fa, QStringLiteral("We've sent a 6-digit code to"), QStringLiteral("یک کد ۶ رقمی فرستادیم به")));
  frame->setBackLabel(pickText(fa, QStringLiteral("Back"), QStringLiteral("بازگشت")));
  frame->setBackAction([this] { authGo(this, QStringLiteral("/login")); });
  // Whether an invite is held changes what the progress row is given; without a store of
  // preferences the page counts as having none.
  auto* progress = new SignUpProgress(SignUpStep::verify, s_.prefs && PendingInvite::held(*s_.prefs));
  progress->setObjectName(QStringLiteral("emailConfirmation:progress"));
  frame->addContent(progress);
  auto* address = new ThemedLabel(email_, &OrvaneText::bodyStrong, &OrvaneColors::brand);
  address->setAlignment(Qt::AlignCenter);
  address->setLayoutDirection(Qt::LeftToRight);
  frame->addContent(address);
  auto* body = new QWidget;
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(12);
  col->addWidget(
      new ThemedLabel(pickText(fa, QStringLiteral("Enter verification code"), QStringLiteral("کد تأیید را وارد کنید")),
                      &OrvaneText::bodyStrong, &OrvaneColors::ink, body));
  AppTextFieldOptions o;
  o.hint = QStringLiteral("000000");
  o.inputHints = Qt::ImhDigitsOnly;
  o.textDirection = Qt::LeftToRight;
  o.textAlignment = Qt::AlignCenter;
  o.maxLength = 6;
  o.counterBuilder = [](const QWidget*, int, bool, std::optional<int>) -> std::optional<QString> {
    return std::nullopt;
  };
  o.onChanged = [this](const QString& t) {
    // Writes the field back only when the text kept differs from the text typed. Setting it each
    // time would be needless, and a second call with the cleaned text finds nothing left to
    // change.
    const QString digits = AuthBloc::emailCodeDigits(t).left(6);
    if (digits != t) code_->setText(digits);
  };
  o.validator = [fa](const QString& t) -> std::optional<QString> {
    // Counts digits the same way as the handler above, so both agree on what a complete code is:
    // five digits are refused, six are accepted.
    if (AuthBloc::emailCodeDigits(t).size() == 6) return std::nullopt;
    return pickText(fa, QStringLiteral("Enter verification code"), QStringLiteral("کد تأیید را وارد کنید"));
  };
  o.onSubmitted = [this](const QString&) { verify(); };
  codeField_ = new AppTextField(code_, std::move(o), body);
  col->addWidget(codeField_);
  error_ = new AuthErrorRow(body);
  col->addWidget(error_);
  verify_ = new PrimaryButton(
      pickText(fa, QStringLiteral("Verify"), QStringLiteral("تأیید")), [this] { verify(); }, std::nullopt, false, body);
  col->addWidget(wideButton(verify_));
  frame->addContent(new AppCard(body, {20, 20, 20, 20}));
  auto* tip = new ThemedLabel(pickText(fa, QStringLiteral("Don't see it? Check your spam or junk folder."),
                                       QStringLiteral("پیدا نکردید؟ پوشهٔ هرزنامه را هم ببینید.")),
                              &OrvaneText::small, &OrvaneColors::inkMuted);
  tip->setWordWrap(true);
  tip->setAlignment(Qt::AlignCenter);
  frame->addContent(tip);
  // Created without an action; showState supplies it at the end of this method.
  resend_ = new OrvaneButton(OrvaneButton::Variant::text,
                             pickText(fa, QStringLiteral("Resend code"), QStringLiteral("ارسال دوبارهٔ کد")), {},
                             AppIconKind::refresh);
  frame->addFooter(resend_);
  showState(s_.bloc->state());
}

void EmailConfirmationPage::showState(const AuthState& state) {
  const bool loading = state.is(AuthStatus::loading);
  verify_->setBusy(loading);
  // A resend is not possible while another request runs, be it a check of the code or an earlier
  // resend. Afterwards the action uses the page's own address, not anything typed.
  resend_->setAction(loading ? std::function<void()>() : [this] { s_.bloc->resendCode(email_); });
  error_->setMessage(state.is(AuthStatus::error)
                         ? authErrorText(authIsFa(this), state.kind, state.host, state.passwordProblem)
                         : QString());
}

// Reached from the button and from Enter in the field, so both checks stand here: one request at a
// time, and only a complete code is sent.
void EmailConfirmationPage::verify() {
  if (s_.bloc->busy()) return;
  if (!codeField_->validate()) return;
  s_.bloc->verifyEmail(email_, code_->text());
}

void EmailConfirmationPage::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LocaleChange && ui_) rebuild();
  QWidget::changeEvent(event);
}

// ---- device not ready

DeviceNotReadyPage::DeviceNotReadyPage(AuthPageServices services, QString email, QWidget* parent)
    : QWidget(parent), s_(services), email_(std::move(email)) {
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  rebuild();
}

// Lays out the page and leaves its changing parts to refresh. busy_ and stillFailing_ live in the
// page, so a change of language during a retry keeps the button busy.
void DeviceNotReadyPage::rebuild() {
  const bool fa = authIsFa(this);
  retireWidget(ui_);
  auto* frame = new AuthFrame(this);
  frame->showLanguageSwitch(s_.locale);
  ui_ = frame;
  layout()->addWidget(frame);
  frame->setTitle(
      pickText(fa, QStringLiteral("This device could not be prepared"), QStringLiteral("این دستگاه آماده نشد")));
  auto* body = new QWidget;
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(12);
  col->addWidget(new ThemedIcon(AppIconKind::errorOutline, 56, &OrvaneColors::warn, body), 0, Qt::AlignHCenter);
  auto* text = new ThemedLabel(
      pickText(
          fa,
          QStringLiteral("Another clinic's data is still on this device and could not be cleared, so nothing is shown "
                         "until it is. Your own clinic's data is safe on the server."),
          QStringLiteral(
              "داده‌های مطب دیگری هنوز روی این دستگاه است و پاک نشد؛ برای همین تا پاک "
              "نشود "
              "چیزی "
              "نشان "
              "داده نمی‌شود. داده‌های مطب شما روی سرور امن است.")),
      &OrvaneText::body, &OrvaneColors::inkSoft, body);
  text->setWordWrap(true);
  text->setAlignment(Qt::AlignCenter);
  col->addWidget(text);
  // The label is built in any case, and refresh decides whether it is seen. It stays out of sight
  // until a retry has ended without success.
  still_ = new ThemedLabel(
      pickText(
          fa, QStringLiteral("Still could not clear it. Free some storage space on this device, then try again."),
          QStringLiteral(
              "هنوز پاک نشد. کمی فضای ذخیره‌سازی این دستگاه را آزاد کنید و "
              "دوباره "
              "تلاش "
              "کنید.")),
      &OrvaneText::small, &OrvaneColors::warnDeep, body);
  still_->setWordWrap(true);
  still_->setAlignment(Qt::AlignCenter);
  col->addWidget(still_);
  retry_ = new PrimaryButton(
      pickText(fa, QStringLiteral("Retry"), QStringLiteral("تلاش دوباره")),
      [this] { startDetached(retryNow(), QStringLiteral("DeviceNotReady"), QStringLiteral("retry")); },
      AppIconKind::refresh, false, body);
  col->addWidget(wideButton(retry_));
  logOut_ = new SecondaryButton(
      pickText(fa, QStringLiteral("Log out"), QStringLiteral("خروج")),
      [this] { startDetached(logOutNow(this, s_), QStringLiteral("DeviceNotReady"), QStringLiteral("log out")); },
      std::nullopt, body);
  col->addWidget(wideButton(logOut_));
  frame->addContent(new AppCard(body, {20, 20, 20, 20}));
  // The card already holds a logout button, so the footer gets an empty action and shows just who
  // is signed in.
  frame->addFooter(signedInAs(email_, {}, fa));
  refresh();
}

void DeviceNotReadyPage::refresh() {
  still_->setVisible(stillFailing_);
  retry_->setBusy(busy_);
}

// Tries again to prepare the device, then asks the owner of the local data how it went. The result
// of the retry itself is not used: both a normal end and an exception lead to the same question.
QCoro::Task<> DeviceNotReadyPage::retryNow() {
  // A second click during a retry ends here, so two retries of this page do not run side by side.
  if (busy_) co_return;
  QPointer<DeviceNotReadyPage> self(this);
  busy_ = true;
  refresh();
  // Without a retry function the waiting is skipped, and the page simply reads the present outcome
  // again.
  if (s_.retrySession) {
    try {
      co_await s_.retrySession();
    } catch (const std::exception&) {
      // A retry that fails counts as finished; the owner tells the outcome.
    }
  }
  // The page may have been closed during the wait. From here on its members are used, so this
  // check must come first.
  if (!self) co_return;
  // Success has to be shown, not assumed: without an owner or a session to ask, the retry counts
  // as failed and the page stays. Otherwise the owner answers for the clinic of the current
  // session.
  const bool failing = !s_.owner || !s_.session || s_.owner->failedFor(s_.session->clinicId);
  busy_ = false;
  stillFailing_ = failing;
  refresh();
  // Leaves only after the state is settled and painted, and only when the data of this clinic is
  // no longer reported as failed.
  if (!failing) authGo(this, QStringLiteral("/home"));
}

void DeviceNotReadyPage::changeEvent(QEvent* event) {
  // Only a page that has been built is laid out again; refresh, called at its end, restores the
  // busy button and the message.
  if (event->type() == QEvent::LocaleChange && ui_) rebuild();
  QWidget::changeEvent(event);
}

}  // namespace qiv
