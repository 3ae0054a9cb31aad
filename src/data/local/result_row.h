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
class ResultColumns {
 public:
  explicit ResultColumns(sqlite3_stmt* stmt);
  int count() const { return int(names_.size()); }
  const QStringList& names() const { return names_; }
  int indexOf(QStringView name) const { return lookup_.value(name.toString(), -1); }
  // Result index of every column of the table under the prefix (-1 where absent).
  const std::vector<int>& indexesFor(const TableInfo& table, QStringView prefix);

 private:
  struct Cached {
    const TableInfo* table;
    QString prefix;
    std::vector<int> indexes;
  };
  QStringList names_;
  QHash<QString, int> lookup_;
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
