#pragma once

#include <QCoro/QCoroTask>
#include <QObject>

namespace qiv {

// The result of one update check.
enum class UpdateCheckOutcome { upToDate, available, required, failed };

// Whether this installed version may still run, as the router and the
// forced-update page need it. The update service provides the real one;
// `changed` rises whenever the update information changes.
class UpdateStatus : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  virtual bool isUpdateRequired() const = 0;
  // Fetches the update information again; reports failure as `failed`,
  // never throws.
  virtual QCoro::Task<UpdateCheckOutcome> check() = 0;

 Q_SIGNALS:
  void changed();
};

// Until an update service is wired: no update is ever required.
class NoUpdateRequired final : public UpdateStatus {
  Q_OBJECT

 public:
  using UpdateStatus::UpdateStatus;
  bool isUpdateRequired() const override { return false; }
  QCoro::Task<UpdateCheckOutcome> check() override { co_return UpdateCheckOutcome::upToDate; }
};

}  // namespace qiv
