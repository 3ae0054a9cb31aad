#pragma once

#include "core/utils/json.h"
// Before the domain headers: their qHash overloads would hide the ones the table layer calls.
#include "data/local/table.h"
#include "domain/alerts/alert_repository.h"

namespace qiv {

class ClinicSession;
class Connection;
class Database;
class SyncContract;
struct AlertRow;
struct AlertReceiptRow;

// The args of an alert row: a JSON object's keys and values; blank text,
// text that is not JSON and any other JSON read as no args.
Json decodeAlertArgs(const QString& text);

// The alerts and alert receipts of the local store, replicated through sync.
// Building it registers the pull handlers of both tables.
class OfflineAlertRepository : public AlertRepository {
 public:
  OfflineAlertRepository(Database& db, SyncContract& sync, ClinicSession& session);

  QCoro::Task<QList<Alert>> getAlerts() override;
  std::unique_ptr<ValueWatch<QList<Alert>>> watchAlerts() override;
  QCoro::Task<> save(Alert alert) override;
  QCoro::Task<> saveAll(QList<Alert> alerts) override;
  QCoro::Task<> resolve(QString id, DateTime at) override;
  QCoro::Task<> resolveAll(QStringList ids, DateTime at) override;
  QCoro::Task<int> purgeResolvedBefore(DateTime cutoff) override;

  std::unique_ptr<ValueWatch<QList<AlertReceipt>>> watchReceipts(QString userId) override;
  QCoro::Task<> markRead(QStringList alertIds, QString userId) override;
  QCoro::Task<> dismiss(QString alertId, QString userId) override;
  QCoro::Task<> undismiss(QString alertId, QString userId) override;

  // Pulled rows, on the database thread inside the page's transaction.
  // `signedInClinic` stands in for a row that names no clinic; a row of
  // another clinic is dropped.
  static void applyRemote(Connection& c, const Json& row, const QString& signedInClinic);
  static void applyRemoteReceipt(Connection& c, const Json& row, const QString& signedInClinic);

  // Nothing for a row whose kind the catalog does not know.
  static std::optional<Alert> toAlert(const AlertRow& row);
  static AlertReceipt toReceipt(const AlertReceiptRow& row);

 private:
  AlertRow rowOf(const Alert& alert, const DateTime& stamped) const;
  // Queued over the rows as this device holds them (none for new rows),
  // naming what each changes: the engine may change their other columns meanwhile.
  QCoro::Task<> writeAlerts(std::vector<AlertRow> rows);
  QCoro::Task<> writeReceipt(QString alertId, QString userId, std::optional<DateTime> readAt,
                             std::optional<DateTime> dismissedAt);

  Database& db_;
  SyncContract& sync_;
  ClinicSession& session_;
};

}  // namespace qiv
