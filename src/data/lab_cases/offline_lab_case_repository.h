#pragma once

#include "core/utils/json.h"
// Before the domain headers: their qHash overloads would hide the ones the table layer calls.
#include "data/local/tables/lab_cases_table.h"
#include "domain/lab_cases/lab_case_repository.h"

#include <QObject>
#include <QStringList>
#include <functional>

namespace qiv {

class ClinicSession;
class Connection;
class Database;
class Permissions;
class SyncContract;

// The only writer of `lab_cases`, replicated as "lab_cases". A new case
// travels whole; an edit travels as its changed columns with the case's
// identifying columns and "changed_columns", unless the whole row still
// waits in the outbox. Each write commits its row, outbox entry and audit
// entry as one unit, checked inside that unit against the lab work right,
// the row as it was read and what still waits in the outbox. A lab
// technician moves cases along but adds, deletes and restores none.
class OfflineLabCaseRepository : public QObject, public LabCaseRepository {
  Q_OBJECT

 public:
  static inline const QString kRemoteTable = QStringLiteral("lab_cases");

  OfflineLabCaseRepository(Database& db, SyncContract& sync, ClinicSession& session, Permissions& permissions,
                           QObject* parent = nullptr);

  QCoro::Task<> saveLabCase(LabCase labCase) override;
  QCoro::Task<bool> saveLabCaseEdit(LabCase edited, LabCase shown) override;
  QCoro::Task<bool> updateStatus(QString id, QString status) override;
  QCoro::Task<std::optional<QString>> updateStatusFrom(QString id, QString from, QString to) override;
  QCoro::Task<bool> deleteLabCase(QString id) override;
  QCoro::Task<bool> restoreLabCase(QString id) override;
  std::unique_ptr<ValueWatch<QList<LabCase>>> watchActiveLabCases() override;
  std::unique_ptr<ValueWatch<QList<LabCase>>> watchFinishedLabCases(DateTime since) override;
  QCoro::Task<QList<LabCase>> getLabCasesForPatient(QString patientId) override;

  static LabCase toEntity(const LabCaseRow& row);
  // The whole row as it travels: eleven keys, never the author.
  static Json payload(const LabCaseRow& row);
  // The changed columns with the row's values, then "id", "clinic_id",
  // "patient_id", "lab_name", "sent_date", "expected_return_date" and
  // "updated_at" (a key already there keeps its place), last "changed_columns".
  static Json columnPayload(const LabCaseRow& row, const QStringList& changed);
  // Whether an outbox payload is the whole row (one that cannot be read counts as whole).
  static bool isWholeRow(const std::optional<QString>& payloadText);
  // The fields of `labCase` that differ from the stored row, as column name
  // and wire value, in column order.
  static Json savedChanges(const LabCaseRow& stored, const LabCase& labCase);
  // The pulled-row merge of the sync handler.
  static void applyRemote(Connection& c, const Json& row);

 private:
  // Derives the new row from the stored one (none: leave it be) and commits
  // it with its payload, again from a fresh read when the row or the outbox
  // moved meanwhile. Answers the row as read.
  using Derive = std::function<std::optional<LabCaseRow>(const std::optional<LabCaseRow>& stored)>;
  QCoro::Task<std::optional<LabCaseRow>> write(QString id, QStringList changed, bool mayCreate, bool labMayWrite,
                                               Derive derive);

  Database& db_;
  SyncContract& sync_;
  ClinicSession& session_;
  Permissions& permissions_;
};

}  // namespace qiv
