#pragma once

// The file form of an import's problem rows: each row as it was read, with a
// reason column, in UTF-8 with a byte-order mark and CR LF line ends, so that
// a spreadsheet opens it with Persian intact and no cell acts as a formula.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace qiv {

struct ImportCsvRow {
  QStringList cells;  // the source row as read (may be empty when it is gone)
  QString reason;     // why it was set aside, in the reader's language
};

// One field: a formula-like text defused with a leading apostrophe (phone
// numbers, signed numbers and the ="000" idiom stay), then quoted where needed.
QString importCsvField(const QString& text);
// The header as read and "Reason" ("علت" in Persian), then one line per row,
// padded with empty fields to the header's width, its reason last.
QString importRowsCsv(const QStringList& header, const QList<ImportCsvRow>& rows, bool fa);
// The byte-order mark and the UTF-8 of the text.
QByteArray importCsvBytes(const QString& text);
// The picked file's name without its extension or unsafe characters, and "-rows.csv".
QString importProblemRowsFileName(const QString& sourceName);

}  // namespace qiv
