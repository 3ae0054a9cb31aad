#pragma once

#include "data/local/connection.h"
#include "data/local/schema.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace qiv {

// What opening the store needs: the file and its cipher key (empty: no cipher).
struct ConnectionSetup {
  QString path;
  QByteArray key;
};

namespace detail {

// The outcome of one posted unit, handed back to the event loop. The part
// that does not depend on the result type is handled by Database itself, so
// that each call of run() compiles to little more than its own work.
struct DbCallBase {
  std::exception_ptr error;
  std::coroutine_handle<> waiter;
};

template <typename R>
struct DbCall : DbCallBase {
  std::optional<std::conditional_t<std::is_void_v<R>, bool, R>> result;
};

// Resumes the waiting coroutine with the unit's result, or rethrows its failure.
template <typename R>
struct DbCallAwaiter {
  std::shared_ptr<DbCall<R>> call;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) noexcept { call->waiter = h; }
  R await_resume() {
    if (call->error) std::rethrow_exception(call->error);
    if constexpr (!std::is_void_v<R>) return std::move(*call->result);
  }
};

// One coroutine per result type, not one per unit of work.
template <typename R>
QCoro::Task<R> awaitDbCall(std::shared_ptr<DbCall<R>> call) {
  if constexpr (std::is_void_v<R>) co_await DbCallAwaiter<R>{std::move(call)};
  else co_return co_await DbCallAwaiter<R>{std::move(call)};
}

}  // namespace detail

// Which queue a unit of work waits in on the store's thread.
// - inOrder: every write, and every read that is neither of the others; such
//   units run in the order they were posted, and nothing overtakes them.
// - screen: a read a person waits for (a list, a page's first answer).
// - background: a read of a pass nobody waits for (alerts, follow-ups).
// A screen's read runs ahead of the background reads queued before it, never
// ahead of an in-order or screen unit posted before it, so it sees every
// write posted before it. Both run with the connection read-only (a write in
// them fails), so a read passing a read changes what no unit sees.
enum class DbLane { inOrder, screen, background };

// The local store. One dedicated thread owns the connection; work is posted
// there with run() and its result comes back on the event loop. Units run one
// after another in the order they were posted (but for a screen's read
// passing queued background reads, see DbLane); a transaction is one unit.
//
// Nothing is opened when the object is made: the first unit opens the store
// (asks the opener for the file and key, keys the connection before any other
// statement, brings the schema to its version) and the units posted meanwhile
// wait for it. A failed open is remembered: every later unit fails with it.
// A caller whose result reaches the event loop after the store was destroyed
// is never resumed: whoever owned the store has gone with it. Its flow's
// frames are freed (freeStrandedFlow), which runs their locals' destructors.
class Database : public QObject {
  Q_OBJECT

 public:
  using Opener = std::function<QCoro::Task<ConnectionSetup>()>;

  Database(Opener opener, const Schema& schema, QObject* parent = nullptr);
  ~Database() override;

  const Schema& schema() const { return schema_; }

  // co_await db.run([](Connection& c) { return ...; })
  template <typename F>
  auto run(F work) -> QCoro::Task<std::invoke_result_t<F&, Connection&>> {
    return run(DbLane::inOrder, std::move(work));
  }

  // co_await db.run(DbLane::screen, [](Connection& c) { return ...; })
  template <typename F>
  auto run(DbLane lane, F work) -> QCoro::Task<std::invoke_result_t<F&, Connection&>> {
    using R = std::invoke_result_t<F&, Connection&>;
    auto call = std::make_shared<detail::DbCall<R>>();
    // The unit runs only while post()'s own handle keeps the call alive.
    post(lane, call, [result = &call->result, work = std::move(work)](Connection& connection) mutable {
      if constexpr (std::is_void_v<R>) {
        work(connection);
        result->emplace(true);
      } else {
        result->emplace(work(connection));
      }
    });
    return detail::awaitDbCall<R>(std::move(call));
  }

  // Runs the work as one transaction on the database thread.
  template <typename F>
  auto transaction(F work) -> QCoro::Task<std::invoke_result_t<F&, Connection&>> {
    return run([work = std::move(work)](Connection& c) mutable { return c.transaction(work); });
  }

  // Closes the connection and ends the thread. Later units fail with
  // DatabaseClosedException.
  QCoro::Task<> close();
  // The thread has started (the store was asked to open in this process).
  bool workerStarted() const;
  bool workerExited() const;
  // Units posted whose result has not reached their caller yet: queued,
  // running, or handed back and waiting on the event loop.
  int unitsInFlight() const;

 Q_SIGNALS:
  // After each committed write, on the event loop: the tables it changed.
  void tablesChanged(const QSet<QString>& tables);
  // The database thread has ended.
  void exited();

 private:
  struct Worker;
  using Job = std::function<void(Connection*, const std::exception_ptr&)>;
  // Queues the work; its failure (or the store's) goes to `call`, which
  // resumes its waiter on the event loop.
  void post(DbLane lane, std::shared_ptr<detail::DbCallBase> call, std::function<void(Connection&)> work);
  QCoro::Task<> openAsync();

  Opener opener_;
  const Schema& schema_;
  std::shared_ptr<Worker> worker_;
  bool openStarted_ = false;
};

// Re-runs a query whenever one of its tables changes, and on start.
class TableWatch : public QObject {
  Q_OBJECT

 public:
  TableWatch(Database& db, QSet<QString> tables, QObject* parent = nullptr);
  const QSet<QString>& tables() const { return tables_; }

 Q_SIGNALS:
  void changed();

 private:
  QSet<QString> tables_;
};

}  // namespace qiv
