#pragma once

#include <QCoro/QCoroTask>
#include <QObject>

class QWidget;

namespace qiv {

class ServiceRegistry;

// The app's root view over the wired services: the router with its guard and
// the pages that this build has (a route whose page is missing shows the
// not-found page), inside the shell's frame. Built once the start-up road
// has finished; the router starts at "/", which the guard sends on.
QWidget* buildAppView(ServiceRegistry& registry);

// Completes when `widget` has painted its first frame, or after 3 seconds
// when no frame comes.
QCoro::Task<> firstFrameOf(QWidget* widget);

// Watches a widget for its first paint.
class FirstFrameWatch : public QObject {
  Q_OBJECT
 public:
  explicit FirstFrameWatch(QWidget* widget);
  bool shown() const { return shown_; }
  bool eventFilter(QObject* watched, QEvent* event) override;

 Q_SIGNALS:
  void frameShown();

 private:
  bool shown_ = false;
};

}  // namespace qiv
