/*
 * Builds a new treatment plan from a chart's planned findings and words the outcome for the user.
 * Findings pass through two filters in turn: first diagnoses that existing work treats are
 * dropped, then findings that a plan line already answers. What remains becomes plan lines, which
 * are saved together with their materials in a single call. The counts from both filters travel in
 * PlanGeneration, and the notice text is chosen from those counts alone.
 */
#include "presentation/features/chart/treatment_plan_generator.h"

#include "core/errors/app_exception.h"
#include "core/utils/app_logger.h"
#include "core/utils/digits.h"
#include "core/utils/new_uuid.h"
#include "domain/charting/chart_presentation.h"
#include "domain/entities/status_codes.h"

#include <QHash>
#include <QUuid>
#include <algorithm>

namespace qiv {

// Fills in only the callbacks the caller left empty. The rights and plans in Deps are references,
// so they must outlive this object and any generation still running.
TreatmentPlanGenerator::TreatmentPlanGenerator(Deps deps) : deps_(std::move(deps)) {
  if (!deps_.newId) deps_.newId = [] { return newUuid(); };
  if (!deps_.deviceNow) deps_.deviceNow = [] { return DateTime::now(); };
}

std::vector<ClinicalRecord> TreatmentPlanGenerator::chosenFindings(const std::vector<ClinicalRecord>& records) {
  std::vector<ClinicalRecord> out;
  for (const auto& r : records)
    if (ToothStatus::normalize(r.status) == ToothStatus::planned) out.push_back(r);
  return out;
}

// Works in two passes: gather the treatments from both lists, then test each chosen diagnosis
// against them. Findings that are not diagnoses are kept, and the order of `chosen` is preserved.
std::vector<ClinicalRecord> TreatmentPlanGenerator::withoutTreatedDiagnoses(const std::vector<ClinicalRecord>& chosen,
                                                                            const std::vector<ClinicalRecord>& live) {
  std::vector<ClinicalRecord> treatments;
  QHash<QString, size_t> byId;
  auto collect = [&](const ClinicalRecord& f) {
    if (ChartPresentation::isDiagnosis(f.conditionCode)) return;
    const QString s = ToothStatus::normalize(f.status);
    if (s != ToothStatus::planned && s != ToothStatus::inProgress && s != ToothStatus::completed) return;
    if (byId.contains(f.id)) {
      treatments[byId.value(f.id)] = f;  // the live row wins over the chosen one
    } else {
      // The size is read before the push, so it is the index the new row is about to take.
      byId.insert(f.id, treatments.size());
      treatments.push_back(f);
    }
  };
  for (const auto& f : chosen) collect(f);
  for (const auto& f : live) collect(f);

  std::vector<ClinicalRecord> kept;
  for (const auto& d : chosen) {
    // A pending treatment counts whatever its date; any other must be dated strictly after the
    // diagnosis. A filling completed in March therefore leaves a matching diagnosis from May in
    // the plan, while one completed in June removes it.
    const bool treated = ChartPresentation::isDiagnosis(d.conditionCode) &&
                         std::any_of(treatments.begin(), treatments.end(), [&](const ClinicalRecord& t) {
                           return t.id != d.id && ChartPresentation::treats(t, d) &&
                                  (ChartPresentation::isPending(t) || d.effectiveAt() < t.effectiveAt());
                         });
    if (!treated) kept.push_back(d);
  }
  return kept;
}

// The parameters are taken by value so that the coroutine owns them across its suspensions;
// references could dangle once the caller moves on.
QCoro::Task<PlanGeneration> TreatmentPlanGenerator::generatePlanFromChart(QString patientId,
                                                                          std::vector<ClinicalRecord> chosen) {
  PlanGeneration result;
  if (chosen.empty()) co_return result;
  if (auto refusal = chartWriteBlocker(deps_.rights)) throw ChartWriteRefused(*refusal);
  co_await assertMayChart(deps_.rights, patientId);

  std::vector<TreatmentPlanItem> lines;
  // Creation time by plan id, because the lines of all plans are pooled in one list for the
  // reconciler.
  QMap<QString, DateTime> createdAt;
  for (const auto& plan : co_await deps_.plans.getPlansForPatient(patientId)) {
    createdAt.insert(plan.id, plan.createdAt);
    const auto items = co_await deps_.plans.getItemsForPlan(plan.id);
    lines.insert(lines.end(), items.begin(), items.end());
  }
  std::vector<ClinicalRecord> live;
  if (deps_.records) live = co_await deps_.records->getRecordsForPatient(patientId);

  const auto kept = withoutTreatedDiagnoses(chosen, live);
  const auto toAdd = ToothChartReconciler::findingsNotOnOpenPlan(kept, lines, live, createdAt);
  // Skipped includes the treated ones. With 5 chosen, 2 treated and 1 already on a plan, `kept`
  // has 3 and `toAdd` 2, giving skipped 3 and alreadyTreated 2.
  result.skipped = int(chosen.size() - toAdd.size());
  result.alreadyTreated = int(chosen.size() - kept.size());
  // Leaves before anything is written, so no empty plan is stored and `planId` stays unset.
  if (toAdd.empty()) co_return result;

  const DateTime now = deps_.deviceNow().toLocal();
  TreatmentPlan plan;
  plan.id = deps_.newId();
  plan.patientId = patientId;
  plan.planDate = now;
  plan.createdAt = now;
  plan.status = QStringLiteral("Proposed");
  plan.totalEstimate = Money();
  plan.notes = QStringLiteral("Generated from odontogram");

  std::vector<TreatmentPlanItem> items;
  for (size_t i = 0; i < toAdd.size(); ++i) {
    const auto& f = toAdd[i];
    const auto procedure = procedureForCondition(f.conditionCode);
    const auto entry = deps_.catalog ? deps_.catalog->byCode(procedure.code) : std::nullopt;
    TreatmentPlanItem item;
    item.id = deps_.newId();
    item.planId = plan.id;
    item.toothNumber = f.toothNumber;
    item.procedureCode = procedure.code;
    // The name falls back from the catalog entry to the procedure's own description, then to its
    // bare code.
    item.description =
        entry ? entry->nameEn : (procedure.description.isEmpty() ? procedure.code : procedure.description);
    item.fee = entry && entry->fee ? *entry->fee : Money();
    item.status = QStringLiteral("Planned");
    item.sequenceOrder = int(i);
    item.acceptance = QStringLiteral("Undecided");
    item.visitNumber = 1;
    items.push_back(item);
  }
  // The plan, every line and their remembered materials in one transaction: a
  // failure leaves no half-built plan and no material half attached.
  co_await deps_.plans.savePlanWithItems(plan, items, co_await rememberedMaterials(items));
  // Reached only once the save has succeeded; if it throws, no result is returned.
  result.added = int(items.size());
  result.planId = plan.id;
  co_return result;
}

QCoro::Task<std::vector<TreatmentMaterial>> TreatmentPlanGenerator::rememberedMaterials(
    std::vector<TreatmentPlanItem> lines) {
  std::vector<TreatmentMaterial> out;
  if (lines.empty() || !deps_.materials) co_return out;
  try {
    QHash<QString, std::vector<MaterialPick>> picksByCode;
    for (const auto& line : lines) {
      // An empty answer is cached too, so three lines sharing one code cost a single lookup.
      if (!picksByCode.contains(line.procedureCode))
        picksByCode.insert(line.procedureCode, co_await deps_.materials->rememberedPicksFor(line.procedureCode));
      for (const auto& pick : picksByCode.value(line.procedureCode)) {
        TreatmentMaterial material;
        material.id = pick.materialId.value_or(deps_.newId());
        material.planItemId = line.id;
        material.itemId = pick.itemId;
        material.itemName = pick.name;
        material.qty = pick.qty;
        material.unit = pick.unit;
        material.consumedQty = 0;
        out.push_back(std::move(material));
      }
    }
  } catch (const std::exception& e) {
    AppLogger::warning(QStringLiteral("plan"), QStringLiteral("remembered materials not attached: ") + errorLogText(e));
    // Drops what earlier lines had already gathered, so a failure midway yields no materials at
    // all instead of some lines with and some without.
    out.clear();
  }
  co_return out;
}

QString TreatmentPlanGenerator::notice(const PlanGeneration& r, bool fa) {
  // Must be tested before the broader case below, which would also match. Equal counts mean that
  // no finding was left out because of a plan line.
  if (r.added == 0 && r.alreadyTreated >= 1 && r.alreadyTreated == r.skipped)
    return fa ? QStringLiteral(
                    "چیزی برای افزودن نیست؛ برای همهٔ یافته‌های برنامه‌ریزی‌شده درمانی روی چارت ثبت شده است.")
              : QStringLiteral("Nothing to add: every planned finding is already treated by work on the chart.");
  if (r.added == 0 && r.skipped >= 1)
    return fa ? QStringLiteral(
                    "همهٔ یافته‌های برنامه‌ریزی‌شده از قبل در یک طرح درمان باز هستند.")
              : QStringLiteral("Every planned finding is already on an open treatment plan.");
  const QString n = QString::number(r.added);
  return fa ? QStringLiteral("طرح درمان با ") + faDigits(n) + QStringLiteral(" مورد ساخته شد")
            : QStringLiteral("Treatment plan created with ") + n + QStringLiteral(" item(s)");
}

QString TreatmentPlanGenerator::nothingPlannedText(bool fa) {
  return fa ? QStringLiteral("یافتهٔ برنامه‌ریزی‌شده‌ای برای افزودن نیست.")
            : QStringLiteral("No planned findings to add.");
}

// Kept apart from `notice`, which needs a PlanGeneration; a failed generation throws and has none
// to give.
QString TreatmentPlanGenerator::failedText(bool fa) {
  return fa ? QStringLiteral("ساخت طرح درمان ممکن نشد.") : QStringLiteral("Couldn't create the treatment plan.");
}

}  // namespace qiv
