/*
 * Runs refresh() again after a watched table changes. A change that arrives during a run just sets
 * the dirty flag, and the loop then makes one more pass.
 */
#include "data/local/watched_query.h"

namespace qiv {

WatchedQueryBase::WatchedQueryBase(Database& db, QSet<QString> tables, QObject* parent)
    : QObject(parent), db_(db), watch_(db, std::move(tables)) {
  connect(&watch_, &TableWatch::changed, this, &WatchedQueryBase::schedule);
}

void WatchedQueryBase::schedule() {
  dirty_ = true;
  if (!running_) drain();
}

QCoro::Task<> WatchedQueryBase::drain() {
  QPointer<WatchedQueryBase> alive = this;
  running_ = true;
  while (alive && dirty_) {
    dirty_ = false;
    co_await refresh();
  }
  if (alive) running_ = false;
}

}  // namespace qiv
