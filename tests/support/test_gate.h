#pragma once

#include <QObject>

namespace qiv::test {

// Holds a fake's answer until the test lets it go: `co_await
// qCoro(&gate, &TestGate::opened)`. A public signal, unlike a timer's
// timeout, whose private tag argument an awaiting coroutine would bind to
// nothing.
class TestGate : public QObject {
  Q_OBJECT
 public:
  void open() { Q_EMIT opened(); }
  // Opens from the event loop, after what the test does next.
  void openSoon() { QMetaObject::invokeMethod(this, &TestGate::open, Qt::QueuedConnection); }
 Q_SIGNALS:
  void opened();
};

}  // namespace qiv::test
