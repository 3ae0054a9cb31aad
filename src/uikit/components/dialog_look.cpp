#include "uikit/components/dialog_look.h"

#include "uikit/theme/orvane_theme_x.h"

#include <QDialog>

namespace qiv {

void applyDialogLook(QDialog* dialog) {
  dialog->setAutoFillBackground(true);
  watchTheme(dialog, [dialog] {
    QPalette p = dialog->palette();
    p.setColor(QPalette::Window, OrvaneThemeX::mc(dialog).surface);
    dialog->setPalette(p);
  });
}

}  // namespace qiv
