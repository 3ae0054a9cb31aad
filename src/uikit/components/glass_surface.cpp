/*
 * Paints a rounded panel as glass or as a solid surface, and runs an action on a tap. With glass
 * on, paintEvent stacks a blurred capture of the window, a gradient with its border, the tint and
 * the ripple; otherwise a single fill and border lie under the ripple. Everything painted,
 * children included, then passes through a graphics effect that clips it and lays a cached shadow
 * beneath. Both read the glass setting from the theme at each draw, so they switch together.
 */
#include "uikit/components/glass_surface.h"

#include "uikit/components/ink_ripple.h"
#include "uikit/theme/backdrop_blur.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace qiv {
namespace {

// The panel's outer shadow: blur radius 24, dropped 8 below.
constexpr double kShadowBlur = 24;
constexpr double kShadowDrop = 8;

// Clips the panel to its corners and, with glass on, casts its shadow around
// it. While the panel's own backdrop is being rendered it draws nothing, so
// the panel never shows through itself.
class GlassEffect : public RoundedClipEffect {
 public:
  explicit GlassEffect(QWidget* panel) : RoundedClipEffect(16, panel), panel_(panel) {}
  // Glass decides whether the shadow needs room around the panel, so the bounds are recomputed
  // before the repaint; with stale bounds the shadow could be cut off.
  void themeChanged() {
    updateBoundingRect();
    update();
  }

 protected:
  QRectF boundingRectFor(const QRectF& rect) const override {
    if (!glassOn()) return rect;
    // A panel of 100 by 50 at the origin gets bounds from (-24, -16) to (124, 82): 24 on each
    // side, shifted down by 8.
    return rect.adjusted(-kShadowBlur, -kShadowBlur + kShadowDrop, kShadowBlur, kShadowBlur + kShadowDrop).united(rect);
  }

  void draw(QPainter* painter) override {
    // Returning ahead of the base draw leaves the panel's children out of its backdrop too.
    if (BackdropBlur::capturing() == panel_) return;
    if (glassOn()) drawShadow(painter);
    RoundedClipEffect::draw(painter);
  }

 private:
  bool glassOn() const { return OrvaneThemeX::of(panel_)->glass().enabled; }

  void drawShadow(QPainter* painter) {
    const QColor colour = OrvaneThemeX::of(panel_)->glass().shadowColor;
    const QRectF panel = sourceBoundingRect();
    // Blurring is costly and the ripple repaints the panel on each animation step, so the shadow
    // is kept until the size or the colour changes.
    if (shadow_.isNull() || shadowSize_ != panel.size() || shadowColour_ != colour) {
      // A blur radius is about 1.7 sigmas.
      const double sigma = kShadowBlur * 0.57735 + 0.5;
      // The blur spreads outwards and needs empty space: a 100 by 50 panel gets a 148 by 98 image
      // with its shape at (24, 24).
      const QSizeF padded = panel.size() + QSizeF(2 * kShadowBlur, 2 * kShadowBlur);
      QImage shape(padded.toSize(), QImage::Format_ARGB32_Premultiplied);
      shape.fill(Qt::transparent);
      QPainter p(&shape);
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(Qt::NoPen);
      p.setBrush(colour);
      p.drawRoundedRect(QRectF(QPointF(kShadowBlur, kShadowBlur), panel.size()), 16, 16);
      // The painter has to let go of the image before it is moved into the blur.
      p.end();
      shadow_ = BackdropBlur::blurred(std::move(shape), sigma);
      shadowSize_ = panel.size();
      shadowColour_ = colour;
    }
    // The shape starts 24 inside the image, so drawing the image at (-24, -16) from the panel's
    // corner puts the shadow 8 below the panel.
    painter->drawImage(panel.topLeft() + QPointF(-kShadowBlur, -kShadowBlur + kShadowDrop), shadow_);
  }

  QWidget* panel_;
  QImage shadow_;
  QSizeF shadowSize_;
  QColor shadowColour_;
};

}  // namespace

GlassSurface::GlassSurface(QWidget* child, QMargins inset, std::function<void()> onTap, std::optional<QColor> tint,
                           QWidget* parent)
    : QWidget(parent), child_(child), onTap_(std::move(onTap)), tint_(tint) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(inset);
  if (child_) layout->addWidget(child_);
  auto* effect = new GlassEffect(this);
  // The panel owns the effect from here on. The theme watcher below keeps a plain pointer to it,
  // so the effect has to stay installed.
  setGraphicsEffect(effect);
  watchTheme(this, [effect] { effect->themeChanged(); });
  if (onTap_) {
    setCursor(Qt::PointingHandCursor);
    ripple_ = new InkRipple(this);
  }
}

void GlassSurface::setTint(std::optional<QColor> tint) {
  tint_ = tint;
  update();
}

QColor GlassSurface::solidFill() const { return tint_.value_or(OrvaneThemeX::mc(this).surface); }

void GlassSurface::paintEvent(QPaintEvent*) {
  const auto theme = OrvaneThemeX::of(this);
  const auto& c = theme->colors();
  const auto& glass = theme->glass();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // A one-pixel pen is centred on its path, so the half-pixel inset makes it cover whole pixels:
  // at a width of 100 the path runs from 0.5 to 99.5 and the sides fill columns 0 and 99.
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath shape;
  shape.addRoundedRect(r, 16, 16);
  if (!glass.enabled) {
    p.setPen(QPen(c.line, 1));
    p.setBrush(solidFill());
    p.drawRoundedRect(r, 16, 16);
    if (ripple_) ripple_->paint(p, shape, c.brandTint);
    return;
  }
  // Glass: what lies behind, blurred, under the gradient panel with its
  // light border and the tint inside.
  if (QWidget* top = window(); top != this) {
    // The area is given in the window's coordinates, and the panel passes itself so that
    // GlassEffect can recognise the capture and stay out of it.
    const QImage backdrop = BackdropBlur::capture(top, QRect(mapTo(top, QPoint()), size()), glass.blurSigma, this);
    if (!backdrop.isNull()) {
      p.save();
      p.setClipPath(shape);
      p.drawImage(QPointF(0, 0), backdrop);
      p.restore();
    }
  }
  QLinearGradient g(r.topLeft(), r.bottomRight());
  // The gradient runs from the start edge of the reading direction, so it is mirrored for
  // right-to-left.
  if (layoutDirection() == Qt::RightToLeft) g = QLinearGradient(r.topRight(), r.bottomLeft());
  g.setColorAt(0, glass.fillStart);
  g.setColorAt(1, glass.fillEnd);
  p.setPen(QPen(glass.borderColor, 1));
  p.setBrush(g);
  p.drawRoundedRect(r, 16, 16);
  if (tint_) {
    // Without a pen the tint does not stroke a second border.
    p.setPen(Qt::NoPen);
    p.setBrush(*tint_);
    p.drawRoundedRect(r, 16, 16);
  }
  if (ripple_) ripple_->paint(p, shape, c.brandTint);
}

void GlassSurface::mousePressEvent(QMouseEvent* event) {
  if (ripple_ && event->button() == Qt::LeftButton) ripple_->press(event->position());
  QWidget::mousePressEvent(event);
}

void GlassSurface::mouseReleaseEvent(QMouseEvent* event) {
  // The splash is released wherever the button comes up, while the action below also needs the
  // pointer to be inside, so dragging off the panel cancels the tap.
  if (ripple_ && event->button() == Qt::LeftButton) ripple_->release();
  if (onTap_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) onTap_();
  QWidget::mouseReleaseEvent(event);
}

}  // namespace qiv
