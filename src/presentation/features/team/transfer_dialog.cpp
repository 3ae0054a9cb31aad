/*
 * Asks for a password and runs the transfer callback with it as a coroutine, keeping the dialog
 * open until that ends. Enter and the transfer button both lead to submit(), which starts
 * submitNow(), and setBusy() locks the inputs meanwhile. Success accepts the dialog. A failure
 * leaves a code in failure_, from which retranslate() can build the sentence again in another
 * language.
 */
#include "presentation/features/team/transfer_dialog.h"

#include "core/utils/app_date.h"
#include "core/utils/detached_task.h"
#include "core/utils/text_helpers.h"
#include "domain/team/member_admin_exception.h"
#include "presentation/features/auth/password_field.h"
#include "presentation/features/team/team_confirm_dialog.h"
#include "presentation/features/team/team_rules.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/fields/text_editing_controller.h"
#include "uikit/icons/app_icon.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace qiv {

TransferDialog::TransferDialog(const QString& label, Transfer transfer, QWidget* parent)
    : QDialog(parent), transferAction_(std::move(transfer)) {
  // Title, body and button texts start empty; retranslate() fills them once the widgets exist.
  TeamDialogFrame frame = makeTeamDialogFrame(this, QString());
  title_ = frame.title;
  title_->setObjectName(QStringLiteral("transfer:title"));
  name_ = isolatedText(label);
  body_ = teamParagraph(this, QString());
  body_->setObjectName(QStringLiteral("transfer:body"));
  frame.body->addWidget(body_);
  text_ = new TextEditingController(QString(), this);
  toggle_ = new PasswordToggle(this);
  AppTextFieldOptions o;
  o.prefixIcon = appIcon(AppIconKind::lockOutline, QColor(120, 120, 120));
  // An edit drops the refusal's code along with its sentence, so a later language switch does not
  // bring it back. The handler uses error_ and transfer_, which are made further down, so the text
  // must not change before they exist.
  o.onChanged = [this](const QString&) {
    failure_.reset();
    error_->clear();
    error_->hide();
    refreshButton();
  };
  o.onSubmitted = [this](const QString&) { submit(); };
  password_ = toggle_->field(text_, std::move(o), true, this);
  password_->setObjectName(QStringLiteral("transfer:password"));
  frame.body->addWidget(password_);
  error_ = teamParagraph(this, QString(), true);
  error_->setObjectName(QStringLiteral("transfer:error"));
  error_->hide();
  frame.body->addWidget(error_);
  cancel_ = new OrvaneButton(
      OrvaneButton::Variant::text, QString(), [this] { reject(); }, std::nullopt, this);
  cancel_->setObjectName(QStringLiteral("team:cancel"));
  transfer_ = new PrimaryButton(QString(), {}, std::nullopt, false, this);
  transfer_->setObjectName(QStringLiteral("team:confirm"));
  frame.actions->addWidget(cancel_);
  frame.actions->addWidget(transfer_);
  retranslate();
  refreshButton();
  if (QWidget* editor = password_->editor()) editor->setFocus();
}

// transfer_ is the last widget the constructor makes, so once it is set everything retranslate()
// touches exists.
void TransferDialog::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  // The dialog takes its parent's language before its parts are made.
  if (transfer_ && (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange)) retranslate();
}

void TransferDialog::retranslate() {
  const bool fa = AppDate::isFa(this);
  const QString& name = name_;
  setWindowTitle(fa ? QStringLiteral("انتقال مالکیت") : QStringLiteral("Transfer ownership"));
  title_->setText(windowTitle());
  body_->setText(
      fa ? QStringLiteral("با این کار ") + name +
               QStringLiteral(" مالک مطب می\u200cشود. شما نقش فعلی\u200cتان را نگه می\u200cدارید، اما اختیارات "
                              "ویژهٔ مالک بر تیم، تنظیمات، دستگاه\u200cها و گزارش\u200cها را از دست می\u200cدهید، "
                              "جز آنچه نقش خودتان اجازه می\u200cدهد. برای تأیید، گذرواژهٔ خود را وارد کنید.")
         : QStringLiteral("This makes ") + name +
               QStringLiteral(" the clinic's owner. You keep your current role but lose the owner's extra rights over "
                              "the team, settings, devices and reports, except what that role itself allows. Confirm "
                              "with your password."));
  password_->setLabel(fa ? QStringLiteral("گذرواژهٔ شما") : QStringLiteral("Your password"));
  cancel_->setText(teamCancelLabel(fa));
  transfer_->setText(fa ? QStringLiteral("انتقال") : QStringLiteral("Transfer"));
  if (failure_) error_->setText(teamErrorMessage(*failure_, fa));
  // Sentences differ in length between languages, so an open dialog is fitted again.
  if (isVisible()) adjustSize();
}

// isHidden() reports the label's own hide(), so the answer is right even while the dialog itself
// is not on screen.
QString TransferDialog::shownError() const { return error_->isHidden() ? QString() : error_->text(); }

// Cancel, Escape and the window's close button all come through here, so one check covers them;
// accept() does not pass this way.
void TransferDialog::reject() {
  // While the server checks the password the dialog stays.
  if (!busy_) QDialog::reject();
}

void TransferDialog::refreshButton() {
  const bool ready = !busy_ && !text_->text().isEmpty();
  transfer_->setAction(ready ? std::function<void()>([this] { submit(); }) : std::function<void()>());
}

// busy_ is set first because refreshButton() reads it to decide whether the button gets an action.
void TransferDialog::setBusy(bool busy) {
  busy_ = busy;
  transfer_->setBusy(busy);
  cancel_->setEnabled(!busy);
  password_->setEnabled(!busy);
  refreshButton();
}

void TransferDialog::submit() {
  // The password is sent as typed, spaces and all.
  const QString password = text_->text();
  // Enter arrives here without passing the button's readiness test, so both conditions are checked
  // again. A password of three spaces passes, since only the length counts.
  if (password.isEmpty() || busy_) return;
  startDetached(submitNow(password), QStringLiteral("AdminTeam"), QStringLiteral("transfer"));
}

// Takes the password by value, so the coroutine owns its copy while suspended and does not depend
// on the caller's string.
QCoro::Task<> TransferDialog::submitNow(QString password) {
  QPointer<TransferDialog> self(this);
  setBusy(true);
  failure_.reset();
  error_->hide();
  std::optional<QString> failure;
  try {
    co_await transferAction_(password);
  } catch (const MemberAdminException& e) {
    // Kept in a local, since the dialog may be gone by the time the callback fails; members are
    // touched only after the check on self.
    failure = e.code();
  } catch (...) {
    // Read as no known refusal: the generic sentence.
    failure = QStringLiteral("error");
  }
  if (!self) co_return;
  if (!failure) {
    // busy_ stays true on success, so the inputs do not open again while the dialog closes.
    accept();
    co_return;
  }
  // Unlocks the field with its text still in it, so the member can correct it and try again.
  setBusy(false);
  // The code is kept, not the sentence: a language switch says it again in the new language.
  failure_ = failure;
  error_->setText(teamErrorMessage(*failure_, AppDate::isFa(this)));
  error_->show();
}

}  // namespace qiv
