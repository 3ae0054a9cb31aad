#pragma once

// What the perio page's arch tiles and table show, worked out from the
// state alone, so the screens only draw it.

#include "domain/charting/tooth_numbering.h"
#include "domain/perio/perio_rules.h"
#include "domain/perio/perio_summary.h"
#include "presentation/features/perio/perio_cubit.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace qiv {

QColor perioBandColor(PerioDepthBand band);
QColor perioDepthColor(int depth);
// The band colour at 18 % opacity, the fill of a charted tile or depth chip.
QColor perioTint(int depth);
inline const QColor kPerioBleedingColor{0xE5, 0x39, 0x35};
inline const QColor kPerioPusColor{0xFF, 0xD6, 0x00};

// The rows of the arches and of the table, left to right on screen whatever
// the language: the patient's right on the left.
const QList<int>& perioUpperRow(bool primary);
const QList<int>& perioLowerRow(bool primary);

// A child's exam only when every tooth with an entry is a primary tooth (and one is).
bool perioChartsPrimary(const QHash<int, PerioMeasurement>& measurements);
// The teeth of the dentition the chart marks absent, which the walk passes over.
QSet<int> perioSkipTeeth(const PerioState& state, bool primary);

// The arch scroller's offset that centres a tooth: index × 50, plus the
// midline's 9.5 from the row's second half, plus half a tile, less half the
// viewport, within the scroller's extents. None for a tooth of neither row.
std::optional<double> perioScrollTarget(int tooth, double viewportWidth, double minExtent, double maxExtent);

// One tooth tile.
struct PerioTileFacts {
  bool charted = false;  // an entry, on a tooth that is not absent
  QString boxText;       // "×" absent, "–" not charted, else the deepest pocket
  std::optional<PerioDepthBand> band;
  int bleedingSites = 0;
  int pusSites = 0;
  std::optional<PerioToothChange> badge;  // worse or better only
  bool tappable = true;
  bool implantBorder = false;
};
PerioTileFacts perioTileFacts(const std::optional<PerioMeasurement>& measurement,
                              const std::optional<PerioToothChange>& change, PerioToothPresence presence, bool fa);

enum class PerioGridMeasure { depth, recession, cal };

// The texts of one table row after its tooth cell: the missing label and ten
// dashes for an absent tooth, eleven dashes for a tooth not charted, else the
// six site cells, the largest CAL, BOP and pus counts and the two grades.
QStringList perioGridCells(const std::optional<PerioMeasurement>& measurement, PerioToothPresence presence,
                           PerioGridMeasure measure, bool fa);
// A site cell's text ("–" when not shown); sites beyond a stored list are 0.
QString perioGridSite(const PerioMeasurement& m, int site, PerioGridMeasure measure, bool fa);

}  // namespace qiv
