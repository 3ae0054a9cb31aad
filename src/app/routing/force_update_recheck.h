#pragma once

#include "app/routing/update_status.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <optional>

class QWidget;

namespace qiv {

// The "Check again" of the forced-update page: one update check at a time,
// then a short notice by its outcome. When the update is no longer required
// there is no notice: the update status changes and the router moves on.
class ForceUpdateRecheck : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool checking READ checking NOTIFY checkingChanged)

 public:
  // Lives with the page it serves.
  ForceUpdateRecheck(UpdateStatus& update, QWidget* page);

  bool checking() const { return checking_; }
  // Does nothing while a check runs. A page closed during the check gets
  // neither a change nor a notice.
  QCoro::Task<> recheck();

  static std::optional<QString> notice(UpdateCheckOutcome outcome, bool persian);

 Q_SIGNALS:
  void checkingChanged(bool checking);

 private:
  void setChecking(bool checking);

  UpdateStatus& update_;
  QWidget* page_;
  bool checking_ = false;
};

}  // namespace qiv
