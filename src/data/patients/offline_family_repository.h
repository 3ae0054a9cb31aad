#pragma once

// Before the domain headers: their qHash overloads would hide the ones the table layer calls.
#include "data/local/table.h"
#include "domain/patients/patient_repository.h"

namespace qiv {

class ClinicSession;
class Database;
class Permissions;
class SyncContract;
class WriteCheck;

// Households on this device (the `families` table), replicated under
// "families". Membership lives on the patients (their family_id); a
// household row holds its head. Writes need the right to write patient records.
class OfflineFamilyRepository : public FamilyRepository {
 public:
  static const QString kRemoteTable;  // "families"

  OfflineFamilyRepository(Database& db, SyncContract& sync, ClinicSession& session, Permissions& permissions);
  ~OfflineFamilyRepository() override;

  QCoro::Task<std::optional<Family>> getFamily(QString id) override;
  std::unique_ptr<ValueWatch<std::optional<Family>>> watchFamily(QString id) override;
  QCoro::Task<FamilyRowState> familyRowState(QString id) override;
  std::unique_ptr<ValueWatch<FamilyRowState>> watchFamilyRowState(QString id) override;
  QCoro::Task<> saveFamily(Family family) override;
  QCoro::Task<std::optional<FamilyHeadChange>> setHead(QString familyId, std::optional<QString> headId) override;
  QCoro::Task<> deleteFamily(QString id) override;
  QCoro::Task<std::optional<FamilyMove>> createFamily(Family family, QString patientId) override;
  QCoro::Task<bool> undoCreateFamily(FamilyMove move) override;

  // The head write shared with the patient repository's household moves: none
  // when the household is not live or the head is not a live member of it;
  // an unchanged head writes nothing.
  static QCoro::Task<std::optional<FamilyHeadChange>> writeHead(Database& db, SyncContract& sync, WriteCheck check,
                                                                QString familyId, std::optional<QString> headId);

 private:
  Database& db_;
  SyncContract& sync_;
  ClinicSession& session_;
  Permissions& permissions_;
};

}  // namespace qiv
