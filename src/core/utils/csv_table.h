#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace qiv {

// Rows of a delimited text. Line numbers count records from 1: every end of
// a record outside quotes counts, also of a blank record that was dropped;
// line breaks inside quoted fields do not.
struct CsvTable {
  QList<QStringList> rows;
  QList<int> rowLines;
  // The line on which a quote opened that was never properly closed.
  std::optional<int> unclosedQuoteLine;
  // The text holds more than a workbook may: a record wider than its
  // columns, more cells than its cell budget (rows as padded to their width)
  // or more text than its cell text budget. The rows then stop there.
  bool tooLarge = false;

  friend bool operator==(const CsvTable&, const CsvTable&) = default;
};

// Reads comma, semicolon, tab, pipe or Arabic-semicolon delimited text: an
// Excel "sep=" first line names the delimiter, else it is guessed from the
// first rows. `tabPreferred` makes the tab the default and wins ties for it
// (UTF-16 text, files named .tsv, .tab or .txt). Fields keep their blanks.
CsvTable parseCsvTable(QStringView text, bool tabPreferred);

// The text without a leading byte order mark.
QStringView stripBom(QStringView text);

}  // namespace qiv
