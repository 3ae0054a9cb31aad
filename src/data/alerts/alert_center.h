#pragma once

#include "domain/alerts/alert_view.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace qiv {

class Access;
class AlertRepository;
class ClinicSession;
template <typename T>
class ValueWatch;

// The signed-in member's live feed of alerts: it follows the clinic's open
// alerts and the member's own receipts and publishes what this member may
// and should see (their access, the alerts' moment, their dentist scope,
// minus what they dismissed) as one `AlertView`. The bells, the alert
// center page and the desktop notifier all follow `viewChanged`; a new view
// equal to the current one is not published.
//
// Stopped until `start`; `view().loaded` stays false until the alerts have
// arrived once, so a reader can tell "none yet" from "none". Without a user
// id the alerts are shown with no receipts: all unread, none can be read or
// dismissed.
class AlertCenter : public QObject {
  Q_OBJECT
 public:
  using Now = std::function<DateTime()>;

  AlertCenter(Access& access, ClinicSession& session, Now now = {}, QObject* parent = nullptr);
  ~AlertCenter() override;

  // Stops first, so receipts of two members never mix.
  QCoro::Task<> start(AlertRepository& repository, QString userId);
  QCoro::Task<> stop();
  bool started() const { return repository_ != nullptr; }

  const AlertView& view() const { return view_; }
  // The member's dismissed alerts that would otherwise show; empty while stopped.
  QList<Alert> dismissed() const;

  // Read receipts for the alerts of the view not read yet; nothing when all are.
  QCoro::Task<> markAllRead();
  QCoro::Task<> dismiss(QString alertId);
  QCoro::Task<> undismiss(QString alertId);

  // Builds the view again (its alerts' moments may have passed).
  void republish();

 Q_SIGNALS:
  void viewChanged(const AlertView& view);

 private:
  AlertVisibility visibility() const;
  void setView(AlertView view);

  Access& access_;
  ClinicSession& session_;
  Now now_;
  AlertRepository* repository_ = nullptr;
  QString userId_;
  std::unique_ptr<ValueWatch<QList<Alert>>> alertWatch_;
  std::unique_ptr<ValueWatch<QList<AlertReceipt>>> receiptWatch_;
  QMetaObject::Connection accessListener_;
  QList<Alert> alerts_;
  QList<AlertReceipt> receipts_;
  bool arrived_ = false;
  AlertView view_;
};

}  // namespace qiv
