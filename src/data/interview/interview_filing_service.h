#pragma once

#include "core/errors/app_exception.h"
#include "core/utils/value_watch.h"
#include "domain/interview/filing_plan.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace qiv {

class ClinicSession;
class Database;
class InterviewRepository;
class IntakeFormRepository;
class PatientAlertRepository;
class Permissions;
class SyncContract;

// The chart or the planned rows changed after the plan was made.
class FilingChangedException : public AppException {
 public:
  FilingChangedException();
};

// Files what the dentist confirmed in an interview: plans it against the
// patient's chart as it is, and writes a plan only while neither the latest
// intake form nor any planned row changed since.
//
// A confirmation session (one opening of the report) files one form
// version: its first filing makes the version as a draft, each later one
// writes that draft again with what was confirmed since, and ending the
// session completes it. A draft is what its filer may still rewrite (a
// completed version is what the chart said, kept as filed), and every
// reader of the chart already counts a draft newer than the last completed
// version, so the chart holds each confirmation as it is filed.
class InterviewFilingService {
 public:
  struct Stores {
    InterviewRepository& interviews;
    IntakeFormRepository& intakeForms;
    PatientAlertRepository& alerts;
    Database& db;
    Permissions& permissions;
    // The filing's writes go to the outbox as one change.
    SyncContract& sync;
    ClinicSession& session;
    std::function<DateTime()> now;
  };
  explicit InterviewFilingService(Stores stores);

  // `session` names the draft version the session filed so far, if any:
  // while it is still a draft of the patient, the plan writes it again.
  QCoro::Task<FilingPlan> preview(std::vector<InterviewItem> items, QString patientId, FilingWords words,
                                  std::optional<QString> session = std::nullopt);
  // Refused (AccessRefused) without the chart right for the patient and
  // (FilingChangedException) on a stale plan, before anything is written.
  // The alerts, the form and the filed marks commit as one unit with their
  // outbox entries: a failure anywhere leaves none of them. The form is
  // written as the session's draft.
  QCoro::Task<> apply(QString patientId, FilingPlan plan, std::optional<QString> session = std::nullopt);
  // Completes the session's version (nothing when it is no draft any more:
  // gone, or completed elsewhere).
  QCoro::Task<> endSession(QString patientId, QString formId);
  // Ends the versions `rows` were filed into, other than `session`'s, that
  // a session on this desk filed (a report window closed before its end ran).
  // A version another desk filed is its session's: that desk may still file
  // into it before it sees anything of this one, and a completion here would
  // freeze it without those answers. Left a draft (its app went first), it
  // still stands in the chart: every reader counts a draft newer than the
  // completed versions, and a version made over it lays it over its own.
  QCoro::Task<> endEarlierSessions(QString patientId, std::vector<InterviewItem> rows, std::optional<QString> session);
  // Takes the filed mark off each of `rows` whose mark names a completed
  // version of the patient's chart that does not hold it: a filing the
  // server refused (another desk completed the version first) was taken
  // back, and the version as the clinic keeps it lacks the answer. The row
  // is then a confirmed answer not yet in the chart, as every reader of the
  // marks sees it, and the next filing lays it over the newest version.
  // Only rows this member confirmed; a row a later answer of the same
  // question followed is left as it is, and so is one a version this desk's
  // session completed lacks while it stands as completed here (the answer
  // was taken out before the confirmation). Answers the rows unmarked.
  QCoro::Task<std::vector<QString>> unfileUnheld(QString patientId, std::vector<InterviewItem> rows, FilingWords words);
  // The patient's chart versions as this desk holds them, as they change.
  std::unique_ptr<ValueWatch<QList<IntakeForm>>> watchVersions(QString patientId);

 private:
  Stores s_;
  // The versions this desk's sessions filed since the app started.
  std::set<QString> filedHere_;
  // The versions this desk's sessions completed, as each completed them.
  std::map<QString, IntakeForm> confirmedHere_;
};

}  // namespace qiv
