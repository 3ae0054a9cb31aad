#pragma once

#include <QDateTime>

namespace qiv {

// A file's size and last modification, as it was seen.
struct FileStamp {
  qint64 size = 0;
  QDateTime modified;

  friend bool operator==(const FileStamp& a, const FileStamp& b) {
    return a.size == b.size && a.modified == b.modified;
  }
};

}  // namespace qiv
