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

  WatchedQuery(Database& db, QSet<QString> tables, Query query, QObject* parent = nullptr)
      : ValueWatch<T>(parent), db_(db), watch_(db, std::move(tables)), query_(std::move(query)) {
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
        T result = co_await db_.run(query_);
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

  Database& db_;
  TableWatch watch_;
  Query query_;
  bool running_ = false;
  bool dirty_ = false;
};

}  // namespace qiv
