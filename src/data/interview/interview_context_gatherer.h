#pragma once

// Reads, for one patient and one interview start, every part of the local
// record the context pack draws on, and finds the past visits that left no
// trace in it. Only the device's store is read, so a pack is built offline.
// Each read runs under a guard: a part that fails is logged by its source
// name, counts as empty and is named in the pack as unread.

#include "core/utils/date_time.h"
#include "core/utils/json.h"
#include "domain/interview/base_form_inputs.h"
#include "domain/interview/interview_records.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <exception>
#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace qiv {

struct Appointment;
struct AppointmentType;
struct ClinicalEntry;
struct ClinicalNote;
struct ClinicalProblem;
struct ClinicalRecord;
struct IntakeForm;
struct LabCase;
struct PatientAlert;
struct Prescription;
struct Radiograph;
struct TreatmentPlan;
struct TreatmentPlanItem;
struct VisitNote;
struct VisitRecord;
struct VisitWrapupRun;
class AppointmentRepository;
class ClinicalNoteRepository;
class ClinicalRecordRepository;
class IntakeFormRepository;
class InterviewRepository;
class LabCaseRepository;
class PatientAlertRepository;
class PrescriptionRepository;
class ProcedureCatalog;
class RadiographRepository;
class TreatmentPlanRepository;
class VisitNoteRepository;
class VisitWrapupRepository;

// The reads the gatherer makes, each by the patient's (or the plan's,
// interview's, record's) id. The composition root binds them to the stores;
// the parts a later feature provides are absent until it is registered.
struct InterviewContextSources {
  template <typename T>
  using Read = std::function<QCoro::Task<T>(QString)>;

  struct Wrapups {
    Read<QList<VisitRecord>> recordsForPatient;
    Read<QList<ClinicalEntry>> signedEntriesForPatient;
    Read<QList<ClinicalProblem>> problemsFor;
    Read<QList<ClinicalEntry>> entriesFor;  // by record
    Read<QList<VisitWrapupRun>> runsFor;    // by record
    std::function<QCoro::Task<std::optional<DateTime>>()> firstRecordedAt;
  };

  Read<std::vector<TreatmentPlan>> plans;
  Read<std::vector<TreatmentPlanItem>> planItems;  // by plan
  Read<std::vector<Interview>> interviews;
  Read<std::vector<InterviewItem>> interviewItems;  // by interview
  Read<QList<Appointment>> appointments;
  Read<std::optional<IntakeForm>> latestIntake;
  Read<QList<PatientAlert>> alerts;
  Read<std::vector<ClinicalRecord>> chart;
  Read<QList<ClinicalNote>> notes;
  Read<QList<Prescription>> prescriptions;
  Read<QList<LabCase>> labCases;
  Read<QList<Radiograph>> films;
  // None while the wrap-up store, the visit notes or the sync engine are not registered.
  std::function<std::optional<Wrapups>()> wrapups;
  std::function<std::optional<Read<QList<VisitNote>>>()> visitNotes;  // by record
  std::function<std::optional<DateTime>()> lastSynced;
  std::function<ProcedureCatalog()> procedureCatalog;

  struct Stores {
    TreatmentPlanRepository& plans;
    InterviewRepository& interviews;
    AppointmentRepository& appointments;
    IntakeFormRepository& intake;
    PatientAlertRepository& alerts;
    ClinicalRecordRepository& chart;
    ClinicalNoteRepository& notes;
    PrescriptionRepository& prescriptions;
    LabCaseRepository& labCases;
    RadiographRepository& films;
  };
  // The ten stores' reads; the optional parts are left for the caller.
  static InterviewContextSources of(Stores stores);
  static Wrapups of(VisitWrapupRepository& wrapups);
  static Read<QList<VisitNote>> of(VisitNoteRepository& notes);
};

// What a failed read is logged as: the source and the kind of error, never
// the error's own text (it may quote the patient's record).
class ContextReadFailure : public std::exception {
 public:
  ContextReadFailure(QString source, QString errorType);
  const char* what() const noexcept override { return text_.constData(); }
  const QString& source() const { return source_; }

 private:
  QString source_;
  QByteArray text_;
};

class InterviewContextGatherer {
 public:
  explicit InterviewContextGatherer(InterviewContextSources sources);

  // The pack of the patient's record for an interview starting at `now`.
  QCoro::Task<Json> gather(std::optional<Appointment> appointment, bool fa, InterviewKind kind, DateTime now,
                           QString patientId, QList<AppointmentType> appointmentTypes);
  // The patient's past visits that happened with nothing recorded, oldest
  // first; today's appointment is never among them. Empty when a main
  // source cannot be read or the wrap-up store is absent.
  QCoro::Task<std::vector<UnrecordedVisit>> unrecordedVisitsFor(std::optional<QString> appointmentId, bool fa,
                                                                DateTime now, QString patientId,
                                                                std::optional<DateTime> answeredAt = std::nullopt,
                                                                QList<AppointmentType> types = {});
  std::optional<DateTime> lastSynced() const;

  // The log entry of a failed read; the starter's own guarded steps use it too.
  static void logContextReadFailure(const QString& source, const std::exception_ptr& error);

 private:
  InterviewContextSources sources_;
};

// One read under the guard: a failure is logged under its source, named in
// `unread` when given, and gives none.
template <typename Body>
auto guardedRead(QString source, Body body, std::set<QString>* unread = nullptr)
    -> QCoro::Task<std::optional<typename decltype(body())::value_type>> {
  try {
    co_return co_await body();
  } catch (...) {
    if (unread) unread->insert(source);
    InterviewContextGatherer::logContextReadFailure(source, std::current_exception());
  }
  co_return std::nullopt;
}

}  // namespace qiv
