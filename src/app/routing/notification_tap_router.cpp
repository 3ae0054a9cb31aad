#include "app/routing/notification_tap_router.h"

#include "app/routing/patient_mode_state.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "uikit/router/router.h"

#include <QPointer>
#include <QTimer>
#include <stdexcept>

namespace qiv {

namespace {
const QString kTag = QStringLiteral("Notifications");
}  // namespace

NotificationTapRouter::NotificationTapRouter(TapRouteSource& source, PatientModeState& patientMode, Push push,
                                             QObject* parent)
    : QObject(parent), source_(source), patientMode_(patientMode), push_(std::move(push)) {
  connect(&source_, &TapRouteSource::pendingChanged, this, &NotificationTapRouter::consume);
  connect(&patientMode_, &PatientModeState::activeChanged, this, &NotificationTapRouter::consume);
  // A tap that launched the app opens once the first screen is there.
  QTimer::singleShot(0, this, &NotificationTapRouter::consume);
}

NotificationTapRouter::Push NotificationTapRouter::pushOnto(Router& router) {
  return [router = QPointer<Router>(&router)](const QString& route) {
    if (!router) throw std::runtime_error("the router is gone");
    startDetached(router->push(route), kTag, QStringLiteral("tap route"));
  };
}

void NotificationTapRouter::consume() {
  // Putting a failed route back announces it again: that is not a new try.
  if (consuming_ || patientMode_.active()) return;
  const std::optional<QString> route = source_.take();
  if (!route || route->isEmpty()) return;
  consuming_ = true;
  try {
    push_(*route);
  } catch (const std::exception& e) {
    AppLogger::info(kTag, QStringLiteral("tap route deferred: ") + QString::fromUtf8(e.what()));
    source_.request(*route);
  }
  consuming_ = false;
}

}  // namespace qiv
