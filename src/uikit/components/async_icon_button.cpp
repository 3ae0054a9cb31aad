#include "uikit/components/async_icon_button.h"

#include "core/utils/app_logger.h"
#include "uikit/components/spinner.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QPainter>
#include <QPointer>

namespace qiv {

AsyncIconButton::AsyncIconButton(AppIconKind icon, Action action, const QString& tooltip, QWidget* parent)
    : QAbstractButton(parent), icon_(icon), action_(std::move(action)), spinner_(new Spinner(20, 2, {}, this)) {
  setToolTip(tooltip);
  setAccessibleName(tooltip);
  setCursor(Qt::PointingHandCursor);
  spinner_->hide();
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (!busy_) run();
  });
}

QCoro::Task<> AsyncIconButton::run() {
  QPointer<AsyncIconButton> self(this);
  busy_ = true;
  setEnabled(false);
  spinner_->move((width() - 24) / 2 + 2, (height() - 24) / 2 + 2);
  spinner_->show();
  update();
  try {
    co_await action_();
  } catch (const std::exception& e) {
    AppLogger::error(QStringLiteral("AsyncIconButton"), QStringLiteral("running the async action"), &e);
  } catch (...) {
    AppLogger::error(QStringLiteral("AsyncIconButton"), QStringLiteral("running the async action"));
  }
  if (!self) co_return;
  busy_ = false;
  spinner_->hide();
  setEnabled(true);
  update();
  Q_EMIT finished();
}

void AsyncIconButton::paintEvent(QPaintEvent*) {
  if (busy_) return;
  QPainter p(this);
  const QRectF box((width() - 24) / 2.0, (height() - 24) / 2.0, 24, 24);
  paintAppIcon(p, icon_, box, OrvaneThemeX::mc(this).inkSoft);
}

}  // namespace qiv
