#pragma once

#include "core/utils/json.h"
// Before the domain headers: their qHash overloads would hide the ones the table layer calls.
#include "data/local/local_data_generation.h"
#include "data/local/table.h"
#include "domain/patients/patient_repository.h"
#include "domain/patients/patient_search.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace qiv {

class ClinicSession;
class Connection;
class Database;
class Permissions;
class SyncContract;
class SyncEngine;
struct PatientRow;

// What the lab-seat scope needs of sync beyond the repository contract: the
// mark that the local register is cut down, and the patients still queued.
struct PatientSeatSync {
  std::function<QCoro::Task<bool>()> hasLabMark;
  std::function<QCoro::Task<>()> markLabScoped;
  // The next patients pull starts from the beginning; the mark goes with it.
  std::function<QCoro::Task<>()> forgetPull;
  // Ids with any outbox entry of "patients", parked ones included.
  std::function<QCoro::Task<QSet<QString>>()> queuedRowIds;

  static PatientSeatSync of(SyncEngine& engine);
};

// The patient register on this device (the `patients` table), replicated
// under "patients". Every write checks the member's right to write patient
// records inside the unit that writes, so a refused write leaves neither row
// nor outbox entry. Searches run on a roster of every live patient with its
// search keys, built on the first search after a change of the table.
//
// A lab seat keeps only the patients of live lab cases, by name: pulled rows
// are cut to their names, other patients are dropped, and a patient whose
// change was still queued keeps its columns until that change is sent.
class OfflinePatientRepository : public QObject, public PatientRepository {
  Q_OBJECT

 public:
  static const QString kRemoteTable;  // "patients"

  OfflinePatientRepository(Database& db, SyncContract& sync, ClinicSession& session, Permissions& permissions,
                           PatientSeatSync seat = {}, QObject* parent = nullptr);
  ~OfflinePatientRepository() override;

  QCoro::Task<std::optional<Patient>> getPatientById(QString id) override;
  std::unique_ptr<ValueWatch<std::optional<Patient>>> watchPatientById(QString id) override;
  QCoro::Task<QList<Patient>> getAllPatients() override;
  std::unique_ptr<ValueWatch<QList<Patient>>> watchAllPatients() override;
  // Read on the store's reader and kept until the register changes; while
  // watched, each change reads it again.
  std::unique_ptr<ValueWatch<std::shared_ptr<const PatientRoster>>> watchListedRoster() override;
  // Reads the listed roster when none is held or on its way, so that the
  // list opened next draws from it at once (a session's start, while the
  // splash is up).
  void readListedRosterAhead();
  QCoro::Task<QList<Patient>> getPatientsByFamily(std::optional<QString> familyId) override;
  std::unique_ptr<ValueWatch<QList<Patient>>> watchPatientsByFamily(std::optional<QString> familyId) override;
  QCoro::Task<QList<Patient>> searchPatients(QString query, qsizetype limit = -1) override;
  QCoro::Task<PatientPick> pickPatients(QString query, qsizetype limit) override;
  QCoro::Task<QString> offeredFileNumber() override;
  QCoro::Task<QList<Patient>> findPossibleDuplicates(PatientDetails typed) override;
  QCoro::Task<QList<Patient>> fileNumberHolders(QString number, std::optional<QString> excludeId) override;

  QCoro::Task<> savePatient(Patient patient, bool existing,
                            std::optional<qint64> localDataGeneration = std::nullopt) override;
  QCoro::Task<Patient> savePatientEdit(Patient edited, Patient opened) override;
  QCoro::Task<> restorePatient(Patient patient) override;
  QCoro::Task<> deletePatient(QString id) override;
  QCoro::Task<> setStatus(QString id, QString status) override;
  QCoro::Task<std::optional<FamilyMove>> setFamily(QString patientId, std::optional<QString> familyId,
                                                   std::optional<QString> newHeadOfLeftFamily = {}) override;
  QCoro::Task<bool> undoFamilyMove(FamilyMove move) override;
  QCoro::Task<> savePatients(QList<Patient> patients,
                             std::optional<qint64> localDataGeneration = std::nullopt) override;
  QCoro::Task<> setNoAiAssistant(QString id, bool value) override;

  // Fits the local register to the member's seat: a bench (lab) seat keeps
  // the patients of live lab cases by name; leaving it drops the cut rows
  // and pulls the whole register again. A no-op when already in place.
  QCoro::Task<> settleForSeat(bool bench);

  // The roster the next search works on (built when missing).
  QCoro::Task<std::shared_ptr<const PatientRoster>> searchRoster();

  // A pulled row with only "id", "first_name", "last_name", "clinic_id",
  // "created_at", "updated_at" and "deleted", those it has.
  static Json namesOnly(const Json& row);
  static Patient toEntity(const PatientRow& row);
  static Patient toEntity(PatientRow&& row);

 private:
  // Returns the patient as written: `patient`, or with `opened` what it
  // changed of that copy over the stored patient.
  QCoro::Task<Patient> save(Patient patient, bool restoring, bool existing, GenerationStamp job = {},
                            std::optional<Patient> opened = std::nullopt);
  // Cuts the unqueued rows of a lab seat to names and drops those without a live lab case.
  QCoro::Task<> cutToBench();
  void onTablesChanged(const QSet<QString>& tables);
  void readListedRoster();

  Database& db_;
  SyncContract& sync_;
  ClinicSession& session_;
  Permissions& permissions_;
  PatientSeatSync seat_;
  // Read by the pull on the database thread.
  std::shared_ptr<std::atomic<bool>> bench_;
  std::shared_ptr<const PatientRoster> roster_;
  int rosterGeneration_ = 0;
  // The listed roster, its watches and its read; the generation above tells
  // a read that a change overtook.
  std::shared_ptr<const PatientRoster> listed_;
  std::vector<QPointer<ValueWatch<std::shared_ptr<const PatientRoster>>>> listedWatches_;
  bool listedReading_ = false;
  bool trimRunning_ = false;
  bool trimAgain_ = false;
};

}  // namespace qiv
