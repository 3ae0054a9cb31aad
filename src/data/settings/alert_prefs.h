#pragma once

#include "domain/alerts/alert_catalog.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <optional>

namespace qiv {

class Preferences;

// What the app needs of the desktop notification service to ask the
// operating system for permission.
class NotificationPermissionSource {
 public:
  virtual ~NotificationPermissionSource() = default;
  virtual bool ready() const = 0;
  // false: refused; none: the platform has no such request.
  virtual QCoro::Task<std::optional<bool>> requestPermission() = 0;
  virtual QCoro::Task<std::optional<bool>> permissionGranted() = 0;
};

enum class NotifyPermission { granted, blocked, unavailable };

// Per-device choices of desktop notifications for alerts.
class AlertPrefs : public QObject {
  Q_OBJECT

 public:
  static constexpr int kNotifiedLimit = 200;

  explicit AlertPrefs(Preferences& prefs, QObject* parent = nullptr);

  bool notificationsEnabled() const;
  bool setNotificationsEnabled(bool on);
  // The kind's own switch as stored (on when absent).
  bool kindChecked(AlertKind kind) const;
  bool setKindEnabled(AlertKind kind, bool on);
  // Whether an alert of this kind may raise a notification now.
  bool kindEnabled(AlertKind kind) const;

  QStringList notifiedIds() const;
  QSet<QString> notifiedIdSet() const;
  bool rememberNotifiedIds(const QStringList& ids);
  bool clearNotified();

  bool notifyNudgeDismissed() const;
  bool dismissNotifyNudge();

  QCoro::Task<NotifyPermission> turnOnNotifications(NotificationPermissionSource& service);
  QCoro::Task<std::optional<NotifyPermission>> recheckNotifications(NotificationPermissionSource& service);

  int revision() const { return revision_; }

  // The stored ids not among the new ones, then the new ones; the last 200.
  static QStringList mergeNotified(const QStringList& stored, const QStringList& added);

 Q_SIGNALS:
  void revisionChanged(int revision);

 private:
  void bump();
  Preferences& prefs_;
  int revision_ = 0;
};

// The provider preselected for new bookings on this device.
class SchedulePrefs {
 public:
  explicit SchedulePrefs(Preferences& prefs) : prefs_(prefs) {}
  std::optional<QString> defaultProviderId() const;
  bool setDefaultProviderId(const std::optional<QString>& id);

 private:
  Preferences& prefs_;
};

}  // namespace qiv
