#pragma once

#include "core/utils/json.h"
#include "domain/prescriptions/prescription_repository.h"

namespace qiv {

class ClinicSession;
class Connection;
class Database;
class SyncContract;
struct RxTemplateRow;

// The clinic's prescription templates (`rx_templates`), replicated as the
// remote table "rx_templates". Building it registers the table's pull handler.
class OfflineRxTemplateRepository : public RxTemplateRepository {
 public:
  OfflineRxTemplateRepository(Database& db, SyncContract& sync, ClinicSession& session);

  QCoro::Task<QList<RxTemplate>> getTemplates() override;
  QCoro::Task<> saveTemplate(RxTemplate rxTemplate) override;
  QCoro::Task<> deleteTemplate(QString id) override;

  static void applyRemote(Connection& c, const Json& row);
  static RxTemplate toEntity(const RxTemplateRow& row);

 private:
  Database& db_;
  SyncContract& sync_;
  ClinicSession& session_;
};

}  // namespace qiv
