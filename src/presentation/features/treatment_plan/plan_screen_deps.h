#pragma once

#include "domain/entities/clinical_record.h"
#include "presentation/features/treatment_plan/procedure_picker.h"
#include "presentation/features/treatment_plan/treatment_plan_bloc.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QStringView>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace qiv {

class ClaimRepository;
class ClinicalRecordRepository;
class Database;
class FamilyRepository;
class LedgerRepository;
class InventoryRepository;
class PatientCoverageRepository;
class PatientRepository;
class PayerContractRepository;
class PdfExport;
class Preferences;

// The booking of one plan visit, as the plan pages hand it to the booking form.
struct PlanVisitBooking {
  QString patientId;
  QString planId;
  int visitNumber = 1;
  std::optional<QString> note;
  int minutes = 60;
};

// What the plans page and the plan page take from the composition root.
struct PlanScreenDeps {
  TreatmentPlanRepository* plans = nullptr;
  TreatmentMaterialRepository* materials = nullptr;
  MaterialStockService* stock = nullptr;
  ChartWriteRights* rights = nullptr;
  AppointmentRepository* appointments = nullptr;
  std::function<ProcedureCatalog()> catalog;
  std::function<QCoro::Task<std::optional<QString>>()> ownProviderId;

  PatientRepository* patients = nullptr;
  ClinicalRecordRepository* records = nullptr;
  InventoryRepository* inventory = nullptr;
  Preferences* preferences = nullptr;
  // The insurance estimate's reads; without coverages and contracts the
  // estimate is not available on this build.
  PatientCoverageRepository* coverages = nullptr;
  PayerContractRepository* contracts = nullptr;
  ClaimRepository* claims = nullptr;
  FamilyRepository* families = nullptr;
  LedgerRepository* ledger = nullptr;  // which claimed charges still stand
  // The store whose changes keep the shown estimate current; none: read once.
  Database* db = nullptr;

  // The procedure picker's services, made when it opens.
  std::function<ProcedurePickerDeps()> picker;
  // Whether the member may open a surface ("patients.present").
  std::function<bool(QStringView surfaceId)> canSee;
  // Owner or manager (or the clinic's owner): may undo a charged completion.
  std::function<bool()> isAdmin;
  // Books a plan visit through the booking form; answers once the form closed.
  // None while the build has no booking form: "Schedule visit" is not offered.
  std::function<QCoro::Task<>(QWidget* context, PlanVisitBooking booking)> bookVisit;
  // The chart picture of the findings for the plan document (PNG); none, or
  // a throw, and the document goes without pictures.
  std::function<std::optional<QByteArray>(const std::vector<ClinicalRecord>& findings)> chartPicture;
  // Saves and opens the plan document: the app's, over its file handover;
  // none: one of the page's own.
  std::shared_ptr<PdfExport> exporter;

  TreatmentPlanBloc::Deps blocDeps() const {
    return {*plans, *materials, *stock, *rights, appointments, catalog, ownProviderId};
  }
};

}  // namespace qiv
