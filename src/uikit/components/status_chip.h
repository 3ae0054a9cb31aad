#pragma once

#include "uikit/icons/app_icon.h"

#include <QColor>
#include <QWidget>
#include <optional>

namespace qiv {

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

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString label_;
  std::optional<QColor> color_;
  std::optional<AppIconKind> icon_;
};

}  // namespace qiv
