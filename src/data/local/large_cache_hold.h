#pragma once

#include <QPointer>
#include <QString>

namespace qiv {

class Database;

// Holds the store's large page cache (see Connection::beginLargeCache) while
// it lives, for a pass of many database units over large tables: the cache is
// set by a unit of its own posted when the hold is made, before the pass's
// first, and set back by one posted when it ends, however the pass ends. A
// store that fails is the pass's own units' to report.
class LargeCacheHold {
 public:
  LargeCacheHold(Database& db, QString tag);
  ~LargeCacheHold();
  LargeCacheHold(const LargeCacheHold&) = delete;
  LargeCacheHold& operator=(const LargeCacheHold&) = delete;

 private:
  QPointer<Database> db_;
  QString tag_;
};

}  // namespace qiv
