#pragma once

class QWidget;

namespace qiv {

// Five steps of window width; layouts test for "expanded or larger" by order.
enum class WindowSizeClass { compact, medium, expanded, large, extraLarge };

// Below 600 compact, below 840 medium, below 1200 expanded, below 1600 large,
// else (and for a width that is not a number) extra large.
WindowSizeClass windowSizeClassFor(double width);
// The class of the widget's window.
WindowSizeClass windowSizeClassOf(const QWidget* widget);

// The part of the window covered by system interface at the bottom. Desktop
// windows have none.
int systemBottomInset(const QWidget* widget);

}  // namespace qiv
