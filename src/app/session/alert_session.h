#pragma once

#include <QCoro/QCoroTask>
#include <memory>

namespace qiv {

class AlertNotifier;
class ServiceRegistry;

// The alerts of one signed-in member, from session start to sign-out: the
// alert center for that member, then the alert engine (awaited), then a new
// desktop notifier over the center's view; a failure of any is logged and
// leaves the session running without the rest. At the stop: the engine and
// the notifier stop, the remembered announcements are forgotten, and the
// center stops. Lab members run none of it (the session services decide).
class AlertSession {
 public:
  explicit AlertSession(ServiceRegistry& registry);
  ~AlertSession();

  QCoro::Task<> start();
  QCoro::Task<> stop();
  AlertNotifier* notifier() const { return notifier_.get(); }

 private:
  ServiceRegistry& registry_;
  std::unique_ptr<AlertNotifier> notifier_;
};

}  // namespace qiv
