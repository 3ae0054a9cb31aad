/*
 * Runs a sign-up in one card that switches between the account form and the SMS code step. Whether
 * pending_ holds a sign-up decides which step rebuild() draws, and refresh() paints errors, busy
 * state and the countdown onto the widgets of the moment. Submitting leads to send(), which may
 * turn to askCode(); a confirmed code goes through verify() and back into send() with a ticket.
 * The coroutines hold a guarded pointer to the form and check it after a wait before touching
 * members. Success ends in finish(), or in the callback alone when the form is already gone.
 */
#include "presentation/features/auth/voze_sign_up_form.h"

#include "core/utils/clock.h"
#include "core/utils/detached_task.h"
#include "domain/auth/voze_sign_up_rules.h"
#include "domain/clinic_setup/invite_code.h"
#include "presentation/features/auth/auth_frame.h"
#include "presentation/features/auth/auth_texts.h"
#include "presentation/features/auth/password_field.h"
#include "presentation/features/auth/resend_countdown.h"
#include "presentation/features/auth/sign_up_draft.h"
#include "presentation/features/onboarding/invite_code_formatter.h"
#include "presentation/features/onboarding/sign_up_progress.h"
#include "uikit/components/app_card.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/fields/app_text_field.h"

#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>

namespace qiv {

// Decides what follows a failed sign-up. A taken username, a used mobile or a spent invite may be
// the trace of this person's own earlier attempt whose answer was lost, so with attempts
// remembered the server is asked first. Example: usernameTaken gives show with no attempts
// remembered, but checkLanded with one.
SignUpFollowUp signUpFollowUpOf(VozeSignUpError kind, bool attemptsRemembered) {
  switch (kind) {
    case VozeSignUpError::usernameTaken:
    case VozeSignUpError::mobileUsed:
    case VozeSignUpError::inviteInvalid: return attemptsRemembered ? SignUpFollowUp::checkLanded : SignUpFollowUp::show;
    case VozeSignUpError::mobileUnverified: return SignUpFollowUp::askCode;
    case VozeSignUpError::connectionFailed: return SignUpFollowUp::checkLanded;
    default: return SignUpFollowUp::show;
  }
}

// Both repositories are held by reference and the draft by bare pointer, so they must outlive the
// form. The text controllers belong to the form and not to the card inside it, which is why typed
// text survives a rebuild.
VozeSignUpForm::VozeSignUpForm(SmsCodeRepository& sms, VozeSignUpRepository& signUps, std::optional<QString> inviteCode,
                               std::function<void(VozeSignUpResult)> onSignedUp, QWidget* parent, SignUpDraft* draft)
    : QWidget(parent),
      sms_(sms),
      signUps_(signUps),
      invite_(std::move(inviteCode)),
      draft_(draft),
      onSignedUp_(std::move(onSignedUp)),
      clinic_(new TextEditingController(QString(), this)),
      name_(new TextEditingController(QString(), this)),
      mobile_(new TextEditingController(QString(), this)),
      username_(new TextEditingController(QString(), this)),
      password_(new TextEditingController(QString(), this)),
      again_(new TextEditingController(QString(), this)),
      code_(new TextEditingController(QString(), this)),
      inviteCode_(new TextEditingController(invite_.value_or(QString()), this)),
      toggle_(new PasswordToggle(this)),
      countdown_(new ResendCountdown(this)) {
  // What was typed on an earlier visit comes back, and what is typed now is kept.
  const QList<std::pair<TextEditingController*, QString SignUpDraft::*>> kept{{clinic_, &SignUpDraft::clinic},
                                                                              {name_, &SignUpDraft::name},
                                                                              {mobile_, &SignUpDraft::mobile},
                                                                              {username_, &SignUpDraft::username}};
  // Without a draft nothing is restored or recorded. An empty part is skipped, and the passwords
  // and the code are left out of the draft altogether.
  for (const auto& [controller, part] : kept) {
    if (!draft_) break;
    if (!(draft_->*part).isEmpty()) controller->setText(draft_->*part);
    connect(controller, &TextEditingController::changed, this,
            [this, controller, part] { draft_->*part = controller->text(); });
  }
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  // The resend button's text and action depend on the seconds left, so each change of the
  // countdown repaints the card.
  connect(countdown_, &ResendCountdown::changed, this, [this] { refresh(); });
  rebuild();
}

AppTextField* VozeSignUpForm::field(const QString& name) const { return fields_.value(name); }
QString VozeSignUpForm::shownError() const { return error_ ? error_->message() : QString(); }

// Replaces the whole card with one for the current step and language. Callers set pending_ and the
// errors first, because the closing refresh() reads them into the new widgets.
void VozeSignUpForm::rebuild() {
  const bool fa = authIsFa(this);
  retireWidget(ui_);
  fields_.clear();
  // These pointed into the card just retired. Each step builds only some of the buttons, and
  // refresh() tells by null which ones are there.
  confirm_ = resend_ = changeNumber_ = submit_ = nullptr;
  auto* body = new QWidget;
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(12);
  // The key serves twice: field() and refresh() look the field up by it, and the object name is
  // built from it, as in signUp:mobile.
  const auto add = [&](const QString& key, AppTextField* f) {
    f->setObjectName(QStringLiteral("signUp:") + key);
    fields_.insert(key, f);
    col->addWidget(f);
  };
  // The language flag is captured by value, since the validator runs long after this function has
  // returned.
  const auto nameRule = [fa](const QString& t) -> std::optional<QString> {
    // A name without a problem becomes -1, which matches neither case, so control drops out of the
    // switch and the name is accepted.
    switch (vozeNameProblem(t).value_or(VozeNameProblem(-1))) {
      case VozeNameProblem::tooShort:
        return pickText(fa, QStringLiteral("Enter at least 2 characters."),
                        QStringLiteral("دست‌کم ۲ نویسه وارد کنید."));
      case VozeNameProblem::tooLong:
        return fa ? QStringLiteral("حداکثر %1 نویسه.").arg(uiDigits(true, QStringLiteral("120")))
                  : QStringLiteral("At most 120 characters.");
    }
    return std::nullopt;
  };
  const QString usernameHelp = pickText(fa, QStringLiteral("3 to 40 characters: a–z, 0–9, dot, dash or underscore."),
                                        QStringLiteral("۳ تا ۴۰ نویسه: حروف a تا z، رقم، نقطه، خط تیره یا زیرخط."));
  auto* progress = new SignUpProgress(pending_ ? SignUpStep::verify : SignUpStep::account, invite_.has_value(),
                                      std::nullopt, QString(), body);
  progress->setObjectName(QStringLiteral("signUp:progress"));
  col->addWidget(progress);
  if (!pending_) {
    if (invite_) {
      // The code from the join page, mendable here: a refused one costs
      // nothing else typed on this form.
      AppTextFieldOptions o;
      o.label = pickText(fa, QStringLiteral("Invite code"), QStringLiteral("کد دعوت"));
      o.hint = QStringLiteral("QIV-XXXX-XXXX");
      o.inputHints = Qt::ImhUppercaseOnly | Qt::ImhNoPredictiveText;
      o.textDirection = Qt::LeftToRight;
      o.formatters = {&InviteCodeFormatter::shared()};
      o.validator = [fa](const QString& t) -> std::optional<QString> {
        if (isWellFormedInviteCode(t)) return std::nullopt;
        // The U+2060 word joiners after the hyphens keep the sample code from being broken across
        // two lines.
        return pickText(fa, QStringLiteral("That isn't a whole invite code. It looks like QIV-\u2060XXXX-\u2060XXXX."),
                        QStringLiteral("این کد دعوت کامل نیست. کد دعوت این شکلی است: QIV-\u2060XXXX-\u2060XXXX"));
      };
      add(QStringLiteral("invite"), new AppTextField(inviteCode_, std::move(o), body));
    }
    if (!invite_) {
      AppTextFieldOptions o;
      o.label = pickText(fa, QStringLiteral("Clinic name"), QStringLiteral("نام مطب"));
      o.validator = nameRule;
      add(QStringLiteral("clinic"), new AppTextField(clinic_, std::move(o), body));
    }
    {
      AppTextFieldOptions o;
      o.label = pickText(fa, QStringLiteral("Your full name"), QStringLiteral("نام و نام خانوادگی"));
      o.validator = nameRule;
      add(QStringLiteral("name"), new AppTextField(name_, std::move(o), body));
    }
    {
      AppTextFieldOptions o;
      o.label = pickText(fa, QStringLiteral("Mobile number"), QStringLiteral("شمارهٔ موبایل"));
      o.hint = vozeMobileHint(fa);
      o.inputHints = Qt::ImhDialableCharactersOnly;
      o.textDirection = Qt::LeftToRight;
      o.formatters = {&LatinDigitsFormatter::shared()};
      o.validator = [fa](const QString& t) -> std::optional<QString> {
        if (normalizeVozeMobile(t)) return std::nullopt;
        return smsCodeErrorText(fa, SmsCodeError::invalidMobile);
      };
      add(QStringLiteral("mobile"), new AppTextField(mobile_, std::move(o), body));
    }
    {
      AppTextFieldOptions o;
      o.label = pickText(fa, QStringLiteral("Username"), QStringLiteral("نام کاربری"));
      o.hint = pickText(fa, QStringLiteral("e.g. "), QStringLiteral("مثلاً ")) + QStringLiteral("drsmile");
      o.helpText = usernameHelp;
      o.inputHints = Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase;
      o.textDirection = Qt::LeftToRight;
      o.validator = [usernameHelp](const QString& t) -> std::optional<QString> {
        if (validVozeUsername(t)) return std::nullopt;
        return usernameHelp;
      };
      add(QStringLiteral("username"), new AppTextField(username_, std::move(o), body));
    }
    // The first guesses at the clinic's desk: the names typed above.
    const auto owner = [this] {
      return VozePasswordOwner{clinic_->text(), name_->text(), username_->text(), mobile_->text()};
    };
    add(QStringLiteral("password"), toggle_->field(password_, newPasswordOptions(fa, owner), true, body));
    add(QStringLiteral("again"),
        toggle_->field(again_, confirmPasswordOptions(fa, password_, [this] { submit(); }), false, body));
    error_ = new AuthErrorRow(body);
    col->addWidget(error_);
    submit_ = new PrimaryButton(
        invite_ ? pickText(fa, QStringLiteral("Create account and join"), QStringLiteral("ساخت حساب و پیوستن"))
                : pickText(fa, QStringLiteral("Create clinic account"), QStringLiteral("ساخت حساب مطب")),
        [this] { submit(); }, std::nullopt, false, body);
    submit_->setObjectName(QStringLiteral("signUp:submit"));
    col->addWidget(wideButton(submit_));
    // The legal line, with its two links.
    const QString linkStyle = QStringLiteral("text-decoration:underline");
    const QString lang = fa ? QStringLiteral("fa") : QStringLiteral("en");
    const QString terms = QStringLiteral("<a style='%1' href='%2'>%3</a>")
                              .arg(linkStyle, vozeLegalUrl(QStringLiteral("terms"), lang),
                                   pickText(fa, QStringLiteral("Terms of use"), QStringLiteral("قوانین و مقررات")));
    const QString privacy =
        QStringLiteral("<a style='%1' href='%2'>%3</a>")
            .arg(linkStyle, vozeLegalUrl(QStringLiteral("privacy"), lang),
                 pickText(fa, QStringLiteral("Privacy policy"), QStringLiteral("سیاست حریم خصوصی")));
    // The control characters 1 and 2 mark where the links go, which lets each language place them
    // where its grammar needs them. They are swapped for the anchors just below, and the label
    // must then be rich text for the links to work.
    QString line = pickText(fa, QStringLiteral("By creating an account you accept the \x01 and the \x02."),
                            QStringLiteral("با ساخت حساب، \x01 و \x02 قیو را می‌پذیرید."));
    line.replace(QChar(1), terms).replace(QChar(2), privacy);
    auto* legal = new ThemedLabel(line, &OrvaneText::small, &OrvaneColors::inkMuted, body);
    legal->setTextFormat(Qt::RichText);
    legal->setWordWrap(true);
    legal->setAlignment(Qt::AlignCenter);
    legal->setOpenExternalLinks(true);
    col->addWidget(legal);
  } else {
    // In the Persian sentence the number is wrapped in U+2066 and U+2069, a left-to-right isolate,
    // so that its digits and any plus sign keep their order inside right-to-left text.
    auto* sent = new ThemedLabel(
        fa ? QStringLiteral("کد ۶ رقمی به %1 فرستاده شد.")
                 .arg(QChar(0x2066) + uiDigits(true, vozeMobileOrTyped(pending_->contactPhone)) + QChar(0x2069))
           : QStringLiteral("We sent a 6-digit code to %1.").arg(vozeMobileOrTyped(pending_->contactPhone)),
        &OrvaneText::body, &OrvaneColors::inkSoft, body);
    sent->setWordWrap(true);
    col->addWidget(sent);
    AppTextFieldOptions o = smsCodeOptions(fa);
    o.onSubmitted = [this](const QString&) { confirmCode(); };
    add(QStringLiteral("code"), new AppTextField(code_, std::move(o), body));
    error_ = new AuthErrorRow(body);
    col->addWidget(error_);
    confirm_ = new PrimaryButton(
        pickText(fa, QStringLiteral("Confirm and create account"), QStringLiteral("تأیید و ساخت حساب")),
        [this] { confirmCode(); }, std::nullopt, false, body);
    confirm_->setObjectName(QStringLiteral("signUp:confirm"));
    col->addWidget(wideButton(confirm_));
    auto* row = new QHBoxLayout;
    // Made without text or action, because refresh() sets both from the countdown. The button
    // beside it likewise gets its action there.
    resend_ = new OrvaneButton(OrvaneButton::Variant::text, QString(), {}, std::nullopt, body);
    resend_->setObjectName(QStringLiteral("signUp:resend"));
    changeNumber_ = new OrvaneButton(OrvaneButton::Variant::text,
                                     pickText(fa, QStringLiteral("Change the number"), QStringLiteral("تغییر شماره")),
                                     {}, std::nullopt, body);
    row->addWidget(resend_);
    row->addStretch(1);
    row->addWidget(changeNumber_);
    col->addLayout(row);
  }
  ui_ = new AppCard(body, {20, 20, 20, 20});
  layout()->addWidget(ui_);
  refresh();
}

// Brings the existing widgets in line with the state without replacing them, so focus and field
// contents stay put. Before the first card exists there is no error row, and the call does
// nothing.
void VozeSignUpForm::refresh() {
  if (!error_) return;
  const bool fa = authIsFa(this);
  // A refused invite code is said at its own field, where it is mended.
  const bool codeRefused = signUpError_ && (*signUpError_ == VozeSignUpError::inviteInvalid ||
                                            *signUpError_ == VozeSignUpError::inviteTooManyAttempts);
  // Null on the code step and on a form opened without an invite. A refused code then has no field
  // of its own, so its message falls through to the shared error row.
  AppTextField* invite = fields_.value(QStringLiteral("invite"));
  if (invite) invite->setErrorText(codeRefused ? std::optional(vozeSignUpErrorText(fa, *signUpError_)) : std::nullopt);
  // An SMS error wins over a sign-up error, and a message already shown at the invite field is not
  // repeated here. Example: inviteInvalid with the field present leaves this row empty, while
  // usernameTaken fills it.
  error_->setMessage(smsError_                                  ? smsCodeErrorText(fa, *smsError_)
                     : signUpError_ && !(codeRefused && invite) ? vozeSignUpErrorText(fa, *signUpError_, refusedFor_)
                                                                : QString());
  if (submit_) submit_->setBusy(busy_);
  if (confirm_) confirm_->setBusy(busy_);
  // While a request runs the action is empty, so the step cannot be left under a coroutine that is
  // about to write to it.
  if (changeNumber_) changeNumber_->setAction(busy_ ? std::function<void()>() : [this] { backToForm(); });
  if (resend_) {
    const int left = countdown_->secondsLeft();
    // With 42 seconds left the button reads "Send again in 42 s" and has no action; at 0 it offers
    // the resend, unless a request is running.
    if (left > 0) {
      resend_->setText(fa ? QStringLiteral("ارسال دوباره تا %1 ثانیهٔ دیگر").arg(uiDigits(true, QString::number(left)))
                          : QStringLiteral("Send again in %1 s").arg(left));
      resend_->setAction({});
    } else {
      resend_->setText(pickText(fa, QStringLiteral("Send the code again"), QStringLiteral("ارسال دوبارهٔ کد")));
      resend_->setAction(busy_ ? std::function<void()>() : [this] {
        // Checked again at the press, since pending_ is dereferenced on the next line. The new
        // request carries no ticket, because a ticket comes only from a confirmed code.
        if (pending_ && !busy_)
          startDetached(askCode(pending_->withTicket(std::nullopt)), QStringLiteral("SignUp"),
                        QStringLiteral("resend"));
      });
    }
    resend_->updateGeometry();
  }
}

// While busy the request is swallowed and nothing changes, so the running call finds the card on
// the step where it began. On the idle account form it returns false and the caller handles the
// request.
bool VozeSignUpForm::holdsBack() {
  if (busy_) return true;
  if (pending_) {
    backToForm();
    return true;
  }
  return false;
}

void VozeSignUpForm::submit() {
  if (busy_ || pending_) return;
  bool ok = true;
  // validate() stands first in the expression so that it runs for every field even after one has
  // failed, and all the errors show at once. With ok in front, the first failure would skip the
  // rest.
  for (AppTextField* f : fields_) ok = f->validate() && ok;
  if (!ok) return;
  VozeSignUp s{.clinicName = invite_ ? QString() : clinic_->text(),
               .displayName = name_->text(),
               .contactPhone = mobile_->text(),
               .username = username_->text(),
               .password = password_->text(),
               .mobileTicket = std::nullopt,
               .inviteCode = invite_};
  // Both codes are compared in their formatted shape, so a mere difference in spelling does not
  // count as a change. A mended code replaces invite_, so sending the same code again does not
  // emit the signal twice.
  if (invite_) {
    const QString code = formatInviteCode(inviteCode_->text());
    if (code != formatInviteCode(*invite_)) {
      invite_ = code;
      Q_EMIT inviteCodeMended(code);
    }
    s.inviteCode = code;
  }
  // A mobile proven earlier in this form need not be proven again when only another field was
  // corrected. The ticket is asked for by number and current time, and may come back empty.
  if (held_) s.mobileTicket = held_->forMobile(s.contactPhone, Clock::now());
  startDetached(send(std::move(s)), QStringLiteral("SignUp"), QStringLiteral("send"));
}

// Keeps sign-ups whose answer was lost, newest last. One with the same normalized username and
// password replaces its earlier entry, and the list stops at three: after A, B, C and D it holds
// B, C and D.
void VozeSignUpForm::remember(const VozeSignUp& s) {
  attempts_.removeIf([&](const VozeSignUp& a) {
    return normalizeVozeUsername(a.username) == normalizeVozeUsername(s.username) && a.password == s.password;
  });
  attempts_.append(s);
  while (attempts_.size() > 3) attempts_.removeFirst();
}

// Sends the sign-up and settles its outcome: finished, a code asked for, a lost attempt recovered,
// or an error shown. The sign-up is taken by value because it is still needed after the waits.
QCoro::Task<> VozeSignUpForm::send(VozeSignUp s) {
  QPointer<VozeSignUpForm> self(this);
  // A made account's codes reach the page even when this card is gone by then.
  const auto onSignedUp = onSignedUp_;
  // Captures the copied callback and not the form, so it can still be called once the form has
  // been destroyed.
  const auto handOver = [onSignedUp](const VozeSignUp& made, const QStringList& codes) {
    if (onSignedUp) onSignedUp(VozeSignUpResult{normalizeVozeUsername(made.username), made.password, codes});
  };
  busy_ = true;
  signUpError_.reset();
  smsError_.reset();
  refresh();
  // An exception of another type leaves this at unknown, which signUpFollowUpOf() maps to simply
  // showing the error.
  VozeSignUpError kind = VozeSignUpError::unknown;
  std::optional<VozePasswordProblem> refusedFor;
  try {
    const QStringList codes = co_await signUps_.signUp(s);
    if (!self) {
      handOver(s, codes);
      co_return;
    }
    finish(s, codes);
    co_return;
  } catch (const VozeSignUpException& e) {
    kind = e.error();
    refusedFor = e.passwordProblem();
  } catch (const std::exception&) {
  }
  if (!self) co_return;
  const SignUpFollowUp follow = signUpFollowUpOf(kind, !attempts_.isEmpty());
  // The server wants the mobile proven, so a ticket held until now is of no use. Dropping it keeps
  // the next submit from offering it again.
  if (follow == SignUpFollowUp::askCode) {
    held_.reset();
    busy_ = false;
    co_await askCode(s.withTicket(std::nullopt));
    co_return;
  }
  if (follow == SignUpFollowUp::checkLanded) {
    // Only a lost connection leaves the result in doubt, so only then is the sign-up remembered.
    // The other errors that lead here check the attempts remembered before.
    if (kind == VozeSignUpError::connectionFailed) remember(s);
    bool told = true;
    // The loop works on a copy, since finish() clears attempts_ while its argument still refers to
    // an element of this list.
    const QList<VozeSignUp> attempts = attempts_;
    // Newest first. Example: the first submit loses its answer and the check fails too; the second
    // submit gets usernameTaken, the remembered attempt is looked up, and if it had landed the
    // person is signed up with its username and password.
    for (auto it = attempts.crbegin(); it != attempts.crend(); ++it) {
      try {
        const auto codes = co_await signUps_.recoverLostSignUp(*it);
        if (!self) {
          if (codes) handOver(*it, *codes);
          co_return;
        }
        if (codes) {
          finish(*it, *codes);
          co_return;
        }
      } catch (const std::exception&) {
        if (!self) co_return;
        told = false;
        break;
      }
    }
    // Only when every remembered attempt was looked up and none had made an account may the form
    // say so. If one check threw, told is false and the message stays connectionFailed, which
    // leaves the question open.
    if (kind == VozeSignUpError::connectionFailed && told) kind = VozeSignUpError::notCreated;
  }
  busy_ = false;
  // A failure after the code step returns to the account form, where the fields can be corrected,
  // and that takes a new card. If the form was already showing, a refresh is enough.
  const bool wasPending = pending_.has_value();
  pending_.reset();
  countdown_->stop();
  signUpError_ = kind;
  refusedFor_ = refusedFor;
  if (wasPending) rebuild();
  else refresh();
}

// Requests a code for the sign-up's mobile and opens the code step. Used both for the first code
// and for a resend, so pending_ may already be set on entry.
QCoro::Task<> VozeSignUpForm::askCode(VozeSignUp s) {
  QPointer<VozeSignUpForm> self(this);
  busy_ = true;
  signUpError_.reset();
  smsError_.reset();
  refresh();
  try {
    co_await sms_.send(SmsCodePurpose::signup, s.contactPhone);
    if (!self) co_return;
    busy_ = false;
    // Set only once the request has succeeded, so a failed first request leaves the person on the
    // account form. The code field is emptied because digits typed earlier belong to a previous
    // code.
    pending_ = s;
    code_->setText(QString());
    rebuild();
    countdown_->start(60);
    co_return;
  } catch (const SmsCodeException& e) {
    if (!self) co_return;
    busy_ = false;
    switch (e.error()) {
      // Asking too soon is not shown as an error: the code step opens anyway, with the countdown
      // set to the server's delay, or to 60 seconds when it gives none. The code typed so far is
      // kept.
      case SmsCodeError::wait:
        pending_ = s;
        rebuild();
        countdown_->start(e.retryAfter().value_or(60));
        co_return;
      // These two concern the number itself, so they become sign-up errors and lead back to the
      // form, where the number can be changed.
      case SmsCodeError::mobileUsed:
      case SmsCodeError::invalidMobile: {
        const bool was = pending_.has_value();
        pending_.reset();
        signUpError_ =
            e.error() == SmsCodeError::mobileUsed ? VozeSignUpError::mobileUsed : VozeSignUpError::invalidMobile;
        if (was) rebuild();
        else refresh();
        co_return;
      }
      // Other SMS errors keep the current step and are painted by the refresh() at the end.
      default: smsError_ = e.error(); break;
    }
  } catch (const std::exception&) {
    if (!self) co_return;
    busy_ = false;
    smsError_ = SmsCodeError::unknown;
  }
  refresh();
}

// Returns quietly when there is nothing to confirm or a request is running, which also covers
// Enter pressed in the code field. Validation comes first so that a malformed code gets its
// message at the field.
void VozeSignUpForm::confirmCode() {
  if (!pending_ || busy_) return;
  AppTextField* f = field(QStringLiteral("code"));
  if (f && !f->validate()) return;
  const auto digits = smsCodeDigits(code_->text());
  if (!digits) return;
  startDetached(verify(*pending_, *digits), QStringLiteral("SignUp"), QStringLiteral("verify"));
}

// Trades the code for a ticket and sends the sign-up again with it. The sign-up is passed by
// value, so resetting pending_ on the way does not touch it.
QCoro::Task<> VozeSignUpForm::verify(VozeSignUp pending, QString code) {
  QPointer<VozeSignUpForm> self(this);
  busy_ = true;
  signUpError_.reset();
  smsError_.reset();
  refresh();
  QString ticket;
  try {
    ticket = co_await sms_.verifySignUp(pending.contactPhone, code);
  } catch (const SmsCodeException& e) {
    if (!self) co_return;
    busy_ = false;
    // The server tells a number is taken only to the holder of its code:
    // back to the form, where the mobile is changed or the person signs in.
    if (e.error() == SmsCodeError::mobileUsed) {
      countdown_->stop();
      pending_.reset();
      signUpError_ = VozeSignUpError::mobileUsed;
      rebuild();
      co_return;
    }
    smsError_ = e.error();
    refresh();
    co_return;
  } catch (const std::exception&) {
    if (!self) co_return;
    busy_ = false;
    smsError_ = SmsCodeError::unknown;
    refresh();
    co_return;
  }
  if (!self) co_return;
  // Kept before the sign-up goes out, so that a refusal for some other reason, such as a taken
  // username, still leaves the ticket for the next submit. busy_ stays true across the handover to
  // send().
  held_ = HeldMobileTicket{vozeMobileOrTyped(pending.contactPhone), ticket, Clock::now()};
  co_await send(pending.withTicket(ticket));
}

// Clears the state of the attempt before reporting it. The callback comes last, so no member is
// touched after the receiver has taken over, whatever it does with this card.
void VozeSignUpForm::finish(const VozeSignUp& s, const QStringList& codes) {
  if (draft_) draft_->clear();
  attempts_.clear();
  held_.reset();
  countdown_->stop();
  busy_ = false;
  const bool was = pending_.has_value();
  pending_.reset();
  if (was) rebuild();
  else refresh();
  if (onSignedUp_) onSignedUp_(VozeSignUpResult{normalizeVozeUsername(s.username), s.password, codes});
}

// Returns to the account form with the typed text, the held ticket and the remembered attempts
// intact; only the code step and its errors are dropped.
void VozeSignUpForm::backToForm() {
  countdown_->stop();
  pending_.reset();
  signUpError_.reset();
  smsError_.reset();
  rebuild();
}

// Texts are chosen while the card is built, so a change of language needs a new one. The ui_ test
// skips events that arrive before the first card.
void VozeSignUpForm::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LocaleChange && ui_) rebuild();
  QWidget::changeEvent(event);
}

}  // namespace qiv
