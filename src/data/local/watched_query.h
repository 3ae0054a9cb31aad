#pragma once

#include "core/utils/app_logger.h"
#include "data/local/database.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

namespace qiv {

// Re-runs when one of its tables changes; runs never overlap, and changes that
// arrive during a run cause one more run after it.
class WatchedQueryBase : public QObject {
  Q_OBJECT

 public:
  WatchedQueryBase(Database& db, QSet<QString> tables, QObject* parent = nullptr);

 Q_SIGNALS:
  // After each run that produced a value.
  void updated();

 protected:
  // Starts the first run; subclasses call it once they are built.
  void start() { schedule(); }
  virtual QCoro::Task<> refresh() = 0;
  Database& database() { return db_; }

 private:
  void schedule();
  QCoro::Task<> drain();

  Database& db_;
  TableWatch watch_;
  bool running_ = false;
  bool dirty_ = false;
};

// A query whose latest value follows the tables it reads:
//   WatchedQuery<int> count(db, {"patients"}, [](Connection& c) { return ...; });
//   connect(&count, &WatchedQueryBase::updated, ...); count.value();
template <typename T>
class WatchedQuery : public WatchedQueryBase {
 public:
  using Query = std::function<T(Connection&)>;

  WatchedQuery(Database& db, QSet<QString> tables, Query query, QObject* parent = nullptr)
      : WatchedQueryBase(db, std::move(tables), parent), query_(std::move(query)) {
    start();
  }
  const std::optional<T>& value() const { return value_; }

 protected:
  QCoro::Task<> refresh() override {
    QPointer<QObject> alive = this;
    try {
      T result = co_await database().run(query_);
      if (!alive) co_return;
      value_ = std::move(result);
      Q_EMIT updated();
    } catch (const std::exception& e) {
      AppLogger::failure(QStringLiteral("DB"), QStringLiteral("watched query failed"), e);
    }
  }

 private:
  Query query_;
  std::optional<T> value_;
};

}  // namespace qiv
