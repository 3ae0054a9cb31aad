#pragma once

#include <QMutex>
#include <QObject>
#include <QString>
#include <optional>

namespace qiv {

// Which support thread page is on screen, so that a reply arriving there is
// stored as seen and not announced. Read by the store's pull handler on the
// database thread, written by the page on the event loop.
class SupportThreadOnScreen {
 public:
  // The page that starts last holds the value.
  void show(const QString& ticketId);
  // Only the page that holds the value clears it.
  void hide(const QString& ticketId);
  // That page is on screen and the app is in the foreground (or its state
  // is not known yet).
  bool isShowing(const QString& ticketId) const;
  // The app's window became active (true) or inactive, hidden, suspended.
  void setForeground(bool foreground);
  // The context of the connections that feed it (the application's state):
  // they go with it, and never call into it once it went.
  QObject* context() { return &context_; }

 private:
  QObject context_;
  mutable QMutex mutex_;
  std::optional<QString> ticketId_;
  bool foreground_ = true;
};

}  // namespace qiv
