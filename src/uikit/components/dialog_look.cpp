/*
 * Colours dialogs from the theme and works out sizes for windows. applyDialogLook registers a
 * palette update for theme changes and then calls keepTitleWhole, which attaches an event filter
 * that raises the minimum width when the title changes or the dialog is shown. The two fit
 * functions stand apart from this: they resize the window during the call and keep no state.
 */
#include "uikit/components/dialog_look.h"

#include "uikit/theme/orvane_theme_x.h"

#include <QDialog>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace qiv {

namespace {

// The window manager's bar around its title: the window's icon and its
// buttons, with the bar's own margins.
constexpr int kTitleBarChrome = 160;

// Keeps a framed dialog at least as wide as its title needs, as the title changes.
class TitleRoom : public QObject {
 public:
  explicit TitleRoom(QDialog* dialog) : QObject(dialog), dialog_(dialog) {
    dialog->installEventFilter(this);
    fit();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Showing refits as well, since the host's width or the screen may have changed after the
    // constructor measured them.
    if (watched == dialog_ && (event->type() == QEvent::WindowTitleChange || event->type() == QEvent::Show)) fit();
    return false;
  }

 private:
  void fit() {
    if (dialog_->windowFlags() & Qt::FramelessWindowHint) return;
    int needed = std::min(widthForTitle(dialog_, dialog_->windowTitle()), dialog_->maximumWidth());
    // Never wider than the window it stands over.
    if (const QWidget* host = dialog_->parentWidget() ? dialog_->parentWidget()->window() : nullptr)
      needed = std::min(needed, host->width() - 48);
    // An empty title gives 0, and a host 40 wide gives 40 - 48 = -8; neither may become a minimum
    // width.
    if (needed <= 0) return;
    // The minimum is raised and not lowered, so a shorter title later leaves the dialog as wide as
    // before.
    if (dialog_->minimumWidth() < needed) dialog_->setMinimumWidth(needed);
  }
  QDialog* dialog_;
};

}  // namespace

int widthForTitle(const QWidget* window, const QString& title) {
  if (title.isEmpty()) return 0;
  const QString app = QGuiApplication::applicationDisplayName();
  const QString shown = app.isEmpty() || title.contains(app) ? title : title + QStringLiteral(" — ") + app;
  const QFontMetrics metrics(window->font());
  const int screenWidth = window->screen() ? window->screen()->availableGeometry().width() : 1280;
  // On a screen 1200 wide the cap is 800: text of 300 gives 460, while text of 700 would need 860
  // and gets 800.
  return std::min(metrics.horizontalAdvance(shown) + kTitleBarChrome, screenWidth * 2 / 3);
}

void applyDialogLook(QDialog* dialog) {
  dialog->setAutoFillBackground(true);
  watchTheme(dialog, [dialog] {
    QPalette p = dialog->palette();
    p.setColor(QPalette::Window, OrvaneThemeX::mc(dialog).surface);
    dialog->setPalette(p);
  });
  keepTitleWhole(dialog);
}

void keepTitleWhole(QDialog* dialog) {
  // The mark sits on the dialog itself, so a second call adds no second filter.
  if (dialog->property("qiv_titleRoom").toBool()) return;
  dialog->setProperty("qiv_titleRoom", true);
  new TitleRoom(dialog);
}

void fitInWindow(QWidget* dialog, QSize preferred, int margin) {
  const QWidget* host = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
  if (!host) {
    dialog->resize(preferred);
    return;
  }
  const QRect area = host->geometry();
  // A host of 500 by 400 with margin 24 leaves 452 by 352, so a preferred 600 by 300 becomes 452
  // by 300. The floor of 1 by 1 covers a host smaller than its two margins.
  const QSize room = (area.size() - QSize(2 * margin, 2 * margin)).expandedTo(QSize(1, 1));
  const QSize size = preferred.boundedTo(room);
  dialog->resize(size);
  dialog->move(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2);
}

void fitToContents(QWidget* window) {
  window->adjustSize();
  QLayout* layout = window->layout();
  if (!layout || !layout->hasHeightForWidth()) return;
  const int needed = layout->totalHeightForWidth(window->width());
  // Grows the height if the layout needs more, and leaves spare height alone.
  if (needed > window->height()) window->resize(window->width(), needed);
}

}  // namespace qiv
