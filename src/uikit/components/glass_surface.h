#pragma once

#include <QColor>
#include <QMargins>
#include <QWidget>
#include <functional>
#include <optional>

namespace qiv {

class InkRipple;

// A panel with corner radius 16: translucent over a gradient with a light
// border when the theme's glass is on, a plain bordered surface (the tint, or
// `surface`) otherwise; its content is clipped to the corners. Tappable when
// given an action, with an ink ripple.
class GlassSurface : public QWidget {
  Q_OBJECT
 public:
  explicit GlassSurface(QWidget* child = nullptr, QMargins inset = {16, 16, 16, 16}, std::function<void()> onTap = {},
                        std::optional<QColor> tint = std::nullopt, QWidget* parent = nullptr);
  QWidget* child() const { return child_; }
  void setTint(std::optional<QColor> tint);
  std::optional<QColor> tint() const { return tint_; }
  // The fill the panel shows where it is solid.
  QColor solidFill() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QWidget* child_;
  std::function<void()> onTap_;
  InkRipple* ripple_ = nullptr;
  std::optional<QColor> tint_;
};

}  // namespace qiv
