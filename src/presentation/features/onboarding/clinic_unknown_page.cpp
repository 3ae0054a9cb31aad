/*
 * Keeps asking for the clinic session until it loads, then goes to "/home". The timer and the
 * retry button both end in check(), which lets one load run at a time and settles the flags
 * checking_, retrying_ and stillNoAnswer_. refresh() copies the last two onto the widgets, and
 * rebuild() remakes those widgets on a language change without disturbing a running check.
 */
#include "presentation/features/onboarding/clinic_unknown_page.h"

#include "core/utils/detached_task.h"
#include "data/session/clinic_session.h"
#include "l10n/app_localizations.h"
#include "presentation/features/auth/account_pages.h"
#include "presentation/features/auth/auth_frame.h"
#include "presentation/features/auth/sign_out.h"
#include "presentation/features/onboarding/language_corner.h"
#include "uikit/components/app_card.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/icons/themed_icon.h"

#include <QEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace qiv {

namespace {
const QString kClinicUnknownPageTag = QStringLiteral("ClinicUnknown");
}

ClinicUnknownPage::ClinicUnknownPage(AuthPageServices services, QString email, Load retry, int checkEveryMs,
                                     QWidget* parent)
    : QWidget(parent),
      s_(std::move(services)),
      email_(std::move(email)),
      load_(std::move(retry)),
      timer_(new QTimer(this)) {
  if (!load_ && s_.session) {
    ClinicSession* session = s_.session;
    // The closure keeps the bare session pointer, so the session has to outlive the page's checks.
    load_ = [session] { return session->load(); };
  }
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  // The corner sits outside ui_, so rebuild() leaves it in place.
  corner_ = new LanguageCorner(nullptr, this);
  v->addWidget(corner_);
  rebuild();
  // The timer is the page's child: closing the page ends the checks.
  timer_->setInterval(checkEveryMs);
  connect(timer_, &QTimer::timeout, this,
          [this] { startDetached(check(false), kClinicUnknownPageTag, QStringLiteral("check")); });
  timer_->start();
}

void ClinicUnknownPage::rebuild() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const bool fa = t.isPersian();
  retireWidget(ui_);
  auto* frame = new AuthFrame(this);
  ui_ = frame;
  // The cast reaches the addWidget() overload with a stretch, which gives the frame the height the
  // corner leaves.
  static_cast<QVBoxLayout*>(layout())->addWidget(frame, 1);
  frame->setTitle(t.clinicUnknownTitle());
  auto* body = new QWidget;
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(12);
  col->addWidget(new ThemedIcon(AppIconKind::cloudSync, 56, &OrvaneColors::inkSoft, body), 0, Qt::AlignHCenter);
  auto* text = new ThemedLabel(t.clinicUnknownBody(), &OrvaneText::body, &OrvaneColors::inkSoft, body);
  text->setWordWrap(true);
  text->setAlignment(Qt::AlignCenter);
  col->addWidget(text);
  still_ = new ThemedLabel(t.clinicUnknownStillNoAnswer(), &OrvaneText::small, &OrvaneColors::danger, body);
  still_->setWordWrap(true);
  still_->setAlignment(Qt::AlignCenter);
  col->addWidget(still_);
  retry_ = new PrimaryButton(
      t.retry(), [this] { startDetached(check(true), kClinicUnknownPageTag, QStringLiteral("retry")); },
      AppIconKind::refresh, false, body);
  retry_->setObjectName(QStringLiteral("clinicUnknown:retry"));
  col->addWidget(wideButton(retry_));
  logOut_ = new SecondaryButton(
      t.clinicUnknownLogOut(),
      [this] { startDetached(logOutNow(this, s_), kClinicUnknownPageTag, QStringLiteral("log out")); }, std::nullopt,
      body);
  logOut_->setObjectName(QStringLiteral("clinicUnknown:logOut"));
  col->addWidget(wideButton(logOut_));
  frame->addContent(new AppCard(body, {20, 20, 20, 20}));
  frame->addFooter(signedInAs(email_, {}, fa));
  // The new widgets start without state; this restores the error line and the busy button from the
  // flags.
  refresh();
}

void ClinicUnknownPage::refresh() {
  still_->setVisible(stillNoAnswer_);
  retry_->setBusy(retrying_);
}

// isHidden() reads the label's own flag, so the text is reported even while the page itself is not
// on screen.
QString ClinicUnknownPage::shownStillNoAnswer() const { return still_->isHidden() ? QString() : still_->text(); }

// A load that answers loaded still fails when the session records its last
// load as failed and has no clinic yet.
bool ClinicUnknownPage::sessionLoaded(ClinicSessionLoad answer) const {
  if (answer != ClinicSessionLoad::loaded) return false;
  return !(s_.session && s_.session->clinicId.isEmpty() && s_.session->lastLoad == ClinicSessionLoad::failed);
}

// The button and the timer can overlap. If the user presses retry during an automatic load,
// retrying_ becomes true and this call returns; when that load then fails, the running check sees
// retrying_ and shows the error line as for a manual try.
QCoro::Task<> ClinicUnknownPage::check(bool manual) {
  if (manual) {
    // Set before the checking_ test, otherwise a press during a running load would be lost.
    retrying_ = true;
    refresh();
  }
  if (checking_) co_return;
  checking_ = true;
  QPointer<ClinicUnknownPage> self(this);
  bool ok = false;
  try {
    // With no load function, ok stays false and the check counts as unanswered.
    if (load_) ok = sessionLoaded(co_await load_());
  } catch (const std::exception&) {
    // Any failure of the load counts as no answer; the page shows only its own text.
  }
  // The page may have been closed during the load; its members are out of reach then.
  if (!self) co_return;
  checking_ = false;
  // An automatic check that fails changes nothing on the page.
  if (retrying_ || ok) stillNoAnswer_ = !ok;
  // Cleared after the line above has used it to tell a requested check from an automatic one.
  retrying_ = false;
  refresh();
  if (ok) authGo(this, QStringLiteral("/home"));
}

void ClinicUnknownPage::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LocaleChange && ui_) rebuild();
  QWidget::changeEvent(event);
}

}  // namespace qiv
