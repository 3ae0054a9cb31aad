#pragma once

#include <QCoro/QCoroTask>
#include <QStringList>

namespace qiv {

class Connection;
class Database;
class ObjectFileStore;

// Removals from the clinic's storage that a deletion on this device owes,
// kept in the store until the backend has done them: a deletion made
// offline still takes its uploaded pictures out of storage later.
struct StorageRemovals {
  // Tries before a removal the backend keeps refusing is given up.
  static constexpr int kMaxTries = 8;

  // Queues the objects' removal; called inside the deletion's own
  // transaction, so the queue and the deletion are stored together.
  static void queue(Connection& c, const QStringList& urls);

  // Asks the storage to remove each queued object that is due. A removed
  // object, or one the backend no longer has, leaves the queue. When the
  // backend cannot be reached the pass ends and counts nothing; any other
  // failure counts a try and waits a growing time (30 s doubling) before the
  // next, and the last try gives the object up with a log line. Answers how
  // many left the queue as removed.
  static QCoro::Task<int> removeDue(Database& db, ObjectFileStore& storage, QString tag);
};

}  // namespace qiv
