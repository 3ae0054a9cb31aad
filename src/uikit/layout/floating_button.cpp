#include "uikit/layout/floating_button.h"

#include <QWidget>

namespace qiv {

void placeFloatingButton(QWidget* button, int bottom) {
  QWidget* page = button ? button->parentWidget() : nullptr;
  if (!page) return;
  // The hint of a button not yet polished misses its style's font.
  button->ensurePolished();
  const QSize hint = button->sizeHint();
  const int x = page->layoutDirection() == Qt::RightToLeft ? 24 : page->width() - hint.width() - 24;
  button->setGeometry(x, page->height() - hint.height() - bottom, hint.width(), hint.height());
  button->raise();
}

}  // namespace qiv
