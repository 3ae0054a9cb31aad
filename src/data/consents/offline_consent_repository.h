#pragma once

#include "core/utils/json.h"
#include "domain/consents/consent_repository.h"

#include <functional>
#include <memory>

namespace qiv {

class ClinicSession;
class Connection;
class Database;
class Permissions;
class SyncContract;
struct ConsentRow;

// Consents in the local store (`consents`), replicated through sync; building
// it registers the table's pull handler. Each write commits the row, its
// outbox entry and its audit entry in one transaction, the member's right
// checked inside it. The signature's device path and the author never leave
// the device; a pulled row never sets the path and names the author only when
// it carries the key.
class OfflineConsentRepository : public ConsentRepository {
 public:
  OfflineConsentRepository(Database& db, SyncContract& sync, ClinicSession& session, Permissions& permissions);

  QCoro::Task<QList<Consent>> getConsentsForPatient(QString patientId) override;
  std::unique_ptr<ValueWatch<QList<Consent>>> watchConsentsForPatient(QString patientId) override;
  QCoro::Task<> saveConsent(Consent consent, std::optional<Consent> shown) override;
  QCoro::Task<> saveSignatureUrl(QString id, QString signaturePath, QString url) override;
  QCoro::Task<> deleteConsent(QString id) override;
  QCoro::Task<> restoreConsent(QString id) override;
  void assertCanWrite() override;

  static void applyRemote(Connection& c, const Json& row);
  static Consent toEntity(const ConsentRow& row);
  static Json payloadOf(const ConsentRow& row);

 private:
  // Writes a changed copy of the stored row when `applies` holds for it,
  // over the row exactly as read; `checked` asks the right for its patient,
  // and `alsoRequire` (inside the unit) may refuse the write.
  QCoro::Task<> rewrite(QString id, std::function<bool(const ConsentRow&)> applies,
                        std::function<void(ConsentRow&)> change, bool checked,
                        std::function<void(Connection&)> alsoRequire = {});

  Database& db_;
  SyncContract& sync_;
  ClinicSession& session_;
  Permissions& permissions_;
  // Gone with the repository: a picture's link that waited on a push stops there.
  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

}  // namespace qiv
