#pragma once

#include "core/utils/value_watch.h"
#include "domain/entities/patient.h"
#include "domain/patients/patient_dedup.h"
#include "domain/patients/patient_records.h"
#include "domain/patients/patient_search.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace qiv {

// The clinic's patient register. Reads give live patients only (not marked
// deleted); lists come in PatientOrder. Writes check the member's right to
// write patients and replicate through sync; a write that fails has written
// nothing.
class PatientRepository {
 public:
  virtual ~PatientRepository() = default;

  virtual QCoro::Task<std::optional<Patient>> getPatientById(QString id) = 0;
  virtual std::unique_ptr<ValueWatch<std::optional<Patient>>> watchPatientById(QString id) = 0;
  virtual QCoro::Task<QList<Patient>> getAllPatients() = 0;
  virtual std::unique_ptr<ValueWatch<QList<Patient>>> watchAllPatients() = 0;
  // The register as a list shows and searches it, with its search keys: each
  // patient holds only its id, names (first, last, preferred), phone number,
  // national id, file number and status; every other field is left empty.
  // For a list of tens of thousands, never a record to show in full or to
  // save. One roster, shared by every list that shows it.
  virtual std::unique_ptr<ValueWatch<std::shared_ptr<const PatientRoster>>> watchListedRoster() {
    return ValueWatch<std::shared_ptr<const PatientRoster>>::mapped(
        watchAllPatients(), [](const QList<Patient>& all) { return std::make_shared<const PatientRoster>(all); });
  }
  // Empty for none (never the patients without a household).
  virtual QCoro::Task<QList<Patient>> getPatientsByFamily(std::optional<QString> familyId) = 0;
  virtual std::unique_ptr<ValueWatch<QList<Patient>>> watchPatientsByFamily(std::optional<QString> familyId) = 0;
  // The patients the query finds, in list order; only the first `limit` when
  // it is not negative.
  virtual QCoro::Task<QList<Patient>> searchPatients(QString query, qsizetype limit = -1) = 0;
  // A picker's first `limit` rows over every match, with the count of the
  // matches that are not archived (PatientPick).
  virtual QCoro::Task<PatientPick> pickPatients(QString query, qsizetype limit) = 0;
  // The file number offered to a new patient.
  virtual QCoro::Task<QString> offeredFileNumber() = 0;
  virtual QCoro::Task<QList<Patient>> findPossibleDuplicates(PatientDetails typed) = 0;
  // The live patients but `excludeId` that hold the same file number (by key).
  virtual QCoro::Task<QList<Patient>> fileNumberHolders(QString number, std::optional<QString> excludeId) = 0;

  // `existing`: an edit of a patient read from the register. Throws
  // PatientGoneException when the stored patient is marked deleted, and for
  // an edit also when its row is gone altogether (removed by a pull), so a
  // form left open never brings a deleted patient back.
  // `localDataGeneration`: the local data generation a long job started
  // under; once the device's local data changed hands since, the write fails
  // with LocalDataChangedException (even when the change ended meanwhile).
  virtual QCoro::Task<> savePatient(Patient patient, bool existing,
                                    std::optional<qint64> localDataGeneration = std::nullopt) = 0;
  // An editor's save of `edited`, made from `opened`, the patient as the
  // editor opened it: only what the member changed lands over the patient as
  // stored now, so what another device changed meanwhile (pulled since the
  // editor opened) stays. Returns the patient as saved; throws as an edit's
  // savePatient does.
  virtual QCoro::Task<Patient> savePatientEdit(Patient edited, Patient opened) {
    (void)opened;
    co_await savePatient(edited, true);
    co_return edited;
  }
  // Writes a deleted patient back.
  virtual QCoro::Task<> restorePatient(Patient patient) = 0;
  virtual QCoro::Task<> deletePatient(QString id) = 0;
  virtual QCoro::Task<> setStatus(QString id, QString status) = 0;
  // Moves a live patient into a household (none: out of every household).
  // None when the patient or its current household row is not on this device.
  virtual QCoro::Task<std::optional<FamilyMove>> setFamily(QString patientId, std::optional<QString> familyId,
                                                           std::optional<QString> newHeadOfLeftFamily = {}) = 0;
  // False when the patient is gone or was moved again since.
  virtual QCoro::Task<bool> undoFamilyMove(FamilyMove move) = 0;
  // All or nothing; `localDataGeneration` as for savePatient.
  virtual QCoro::Task<> savePatients(QList<Patient> patients,
                                     std::optional<qint64> localDataGeneration = std::nullopt) = 0;
  virtual QCoro::Task<> setNoAiAssistant(QString id, bool value) = 0;
};

class FamilyRepository {
 public:
  virtual ~FamilyRepository() = default;
  virtual QCoro::Task<std::optional<Family>> getFamily(QString id) = 0;
  virtual std::unique_ptr<ValueWatch<std::optional<Family>>> watchFamily(QString id) = 0;
  virtual QCoro::Task<FamilyRowState> familyRowState(QString id) = 0;
  // Announces a state only when it differs from the one before.
  virtual std::unique_ptr<ValueWatch<FamilyRowState>> watchFamilyRowState(QString id) = 0;
  virtual QCoro::Task<> saveFamily(Family family) = 0;
  // None when the household is not live or the head is not a live member of it.
  virtual QCoro::Task<std::optional<FamilyHeadChange>> setHead(QString familyId, std::optional<QString> headId) = 0;
  virtual QCoro::Task<> deleteFamily(QString id) = 0;
  // Saves the household and moves the patient into it as its head, in one
  // unit; none, writing nothing, when the patient is gone or already in a household.
  virtual QCoro::Task<std::optional<FamilyMove>> createFamily(Family family, QString patientId) = 0;
  // Moves the patient back out of the household `createFamily` made and
  // deletes the household when no live member is left, in one unit; false,
  // writing nothing, when the patient is gone or no longer in it.
  virtual QCoro::Task<bool> undoCreateFamily(FamilyMove move) = 0;
};

class PatientTagRepository {
 public:
  virtual ~PatientTagRepository() = default;
  virtual QCoro::Task<QList<PatientTag>> getAllTags() = 0;
  // The live tags of these patients, by patient, each patient's in the order
  // getAllTags gives them; a patient without tags has no entry.
  virtual QCoro::Task<QHash<QString, QList<PatientTag>>> getTagsForPatients(QStringList patientIds) = 0;
  // Newest first.
  virtual QCoro::Task<QList<PatientTag>> getTagsForPatient(QString patientId) = 0;
  virtual QCoro::Task<> saveTag(PatientTag tag) = 0;
  virtual QCoro::Task<> deleteTag(QString id) = 0;
};

class PatientContactPrefsRepository {
 public:
  virtual ~PatientContactPrefsRepository() = default;
  // The defaults when the patient has none.
  virtual QCoro::Task<PatientContactPrefs> getFor(QString patientId) = 0;
  // Writes only the fields that differ between `previous` and `next`.
  virtual QCoro::Task<> save(PatientContactPrefs next, PatientContactPrefs previous) = 0;
};

}  // namespace qiv
