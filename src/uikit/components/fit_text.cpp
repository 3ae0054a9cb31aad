#include "uikit/components/fit_text.h"

#include "uikit/theme/orvane_theme_x.h"

#include <QPainter>
#include <cmath>

namespace qiv {

FitText::FitText(const QString& text, OrvaneTextStyle OrvaneText::*role, QColor OrvaneColors::*color, QWidget* parent)
    : QWidget(parent), text_(text), role_(role), color_(color) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  watchTheme(this, [this] { applyTheme(); });
  applyTheme();
}

void FitText::applyTheme() {
  setFont(OrvaneThemeX::font(this, role_));
  updateGeometry();
  update();
}

void FitText::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  updateGeometry();
  update();
}

double FitText::naturalWidth() const { return QFontMetricsF(font()).horizontalAdvance(text_); }

double FitText::shownScale() const {
  const double need = naturalWidth();
  return need > width() && need > 0 ? std::max(0.0, width() / need) : 1.0;
}

QSize FitText::sizeHint() const {
  // A pixel over the rounded-up width: a width rounded down would scale a text that fits.
  return {int(std::ceil(naturalWidth())) + 1, int(std::ceil(QFontMetricsF(font()).height()))};
}

QSize FitText::minimumSizeHint() const { return {1, sizeHint().height()}; }

void FitText::paintEvent(QPaintEvent*) {
  if (text_.isEmpty()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setLayoutDirection(layoutDirection());
  p.setFont(font());
  p.setPen(OrvaneThemeX::mc(this).*color_);
  const double s = shownScale();
  const double w = naturalWidth() * s;
  // Scaled about the start edge, vertically centred.
  const double x = layoutDirection() == Qt::RightToLeft ? width() - w : 0;
  const double h = QFontMetricsF(font()).height();
  p.translate(x, (height() - h * s) / 2);
  p.scale(s, s);
  // A figure the app wrote reads in the interface's direction: "2,500,000 تومان" stays figure first in English.
  const int reading = layoutDirection() == Qt::RightToLeft ? Qt::TextForceRightToLeft : Qt::TextForceLeftToRight;
  p.drawText(QRectF(0, 0, naturalWidth() + 1, h), Qt::AlignLeft | Qt::AlignVCenter | Qt::AlignAbsolute | reading,
             text_);
}

}  // namespace qiv
