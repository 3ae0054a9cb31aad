#pragma once

class QLayout;
class QWidget;

namespace qiv {

// Widgets that rebuild their children on a resize, a polish or a click must
// never delete those children at once: the toolkit may be walking them
// (QApplication::setStyleSheet polishes every widget and a polish can resize
// a parent), or one of them may be the button whose click is still being
// delivered. These take the old children off the screen and out of their
// layout at once and leave the deletion to the event loop. The focus one of
// them held goes with it, handed on to no other widget.

// Hides the widget, takes it out of its parent's layout and deletes it later.
void retireWidget(QWidget* widget);

// Empties the layout: its widgets are retired, its spacers and nested
// layouts deleted.
void clearLayout(QLayout* layout);

}  // namespace qiv
