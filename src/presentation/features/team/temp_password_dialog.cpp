/*
 * Lays a password out in the frame the team dialogs are built on, above a note naming the member,
 * with one button that copies it and one that closes. The label widget holds the text, and both
 * the copy handler and shownPassword() read it back from there. The dialog ends through accept(),
 * which Done calls, because reject() does nothing.
 */
#include "presentation/features/team/temp_password_dialog.h"

#include "core/utils/app_date.h"
#include "core/utils/text_helpers.h"
#include "presentation/features/team/team_confirm_dialog.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/feedback/secret_clipboard.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace qiv {

TempPasswordDialog::TempPasswordDialog(const QString& label, const QString& password, QWidget* parent)
    : QDialog(parent) {
  // Read once: the texts below and the copy notice keep this language for as long as the dialog is
  // open.
  const bool fa = AppDate::isFa(parent ? static_cast<QObject*>(parent) : this);
  TeamDialogFrame frame =
      makeTeamDialogFrame(this, fa ? QStringLiteral("گذرواژهٔ موقت") : QStringLiteral("Temporary password"));
  password_ = new QLabel(password, this);
  password_->setObjectName(QStringLiteral("tempPassword"));
  // Without this QLabel guesses the format, and a password holding something like <b> could be
  // drawn as markup.
  password_->setTextFormat(Qt::PlainText);
  // Keeps leading and trailing signs in their typed places when the interface runs right to left.
  password_->setLayoutDirection(Qt::LeftToRight);
  password_->setAlignment(Qt::AlignCenter);
  password_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  password_->setMargin(12);
  // Font and colours are looked up inside the callback, so running it again restyles the label for
  // the theme then in force.
  watchTheme(password_, [l = password_] {
    const auto colors = OrvaneThemeX::mc(l);
    l->setFont(OrvaneThemeX::font(l, &OrvaneText::mono));
    l->setStyleSheet(QStringLiteral("QLabel{background:%1;color:%2;border-radius:12px;}")
                         .arg(colors.surfaceSunken.name(), colors.ink.name()));
  });
  frame.body->addWidget(password_);
  const QString name = isolatedText(label);
  auto* note = teamParagraph(
      this,
      fa ? QStringLiteral("این را حضوری به ") + name +
               QStringLiteral(" بدهید. فقط همین یک بار نمایش داده می\u200cشود و هنگام ورود، گذرواژهٔ تازه\u200cای "
                              "انتخاب می\u200cکند.")
         : QStringLiteral("Give this to ") + name +
               QStringLiteral(" in person. It is shown only once; they choose a new password when they sign in."));
  note->setAlignment(Qt::AlignCenter);
  frame.body->addWidget(note);
  copy_ = new OrvaneButton(
      OrvaneButton::Variant::text, fa ? QStringLiteral("کپی") : QStringLiteral("Copy"),
      [this, fa] {
        copySecretToClipboard(password_->text());
        showAppNotice(this, fa ? QStringLiteral("در کلیپ\u200cبورد کپی شد") : QStringLiteral("Copied to clipboard"));
      },
      AppIconKind::copy, this);
  copy_->setObjectName(QStringLiteral("team:copy"));
  done_ = new PrimaryButton(
      fa ? QStringLiteral("انجام شد") : QStringLiteral("Done"), [this] { accept(); }, std::nullopt, false, this);
  done_->setObjectName(QStringLiteral("team:done"));
  frame.actions->addWidget(copy_);
  frame.actions->addWidget(done_);
}

QString TempPasswordDialog::shownPassword() const { return password_->text(); }

// QDialog sends Escape and the window's close button here, so the empty body stops both.
void TempPasswordDialog::reject() {
  // Only "Done" closes: the password is not shown again anywhere.
}

}  // namespace qiv
