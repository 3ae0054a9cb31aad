#pragma once

#include "core/utils/value_watch.h"
#include "domain/interview/interview_records.h"

#include <QCoro/QCoroTask>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace qiv {

// The interviews of a patient, and which of them have an answers turn.
struct InterviewsWithAnswers {
  std::set<QString> answered;
  std::vector<Interview> interviews;
  bool operator==(const InterviewsWithAnswers&) const = default;
};

// The interview store: interviews, their turns and items (synced) and the
// page drafts (this device only). "Live" rows are those not marked deleted.
class InterviewRepository {
 public:
  static constexpr const char* kInterviewsTable = "interviews";
  static constexpr const char* kTurnsTable = "interview_turns";
  static constexpr const char* kItemsTable = "interview_items";
  virtual ~InterviewRepository() = default;

  virtual QCoro::Task<std::optional<Interview>> getInterview(QString id) = 0;
  // Newest start first.
  virtual QCoro::Task<std::vector<Interview>> getForPatient(QString patientId) = 0;
  // Started at or after `from` and before `to`, newest first.
  virtual QCoro::Task<std::vector<Interview>> getStartedBetween(DateTime from, DateTime to) = 0;
  // Ended at or after `since` with no structuring begun, newest start first.
  virtual QCoro::Task<std::vector<Interview>> getEndedWithoutReport(DateTime since) = 0;
  // By seq, then creation time.
  virtual QCoro::Task<std::vector<InterviewTurn>> getTurns(QString interviewId) = 0;
  // The live turns of those kinds per interview (ids read 400 at a time);
  // interviews without such turns have no entry.
  virtual QCoro::Task<std::map<QString, std::vector<InterviewTurn>>> getTurnsOfKinds(std::vector<QString> interviewIds,
                                                                                     std::set<TurnKind> kinds) = 0;
  // Stored items merged with those derived from a link interview's base-form
  // turns, by recorded time.
  virtual QCoro::Task<std::vector<InterviewItem>> getItems(QString interviewId) = 0;
  virtual QCoro::Task<std::vector<InterviewItem>> getItemsForPatient(QString patientId) = 0;
  // Only the items derivation would add for the interview (a link
  // interview's base-form turns), unsorted.
  virtual QCoro::Task<std::vector<InterviewItem>> getDerivedItems(QString interviewId) = 0;
  virtual QCoro::Task<std::optional<InterviewDraft>> getDraft(QString interviewId) = 0;

  virtual std::unique_ptr<ValueWatch<std::optional<Interview>>> watchInterview(QString id) = 0;
  virtual std::unique_ptr<ValueWatch<std::vector<Interview>>> watchForPatient(QString patientId) = 0;
  virtual std::unique_ptr<ValueWatch<std::vector<InterviewTurn>>> watchTurns(QString interviewId) = 0;
  virtual std::unique_ptr<ValueWatch<InterviewsWithAnswers>> watchForPatientWithAnswers(QString patientId) = 0;
  // getItemsForPatient, again after every change of the three tables.
  virtual std::unique_ptr<ValueWatch<std::vector<InterviewItem>>> watchItemsForPatient(QString patientId) = 0;
  // The live stored item rows only, by recorded time.
  virtual std::unique_ptr<ValueWatch<std::vector<InterviewItem>>> watchItems(QString interviewId) = 0;
  // The interviews of each visit of the clinic day (the local midnight
  // `day`, in the clinic's zone), by appointment id, newest start first: those
  // naming the appointment, and those naming none that its patient started
  // that day. Visits without an interview have no entry.
  virtual std::unique_ptr<ValueWatch<std::map<QString, InterviewsWithAnswers>>> watchForDayVisits(DateTime day) = 0;

  // Stamped now; started_by falls back to the signed-in member; a row stored
  // as deleted stays deleted.
  virtual QCoro::Task<> saveInterview(Interview interview) = 0;
  // Numbered one past the highest stored seq (deleted turns count).
  virtual QCoro::Task<InterviewTurn> appendTurn(QString interviewId, TurnKind kind, QString patientId, Json payload,
                                                TurnRole role) = 0;
  // False, writing nothing, for an unknown, deleted or already ended interview.
  virtual QCoro::Task<bool> endInterview(QString id, std::set<QString> flags, InterviewEndReason reason) = 0;
  // Ends each open interview of the appointment; true when any was ended.
  virtual QCoro::Task<bool> endOpenForAppointment(QString appointmentId, std::set<QString> flags,
                                                  InterviewEndReason reason) = 0;
  // Upserts, un-deleting.
  virtual QCoro::Task<> saveItems(std::vector<InterviewItem> items) = 0;
  // Stamps the reviewer of every item not unreviewed; needs the right to
  // write each patient's chart, checked before anything is written.
  virtual QCoro::Task<> reviewItems(std::vector<InterviewItem> items) = 0;
  // saveItems of `saved` and reviewItems of `reviewed` as one unit: both or
  // neither (a check's result and the review of what it settles).
  virtual QCoro::Task<> saveAndReviewItems(std::vector<InterviewItem> saved, std::vector<InterviewItem> reviewed) = 0;
  virtual QCoro::Task<> dropItems(std::vector<QString> ids) = 0;
  // Sets where the items were filed in the chart (none clears it).
  virtual QCoro::Task<> markFiled(std::vector<QString> ids, std::optional<QString> filedTo) = 0;
  virtual QCoro::Task<> saveDraft(QString interviewId, qint64 round, std::vector<Json> answers) = 0;
  virtual QCoro::Task<> clearDraft(QString interviewId) = 0;

  // Pushes now, and answers whether the interview and its live turns have
  // all reached the server (items are not asked). Never fails for the push.
  virtual QCoro::Task<bool> flush(QString interviewId) = 0;
};

}  // namespace qiv
