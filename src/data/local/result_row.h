#pragma once

#include "data/local/sql_value.h"

#include <QByteArrayView>
#include <QHash>
#include <QStringList>
#include <vector>

struct sqlite3_stmt;

namespace qiv {

class TableInfo;

// The column names of one result, with the lookups that mapping rows needs.
// The names are read only when asked for by name: a table's own columns in
// their order (a "SELECT *" of it) are matched as they stand.
class ResultColumns {
 public:
  explicit ResultColumns(sqlite3_stmt* stmt);
  int count() const { return count_; }
  const QStringList& names() const;
  int indexOf(QStringView name) const;
  // Result index of every column of the table under the prefix (-1 where absent).
  const std::vector<int>& indexesFor(const TableInfo& table, QStringView prefix);

 private:
  struct Cached {
    const TableInfo* table;
    QString prefix;
    std::vector<int> indexes;
  };
  void readNames() const;
  sqlite3_stmt* stmt_;
  int count_;
  mutable bool named_ = false;
  mutable QStringList names_;
  mutable QHash<QString, int> lookup_;
  std::vector<Cached> cache_;
};

// One row of a result while its statement is being stepped.
class ResultRow {
 public:
  ResultRow(sqlite3_stmt* stmt, ResultColumns* columns) : stmt_(stmt), columns_(columns) {}
  int columnCount() const { return columns_->count(); }
  const QStringList& columnNames() const { return columns_->names(); }
  int indexOf(QStringView name) const { return columns_->indexOf(name); }
  const std::vector<int>& indexesFor(const TableInfo& table, QStringView prefix) const {
    return columns_->indexesFor(table, prefix);
  }

  bool isNull(int i) const;
  qint64 integer(int i) const;
  double real(int i) const;
  QString text(int i) const;
  // The text's UTF-8 bytes, valid until the statement steps on: for a
  // caller that compares or keeps few distinct values without a new string a row.
  QByteArrayView utf8(int i) const;
  QByteArray bytes(int i) const;
  SqlValue value(int i) const;
  // NULL when the result has no such column.
  SqlValue value(QStringView name) const;

 private:
  sqlite3_stmt* stmt_;
  ResultColumns* columns_;
};

}  // namespace qiv
