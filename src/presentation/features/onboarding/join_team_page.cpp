/*
 * Takes an invite code as text and decides whether the person may leave the page with it. The text
 * sits in a controller owned by the page rather than by the field, so rebuild() can replace the
 * whole widget tree on a locale change without losing what was typed. Continue, the field's submit
 * and the sign-in button all end in carryTo(), which either navigates or flags the text and calls
 * refresh(). The error is kept as the flag badCode_ plus the refused text, and refresh() words it
 * anew each time.
 */
#include "presentation/features/onboarding/join_team_page.h"

#include "data/clinic_setup/pending_invite.h"
#include "domain/clinic_setup/invite_code.h"
#include "presentation/features/auth/auth_frame.h"
#include "presentation/features/auth/auth_page_services.h"
#include "presentation/features/auth/auth_texts.h"
#include "presentation/features/onboarding/invite_code_formatter.h"
#include "presentation/features/onboarding/sign_up_progress.h"
#include "uikit/components/app_card.h"
#include "uikit/components/orvane_button.h"
#include "uikit/fields/app_text_field.h"

#include <QEvent>
#include <QVBoxLayout>

namespace qiv {

JoinTeamPage::JoinTeamPage(Preferences* prefs, QWidget* parent)
    : QWidget(parent), prefs_(prefs), code_(new TextEditingController(QString(), this)) {
  if (prefs_)
    if (const auto remembered = PendingInvite::read(*prefs_)) code_->setText(*remembered);
  // The first edit after a refused code takes the error line away.
  connect(code_, &TextEditingController::changed, this, [this] {
    // A field that only hands its text over again (leaving it) is no edit.
    if (!badCode_ || code_->text() == flaggedText_) return;
    badCode_ = false;
    refresh();
  });
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  // Must come after the layout is set, because rebuild() adds the frame through layout().
  rebuild();
}

void JoinTeamPage::rebuild() {
  const bool fa = authIsFa(this);
  // ui_ is still null on the first call. Later calls retire the old tree here, and the member
  // pointers into it are all assigned again below.
  retireWidget(ui_);
  frame_ = new AuthFrame(this);
  ui_ = frame_;
  layout()->addWidget(frame_);
  frame_->showLanguageSwitch();
  frame_->setBackLabel(pickText(fa, QStringLiteral("Back"), QStringLiteral("بازگشت")));
  frame_->setBackAction([this] { authGo(this, QStringLiteral("/welcome")); });
  frame_->setTitle(pickText(fa, QStringLiteral("Join your team"), QStringLiteral("پیوستن به تیم مطب")));
  frame_->setSubtitle(
      fa ? QStringLiteral("کد دعوتی را که مالک مطب برایتان فرستاده وارد کنید. او این کد را در قیو از «") +
               QStringLiteral("تیم") + QStringLiteral("»، سپس «") + QStringLiteral("دعوت همکار") +
               QStringLiteral("» می‌سازد.")
         : QStringLiteral("Enter the invite code your clinic's owner sent you. They make it in Qiv under ") +
               QStringLiteral("Team") + QStringLiteral(", then ") + QStringLiteral("Invite a person") +
               QStringLiteral("."));
  auto* progress = new SignUpProgress(SignUpStep::invite, true);
  progress->setObjectName(QStringLiteral("join:progress"));
  frame_->addContent(progress);

  auto* body = new QWidget;
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(12);
  AppTextFieldOptions o;
  o.label = pickText(fa, QStringLiteral("Invite code"), QStringLiteral("کد دعوت"));
  o.hint = QStringLiteral("QIV-XXXX-XXXX");
  o.inputHints = Qt::ImhUppercaseOnly | Qt::ImhNoPredictiveText;
  o.textDirection = Qt::LeftToRight;
  o.formatters = {&InviteCodeFormatter::shared()};
  o.onSubmitted = [this](const QString&) { carryTo(QStringLiteral("/login?mode=signup&as=invite"), true); };
  field_ = new AppTextField(code_, std::move(o), body);
  field_->setObjectName(QStringLiteral("join:code"));
  col->addWidget(field_);
  error_ = new AuthErrorRow(body);
  col->addWidget(error_);
  continue_ = new PrimaryButton(pickText(fa, QStringLiteral("Continue"), QStringLiteral("ادامه")),
                                [this] { carryTo(QStringLiteral("/login?mode=signup&as=invite"), true); });
  continue_->setObjectName(QStringLiteral("join:continue"));
  col->addWidget(wideButton(continue_));
  frame_->addContent(new AppCard(body, {20, 20, 20, 20}));
  signIn_ = new OrvaneButton(
      OrvaneButton::Variant::text,
      pickText(fa, QStringLiteral("Already have an account? Sign in"), QStringLiteral("حساب دارید؟ وارد شوید")),
      [this] { carryTo(QStringLiteral("/login"), false); });
  signIn_->setObjectName(QStringLiteral("join:signIn"));
  frame_->addFooter(signIn_);
  // The new error row knows nothing of an earlier refusal, so a code flagged before a language
  // change gets its message back here, in the new language.
  refresh();
}

void JoinTeamPage::refresh() {
  const bool fa = authIsFa(this);
  // A word joiner after each hyphen keeps the sample code on one line.
  const QString sample = QStringLiteral("QIV-\u2060XXXX-\u2060XXXX");
  error_->setMessage(!badCode_ ? QString()
                     : fa ? QStringLiteral("این کد دعوت کامل نیست. کد دعوت این شکلی است: ") + sample
                          : QStringLiteral("That isn't a whole invite code. It looks like ") + sample +
                                QStringLiteral("."));
}

QString JoinTeamPage::shownError() const { return error_ ? error_->message() : QString(); }

// With the field blank, sign-in (code not required) goes straight on, while Continue falls through
// to the form check. A half-typed code stops both, so sign-in never drops a code that someone
// began to enter.
void JoinTeamPage::carryTo(const QString& route, bool codeRequired) {
  const QString text = code_->text();
  if (text.trimmed().isEmpty() && !codeRequired) {
    authGo(this, route);
    return;
  }
  if (!isWellFormedInviteCode(text)) {
    badCode_ = true;
    // Kept exactly as typed, untrimmed, because the changed handler compares it with the field's
    // text to tell a real edit from a repeat.
    flaggedText_ = text;
    refresh();
    return;
  }
  // Saved before navigating, so the code is already stored when the next route opens.
  if (prefs_) PendingInvite::save(*prefs_, text);
  authGo(this, route);
}

void JoinTeamPage::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LocaleChange && ui_) rebuild();
  QWidget::changeEvent(event);
}

}  // namespace qiv
