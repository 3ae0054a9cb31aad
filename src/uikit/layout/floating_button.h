#pragma once

class QWidget;

namespace qiv {

// A page's floating button (its main action, over its content): in the bottom
// corner of the reading end of its parent, 24 px in from the side and
// `bottom` px up, above the parent's other children. Called on every resize of
// the parent and whenever the button's text changes.
void placeFloatingButton(QWidget* button, int bottom = 20);

}  // namespace qiv
