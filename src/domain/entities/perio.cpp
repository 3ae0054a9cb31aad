/*
 * Derives figures from one tooth's site lists and compares two teeth by value. Depths and
 * recession are joined by index into attachment levels, from which the largest is then taken;
 * nothing here changes the measurement.
 */
#include "domain/entities/perio.h"

#include <algorithm>
#include <limits>

namespace qiv {

bool PerioMeasurement::hasEntry() const {
  // Negative recession counts as well, while a mobility or furcation of 0 is the same as none
  // recorded.
  return std::any_of(probingDepths.begin(), probingDepths.end(), [](int d) { return d > 0; }) ||
         std::any_of(recession.begin(), recession.end(), [](int r) { return r != 0; }) || bleeding.contains(true) ||
         suppuration.contains(true) || mobility.value_or(0) >= 1 || furcation.value_or(0) >= 1;
}

bool PerioMeasurement::isProbed(int site) const {
  return site >= 0 && site < probingDepths.size() && probingDepths[site] > 0;
}

QList<int> PerioMeasurement::clinicalAttachment() const {
  QList<int> cal;
  cal.reserve(probingDepths.size());
  // Recession missing at the end counts as 0. The sum is made in 64 bits before clamping, so it
  // cannot overflow: 4 and 2 give 6, 3 and -5 give 0.
  for (qsizetype i = 0; i < probingDepths.size(); ++i)
    cal.append(int(std::clamp<qint64>(qint64(probingDepths[i]) + (i < recession.size() ? recession[i] : 0), 0,
                                      std::numeric_limits<int>::max())));
  return cal;
}

int PerioMeasurement::maxDepth() const {
  return probingDepths.isEmpty() ? 0 : *std::max_element(probingDepths.begin(), probingDepths.end());
}

int PerioMeasurement::maxCal() const {
  const QList<int> cal = clinicalAttachment();
  return cal.isEmpty() ? 0 : *std::max_element(cal.begin(), cal.end());
}

int PerioMeasurement::bleedingCount() const { return int(bleeding.count(true)); }
int PerioMeasurement::suppurationCount() const { return int(suppuration.count(true)); }

bool PerioMeasurement::sameValuesAs(const PerioMeasurement& o) const {
  return toothNumber == o.toothNumber && probingDepths == o.probingDepths && recession == o.recession &&
         bleeding == o.bleeding && suppuration == o.suppuration && mobility == o.mobility && furcation == o.furcation;
}

}  // namespace qiv
