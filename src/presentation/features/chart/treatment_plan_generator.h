#pragma once

#include "domain/charting/chart_rights.h"
#include "domain/charting/clinical_record_repository.h"
#include "domain/charting/plan_ports.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace qiv {

struct PlanGeneration {
  int added = 0;
  int skipped = 0;         // chosen findings that got no line
  int alreadyTreated = 0;  // of those, diagnoses that work on the chart treats
  std::optional<QString> planId;
  friend bool operator==(const PlanGeneration&, const PlanGeneration&) = default;
};

// Turns the planned findings of a chart into a new "Proposed" treatment plan:
// one line per finding that no plan line answers yet and no work on the chart
// treats, priced from the clinic's catalog, with the materials remembered for
// each procedure. The plan, its lines and their materials are written in one
// transaction; remembered materials that cannot be read leave the lines
// without materials.
class TreatmentPlanGenerator {
 public:
  struct Deps {
    ChartWriteRights& rights;
    TreatmentPlanRepository& plans;
    ClinicalRecordRepository* records = nullptr;       // none: the live chart reads as empty
    TreatmentMaterialRepository* materials = nullptr;  // none: no materials attached
    const ProcedureCatalogSource* catalog = nullptr;   // none: default names, no fees
    std::function<QString()> newId;
    std::function<DateTime()> deviceNow;
  };
  explicit TreatmentPlanGenerator(Deps deps);

  // Throws ChartWriteRefused when the member may not change charts, and any
  // error of the plan write.
  QCoro::Task<PlanGeneration> generatePlanFromChart(QString patientId, std::vector<ClinicalRecord> chosen);

  // The chosen findings minus the diagnoses that chosen or live work treats.
  static std::vector<ClinicalRecord> withoutTreatedDiagnoses(const std::vector<ClinicalRecord>& chosen,
                                                             const std::vector<ClinicalRecord>& live);
  // The findings the plan action takes: the live PLANNED ones, in order.
  static std::vector<ClinicalRecord> chosenFindings(const std::vector<ClinicalRecord>& records);
  // The notice after a generation.
  static QString notice(const PlanGeneration& result, bool fa);
  static QString nothingPlannedText(bool fa);
  static QString failedText(bool fa);

 private:
  // The remembered materials of the lines, looked up once per procedure code;
  // none (with a warning) when they cannot be read.
  QCoro::Task<std::vector<TreatmentMaterial>> rememberedMaterials(std::vector<TreatmentPlanItem> lines);

  Deps deps_;
};

}  // namespace qiv
