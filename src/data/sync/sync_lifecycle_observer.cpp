/*
 * Latches a hidden or suspended state in wasHidden_ and spends it on the next activation that
 * finds an engine, choosing between the engine's resume call and its lighter liveness check.
 */
#include "data/sync/sync_lifecycle_observer.h"

#include "data/sync/sync_engine.h"

#include <QGuiApplication>

namespace qiv {

SyncLifecycleObserver::SyncLifecycleObserver(std::function<SyncEngine*()> engine, QObject* parent)
    : QObject(parent), engine_(std::move(engine)) {}

void SyncLifecycleObserver::watchApplication() {
  // The cast gives null when no GUI application exists, as under a plain QCoreApplication; nothing
  // is connected then.
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    connect(app, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { didChangeAppLifecycleState(state); });
}

void SyncLifecycleObserver::didChangeAppLifecycleState(Qt::ApplicationState state) {
  switch (state) {
    case Qt::ApplicationHidden:
    case Qt::ApplicationSuspended: wasHidden_ = true; break;
    case Qt::ApplicationActive: {
      SyncEngine* engine = engine_ ? engine_() : nullptr;
      // Leaving before the flag is cleared keeps it set, so a later activation with an engine
      // still counts as a resume.
      if (!engine) break;
      if (wasHidden_) {
        wasHidden_ = false;
        engine->onAppResumed();
      } else {
        engine->ensureLive();
      }
      break;
    }
    case Qt::ApplicationInactive: break;
  }
}

}  // namespace qiv
