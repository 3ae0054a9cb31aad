#pragma once

#include "uikit/icons/app_icon.h"

#include <QColor>
#include <QWidget>
#include <functional>
#include <optional>

namespace qiv {

// The pill of a status chip drawn where no widget stands (a list's painted
// rows): its size at `font` (the theme's chip role), and its paint into `box`
// with the icon on the reading side of `direction`.
QSize statusChipSize(const QString& label, const QFont& font, bool icon);
void paintStatusChip(QPainter& p, const QRect& box, const QString& label, const QColor& ink, const QColor& fill,
                     std::optional<AppIconKind> icon, const QFont& font, Qt::LayoutDirection direction);

// A pill with an optional icon and a label: in the colour given on a 12 %
// fill of it, or `doneInk` on `doneBg` without one. It shrinks, never grows,
// to fit the space it is given.
class StatusChip : public QWidget {
  Q_OBJECT
 public:
  StatusChip(const QString& label, std::optional<QColor> color = std::nullopt,
             std::optional<AppIconKind> icon = std::nullopt, QWidget* parent = nullptr);
  // A chip whose colour is a theme's role sets it again when the theme changes.
  void setColor(std::optional<QColor> color);
  QColor inkColor() const;
  QColor fillColor() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }
  // A chip with an action is a button: a click, Space or Enter runs it, and
  // assistive technology announces a button with `hint` as its description
  // (what pressing it does).
  void setTapAction(std::function<void()> action, const QString& hint = {});
  bool tappable() const { return bool(tap_); }
  void tap() {
    if (const auto run = tap_) run();
  }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QString label_;
  std::optional<QColor> color_;
  std::optional<AppIconKind> icon_;
  std::function<void()> tap_;
};

}  // namespace qiv
