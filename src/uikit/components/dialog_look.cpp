#include "uikit/components/dialog_look.h"

#include "uikit/theme/orvane_theme_x.h"

#include <QDialog>
#include <QWidget>

namespace qiv {

void applyDialogLook(QDialog* dialog) {
  dialog->setAutoFillBackground(true);
  watchTheme(dialog, [dialog] {
    QPalette p = dialog->palette();
    p.setColor(QPalette::Window, OrvaneThemeX::mc(dialog).surface);
    dialog->setPalette(p);
  });
}

void fitInWindow(QWidget* dialog, QSize preferred, int margin) {
  const QWidget* host = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
  if (!host) {
    dialog->resize(preferred);
    return;
  }
  const QRect area = host->geometry();
  const QSize room = (area.size() - QSize(2 * margin, 2 * margin)).expandedTo(QSize(1, 1));
  const QSize size = preferred.boundedTo(room);
  dialog->resize(size);
  dialog->move(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2);
}

}  // namespace qiv
