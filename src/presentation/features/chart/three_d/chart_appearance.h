#pragma once

// How a patient's findings look on the 3D chart: the 2D chart's paint plan of
// each tooth mapped onto the seven mesh regions and the renderer's tooth
// style (surface colours, whole-tooth washes, lost teeth and their sockets,
// canals, implants), plus the markers drawn over the crowns.

#include "domain/charting/tooth_paint_plan.h"
#include "domain/dental3d/perio_overlay.h"
#include "domain/dental3d/render/scene_renderer.h"
#include "domain/entities/perio.h"
#include "presentation/features/chart/three_d/chart_layer_data.h"

#include <QColor>
#include <QList>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace qiv {

class OrvaneTheme;

struct Chart3DPalette {
  QColor enamel, root, gum, selection, hover, dim, implant, xrayBackground, canalLine;

  static Chart3DPalette light();
  static Chart3DPalette dark();
  // The theme's brightness, with the selection in its brand colour and the hover at 0.55 of it.
  static Chart3DPalette of(const OrvaneTheme& theme);
};

// One marker over a crown.
struct ChartMarker {
  QColor color;
  bool proposed = false;  // planned work: a ring
  bool flagged = false;   // watch or referral: a half-filled disc
  bool ai = false;        // an AI finding not yet charted: a diamond

  // Outlined is proposed, striped flagged, filled neither.
  static ChartMarker of(const QColor& color, FindingLook look);
  QString toString() const;  // "ChartMarker(#ff112233, proposed)"
  friend bool operator==(const ChartMarker&, const ChartMarker&) = default;
};

struct Chart3DStyle {
  dental3d::SceneStyle sceneStyle;
  std::map<int, std::vector<ChartMarker>> markers;  // only teeth with markers
};

struct Chart3DStyleInputs {
  std::optional<PerioByTooth> perio;  // none: no perio overlay
  std::vector<ClinicalRecord> records;
  std::optional<int> selected;
  std::optional<int> hovered;
  // Condition codes an AI reading found per tooth and the chart does not hold yet.
  std::map<int, std::vector<QString>> aiFindings;
};

Chart3DStyle chart3DStyle(const Chart3DPalette& palette, const Chart3DStyleInputs& inputs);

// A colour as the renderer's packed ARGB.
inline dental3d::Argb argbOf(const QColor& c) { return dental3d::Argb(c.rgba()); }

}  // namespace qiv
