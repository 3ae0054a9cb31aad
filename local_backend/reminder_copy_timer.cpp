#include "local_backend/reminder_copy_timer.h"

#include "local_backend/backend_standin.h"

namespace qiv::local_backend {

ReminderCopyTimer::ReminderCopyTimer(BackendStandIn& backend, std::chrono::milliseconds interval, QObject* parent)
    : QObject(parent), backend_(backend) {
  timer_.setInterval(interval);
  connect(&timer_, &QTimer::timeout, this, &ReminderCopyTimer::round);
  timer_.start();
  // The copies that came due while the backend was down go out at once.
  QTimer::singleShot(0, this, &ReminderCopyTimer::round);
}

void ReminderCopyTimer::round() { Q_EMIT roundDone(backend_.sendDueReminderCopies()); }

}  // namespace qiv::local_backend
