/*
 * Sorts a width into ordered classes; each limit belongs to the class above it, so 840 is already
 * expanded, and a null widget counts as width 0, hence compact.
 */
#include "uikit/layout/window_size_class.h"

#include <QWidget>

namespace qiv {

WindowSizeClass windowSizeClassFor(double width) {
  if (width < 600) return WindowSizeClass::compact;
  if (width < 840) return WindowSizeClass::medium;
  if (width < 1200) return WindowSizeClass::expanded;
  if (width < 1600) return WindowSizeClass::large;
  return WindowSizeClass::extraLarge;  // NaN compares false everywhere above
}

WindowSizeClass windowSizeClassOf(const QWidget* widget) {
  return windowSizeClassFor(widget ? widget->window()->width() : 0);
}

int systemBottomInset(const QWidget*) { return 0; }

}  // namespace qiv
