#pragma once

// The dentist's report of one interview: the interview, its rows and turns
// as the store has them, the patient's other interviews for the history, and
// what the member may do; and every review and record action, each a write
// to the store (or to the server first, for an erasure) whose result comes
// back through the store's watchers.

#include "core/errors/app_exception.h"
#include "core/utils/date_time.h"
#include "domain/interview/interview_history.h"
#include "domain/interview/interview_problems.h"
#include "domain/interview/interview_records.h"
#include "domain/interview/interview_review.h"
#include "domain/interview/interview_tombstones.h"
#include "domain/interview/report_view.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace qiv {

struct InterviewCatalog;
class InterviewEngine;
class InterviewRepository;
class InterviewTombstoneClient;
class PatientRepository;
class ValueWatchBase;
class VisitWrapupRepository;

// A review action asked with a value the row does not allow; nothing was written.
class ReviewArgumentError : public AppException {
 public:
  ReviewArgumentError(QString name, const QString& message)
      : AppException(name + QStringLiteral(": ") + message), name_(std::move(name)) {}
  const QString& name() const { return name_; }

 private:
  QString name_;
};

// The dentist's latest verdict on the AI's analysis.
struct InterpretationReview {
  QString text;
  QString verdict;
  bool operator==(const InterpretationReview&) const = default;
};

// A group of facts under one category, in the order the report shows them.
struct FactGroup {
  QString category;
  std::vector<InterviewItem> facts;
  bool operator==(const FactGroup&) const = default;
};

struct InterviewReportState {
  bool loading = true;
  std::optional<Interview> interview;
  std::vector<InterviewItem> items;  // every stored row, by recorded time
  std::vector<InterviewTurn> turns;  // by seq, then creation time
  QString patientName;
  bool canReview = false;
  bool building = false;
  std::map<QString, QString> profileTitles;
  std::vector<Interview> patientInterviews;
  std::vector<InterviewItem> patientItems;
  std::map<QString, DateTime> signedAttrs;
  bool deleting = false;
  bool canDelete = false;
  bool operator==(const InterviewReportState&) const = default;

  ProcedureClasses today() const;
  ReportGaps gaps() const;
  std::vector<InterviewItem> current() const;
  std::vector<InterviewItem> facts() const;
  std::optional<ReportInterpretation> interpretation() const;
  std::optional<InterpretationReview> interpretationReview() const;
  // By category (stored, else derived from the attr) in first-seen order,
  // the treatment group last.
  std::vector<FactGroup> factGroups() const;
  std::vector<InterviewItem> nextAsks() const;
  std::vector<InterviewItem> checks() const;
  std::vector<InterviewItem> questions() const;
  std::vector<InterviewItem> carried() const;
  std::vector<InterviewItem> queue() const;
  std::vector<InterviewItem> queueShown() const;
  InterviewHistory history() const;
  int erasedRows() const;
  std::vector<ReportedProblem> problems() const;
  std::vector<StaffReportedProblem> staffProblems() const;
  bool mayReportProblem() const;
  std::optional<TombstoneInfo> tombstone() const;
  bool alertSeen() const;
  // Persian unless the interview was held in English.
  bool fa() const;
  DocumentReviewState review() const;
  std::optional<DateTime> startedOf(const QString& interviewId) const;
  ReportState reportState(const DateTime& now) const;
  // The row of a check's or question's result, when one was recorded.
  std::optional<InterviewItem> resultOf(const InterviewItem& asked) const;
};

struct InterviewReportDeps {
  InterviewRepository* interviews = nullptr;
  PatientRepository* patients = nullptr;
  // Throws the refusal (AccessRefused) unless the member may write this patient's chart.
  std::function<QCoro::Task<>(QString patientId)> assertMayWriteConsult;
  // The member may run interviews (ends a live one at the chair without the chart right).
  std::function<bool()> mayRunInterviews;
  // The clinic's owner or a manager: may erase at the patient's request.
  std::function<bool()> isAdmin;
  std::function<std::optional<QString>()> userId;
  std::function<DateTime()> now;
  std::function<QString()> newId;
  // Ends a live interview now, owing its report, and wakes the report pass.
  std::function<QCoro::Task<bool>(QString interviewId)> endInterviewNow;
  // Each may be absent.
  InterviewEngine* engine = nullptr;
  std::function<QCoro::Task<InterviewCatalog>()> catalog;
  InterviewTombstoneClient* tombstones = nullptr;
  VisitWrapupRepository* wrapups = nullptr;
};

class InterviewReportCubit : public QObject {
  Q_OBJECT
 public:
  InterviewReportCubit(QString interviewId, InterviewReportDeps deps, QObject* parent = nullptr);
  ~InterviewReportCubit() override;

  const InterviewReportState& state() const { return state_; }
  const QString& interviewId() const { return id_; }
  // Subscribes to the interview, its rows and its turns; returns at once.
  void load();
  // Ends every subscription; nothing is emitted after.
  void close();
  bool isClosed() const { return closed_; }

  // Row actions; each fails with the store's refusal.
  QCoro::Task<> confirm(InterviewItem row);
  QCoro::Task<> notAssessable(InterviewItem row);
  QCoro::Task<> correct(InterviewItem row, QString words, std::optional<QString> choice,
                        std::optional<Polarity> polarity);
  // Fails at once for a reason the row does not allow.
  QCoro::Task<> reject(InterviewItem row, RejectReason reason);
  // Writes back the row as it was before an action.
  QCoro::Task<> restore(InterviewItem before);
  // The rows that were unreviewed, as they were.
  QCoro::Task<std::vector<InterviewItem>> confirmAll(std::vector<InterviewItem> rows);
  QCoro::Task<> restoreAll(std::vector<InterviewItem> before);
  // The rows of earlier interviews (carried into the queue) reviewed here,
  // by their interview: a filing files them with this interview's rows.
  const std::map<QString, std::set<QString>>& carriedReviewed() const { return carriedReviewed_; }
  // The interview catalog as the first load read it; none before, or without one.
  std::shared_ptr<const InterviewCatalog> catalog() const { return catalog_; }

  QCoro::Task<> acknowledgeAlert();
  QCoro::Task<> markSeen();
  QCoro::Task<> reviewInterpretation(QString verdict, QString text);
  QCoro::Task<bool> reportProblem(StaffProblemCategory category);
  QCoro::Task<bool> endAtChair();
  // The engine's report state, or "failed".
  QCoro::Task<QString> buildNow();
  QCoro::Task<> addNextAsk(QString text);
  QCoro::Task<> removeNextAsk(InterviewItem row);
  QCoro::Task<> recordCheck(InterviewItem check, QString result);
  QCoro::Task<> answerQuestion(InterviewItem question, QString answer);
  // None on success, else "offline", "timeout", "failed", "forbidden" or "not_found".
  QCoro::Task<std::optional<QString>> deleteAtPatientRequest();
  QCoro::Task<std::optional<QString>> deleteRowAtPatientRequest(InterviewItem row);

 Q_SIGNALS:
  void stateChanged(const InterviewReportState& state);

 private:
  void emitState(InterviewReportState next);
  void onInterview(const std::optional<Interview>& interview);
  QCoro::Task<> firstLoad(Interview interview);
  QCoro::Task<> signedHistory(QString patientId);
  QCoro::Task<> rowsFromPhone();
  QCoro::Task<> logOpened();
  QCoro::Task<> append(TurnKind kind, Json payload);
  QCoro::Task<> review(std::vector<InterviewItem> rows);
  QCoro::Task<> settle(std::optional<QString> category, ItemSource source, QString text, Json value,
                       InterviewItem settled);
  QCoro::Task<std::optional<QString>> erase(std::function<QCoro::Task<>()> call);
  template <typename T>
  void watch(std::unique_ptr<T> w, std::function<void(const T&)> onValue);

  QString id_;
  InterviewReportDeps deps_;
  InterviewReportState state_;
  std::vector<std::unique_ptr<ValueWatchBase>> watches_;
  std::set<QString> phoneRowsWritten_;
  std::map<QString, std::set<QString>> carriedReviewed_;
  std::shared_ptr<const InterviewCatalog> catalog_;
  bool openedLogged_ = false;
  bool closed_ = false;
};

}  // namespace qiv
