#pragma once

#include "core/errors/app_exception.h"
#include "domain/interview/filing_plan.h"

#include <QCoro/QCoroTask>
#include <functional>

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

  QCoro::Task<FilingPlan> preview(std::vector<InterviewItem> items, QString patientId, FilingWords words);
  // Refused (AccessRefused) without the chart right for the patient and
  // (FilingChangedException) on a stale plan, before anything is written.
  // The alerts, the form and the filed marks commit as one unit with their
  // outbox entries: a failure anywhere leaves none of them.
  QCoro::Task<> apply(QString patientId, FilingPlan plan);

 private:
  Stores s_;
};

}  // namespace qiv
