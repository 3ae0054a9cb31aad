/*
 * Places a mount's slots on a plane where each column is one unit wide. layoutMount first settles
 * row heights from film aspects, then sums them into offsets and emits a cell per slot.
 * MountCell::film later fits the film's rectangle into its cell. A slot with type `other` and no
 * teeth is free: it has no aspect of its own and takes the shape of its cell.
 */
#include "domain/imaging/mount_layout.h"

#include <algorithm>
#include <cmath>

namespace qiv {

double filmAspect(RadiographType type) {
  switch (type) {
    case RadiographType::periapical: return 0.75;
    case RadiographType::panoramic: return 2.0;
    default: return 4.0 / 3.0;
  }
}

namespace {

bool isFree(const MountSlot& slot) { return slot.type == RadiographType::other && slot.teeth.isEmpty(); }

}  // namespace

double MountCell::aspect() const { return isFree(slot) ? width / height : filmAspect(slot.type); }

MountCell::Rect MountCell::film() const {
  const double a = aspect();
  // The cell is wider than the film, so height limits it and the spare width is split between both
  // sides.
  if (width / height > a) {
    const double w = a * height;
    return {x + (width - w) / 2, y, w, height};
  }
  const double h = width / a;
  return {x, y + (height - h) / 2, width, h};
}

MountLayout layoutMount(const MountTemplate& t, std::optional<double> targetAspect) {
  // Zero marks a row that no typed slot has sized yet; the steps below rely on it.
  QList<double> heights(t.rows, 0.0);
  QList<bool> freeRow(t.rows, false);
  for (const MountSlot& s : t.slotList) {
    if (s.row < 0 || s.row >= t.rows) continue;
    if (isFree(s)) freeRow[s.row] = true;
    else heights[s.row] = std::max(heights[s.row], 1.0 / filmAspect(s.type));
  }
  QList<int> free;
  for (int r = 0; r < t.rows; ++r)
    if (freeRow[r] && heights[r] == 0) free.append(r);
  if (!free.isEmpty()) {
    double used = 0;
    for (double h : heights) used += h;
    const bool target = targetAspect && std::isfinite(*targetAspect) && *targetAspect > 0;
    // Two columns at target aspect 1 need a height of 2; with nothing used, two free rows get 1
    // each. At target 4 the share would be 0.25, so 0.5 applies.
    const double each = target ? std::max((t.columns / *targetAspect - used) / free.size(), 0.5) : 0.75;
    for (int r : free) heights[r] = each;
  }
  // Rows without any slot get height 1, so no row ends up flat.
  for (double& h : heights)
    if (h == 0) h = 1.0;
  QList<double> offsets(t.rows, 0.0);
  double total = 0;
  for (int r = 0; r < t.rows; ++r) {
    offsets[r] = total;
    total += heights[r];
  }
  MountLayout layout{double(t.columns), total, {}};
  for (const MountSlot& s : t.slotList) {
    // A slot outside the rows still gets a cell, at the top with height 1, which keeps one cell
    // per slot.
    const bool inGrid = s.row >= 0 && s.row < t.rows;
    layout.cells.append({s, double(s.column), inGrid ? offsets[s.row] : 0.0, 1.0, inGrid ? heights[s.row] : 1.0});
  }
  return layout;
}

}  // namespace qiv
