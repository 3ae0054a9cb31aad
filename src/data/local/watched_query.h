#pragma once

#include "core/utils/app_logger.h"
#include "core/utils/value_watch.h"
#include "data/local/database.h"

#include <QPointer>
#include <functional>

namespace qiv {

// A query whose latest value follows the tables it reads. It re-runs when one
// of them changes; runs never overlap, and changes that arrive during a run
// cause one more run after it. Being a ValueWatch, a repository can hand it
// out as the watch of its rows:
//   WatchedQuery<int> count(db, {"patients"}, [](Connection& c) { return ...; });
//   connect(&count, &ValueWatchBase::updated, ...); count.value();
template <typename T>
class WatchedQuery : public ValueWatch<T> {
 public:
  using Query = std::function<T(Connection&)>;
  // A read whose inputs are taken on the event loop for each run (the time,
  // the clinic's day): it is started anew for every run.
  using Read = std::function<QCoro::Task<T>()>;

  WatchedQuery(Database& db, QSet<QString> tables, Query query, QObject* parent = nullptr)
      : WatchedQuery(db, std::move(tables), DbLane::inOrder, std::move(query), parent) {}
  // The query read in its lane: a screen's list reads ahead of queued background passes.
  WatchedQuery(Database& db, QSet<QString> tables, DbLane lane, Query query, QObject* parent = nullptr)
      : WatchedQuery(db, std::move(tables), Read([&db, lane, query = std::move(query)] { return db.run(lane, query); }),
                     parent) {}

  WatchedQuery(Database& db, QSet<QString> tables, Read read, QObject* parent = nullptr)
      : ValueWatch<T>(parent), watch_(db, std::move(tables)), read_(std::move(read)) {
    QObject::connect(&watch_, &TableWatch::changed, this, [this] { schedule(); });
    schedule();
  }

 private:
  void schedule() {
    dirty_ = true;
    if (!running_) drain();
  }

  QCoro::Task<> drain() {
    QPointer<QObject> alive = this;
    running_ = true;
    while (alive && dirty_) {
      dirty_ = false;
      try {
        T result = co_await read_();
        if (!alive) co_return;
        this->publish(std::move(result));
      } catch (const std::exception& e) {
        AppLogger::failure(QStringLiteral("DB"), QStringLiteral("watched query failed"), e);
        if (!alive) co_return;
        Q_EMIT this->failed(std::current_exception());
      }
    }
    if (alive) running_ = false;
  }

  TableWatch watch_;
  Read read_;
  bool running_ = false;
  bool dirty_ = false;
};

}  // namespace qiv
