/*
 * Builds a settings card whose single button opens another screen by pushing its route.
 */
#include "presentation/features/settings/settings_link_card.h"

#include "core/utils/detached_task.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace qiv {

SettingsLinkCard::SettingsLinkCard(AppIconKind icon, const QString& title, const QString& route,
                                   const std::optional<QString>& helper, bool built, bool persian, QWidget* parent)
    : SettingsCard(icon, title, std::nullopt, parent), route_(route) {
  setObjectName(QStringLiteral("settings:link:") + route);
  if (helper && !helper->isEmpty()) {
    auto* line = new ThemedLabel(*helper, &OrvaneText::small, &OrvaneColors::inkMuted, this);
    line->setWordWrap(true);
    body()->addWidget(line);
  }
  // The same flag disables the button further down, so this line explains why it cannot be
  // pressed.
  if (!built) {
    auto* notYet = new ThemedLabel(
        persian ? QStringLiteral("این صفحه هنوز در دسترس نیست.") : QStringLiteral("This screen is not available yet."),
        &OrvaneText::small, &OrvaneColors::inkMuted, this);
    notYet->setObjectName(QStringLiteral("notAvailableYet"));
    body()->addWidget(notYet);
  }
  // The card's heading names the screen; its button says what it does, and
  // names the screen to a screen reader.
  button_ = new OrvaneButton(
      OrvaneButton::Variant::outlined, persian ? QStringLiteral("باز کردن") : QStringLiteral("Open"), [this] {
        // The router is looked up at the click, not at construction, when the card may not yet sit
        // inside a router view. Without one the click does nothing.
        if (Router* router = RouterView::of(this))
          startDetached(router->push(route_), QStringLiteral("Settings"), QStringLiteral("open ") + route_);
      });
  button_->setIconKind(AppIconKind::openInNew);
  button_->setAccessibleName(title);
  button_->setEnabled(built);
  auto* row = new QHBoxLayout;
  row->addWidget(button_);
  // Keeps the button at its own width on the leading side.
  row->addStretch(1);
  body()->addLayout(row);
}

}  // namespace qiv
