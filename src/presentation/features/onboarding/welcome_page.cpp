/*
 * Offers three ways into the app and sends each to its route: "/login", "/join", or
 * "/login?mode=signup" once a remembered invite is told to be forgotten. The constructor builds
 * the buttons without texts, and relabel() fills in every string, both at the start and after each
 * language change.
 */
#include "presentation/features/onboarding/welcome_page.h"

#include "core/settings/preferences.h"
#include "core/utils/detached_task.h"
#include "data/clinic_setup/pending_invite.h"
#include "l10n/app_localizations.h"
#include "presentation/features/auth/auth_frame.h"
#include "presentation/features/auth/auth_page_services.h"
#include "presentation/features/onboarding/language_corner.h"
#include "uikit/components/orvane_button.h"

#include <QEvent>
#include <QVBoxLayout>

namespace qiv {

WelcomePage::WelcomePage(Preferences* prefs, LocaleCubit* locale, QWidget* parent) : QWidget(parent), prefs_(prefs) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  corner_ = new LanguageCorner(locale, this);
  outer->addWidget(corner_);
  frame_ = new AuthFrame(this);
  outer->addWidget(frame_, 1);

  signUp_ = wideButton(new PrimaryButton(QString(), [this] { signUp(); }));
  signUp_->setObjectName(QStringLiteral("welcome:signUp"));
  frame_->addContent(signUp_);
  signIn_ = wideButton(new SecondaryButton(QString(), [this] { authGo(this, QStringLiteral("/login")); }));
  signIn_->setObjectName(QStringLiteral("welcome:signIn"));
  frame_->addContent(signIn_);
  join_ = new OrvaneButton(OrvaneButton::Variant::text, QString(), [this] { authGo(this, QStringLiteral("/join")); });
  join_->setObjectName(QStringLiteral("welcome:join"));
  frame_->addFooter(join_);

  // Comes last because relabel() writes to the frame and to all three buttons.
  relabel();
}

void WelcomePage::relabel() {
  const AppLocalizations& t = AppLocalizations::of(this);
  frame_->setTitle(t.welcomeTitle());
  frame_->setSubtitle(t.welcomeSubtitle());
  signUp_->setText(t.welcomeSignUp());
  signIn_->setText(t.welcomeSignIn());
  join_->setText(t.welcomeJoin());
  // A new text changes the width a button asks for, so the layout is told to measure again.
  for (OrvaneButton* b : {signUp_, signIn_, join_}) b->updateGeometry();
}

void WelcomePage::signUp() {
  // A person who signs up from here starts a clinic of their own, so a code
  // entered earlier on this device must not turn them into an invitee.
  if (prefs_) startDetached(PendingInvite::clear(*prefs_), QStringLiteral("Welcome"), QStringLiteral("forget invite"));
  // The clearing above runs detached, so the page moves on without waiting for it to end.
  authGo(this, QStringLiteral("/login?mode=signup"));
}

void WelcomePage::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LocaleChange) relabel();
  QWidget::changeEvent(event);
}

}  // namespace qiv
