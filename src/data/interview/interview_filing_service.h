#pragma once

#include "core/errors/app_exception.h"
#include "domain/interview/filing_plan.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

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
  // gone, or completed elsewhere). A version whose session never ended (the
  // app went first) is ended by the next session over the same rows.
  QCoro::Task<> endSession(QString patientId, QString formId);

 private:
  Stores s_;
};

}  // namespace qiv
