/*
 * Frames the team view with a bar that holds the back button, and hands the services and the
 * invite flag on to that view. Its own words are set in retitle(), once at the end of construction
 * and again when the language changes.
 */
#include "presentation/features/team/admin_shell_page.h"

#include "core/utils/app_date.h"
#include "uikit/components/orvane_button.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace qiv {

AdminShellPage::AdminShellPage(AdminTeamViewServices services, bool openInvite, std::function<void()> back,
                               QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("AdminShellPage"));
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(16, 8, 16, 0);
  if (!back)
    back = [this] {
      // Looked up on the click, as the page may not sit in a router view yet while it is being
      // built. Without a router the click does nothing.
      Router* router = RouterView::of(this);
      if (!router) return;
      if (router->canPop()) router->pop();
      else router->go(QStringLiteral("/home"));
    };
  back_ = new OrvaneButton(OrvaneButton::Variant::text, QString(), std::move(back), std::nullopt, this);
  back_->setObjectName(QStringLiteral("team:back"));
  bar->addWidget(back_);
  bar->addStretch(1);
  v->addLayout(bar);
  view_ = new AdminTeamView(std::move(services), openInvite, this);
  v->addWidget(view_, 1);
  retitle();
}

void AdminShellPage::retitle() {
  const bool fa = AppDate::isFa(this);
  setWindowTitle(fa ? QStringLiteral("تیم") : QStringLiteral("Team"));
  back_->setText(fa ? QStringLiteral("بازگشت") : QStringLiteral("Back"));
}

void AdminShellPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The title and the button keep the text they were given, so a new language needs them set
  // again.
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange) retitle();
}

}  // namespace qiv
