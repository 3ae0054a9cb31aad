#pragma once

#include <QObject>
#include <functional>

namespace qiv {

class SyncEngine;

// Follows the app's lifecycle for the sync engine: coming back after being
// hidden syncs at once; coming back from a short loss of focus only checks
// that realtime is still live.
class SyncLifecycleObserver : public QObject {
  Q_OBJECT

 public:
  explicit SyncLifecycleObserver(std::function<SyncEngine*()> engine, QObject* parent = nullptr);

  // Listens to the application's state changes.
  void watchApplication();
  void didChangeAppLifecycleState(Qt::ApplicationState state);
  bool wasHidden() const { return wasHidden_; }

 private:
  std::function<SyncEngine*()> engine_;
  bool wasHidden_ = false;
};

}  // namespace qiv
