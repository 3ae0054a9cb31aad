#pragma once

#include "core/imaging/rgba_raster.h"
#include "core/utils/json.h"

#include <QString>
#include <optional>
#include <utility>

namespace qiv {

// A point in fractions of the unrotated film: (0, 0) its top-left corner,
// (1, 1) its bottom-right. Measurements and notes are kept this way, so that
// they stay on the same teeth whatever turn or mirror the film is shown with.
struct NPoint {
  double x = 0;
  double y = 0;

  NPoint clamped() const;
  Json toJson() const;
  // Nothing unless "x" and "y" are both finite numbers.
  static std::optional<NPoint> fromJson(const Json& value);
  QString toString() const;
  bool operator==(const NPoint&) const = default;
};

struct NRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  QString toString() const;
  bool operator==(const NRect&) const = default;
};

std::size_t qHash(const NRect& rect, std::size_t seed = 0);

// Maps points between the film and the view for a turn and mirrors.
struct ViewGeometry {
  ImageRotation rotation = ImageRotation::r0;
  bool flipH = false;
  bool flipV = false;

  NPoint toView(NPoint source) const;
  NPoint toSource(NPoint view) const;
  NRect rectToView(const NRect& source) const;
  NRect rectToSource(const NRect& view) const;
  bool swapsAxes() const { return rotation == ImageRotation::r90 || rotation == ImageRotation::r270; }
  std::pair<int, int> viewSize(int width, int height) const;
  bool operator==(const ViewGeometry&) const = default;
};

}  // namespace qiv
