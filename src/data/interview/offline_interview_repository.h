#pragma once

#include "data/sync/sync_contract.h"

#include "core/utils/json.h"
#include "domain/interview/interview_repository.h"

#include <functional>
#include <memory>

namespace qiv {

class ClinicSession;
class Connection;
class Database;
class Permissions;
class SyncContract;
struct InterviewItemRow;

// The interview store over the local tables, replicated through sync.
// Building it registers the pull handlers of its three synced tables. Each
// synced write commits its row with its outbox and audit entries; an erased
// interview (flag "tombstone") stays erased whatever a pull or a queued
// change brings. A save over a stored interview keeps what the server wrote
// (the report, an end) and uploads only the columns it changed.
class OfflineInterviewRepository : public InterviewRepository {
 public:
  OfflineInterviewRepository(Database& db, SyncContract& sync, ClinicSession& session);
  ~OfflineInterviewRepository() override;

  QCoro::Task<std::optional<Interview>> getInterview(QString id) override;
  QCoro::Task<std::vector<Interview>> getForPatient(QString patientId) override;
  QCoro::Task<std::vector<Interview>> getStartedBetween(DateTime from, DateTime to) override;
  QCoro::Task<std::vector<Interview>> getEndedWithoutReport(DateTime since) override;
  QCoro::Task<std::vector<InterviewTurn>> getTurns(QString interviewId) override;
  QCoro::Task<std::map<QString, std::vector<InterviewTurn>>> getTurnsOfKinds(std::vector<QString> interviewIds,
                                                                             std::set<TurnKind> kinds) override;
  QCoro::Task<std::vector<InterviewItem>> getItems(QString interviewId) override;
  QCoro::Task<std::vector<InterviewItem>> getItemsForPatient(QString patientId) override;
  QCoro::Task<std::vector<InterviewItem>> getDerivedItems(QString interviewId) override;
  QCoro::Task<std::optional<InterviewDraft>> getDraft(QString interviewId) override;

  std::unique_ptr<ValueWatch<std::optional<Interview>>> watchInterview(QString id) override;
  std::unique_ptr<ValueWatch<std::vector<Interview>>> watchForPatient(QString patientId) override;
  std::unique_ptr<ValueWatch<std::vector<InterviewTurn>>> watchTurns(QString interviewId) override;
  std::unique_ptr<ValueWatch<std::vector<InterviewItem>>> watchItems(QString interviewId) override;
  std::unique_ptr<ValueWatch<InterviewsWithAnswers>> watchForPatientWithAnswers(QString patientId) override;
  std::unique_ptr<ValueWatch<std::vector<InterviewItem>>> watchItemsForPatient(QString patientId) override;

  QCoro::Task<> saveInterview(Interview interview) override;
  QCoro::Task<InterviewTurn> appendTurn(QString interviewId, TurnKind kind, QString patientId, Json payload,
                                        TurnRole role) override;
  QCoro::Task<bool> endInterview(QString id, std::set<QString> flags, InterviewEndReason reason) override;
  QCoro::Task<bool> endOpenForAppointment(QString appointmentId, std::set<QString> flags,
                                          InterviewEndReason reason) override;
  QCoro::Task<> saveItems(std::vector<InterviewItem> items) override;
  QCoro::Task<> reviewItems(std::vector<InterviewItem> items) override;
  QCoro::Task<> saveAndReviewItems(std::vector<InterviewItem> saved, std::vector<InterviewItem> reviewed) override;
  QCoro::Task<> dropItems(std::vector<QString> ids) override;
  QCoro::Task<> markFiled(std::vector<QString> ids, std::optional<QString> filedTo) override;
  QCoro::Task<> saveDraft(QString interviewId, qint64 round, std::vector<Json> answers) override;
  QCoro::Task<> clearDraft(QString interviewId) override;
  QCoro::Task<bool> flush(QString interviewId) override;
  std::unique_ptr<ValueWatch<std::map<QString, InterviewsWithAnswers>>> watchForDayVisits(DateTime day) override;

  // The local erase of an interview erased on the server: marked, its
  // content, items and turns blanked, in one transaction; nothing queued.
  QCoro::Task<> eraseTombstoned(QString interviewId);
  // The local erase of one item erased on the server, and of its answer in
  // the turn and question given, else those its source names.
  QCoro::Task<> eraseItemTombstoned(QString interviewId, QString itemId, std::optional<QString> turn = std::nullopt,
                                    std::optional<QString> question = std::nullopt);

  // Pulled rows, on the database thread inside the page's transaction. A row
  // without a readable updated_at is skipped, never stamped with this
  // device's time; turns are only inserted; a tombstone is sticky, and beats
  // a queued change of this device (dropped, or scrubbed of the erased answer).
  static void applyRemoteInterview(Connection& c, const Json& row);
  static void applyRemoteItem(Connection& c, const Json& row);
  static void applyRemoteTurn(Connection& c, const Json& row);

  // The filed marks of the stored items of `ids` as parts of a larger change
  // (StagedUpsert: a filing's form and alerts with them), each row read on
  // `c` and queued whole; ids without a stored row are left out.
  static std::vector<StagedUpsert> stagedFiled(Connection& c, const std::vector<QString>& ids,
                                               const std::optional<QString>& filedTo, const DateTime& now);

 private:
  // Marks the stored items of the ids (deleted or filed), each queued whole.
  QCoro::Task<> markItems(std::vector<QString> ids, std::function<void(InterviewItemRow&)> mark);
  QCoro::Task<> writeItems(std::vector<InterviewItem> saved, std::vector<InterviewItem> reviewed);

  Database& db_;
  SyncContract& sync_;
  ClinicSession& session_;
  std::unique_ptr<Permissions> permissions_;
};

}  // namespace qiv
