#pragma once

#include "domain/imaging/mount_templates.h"

#include <QList>
#include <optional>

namespace qiv {

// Width over height of the film a type makes: a periapical stands (0.75), a
// panoramic is twice as wide as tall, every other film 4:3.
double filmAspect(RadiographType type);

// One slot's place in a laid-out mount, in units of one grid column.
struct MountCell {
  MountSlot slot;
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  // A free slot's film fills its cell; any other has its type's aspect.
  double aspect() const;
  // The largest rectangle of that aspect inside the cell, centred.
  struct Rect {
    double x, y, width, height;
    bool operator==(const Rect&) const = default;
  };
  Rect film() const;
};

struct MountLayout {
  double width = 0;
  double height = 0;
  QList<MountCell> cells;  // one per slot, in the template's order
};

// Rows as tall as their tallest film; free rows share what an area of the
// target aspect leaves (never under half a column), or 0.75 without one.
MountLayout layoutMount(const MountTemplate& mountTemplate, std::optional<double> targetAspect = std::nullopt);

}  // namespace qiv
