#pragma once

class QDialog;

namespace qiv {

// Gives a dialog the theme's dialog look: the `surface` fill, kept current
// when the theme changes.
void applyDialogLook(QDialog* dialog);

}  // namespace qiv
