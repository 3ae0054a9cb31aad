/*
 * Posts one unit when a hold is made and another when it ends, as detached coroutines whose
 * database errors are swallowed.
 */
#include "data/local/large_cache_hold.h"

#include "core/utils/detached_task.h"
#include "data/local/connection.h"
#include "data/local/database.h"

namespace qiv {
namespace {

QCoro::Task<> setLargeCache(QPointer<Database> db, bool large) {
  // The store may be gone when the hold ends; the QPointer is then null and nothing is posted.
  if (!db) co_return;
  try {
    co_await db->run([large](Connection& c) { large ? c.beginLargeCache() : c.endLargeCache(); });
  } catch (...) {
  }
}

const QString kHoldWhat = QStringLiteral("the large page cache");

}  // namespace

LargeCacheHold::LargeCacheHold(Database& db, QString tag) : db_(&db), tag_(std::move(tag)) {
  startDetached(setLargeCache(db_, true), tag_, kHoldWhat);
}

LargeCacheHold::~LargeCacheHold() { startDetached(setLargeCache(db_, false), tag_, kHoldWhat); }

}  // namespace qiv
