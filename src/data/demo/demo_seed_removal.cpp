// Taking the sample patients back out: every row the seeding wrote, as far as
// the member's rights reach; whatever they may not remove keeps the patient.
#include "data/demo/demo_seed_service.h"

#include "core/utils/app_logger.h"
#include "data/access/permissions.h"
#include "data/appointments/appointment_repository.h"
#include "data/appointments/offline_appointment_request_repository.h"
#include "data/appointments/offline_appointment_series_repository.h"
#include "data/reminders/reminder_repository.h"
#include "data/session/clinic_session.h"
#include "domain/alerts/patient_alert_repository.h"
#include "domain/charting/clinical_record_repository.h"
#include "domain/charting/plan_ports.h"
#include "domain/clinical_notes/clinical_note_repository.h"
#include "domain/consents/consent_repository.h"
#include "domain/consults/consult_case_repository.h"
#include "domain/documents/patient_document_repository.h"
#include "domain/entities/appointment.h"
#include "domain/entities/clinical_record.h"
#include "domain/entities/consent.h"
#include "domain/entities/form_template.h"
#include "domain/entities/ledger_entry.h"
#include "domain/entities/patient_document.h"
#include "domain/entities/perio.h"
#include "domain/entities/prescription.h"
#include "domain/entities/radiograph.h"
#include "domain/entities/reminder.h"
#include "domain/forms/form_submission_repository.h"
#include "domain/forms/intake_form_repository.h"
#include "domain/imaging/radiograph_mount_repository.h"
#include "domain/imaging/radiograph_repository.h"
#include "domain/insurance/insurance_repositories.h"
#include "domain/lab_cases/lab_case_repository.h"
#include "domain/ledger/payment_request_repository.h"
#include "domain/patients/patient_records.h"
#include "domain/patients/patient_repository.h"
#include "domain/perio/perio_exam_repository.h"
#include "domain/prescriptions/prescription_repository.h"
#include "domain/prescriptions/rx_status.h"

#include <QPointer>
#include <algorithm>
#include <exception>

namespace qiv {
namespace {

const QString kDemoRemovalTag = QStringLiteral("DemoSeed");

}  // namespace

// Wraps removeRows() so that changed() goes out on failure too, since rows may already be gone by
// then. The exception is held, the signal sent, and then the exception goes on to the caller. The
// service can be destroyed during the wait, so the guarded pointer is checked before the signal;
// the count and the exception live in the coroutine's frame.
QCoro::Task<int> DemoSeedService::removeDemoPatient() {
  QPointer<DemoSeedService> self(this);
  std::exception_ptr failure;
  int removed = 0;
  try {
    removed = co_await removeRows();
  } catch (...) {
    failure = std::current_exception();
  }
  if (self) Q_EMIT changed();
  if (failure) std::rethrow_exception(failure);
  co_return removed;
}

// Takes the rows of both patients first, then the sample contract, then the household, and the
// patients last. A repository call that throws ends the pass where it stands, and what was deleted
// stays deleted; a later call reads the lists afresh and goes on with what is left.
QCoro::Task<int> DemoSeedService::removeRows() {
  // Admin is demanded before anything is read or deleted, and a missing session counts as not
  // admin. Without a permissions object each right below is false, so the rows that need one are
  // kept.
  if (!deps_.session || !deps_.session->isAdmin()) throw DemoRemovalNeedsAdmin();
  const bool chart = deps_.permissions && deps_.permissions->can(Capability::clinicalChartWrite, {.ignoreScope = true});
  const bool settings = deps_.permissions && deps_.permissions->can(Capability::clinicSettingsWrite);
  const bool mayDeleteFilms = deps_.permissions && deps_.permissions->can(Capability::imagingDelete);
  const bool mayWriteFilms = deps_.permissions && deps_.permissions->can(Capability::imagingWrite);
  const bool mayRx = deps_.permissions && deps_.permissions->can(Capability::rxSign);
  int removed = 0;
  int kept = 0;
  // Rows the member may not remove stay, and so do the two patients.
  const auto take = [&](bool admitted) {
    // Counts the row and passes the verdict on, so one call both tallies and guards the delete
    // after it. A single refusal makes `kept` non-zero, which later spares the household and both
    // patients.
    if (admitted) ++removed;
    else ++kept;
    return admitted;
  };
  // Rows are found by patient and not by the seeding's own ids, so a visit or note that staff
  // added to a sample patient goes too.
  for (const QString& patient : {patientId(), childId()}) {
    for (const Reminder& r : co_await deps_.reminders->getRemindersForPatient(patient)) {
      co_await deps_.reminders->deleteReminder(r.id);
      ++removed;
    }
    // Kept in a variable because the series step below still needs the series ids once the visits
    // themselves are deleted.
    const QList<Appointment> visits = co_await deps_.appointments->getAppointmentsForPatient(patient);
    for (const Appointment& a : visits) {
      co_await deps_.appointments->deleteAppointment(a.id);
      ++removed;
    }
    if (deps_.series) {
      QStringList seriesIds;
      for (const Appointment& a : visits)
        if (a.seriesId && !a.seriesId->isEmpty() && !seriesIds.contains(*a.seriesId)) seriesIds << *a.seriesId;
      for (const QString& id : seriesIds) {
        const std::optional<AppointmentSeries> series = co_await deps_.series->getSeries(id);
        // A visit can name a series that is gone or belongs to another patient; neither is deleted
        // or counted.
        if (!series || series->patientId != patient) continue;
        co_await deps_.series->deleteSeries(id);
        ++removed;
      }
    }
    if (deps_.requests)
      for (const AppointmentRequest& request : co_await deps_.requests->getRequests())
        if (request.patientId == patient) {
          co_await deps_.requests->deleteRequest(request.id);
          ++removed;
        }
    for (const LedgerEntry& e : co_await deps_.ledger->getLedgerForPatient(patient)) {
      co_await deps_.ledger->deleteLedgerEntry(e.id);
      ++removed;
    }
    if (deps_.paymentRequests)
      for (const PaymentRequest& request : co_await deps_.paymentRequests->getForPatient(patient)) {
        co_await deps_.paymentRequests->remove(request.id);
        ++removed;
      }
    if (deps_.claims)
      for (const InsuranceClaim& claim : co_await deps_.claims->getClaimsForPatient(patient)) {
        co_await deps_.claims->deleteClaim(claim.id);
        ++removed;
      }
    if (deps_.coverages)
      for (const PatientCoverage& coverage : co_await deps_.coverages->getForPatient(patient)) {
        co_await deps_.coverages->softDelete(coverage.id);
        ++removed;
      }
    // A signed consent or a completed form needs the settings right, a draft does not. The seeded
    // consents and intake form are signed and completed, so without that right they stay, and the
    // patient with them.
    for (const Consent& c : co_await deps_.consents->getConsentsForPatient(patient))
      if (take(c.status != u"signed" || settings)) co_await deps_.consents->deleteConsent(c.id);
    if (deps_.intake)
      for (const IntakeForm& f : co_await deps_.intake->getFormsForPatient(patient))
        if (take(f.status != u"completed" || settings)) co_await deps_.intake->deleteForm(f.id);
    if (deps_.submissions)
      for (const FormSubmission& f : co_await deps_.submissions->getSubmissionsForPatient(patient))
        if (take(!f.isCompleted() || settings)) co_await deps_.submissions->deleteSubmission(f.id);
    for (const PatientDocument& d : co_await deps_.documents->getDocumentsForPatient(patient))
      if (take(settings)) co_await deps_.documents->deleteDocument(d.id);
    for (const PatientTag& t : co_await deps_.tags->getTagsForPatient(patient)) {
      co_await deps_.tags->deleteTag(t.id);
      ++removed;
    }
    for (const PatientAlert& a : co_await deps_.alerts->getAlertsForPatient(patient)) {
      co_await deps_.alerts->deleteAlert(a.id);
      ++removed;
    }
    if (deps_.labCases)
      for (const LabCase& labCase : co_await deps_.labCases->getLabCasesForPatient(patient)) {
        co_await deps_.labCases->deleteLabCase(labCase.id);
        ++removed;
      }
    // With the signing right every listed prescription goes. Without it a draft, such as the
    // seeded one, goes if the member may write the chart.
    if (deps_.prescriptions)
      for (const Prescription& rx : co_await deps_.prescriptions->getPrescriptionsForPatient(patient))
        // Without the signing right a signed one stays; any other needs the chart.
        if (take(mayRx || (RxStatus::normalize(rx.status) != u"signed" && chart)))
          co_await deps_.prescriptions->deletePrescription(rx.id);
    if (deps_.pathology)
      for (const PathologyCase& consult : co_await deps_.pathology->getCasesForPatient(patient))
        if (take(chart)) co_await deps_.pathology->deleteCase(consult.id);
    if (deps_.etiology)
      for (const EtiologyCase& consult : co_await deps_.etiology->getCasesForPatient(patient))
        if (take(chart)) co_await deps_.etiology->deleteCase(consult.id);
    if (deps_.mounts)
      for (const RadiographMount& mount : co_await deps_.mounts->getMountsForPatient(patient))
        if (take(mayWriteFilms)) co_await deps_.mounts->deleteMount(mount.id);
    if (deps_.radiographs)
      for (const Radiograph& film : co_await deps_.radiographs->getRadiographsForPatient(patient))
        if (take(mayDeleteFilms)) co_await deps_.radiographs->deleteRadiograph(film.id);
    if (deps_.notes)
      for (const ClinicalNote& n : co_await deps_.notes->getNotesForPatient(patient))
        // A note signed with its visit stays with the signed visit.
        if (take(chart && !n.signedRecordId)) co_await deps_.notes->deleteNote(n.id);
    if (deps_.chart)
      for (const ClinicalRecord& r : co_await deps_.chart->getRecordsForPatient(patient))
        if (take(chart)) co_await deps_.chart->deleteRecord(r.id);
    if (deps_.perio)
      for (const PerioExam& exam : co_await deps_.perio->getExamsForPatient(patient)) {
        // The exam is refused as a whole: `kept` grows by 1, however many measurements it has.
        if (!chart) {
          ++kept;
          continue;
        }
        // The measurements count as removed with their exam, so they are read before it goes. The
        // seeded exam covers 31 teeth and adds 31 + 1 = 32.
        const QList<PerioMeasurement> measurements = co_await deps_.perio->getMeasurementsForExam(exam.id);
        co_await deps_.perio->deleteExam(exam.id);
        removed += int(measurements.size()) + 1;
      }
    if (deps_.plans)
      for (const TreatmentPlan& plan : co_await deps_.plans->getPlansForPatient(patient)) {
        if (!chart) {
          ++kept;
          continue;
        }
        // Read while the plan still exists, for the same reason. The seeded plan has three lines
        // and counts 3 + 1 = 4.
        const auto lines = co_await deps_.plans->getItemsForPlan(plan.id);
        co_await deps_.plans->deletePlan(plan.id);
        removed += int(lines.size()) + 1;
      }
  }
  // Without the settings right the sample contract stays; it is no patient's row.
  if (deps_.contracts && settings)
    for (const PayerContract& contract : co_await deps_.contracts->getAll())
      if (contract.id == contractId()) {
        // Matched by the seeding's own contract id, so the clinic's other contracts stay.
        co_await deps_.contracts->softDelete(contract.id);
        ++removed;
      }
  const QString latinName = QStringLiteral("Sara Karimi");
  // One kept row is enough to stop here, so that it still has the patient it belongs to. The call
  // ends normally and returns the number removed.
  if (kept > 0) {
    AppLogger::info(kDemoRemovalTag,
                    QStringLiteral("Removed %1 demo rows; %2 need a member who may remove them, so %3 stays")
                        .arg(removed)
                        .arg(kept)
                        .arg(latinName));
    co_return removed;
  }
  // A household a real patient has joined stays.
  if (co_await deps_.families->getFamily(familyId())) {
    // The members are read while both patients still exist. With one real relative beside the
    // mother and the child the household is left, though the two sample patients still go. An
    // empty list passes the test as well, so a household without members is deleted.
    const QList<Patient> members = co_await deps_.patients->getPatientsByFamily(familyId());
    const bool onlyDemo = std::all_of(members.begin(), members.end(),
                                      [&](const Patient& p) { return p.id == patientId() || p.id == childId(); });
    if (onlyDemo) {
      co_await deps_.families->deleteFamily(familyId());
      ++removed;
    }
  }
  // Each patient is looked up before the delete, so one already gone is neither deleted again nor
  // counted.
  for (const QString& patient : {childId(), patientId()})
    if (co_await deps_.patients->getPatientById(patient)) {
      co_await deps_.patients->deletePatient(patient);
      ++removed;
    }
  AppLogger::info(kDemoRemovalTag, QStringLiteral("Removed %1 (%2 rows)").arg(latinName).arg(removed));
  co_return removed;
}

}  // namespace qiv
