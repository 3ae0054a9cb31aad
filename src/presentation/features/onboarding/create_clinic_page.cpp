/*
 * Lets a signed-in account without a clinic create one or join one by invite code. Flags held in
 * the page decide which card leads, which cards show and what is busy; refresh() applies them to
 * the widgets, and rebuild() remakes the widgets on a language change. submit() and join() each
 * await the server, restart the session and then navigate, while their failures are stored as
 * codes and worded when shown. On first show the page may also reload the session and try a
 * remembered invite by itself.
 */
#include "presentation/features/onboarding/create_clinic_page.h"

#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "data/clinic_setup/create_clinic_datasource.h"
#include "data/clinic_setup/pending_invite.h"
#include "data/session/clinic_session.h"
#include "presentation/features/auth/account_pages.h"
#include "presentation/features/auth/auth_frame.h"
#include "presentation/features/auth/auth_texts.h"
#include "presentation/features/auth/sign_out.h"
#include "presentation/features/onboarding/invite_code_formatter.h"
#include "uikit/components/app_card.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/theme/orvane_colors.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace qiv {

namespace {

const QString kCreateClinicPageTag = QStringLiteral("CreateClinic");
// The refusal of an empty code, beside the codes the server gives.
const QString kRequired = QStringLiteral("required");

QString requiredText(bool fa) { return pickText(fa, QStringLiteral("Required"), QStringLiteral("الزامی")); }

QString connectionText(bool fa) {
  return pickText(fa, QStringLiteral("This needs an internet connection. Check your connection and try again."),
                  QStringLiteral("این کار به اینترنت نیاز دارد. اتصال را بررسی کنید و دوباره تلاش کنید."));
}

}  // namespace

// Codes without a case of their own, the local "error" among them, get the general sentence at the
// end.
QString CreateClinicPage::createErrorText(bool fa, const QString& code) {
  if (code == u"rate_limited")
    return pickText(
        fa,
        QStringLiteral("Too many clinics were created from this account or network recently. Please try "
                       "again tomorrow, or contact support if you believe this is a mistake."),
        QStringLiteral(
            "به‌تازگی مطب‌های زیادی از این حساب یا شبکه ساخته شده است. فردا دوباره امتحان "
            "کنید یا اگر فکر می‌کنید اشتباهی رخ داده با پشتیبانی تماس بگیرید."));
  if (code == u"offline" || code == u"timeout") return connectionText(fa);
  return pickText(fa, QStringLiteral("Could not create the clinic. Please try again."),
                  QStringLiteral("ساخت مطب ممکن نشد. دوباره امتحان کنید."));
}

// Differs from the create texts in its refusals, but shares the connection text for "offline" and
// "timeout". The empty-code refusal is handled by joinError() before it gets here.
QString CreateClinicPage::joinErrorText(bool fa, const QString& code) {
  if (code == u"invalid_or_expired")
    return pickText(
        fa, QStringLiteral("That code isn't valid or has expired — ask for a new one."),
        QStringLiteral("این کد معتبر نیست یا منقضی شده؛ کد تازه‌ای بگیرید."));
  if (code == u"already_in_clinic")
    return pickText(fa, QStringLiteral("This account already belongs to another clinic."),
                    QStringLiteral("این حساب از قبل عضو مطب دیگری است."));
  if (code == u"already_member")
    return pickText(
        fa, QStringLiteral("You're already a member of this clinic — this code is for someone new."),
        QStringLiteral(
            "شما از قبل عضو این مطب هستید؛ این کد برای فرد تازه‌ای است."));
  if (code == u"too_many_attempts")
    return pickText(fa,
                    QStringLiteral("Too many wrong codes. Wait an hour and try again, or check the code with the "
                                   "person who sent it."),
                    QStringLiteral("تعداد کدهای نادرست زیاد شد. یک ساعت دیگر دوباره تلاش کنید، یا کد را با "
                                   "فرستندهٔ آن بررسی کنید."));
  if (code == u"offline" || code == u"timeout") return connectionText(fa);
  return pickText(fa, QStringLiteral("Couldn't complete that — please try again."),
                  QStringLiteral("انجام نشد؛ لطفاً دوباره تلاش کنید."));
}

QString CreateClinicPage::createError() const {
  // The code is stored rather than the sentence, so a language change rewords an error already on
  // screen.
  return createErrorCode_ ? createErrorText(authIsFa(this), *createErrorCode_) : QString();
}

QString CreateClinicPage::joinError() const {
  if (!joinErrorCode_) return {};
  const bool fa = authIsFa(this);
  return *joinErrorCode_ == kRequired ? requiredText(fa) : joinErrorText(fa, *joinErrorCode_);
}

CreateClinicPage::CreateClinicPage(CreateClinicPageServices services, QWidget* parent)
    : QWidget(parent),
      s_(std::move(services)),
      name_(new TextEditingController(QString(), this)),
      code_(new TextEditingController(QString(), this)) {
  // True for a session whose clinic id is empty. An id such as "pending:1" is not empty, so it
  // brings no reload.
  retryWhenShown_ = s_.auth.session && s_.auth.session->clinicId.isEmpty();
  if (s_.auth.prefs) {
    // A remembered invite turns the page around: the join card leads with the code filled in, and
    // the create card waits behind its link.
    if (const auto held = PendingInvite::read(*s_.auth.prefs)) {
      code_->setText(*held);
      inviteFirst_ = true;
      showJoin_ = true;
      showCreate_ = false;
    }
  }
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  rebuild();
}

QString CreateClinicPage::title() const {
  const bool fa = authIsFa(this);
  return inviteFirst_ ? pickText(fa, QStringLiteral("Join your team"), QStringLiteral("پیوستن به تیم مطب"))
                      : pickText(fa, QStringLiteral("Create your clinic"), QStringLiteral("مطب خود را بسازید"));
}

void CreateClinicPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A page can be shown again after being hidden; the automatic reload and join must run once.
  if (firstShown_) return;
  firstShown_ = true;
  // After the first frame: the session once more, and a remembered code's join.
  QTimer::singleShot(0, this, [this] {
    // Both may start here. If the join is still running when the reload returns, retryUnknown()
    // sees joining_ and leaves the navigation to it.
    if (retryWhenShown_) startDetached(retryUnknown(), kCreateClinicPageTag, QStringLiteral("session reload"));
    if (inviteFirst_ && !joining_ && !creating_) startDetached(join(), kCreateClinicPageTag, QStringLiteral("join"));
  });
}

// Typed text survives because name_ and code_ belong to the page, not to the frame. The cards, the
// divider and both links are all created each time; refresh() at the end picks the visible ones.
void CreateClinicPage::rebuild() {
  const bool fa = authIsFa(this);
  retireWidget(ui_);
  frame_ = new AuthFrame(this);
  ui_ = frame_;
  layout()->addWidget(frame_);
  frame_->showLanguageSwitch(s_.auth.locale);

  // The create card.
  createCard_ = new QWidget;
  {
    auto* col = new QVBoxLayout(createCard_);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    AppTextFieldOptions o;
    o.label = pickText(fa, QStringLiteral("Clinic name"), QStringLiteral("نام مطب"));
    o.inputHints = Qt::ImhNone;
    // fa is captured by value; a language change replaces the field together with this validator.
    o.validator = [fa](const QString& t) -> std::optional<QString> {
      if (t.trimmed().isEmpty()) return requiredText(fa);
      return std::nullopt;
    };
    o.onSubmitted = [this](const QString&) {
      // Enter in the field bypasses the button, so the busy state is tested here as well as in
      // submit().
      if (!creating_) startDetached(submit(), kCreateClinicPageTag, QStringLiteral("create"));
    };
    nameField_ = new AppTextField(name_, std::move(o), createCard_);
    nameField_->setObjectName(QStringLiteral("createClinic:name"));
    col->addWidget(nameField_);
    createErrorRow_ = new AuthErrorRow(createCard_);
    col->addWidget(createErrorRow_);
    createButton_ =
        new PrimaryButton(pickText(fa, QStringLiteral("Create clinic"), QStringLiteral("ساخت مطب")),
                          [this] { startDetached(submit(), kCreateClinicPageTag, QStringLiteral("create")); });
    createButton_->setObjectName(QStringLiteral("createClinic:create"));
    col->addWidget(wideButton(createButton_));
  }
  auto* createFrame = new AppCard(createCard_, {20, 20, 20, 20});

  // The join card.
  joinCard_ = new QWidget;
  {
    auto* col = new QVBoxLayout(joinCard_);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    col->addWidget(
        new ThemedLabel(pickText(fa, QStringLiteral("Join an existing clinic"), QStringLiteral("پیوستن به مطب موجود")),
                        &OrvaneText::bodyStrong, &OrvaneColors::ink, joinCard_));
    joinLine_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkSoft, joinCard_);
    joinLine_->setWordWrap(true);
    col->addWidget(joinLine_);
    AppTextFieldOptions o;
    o.label = pickText(fa, QStringLiteral("Invite code"), QStringLiteral("کد دعوت"));
    o.hint = QStringLiteral("QIV-XXXX-XXXX");
    o.inputHints = Qt::ImhUppercaseOnly | Qt::ImhNoPredictiveText;
    o.textDirection = Qt::LeftToRight;
    o.formatters = {&InviteCodeFormatter::shared()};
    o.onSubmitted = [this](const QString&) {
      if (!joining_) startDetached(join(), kCreateClinicPageTag, QStringLiteral("join"));
    };
    codeField_ = new AppTextField(code_, std::move(o), joinCard_);
    codeField_->setObjectName(QStringLiteral("createClinic:code"));
    col->addWidget(codeField_);
    joinErrorRow_ = new AuthErrorRow(joinCard_);
    col->addWidget(joinErrorRow_);
    joinButton_ = new PrimaryButton(pickText(fa, QStringLiteral("Join clinic"), QStringLiteral("پیوستن به مطب")),
                                    [this] { startDetached(join(), kCreateClinicPageTag, QStringLiteral("join")); });
    joinButton_->setObjectName(QStringLiteral("createClinic:join"));
    col->addWidget(wideButton(joinButton_));
  }
  auto* joinFrame = new AppCard(joinCard_, {20, 20, 20, 20});
  // From here on the members mean the outer cards, so that hiding one in refresh() also hides its
  // frame and padding. The contents above were parented to the inner widgets first.
  createCard_ = createFrame;
  joinCard_ = joinFrame;

  divider_ = new QWidget;
  {
    auto* row = new QHBoxLayout(divider_);
    row->setContentsMargins(0, 4, 0, 4);
    const auto rule = [this] {
      auto* line = new QFrame(divider_);
      line->setFrameShape(QFrame::HLine);
      line->setFrameShadow(QFrame::Plain);
      return line;
    };
    row->addWidget(rule(), 1);
    row->addWidget(new ThemedLabel(pickText(fa, QStringLiteral("or"), QStringLiteral("یا")), &OrvaneText::small,
                                   &OrvaneColors::inkMuted, divider_));
    row->addWidget(rule(), 1);
  }
  // In the order the page leads with.
  if (inviteFirst_) {
    // Only the order differs between the branches; visibility is left to refresh().
    frame_->addContent(joinCard_);
    frame_->addContent(divider_);
    frame_->addContent(createCard_);
  } else {
    frame_->addContent(createCard_);
    frame_->addContent(divider_);
    frame_->addContent(joinCard_);
  }
  revealJoin_ = new OrvaneButton(
      OrvaneButton::Variant::text,
      pickText(
          fa, QStringLiteral("Joining a colleague's clinic? Enter an invite code"),
          QStringLiteral("به مطب همکارتان می‌پیوندید؟ کد دعوت را وارد کنید")),
      [this] {
        // Nothing sets this back, so a card once revealed stays and its link is gone for good.
        showJoin_ = true;
        refresh();
      });
  revealJoin_->setObjectName(QStringLiteral("createClinic:showJoin"));
  frame_->addContent(revealJoin_);
  revealCreate_ = new OrvaneButton(
      OrvaneButton::Variant::text,
      pickText(fa, QStringLiteral("Starting your own clinic instead? Create it"),
               QStringLiteral("مطب خودتان را راه می‌اندازید؟ آن را بسازید")),
      [this] {
        showCreate_ = true;
        refresh();
      });
  revealCreate_->setObjectName(QStringLiteral("createClinic:showCreate"));
  frame_->addContent(revealCreate_);
  frame_->addFooter(signedInAs(
      s_.email, [this] { startDetached(logOutNow(this, s_.auth), kCreateClinicPageTag, QStringLiteral("log out")); },
      fa, &signOut_));
  if (signOut_) signOut_->setObjectName(QStringLiteral("createClinic:signOut"));
  refresh();
}

// Derives everything visible from the flags, so callers change state first and then call this.
// With a remembered invite, showJoin_ is true and showCreate_ false: the join card and the create
// link show, the divider and the join link do not.
void CreateClinicPage::refresh() {
  const bool fa = authIsFa(this);
  frame_->setTitle(title());
  frame_->setSubtitle(
      inviteFirst_
          ? QString()
          : pickText(fa, QStringLiteral("Let's set up your clinic to continue."),
                     QStringLiteral("برای ادامه، مطب خود را راه‌اندازی کنید.")));
  createCard_->setVisible(showCreate_);
  joinCard_->setVisible(showJoin_);
  divider_->setVisible(showCreate_ && showJoin_);
  revealJoin_->setVisible(!showJoin_);
  revealCreate_->setVisible(!showCreate_);
  // Keeps the create card from being opened while a join is under way.
  revealCreate_->setEnabled(!joining_);
  joinLine_->setText(
      inviteFirst_ && joining_
          ? pickText(fa, QStringLiteral("Joining your team…"), QStringLiteral("در حال پیوستن به تیم مطب…"))
          : pickText(
                fa,
                QStringLiteral("Got an invite code from your clinic? Enter it here to join as a "
                               "team member."),
                QStringLiteral(
                    "کد دعوت از مطب‌تان دارید؟ برای پیوستن به تیم، اینجا واردش کنید.")));
  createErrorRow_->setMessage(createError());
  joinErrorRow_->setMessage(joinError());
  createButton_->setBusy(creating_);
  joinButton_->setBusy(joining_);
  // Signing out in the middle of a create or join is held back until it ends.
  if (signOut_) signOut_->setEnabled(!creating_ && !joining_);
}

// Creates the clinic, restarts the session and opens the setup. creating_ stays true on success,
// so nothing can be sent twice while the page is leaving.
QCoro::Task<> CreateClinicPage::submit() {
  if (creating_) co_return;
  if (!nameField_->validate()) co_return;
  // Read before the first co_await, because the restart may change the session's clinic id and the
  // choice of route below still depends on the old one.
  const bool placeholder = s_.auth.session && s_.auth.session->clinicId.startsWith(QStringLiteral("pending:"));
  creating_ = true;
  createErrorCode_.reset();
  refresh();
  QPointer<CreateClinicPage> self(this);
  QString code;
  try {
    // Without a data source the attempt takes the same path as a server refusal and ends in the
    // general message.
    if (!s_.clinics) throw CreateClinicException(QStringLiteral("error"));
    const QString id = co_await s_.clinics->create(name_->text().trimmed(), QStringLiteral("voze"));
    // Recorded before the session restarts, and only when a "pending:" id stood in for the clinic.
    if (placeholder && s_.auth.session) s_.auth.session->foundedClinicId = id;
    if (s_.restartSession) co_await s_.restartSession();
    if (!self) co_return;
    authGo(this, placeholder ? QStringLiteral("/onboarding/setup?fresh=1") : QStringLiteral("/onboarding/setup"));
    co_return;
  } catch (const CreateClinicException& e) {
    // The handlers only note the code: C++ does not allow co_await inside a catch block, and the
    // recovery below needs it.
    code = e.code();
  } catch (const std::exception& e) {
    AppLogger::error(kCreateClinicPageTag, QStringLiteral("starting the new clinic failed"), &e);
    code = QStringLiteral("error");
  }
  if (!self) co_return;
  // The account turns out to have a clinic already, so the page tries to enter it instead of
  // showing an error.
  if (code == u"already_in_clinic") {
    bool entered = false;
    try {
      entered = co_await enterClinic();
    } catch (const std::exception&) {
      // Not reported on its own: the generic message below says it.
    }
    if (!self || entered) co_return;
  }
  // If entering failed, "already_in_clinic" is kept as the code; createErrorText() has no case for
  // it and gives the general sentence.
  createErrorCode_ = code;
  creating_ = false;
  refresh();
}

// Joins with the code in the field, typed or remembered. As in submit(), the busy flag is reset
// only on failure.
QCoro::Task<> CreateClinicPage::join() {
  if (joining_) co_return;
  // The folded form is what gets sent, and text that folds to nothing is refused here without
  // asking the server.
  const QString code = foldInviteCode(code_->text());
  if (code.isEmpty()) {
    joinErrorCode_ = kRequired;
    refresh();
    co_return;
  }
  joining_ = true;
  joinErrorCode_.reset();
  refresh();
  QPointer<CreateClinicPage> self(this);
  // A refusal carries a code from the join itself; any other exception sets failed instead and is
  // shown as "error".
  std::optional<QString> refusal;
  bool failed = false;
  try {
    if (!s_.clinics) throw JoinClinicException(QStringLiteral("error"));
    co_await s_.clinics->joinWithCode(code);
    if (!self) co_return;
    // Forgotten as soon as the server accepts it and before the restart, so a later visit does not
    // send a used code again.
    co_await dropHeldInvite();
    if (!self) co_return;
    if (s_.restartSession) co_await s_.restartSession();
    if (!self) co_return;
    authGo(this, QStringLiteral("/home"));
    co_return;
  } catch (const JoinClinicException& e) {
    refusal = e.code();
  } catch (const std::exception&) {
    failed = true;
  }
  if (!self) co_return;
  // A refused code is not tried again by itself on the next visit; a lost connection keeps it.
  if (refusal && *refusal != u"offline" && *refusal != u"timeout") {
    // For example, "invalid_or_expired" clears the remembered code, while "timeout" keeps it and
    // the next visit tries it again.
    co_await dropHeldInvite();
    if (!self) co_return;
  }
  joinErrorCode_ = refusal && !failed ? *refusal : QStringLiteral("error");
  joining_ = false;
  refresh();
}

QCoro::Task<> CreateClinicPage::dropHeldInvite() {
  if (s_.auth.prefs) co_await PendingInvite::clear(*s_.auth.prefs);
}

// Asks the session once more, in case the clinic was merely not known when the page opened. A
// failing load is left to the detached task that started this.
QCoro::Task<> CreateClinicPage::retryUnknown() {
  if (!s_.auth.session) co_return;
  QPointer<CreateClinicPage> self(this);
  co_await s_.auth.session->load();
  // If the user began to create or join during the load, that action decides where the page goes.
  if (!self || creating_ || joining_ || !s_.auth.session->hasRealClinic()) co_return;
  co_await enterClinic();
}

// Restarts the session and goes home if it then has a real clinic. Returns true only when it
// navigated; false means the page is gone or there is still no clinic to enter. A restart that
// throws passes through to the caller.
QCoro::Task<bool> CreateClinicPage::enterClinic() {
  QPointer<CreateClinicPage> self(this);
  if (s_.restartSession) co_await s_.restartSession();
  if (!self || !s_.auth.session || !s_.auth.session->hasRealClinic()) co_return false;
  authGo(this, QStringLiteral("/home"));
  co_return true;
}

void CreateClinicPage::changeEvent(QEvent* event) {
  // ui_ is null until the constructor's rebuild(), so an earlier language event has nothing to
  // remake.
  if (event->type() == QEvent::LocaleChange && ui_) rebuild();
  QWidget::changeEvent(event);
}

}  // namespace qiv
