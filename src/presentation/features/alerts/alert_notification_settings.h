#pragma once

#include "data/settings/alert_prefs.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QWidget>
#include <optional>

class QCheckBox;
class QVBoxLayout;

namespace qiv {

class Access;
class DirectedText;
class ThemedLabel;

// Whether this device shows a desktop notification when new alerts arrive,
// and for which kinds: the master switch asks the system for permission
// when turned on and explains a refusal or a device without notifications;
// with notifications on, one switch per kind that may notify and that the
// member may see (rebuilt when their access changes). Everything is kept
// in this device's preferences; the bell and the alert center show every
// alert whatever is chosen here.
class AlertNotificationSettings : public QWidget {
  Q_OBJECT
 public:
  // `access` may be absent: every kind is offered.
  AlertNotificationSettings(AlertPrefs& prefs, NotificationPermissionSource& service, Access* access,
                            QWidget* parent = nullptr);

  bool enabled() const { return enabled_; }
  bool busy() const { return busy_; }
  std::optional<NotifyPermission> notice() const { return notice_; }
  QCheckBox* masterSwitch() const { return master_; }
  // The switch of a kind ("alertNotify:" and its code); none when not offered.
  QCheckBox* kindSwitch(AlertKind kind) const;
  QList<AlertKind> offeredKinds() const;
  DirectedText* problemLine() const { return problem_; }
  ThemedLabel* kindsHeading() const { return heading_; }

  QCoro::Task<> setEnabled(bool on);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  QCoro::Task<> recheck();
  void render();
  void rebuildKinds();
  bool persian() const;

  AlertPrefs& prefs_;
  NotificationPermissionSource& service_;
  Access* access_;
  bool enabled_ = false;
  bool busy_ = false;
  std::optional<NotifyPermission> notice_;
  DirectedText* explanation_;
  QCheckBox* master_;
  DirectedText* problem_;
  ThemedLabel* heading_;
  QWidget* kindsHost_;
  QVBoxLayout* kindsLayout_;
  QHash<AlertKind, QCheckBox*> kinds_;
};

}  // namespace qiv
