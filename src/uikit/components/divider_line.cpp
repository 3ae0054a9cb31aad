/*
 * Builds a bare widget fixed at one pixel thick, leaves its length to the layout, and fills it
 * through a palette that the theme watcher rewrites.
 */
#include "uikit/components/divider_line.h"

#include "uikit/theme/orvane_theme_x.h"

namespace qiv {

QWidget* dividerLine(Qt::Orientation orientation, QWidget* parent) {
  auto* line = new QWidget(parent);
  if (orientation == Qt::Vertical) line->setFixedWidth(1);
  else line->setFixedHeight(1);
  line->setAutoFillBackground(true);
  watchTheme(line, [line] {
    QPalette p = line->palette();
    p.setColor(QPalette::Window, OrvaneThemeX::mc(line).lineSoft);
    line->setPalette(p);
  });
  return line;
}

}  // namespace qiv
