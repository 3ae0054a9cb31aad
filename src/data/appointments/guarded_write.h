#pragma once

namespace qiv {

// A write made only while the stored row is still as the writer last saw it.
enum class GuardedWrite {
  written,
  gone,     // missing or deleted
  changed,  // the row no longer holds what the writer expected; nothing was written
};

}  // namespace qiv
