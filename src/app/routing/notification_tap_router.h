#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

namespace qiv {

class PatientModeState;
class Router;

// The route a tapped desktop notification asks to open, as the notification
// layer keeps it: at most one, replaced by the next tap.
class TapRouteSource : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  // The pending route, cleared; none when there is none.
  virtual std::optional<QString> take() = 0;
  // Makes a non-empty route the pending one.
  virtual void request(const QString& route) = 0;

 Q_SIGNALS:
  void pendingChanged();
};

// The pending route kept in memory: the notification layer records a tap
// with `request`, the tap router takes it.
class PendingTapRoute final : public TapRouteSource {
  Q_OBJECT

 public:
  using TapRouteSource::TapRouteSource;
  std::optional<QString> take() override { return std::exchange(pending_, std::nullopt); }
  void request(const QString& route) override {
    if (route.isEmpty()) return;
    pending_ = route;
    Q_EMIT pendingChanged();
  }

 private:
  std::optional<QString> pending_;
};

// Opens the route of a tapped notification over the current page as soon as
// the app can show it: after the first screen exists, and never while a
// patient uses the app in patient mode (the route then waits until the mode
// ends). A route that cannot be opened goes back to the source and is tried
// on the next tap or the end of patient mode, never again at once.
class NotificationTapRouter : public QObject {
  Q_OBJECT

 public:
  // Opens a route; throws when it cannot.
  using Push = std::function<void(const QString& route)>;

  NotificationTapRouter(TapRouteSource& source, PatientModeState& patientMode, Push push, QObject* parent = nullptr);
  // Pushes onto the router, while it exists.
  static Push pushOnto(Router& router);

 private:
  void consume();

  TapRouteSource& source_;
  PatientModeState& patientMode_;
  Push push_;
  bool consuming_ = false;
};

}  // namespace qiv
