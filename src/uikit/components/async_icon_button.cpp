#include "uikit/components/async_icon_button.h"

#include "core/utils/app_logger.h"

#include <QPointer>

namespace qiv {

AsyncIconButton::AsyncIconButton(AppIconKind icon, Action action, const QString& tooltip, QWidget* parent)
    : IconButton(icon, {}, tooltip, parent), action_(std::move(action)) {
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (!busy()) run();
  });
}

QCoro::Task<> AsyncIconButton::run() {
  QPointer<AsyncIconButton> self(this);
  setBusy(true);
  // The run holds its own copy of the action: a coroutine lambda reads its
  // captures from the closure, which goes with the button if the screen
  // closes while the action waits.
  const Action action = action_;
  try {
    co_await action();
  } catch (const std::exception& e) {
    AppLogger::error(QStringLiteral("AsyncIconButton"), QStringLiteral("running the async action"), &e);
  } catch (...) {
    AppLogger::error(QStringLiteral("AsyncIconButton"), QStringLiteral("running the async action"));
  }
  if (!self) co_return;
  setBusy(false);
  Q_EMIT finished();
}

}  // namespace qiv
