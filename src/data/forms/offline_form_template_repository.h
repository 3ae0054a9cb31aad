#pragma once

#include "core/utils/json.h"
#include "domain/forms/form_submission_repository.h"

#include <optional>

namespace qiv {

class ClinicSession;
class Connection;
class Database;
class Permissions;
class SyncContract;
struct FormTemplateRow;

// The clinic's templates and its versions of built-in ones (`form_templates`),
// replicated through sync; building it registers the pull handler. A save
// commits the row, its outbox entry and its audit entry in one unit, the
// clinic settings right checked inside it.
class OfflineFormTemplateRepository : public FormTemplateRepository {
 public:
  OfflineFormTemplateRepository(Database& db, SyncContract& sync, ClinicSession& session, Permissions& permissions);

  std::unique_ptr<ValueWatch<QList<FormTemplate>>> watchOverrides() override;
  QCoro::Task<> saveTemplate(FormTemplate tpl) override;
  QCoro::Task<> saveTemplateEdit(FormTemplate edited, FormTemplate opened) override;
  QCoro::Task<> deleteTemplate(QString id) override;
  QCoro::Task<> resetToLibrary(QString code) override;

  static void applyRemote(Connection& c, const Json& row);
  static FormTemplate toEntity(const FormTemplateRow& row);
  static Json payloadOf(const FormTemplateRow& row);
  static QList<FormTemplate> liveTemplates(Connection& c);

 private:
  QCoro::Task<> write(FormTemplate tpl, std::optional<FormTemplate> opened);
  // The rows `where` selects among the live ones, marked deleted with their
  // outbox and audit entries in one unit that finds them still as read.
  QCoro::Task<> markDeleted(QString where, QString value);

  Database& db_;
  SyncContract& sync_;
  ClinicSession& session_;
  Permissions& permissions_;
};

}  // namespace qiv
