#pragma once

#include "core/utils/json.h"
#include "domain/forms/form_submission_repository.h"

#include <QHash>
#include <memory>

namespace qiv {

class ClinicSession;
class Connection;
class Database;
class Permissions;
class SyncContract;
struct FormSubmissionRow;

// Filled forms in the local store (`form_submissions`), replicated through
// sync; building it registers the pull handler. Each write commits the
// completed check, the row, its outbox entry and its audit entry in one unit,
// the member's rights checked inside it. A signed submission never changes
// again but for its deleted flag and its signature's reference, here or from
// a pull. The signature's device path and the author never leave the device.
class OfflineFormSubmissionRepository : public FormSubmissionRepository {
 public:
  OfflineFormSubmissionRepository(Database& db, SyncContract& sync, ClinicSession& session, Permissions& permissions);

  QCoro::Task<QList<FormSubmission>> getSubmissionsForPatient(QString patientId) override;
  std::unique_ptr<ValueWatch<QList<FormSubmission>>> watchSubmissionsForPatient(QString patientId) override;
  QCoro::Task<> saveSubmission(FormSubmission submission, std::optional<FormSubmission> shown) override;
  QCoro::Task<> deleteSubmission(QString id) override;
  QCoro::Task<> restoreSubmission(QString id) override;
  QCoro::Task<> saveSignatureUrl(QString id, QString signaturePath, QString url) override;
  void assertCanWrite() override;

  static void applyRemote(Connection& c, const Json& row);
  // `decoded`, when given, keeps each questions text decoded for the next rows of one read:
  // a patient's forms of one template version carry the same questions.
  static FormSubmission toEntity(const FormSubmissionRow& row, QHash<QString, QList<FormFieldDef>>* decoded = nullptr);
  static Json payloadOf(const FormSubmissionRow& row);
  static QList<FormSubmission> liveSubmissions(Connection& c, const QString& patientId);
  // A completion the server refused over a form another desk changed since,
  // in the unit that takes the form back (SyncTableHandler::keepTyped): what
  // its member typed with it goes on as a draft over the form as it stands
  // (answer by answer, the other desk's correction kept), written here and
  // queued over that form. "draft" whenever the form stands a draft.
  static std::optional<QString> keepTyped(Connection& c, const Json& refused, const std::optional<Json>& serverRow);

 private:
  QCoro::Task<> setDeleted(QString id, bool deleted);

  Database& db_;
  SyncContract& sync_;
  ClinicSession& session_;
  Permissions& permissions_;
  // Gone with the repository: a picture's link that waited on a push stops there.
  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

}  // namespace qiv
