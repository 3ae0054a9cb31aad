#pragma once

#include <QWidget>

namespace qiv {

// A one-pixel line in the theme's soft line colour, kept current when the
// theme changes: vertical between panes, horizontal under a bar.
QWidget* dividerLine(Qt::Orientation orientation, QWidget* parent = nullptr);

}  // namespace qiv
