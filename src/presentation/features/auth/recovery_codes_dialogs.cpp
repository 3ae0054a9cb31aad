/*
 * Shows one-time recovery codes and lets a signed-in member replace them after entering a
 * password. The card starts the flow, which derives the username from the sign-in e-mail and opens
 * the password dialog. That dialog calls the injected renew function and keeps the resulting codes
 * until the flow has read them. The flow then hands them to the second dialog, which stays open
 * until the user confirms having saved them. The flows are coroutines that wait for a dialog to
 * end, so pointers to widgets are checked again after each wait.
 */
#include "presentation/features/auth/recovery_codes_dialogs.h"

#include "core/utils/detached_task.h"
#include "domain/auth/sign_up_services.h"
#include "domain/entities/clinic_member.h"
#include "presentation/features/auth/auth_frame.h"
#include "presentation/features/auth/auth_texts.h"
#include "presentation/features/auth/password_field.h"
#include "uikit/components/app_card.h"
#include "uikit/components/dialog_end.h"
#include "uikit/components/dialog_look.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/feedback/secret_clipboard.h"
#include "uikit/icons/themed_icon.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>

namespace qiv {

// One minute by default. The value is read at each copy, so a change applies from the next press
// of the copy button.
std::chrono::milliseconds RecoveryCodesDialog::clipboardLifetime{60000};

// For the codes A1 and B2 and the username sara, the English result is three lines: "Your
// username: sara", "A1", "B2". The name goes in without direction marks, unlike the one shown in
// the dialog, so the pasted text holds no invisible characters added here.
QString recoveryCodesClipboardText(bool fa, const QStringList& codes, const QString& username) {
  QStringList lines{(fa ? QStringLiteral("نام کاربری شما: ") : QStringLiteral("Your username: ")) + username};
  lines += codes;
  return lines.join(QLatin1Char('\n'));
}

// Trims and lowercases before comparing, so " Sara.K" followed by the domain gives "sara.k". A
// missing e-mail becomes an empty string and takes the same path as a foreign one.
std::optional<QString> recoveryCodesUsernameOf(const std::optional<QString>& email) {
  const QString text = email.value_or(QString()).trimmed().toLower();
  const QLatin1String domain(kSyntheticEmailDomain);
  if (!text.endsWith(domain)) return std::nullopt;
  const QString name = text.left(text.size() - domain.size());
  // What is left after cutting the domain must be 3 to 40 characters from the listed set. "ab" is
  // too short and "a b c" holds spaces, so both give nothing. The pattern is static, so it is
  // built once and reused by later calls.
  static const QRegularExpression shape(QStringLiteral("^[a-z0-9._-]{3,40}$"));
  if (!shape.match(name).hasMatch()) return std::nullopt;
  return name;
}

// Builds all texts once in the language found here, so an open dialog keeps its language even if
// the app's changes. With replacedOld set, it adds a warning that the earlier codes have stopped
// working.
RecoveryCodesDialog::RecoveryCodesDialog(QString username, QStringList codes, bool replacedOld, QWidget* parent)
    : QDialog(parent), username_(std::move(username)), codes_(std::move(codes)) {
  const bool fa = authIsFa(parent ? parent : this);
  setModal(true);
  setMinimumWidth(440);
  applyDialogLook(this);
  setWindowTitle(
      pickText(fa, QStringLiteral("Save your recovery codes"), QStringLiteral("کدهای بازیابی را نگه دارید")));
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(24, 20, 24, 20);
  v->setSpacing(12);
  auto* title = new ThemedLabel(windowTitle(), &OrvaneText::title, &OrvaneColors::ink, this);
  v->addWidget(title);
  auto* intro = new ThemedLabel(
      pickText(
          fa,
          QStringLiteral("If you forget your password, one of these codes lets you set a new one. Each works once, "
                         "and they are shown only now: copy them, take a photo or write them down."),
          QStringLiteral(
              "اگر گذرواژه را فراموش کنید، با یکی از این کدها گذرواژهٔ تازه می‌گذارید. هر کد "
              "یک "
              "بار "
              "کار "
              "می‌کند و فقط همین حالا نشان داده می‌شود: کپی کنید، عکس بگیرید "
              "یا "
              "یادداشت "
              "کنید.")),
      &OrvaneText::body, &OrvaneColors::inkSoft, this);
  intro->setWordWrap(true);
  v->addWidget(intro);
  if (replacedOld) {
    auto* old = new ThemedLabel(
        pickText(fa, QStringLiteral("Your old recovery codes no longer work."),
                 QStringLiteral("کدهای بازیابی قبلی شما دیگر کار نمی‌کنند.")),
        &OrvaneText::bodyStrong, &OrvaneColors::warnDeep, this);
    old->setWordWrap(true);
    v->addWidget(old);
  }
  // U+2066 and U+2069 isolate the name as left-to-right text. Without them, dots or hyphens in a
  // Latin username could move to the wrong place inside the Persian line.
  const QString shownName = fa ? QChar(0x2066) + username_ + QChar(0x2069) : username_;
  v->addWidget(
      new ThemedLabel(pickText(fa, QStringLiteral("Your username: "), QStringLiteral("نام کاربری شما: ")) + shownName,
                      &OrvaneText::bodyStrong, &OrvaneColors::ink, this));
  codesLabel_ = new QLabel(codes_.join(QLatin1Char('\n')), this);
  // Plain text keeps Qt from reading a code as rich text, so each character is shown as it is.
  codesLabel_->setTextFormat(Qt::PlainText);
  codesLabel_->setObjectName(QStringLiteral("recoveryCodes"));
  // The codes read left to right in the Persian layout too. The direction is set along with the
  // alignment because Qt mirrors AlignLeft in a right-to-left widget, which would push the codes
  // to the other side.
  codesLabel_->setLayoutDirection(Qt::LeftToRight);
  codesLabel_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  codesLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  codesLabel_->setMargin(14);
  // This is a plain QLabel, so its font and colors are taken from the theme inside the callback.
  // The label captures itself by pointer and needs nothing else from the dialog.
  watchTheme(codesLabel_, [label = codesLabel_] {
    const auto colors = OrvaneThemeX::mc(label);
    QFont mono = OrvaneThemeX::font(label, &OrvaneText::mono);
    label->setFont(mono);
    label->setStyleSheet(QStringLiteral("QLabel{background:%1;color:%2;border-radius:12px;}")
                             .arg(colors.surfaceSunken.name(), colors.ink.name()));
  });
  v->addWidget(codesLabel_);
  copy_ = new OrvaneButton(
      OrvaneButton::Variant::text, pickText(fa, QStringLiteral("Copy all"), QStringLiteral("کپی همه")),
      [this] { copyAll(); }, AppIconKind::copy, this);
  v->addWidget(copy_, 0, Qt::AlignLeading);
  saved_ =
      new QCheckBox(pickText(fa, QStringLiteral("I've saved these codes"), QStringLiteral("کدها را نگه داشتم")), this);
  v->addWidget(saved_, 0, Qt::AlignLeading);
  // Starts with an empty action, so pressing it closes nothing until the box below is ticked.
  continue_ = new PrimaryButton(pickText(fa, QStringLiteral("Continue"), QStringLiteral("ادامه")), {}, std::nullopt,
                                false, this);
  // Ticking the box installs the closing action and unticking takes it away again. As reject()
  // does nothing, this accept() is the one way the user can close the dialog.
  connect(saved_, &QCheckBox::toggled, this, [this](bool on) {
    continue_->setAction(on ? std::function<void()>([this] { accept(); }) : std::function<void()>());
  });
  v->addWidget(continue_, 0, Qt::AlignTrailing);
}

QString RecoveryCodesDialog::shownCodes() const { return codes_.join(QLatin1Char('\n')); }

// QDialog sends both Escape and the window's close button through reject(), so leaving it empty
// blocks both. accept() does not pass through here.
void RecoveryCodesDialog::reject() {
  // Only "Continue" closes: the codes are shown this once.
}

// Reads the language at the moment of the press. The copied text starts with the username, so the
// codes can still be matched to their account after pasting.
void RecoveryCodesDialog::copyAll() {
  const QString text = recoveryCodesClipboardText(authIsFa(this), codes_, username_);
  copySecretToClipboard(text, clipboardLifetime);
  showAppNotice(this, pickText(authIsFa(this), QStringLiteral("Copied."), QStringLiteral("کپی شد.")));
}

// The arguments are taken by value because the coroutine goes on after its caller's own variables
// may be gone.
QCoro::Task<> showRecoveryCodesDialog(QWidget* parent, QStringList codes, QString username, bool replacedOld) {
  if (codes.isEmpty()) co_return;
  // The parent owns the dialog and may be destroyed while it is open. The QPointer then turns null
  // and the deleteLater() below is skipped.
  QPointer<RecoveryCodesDialog> dialog = new RecoveryCodesDialog(username, codes, replacedOld, parent);
  // open() returns at once, unlike exec(), so the event loop keeps running while the coroutine
  // waits for the end.
  dialog->open();
  co_await dialogEnd(dialog);
  if (dialog) dialog->deleteLater();
}

// The renew function decides whether the password is right; the dialog itself just checks that one
// was typed. codes() stays empty unless a renewal succeeds.
NewRecoveryCodesDialog::NewRecoveryCodesDialog(QString email, Renew renew, QWidget* parent)
    : QDialog(parent), email_(email.trimmed()), renew_(std::move(renew)) {
  const bool fa = authIsFa(parent ? parent : this);
  setModal(true);
  setMinimumWidth(440);
  applyDialogLook(this);
  setWindowTitle(pickText(fa, QStringLiteral("Make new recovery codes"), QStringLiteral("ساختن کدهای بازیابی تازه")));
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(24, 20, 24, 20);
  v->setSpacing(12);
  v->addWidget(new ThemedLabel(windowTitle(), &OrvaneText::title, &OrvaneColors::ink, this));
  auto* text = new ThemedLabel(
      pickText(
          fa,
          QStringLiteral("You get 10 new codes, shown once. Your old codes stop working as soon as the new ones are "
                         "made. Enter your password to continue."),
          QStringLiteral(
              "۱۰ کد تازه می‌گیرید که فقط یک بار نشان داده می‌شوند. کدهای قبلی شما به "
              "محض "
              "ساخته "
              "شدن "
              "کدهای تازه دیگر کار نمی‌کنند. برای ادامه، گذرواژه‌تان "
              "را "
              "وارد "
              "کنید.")),
      &OrvaneText::body, &OrvaneColors::inkSoft, this);
  text->setWordWrap(true);
  v->addWidget(text);
  passwordText_ = new TextEditingController(QString(), this);
  toggle_ = new PasswordToggle(this);
  AppTextFieldOptions o;
  o.label = pickText(fa, QStringLiteral("Password"), QStringLiteral("گذرواژه"));
  o.prefixIcon = appIcon(AppIconKind::lockOutline, QColor(120, 120, 120));
  o.validator = [fa](const QString& t) -> std::optional<QString> {
    if (t.isEmpty())
      return pickText(fa, QStringLiteral("Please enter your password"),
                      QStringLiteral("لطفاً گذرواژهٔ خود را وارد کنید"));
    return std::nullopt;
  };
  // Typing removes the error left by the last attempt. The callbacks reach password_ through this
  // when they run, so they can be set up before the field is assigned two lines below.
  o.onChanged = [this](const QString&) { password_->setErrorText(std::nullopt); };
  o.onSubmitted = [this](const QString&) { submit(); };
  password_ = toggle_->field(passwordText_, std::move(o), true, this);
  v->addWidget(password_);
  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  cancel_ = new OrvaneButton(
      OrvaneButton::Variant::text, pickText(fa, QStringLiteral("Cancel"), QStringLiteral("انصراف")),
      [this] { reject(); }, std::nullopt, this);
  make_ = new PrimaryButton(
      pickText(fa, QStringLiteral("Make new codes"), QStringLiteral("ساختن کدهای تازه")), [this] { submit(); },
      std::nullopt, false, this);
  actions->addWidget(cancel_);
  actions->addWidget(make_);
  v->addLayout(actions);
}

QString NewRecoveryCodesDialog::shownError() const { return password_->shownError(); }

// Cancel, Escape and the window's close button all arrive here, so one check covers them all.
void NewRecoveryCodesDialog::reject() {
  // A request in flight may already have replaced the old codes: wait for its answer.
  if (busy_) return;
  QDialog::reject();
}

// The flag and the three widgets must change together: the flag guards submit() and reject(),
// while the widgets show the same state to the user.
void NewRecoveryCodesDialog::setBusy(bool busy) {
  busy_ = busy;
  make_->setBusy(busy);
  cancel_->setEnabled(!busy);
  password_->setFieldEnabled(!busy);
}

// Reached from both the button and Enter in the field, so the busy check is what keeps a second
// request from starting beside the first.
void NewRecoveryCodesDialog::submit() {
  if (busy_) return;
  if (!password_->validate()) return;
  // Busy state and error are set before the task is created, because a QCoro task runs at once up
  // to its first real wait. If it failed immediately, setting them afterwards would lock the
  // dialog again and wipe the new message.
  setBusy(true);
  password_->setErrorText(std::nullopt);
  startDetached(renewNow(passwordText_->text()), QStringLiteral("RecoveryCodes"), QStringLiteral("renew"));
}

// Success stores the codes and closes the dialog. Every handled failure becomes a message under
// the field, with the typed password left in place for another try.
QCoro::Task<> NewRecoveryCodesDialog::renewNow(QString password) {
  QPointer<NewRecoveryCodesDialog> self(this);
  // Read before the wait, since the dialog may no longer exist when the messages below are chosen.
  const bool fa = authIsFa(this);
  QString message;
  try {
    const auto codes = co_await renew_(email_, password);
    // The dialog may have been destroyed during the request, so no member may be touched before
    // this check.
    if (!self) co_return;
    if (codes && !codes->isEmpty()) {
      // The codes are stored before accept(), because the waiting flow reads them as soon as the
      // dialog ends.
      codes_ = *codes;
      busy_ = false;
      accept();
      co_return;
    }
    // An answer without codes, whether nothing or an empty list, is reported as a wrong password.
    // Other failures arrive as exceptions.
    message = pickText(fa, QStringLiteral("That password isn't right."), QStringLiteral("گذرواژه درست نیست."));
  } catch (const VozeSignUpException& e) {
    // The handlers write just to a local variable, so they need no check of their own; the one
    // after the try block covers them.
    message = e.error() == VozeSignUpError::connectionFailed
                  ? pickText(fa, QStringLiteral("Couldn't reach Qiv. Check your connection and try again."),
                             QStringLiteral("اتصال به قیو برقرار نشد. اینترنت را بررسی کنید و دوباره امتحان کنید."))
                  : pickText(fa, QStringLiteral("New codes couldn't be made. Try again."),
                             QStringLiteral("کدهای تازه ساخته نشد. دوباره تلاش کنید."));
  } catch (const std::exception&) {
    message = pickText(fa, QStringLiteral("New codes couldn't be made. Try again."),
                       QStringLiteral("کدهای تازه ساخته نشد. دوباره تلاش کنید."));
  }
  if (!self) co_return;
  setBusy(false);
  password_->setErrorText(message);
}

// Stops without opening anything if the e-mail yields no username. That name is kept for the
// second dialog, while the request gets the trimmed e-mail with its letter case unchanged.
QCoro::Task<> showNewRecoveryCodesFlow(QWidget* parent, std::optional<QString> email,
                                       NewRecoveryCodesDialog::Renew renew) {
  const auto username = recoveryCodesUsernameOf(email);
  if (!username) co_return;
  QPointer<QWidget> context(parent);
  QPointer<NewRecoveryCodesDialog> dialog = new NewRecoveryCodesDialog(email->trimmed(), std::move(renew), parent);
  dialog->open();
  co_await dialogEnd(dialog);
  if (!dialog) co_return;
  // Copied rather than referenced: deleteLater() destroys the dialog once the event loop runs,
  // which can happen while the next dialog is awaited.
  const QStringList codes = dialog->codes();
  dialog->deleteLater();
  // Cancelling leaves the list empty, so this is where a cancelled flow ends.
  if (codes.isEmpty()) co_return;
  // New codes are always shown, even when the window that asked is gone.
  co_await showRecoveryCodesDialog(context ? context.data() : nullptr, codes, *username, true);
}

// Title and button are created without text, and relabel() fills them in at the end, once both
// exist.
RecoveryCodesCard::RecoveryCodesCard(SignedInEmail signedInEmail, NewRecoveryCodesDialog::Renew renew, QWidget* parent)
    : QWidget(parent), signedInEmail_(std::move(signedInEmail)), renew_(std::move(renew)) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* body = new QWidget;
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(12);
  auto* head = new QHBoxLayout;
  head->setSpacing(10);
  head->addWidget(new ThemedIcon(AppIconKind::lockOutline, 22, &OrvaneColors::brand, body));
  title_ = new ThemedLabel(QString(), &OrvaneText::bodyStrong, &OrvaneColors::ink, body);
  head->addWidget(title_, 1);
  col->addLayout(head);
  // The e-mail is asked for at each press, so the flow uses the account signed in at that time.
  // Without a provider there is no e-mail and the flow ends at once.
  button_ = new SecondaryButton(QString(), [this] {
    startDetached(showNewRecoveryCodesFlow(this, signedInEmail_ ? signedInEmail_() : std::nullopt, renew_),
                  QStringLiteral("RecoveryCodes"), QStringLiteral("new codes"));
  });
  button_->setObjectName(QStringLiteral("recoveryCodesCard:new"));
  col->addWidget(button_, 0, Qt::AlignLeading);
  outer->addWidget(new AppCard(body, {20, 16, 20, 16}));
  relabel();
}

// Title and button share one text. The new text can have another width, so updateGeometry() asks
// the layout to measure the button again.
void RecoveryCodesCard::relabel() {
  const QString text =
      pickText(authIsFa(this), QStringLiteral("New recovery codes"), QStringLiteral("کدهای بازیابی تازه"));
  title_->setText(text);
  button_->setText(text);
  button_->updateGeometry();
}

// Keeps the card in the current language while it stays on screen, which the dialogs here do not
// do.
void RecoveryCodesCard::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LocaleChange) relabel();
  QWidget::changeEvent(event);
}

}  // namespace qiv
