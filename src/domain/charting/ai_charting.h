#pragma once

// How AI findings on a radiograph stand against what is charted. The AI
// finding type belongs to the radiograph reading; these rules read only its
// tooth, condition code and surface.

#include "domain/charting/tooth_chart.h"

#include <QSet>
#include <map>
#include <optional>
#include <vector>

namespace qiv {

enum class AiChartStanding { fresh, charted, treatedAfterFilm, removedAfterFilm, removedBeforeFilm };

struct AiChartCheck {
  AiChartStanding standing = AiChartStanding::fresh;
  std::optional<DateTime> at;
  friend bool operator==(const AiChartCheck&, const AiChartCheck&) = default;
};

// The AI findings of each tooth that were never charted: a condition charted
// on the tooth at any time, on any surface, counts. Teeth left with none are absent.
template <typename Finding, typename ConditionOf>
std::map<int, std::vector<Finding>> aiUncharted(const std::map<int, std::vector<Finding>>& byTooth,
                                                const std::vector<ClinicalRecord>& charted, ConditionOf conditionOf) {
  QSet<QString> keys;
  for (const auto& f : charted) keys.insert(QString::number(f.toothNumber) + u'/' + f.conditionCode.toUpper());
  std::map<int, std::vector<Finding>> out;
  for (const auto& [tooth, findings] : byTooth) {
    std::vector<Finding> kept;
    for (const auto& f : findings)
      if (!keys.contains(QString::number(tooth) + u'/' + QString(conditionOf(f)).toUpper())) kept.push_back(f);
    if (!kept.empty()) out.emplace(tooth, std::move(kept));
  }
  return out;
}

bool aiFindingAlreadyCharted(const QString& conditionCode, const std::vector<ClinicalRecord>& findings,
                             const std::optional<QString>& surface, int toothNumber);
AiChartCheck aiChartCheck(const std::vector<ChartedRecord>& history, const QString& conditionCode,
                          const DateTime& filmTakenAt, const std::optional<QString>& surface, int toothNumber);
// The status an AI suggestion is charted with unless the user picks another.
QString aiDefaultStatusForCondition(const QString& conditionCode);

}  // namespace qiv
