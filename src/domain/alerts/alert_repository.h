#pragma once

#include "core/utils/date_time.h"
#include "core/utils/value_watch.h"
#include "domain/entities/alert.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace qiv {

// One member's read and dismiss marks on one alert.
struct AlertReceipt {
  QString alertId;
  QString userId;
  std::optional<DateTime> readAt;
  std::optional<DateTime> dismissedAt;

  static QString receiptId(const QString& alertId, const QString& userId) { return alertId + u':' + userId; }
  QString id() const { return receiptId(alertId, userId); }

  friend bool operator==(const AlertReceipt&, const AlertReceipt&) = default;
};

// The clinic's alerts and each member's receipts, synced like every table.
// Alert ids are the clinic id, ":" and the rule's dedupe key, so two devices
// that raise one condition write one row. Every write checks that the local
// data did not change hands, and commits its rows with their outbox entries.
class AlertRepository {
 public:
  static constexpr const char* kRemoteTable = "alerts";
  static constexpr const char* kReceiptsTable = "alert_receipts";
  // A receipt made this long before an alert's raising still counts for it.
  static constexpr Micros kReceiptGrace = std::chrono::seconds(120);

  virtual ~AlertRepository() = default;

  // Every alert not deleted, resolved ones included, of a kind the catalog
  // knows, in the alert center's order.
  virtual QCoro::Task<QList<Alert>> getAlerts() = 0;
  // The open alerts in the alert center's order, again after every change.
  virtual std::unique_ptr<ValueWatch<QList<Alert>>> watchAlerts() = 0;
  // Inserts the alert or replaces every column of the stored one (a resolved
  // or deleted alert comes back as the caller gives it).
  virtual QCoro::Task<> save(Alert alert) = 0;
  // Many alerts as `save` writes each, committed with their outbox entries
  // in one unit: a pass that raises hundreds of alerts waits for one commit.
  virtual QCoro::Task<> saveAll(QList<Alert> alerts) = 0;
  // Resolves an open alert; nothing for a resolved or unknown one.
  virtual QCoro::Task<> resolve(QString id, DateTime at) = 0;
  // Resolves those of the alerts that are open, in one unit.
  virtual QCoro::Task<> resolveAll(QStringList ids, DateTime at) = 0;
  // Soft-deletes the alerts resolved before `cutoff` with their receipts;
  // answers how many alerts.
  virtual QCoro::Task<int> purgeResolvedBefore(DateTime cutoff) = 0;

  // The member's receipts that are not deleted.
  virtual std::unique_ptr<ValueWatch<QList<AlertReceipt>>> watchReceipts(QString userId) = 0;
  // Nothing of these three for an empty user id.
  virtual QCoro::Task<> markRead(QStringList alertIds, QString userId) = 0;
  virtual QCoro::Task<> dismiss(QString alertId, QString userId) = 0;
  virtual QCoro::Task<> undismiss(QString alertId, QString userId) = 0;
};

}  // namespace qiv
