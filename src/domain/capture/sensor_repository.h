#pragma once

namespace qiv {

// The capture devices' repository. It has no operations yet: the radiology
// workspace and the setup wizard take it from the composition root, and
// device records it may keep later come through it.
class SensorRepository {
 public:
  virtual ~SensorRepository() = default;
};

}  // namespace qiv
