#pragma once

#include "core/errors/app_exception.h"
#include "core/utils/date_time.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace qiv {

class AppointmentRepository;
class AppointmentRequestRepository;
class LabCaseRepository;
class FormSubmissionRepository;
class OfflineAppointmentSeriesRepository;
class PatientCoverageRepository;
class PayerContractRepository;
class PaymentRequestRepository;
class RadiographMountRepository;
class PathologyRepository;
class EtiologyRepository;
class ClinicSession;
class ClaimRepository;
class ClinicalNoteRepository;
class PerioExamRepository;
class RadiographRepository;
class IntakeFormRepository;
class PrescriptionRepository;
class TreatmentPlanRepository;
class ClinicalRecordRepository;
class ConsentRepository;
class FamilyRepository;
class LedgerRepository;
class PatientAlertRepository;
class PatientDocumentRepository;
class PatientRepository;
class PatientTagRepository;
class Permissions;
struct DemoInsurance;
class ReminderRepository;

// The member who is not an admin may not take the demo out.
class DemoRemovalNeedsAdmin : public AppException {
 public:
  DemoRemovalNeedsAdmin() : AppException(QStringLiteral("DemoRemovalNeedsAdmin")) {}
};

// Where the demo's next visit is booked.
struct DemoVisit {
  QString chair;
  DateTime start;
  DateTime end;
};

// One demo patient with a child in her household and a history across the
// clinic's records, to try the app on without a real patient; added again it
// refreshes the same rows, and it comes out again whole. Every id begins
// with "demo-" and names the clinic, so that two clinics' demos never share
// a row on the service.
class DemoSeedService : public QObject {
  Q_OBJECT

 public:
  struct Deps {
    ClinicSession* session = nullptr;
    Permissions* permissions = nullptr;
    PatientRepository* patients = nullptr;
    FamilyRepository* families = nullptr;
    PatientAlertRepository* alerts = nullptr;
    PatientTagRepository* tags = nullptr;
    AppointmentRepository* appointments = nullptr;
    LedgerRepository* ledger = nullptr;
    ReminderRepository* reminders = nullptr;
    ClinicalRecordRepository* chart = nullptr;
    ConsentRepository* consents = nullptr;
    PatientDocumentRepository* documents = nullptr;
    IntakeFormRepository* intake = nullptr;
    TreatmentPlanRepository* plans = nullptr;
    ClinicalNoteRepository* notes = nullptr;
    PrescriptionRepository* prescriptions = nullptr;
    PerioExamRepository* perio = nullptr;
    ClaimRepository* claims = nullptr;
    RadiographRepository* radiographs = nullptr;
    // What a build may lack: none when not registered. Without coverages
    // the demo has no insurer; without contracts its claims carry no shares.
    PatientCoverageRepository* coverages = nullptr;
    PayerContractRepository* contracts = nullptr;
    LabCaseRepository* labCases = nullptr;
    FormSubmissionRepository* submissions = nullptr;
    RadiographMountRepository* mounts = nullptr;
    PathologyRepository* pathology = nullptr;
    EtiologyRepository* etiology = nullptr;
    PaymentRequestRepository* paymentRequests = nullptr;
    OfflineAppointmentSeriesRepository* series = nullptr;
    AppointmentRequestRepository* requests = nullptr;
    // Where the demo's film is written; none: no film file.
    std::function<QString()> filmFolder;
    // Where the demo's intraoral photo is left for staff to pick; none: no photo.
    std::function<QString()> imageFolder;
    std::function<QStringList()> chairs;  // the clinic's operatories
    std::function<bool()> persian;        // whether the demo's names are written in Persian
    std::function<DateTime()> now;        // local time
  };

  explicit DemoSeedService(Deps deps);

  // Writes or refreshes every demo row; the demo patient's id.
  QCoro::Task<QString> seedDemoPatient();
  // Removes what the member may remove; how many rows went. The two patients
  // and their household stay while anything of theirs had to stay.
  QCoro::Task<int> removeDemoPatient();
  QCoro::Task<bool> demoPatientPresent();

  QString demoName() const;
  DemoVisit plannedVisit() const;
  QString patientId() const;
  QString childId() const;
  QString familyId() const;
  QString payerId() const;
  QString contractId() const;

 Q_SIGNALS:
  // After a seeding or a removal ended, however far it got.
  void changed();

 private:
  QCoro::Task<QString> seedRows();
  QCoro::Task<int> removeRows();
  QCoro::Task<DemoInsurance> seedInsurance(bool fa);
  QString idOf(const QString& suffix) const;
  bool persian() const;
  DateTime now() const;

  Deps deps_;
};

}  // namespace qiv
