/*
 * Decides how an AI finding stands against a tooth's chart history. aiChartCheck asks in turn
 * whether it is on the live chart, was treated after the film or was once removed, and returns at
 * the first that holds. It uses aiFindingAlreadyCharted both on the live rows and on each removed
 * one.
 */
#include "domain/charting/ai_charting.h"

#include "domain/charting/chart_presentation.h"
#include "domain/charting/dental_constants.h"
#include "domain/entities/status_codes.h"

namespace qiv {

bool aiFindingAlreadyCharted(const QString& conditionCode, const std::vector<ClinicalRecord>& findings,
                             const std::optional<QString>& surface, int toothNumber) {
  const QString condition = conditionCode.toUpper();
  const auto* def = DentalConstants::conditionByCode(condition);
  std::optional<QString> match;
  // Without a surface, or for a whole-tooth condition, match stays empty and a row on any surface
  // counts.
  if (surface && !(def && def->wholeTooth)) match = surface->toUpper();
  for (const auto& f : findings) {
    if (f.toothNumber != toothNumber || f.conditionCode.toUpper() != condition) continue;
    if (!match || f.surfaceId == DentalConstants::whole || f.surfaceId.toUpper() == *match) return true;
  }
  return false;
}

AiChartCheck aiChartCheck(const std::vector<ChartedRecord>& history, const QString& conditionCode,
                          const DateTime& filmTakenAt, const std::optional<QString>& surface, int toothNumber) {
  std::vector<ClinicalRecord> live;
  for (const auto& h : history)
    if (!h.removedAt) live.push_back(h.record);
  if (aiFindingAlreadyCharted(conditionCode, live, surface, toothNumber)) return {AiChartStanding::charted, {}};

  // The AI finding as a chart record, so that treats can weigh it like a charted diagnosis.
  ClinicalRecord probe;
  probe.toothNumber = toothNumber;
  probe.conditionCode = conditionCode.toUpper();
  const auto* def = DentalConstants::conditionByCode(probe.conditionCode);
  probe.surfaceId = (def && def->wholeTooth) || !surface ? DentalConstants::whole : surface->toUpper();
  probe.status = ToothStatus::planned;
  probe.dateRecorded = filmTakenAt;

  std::optional<DateTime> treatedAt;
  for (const auto& f : live) {
    // Work effective at the very moment of the film does not count as later.
    if (!ToothStatus::isEstablished(f.status) || !(filmTakenAt < f.effectiveAt())) continue;
    if (!ChartPresentation::treats(f, probe)) continue;
    if (!treatedAt || f.effectiveAt() < *treatedAt) treatedAt = f.effectiveAt();
  }
  if (treatedAt) return {AiChartStanding::treatedAfterFilm, treatedAt};

  std::optional<DateTime> removedAt;
  for (const auto& h : history) {
    if (!h.removedAt || !aiFindingAlreadyCharted(conditionCode, {h.record}, surface, toothNumber)) continue;
    // Keeps the latest removal: removals on day 3 and day 9 with a film of day 5 give
    // removedAfterFilm, at day 9.
    if (!removedAt || *removedAt < *h.removedAt) removedAt = h.removedAt;
  }
  if (!removedAt) return {AiChartStanding::fresh, {}};
  return {filmTakenAt < *removedAt ? AiChartStanding::removedAfterFilm : AiChartStanding::removedBeforeFilm, removedAt};
}

QString aiDefaultStatusForCondition(const QString& conditionCode) {
  const QString c = conditionCode.toUpper();
  if (c == u"CARIES" || c == u"FRACTURE" || c == u"EXTRACT") return ToothStatus::planned;
  if (c == u"BONE_LOSS" || c == u"PERIAPICAL") return ToothStatus::watch;
  return ToothStatus::existing;
}

}  // namespace qiv
