#pragma once

#include "presentation/features/shell/splash_screen.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <chrono>
#include <functional>

class QWidget;

namespace qiv {

class ServiceRegistry;

// The app's root view over the wired services: the router with its guard and
// the pages that this build has (a route whose page is missing shows the
// not-found page), inside the shell's frame. Built once the start-up road
// has finished; the router starts at "/", which the guard sends on. The
// opening splash holds over it as `splash` says.
QWidget* buildAppView(ServiceRegistry& registry, SplashHold splash = {});

// Completes with the widget whose paint was the first frame drawn of
// `widget`: the widget itself or one inside it (a widget wholly covered by an
// opaque child of its own is never painted itself). Null when no frame came
// within `limit`.
QCoro::Task<QPointer<QWidget>> firstFrameOf(QWidget* widget, std::chrono::milliseconds limit = std::chrono::seconds(3));

// Watches the process's paints for the first one inside the widget that
// `target` names at that moment (none: the paint does not count).
class FirstFrameWatch : public QObject {
  Q_OBJECT
 public:
  explicit FirstFrameWatch(std::function<QWidget*()> target, QObject* parent = nullptr);
  explicit FirstFrameWatch(QWidget* widget);
  bool shown() const { return shown_; }
  QWidget* drawn() const;
  bool eventFilter(QObject* watched, QEvent* event) override;

 Q_SIGNALS:
  void frameShown(QWidget* drawn);

 private:
  std::function<QWidget*()> target_;
  QPointer<QWidget> drawn_;
  bool shown_ = false;
};

}  // namespace qiv
