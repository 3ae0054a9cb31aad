/*
 * Paints a fraction from 0 to 1 as a rounded track with a filled part over it: setValue stores it
 * and asks for a repaint, and paintEvent draws from the stored value.
 */
#include "presentation/features/treatment_plan/plan_progress_bar.h"

#include "uikit/theme/orvane_theme_x.h"

#include <QPainter>
#include <algorithm>

namespace qiv {

PlanProgressBar::PlanProgressBar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("plan-progress"));
  setFixedHeight(6);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PlanProgressBar::setValue(double value) {
  value_ = std::clamp(value, 0.0, 1.0);
  update();
}

void PlanProgressBar::paintEvent(QPaintEvent*) {
  const OrvaneColors c = OrvaneThemeX::mc(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(c.surfaceSunken);
  const QRectF r = QRectF(rect());
  p.drawRoundedRect(r, 3, 3);
  if (value_ <= 0) return;
  QRectF filled = r;
  filled.setWidth(r.width() * value_);
  // In right-to-left layout the fill keeps its width and moves: 200 wide at 0.25 covers 150 to
  // 200.
  if (layoutDirection() == Qt::RightToLeft) filled.moveRight(r.right());
  p.setBrush(value_ >= 1 ? c.upInk : c.brand);
  p.drawRoundedRect(filled, 3, 3);
}

}  // namespace qiv
