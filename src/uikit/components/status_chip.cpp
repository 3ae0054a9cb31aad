#include "uikit/components/status_chip.h"

#include "uikit/theme/orvane_theme_x.h"

#include <QPainter>
#include <QStyle>

namespace qiv {

StatusChip::StatusChip(const QString& label, std::optional<QColor> color, std::optional<AppIconKind> icon,
                       QWidget* parent)
    : QWidget(parent), label_(label), color_(color), icon_(icon) {
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  setAccessibleName(label);
  watchTheme(this, [this] {
    setFont(OrvaneThemeX::font(this, &OrvaneText::chip));
    updateGeometry();
  });
}

void StatusChip::setColor(std::optional<QColor> color) {
  if (color_ == color) return;
  color_ = color;
  update();
}

QColor StatusChip::inkColor() const { return color_ ? *color_ : OrvaneThemeX::mc(this).doneInk; }

QColor StatusChip::fillColor() const { return color_ ? withAlphaF(*color_, 0.12) : OrvaneThemeX::mc(this).doneBg; }

QSize StatusChip::sizeHint() const {
  const QFontMetrics fm(font());
  int w = 24 + fm.horizontalAdvance(label_);
  if (icon_) w += 14 + 4;
  return {w, std::max(fm.height(), icon_ ? 14 : 0) + 8};
}

void StatusChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(fillColor());
  const QRectF r(rect());
  p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
  // Shrinking to fit: scale the content down when the pill is narrower than it wants.
  const QSize want = sizeHint();
  const double scale = width() < want.width() ? double(width()) / want.width() : 1.0;
  p.translate(r.center());
  p.scale(scale, scale);
  p.translate(-want.width() / 2.0, -want.height() / 2.0);
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const QRect full(0, 0, want.width(), want.height());
  int x = 12;
  if (icon_) {
    paintAppIcon(
        p, *icon_,
        QStyle::visualRect(rtl ? Qt::RightToLeft : Qt::LeftToRight, full, QRect(x, (want.height() - 14) / 2, 14, 14)),
        inkColor());
    x += 18;
  }
  p.setPen(inkColor());
  p.setFont(font());
  const QRect text(x, 0, want.width() - x - 12, want.height());
  p.drawText(QStyle::visualRect(rtl ? Qt::RightToLeft : Qt::LeftToRight, full, text), Qt::AlignCenter, label_);
}

}  // namespace qiv
