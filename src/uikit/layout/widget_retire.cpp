#include "uikit/layout/widget_retire.h"

#include <QLayout>
#include <QWidget>

namespace qiv {

void retireWidget(QWidget* widget) {
  if (!widget) return;
  widget->hide();
  if (QWidget* parent = widget->parentWidget(); parent && parent->layout()) parent->layout()->removeWidget(widget);
  widget->deleteLater();
}

void clearLayout(QLayout* layout) {
  if (!layout) return;
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    } else if (QLayout* inner = item->layout()) {
      clearLayout(inner);
    }
    delete item;
  }
}

}  // namespace qiv
