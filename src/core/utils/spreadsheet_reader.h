#pragma once

// A picked patient list, as bytes and a name, read into one clean table of
// text cells or exactly one plain reason why it cannot be used: an .xlsx
// workbook (xlsx_reader.h) or a delimited text file (text_decoding.h,
// csv_table.h), told apart by their bytes first. Pure: runs inline or on a
// worker (readSpreadsheetOnWorker).

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace qiv {

enum class SpreadsheetProblem {
  empty,               // no bytes, or nothing left after cleaning
  notText,             // no spreadsheet at all
  oldExcelWorkbook,    // .xls (compound document), or an Excel XML/HTML export named .xls or .xml
  workbookUnreadable,  // password-protected, damaged, or a zip named .xlsx without a workbook
  lettersLost,         // a text file whose letters became "?"
  tooLarge,            // the file is over its limit
  workbookTooLarge,    // a workbook under the limit whose parts unpack past theirs
  openDocument,        // an OpenDocument spreadsheet (.ods, .fods)
  unclosedQuote,       // a quotation mark never closes (`line` says where it opened)
};

QString spreadsheetProblemName(SpreadsheetProblem problem);

struct SpreadsheetTable {
  // Rows in file order, each with at least one non-empty cell; the first is the header.
  QList<QStringList> rows;
  // Each row's number in the source: the record of a text file, the sheet row of a workbook.
  QList<int> lineNumbers;

  friend bool operator==(const SpreadsheetTable&, const SpreadsheetTable&) = default;
};

struct SpreadsheetReadResult {
  std::optional<SpreadsheetTable> table;
  std::optional<SpreadsheetProblem> problem;
  std::optional<int> line;  // with unclosedQuote only

  friend bool operator==(const SpreadsheetReadResult&, const SpreadsheetReadResult&) = default;
};

// Files larger than this are refused before any work.
inline constexpr qsizetype kSpreadsheetMaxBytes = 20 * 1024 * 1024;

// Every fault of the file is a problem, never an exception.
SpreadsheetReadResult readSpreadsheet(const QByteArray& bytes, const QString& fileName, bool expectPersian);
// Invisible and control marks out (the zero-width non-joiner and joiner
// kept), tabs as spaces, line breaks as line feeds, trimmed.
QString cleanSpreadsheetCell(const QString& text);
// Of the first 50 rows: at least two cells of question marks only, more than
// the cells with letters.
bool lettersLostToQuestionMarks(const QList<QStringList>& rows);

// The SHA-256 of the file as read, 64 lower-case hexadecimal digits.
QString importFileSha256(const QByteArray& bytes);

struct SpreadsheetReadAndHash {
  SpreadsheetReadResult read;
  QString sha256;

  friend bool operator==(const SpreadsheetReadAndHash&, const SpreadsheetReadAndHash&) = default;
};

// The read and the hash of one file, in the calling thread.
SpreadsheetReadAndHash readAndHashSpreadsheet(const QByteArray& bytes, const QString& fileName, bool expectPersian);
// The same on a worker of its own; an error inside it is raised here.
QCoro::Task<SpreadsheetReadAndHash> readSpreadsheetOnWorker(QByteArray bytes, QString fileName, bool expectPersian);

}  // namespace qiv
