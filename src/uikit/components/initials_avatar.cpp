/*
 * Draws a disc with initials in it, as a widget or straight into a painter for lists. Both routes
 * end in the same static paint function, so equal fonts and colours give equal avatars. The widget
 * keeps pointers to colour roles instead of colours and looks them up at each paint, so a theme
 * change needs no more than a repaint.
 */
#include "uikit/components/initials_avatar.h"

#include "uikit/lists/card_paint.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QFontMetrics>
#include <QPainter>

namespace qiv {

InitialsAvatar::InitialsAvatar(QString initials, int size, QWidget* parent)
    : QWidget(parent),
      initials_(std::move(initials)),
      fill_(&OrvaneColors::brandTint),
      ink_(&OrvaneColors::brandOnTint) {
  setFixedSize(size, size);
  setAccessibleName(initials_);
  watchTheme(this, [this] { update(); });
}

void InitialsAvatar::setInitials(QString initials) {
  if (initials == initials_) return;
  initials_ = std::move(initials);
  setAccessibleName(initials_);
  update();
}

void InitialsAvatar::setColorRoles(QColor OrvaneColors::*fill, QColor OrvaneColors::*ink) {
  fill_ = fill;
  ink_ = ink;
  update();
}

QColor InitialsAvatar::fillColor() const { return OrvaneThemeX::mc(this).*fill_; }
QColor InitialsAvatar::inkColor() const { return OrvaneThemeX::mc(this).*ink_; }

void InitialsAvatar::paint(QPainter& p, const QRect& box, const QString& initials, QFont font, const QColor& fill,
                           const QColor& ink) {
  // The painter may belong to a list that goes on drawing, so its font, pen and hints are put back
  // at the end.
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  paintDisc(p, box, fill);
  if (!initials.isEmpty()) {
    // Scaled down until the initials fit the circle's inner square.
    const int room = int(box.width() * 0.72);
    // A font sized in points reports a pixel size of -1; it is converted at 96 dpi, so 12 points
    // become 16 pixels.
    int px = font.pixelSize() > 0 ? font.pixelSize() : int(font.pointSizeF() * 4 / 3);
    // Qt refuses a pixel size of 0 or less. The loop below stops at 6 pixels, so very long
    // initials can still be wider than the room, which is 24 in a box of 34.
    font.setPixelSize(std::max(px, 1));
    while (px > 6 && QFontMetrics(font).horizontalAdvance(initials) > room) font.setPixelSize(--px);
    p.setFont(font);
    p.setPen(ink);
    p.drawText(box, Qt::AlignCenter, initials);
  }
  p.restore();
}

void InitialsAvatar::paint(QPainter& p, const QRect& box, const QString& initials, const QFont& font,
                           const OrvaneColors& colors) {
  paint(p, box, initials, font, colors.brandTint, colors.brandOnTint);
}

void InitialsAvatar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paint(p, rect(), initials_, OrvaneThemeX::font(this, &OrvaneText::title), fillColor(), inkColor());
}

}  // namespace qiv
