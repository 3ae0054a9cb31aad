#pragma once

// A periodontal exam's values for one tooth as the 3D chart draws them, apart
// from where they lie on the teeth (perio_overlay.h), so that code which only
// passes an exam on does not parse the geometry's headers.

#include <optional>
#include <vector>

namespace qiv::dental3d {

// The six sites in the order of every six-site list.
enum class PerioSite { mesiobuccal, buccal, distobuccal, mesiolingual, lingual, distolingual };

// One tooth of an exam; lists may be shorter than six (a missing depth reads
// 0, not probed; a missing flag false; a missing recession 0).
struct PerioToothData {
  std::vector<int> depths;  // mm
  std::vector<bool> bleeding;
  std::vector<bool> suppuration;
  std::vector<int> recession;  // mm; positive: the margin apical of the cemento-enamel junction
  std::optional<int> mobility;

  int depthAt(PerioSite site) const;
  bool bleedingAt(PerioSite site) const;
  bool suppurationAt(PerioSite site) const;
  int recessionAt(PerioSite site) const;
  friend bool operator==(const PerioToothData&, const PerioToothData&) = default;
};

}  // namespace qiv::dental3d
