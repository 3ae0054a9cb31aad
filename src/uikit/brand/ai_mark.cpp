/*
 * Fills the widget's fixed square with the sparkle icon and takes the colour afresh on each paint,
 * so a mark without its own colour follows whatever scheme the theme lookup returns then.
 */
#include "uikit/brand/ai_mark.h"

#include "uikit/icons/app_icon.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QPainter>

namespace qiv {

AiMark::AiMark(const QString& tooltip, int iconSize, std::optional<QColor> color, QWidget* parent)
    : QWidget(parent), iconSize_(iconSize), color_(color) {
  setFixedSize(iconSize, iconSize);
  setToolTip(tooltip);
  setAccessibleName(tooltip);
}

QColor AiMark::shownColor() const { return color_.value_or(OrvaneThemeX::of(this)->scheme().primary); }

void AiMark::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintAppIcon(p, AppIconKind::sparkle, QRectF(rect()), shownColor());
}

}  // namespace qiv
