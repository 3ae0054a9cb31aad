/*
 * Reduces perio measurements to exam totals, compares a tooth between two exams, and formats
 * millimetre values. Totals stay whole numbers, and rounding happens only when bleedingPercent or
 * perioFormatMm produces a figure to show.
 */
#include "domain/perio/perio_summary.h"

#include "core/utils/digits.h"

#include <algorithm>

namespace qiv {

PerioSummary PerioSummary::of(const QList<PerioMeasurement>& measurements) {
  PerioSummary s;
  for (const PerioMeasurement& m : measurements) {
    // The tooth counts even when none of its sites turns out to be probed.
    ++s.teethCharted;
    const QList<int> cal = m.clinicalAttachment();
    const qsizetype sites = std::min<qsizetype>(6, m.probingDepths.size());
    for (qsizetype i = 0; i < sites; ++i) {
      const int depth = m.probingDepths[i];
      // Leaving here keeps the bleeding mark and attachment level of an unprobed site out of the
      // figures, so bleedingSites cannot exceed sitesProbed.
      if (depth <= 0) continue;
      ++s.sitesProbed;
      s.depthSum += depth;
      if (depth >= 4) ++s.sitesAtLeast4;
      if (depth >= 6) ++s.sitesAtLeast6;
      if (i < m.bleeding.size() && m.bleeding[i]) ++s.bleedingSites;
      s.maxCal = std::max<qint64>(s.maxCal, cal[i]);
    }
  }
  return s;
}

qint64 PerioSummary::bleedingPercent() const {
  if (sitesProbed <= 0) return 0;
  // Adding half the divisor before dividing rounds halves up: 1 bleeding site of 8 is (200 + 8) /
  // 16 = 13, for 12.5 percent.
  return (200 * bleedingSites + sitesProbed) / (2 * sitesProbed);
}

std::optional<PerioToothChange> comparePerioTooth(const PerioMeasurement& current, const PerioMeasurement& previous) {
  const QList<int> now = current.clinicalAttachment();
  const QList<int> before = previous.clinicalAttachment();
  std::optional<int> lowest;
  std::optional<int> highest;
  for (int i = 0; i < 6; ++i) {
    if (!current.isProbed(i) || !previous.isProbed(i) || i >= now.size() || i >= before.size()) continue;
    const int delta = now[i] - before[i];
    // The first shared site seeds both extremes through value_or, so they are either both set or
    // both empty.
    lowest = std::min(lowest.value_or(delta), delta);
    highest = std::max(highest.value_or(delta), delta);
  }
  if (!highest) return std::nullopt;
  // Tested before the fall, so changes of +2 and -3 on one tooth report worse by 2.
  if (*highest >= 2) return PerioToothChange{PerioTrend::worse, *highest};
  if (*lowest <= -2) return PerioToothChange{PerioTrend::better, -*lowest};
  // Here the changes lie between -1 and 1, and the larger size is reported without its sign: -1
  // and 0 give 1.
  return PerioToothChange{PerioTrend::unchanged, std::max(-*lowest, *highest)};
}

QString perioFormatMm(bool persian, qint64 numerator, qint64 denominator) {
  if (denominator <= 0) return {};
  // Tenths, halves up: (20·n + d) / (2·d), in whole numbers only.
  const qint64 tenths = (20 * numerator + denominator) / (2 * denominator);
  const qint64 whole = tenths / 10;
  const qint64 tenth = tenths % 10;
  QString text = QString::number(whole) + QStringLiteral(".") + QString::number(tenth);
  if (!persian) return text;
  text.replace(u'.', QChar(0x066B));
  return faDigits(text);
}

}  // namespace qiv
