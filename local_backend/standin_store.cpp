#include "local_backend/standin_store.h"

#include <sqlite3.h>
#include <QFile>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_map>

namespace qiv::local_backend {

namespace {

// Sequence numbers are the rowid, so the last one is read off the table's end.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS store_values (key TEXT PRIMARY KEY, value BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS records (
  seq INTEGER PRIMARY KEY,
  tbl TEXT NOT NULL,
  id TEXT NOT NULL,
  clinic TEXT NOT NULL,
  updated_us INTEGER,
  body BLOB,
  UNIQUE (tbl, id)
);
CREATE INDEX IF NOT EXISTS records_by_seq ON records (tbl, seq);
CREATE INDEX IF NOT EXISTS records_by_clinic ON records (tbl, clinic, seq);
CREATE INDEX IF NOT EXISTS records_by_updated ON records (tbl, clinic, updated_us, id);
)sql";

void bindText(sqlite3_stmt* s, int index, const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  sqlite3_bind_text(s, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

QString columnText(sqlite3_stmt* s, int column) {
  return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, column)),
                           sqlite3_column_bytes(s, column));
}

QByteArray columnBytes(sqlite3_stmt* s, int column) {
  if (sqlite3_column_type(s, column) == SQLITE_NULL) return {};
  const void* data = sqlite3_column_blob(s, column);
  return QByteArray(static_cast<const char*>(data), sqlite3_column_bytes(s, column));
}

// The store's own page cache. Requests read their rows on the thread that
// serves every caller: a page the kernel let go of under other programs'
// I/O comes back from the disk while everybody waits (30 to 450 ms a page,
// measured with other builds running), whereas pages in this cache stay.
constexpr int kCacheKiB = 256 * 1024;

// Reads the file's b-trees into the page cache at open, as far as the cache
// holds, so that no caller's read is the one that fetches a page from disk.
// Each statement runs over one b-tree and reads every page of it.
constexpr const char* kWarmReads[] = {
    "SELECT count(body) FROM records NOT INDEXED",
    "SELECT count(*) FROM records INDEXED BY sqlite_autoindex_records_1 WHERE tbl > ''",
    "SELECT count(*) FROM records INDEXED BY records_by_seq WHERE tbl > ''",
    "SELECT count(*) FROM records INDEXED BY records_by_clinic WHERE tbl > ''",
    "SELECT count(*) FROM records INDEXED BY records_by_updated WHERE tbl > ''",
    "SELECT count(value) FROM store_values NOT INDEXED"};

// Resets the statement when the scope ends, also on an exception.
struct Resetter {
  sqlite3_stmt* s;
  ~Resetter() {
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
  }
};

}  // namespace

struct StandInStore::Statements {
  std::unordered_map<std::string, sqlite3_stmt*> cache;
};

class StandInStore::Checkpointer {
 public:
  // The log's pages past which a checkpoint is asked for (SQLite's own default).
  static constexpr int kPages = 1000;
  // Past this the committing thread moves what is left of the log itself:
  // the log starts over only at a write that finds it all moved, which
  // writes that never pause might never find. The checkpointer has moved
  // most of it by then, so what the writer copies (and every caller waits
  // for) is the little written since its last round; the log stays within
  // about this bound (32 MiB of 4 KiB pages), one round of the checkpointer more.
  static constexpr int kMostPages = 8 * kPages;
  // The log's file is cut back to this once it starts over.
  static constexpr qint64 kKeptLogBytes = 16LL * 1024 * 1024;

  explicit Checkpointer(QByteArray path) : path_(std::move(path)), thread_([this] { run(); }) {}
  ~Checkpointer() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }
  // After a commit, on the store's thread: the log holds `pages`.
  void committed(int pages) {
    if (pages < kPages) return;
    {
      const std::lock_guard lock(mutex_);
      wanted_ = true;
    }
    wake_.notify_one();
  }
  // Pages its rounds copied so far (a page of two rounds counts twice):
  // what a test reads to see it work.
  qint64 moved() const { return moved_.load(); }

 private:
  void run() {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path_.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
      sqlite3_close(db);
      db = nullptr;
    }
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stopping_ || wanted_; });
        if (stopping_) break;
        wanted_ = false;
      }
      if (!db) continue;
      // A connection that has not read the file yet does not know it is in
      // WAL mode, and SQLite 3.15's checkpoint of it moves nothing at all
      // (later versions read the schema first themselves): a read opens the log.
      sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
      // Passive: it copies what no reader still needs and never holds up a writer.
      int log = 0;
      int copied = 0;
      if (sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &log, &copied) == SQLITE_OK)
        moved_ = moved_.load() + std::max(copied, 0);
    }
    sqlite3_close(db);
  }

  QByteArray path_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool wanted_ = false;
  bool stopping_ = false;
  std::atomic<qint64> moved_{0};
  std::thread thread_;
};

StandInStore::StandInStore() : statements_(std::make_unique<Statements>()) {}

StandInStore::~StandInStore() { close(); }

bool StandInStore::open(const QString& path) {
  close();
  path_ = path;
  if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    close();
    return false;
  }
  try {
    sqlite3_busy_timeout(db_, 5000);
    // WAL: a commit is one append, and a crashed process loses nothing committed.
    exec("PRAGMA journal_mode = WAL");
    exec("PRAGMA synchronous = NORMAL");
    exec(kSchema);
    // Commits never checkpoint themselves; the checkpointer does, when asked.
    exec("PRAGMA wal_autocheckpoint = 0");
    exec(("PRAGMA journal_size_limit = " + std::to_string(Checkpointer::kKeptLogBytes)).c_str());
    exec(("PRAGMA cache_size = -" + std::to_string(kCacheKiB)).c_str());
    warm();
  } catch (const std::exception&) {
    close();
    return false;
  }
  checkpointer_ = std::make_unique<Checkpointer>(QFile::encodeName(path));
  sqlite3_wal_hook(
      db_,
      [](void* checkpointer, sqlite3* db, const char*, int pages) {
        // Writes that never pause could outrun the checkpointer: past a bound
        // the log is moved here, as SQLite itself would, so it cannot grow
        // without end.
        if (pages >= Checkpointer::kMostPages)
          sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        else static_cast<Checkpointer*>(checkpointer)->committed(pages);
        return SQLITE_OK;
      },
      checkpointer_.get());
  return true;
}

qint64 StandInStore::pagesCheckpointed() const { return checkpointer_ ? checkpointer_->moved() : 0; }

void StandInStore::warm() {
  // Stops once the cache is full: a larger file is read no further.
  sqlite3_progress_handler(
      db_, 10000,
      [](void* db) {
        int used = 0;
        int highest = 0;
        sqlite3_db_status(static_cast<sqlite3*>(db), SQLITE_DBSTATUS_CACHE_USED, &used, &highest, 0);
        return used >= kCacheKiB * 1024 ? 1 : 0;
      },
      db_);
  int code = SQLITE_OK;
  for (const char* sql : kWarmReads) {
    code = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    if (code != SQLITE_OK) break;
  }
  sqlite3_progress_handler(db_, 0, nullptr, nullptr);
  if (code != SQLITE_INTERRUPT) check(code, "warm the page cache");
}

void StandInStore::close() {
  if (db_) sqlite3_wal_hook(db_, nullptr, nullptr);
  checkpointer_.reset();
  for (auto& [sql, s] : statements_->cache) sqlite3_finalize(s);
  statements_->cache.clear();
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
  depth_ = 0;
}

void StandInStore::check(int code, const char* what) {
  if (code == SQLITE_OK || code == SQLITE_DONE || code == SQLITE_ROW) return;
  throw std::runtime_error(std::string("stand-in store: ") + what + ": " + sqlite3_errmsg(db_));
}

void StandInStore::exec(const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string message = error ? error : "unknown error";
    sqlite3_free(error);
    throw std::runtime_error("stand-in store: " + message);
  }
}

sqlite3_stmt* StandInStore::statement(const char* sql) {
  if (!db_) throw std::runtime_error("stand-in store: not open");
  auto it = statements_->cache.find(sql);
  if (it != statements_->cache.end()) return it->second;
  sqlite3_stmt* s = nullptr;
  check(sqlite3_prepare_v2(db_, sql, -1, &s, nullptr), sql);
  statements_->cache.emplace(sql, s);
  return s;
}

qint64 StandInStore::lastSequence() {
  sqlite3_stmt* s = statement("SELECT max(seq) FROM records");
  Resetter reset{s};
  check(sqlite3_step(s), "last sequence");
  return sqlite3_column_int64(s, 0);
}

std::optional<QByteArray> StandInStore::value(const QString& key) {
  sqlite3_stmt* s = statement("SELECT value FROM store_values WHERE key = ?");
  Resetter reset{s};
  bindText(s, 1, key);
  const int code = sqlite3_step(s);
  check(code, "read value");
  if (code != SQLITE_ROW) return std::nullopt;
  return columnBytes(s, 0);
}

void StandInStore::setValue(const QString& key, const QByteArray& value) {
  sqlite3_stmt* s = statement("INSERT OR REPLACE INTO store_values (key, value) VALUES (?, ?)");
  Resetter reset{s};
  bindText(s, 1, key);
  sqlite3_bind_blob(s, 2, value.constData(), int(value.size()), SQLITE_TRANSIENT);
  check(sqlite3_step(s), "write value");
}

void StandInStore::removeValue(const QString& key) {
  sqlite3_stmt* s = statement("DELETE FROM store_values WHERE key = ?");
  Resetter reset{s};
  bindText(s, 1, key);
  check(sqlite3_step(s), "remove value");
}

void StandInStore::eachValue(const QString& prefix,
                             const std::function<void(const QString& key, const QByteArray& value)>& visit) {
  // The keys from the prefix up to the prefix with its last character one higher.
  sqlite3_stmt* s = statement("SELECT key, value FROM store_values WHERE key >= ?1 AND key < ?2 ORDER BY key");
  Resetter reset{s};
  QString end = prefix;
  if (!end.isEmpty()) end[end.size() - 1] = QChar(end.back().unicode() + 1);
  bindText(s, 1, prefix);
  bindText(s, 2, end);
  while (true) {
    const int code = sqlite3_step(s);
    check(code, "read values");
    if (code != SQLITE_ROW) return;
    visit(columnText(s, 0).mid(prefix.size()), columnBytes(s, 1));
  }
}

qint64 StandInStore::clinicBytes(const QString& clinic, const QStringList& tables) {
  if (const auto it = clinicBytes_.constFind(clinic); it != clinicBytes_.cend()) return *it;
  sqlite3_stmt* s = statement(
      "SELECT coalesce(sum(length(body)), 0) FROM records INDEXED BY records_by_clinic WHERE tbl = ? AND clinic = ?");
  qint64 bytes = 0;
  for (const QString& table : tables) {
    Resetter reset{s};
    bindText(s, 1, table);
    bindText(s, 2, clinic);
    const int code = sqlite3_step(s);
    check(code, "count a clinic's rows");
    if (code == SQLITE_ROW) bytes += sqlite3_column_int64(s, 0);
  }
  clinicBytes_.insert(clinic, bytes);
  return bytes;
}

void StandInStore::countReplaced(const QString& table, const QString& id, const QString& clinic, qint64 newBytes) {
  if (clinicBytes_.isEmpty()) return;
  sqlite3_stmt* s = statement("SELECT clinic, length(body) FROM records WHERE tbl = ? AND id = ?");
  Resetter reset{s};
  bindText(s, 1, table);
  bindText(s, 2, id);
  const int code = sqlite3_step(s);
  check(code, "read a row's size");
  if (code == SQLITE_ROW) {
    if (const auto it = clinicBytes_.find(columnText(s, 0)); it != clinicBytes_.end())
      *it -= sqlite3_column_int64(s, 1);
  }
  if (const auto it = clinicBytes_.find(clinic); it != clinicBytes_.end()) *it += newBytes;
}

void StandInStore::put(const QString& table, const QString& id, qint64 seq, const QString& clinic,
                       std::optional<qint64> updatedMicros, const QByteArray& body) {
  countReplaced(table, id, clinic, body.size());
  sqlite3_stmt* s =
      statement("INSERT OR REPLACE INTO records (seq, tbl, id, clinic, updated_us, body) VALUES (?, ?, ?, ?, ?, ?)");
  Resetter reset{s};
  sqlite3_bind_int64(s, 1, seq);
  bindText(s, 2, table);
  bindText(s, 3, id);
  bindText(s, 4, clinic);
  if (updatedMicros) sqlite3_bind_int64(s, 5, *updatedMicros);
  else sqlite3_bind_null(s, 5);
  // A zero-length blob, never NULL: NULL marks a tombstone.
  sqlite3_bind_blob(s, 6, body.isEmpty() ? "" : body.constData(), int(body.size()), SQLITE_TRANSIENT);
  check(sqlite3_step(s), "write row");
}

void StandInStore::putTombstone(const QString& table, const QString& id, qint64 seq, const QString& clinic,
                                std::optional<qint64> removedMicros) {
  countReplaced(table, id, clinic, 0);
  sqlite3_stmt* s =
      statement("INSERT OR REPLACE INTO records (seq, tbl, id, clinic, updated_us, body) VALUES (?, ?, ?, ?, ?, NULL)");
  Resetter reset{s};
  sqlite3_bind_int64(s, 1, seq);
  bindText(s, 2, table);
  bindText(s, 3, id);
  bindText(s, 4, clinic);
  if (removedMicros) sqlite3_bind_int64(s, 5, *removedMicros);
  else sqlite3_bind_null(s, 5);
  check(sqlite3_step(s), "write tombstone");
}

std::optional<qint64> StandInStore::removedAt(const QString& table, const QString& id) {
  sqlite3_stmt* s =
      statement("SELECT updated_us FROM records WHERE tbl = ? AND id = ? AND body IS NULL AND updated_us IS NOT NULL");
  Resetter reset{s};
  bindText(s, 1, table);
  bindText(s, 2, id);
  const int code = sqlite3_step(s);
  check(code, "read tombstone");
  if (code != SQLITE_ROW) return std::nullopt;
  return sqlite3_column_int64(s, 0);
}

std::optional<StoredRow> StandInStore::row(const QString& table, const QString& id) {
  sqlite3_stmt* s = statement("SELECT seq, clinic, body FROM records WHERE tbl = ? AND id = ? AND body IS NOT NULL");
  Resetter reset{s};
  bindText(s, 1, table);
  bindText(s, 2, id);
  const int code = sqlite3_step(s);
  check(code, "read row");
  if (code != SQLITE_ROW) return std::nullopt;
  ++rowsRead_;
  return StoredRow{sqlite3_column_int64(s, 0), id, columnText(s, 1), columnBytes(s, 2), std::nullopt};
}

namespace {

// One statement per shape of a scan; the values are bound, never written into the text.
const char* scanSql(const StandInStore::Scan& scan) {
  static const char* const kShapes[2][2][2] = {
      {{"SELECT seq, id, clinic, body FROM records WHERE tbl = ?1 AND seq > ?2 AND body IS NOT NULL ORDER BY seq",
        "SELECT seq, id, clinic, body FROM records WHERE tbl = ?1 AND seq > ?2 AND body IS NOT NULL "
        "AND (updated_us IS NULL OR updated_us >= ?4) ORDER BY seq"},
       {"SELECT seq, id, clinic, body FROM records WHERE tbl = ?1 AND seq > ?2 ORDER BY seq",
        "SELECT seq, id, clinic, body FROM records WHERE tbl = ?1 AND seq > ?2 "
        "AND (body IS NULL OR updated_us IS NULL OR updated_us >= ?4) ORDER BY seq"}},
      {{"SELECT seq, id, clinic, body FROM records WHERE tbl = ?1 AND clinic = ?3 AND seq > ?2 AND body IS NOT NULL "
        "ORDER BY seq",
        "SELECT seq, id, clinic, body FROM records WHERE tbl = ?1 AND clinic = ?3 AND seq > ?2 AND body IS NOT NULL "
        "AND (updated_us IS NULL OR updated_us >= ?4) ORDER BY seq"},
       {"SELECT seq, id, clinic, body FROM records WHERE tbl = ?1 AND clinic = ?3 AND seq > ?2 ORDER BY seq",
        "SELECT seq, id, clinic, body FROM records WHERE tbl = ?1 AND clinic = ?3 AND seq > ?2 "
        "AND (body IS NULL OR updated_us IS NULL OR updated_us >= ?4) ORDER BY seq"}}};
  return kShapes[scan.clinic ? 1 : 0][scan.tombstones ? 1 : 0][scan.updatedFromMicros ? 1 : 0];
}

void bindScan(sqlite3_stmt* s, const StandInStore::Scan& scan) {
  bindText(s, 1, scan.table);
  sqlite3_bind_int64(s, 2, scan.after);
  if (scan.clinic) bindText(s, 3, *scan.clinic);
  if (scan.updatedFromMicros) sqlite3_bind_int64(s, 4, *scan.updatedFromMicros);
}

StoredRow scannedRow(sqlite3_stmt* s) {
  StoredRow row{sqlite3_column_int64(s, 0), columnText(s, 1), columnText(s, 2), {}, std::nullopt};
  if (sqlite3_column_type(s, 3) != SQLITE_NULL) {
    row.body = columnBytes(s, 3);
    // A live row's body is never empty; an empty object still reads as one.
    if (row.body.isEmpty()) row.body = "{}";
  }
  return row;
}

}  // namespace

void StandInStore::scan(const Scan& scan, const std::function<bool(const StoredRow&)>& visit) {
  const char* sql = scanSql(scan);
  sqlite3_stmt* s = statement(sql);
  // A scan inside another of the same shape (a row's visibility can depend on
  // other rows) gets a statement of its own.
  sqlite3_stmt* own = nullptr;
  if (sqlite3_stmt_busy(s)) {
    check(sqlite3_prepare_v2(db_, sql, -1, &own, nullptr), sql);
    s = own;
  }
  struct Finalizer {
    sqlite3_stmt* s;
    ~Finalizer() { sqlite3_finalize(s); }
  } finalize{own};
  Resetter reset{s};
  bindScan(s, scan);
  while (true) {
    const int code = sqlite3_step(s);
    check(code, "scan");
    if (code != SQLITE_ROW) return;
    const StoredRow row = scannedRow(s);
    ++rowsRead_;
    if (!visit(row)) return;
  }
}

bool StandInStore::scanFile(const QString& path, const Scan& scan, const std::function<bool(const StoredRow&)>& visit) {
  sqlite3* db = nullptr;
  sqlite3_stmt* s = nullptr;
  struct Closer {
    sqlite3*& db;
    sqlite3_stmt*& s;
    ~Closer() {
      sqlite3_finalize(s);
      sqlite3_close_v2(db);
    }
  } close{db, s};
  if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
    return false;
  sqlite3_busy_timeout(db, 5000);
  if (sqlite3_prepare_v2(db, scanSql(scan), -1, &s, nullptr) != SQLITE_OK) return false;
  bindScan(s, scan);
  while (true) {
    const int code = sqlite3_step(s);
    if (code == SQLITE_DONE) return true;
    if (code != SQLITE_ROW) return false;
    if (!visit(scannedRow(s))) return true;
  }
}

void StandInStore::scanByUpdated(const QString& table, const QString& clinic, std::optional<qint64> updatedFromMicros,
                                 const std::function<bool(const StoredRow&)>& visit) {
  const auto run = [&](sqlite3_stmt* s) {
    Resetter reset{s};
    bindText(s, 1, table);
    bindText(s, 2, clinic);
    if (sqlite3_bind_parameter_count(s) >= 3)
      sqlite3_bind_int64(s, 3, updatedFromMicros.value_or(std::numeric_limits<qint64>::min()));
    while (true) {
      const int code = sqlite3_step(s);
      check(code, "scan by updated_at");
      if (code != SQLITE_ROW) return true;
      StoredRow row{sqlite3_column_int64(s, 0), columnText(s, 1), columnText(s, 2), columnBytes(s, 3), std::nullopt};
      if (sqlite3_column_type(s, 4) != SQLITE_NULL) row.updatedMicros = sqlite3_column_int64(s, 4);
      if (row.body.isEmpty()) row.body = "{}";
      ++rowsRead_;
      if (!visit(row)) return false;
    }
  };
  if (!run(statement("SELECT seq, id, clinic, body, updated_us FROM records WHERE tbl = ?1 AND clinic = ?2 "
                     "AND updated_us >= ?3 AND body IS NOT NULL ORDER BY updated_us, id")))
    return;
  run(
      statement("SELECT seq, id, clinic, body, updated_us FROM records WHERE tbl = ?1 AND clinic = ?2 "
                "AND updated_us IS NULL AND body IS NOT NULL ORDER BY id"));
}

StandInStore::Transaction::Transaction(StandInStore& store) : store_(store) {
  if (store_.depth_++ == 0 && store_.db_) {
    store_.exec("BEGIN IMMEDIATE");
    open_ = true;
  }
}

StandInStore::Transaction::~Transaction() {
  --store_.depth_;
  if (!open_ || !store_.db_) return;
  sqlite3_exec(store_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
  ++store_.rollbacks_;
  store_.clinicBytes_.clear();
}

void StandInStore::Transaction::commit() {
  if (!open_) return;
  open_ = false;
  store_.exec("COMMIT");
}

}  // namespace qiv::local_backend
