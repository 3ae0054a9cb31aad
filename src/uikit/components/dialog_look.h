#pragma once

#include <QSize>

class QDialog;
class QWidget;

namespace qiv {

// Gives a dialog the theme's dialog look: the `surface` fill, kept current
// when the theme changes, and a width that holds its title in the window
// manager's bar ("Record the result — Qiv", not "Recor… — Qiv").
void applyDialogLook(QDialog* dialog);
// The width a framed window needs to show `title` whole in its title bar, the
// application's name and the bar's buttons included.
int widthForTitle(const QWidget* window, const QString& title);
// Keeps a framed dialog at least that wide as its title changes (once per
// dialog; the app's style gives it to every dialog it polishes).
void keepTitleWhole(QDialog* dialog);

// Sizes a dialog to `preferred`, less what its parent's window cannot hold
// (a margin kept on each side), and centres it over that window: a dialog
// sized by the screen runs past a smaller window and hides its actions.
// Without a parent it takes `preferred`.
void fitInWindow(QWidget* dialog, QSize preferred, int margin = 24);
// Sizes a window to its contents as adjustSize does, then makes it as tall as
// its wrapped lines need at the width it took: adjustSize measures the lines
// at the preferred width, before the minimum width or the screen's bound
// changes it, and a line that wraps once more stood cut.
void fitToContents(QWidget* window);

}  // namespace qiv
