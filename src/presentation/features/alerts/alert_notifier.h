#pragma once

#include "core/utils/date_time.h"
#include "domain/alerts/alert_view.h"

#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QSet>
#include <functional>
#include <optional>

namespace qiv {

class AlertCenter;
class AlertPrefs;
class AppLocalizations;
class NotificationService;

// Announces the member's new alerts as one desktop notification per change
// of the alert center's view, while the app runs and the member turned
// alert notifications on for this device. Never twice for one raising of an
// alert, never what was shown when it started (the first loaded view is
// taken in silently, and alerts raised more than two minutes before the
// start count as known), never a read or dismissed alert, never a kind
// switched off (its alerts of that time are taken in all the same). One
// personal alert is announced by the count, never by a name. A click opens
// "/alerts" through the notification service's tap road.
class AlertNotifier : public QObject {
  Q_OBJECT
 public:
  static constexpr int kNotificationId = 41447;
  static inline const QString kTag = QStringLiteral("Alerts");
  static constexpr Micros kStartGrace = std::chrono::seconds(120);

  using Texts = std::function<const AppLocalizations&()>;
  using Now = std::function<DateTime()>;

  AlertNotifier(NotificationService& service, AlertPrefs& prefs, AlertCenter& feed, Texts texts, Now now = {},
                QObject* parent = nullptr);
  ~AlertNotifier() override;

  void start();
  // Stops following the feed; nothing else is reset.
  void stop();
  bool attached() const { return bool(listener_); }
  // Rounds until no change of the view is pending; one round at a time.
  QCoro::Task<> announce();

 private:
  QCoro::Task<> announceOnce();
  void rememberAll(const QList<Alert>& alerts);
  bool predatesStart(const Alert& alert) const;

  NotificationService& service_;
  AlertPrefs& prefs_;
  AlertCenter& feed_;
  Texts texts_;
  Now now_;
  std::optional<DateTime> started_;
  QMetaObject::Connection listener_;
  QSet<QString> seen_;
  bool running_ = false;
  bool pending_ = false;
  bool seeded_ = true;
};

}  // namespace qiv
