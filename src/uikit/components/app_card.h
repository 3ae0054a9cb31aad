#pragma once

#include <QColor>
#include <QMargins>
#include <QWidget>
#include <functional>
#include <optional>

namespace qiv {

class InkRipple;
class RoundedClipEffect;

// The standard card: `surface` (or the given colour) with a 1 px `line`
// border and corner radius 16, its content clipped to the corners; tappable
// when given an action, with a hover wash and an ink ripple.
class AppCard : public QWidget {
  Q_OBJECT
 public:
  explicit AppCard(QWidget* child = nullptr, QMargins inset = {16, 16, 16, 16}, std::function<void()> onTap = {},
                   std::optional<QColor> background = std::nullopt, QWidget* parent = nullptr);
  void setChild(QWidget* child);
  QWidget* child() const { return child_; }
  void setOnTap(std::function<void()> onTap);
  void setBackground(std::optional<QColor> background);
  void setOuterMargin(QMargins margin);
  void setBorderColor(std::optional<QColor> color);
  void setRadius(double radius);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QRectF cardRect() const;
  QWidget* child_ = nullptr;
  std::function<void()> onTap_;
  std::optional<QColor> background_;
  std::optional<QColor> border_;
  QMargins outer_;
  double radius_ = 16;
  InkRipple* ripple_;
  RoundedClipEffect* clip_;
  bool hovered_ = false;
  bool pressed_ = false;
};

}  // namespace qiv
