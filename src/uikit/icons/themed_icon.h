#pragma once

#include "uikit/icons/app_icon.h"
#include "uikit/theme/orvane_colors.h"

#include <QWidget>

namespace qiv {

// A line icon of a fixed size in one of the theme's colours, repainted in
// the new colour when the theme changes.
class ThemedIcon : public QWidget {
 public:
  ThemedIcon(AppIconKind kind, int size, QColor OrvaneColors::*color, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  AppIconKind kind_;
  QColor OrvaneColors::*color_;
};

}  // namespace qiv
