#pragma once

#include "domain/charting/tooth_chart.h"

#include <QColor>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace qiv {

// How a finding's status looks: a fill, an outline (planned), stripes (watch, referred).
enum class FindingLook { filled, outlined, striped };
QString findingLookText(FindingLook look);  // "FindingLook.filled"

// The paint of one surface zone; colours carry their alpha.
struct SurfacePaint {
  std::optional<QColor> fill;
  std::optional<QColor> proposed;  // drawn as a light wash and an inner border
  std::optional<QColor> flagged;   // stripes
  // `proposed` at alpha 0.22.
  std::optional<QColor> proposedWash() const;
  bool isEmpty() const { return !fill && !proposed && !flagged; }
  QString toString() const;
  friend bool operator==(const SurfacePaint&, const SurfacePaint&) = default;
};

// A whole-tooth finding drawn as a dot beside the tooth's label.
struct ToothMarker {
  QString code;
  QColor color;
  FindingLook look = FindingLook::filled;
  QString toString() const;  // "ToothMarker(RCT, filled)"
  friend bool operator==(const ToothMarker&, const ToothMarker&) = default;
};

// The cross over a tooth that is to be extracted.
struct ToothCross {
  QColor color;
  FindingLook look = FindingLook::filled;
  friend bool operator==(const ToothCross&, const ToothCross&) = default;
};

// What the chart draws for one tooth; shared by the 2D renderer, the spoken
// description and the 3D scene, and compared by value so an unchanged tooth
// is not repainted.
struct ToothPaintPlan {
  // Zones with at least one colour, in the order M, D, O, B, L.
  std::vector<std::pair<QString, SurfacePaint>> surfaces;
  std::vector<QColor> rings;  // at most two, the newest planned work first
  std::optional<ToothCross> cross;
  bool showsGap = false;
  std::vector<ToothMarker> markers;
  // The findings the drawing shows: zones M, D, O, B, L (fill, proposed,
  // flagged), then the loss and the whole-tooth findings.
  std::vector<ClinicalRecord> records;

  static ToothPaintPlan of(int tooth, const std::vector<ClinicalRecord>& findings);
  SurfacePaint surface(const QString& code) const;
  friend bool operator==(const ToothPaintPlan&, const ToothPaintPlan&) = default;
};
size_t qHash(const ToothPaintPlan& plan, size_t seed = 0);

FindingLook findingLook(const std::optional<QString>& status);
double establishedAlpha(const std::optional<QString>& status);
// A clinic colour for the status wins over the condition's own colour; a code
// outside the catalogue takes the status colour.
QColor conditionColor(const QString& conditionCode, const std::optional<QString>& status);

}  // namespace qiv
