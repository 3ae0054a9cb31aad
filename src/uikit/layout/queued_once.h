#pragma once

#include <functional>

class QObject;

namespace qiv {

// A screen that remakes its widgets on a new language or theme must not do so
// at once: the app tells every widget of the change in one sweep, and a widget
// deleted while the sweep still holds it takes the app down. This runs the
// remake once the sweep is over, on a later turn of the event loop: one run
// however many times it was asked for before then. A request made while it
// runs (the remake changing what it was told of) asks for one more run.
//
// It lives inside its owner (a member), and nothing runs once the owner has
// gone.
class QueuedOnce {
 public:
  QueuedOnce(QObject* owner, std::function<void()> run);
  QueuedOnce(const QueuedOnce&) = delete;
  QueuedOnce& operator=(const QueuedOnce&) = delete;

  void request();
  bool pending() const { return pending_; }

 private:
  QObject* owner_;
  std::function<void()> run_;
  bool pending_ = false;
};

}  // namespace qiv
