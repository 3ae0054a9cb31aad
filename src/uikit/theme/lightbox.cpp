/*
 * Sets its own theme scope, built from its locale and the shared brand colour, and builds it again
 * whenever either one changes.
 */
#include "uikit/theme/lightbox.h"

#include "uikit/theme/brand_color.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
#include <QVBoxLayout>

namespace qiv {

Lightbox::Lightbox(QWidget* child, QWidget* parent) : QWidget(parent), child_(child) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (child_) layout->addWidget(child_);
  setAutoFillBackground(true);
  connect(&ThemeBrand::instance(), &ThemeBrand::changed, this, &Lightbox::rebuild);
  // The signal reports only later publishes, so the first theme has to be set here.
  rebuild();
}

void Lightbox::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LocaleChange) rebuild();
  QWidget::changeEvent(event);
}

void Lightbox::rebuild() { ThemeScope::set(this, OrvaneTheme::lightbox(locale(), ThemeBrand::instance().color())); }

}  // namespace qiv
