/*
 * Holds one process-wide flag and emits its signal only when the value changes.
 */
#include "data/imaging/storage_space.h"

namespace qiv {

StorageSpace& StorageSpace::instance() {
  static StorageSpace space;
  return space;
}

void StorageSpace::setFull(bool full) {
  if (full_ == full) return;
  full_ = full;
  Q_EMIT fullChanged(full);
}

}  // namespace qiv
