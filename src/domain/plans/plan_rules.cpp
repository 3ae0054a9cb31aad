#include "domain/plans/plan_rules.h"

#include <algorithm>
#include <map>

namespace qiv {

namespace {

bool started(const TreatmentPlanItem& line) { return line.status == u"In-Progress" || line.status == u"Completed"; }

}  // namespace

double PlanValueSummary::progress() const {
  const int counted = lineCount - declinedCount;
  return counted > 0 ? double(completedCount) / counted : 0;
}

double ItemAcceptanceSummary::acceptanceRate() const {
  const double sum = accepted + declined + undecided;
  return sum != 0 ? accepted / sum : 0;
}

QString resolveItemAcceptance(const TreatmentPlanItem& line) {
  if (started(line)) return QStringLiteral("Accepted");
  if (line.acceptance == u"Accepted" || line.acceptance == u"Declined") return line.acceptance;
  return QStringLiteral("Undecided");
}

PlanValueSummary summarizePlanValue(const QList<TreatmentPlanItem>& lines) {
  PlanValueSummary s;
  for (const TreatmentPlanItem& line : lines) {
    const double fee = line.fee;
    if (resolveItemAcceptance(line) == u"Declined") {
      s.declined += fee;
      ++s.declinedCount;
    } else if (line.status == u"Completed") {
      s.completed += fee;
      ++s.completedCount;
    } else if (line.status == u"In-Progress") {
      s.inProgress += fee;
    } else {
      s.open += fee;
    }
    s.total += fee;
  }
  s.lineCount = int(lines.size());
  return s;
}

ItemAcceptanceSummary summarizeAcceptance(const QList<TreatmentPlanItem>& lines) {
  ItemAcceptanceSummary s;
  for (const TreatmentPlanItem& line : lines) {
    const QString decision = resolveItemAcceptance(line);
    (decision == u"Accepted" ? s.accepted : decision == u"Declined" ? s.declined : s.undecided) += line.fee;
  }
  return s;
}

QList<VisitGroup> groupItemsByVisit(const QList<TreatmentPlanItem>& lines) {
  std::map<int, QList<TreatmentPlanItem>> byVisit;
  for (const TreatmentPlanItem& line : lines) byVisit[line.visitNumber].append(line);
  QList<VisitGroup> groups;
  groups.reserve(qsizetype(byVisit.size()));
  for (auto& [visit, items] : byVisit) {
    std::stable_sort(items.begin(), items.end(), [](const TreatmentPlanItem& a, const TreatmentPlanItem& b) {
      return a.sequenceOrder < b.sequenceOrder;
    });
    groups.append({visit, std::move(items)});
  }
  return groups;
}

}  // namespace qiv
