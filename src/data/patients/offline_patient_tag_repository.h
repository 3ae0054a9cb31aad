#pragma once

#include "core/utils/json.h"
// Before the domain headers: their qHash overloads would hide the ones the table layer calls.
#include "data/local/table.h"
#include "domain/patients/patient_repository.h"

#include <QSet>

namespace qiv {

class ClinicSession;
class Connection;
class Database;
class Permissions;
class SyncContract;
struct PatientContactPrefsRow;

// Free labels on patients (`patient_tags`), replicated under "patient_tags".
class OfflinePatientTagRepository : public PatientTagRepository {
 public:
  static const QString kRemoteTable;  // "patient_tags"

  OfflinePatientTagRepository(Database& db, SyncContract& sync, ClinicSession& session, Permissions& permissions);
  ~OfflinePatientTagRepository() override;

  QCoro::Task<QList<PatientTag>> getAllTags() override;
  QCoro::Task<QHash<QString, QList<PatientTag>>> getTagsForPatients(QStringList patientIds) override;
  QCoro::Task<QList<PatientTag>> getTagsForPatient(QString patientId) override;
  QCoro::Task<> saveTag(PatientTag tag) override;
  // A tag this device does not hold sends nothing.
  QCoro::Task<> deleteTag(QString id) override;

 private:
  Database& db_;
  SyncContract& sync_;
  ClinicSession& session_;
  Permissions& permissions_;
};

// One row of contact preferences per patient (`patient_contact_prefs`, keyed
// by the patient's id), replicated under "patient_contact_prefs". A save
// writes only the fields its edit changed and names them in
// "changed_columns", so a field another device changed stays as pulled.
class OfflinePatientContactPrefsRepository : public PatientContactPrefsRepository {
 public:
  static const QString kRemoteTable;  // "patient_contact_prefs"

  OfflinePatientContactPrefsRepository(Database& db, SyncContract& sync, ClinicSession& session,
                                       Permissions& permissions);
  ~OfflinePatientContactPrefsRepository() override;

  QCoro::Task<PatientContactPrefs> getFor(QString patientId) override;
  QCoro::Task<> save(PatientContactPrefs next, PatientContactPrefs previous) override;

  static PatientContactPrefs toEntity(const PatientContactPrefsRow& row);
  // The row's columns, then "changed_columns" sorted.
  static Json payloadOf(const PatientContactPrefsRow& row, const QSet<QString>& columns);

 private:
  Database& db_;
  SyncContract& sync_;
  ClinicSession& session_;
  Permissions& permissions_;
};

}  // namespace qiv
