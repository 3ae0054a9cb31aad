#pragma once

#include <QList>
#include <QString>

namespace qiv {

// A table whose rows point at a file on this device and at its uploaded copy.
struct FileColumns {
  QString pathColumn;
  QString table;
  QString urlColumn;
  friend bool operator==(const FileColumns&, const FileColumns&) = default;
};

// The tables whose rows carry a local file path and a remote URL, in the order
// the wipe and the export walk them.
QList<FileColumns> pathUrlFileColumns();

// The condition that leaves demonstration rows out: the column is NULL or
// does not begin with "demo-". `column` is a column name of this program's own.
QString notDemo(const QString& column);

}  // namespace qiv
