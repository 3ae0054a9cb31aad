#pragma once

#include "core/utils/json.h"
#include "domain/prescriptions/prescription_repository.h"

#include <optional>

namespace qiv {

class ClinicSession;
class Connection;
class Database;
class SyncContract;
struct PrescriptionRow;

// The prescriptions of the local store (`prescriptions`), replicated as the
// remote table "prescriptions". Building it registers the table's pull
// handler. A pulled draft or deletion never replaces a signed prescription
// this device holds: a draft saved offline elsewhere does not un-sign a script.
class OfflinePrescriptionRepository : public PrescriptionRepository {
 public:
  OfflinePrescriptionRepository(Database& db, SyncContract& sync, ClinicSession& session);

  QCoro::Task<QList<Prescription>> getPrescriptionsForPatient(QString patientId) override;
  std::unique_ptr<ValueWatch<QList<Prescription>>> watchPrescriptionsForPatient(QString patientId) override;
  QCoro::Task<std::optional<Prescription>> getPrescriptionById(QString id) override;
  QCoro::Task<> savePrescription(Prescription prescription) override;
  QCoro::Task<> savePrescriptionEdit(Prescription edited, Prescription opened) override;
  QCoro::Task<> deletePrescription(QString id) override;
  QCoro::Task<> saveImageUrl(QString prescriptionId, QString localPath, QString url) override;

  // A pulled row, on the database thread inside the page's transaction.
  static void applyRemote(Connection& c, const Json& row);
  static Prescription toEntity(const PrescriptionRow& row);
  // The patient's live prescriptions, newest date first.
  static QList<Prescription> livePrescriptions(Connection& c, const QString& patientId);
  // What the server receives of a stored row: never a local photo path.
  static Json payloadOf(const PrescriptionRow& row);

 private:
  // With `opened`, only what `p` changed of it lands over the stored draft.
  QCoro::Task<> save(Prescription p, std::optional<Prescription> opened);
  Database& db_;
  SyncContract& sync_;
  ClinicSession& session_;
};

}  // namespace qiv
