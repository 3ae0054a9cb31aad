/*
 * Holds one view at a time in a stacked layout: the start-up splash first, then either the app
 * root or the error screen. shown_ lets the first accepted showApp or showFailure win, and both
 * hand their view to swapTo, which replaces the splash.
 */
#include "presentation/features/shell/bootstrap_gate_view.h"

#include "core/utils/app_logger.h"
#include "presentation/features/shell/splash_screen.h"
#include "presentation/features/shell/startup_error_screen.h"

#include <QStackedLayout>

namespace qiv {

BootstrapGateView::BootstrapGateView(QWidget* parent) : QWidget(parent), stack_(new QStackedLayout(this)) {
  stack_->setContentsMargins(0, 0, 0, 0);
  // The start-up splash has a frame of its own: English, no name, no theme.
  auto* splash = new SplashScreen(std::nullopt);
  splash->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
  stack_->addWidget(splash);
  setWindowTitle(QString());
}

QWidget* BootstrapGateView::current() const { return stack_->currentWidget(); }

void BootstrapGateView::showApp(QWidget* appRoot) {
  if (shown_ != Shown::splash || !appRoot) return;
  swapTo(appRoot, Shown::app);
  setWindowTitle(appRoot->windowTitle());
  connect(appRoot, &QWidget::windowTitleChanged, this, &QWidget::setWindowTitle);
}

void BootstrapGateView::showFailure(std::exception_ptr error, const QString& stackTrace) {
  if (shown_ != Shown::splash) return;
  swapTo(new StartupErrorScreen(std::move(error), stackTrace, AppLogger::logFilePath()), Shown::failure);
}

void BootstrapGateView::swapTo(QWidget* view, Shown shown) {
  QWidget* old = stack_->currentWidget();
  stack_->addWidget(view);
  stack_->setCurrentWidget(view);
  shown_ = shown;
  // Destruction waits for the event loop, so code of the old view still on the call stack can
  // finish; the new view is already current by then.
  if (old) old->deleteLater();
}

}  // namespace qiv
