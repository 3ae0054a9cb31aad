/*
 * Draws one icon across a fixed square widget, reading its colour through a stored member pointer
 * at each paint rather than keeping a copy.
 */
#include "uikit/icons/themed_icon.h"

#include "uikit/theme/orvane_theme_x.h"

#include <QPainter>

namespace qiv {

ThemedIcon::ThemedIcon(AppIconKind kind, int size, QColor OrvaneColors::*color, QWidget* parent)
    : QWidget(parent), kind_(kind), color_(color) {
  setFixedSize(size, size);
}

void ThemedIcon::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintAppIcon(p, kind_, QRectF(rect()), OrvaneThemeX::mc(this).*color_);
}

}  // namespace qiv
