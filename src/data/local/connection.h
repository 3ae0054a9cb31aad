#pragma once

#include "data/local/database_errors.h"
#include "data/local/result_row.h"
#include "data/local/table.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <span>
#include <type_traits>
#include <vector>

struct sqlite3;

namespace qiv {

// A materialised result, for small queries and tests.
struct SqlRows {
  QStringList columns;
  std::vector<std::vector<SqlValue>> rows;
  size_t size() const { return rows.size(); }
  bool empty() const { return rows.empty(); }
  const SqlValue& at(size_t row, QStringView column) const;
};

enum class InsertMode { plain, orIgnore };

// The one connection to the store. It lives on the database thread and is
// only touched there (Database::run hands it to the posted work).
class Connection {
 public:
  // Opens (creating when missing) the file; a non-empty key keys it before any
  // other statement. Throws SqliteException.
  static std::unique_ptr<Connection> open(const QString& path, const QByteArray& key);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Runs one statement with bound parameters; answers the rows it changed.
  int execute(const QString& sql, const SqlParams& params = {});
  // Whether the store holds a table of that name (a store made for one feature holds few).
  bool holdsTable(const QString& table);
  // Runs a script of statements without parameters.
  void executeScript(const QString& sql);
  // Runs a query and hands each row to `onRow`.
  void query(const QString& sql, const SqlParams& params, const std::function<void(const ResultRow&)>& onRow);
  SqlRows select(const QString& sql, const SqlParams& params = {});
  // The first column of the first row; NULL when there is none.
  SqlValue scalar(const QString& sql, const SqlParams& params = {});

  int userVersion();
  void setUserVersion(int version);
  qint64 lastInsertRowId() const;
  bool inTransaction() const;

  // Runs `work` as one transaction (a savepoint when one is already open):
  // committed when it returns, rolled back when it throws.
  template <typename F>
  auto transaction(F&& work) -> std::invoke_result_t<F&, Connection&> {
    using R = std::invoke_result_t<F&, Connection&>;
    const QString name = begin();
    try {
      if constexpr (std::is_void_v<R>) {
        work(*this);
        commit(name);
      } else {
        R result = work(*this);
        commit(name);
        return result;
      }
    } catch (...) {
      rollback(name);
      throw;
    }
  }

  // A transaction whose commit does not wait for the disk. The write-ahead
  // log keeps commits in order and any later synced commit syncs it too, so
  // a power cut loses at most the last such commits whole, never part of
  // one, and never a synced commit. For work that is done again when lost: a
  // pulled page with the cursor it moves, the confirmation of sent changes.
  // Not inside another transaction.
  template <typename F>
  auto unsyncedTransaction(F&& work) -> std::invoke_result_t<F&, Connection&> {
    using R = std::invoke_result_t<F&, Connection&>;
    setSyncedCommits(false);
    try {
      if constexpr (std::is_void_v<R>) {
        transaction(work);
        setSyncedCommits(true);
      } else {
        R result = transaction(work);
        setSyncedCommits(true);
        return result;
      }
    } catch (...) {
      setSyncedCommits(true);
      throw;
    }
  }

  // ---- The table layer. `Change` is a row or a change set of a declared table.

  // Inserts the present values; answers the new row number.
  template <typename Change>
  qint64 insert(const Change& change, InsertMode mode = InsertMode::plain) {
    const auto values = checked(change, true);
    return insertValues(Change::Table::info(), values, mode);
  }
  // Updates the stored row with the same key, or inserts it when there is none.
  // Absent values (and the null fields of a row) keep what is stored.
  // A row that holds every value already is left as it is: no change, and
  // no table-changed signal for it.
  template <typename Change>
  void insertOrUpdate(const Change& change) {
    const auto values = checked(change, true);
    upsertValues(Change::Table::info(), values);
  }
  // The same for a caller that read in this transaction whether the row is
  // stored: one statement, the update of the stored row or the insert of a
  // new one, where the form above tries the update first.
  template <typename Change>
  void insertOrUpdate(const Change& change, bool stored) {
    const auto values = checked(change, true);
    if (stored) upsertValues(Change::Table::info(), values, true);
    else insertValues(Change::Table::info(), values, InsertMode::plain);
  }
  // Updates the row with the change's key; answers the rows changed.
  template <typename Change>
  int update(const Change& change) {
    const auto values = checked(change, false);
    return updateByKey(Change::Table::info(), values);
  }
  // Updates every row matching `where` (SQL with ? placeholders for `params`).
  template <typename Change>
  int updateWhere(const Change& change, const QString& where, const SqlParams& params = {}) {
    const auto values = checked(change, false);
    return updateValues(Change::Table::info(), values, where, params);
  }
  // Rows of the table; `tail` follows "SELECT * FROM <table>" ("WHERE x = ? ORDER BY y").
  template <typename Table>
  std::vector<typename Table::Row> selectRows(const QString& tail = {}, const SqlParams& params = {}) {
    std::vector<typename Table::Row> rows;
    query(selectSql(Table::info(), tail), params, [&rows](const ResultRow& r) { rows.push_back(Table::map(r)); });
    return rows;
  }
  // The same rows handed to `onRow` one at a time as the statement steps, for
  // a caller that turns each into something of its own: no vector of every
  // row beside what it makes (a patient's thousands of rows held twice, each
  // moved again on every growth).
  template <typename Table, typename OnRow>
  void eachRow(const QString& tail, const SqlParams& params, OnRow&& onRow) {
    query(selectSql(Table::info(), tail), params, [&onRow](const ResultRow& r) { onRow(Table::map(r)); });
  }
  template <typename Table>
  std::optional<typename Table::Row> selectOne(const QString& tail, const SqlParams& params = {}) {
    std::optional<typename Table::Row> row;
    query(selectSql(Table::info(), tail), params, [&row](const ResultRow& r) {
      if (!row) row = Table::map(r);
    });
    return row;
  }
  template <typename Table>
  int deleteWhere(const QString& where, const SqlParams& params = {}) {
    return deleteRows(Table::info(), where, params);
  }

  // Untyped forms of the above, over validated column values.
  qint64 insertValues(const TableInfo& table, const ColumnValues& values, InsertMode mode);
  // `stored`: the caller read in this transaction that the row is stored.
  void upsertValues(const TableInfo& table, const ColumnValues& values, bool stored = false);
  int updateByKey(const TableInfo& table, const ColumnValues& values);
  int updateValues(const TableInfo& table, const ColumnValues& values, const QString& where, const SqlParams& params);
  int deleteRows(const TableInfo& table, const QString& where, const SqlParams& params);
  static QString selectSql(const TableInfo& table, const QString& tail);

  // ---- Change tracking for watched queries.
  // Tables are noted as rows change and count once their transaction commits.
  void markChanged(const QString& table);
  QSet<QString> takeCommittedChanges();

  // A page cache for a long pass over a large table that spans many units
  // (the push reads the outbox page by page, then deletes the rows that
  // landed, lane after lane): each page is read and decrypted once, not again
  // each time the pass meets it. Passes may overlap; once the last one ends
  // the cache is back to its size before, and the memory is given back.
  // Meanwhile the log is copied into the file after kLargeCacheLogPages pages,
  // not the library's thousand: each copy ends with both files flushed to the
  // disk, which a busy disk makes the pass wait for, and a first download
  // writes thousands of pages.
  void beginLargeCache();
  void endLargeCache();
  static constexpr int kLargeCacheKiB = 32 * 1024;
  static constexpr int kLargeCacheLogPages = 8000;

  sqlite3* handle() const { return db_; }
  int cachedStatementCount() const { return int(statements_.size()); }
  static constexpr int kStatementCacheLimit = 256;

 private:
  explicit Connection(sqlite3* db);
  sqlite3_stmt* prepared(const QByteArray& sql);
  void evictStatements();
  void bindAll(sqlite3_stmt* stmt, const SqlParams& params, int first = 1);
  class Utf8Arena;
  void bindValue(sqlite3_stmt* stmt, const ColumnValue& value, int& index, Utf8Arena& arena);
  void bindValues(sqlite3_stmt* stmt, const ColumnValues& values, int& index, Utf8Arena& arena);
  // The statement of a write of this shape (table, operation, columns); built once.
  using ShapeKeyView = std::span<const char>;
  sqlite3_stmt* shaped(const ShapeKeyView& key, const std::function<QString()>& buildSql);
  int stepDone(sqlite3_stmt* stmt);
  // The steps of upsertValues: the update of the stored row when a value
  // differs, and whether a row of the values' key is stored.
  int updateDiffering(const TableInfo& table, const ColumnValues& values);
  bool storedByKey(const TableInfo& table, const ColumnValues& values);
  [[noreturn]] void fail(int code) const;
  QString begin();
  void setSyncedCommits(bool synced);
  void commit(const QString& savepoint);
  void rollback(const QString& savepoint);

  template <typename Change>
  ColumnValues checked(const Change& change, bool inserting);

  static void onUpdate(void* self, int op, const char* db, const char* table, long long rowid);
  static int onCommit(void* self);
  static void onRollback(void* self);

  sqlite3* db_;
  QHash<QByteArray, sqlite3_stmt*> statements_;
  QHash<QByteArray, sqlite3_stmt*> shapeStatements_;
  QSet<QString> pending_;
  QSet<QString> committed_;
  QByteArray lastTable_;
  int savepointDepth_ = 0;
  int largeCachePasses_ = 0;
  qint64 cacheSizeBefore_ = 0;
  qint64 logPagesBefore_ = 0;
};

template <typename Change>
ColumnValues Connection::checked(const Change& change, bool inserting) {
  auto values = change.toColumns();
  auto report = validateColumns(Change::Table::info(), values, inserting);
  if (!report.isEmpty()) throw InvalidDataException(Change::Table::info().sqlName(), std::move(report));
  return values;
}

}  // namespace qiv
