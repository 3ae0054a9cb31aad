/*
 * Turns the bytes of a picked file into a cleaned table or a single problem. readSpreadsheet picks
 * the path: size and emptiness first, then the name and leading bytes, then the decoded text. Zip
 * packages go to readWorkbook and text to parseCsvTable, and both paths meet in cleanedTable,
 * which cleans cells and drops empty and title rows. The question-mark test runs on text files
 * only, after that cleaning, because it skips the first row as the header.
 */
#include "core/utils/spreadsheet_reader.h"

#include "core/utils/csv_table.h"
#include "core/utils/text_decoding.h"
#include "core/utils/worker_run.h"
#include "core/utils/xlsx_reader.h"

#include <QCryptographicHash>
#include <QRegularExpression>

namespace qiv {
namespace {

SpreadsheetReadResult problemOf(SpreadsheetProblem problem, std::optional<int> line = std::nullopt) {
  return {std::nullopt, problem, line};
}

// Tab, carriage return and line feed count here too, so cleanSpreadsheetCell must deal with them
// before it asks. U+200C and U+200D lie between the listed values and stay.
bool dropsUnit(char16_t u) {
  return u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x061C || u == 0x200B || u == 0x200E || u == 0x200F ||
         (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069) || u == 0xFEFF;
}

bool isTrimmedSpace(char16_t u) { return u == 0xFEFF || QChar::isSpace(u); }

// The text itself (shared, not copied) when there is nothing to trim: most
// cells of a list are clean, and a copy of each would double what a large
// list holds.
QString trimmedCell(const QString& text) {
  qsizetype start = 0;
  qsizetype end = text.size();
  while (start < end && isTrimmedSpace(text[start].unicode())) ++start;
  while (end > start && isTrimmedSpace(text[end - 1].unicode())) --end;
  if (start == 0 && end == text.size()) return text;
  return text.mid(start, end - start);
}

// True only where cleanSpreadsheetCell would return the same text, which lets cleanedTable skip
// the call; keep the two in step. The empty test comes first, as front() and back() need a
// character.
bool cellIsClean(const QString& text) {
  if (text.isEmpty()) return true;
  if (isTrimmedSpace(text.front().unicode()) || isTrimmedSpace(text.back().unicode())) return false;
  return std::none_of(text.begin(), text.end(), [](QChar c) { return dropsUnit(c.unicode()); });
}

// Knows ASCII, Persian and Arabic-Indic digits, so a row with a number in one of these is not
// taken for a header.
bool hasDigit(const QString& text) {
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if ((u >= u'0' && u <= u'9') || (u >= 0x06F0 && u <= 0x06F9) || (u >= 0x0660 && u <= 0x0669)) return true;
  }
  return false;
}

int filledCells(const QStringList& row) {
  return int(std::count_if(row.begin(), row.end(), [](const QString& c) { return !c.isEmpty(); }));
}

// Cleans every cell, keeps the rows with a filled cell and drops the leading
// title rows (a clinic's name, a list's title, a year) above a real header.
// Works in the rows it is given: a clean cell is left as it is and kept rows
// close up in place, so a large list is neither copied nor held twice.
SpreadsheetTable cleanedTable(QList<QStringList> rows, const QList<int>& numbers) {
  SpreadsheetTable table;
  table.lineNumbers.reserve(rows.size());
  qsizetype kept = 0;
  for (qsizetype i = 0; i < rows.size(); ++i) {
    QStringList& row = rows[i];
    bool filled = false;
    for (QString& cell : row) {
      if (!cellIsClean(cell)) cell = cleanSpreadsheetCell(cell);
      filled = filled || !cell.isEmpty();
    }
    if (!filled) continue;
    if (kept != i) rows[kept] = std::move(row);
    ++kept;
    // Keeps the source number beside its row. Where none was given, the place before empty rows
    // were dropped counts, so the third row given stays 3.
    table.lineNumbers.append(i < numbers.size() ? numbers[i] : int(i + 1));
  }
  rows.resize(kept);
  table.rows = std::move(rows);
  // Counts up to four so that three titles can be told from more: a one-column list of ten rows
  // stops at 4 and keeps all its rows.
  qsizetype titles = 0;
  while (titles < 4 && titles < table.rows.size() && filledCells(table.rows[titles]) == 1) ++titles;
  if (titles < 1 || titles > 3 || titles >= table.rows.size()) return table;
  const QStringList& header = table.rows[titles];
  // A header needs two filled cells and no digit; otherwise the one-cell rows above may be data
  // and stay.
  if (filledCells(header) < 2 || std::any_of(header.begin(), header.end(), hasDigit)) return table;
  const qsizetype after = std::min<qsizetype>(20, table.rows.size() - titles - 1);
  qsizetype wide = 0;
  for (qsizetype i = 0; i < after; ++i)
    if (filledCells(table.rows[titles + 1 + i]) >= 2) ++wide;
  // More than half of the sampled rows must be wide: of 20, 11 will do, while 10 gives 20 <= 20
  // and keeps the titles. With nothing below the header, this test is passed over.
  if (after > 0 && wide * 2 <= after) return table;
  table.rows.remove(0, titles);
  // Cut alike, or each line number would point at the wrong row.
  table.lineNumbers.remove(0, titles);
  return table;
}

SpreadsheetReadResult tableResult(SpreadsheetTable table) {
  if (table.rows.isEmpty()) return problemOf(SpreadsheetProblem::empty);
  return {std::move(table), std::nullopt, std::nullopt};
}

// The zip signature says little about the content, so namedXlsx decides how a zip without a
// workbook is reported: as an unreadable workbook under that name, else as no spreadsheet.
SpreadsheetReadResult readWorkbook(const QByteArray& bytes, bool namedXlsx) {
  XlsxSheet sheet;
  try {
    sheet = readXlsx(bytes);
  } catch (const XlsxReadException& e) {
    switch (e.problem()) {
      case XlsxProblem::tooLarge: return problemOf(SpreadsheetProblem::workbookTooLarge);
      case XlsxProblem::unreadable: return problemOf(SpreadsheetProblem::workbookUnreadable);
      case XlsxProblem::notAWorkbook:
        return problemOf(namedXlsx ? SpreadsheetProblem::workbookUnreadable : SpreadsheetProblem::notText);
    }
  }
  return tableResult(cleanedTable(std::move(sheet.rows), sheet.rowNumbers));
}

// Compound documents store entry names in UTF-16LE, hence the zero byte after each letter. A
// password-protected .xlsx is such a document, and this entry tells it from an old .xls.
bool isEncryptedPackage(const QByteArray& bytes) {
  static const QByteArray name = [] {
    QByteArray out;
    for (const char c : QByteArrayView("EncryptedPackage")) out.append(c).append('\0');
    return out;
  }();
  return bytes.contains(name);
}

}  // namespace

QString spreadsheetProblemName(SpreadsheetProblem problem) {
  switch (problem) {
    case SpreadsheetProblem::empty: return QStringLiteral("empty");
    case SpreadsheetProblem::notText: return QStringLiteral("notText");
    case SpreadsheetProblem::oldExcelWorkbook: return QStringLiteral("oldExcelWorkbook");
    case SpreadsheetProblem::workbookUnreadable: return QStringLiteral("workbookUnreadable");
    case SpreadsheetProblem::lettersLost: return QStringLiteral("lettersLost");
    case SpreadsheetProblem::tooLarge: return QStringLiteral("tooLarge");
    case SpreadsheetProblem::workbookTooLarge: return QStringLiteral("workbookTooLarge");
    case SpreadsheetProblem::openDocument: return QStringLiteral("openDocument");
    case SpreadsheetProblem::unclosedQuote: return QStringLiteral("unclosedQuote");
  }
  return {};
}

QString cleanSpreadsheetCell(const QString& text) {
  if (std::none_of(text.begin(), text.end(), [](QChar c) { return dropsUnit(c.unicode()); })) return trimmedCell(text);
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t u = text[i].unicode();
    if (u == u'\r') {
      // The line feed that follows writes the break, so a CR LF pair gives one line feed, as a
      // lone CR does.
      if (i + 1 < text.size() && text[i + 1] == u'\n') continue;
      out += u'\n';
    } else if (u == u'\n') {
      out += u'\n';
    } else if (u == u'\t') {
      out += u' ';
    } else if (!dropsUnit(u)) {
      out += text[i];
    }
  }
  // Trimmed last, since a dropped mark can hide a space: in U+200E, space, "a" the space is at the
  // edge only once the mark is gone.
  return trimmedCell(out);
}

bool lettersLostToQuestionMarks(const QList<QStringList>& rows) {
  static const QRegularExpression questionMarksOnly(QStringLiteral(R"(^(?=.*\?)[\s\p{P}\p{S}]+$)"),
                                                    QRegularExpression::UseUnicodePropertiesOption);
  static const QRegularExpression letter(QStringLiteral(R"(\p{L})"), QRegularExpression::UseUnicodePropertiesOption);
  int marks = 0;
  int letters = 0;
  for (qsizetype r = 0; r < std::min<qsizetype>(50, rows.size()); ++r)
    for (const QString& cell : rows[r]) {
      if (cell.isEmpty()) continue;
      if (questionMarksOnly.match(cell).hasMatch()) ++marks;
      else if (letter.match(cell).hasMatch()) ++letters;
    }
  // Two marks against one cell with letters mean a loss; two against two do not.
  return marks >= 2 && marks > letters;
}

SpreadsheetReadResult readSpreadsheet(const QByteArray& bytes, const QString& fileName, bool expectPersian) {
  if (bytes.size() > kSpreadsheetMaxBytes) return problemOf(SpreadsheetProblem::tooLarge);
  if (bytes.isEmpty()) return problemOf(SpreadsheetProblem::empty);
  const QString name = fileName.toLower();
  // An OpenDocument package names its type in its first, stored entry.
  if (name.endsWith(u".ods") || name.endsWith(u".fods") ||
      (bytes.startsWith(QByteArrayView("PK\x03\x04", 4)) &&
       bytes.left(256).contains("application/vnd.oasis.opendocument.spreadsheet")))
    return problemOf(SpreadsheetProblem::openDocument);
  if (bytes.startsWith(QByteArrayView("PK\x03\x04", 4))) return readWorkbook(bytes, name.endsWith(u".xlsx"));
  if (bytes.startsWith(QByteArrayView("\xD0\xCF\x11\xE0", 4)))
    return problemOf(isEncryptedPackage(bytes) ? SpreadsheetProblem::workbookUnreadable
                                               : SpreadsheetProblem::oldExcelWorkbook);
  const TextDecodeResult decoded = decodeSpreadsheetText(bytes, expectPersian);
  if (decoded.kind == SpreadsheetFileKind::notText || !decoded.text) return problemOf(SpreadsheetProblem::notText);
  if (decoded.kind == SpreadsheetFileKind::excelWorkbook) return problemOf(SpreadsheetProblem::oldExcelWorkbook);
  const QString& text = *decoded.text;

  // Markup decodes as text and would reach the parser as if it were rows, so it is caught first.
  // Only the first 512 characters are looked at.
  static const QRegularExpression markup(
      QStringLiteral(R"(^\s*(<\?xml|<!doctype html|<html|<table|<meta|<head|<body))"),
      QRegularExpression::CaseInsensitiveOption);
  if (markup.match(text.left(512)).hasMatch())
    return problemOf(name.endsWith(u".xls") || name.endsWith(u".xml") ? SpreadsheetProblem::oldExcelWorkbook
                                                                      : SpreadsheetProblem::notText);
  const bool utf16 = decoded.encoding == TextEncodingGuess::utf16le || decoded.encoding == TextEncodingGuess::utf16be;
  const bool tabPreferred = utf16 || name.endsWith(u".tsv") || name.endsWith(u".tab") || name.endsWith(u".txt");
  CsvTable csv = parseCsvTable(text, tabPreferred);
  if (csv.tooLarge) return problemOf(SpreadsheetProblem::tooLarge);
  if (csv.unclosedQuoteLine) return problemOf(SpreadsheetProblem::unclosedQuote, csv.unclosedQuoteLine);
  SpreadsheetTable table = cleanedTable(std::move(csv.rows), csv.rowLines);
  if (table.rows.isEmpty()) return problemOf(SpreadsheetProblem::empty);
  // The check reads the first 50 rows under the header; a copy of the rest would be a cost per row.
  if (lettersLostToQuestionMarks(table.rows.mid(1, 50))) return problemOf(SpreadsheetProblem::lettersLost);
  return {std::move(table), std::nullopt, std::nullopt};
}

QString importFileSha256(const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// The hash covers the raw bytes and is taken even when the reading ended in a problem.
SpreadsheetReadAndHash readAndHashSpreadsheet(const QByteArray& bytes, const QString& fileName, bool expectPersian) {
  SpreadsheetReadAndHash out;
  out.read = readSpreadsheet(bytes, fileName, expectPersian);
  out.sha256 = importFileSha256(bytes);
  return out;
}

// Both the bytes and the name are taken by value and moved into the job, so the worker does not
// depend on the caller's copies.
QCoro::Task<SpreadsheetReadAndHash> readSpreadsheetOnWorker(QByteArray bytes, QString fileName, bool expectPersian) {
  co_return co_await runOnWorker([bytes = std::move(bytes), fileName = std::move(fileName), expectPersian] {
    return readAndHashSpreadsheet(bytes, fileName, expectPersian);
  });
}

}  // namespace qiv
