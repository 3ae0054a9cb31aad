#pragma once

// The road from a patient here for a visit to a stored, started interview:
// `prepare` reads what the start rules need into a start plan; `start`
// writes the interview with its page budget, catalog version and the context
// snapshot the engine reads (language, base-form inputs, the context pack
// with the dentist's asks); `rememberLanguage` keeps the language chosen
// for the patient. Reads that only enrich the snapshot are guarded one by
// one and logged by their source.

#include "core/utils/date_time.h"
#include "data/interview/interview_context_gatherer.h"
#include "domain/interview/interview_start_rules.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace qiv {

class AppointmentRepository;
class IntakeFormRepository;
class InterviewCatalogLoader;
class InterviewRepository;
class PatientContactPrefsRepository;
class PatientRepository;
class ProcedureCatalog;
class TreatmentPlanRepository;

class InterviewStarter {
 public:
  struct Dependencies {
    InterviewRepository& interviews;
    PatientRepository& patients;
    IntakeFormRepository& intakeForms;
    TreatmentPlanRepository& plans;
    InterviewCatalogLoader& catalog;
    InterviewContextGatherer& gatherer;
    // The clinic's resolved appointment types; none when they cannot be told.
    std::function<QCoro::Task<std::optional<QList<AppointmentType>>>()> appointmentTypes;
    std::function<QCoro::Task<QString>()> deviceId;
    std::function<DateTime()> now;  // the sync clock
    std::function<InterviewSettings()> settings;
    std::function<ProcedureCatalog()> procedureCatalog;
    std::function<QString()> clinicDefaultLocale;
    // Looked up when used; none while not registered.
    std::function<PatientContactPrefsRepository*()> contactPrefs;
    std::function<AppointmentRepository*()> appointments;
    std::function<std::optional<InterviewContextSources::Wrapups>()> wrapups;
    std::function<std::optional<InterviewContextSources::Read<QList<VisitNote>>>()> visitNotes;
  };

  explicit InterviewStarter(Dependencies deps);

  // The next interview mode of the visit, from the patient's last signed
  // visit record (automatic again once another visit was spent since).
  struct VisitMode {
    NextInterviewMode mode = NextInterviewMode::auto_;
    std::optional<DateTime> setAt;  // the record's time, when it set the mode
  };
  QCoro::Task<VisitMode> nextModeFor(std::optional<Appointment> appointment, QString patientId);
  // None for a patient not in the store.
  QCoro::Task<std::optional<InterviewStartPlan>> prepare(std::optional<Appointment> appointment, QString patientId);
  // The new interview, saved. An earlier interview of the visit is set aside
  // (ended and marked replaced) only once the new one is stored, so a failed
  // start never leaves the visit without its interview.
  QCoro::Task<Interview> start(InterviewStartPlan plan, bool fa, InterviewKind kind, bool replaceExisting,
                               InterviewChannel channel = InterviewChannel::device,
                               RecordedVia recordedVia = RecordedVia::patient);
  QCoro::Task<> rememberLanguage(QString patientId, bool fa);

 private:
  QCoro::Task<std::vector<NextAsk>> askSnapshot(const InterviewStartPlan& plan, const InterviewCatalog& catalog,
                                                bool fa);

  Dependencies d_;
};

}  // namespace qiv
