#include "uikit/layout/widget_retire.h"

#include <QLayout>
#include <QWidget>

namespace qiv {
namespace {

// Hiding the widget that holds the focus makes the toolkit hand it to the
// next one in the tab order, and a scroll area scrolls that one into view:
// a row rebuilt under the reader's click took the page to wherever the next
// widget happened to be. A rebuild is not the reader tabbing on; the focus
// leaves with the widget.
void takeOffScreen(QWidget* widget) {
  QWidget* focused = widget->window()->focusWidget();
  if (focused && (focused == widget || widget->isAncestorOf(focused))) focused->clearFocus();
  widget->hide();
}

}  // namespace

void retireWidget(QWidget* widget) {
  if (!widget) return;
  takeOffScreen(widget);
  if (QWidget* parent = widget->parentWidget(); parent && parent->layout()) parent->layout()->removeWidget(widget);
  widget->deleteLater();
}

void clearLayout(QLayout* layout) {
  if (!layout) return;
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      takeOffScreen(w);
      w->deleteLater();
    } else if (QLayout* inner = item->layout()) {
      clearLayout(inner);
    }
    delete item;
  }
}

}  // namespace qiv
