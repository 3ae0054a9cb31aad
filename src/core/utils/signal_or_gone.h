#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <functional>

namespace qiv {

// A wait on an object's own signal that ends when the object goes. A plain
// wait on the signal (qCoro(object, &Type::signal)) is never resumed once the
// object is destroyed without sending it: the waiting flow, and its frame,
// would stay for ever.

// Completes with the value `connect`'s call ends the wait with, or with `gone`
// once `sender` is destroyed first (at once when it is already gone). The
// flow resumes from the event loop, never inside the signal or the
// destruction; code after the wait checks its guards, for the sender may be
// gone. `connect` connects the signal to the call, with the receiver as
// context and a queued connection.
QCoro::Task<int> valueOrGone(
    QObject* sender, std::function<QMetaObject::Connection(QObject* receiver, std::function<void(int)> end)> connect,
    int gone);

// Completes with true once `sender` sent the signal, or with false once it
// was destroyed first; as valueOrGone.
QCoro::Task<bool> signalOrGone(
    QObject* sender, std::function<QMetaObject::Connection(QObject* receiver, std::function<void()>)> connect);
// The signal's arguments, if any, are not kept. A direct connection resumes
// the flow inside the signal, for a flow whose next step must not wait a turn
// (a reply read before its time limit can fire); the sender's end still
// resumes it from the event loop.
template <typename Sender, typename... Args>
QCoro::Task<bool> signalOrGone(Sender* sender, void (Sender::*signal)(Args...),
                               Qt::ConnectionType type = Qt::QueuedConnection) {
  return signalOrGone(static_cast<QObject*>(sender),
                      [sender, signal, type](QObject* receiver, std::function<void()> sent) {
                        return QObject::connect(sender, signal, receiver, std::move(sent), type);
                      });
}

}  // namespace qiv
