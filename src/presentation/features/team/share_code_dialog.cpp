/*
 * Shows an invite code as text and as a QR code and lets the user copy or share it. The code is
 * formatted once on construction, and that one string feeds the label, the QR code, the clipboard
 * and the shared sentence, so they cannot differ. Copy takes the bare code, while share wraps it
 * in a sentence from shareText and passes that to the caller's action, or to the clipboard when
 * there is none. The texts are filled in by retranslate, at construction and on language changes.
 */
#include "presentation/features/team/share_code_dialog.h"

#include "core/utils/app_date.h"
#include "core/utils/detached_task.h"
#include "core/utils/text_helpers.h"
#include "domain/clinic_setup/invite_code.h"
#include "presentation/features/scheduling/booking_link_page.h"
#include "presentation/features/team/team_confirm_dialog.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/feedback/secret_clipboard.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace qiv {

namespace {

QString copiedNotice(bool fa) {
  return fa ? QStringLiteral("در کلیپ\u200cبورد کپی شد") : QStringLiteral("Copied to clipboard");
}

}  // namespace

ShareCodeDialog::ShareCodeDialog(QString code, DateTime expiresAt, QString clinicName, TeamShare share, QWidget* parent)
    : QDialog(parent),
      code_(formatInviteCode(code)),
      expiresAt_(expiresAt),
      clinicName_(std::move(clinicName)),
      shareAction_(std::move(share)) {
  TeamDialogFrame frame = makeTeamDialogFrame(this, QString(), 460);
  title_ = frame.title;
  title_->setObjectName(QStringLiteral("share:title"));
  qr_ = new QrCodeView(this);
  qr_->setText(code_);
  frame.body->addWidget(qr_, 0, Qt::AlignHCenter);
  codeLabel_ = new QLabel(code_, this);
  codeLabel_->setObjectName(QStringLiteral("inviteCode"));
  codeLabel_->setTextFormat(Qt::PlainText);
  // The code reads left to right even when the dialog is laid out right to left.
  codeLabel_->setLayoutDirection(Qt::LeftToRight);
  codeLabel_->setAlignment(Qt::AlignCenter);
  codeLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // The font is taken afresh from the theme on each call, so the 1.4 factor does not pile up: a 10
  // pt mono font gives 14 pt every time.
  watchTheme(codeLabel_, [l = codeLabel_] {
    QFont mono = OrvaneThemeX::font(l, &OrvaneText::mono);
    mono.setPointSizeF(mono.pointSizeF() * 1.4);
    l->setFont(mono);
    l->setStyleSheet(QStringLiteral("QLabel{color:%1;}").arg(OrvaneThemeX::mc(l).ink.name()));
  });
  frame.body->addWidget(codeLabel_);
  once_ = new ThemedLabel(QString(), &OrvaneText::bodyStrong, &OrvaneColors::ink, this);
  once_->setObjectName(QStringLiteral("share:once"));
  once_->setWordWrap(true);
  once_->setAlignment(Qt::AlignCenter);
  frame.body->addWidget(once_);
  how_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted, this);
  how_->setObjectName(QStringLiteral("share:how"));
  how_->setWordWrap(true);
  how_->setAlignment(Qt::AlignCenter);
  frame.body->addWidget(how_);

  copy_ = new OrvaneButton(
      OrvaneButton::Variant::text, QString(),
      [this] {
        copySecretToClipboard(code_);
        // The language is read at the click, so the notice follows a switch made while the dialog
        // is open.
        showAppNotice(this, copiedNotice(AppDate::isFa(this)));
      },
      AppIconKind::copy, this);
  copy_->setObjectName(QStringLiteral("team:copy"));
  share_ = new OrvaneButton(
      OrvaneButton::Variant::text, QString(),
      [this] { startDetached(shareNow(), QStringLiteral("AdminTeam"), QStringLiteral("share code")); },
      AppIconKind::openInNew, this);
  share_->setObjectName(QStringLiteral("team:share"));
  done_ = new PrimaryButton(
      QString(), [this] { accept(); }, std::nullopt, false, this);
  done_->setObjectName(QStringLiteral("team:done"));
  frame.actions->addWidget(copy_);
  frame.actions->addWidget(share_);
  frame.actions->addWidget(done_);
  retranslate();
}

// done_ is the last part made, so once it is set, the labels and buttons that retranslate writes
// to exist.
void ShareCodeDialog::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  // The dialog takes its parent's language before its parts are made.
  if (done_ && (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange)) retranslate();
}

void ShareCodeDialog::retranslate() {
  const bool fa = AppDate::isFa(this);
  setWindowTitle(fa ? QStringLiteral("این کد را به اشتراک بگذارید") : QStringLiteral("Share this code"));
  title_->setText(windowTitle());
  once_->setText(fa ? QStringLiteral("فقط همین یک بار نمایش داده می\u200cشود؛ همین حالا کپی یا ارسالش کنید.")
                    : QStringLiteral("Shown only once — copy or share it now."));
  how_->setText(
      fa ? QStringLiteral("فرد تازه برنامه را نصب می\u200cکند و با گذرواژهٔ خودش وارد می\u200cشود (یا ثبت\u200cنام "
                          "می\u200cکند)، سپس کد را وارد می\u200cکند تا به مطب بپیوندد. تا وقتی کد استفاده نشده یا "
                          "منقضی نشده، هر کسی که آن را داشته باشد می\u200cتواند با آن بپیوندد؛ پس فقط برای خودِ او "
                          "بفرستید.")
         : QStringLiteral("The new person installs the app and signs in (or signs up) with their own password, then "
                          "enters the code to join. Until it is used or expires, anyone who has the code can join "
                          "with it, so send it only to them."));
  copy_->setText(fa ? QStringLiteral("کپی") : QStringLiteral("Copy"));
  share_->setText(fa ? QStringLiteral("اشتراک\u200cگذاری") : QStringLiteral("Share"));
  done_->setText(fa ? QStringLiteral("انجام شد") : QStringLiteral("Done"));
  // A dialog that is already open is resized to fit the new texts; before the first show there is
  // no need for it.
  if (isVisible()) adjustSize();
}

// Builds the sentence from its arguments alone, so it needs no dialog. A name of only spaces
// counts as missing and gives "Join our clinic on Qiv". The until text must already be formatted
// in the language that fa selects, as it is inserted unchanged.
QString ShareCodeDialog::shareText(bool fa, const QString& clinicName, const QString& code, const QString& until) {
  const QString name = clinicName.trimmed();
  // The code stays left to right inside a Persian sentence.
  const QString ltr = QChar(0x2066) + code + QChar(0x2069);
  if (fa) {
    const QString where = name.isEmpty() ? QStringLiteral("مطب ما") : isolatedText(name);
    return QStringLiteral("برای پیوستن به ") + where +
           QStringLiteral(" در قیو، برنامه را نصب کنید، با حساب خودتان وارد شوید و کد ") + ltr +
           QStringLiteral(" را وارد کنید. این کد تا ") + until + QStringLiteral(" معتبر است.");
  }
  const QString where = name.isEmpty() ? QStringLiteral("our clinic") : isolatedText(name);
  return QStringLiteral("Join ") + where +
         QStringLiteral(" on Qiv: install the app, sign in with your own account, then enter the code ") + ltr +
         QStringLiteral(". It works until ") + until + QStringLiteral(".");
}

QString ShareCodeDialog::shownCode() const { return codeLabel_->text(); }

// QDialog sends Escape and a window close through reject, so doing nothing here keeps the dialog
// open. The done button calls accept, which is unaffected.
void ShareCodeDialog::reject() {
  // Only "Done" closes: the code is shown this once.
}

QCoro::Task<> ShareCodeDialog::shareNow() {
  QPointer<ShareCodeDialog> self(this);
  const bool fa = AppDate::isFa(this);
  const QString text = shareText(fa, clinicName_, code_, AppDate::formatAtFor(expiresAt_, fa));
  std::optional<QRect> origin;
  // The anchor is the share button's rectangle in screen coordinates. While the button has no size
  // there is no usable anchor, and the action receives an empty origin.
  if (share_->width() > 0 && share_->height() > 0) origin = QRect(share_->mapToGlobal(QPoint(0, 0)), share_->size());
  if (!shareAction_) {
    // Without a share sheet of the desktop: the text goes to the clipboard.
    copySecretToClipboard(text);
    showAppNotice(this, copiedNotice(fa));
    co_return;
  }
  // The copy lives in the coroutine's frame, so the callable stays alive during the await even if
  // the dialog is destroyed. No member is used after that point.
  TeamShare action = shareAction_;
  try {
    co_await action(text, origin);
  } catch (...) {
    // A failing share sheet leaves the dialog as it was.
  }
  (void)self;
}

}  // namespace qiv
