/*
 * Asks before resetting a password, runs the reset and stays open until the outcome is known. The
 * confirm button starts submitNow, which marks the dialog busy, awaits the caller's action and
 * then either stores the password and accepts, or shows an error so the user can try again. busy_
 * is the shared guard: it stops a second submit and blocks reject while the action runs.
 */
#include "presentation/features/team/reset_password_dialog.h"

#include "core/utils/app_date.h"
#include "core/utils/detached_task.h"
#include "core/utils/text_helpers.h"
#include "domain/team/member_admin_exception.h"
#include "presentation/features/team/team_confirm_dialog.h"
#include "presentation/features/team/team_rules.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace qiv {

ResetPasswordDialog::ResetPasswordDialog(const QString& label, Reset reset, QWidget* parent)
    : QDialog(parent), resetAction_(std::move(reset)) {
  // The texts are set once here, in the parent's language, or in the dialog's own when it has no
  // parent.
  const bool fa = AppDate::isFa(parent ? static_cast<QObject*>(parent) : this);
  const QString name = isolatedText(label);
  TeamDialogFrame frame =
      makeTeamDialogFrame(this, fa ? QStringLiteral("گذرواژهٔ ") + name + QStringLiteral(" بازنشانی شود؟")
                                   : QStringLiteral("Reset ") + name + QStringLiteral("'s password?"));
  frame.body->addWidget(teamParagraph(
      this, fa ? QStringLiteral("از همهٔ دستگاه\u200cها خارج می\u200cشود و یک گذرواژهٔ موقت می\u200cگیرد که فقط یک "
                                "بار به شما نشان داده می\u200cشود. هنگام ورود، گذرواژهٔ تازه\u200cای انتخاب "
                                "می\u200cکند.")
               : QStringLiteral("They are signed out on every device and get a temporary password, shown to you "
                                "once. They choose a new password when they sign in.")));
  error_ = teamParagraph(this, QString(), true);
  error_->setObjectName(QStringLiteral("reset:error"));
  error_->hide();
  frame.body->addWidget(error_);
  cancel_ = new OrvaneButton(
      OrvaneButton::Variant::text, teamCancelLabel(fa), [this] { reject(); }, std::nullopt, this);
  cancel_->setObjectName(QStringLiteral("team:cancel"));
  reset_ = new PrimaryButton(
      fa ? QStringLiteral("بازنشانی گذرواژه") : QStringLiteral("Reset password"),
      [this] {
        if (!busy_) startDetached(submitNow(), QStringLiteral("AdminTeam"), QStringLiteral("reset password"));
      },
      std::nullopt, false, this);
  reset_->setObjectName(QStringLiteral("team:confirm"));
  frame.actions->addWidget(cancel_);
  frame.actions->addWidget(reset_);
}

QString ResetPasswordDialog::shownError() const { return error_->isHidden() ? QString() : error_->text(); }

void ResetPasswordDialog::reject() {
  // Escape and the window's close button also end up here, so the dialog cannot vanish in
  // mid-reset and take the new password with it.
  if (!busy_) QDialog::reject();
}

void ResetPasswordDialog::setBusy(bool busy) {
  busy_ = busy;
  reset_->setBusy(busy);
  cancel_->setEnabled(!busy);
}

QCoro::Task<> ResetPasswordDialog::submitNow() {
  // The dialog may be destroyed while the action is awaited. Until self is checked, results go to
  // locals and no member is touched.
  QPointer<ResetPasswordDialog> self(this);
  setBusy(true);
  error_->hide();
  const bool fa = AppDate::isFa(this);
  QString failure;
  QString password;
  try {
    password = co_await resetAction_();
  } catch (const MemberAdminException& e) {
    failure = teamErrorMessage(e.code(), fa);
  } catch (...) {
    failure = teamGenericFailure(fa);
  }
  if (!self) co_return;
  // An empty failure means success, so the error helpers must return a text. password_ is set
  // before accept, so whoever reacts to the closing can read it.
  if (failure.isEmpty()) {
    password_ = password;
    accept();
    co_return;
  }
  setBusy(false);
  error_->setText(failure);
  error_->show();
}

}  // namespace qiv
