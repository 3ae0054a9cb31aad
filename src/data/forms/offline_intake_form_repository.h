#pragma once

#include "core/utils/json.h"
#include "data/sync/sync_contract.h"
#include "domain/forms/intake_form_repository.h"

#include <memory>

namespace qiv {

class ClinicSession;
class Connection;
class Database;
class Permissions;
class WriteCheck;
struct IntakeFormRow;

// Intake forms in the local store (`intake_forms`), replicated through sync;
// building it registers the table's pull handler. Each write commits the
// completed check, the row, its outbox entry and its audit entry in one unit,
// the member's rights checked inside it. The signature's device path and the
// author never leave the device. A pulled row that is not completed never
// replaces a completed form (only its deleted flag still moves).
class OfflineIntakeFormRepository : public IntakeFormRepository {
 public:
  OfflineIntakeFormRepository(Database& db, SyncContract& sync, ClinicSession& session, Permissions& permissions);

  QCoro::Task<QList<IntakeForm>> getFormsForPatient(QString patientId) override;
  std::unique_ptr<ValueWatch<QList<IntakeForm>>> watchFormsForPatient(QString patientId) override;
  QCoro::Task<std::optional<IntakeForm>> getLatestForPatient(QString patientId) override;
  QCoro::Task<std::optional<IntakeForm>> getFormById(QString id) override;
  QCoro::Task<> saveForm(IntakeForm form) override;
  QCoro::Task<> saveEditedForm(IntakeForm form) override;
  QCoro::Task<> saveIntakeEdit(IntakeForm edited, IntakeForm opened) override;
  QCoro::Task<> deleteForm(QString id) override;
  QCoro::Task<> restoreForm(QString id) override;
  QCoro::Task<bool> saveSignatureUrl(QString id, QString signaturePath, QString url) override;
  void assertCanWrite() override;

  static void applyRemote(Connection& c, const Json& row);
  static IntakeForm toEntity(const IntakeFormRow& row);
  static Json payloadOf(const IntakeFormRow& row);
  // The patient's live forms, newest created first (on the database thread).
  static QList<IntakeForm> liveForms(Connection& c, const QString& patientId);
  // A completion signed with the patient that the server refused over a form
  // another desk changed since, in the unit that takes the form back
  // (SyncTableHandler::keepTyped): what she answered that the other desk
  // left alone goes on as a draft over the form as it stands, written here
  // and queued over it. "draft" whenever the form stands a draft.
  static std::optional<QString> keepTyped(Connection& c, const Json& refused, const std::optional<Json>& serverRow);
  // The save of one form as a part of a larger change (StagedUpsert), with
  // the same checks inside the unit as saveForm (saveEditedForm when
  // `neverOverCompleted`). Given `over` (the same version as its writer read
  // it), the change names only what it changes, each with its base, and a
  // completion also names the answers it completes: the server lands it only
  // over the version as it was read, never over what another desk wrote
  // into it since.
  static StagedUpsert stagedSave(const IntakeForm& form, const ClinicSession& session, const WriteCheck& check,
                                 bool neverOverCompleted, const std::optional<IntakeForm>& over = std::nullopt);

 private:
  QCoro::Task<> save(IntakeForm form, bool neverOverCompleted);
  QCoro::Task<bool> setDeleted(QString id, bool deleted, bool onlyWhenDeleted);

  Database& db_;
  SyncContract& sync_;
  ClinicSession& session_;
  Permissions& permissions_;
  // Gone with the repository: a picture's link that waited on a push stops there.
  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

}  // namespace qiv
