#pragma once

#include "domain/entities/perio.h"

#include <QList>
#include <QString>
#include <optional>

namespace qiv {

// The figures of one exam over the teeth that count (perioChartedTeeth).
struct PerioSummary {
  qint64 teethCharted = 0;
  qint64 sitesProbed = 0;
  qint64 bleedingSites = 0;  // probed sites that bleed
  qint64 sitesAtLeast4 = 0;
  qint64 sitesAtLeast6 = 0;
  qint64 depthSum = 0;  // mm, over the probed sites
  qint64 maxCal = 0;    // mm, over the probed sites

  static PerioSummary of(const QList<PerioMeasurement>& measurements);
  // The share of probed sites that bleed in whole percent, halves up; 0 when none were probed.
  qint64 bleedingPercent() const;
  friend bool operator==(const PerioSummary&, const PerioSummary&) = default;
};

enum class PerioTrend { worse, unchanged, better };

struct PerioToothChange {
  PerioTrend trend = PerioTrend::unchanged;
  int deltaMm = 0;
  friend bool operator==(const PerioToothChange&, const PerioToothChange&) = default;
};

// A tooth against its previous charted exam, site by site on the attachment
// level: a rise of 2 mm anywhere is worse and outweighs falls elsewhere; a
// fall of 2 mm is better; changes of 1 mm are unchanged. None when no site
// was probed in both.
std::optional<PerioToothChange> comparePerioTooth(const PerioMeasurement& current, const PerioMeasurement& previous);

// numerator / denominator millimetres with one decimal, halves up, computed
// in whole numbers (23/20 is 1.2, where the double 1.15 would print 1.1); in
// Persian with "٫" and Persian digits.
QString perioFormatMm(bool persian, qint64 numerator, qint64 denominator = 1);

}  // namespace qiv
