#include "data/local/database.h"

#include "core/utils/app_logger.h"
#include "core/utils/signal_or_gone.h"
#include "core/utils/stranded_flow.h"
#include "data/local/database_errors.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <QPointer>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace qiv {

namespace {

// A screen's or background read runs with the connection read-only: a write
// in it fails instead of running out of the order it was posted in.
class ReadOnlyWhile {
 public:
  explicit ReadOnlyWhile(Connection* c) : handle_(c ? c->handle() : nullptr) {
    if (handle_) sqlite3_exec(handle_, "PRAGMA query_only = 1", nullptr, nullptr, nullptr);
  }
  ~ReadOnlyWhile() {
    if (handle_) sqlite3_exec(handle_, "PRAGMA query_only = 0", nullptr, nullptr, nullptr);
  }
  ReadOnlyWhile(const ReadOnlyWhile&) = delete;
  ReadOnlyWhile& operator=(const ReadOnlyWhile&) = delete;

 private:
  sqlite3* handle_;
};

}  // namespace

struct Database::Worker {
  struct Unit {
    DbLane lane;
    Job job;
    std::function<void()> done;
    // A screen's read on the reader: the in-order units posted before it,
    // which it waits for so that it sees their writes.
    quint64 after = 0;
  };
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Unit> jobs;
  std::optional<ConnectionSetup> setup;  // handed over by the opener
  bool ready = false;                    // opened, or the open failed
  bool closeRequested = false;           // close after the queued units
  bool abandoned = false;                // the owner is gone: stop now
  std::exception_ptr openError;
  std::unique_ptr<Connection> connection;
  std::thread thread;
  std::atomic<bool> started{false};
  std::atomic<bool> exited{false};
  // Shared with the units' completions, which may run after the worker ends.
  std::shared_ptr<std::atomic<int>> inFlight = std::make_shared<std::atomic<int>>(0);
  QPointer<Database> owner;  // read on the event loop only
  const Schema* schema = nullptr;

  // The reader: screens' reads on a read-only connection of their own, so
  // that a long unit running on the store's thread (a background pass) holds
  // no list up. Started with the first screen's read, opened once the store
  // is; a store without a file of its own (a private temporary one) has none,
  // and its screens' reads queue on the store's thread.
  std::optional<ConnectionSetup> readerSetup;  // a copy, kept until the reader opened
  bool readerUsable = false;                   // the store has a file a second connection can open
  std::thread reader;
  std::deque<Unit> screenJobs;
  quint64 postedInOrder = 0;  // in-order units posted
  quint64 doneInOrder = 0;    // of those, run to their end
  bool mainEnded = false;     // the store's thread ran its last unit

  // Hands `done` (and the change notice before it) to the event loop.
  void deliver(QSet<QString> changes, std::function<void()> done) {
    auto* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(
        app,
        [owner = owner, changes = std::move(changes), done = std::move(done)] {
          if (!changes.isEmpty() && owner) Q_EMIT owner->tablesChanged(changes);
          if (done) done();
        },
        Qt::QueuedConnection);
  }

  void open(const ConnectionSetup& s) {
    try {
      auto c = Connection::open(s.path, s.key);
      migrate(*c, *schema);
      c->takeCommittedChanges();
      connection = std::move(c);
    } catch (...) {
      openError = std::current_exception();
    }
  }

  // The next unit to run (the lock held): the front one, unless only
  // background reads stand before the first screen read (one queued here
  // when the store has no reader).
  Unit takeNext() {
    auto next = jobs.begin();
    for (auto it = jobs.begin(); it != jobs.end(); ++it) {
      if (it->lane == DbLane::background) continue;
      if (it->lane == DbLane::screen) next = it;
      break;
    }
    Unit unit = std::move(*next);
    jobs.erase(next);
    return unit;
  }

  void loop() {
    started = true;
    for (;;) {
      std::unique_lock lock(mutex);
      wake.wait(lock,
                [this] { return abandoned || (!ready && setup) || (ready && (!jobs.empty() || closeRequested)); });
      if (abandoned) break;
      if (!ready) {
        const ConnectionSetup s = std::move(*setup);
        setup.reset();
        lock.unlock();
        open(s);
        lock.lock();
        ready = true;
        wake.notify_all();  // the reader waits for the store's schema
        continue;
      }
      if (jobs.empty()) break;  // close requested and everything before it done
      auto [lane, job, done, after] = takeNext();
      lock.unlock();
      if (lane != DbLane::inOrder) {
        const ReadOnlyWhile readOnly(connection.get());
        job(connection.get(), openError);
      } else {
        job(connection.get(), openError);
        {
          std::lock_guard counted(mutex);
          ++doneInOrder;
        }
        wake.notify_all();
      }
      deliver(connection ? connection->takeCommittedChanges() : QSet<QString>(), std::move(done));
    }
    connection.reset();
    // Units that never ran fail instead of waiting for ever.
    std::deque<Unit> left;
    {
      std::lock_guard lock(mutex);
      left.swap(jobs);
      mainEnded = true;
    }
    wake.notify_all();
    const auto closed = std::make_exception_ptr(DatabaseClosedException());
    for (auto& unit : left) {
      unit.job(nullptr, closed);
      deliver({}, std::move(unit.done));
    }
    // The reader runs what was posted to it before the close, then ends.
    if (reader.joinable()) reader.join();
    exited = true;
    deliver({}, [owner = owner] {
      if (owner) Q_EMIT owner->exited();
    });
  }

  void readerLoop() {
    std::unique_ptr<Connection> c;
    for (;;) {
      std::unique_lock lock(mutex);
      wake.wait(lock, [this] {
        return abandoned || (mainEnded && screenJobs.empty()) ||
               (ready && !screenJobs.empty() && (mainEnded || doneInOrder >= screenJobs.front().after));
      });
      if (abandoned || screenJobs.empty()) break;
      // A store closed before the writes this read waits for ran: it fails, as they did.
      const bool stranded = doneInOrder < screenJobs.front().after;
      Unit unit = std::move(screenJobs.front());
      screenJobs.pop_front();
      std::optional<ConnectionSetup> s;
      if (!c && !openError) s = std::exchange(readerSetup, std::nullopt);
      lock.unlock();
      if (s) {
        try {
          c = Connection::open(s->path, s->key);
          c->executeScript(QStringLiteral("PRAGMA query_only = 1;"));
        } catch (const std::exception& e) {
          // The store's own thread reads for the screens then, as it does without a reader.
          AppLogger::failure(QStringLiteral("DB"), QStringLiteral("the store's reader did not open"), e);
          c.reset();
          std::lock_guard handBack(mutex);
          readerUsable = false;
          // Once the store's thread has ended, they fail with the rest below.
          screenJobs.push_front(std::move(unit));
          if (!mainEnded) {
            for (Unit& queued : screenJobs) jobs.push_back(std::move(queued));
            screenJobs.clear();
          }
          wake.notify_all();
          break;
        }
        s.reset();
      }
      if (stranded) unit.job(nullptr, std::make_exception_ptr(DatabaseClosedException()));
      else if (openError) unit.job(nullptr, openError);
      else runOnReader(*c, unit.job);
      deliver({}, std::move(unit.done));
    }
    c.reset();
    std::deque<Unit> left;
    {
      std::lock_guard lock(mutex);
      left.swap(screenJobs);
    }
    const auto closed = std::make_exception_ptr(DatabaseClosedException());
    for (auto& unit : left) {
      unit.job(nullptr, closed);
      deliver({}, std::move(unit.done));
    }
  }

  // One snapshot for the whole unit: its statements see the store as one
  // committed state, as they would on the store's own thread.
  static void runOnReader(Connection& c, Job& job) {
    sqlite3* handle = c.handle();
    sqlite3_exec(handle, "BEGIN", nullptr, nullptr, nullptr);
    job(&c, nullptr);
    if (!sqlite3_get_autocommit(handle)) sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr);
    // Never a snapshot kept into the next unit, which would not see later writes.
    if (!sqlite3_get_autocommit(handle)) sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
  }
};

Database::Database(Opener opener, const Schema& schema, QObject* parent)
    : QObject(parent), opener_(std::move(opener)), schema_(schema), worker_(std::make_shared<Worker>()) {
  worker_->owner = this;
  worker_->schema = &schema_;
}

Database::~Database() {
  if (!worker_->thread.joinable()) return;
  {
    std::lock_guard lock(worker_->mutex);
    worker_->closeRequested = true;
    if (!worker_->ready) worker_->abandoned = true;
  }
  worker_->wake.notify_all();
  // Bounded wait: a unit stuck in a long statement must not hold the exit.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (!worker_->exited && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  if (worker_->exited) {
    worker_->thread.join();
  } else {
    AppLogger::warning(QStringLiteral("DB"), QStringLiteral("close before exit took over 3 s"));
    worker_->thread.detach();  // it owns its state through the shared pointer
  }
}

bool Database::workerStarted() const { return worker_->started; }
bool Database::workerExited() const { return worker_->exited; }
int Database::unitsInFlight() const { return *worker_->inFlight; }

void Database::post(DbLane lane, std::shared_ptr<detail::DbCallBase> call, std::function<void(Connection&)> work) {
  Job job = [call, work = std::move(work)](Connection* connection, const std::exception_ptr& openError) mutable {
    if (openError) {
      call->error = openError;
      return;
    }
    try {
      work(*connection);
    } catch (...) {
      call->error = std::current_exception();
    }
  };
  ++*worker_->inFlight;
  // A flow resumed after its store was destroyed would go on to use what
  // owned the store, gone with it (its repositories and services), and post
  // to a freed store: it is never resumed, and its frames are freed instead.
  // A closed store that still exists resumes its waiters, with the failure.
  std::function<void()> done = [call, inFlight = worker_->inFlight, owner = QPointer<Database>(this)] {
    --*inFlight;
    const std::coroutine_handle<> waiter = std::exchange(call->waiter, {});
    if (!waiter) return;
    if (owner) waiter.resume();
    else freeStrandedFlow(waiter);
  };
  bool closed;
  bool startReader = false;
  {
    std::lock_guard lock(worker_->mutex);
    closed = worker_->closeRequested;
    if (!closed && lane == DbLane::screen && worker_->readerUsable) {
      startReader = !worker_->reader.joinable();
      worker_->screenJobs.push_back({lane, std::move(job), std::move(done), worker_->postedInOrder});
    } else if (!closed) {
      if (lane == DbLane::inOrder) ++worker_->postedInOrder;
      worker_->jobs.push_back({lane, std::move(job), std::move(done)});
    }
  }
  if (closed) {
    job(nullptr, std::make_exception_ptr(DatabaseClosedException()));
    worker_->deliver({}, std::move(done));
    return;
  }
  if (!worker_->thread.joinable()) worker_->thread = std::thread([w = worker_] { w->loop(); });
  if (startReader) worker_->reader = std::thread([w = worker_] { w->readerLoop(); });
  worker_->wake.notify_all();
  if (!openStarted_) {
    openStarted_ = true;
    openAsync();
  }
}

QCoro::Task<> Database::openAsync() {
  const auto worker = worker_;
  try {
    ConnectionSetup setup = co_await opener_();
    {
      std::lock_guard lock(worker->mutex);
      // A private temporary or in-memory store is this connection's alone.
      worker->readerUsable = !setup.path.isEmpty() && setup.path != u":memory:" && !worker->reader.joinable();
      if (worker->readerUsable) worker->readerSetup = setup;
      worker->setup = std::move(setup);
    }
  } catch (...) {
    std::lock_guard lock(worker->mutex);
    worker->openError = std::current_exception();
    worker->ready = true;
  }
  worker->wake.notify_all();
}

QCoro::Task<> Database::close() {
  if (!worker_->thread.joinable() || worker_->exited) co_return;
  {
    std::lock_guard lock(worker_->mutex);
    worker_->closeRequested = true;
  }
  worker_->wake.notify_all();
  QPointer<Database> self = this;
  while (self && !worker_->exited) {
    co_await signalOrGone(this, &Database::exited);
  }
}

TableWatch::TableWatch(Database& db, QSet<QString> tables, QObject* parent)
    : QObject(parent), tables_(std::move(tables)) {
  connect(&db, &Database::tablesChanged, this, [this](const QSet<QString>& names) {
    if (names.intersects(tables_)) Q_EMIT changed();
  });
}

}  // namespace qiv
