/*
 * Pushes a language switch to the trailing edge of a strip, using the LocaleCubit given at
 * construction or else the one of the AppRoot found when the strip is shown.
 */
#include "presentation/features/onboarding/language_corner.h"

#include "presentation/features/shell/app_root.h"
#include "presentation/features/shell/language_toggle.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QHBoxLayout>

namespace qiv {

LanguageCorner::LanguageCorner(LocaleCubit* locale, QWidget* parent) : QWidget(parent) {
  setAutoFillBackground(true);
  watchTheme(this, [this] {
    QPalette p = palette();
    p.setColor(QPalette::Window, OrvaneThemeX::mc(this).canvas);
    setPalette(p);
  });
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 12, 16, 0);
  row->addStretch(1);
  place(locale);
}

void LanguageCorner::place(LocaleCubit* locale) {
  // Runs again on every show, so the switch_ test prevents a second switch.
  if (switch_ || !locale) return;
  switch_ = new LanguageSwitch(locale, this);
  layout()->addWidget(switch_);
}

void LanguageCorner::showEvent(QShowEvent* event) {
  if (AppRoot* root = AppRoot::of(this)) place(&root->locale());
  QWidget::showEvent(event);
}

}  // namespace qiv
