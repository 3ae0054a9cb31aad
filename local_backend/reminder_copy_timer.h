#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>

namespace qiv::local_backend {

class BackendStandIn;

// Sends the reminder copies that have come due, as the hosted service's
// scheduler does: once at start and then every `interval` while the backend
// runs. Each copy is recorded and shown on the console like any patient
// message of this backend.
class ReminderCopyTimer : public QObject {
  Q_OBJECT
 public:
  ReminderCopyTimer(BackendStandIn& backend, std::chrono::milliseconds interval, QObject* parent = nullptr);

 Q_SIGNALS:
  // After each round, with the number of copies it sent.
  void roundDone(int sent);

 private:
  void round();

  BackendStandIn& backend_;
  QTimer timer_;
};

}  // namespace qiv::local_backend
