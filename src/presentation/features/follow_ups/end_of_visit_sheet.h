#pragma once

#include "core/utils/date_time.h"
#include "core/utils/money.h"
#include "domain/follow_ups/end_of_visit_offers.h"
#include "domain/wrapup/care_templates.h"
#include "presentation/features/follow_ups/follow_up_dialogs.h"
#include "uikit/router/quick_actions.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace qiv {

class AppointmentRepository;
class InterviewRepository;
class PatientRepository;
class PdfExport;
class ProcedureCatalog;
class TreatmentPlanRepository;
class VisitWrapupRepository;
struct EndOfVisitRequest;
struct VisitRecord;
struct WrapupCatalog;
struct WrapupFacts;

// The care sheet the patient takes home from the visit: its lines in print
// order, in the patient's language.
struct EndOfVisitCareSheet {
  bool fa = false;
  DateTime visitTime;
  QList<CareSheetLine> lines;  // never empty
};

struct EndOfVisitSheetDeps {
  AppointmentRepository* appointments = nullptr;
  PatientRepository* patients = nullptr;
  // None: no plan visit to book next.
  TreatmentPlanRepository* plans = nullptr;
  // None: the clinic's recall interval for every patient.
  VisitWrapupRepository* wrapups = nullptr;
  // The patient's ledger balance; none, or a failed read: 0.
  std::function<QCoro::Task<Money>(QString patientId)> balance;
  std::function<DateTime()> now;
  // The clinic's recall interval in months and its working days (1 = Monday).
  std::function<int()> recallMonths;
  std::function<QList<int>()> workingDays;
  // Patient mode (the kiosk) shows no sheet.
  std::function<bool()> patientMode;
  // The member's rights, asked when a visit ends.
  std::function<bool()> canBook;
  std::function<bool()> canSeeLedger;
  std::function<bool()> canFollowUp;
  std::function<bool()> canSeeProfile;
  // What the offers start.
  std::function<QCoro::Task<bool>(QWidget* context, BookingPrefill prefill)> book;
  std::function<QCoro::Task<bool>(QWidget* context, QString patientId)> takePayment;
  std::function<QCoro::Task<>(QWidget* context, QString patientId, std::optional<QString> providerId)> addFollowUp;

  // The care sheet: the visit's care rows, else the care catalog's lines
  // for the work done. Without the wrap-up repository, the catalog or the
  // facts reader no care sheet is offered.
  InterviewRepository* interviews = nullptr;
  std::function<QCoro::Task<WrapupCatalog>()> catalog;
  std::function<QCoro::Task<WrapupFacts>(VisitRecord record, bool fa)> readFacts;
  std::chrono::milliseconds factsLimit{8000};
  // The language the patient chose for messages; none without a choice.
  std::function<QCoro::Task<std::optional<QString>>(QString patientId)> patientLanguage;
  // Whether a plan line of the patient was completed on the clinic day;
  // none: taken as true.
  std::function<QCoro::Task<bool>(QString patientId, DateTime day)> completedOn;
  std::function<ProcedureCatalog()> procedures;
  // Hands the care sheet's PDF over; none: saved and opened through `exporter`.
  std::function<QCoro::Task<>(EndOfVisitCareSheet sheet)> printCareSheet;
  // The app's, over its file handover; none: one of the sheet's own.
  std::shared_ptr<PdfExport> exporter;
};

// What the sheet reads of the ending visit besides the facts.
struct EndOfVisitDetails {
  QString name;  // the patient's first and last name; empty when unknown
  std::optional<QString> planId;
  std::optional<QString> providerId;
  std::optional<EndOfVisitCareSheet> careSheet;
};

// The next steps offered when a visit ends at the front desk: after a status
// change into a completed state, while the patient is still at the desk,
// the patient's next plan visit or another visit, the check-up, a payment
// the care sheet to print and a follow-up, for what the member may do; the
// one picked is carried out once. Every call reads afresh.
class EndOfVisitSheet : public QObject {
  Q_OBJECT
 public:
  static constexpr const char* kTag = "FollowUps";
  explicit EndOfVisitSheet(EndOfVisitSheetDeps deps, QObject* parent = nullptr);

  // After a stored status change; `context` is a window that outlives the page.
  QCoro::Task<> maybeShow(QWidget* context, EndOfVisitRequest request);

  // The care sheet is read only for a member who may see the profile.
  QCoro::Task<std::pair<EndOfVisitFacts, EndOfVisitDetails>> read(QString appointmentId, QString patientId,
                                                                  bool canSeeProfile);
  // The patient's own recall interval from the signed wrap-ups; none without one.
  QCoro::Task<std::optional<int>> patientRecallMonths(QString patientId);
  // The care sheet of the appointment's visit; none when it has no lines.
  QCoro::Task<std::optional<EndOfVisitCareSheet>> careSheet(Appointment appointment);

  // The sheet's heading and rows: the offers, "Not now", then "Undo" when
  // the change has one. The offers' rows come first, in their order.
  static QString heading(bool fa, const QString& name);
  static QList<FollowUpSheetRow> rows(bool fa, const EndOfVisitFacts& facts, const QList<EndOfVisitOffer>& offers,
                                      bool undo);

 private:
  QCoro::Task<> carryOut(QWidget* context, EndOfVisitOffer offer, QString patientId, EndOfVisitFacts facts,
                         EndOfVisitDetails details);
  QCoro::Task<> printCareSheet(QWidget* context, EndOfVisitCareSheet sheet);

  EndOfVisitSheetDeps deps_;
};

}  // namespace qiv
