#pragma once

// What the app saved for the member to open: the files under the home's
// Downloads or Documents folder whose names match a pattern.

#include <QDir>
#include <QString>
#include <QStringList>

namespace qiv::test {

// The paths of the saved files named like `pattern` ("prescription-*.pdf"),
// Downloads first, each folder in name order.
inline QStringList savedFiles(const QString& home, const QString& pattern) {
  QStringList out;
  for (const QString& folder : {QStringLiteral("/Downloads"), QStringLiteral("/Documents")}) {
    QDir dir(home + folder);
    for (const QString& name : dir.entryList({pattern}, QDir::Files, QDir::Name)) out << dir.filePath(name);
  }
  return out;
}

}  // namespace qiv::test
