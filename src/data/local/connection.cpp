#define SQLITE_HAS_CODEC 1
#include "data/local/connection.h"

#include <sqlite3.h>

#include <QStringEncoder>
#include <QVarLengthArray>
#include <cstring>
#include <optional>

namespace qiv {
namespace {

// A statement in use: a cached one is reset when done, a private one finalised.
class StatementUse {
 public:
  StatementUse(sqlite3_stmt* stmt, bool owned) : stmt_(stmt), owned_(owned) {}
  ~StatementUse() {
    if (owned_) {
      sqlite3_finalize(stmt_);
    } else {
      sqlite3_reset(stmt_);
      sqlite3_clear_bindings(stmt_);
    }
  }
  StatementUse(const StatementUse&) = delete;
  StatementUse& operator=(const StatementUse&) = delete;
  sqlite3_stmt* get() const { return stmt_; }

 private:
  sqlite3_stmt* stmt_;
  bool owned_;
};

enum class Op : char {
  insert = 'i',
  insertOrIgnore = 'o',
  update = 'u',
  updateKey = 'k',
  updateDiffering = 'd',
  selectKey = 's'
};

}  // namespace

// ---- Results

ResultColumns::ResultColumns(sqlite3_stmt* stmt) : stmt_(stmt), count_(sqlite3_column_count(stmt)) {}

void ResultColumns::readNames() const {
  if (named_) return;
  named_ = true;
  for (int i = 0; i < count_; ++i) {
    const QString name = QString::fromUtf8(sqlite3_column_name(stmt_, i));
    names_ << name;
    if (!lookup_.contains(name)) lookup_.insert(name, i);
  }
}

const QStringList& ResultColumns::names() const {
  readNames();
  return names_;
}

int ResultColumns::indexOf(QStringView name) const {
  readNames();
  return lookup_.value(name.toString(), -1);
}

const std::vector<int>& ResultColumns::indexesFor(const TableInfo& table, QStringView prefix) {
  for (const auto& c : cache_)
    if (c.table == &table && c.prefix == prefix) return c.indexes;
  Cached entry{&table, prefix.toString(), {}};
  const auto& columns = table.columns();
  // The table's columns, each once and in order, are at their own places.
  bool inOrder = prefix.isEmpty() && size_t(count_) == columns.size();
  for (int i = 0; inOrder && i < count_; ++i)
    inOrder = std::strcmp(sqlite3_column_name(stmt_, i), columns[size_t(i)].sqlName) == 0;
  if (inOrder) {
    for (int i = 0; i < count_; ++i) entry.indexes.push_back(i);
  } else {
    const QString lead = prefix.isEmpty() ? QString() : prefix.toString() + u'.';
    for (const auto& column : columns) entry.indexes.push_back(indexOf(lead + column.name()));
  }
  cache_.push_back(std::move(entry));
  return cache_.back().indexes;
}

bool ResultRow::isNull(int i) const { return sqlite3_column_type(stmt_, i) == SQLITE_NULL; }
qint64 ResultRow::integer(int i) const { return sqlite3_column_int64(stmt_, i); }
double ResultRow::real(int i) const { return sqlite3_column_double(stmt_, i); }

QString ResultRow::text(int i) const {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
  return QString::fromUtf8(p, sqlite3_column_bytes(stmt_, i));
}

QByteArrayView ResultRow::utf8(int i) const {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
  return QByteArrayView(p, sqlite3_column_bytes(stmt_, i));
}

QByteArray ResultRow::bytes(int i) const {
  const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, i));
  return QByteArray(p, sqlite3_column_bytes(stmt_, i));
}

SqlValue ResultRow::value(int i) const {
  switch (sqlite3_column_type(stmt_, i)) {
    case SQLITE_INTEGER: return integer(i);
    case SQLITE_FLOAT: return real(i);
    case SQLITE_TEXT: return text(i);
    case SQLITE_BLOB: return bytes(i);
    default: return {};
  }
}

SqlValue ResultRow::value(QStringView name) const {
  const int i = indexOf(name);
  return i < 0 ? SqlValue() : value(i);
}

const SqlValue& SqlRows::at(size_t row, QStringView column) const {
  static const SqlValue null;
  const auto i = columns.indexOf(column.toString());
  return i < 0 ? null : rows.at(row).at(size_t(i));
}

// ---- Connection

std::unique_ptr<Connection> Connection::open(const QString& path, const QByteArray& key) {
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
    sqlite3_close_v2(db);
    throw SqliteException(rc, message);
  }
  // One thread owns the connection: SQLite's own locking would only cost time.
  std::unique_ptr<Connection> connection(new Connection(db));
  if (!key.isEmpty()) {
    // The key goes through the C API, never through SQL text that a trace could show.
    if (sqlite3_key(db, key.constData(), int(key.size())) != SQLITE_OK) connection->fail(sqlite3_errcode(db));
    connection->executeScript(QStringLiteral("PRAGMA cipher_page_size = 4096;"));
  }
  // Reads the schema: fails at once when the key does not decrypt the file.
  connection->scalar(QStringLiteral("SELECT count(*) FROM sqlite_master;"));
  // A write-ahead log: a commit is one append and one sync of the log instead
  // of a rollback journal created, synced and deleted around every
  // transaction (a first download commits hundreds of pages). Still synced at
  // every commit, so a committed change survives a power cut; the log's pages
  // are encrypted like the file's.
  connection->executeScript(QStringLiteral("PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL;"));
  return connection;
}

Connection::Connection(sqlite3* db) : db_(db) {
  sqlite3_update_hook(db_, &Connection::onUpdate, this);
  sqlite3_commit_hook(db_, &Connection::onCommit, this);
  sqlite3_rollback_hook(db_, &Connection::onRollback, this);
}

Connection::~Connection() {
  for (auto* stmt : std::as_const(statements_)) sqlite3_finalize(stmt);
  sqlite3_close_v2(db_);
}

void Connection::fail(int code) const { throw SqliteException(code, QString::fromUtf8(sqlite3_errmsg(db_))); }

sqlite3_stmt* Connection::prepared(const QByteArray& sql) {
  if (auto* cached = statements_.value(sql)) return cached;
  if (statements_.size() >= kStatementCacheLimit) evictStatements();
  sqlite3_stmt* stmt = nullptr;
  const int rc = sqlite3_prepare_v2(db_, sql.constData(), int(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) fail(rc);
  if (!stmt) throw SqliteException(SQLITE_MISUSE, QStringLiteral("empty statement"));
  statements_.insert(sql, stmt);
  return stmt;
}

// Queries built with varying text would otherwise keep their statements for
// ever; statements being stepped stay.
void Connection::evictStatements() {
  shapeStatements_.clear();
  for (auto it = statements_.begin(); it != statements_.end();) {
    if (sqlite3_stmt_busy(it.value())) {
      ++it;
    } else {
      sqlite3_finalize(it.value());
      it = statements_.erase(it);
    }
  }
}

namespace {

// A cached statement, or a private copy when the cached one is being stepped
// (a query run from inside another query's row callback).
StatementUse use(sqlite3* db, sqlite3_stmt* cached) {
  if (!sqlite3_stmt_busy(cached)) return {cached, false};
  sqlite3_stmt* own = nullptr;
  const char* sql = sqlite3_sql(cached);
  const int rc = sqlite3_prepare_v2(db, sql, -1, &own, nullptr);
  if (rc != SQLITE_OK) throw SqliteException(rc, QString::fromUtf8(sqlite3_errmsg(db)));
  return {own, true};
}

int bindOne(sqlite3_stmt* stmt, int index, const SqlValue& value) {
  return std::visit(
      [&](const auto& v) -> int {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, std::monostate>) {
          return sqlite3_bind_null(stmt, index);
        } else if constexpr (std::is_same_v<V, qint64>) {
          return sqlite3_bind_int64(stmt, index, v);
        } else if constexpr (std::is_same_v<V, double>) {
          return sqlite3_bind_double(stmt, index, v);
        } else if constexpr (std::is_same_v<V, QString>) {
          const QByteArray utf8 = v.toUtf8();
          return sqlite3_bind_text(stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        } else {
          return sqlite3_bind_blob(stmt, index, v.constData(), int(v.size()), SQLITE_TRANSIENT);
        }
      },
      value.variant());
}

}  // namespace

// The UTF-8 of a write's text values, in one buffer sized for all of them
// before the first is bound (so none moves) and kept until the statement is
// reset: SQLite reads the text in place instead of taking a copy of its own
// of each value, and clearing the bindings frees nothing. Declared before the
// statement's use, so it outlives it.
class Connection::Utf8Arena {
 public:
  explicit Utf8Arena(const ColumnValues& values) {
    qsizetype units = 0;
    for (const auto& v : values)
      if (const auto* text = std::get_if<QString>(&v.value.variant())) units += text->size();
    buffer_.resize(encoder_.requiredSpace(units));
  }
  // The text's UTF-8 in the buffer; none for text QString::toUtf8 writes
  // otherwise (a broken surrogate pair, which it writes as '?').
  std::optional<QByteArrayView> add(const QString& text) {
    char* start = buffer_.data() + used_;
    char* end = encoder_.appendToBuffer(start, text);
    if (encoder_.hasError()) {
      encoder_.resetState();
      return std::nullopt;
    }
    used_ = end - buffer_.data();
    return QByteArrayView(start, end - start);
  }

 private:
  // Stateless: a broken surrogate pair at the end of one value is not carried to the next.
  QStringEncoder encoder_{QStringConverter::Utf8, QStringConverter::Flag::Stateless};
  QVarLengthArray<char, 1024> buffer_;
  qsizetype used_ = 0;
};

void Connection::bindAll(sqlite3_stmt* stmt, const SqlParams& params, int first) {
  for (size_t i = 0; i < params.size(); ++i) {
    const int rc = bindOne(stmt, first + int(i), params[i]);
    if (rc != SQLITE_OK) fail(rc);
  }
}

void Connection::bindValue(sqlite3_stmt* stmt, const ColumnValue& v, int& index, Utf8Arena& arena) {
  if (v.expression) {
    bindAll(stmt, v.expression->params, index);
    index += int(v.expression->params.size());
    return;
  }
  int rc;
  const auto* text = std::get_if<QString>(&v.value.variant());
  if (const auto utf8 = text ? arena.add(*text) : std::nullopt) {
    rc = sqlite3_bind_text(stmt, index, utf8->data(), int(utf8->size()), SQLITE_STATIC);
  } else if (const auto* bytes = std::get_if<QByteArray>(&v.value.variant())) {
    // The values outlive the statement's use.
    rc = sqlite3_bind_blob(stmt, index, bytes->constData(), int(bytes->size()), SQLITE_STATIC);
  } else {
    rc = bindOne(stmt, index, v.value);
  }
  ++index;
  if (rc != SQLITE_OK) fail(rc);
}

void Connection::bindValues(sqlite3_stmt* stmt, const ColumnValues& values, int& index, Utf8Arena& arena) {
  for (const auto& v : values) bindValue(stmt, v, index, arena);
}

int Connection::stepDone(sqlite3_stmt* stmt) {
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) fail(rc);
  return sqlite3_changes(db_);
}

bool Connection::holdsTable(const QString& table) {
  return !scalar(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"), {table}).isNull();
}

int Connection::execute(const QString& sql, const SqlParams& params) {
  StatementUse stmt = use(db_, prepared(sql.toUtf8()));
  bindAll(stmt.get(), params);
  return stepDone(stmt.get());
}

void Connection::executeScript(const QString& sql) {
  char* error = nullptr;
  const int rc = sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &error);
  if (rc != SQLITE_OK) {
    const QString message = QString::fromUtf8(error ? error : sqlite3_errmsg(db_));
    sqlite3_free(error);
    throw SqliteException(rc, message);
  }
}

void Connection::query(const QString& sql, const SqlParams& params,
                       const std::function<void(const ResultRow&)>& onRow) {
  StatementUse stmt = use(db_, prepared(sql.toUtf8()));
  bindAll(stmt.get(), params);
  ResultColumns columns(stmt.get());
  int rc;
  while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) onRow(ResultRow(stmt.get(), &columns));
  if (rc != SQLITE_DONE) fail(rc);
}

SqlRows Connection::select(const QString& sql, const SqlParams& params) {
  SqlRows out;
  query(sql, params, [&out](const ResultRow& r) {
    if (out.columns.isEmpty()) out.columns = r.columnNames();
    std::vector<SqlValue> row;
    row.reserve(size_t(r.columnCount()));
    for (int i = 0; i < r.columnCount(); ++i) row.push_back(r.value(i));
    out.rows.push_back(std::move(row));
  });
  return out;
}

SqlValue Connection::scalar(const QString& sql, const SqlParams& params) {
  SqlValue value;
  bool first = true;
  query(sql, params, [&](const ResultRow& r) {
    if (first && r.columnCount() > 0) value = r.value(0);
    first = false;
  });
  return value;
}

int Connection::userVersion() { return int(scalar(QStringLiteral("PRAGMA user_version")).toInteger()); }

void Connection::setUserVersion(int version) { executeScript(QStringLiteral("PRAGMA user_version = %1").arg(version)); }

qint64 Connection::lastInsertRowId() const { return sqlite3_last_insert_rowid(db_); }

bool Connection::inTransaction() const { return sqlite3_get_autocommit(db_) == 0; }

QString Connection::begin() {
  if (!inTransaction()) {
    executeScript(QStringLiteral("BEGIN IMMEDIATE"));
    return {};
  }
  const QString name = QStringLiteral("qiv_sp_%1").arg(++savepointDepth_);
  try {
    executeScript(QStringLiteral("SAVEPOINT ") + name);
  } catch (...) {
    --savepointDepth_;
    throw;
  }
  return name;
}

void Connection::setSyncedCommits(bool synced) {
  executeScript(synced ? QStringLiteral("PRAGMA synchronous = FULL") : QStringLiteral("PRAGMA synchronous = NORMAL"));
}

void Connection::commit(const QString& savepoint) {
  if (savepoint.isEmpty()) {
    executeScript(QStringLiteral("COMMIT"));
  } else {
    executeScript(QStringLiteral("RELEASE ") + savepoint);
    --savepointDepth_;
  }
}

void Connection::rollback(const QString& savepoint) {
  try {
    if (savepoint.isEmpty()) {
      if (inTransaction()) executeScript(QStringLiteral("ROLLBACK"));
    } else {
      --savepointDepth_;
      executeScript(QStringLiteral("ROLLBACK TO ") + savepoint + QStringLiteral("; RELEASE ") + savepoint);
    }
  } catch (...) {
    // The error that caused the rollback is the one worth reporting.
  }
}

// ---- Writes of the table layer

namespace {

// Operation, table and columns of a write; built on the stack, copied only when cached.
using ShapeKey = QVarLengthArray<char, 128>;

ShapeKey shapeKey(Op op, const TableInfo& table, const ColumnValues& values) {
  ShapeKey key;
  key.append(char(op));
  const auto address = reinterpret_cast<quintptr>(&table);
  key.append(reinterpret_cast<const char*>(&address), sizeof(address));
  for (const auto& v : values) {
    key.append(char(v.column & 0xff));
    key.append(char(v.column >> 8));
  }
  return key;
}

bool hasExpression(const ColumnValues& values) {
  for (const auto& v : values)
    if (v.expression) return true;
  return false;
}

QString placeholder(const ColumnValue& v) {
  return v.expression ? u'(' + v.expression->sql + u')' : QStringLiteral("?");
}

bool isKey(const TableInfo& table, int column) { return table.columns()[size_t(column)].options.primaryKey; }

// A value of a write as a statement names it: its column, quoted, and its
// parameter numbered by its place (?1, ?2, ...), so that one statement may
// name it twice while it is bound once.
struct NumberedValue {
  QString name;
  QString mark;
  bool key;
};

std::vector<NumberedValue> numbered(const TableInfo& table, const ColumnValues& values) {
  std::vector<NumberedValue> out;
  out.reserve(values.size());
  for (size_t i = 0; i < values.size(); ++i)
    out.push_back({quoteIdentifier(table.columns()[size_t(values[i].column)].name()), QStringLiteral("?%1").arg(i + 1),
                   isKey(table, values[i].column)});
  return out;
}

}  // namespace

sqlite3_stmt* Connection::shaped(const ShapeKeyView& key, const std::function<QString()>& buildSql) {
  const QByteArray lookup = QByteArray::fromRawData(key.data(), key.size());
  if (!key.empty()) {
    if (auto* stmt = shapeStatements_.value(lookup)) return stmt;
  }
  sqlite3_stmt* stmt = prepared(buildSql().toUtf8());
  if (!key.empty()) shapeStatements_.insert(QByteArray(key.data(), key.size()), stmt);
  return stmt;
}

qint64 Connection::insertValues(const TableInfo& table, const ColumnValues& values, InsertMode mode) {
  const Op op = mode == InsertMode::orIgnore ? Op::insertOrIgnore : Op::insert;
  const ShapeKey key = hasExpression(values) ? ShapeKey() : shapeKey(op, table, values);
  Utf8Arena arena(values);
  StatementUse stmt = use(db_, shaped(key, [&] {
                            QString text = mode == InsertMode::orIgnore ? QStringLiteral("INSERT OR IGNORE INTO ")
                                                                        : QStringLiteral("INSERT INTO ");
                            text += table.quotedName();
                            if (values.empty()) return text + QStringLiteral(" DEFAULT VALUES");
                            QStringList names, marks;
                            for (const auto& v : values) {
                              names << quoteIdentifier(table.columns()[size_t(v.column)].name());
                              marks << placeholder(v);
                            }
                            return text + QStringLiteral(" (") + names.join(QStringLiteral(", ")) +
                                   QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) + u')';
                          }));
  int index = 1;
  bindValues(stmt.get(), values, index, arena);
  stepDone(stmt.get());
  return sqlite3_last_insert_rowid(db_);
}

int Connection::updateByKey(const TableInfo& table, const ColumnValues& values) {
  size_t keys = 0;
  for (const auto& v : values)
    if (isKey(table, v.column)) ++keys;
  if (keys != table.primaryKey().size())
    throw AppException(QStringLiteral("An update of %1 by its key needs every key column").arg(table.sqlName()));
  // Without other columns the key sets itself: the update still tells whether the row exists.
  const bool keysOnly = keys == values.size();
  auto isSet = [&](const ColumnValue& v) { return keysOnly || !isKey(table, v.column); };
  const ShapeKey key = hasExpression(values) ? ShapeKey() : shapeKey(Op::updateKey, table, values);
  Utf8Arena arena(values);
  StatementUse stmt = use(db_, shaped(key, [&] {
                            QStringList assignments, conditions;
                            for (const auto& v : values) {
                              const QString name = quoteIdentifier(table.columns()[size_t(v.column)].name());
                              if (isSet(v)) assignments << name + QStringLiteral(" = ") + placeholder(v);
                              if (isKey(table, v.column)) conditions << name + QStringLiteral(" = ") + placeholder(v);
                            }
                            // OR FAIL: the whole key names at most one row, and its
                            // constraints are checked before it is written, so a
                            // failure leaves nothing to back out, as under the
                            // default ABORT. Under ABORT the store writes every
                            // page the update changes to an encrypted statement
                            // journal first, inside a longer transaction (a
                            // pull's) once more per row.
                            return QStringLiteral("UPDATE OR FAIL ") + table.quotedName() + QStringLiteral(" SET ") +
                                   assignments.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ") +
                                   conditions.join(QStringLiteral(" AND "));
                          }));
  int index = 1;
  for (const auto& v : values)
    if (isSet(v)) bindValue(stmt.get(), v, index, arena);
  for (const auto& v : values)
    if (isKey(table, v.column)) bindValue(stmt.get(), v, index, arena);
  return stepDone(stmt.get());
}

// A row written again as the store holds it is no change: no row is
// written, so the update hook does not fire and no watcher of the table is
// woken (the first pull after a start applies again every row of the minutes
// before its mark, most of them as they are stored). The comparison is the
// update's own condition, so the stored row is read once, by the update.
// SQLCipher 3.4.1 has no upsert: the update of the row by its key when a
// value differs, then the insert of the row when none is stored. A value
// computed in SQL from the stored row counts as a change.
void Connection::upsertValues(const TableInfo& table, const ColumnValues& values, bool stored) {
  size_t keysGiven = 0;
  for (const auto& v : values)
    if (isKey(table, v.column)) ++keysGiven;
  if (keysGiven != table.primaryKey().size() || keysGiven == 0) {
    insertValues(table, values, InsertMode::plain);
    return;
  }
  if (hasExpression(values)) {
    if (updateByKey(table, values) > 0) return;
    insertValues(table, values, InsertMode::plain);
    return;
  }
  if (keysGiven < values.size() && updateDiffering(table, values) > 0) return;
  // An INSERT ... SELECT that asks the table itself whether the row is there
  // would first copy its one row into a temporary table, at each call.
  if (!stored && !storedByKey(table, values)) insertValues(table, values, InsertMode::plain);
}

// Values without expressions, each bound once in its order.
int Connection::updateDiffering(const TableInfo& table, const ColumnValues& values) {
  const ShapeKey key = shapeKey(Op::updateDiffering, table, values);
  Utf8Arena arena(values);
  StatementUse stmt = use(db_, shaped(key, [&] {
                            QStringList assignments, conditions, differences;
                            for (const auto& [name, mark, isKeyColumn] : numbered(table, values)) {
                              if (isKeyColumn) {
                                conditions << name + QStringLiteral(" = ") + mark;
                              } else {
                                assignments << name + QStringLiteral(" = ") + mark;
                                // Byte for byte, whatever collation the column declares; IS NOT
                                // tells NULL from a value.
                                differences
                                    << name + QStringLiteral(" IS NOT ") + mark + QStringLiteral(" COLLATE BINARY");
                              }
                            }
                            // OR FAIL, as updateByKey's.
                            return QStringLiteral("UPDATE OR FAIL ") + table.quotedName() + QStringLiteral(" SET ") +
                                   assignments.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ") +
                                   conditions.join(QStringLiteral(" AND ")) + QStringLiteral(" AND (") +
                                   differences.join(QStringLiteral(" OR ")) + u')';
                          }));
  int index = 1;
  bindValues(stmt.get(), values, index, arena);
  return stepDone(stmt.get());
}

bool Connection::storedByKey(const TableInfo& table, const ColumnValues& values) {
  const ShapeKey key = shapeKey(Op::selectKey, table, values);
  Utf8Arena arena(values);
  StatementUse stmt =
      use(db_, shaped(key, [&] {
            QStringList conditions;
            for (const auto& v : values)
              if (isKey(table, v.column))
                conditions << quoteIdentifier(table.columns()[size_t(v.column)].name()) + QStringLiteral(" = ?");
            return QStringLiteral("SELECT 1 FROM ") + table.quotedName() + QStringLiteral(" WHERE ") +
                   conditions.join(QStringLiteral(" AND "));
          }));
  int index = 1;
  for (const auto& v : values)
    if (isKey(table, v.column)) bindValue(stmt.get(), v, index, arena);
  const int rc = sqlite3_step(stmt.get());
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) fail(rc);
  return rc == SQLITE_ROW;
}

int Connection::updateValues(const TableInfo& table, const ColumnValues& values, const QString& where,
                             const SqlParams& params) {
  if (values.empty()) return 0;
  QStringList assignments;
  for (const auto& v : values)
    assignments << quoteIdentifier(table.columns()[size_t(v.column)].name()) + QStringLiteral(" = ") + placeholder(v);
  QString sql =
      QStringLiteral("UPDATE ") + table.quotedName() + QStringLiteral(" SET ") + assignments.join(QStringLiteral(", "));
  if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where;
  Utf8Arena arena(values);
  StatementUse stmt = use(db_, prepared(sql.toUtf8()));
  int index = 1;
  bindValues(stmt.get(), values, index, arena);
  bindAll(stmt.get(), params, index);
  return stepDone(stmt.get());
}

int Connection::deleteRows(const TableInfo& table, const QString& where, const SqlParams& params) {
  QString sql = QStringLiteral("DELETE FROM ") + table.quotedName();
  if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where;
  const int changed = execute(sql, params);
  // A DELETE without WHERE empties the table without reporting each row.
  if (changed > 0) markChanged(table.sqlName());
  return changed;
}

QString Connection::selectSql(const TableInfo& table, const QString& tail) {
  QString sql = QStringLiteral("SELECT * FROM ") + table.quotedName();
  if (!tail.isEmpty()) sql += u' ' + tail;
  return sql;
}

// ---- The page cache

void Connection::beginLargeCache() {
  if (largeCachePasses_ == 0) {
    const qint64 before = scalar(QStringLiteral("PRAGMA cache_size")).toInteger();
    // A negative size is in KiB: the cache holds that much whatever the page size.
    const qint64 logBefore = scalar(QStringLiteral("PRAGMA wal_autocheckpoint")).toInteger();
    executeScript(QStringLiteral("PRAGMA cache_size = -%1; PRAGMA wal_autocheckpoint = %2")
                      .arg(kLargeCacheKiB)
                      .arg(kLargeCacheLogPages));
    cacheSizeBefore_ = before;
    logPagesBefore_ = logBefore;
  }
  ++largeCachePasses_;
}

void Connection::endLargeCache() {
  if (largeCachePasses_ == 0 || --largeCachePasses_ > 0) return;
  executeScript(QStringLiteral("PRAGMA cache_size = %1; PRAGMA wal_autocheckpoint = %2")
                    .arg(cacheSizeBefore_)
                    .arg(logPagesBefore_));
}

// ---- Change tracking

void Connection::markChanged(const QString& table) {
  if (inTransaction()) pending_.insert(table);
  else committed_.insert(table);
}

QSet<QString> Connection::takeCommittedChanges() {
  QSet<QString> out;
  out.swap(committed_);
  return out;
}

void Connection::onUpdate(void* self, int, const char*, const char* table, long long) {
  auto* c = static_cast<Connection*>(self);
  if (c->lastTable_ == table) return;
  c->lastTable_ = table;
  c->pending_.insert(QString::fromUtf8(table));
}

int Connection::onCommit(void* self) {
  auto* c = static_cast<Connection*>(self);
  c->committed_.unite(c->pending_);
  c->pending_.clear();
  c->lastTable_.clear();
  return 0;
}

void Connection::onRollback(void* self) {
  auto* c = static_cast<Connection*>(self);
  c->pending_.clear();
  c->lastTable_.clear();
}

}  // namespace qiv
