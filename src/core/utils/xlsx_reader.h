#pragma once

// A compact reader of Office Open XML workbooks (.xlsx) for the patient
// import: the first visible worksheet's cells as the texts a user sees
// (numbers plain, dates as ISO dates, times as hours and minutes; formulas give
// their cached values). Everything it reads comes from outside, so every part
// is streamed under budgets: a zip bomb, a huge sheet or a damaged package ends
// in one XlsxReadException, never in unbounded work.

#include "core/errors/app_exception.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

namespace qiv {

enum class XlsxProblem { unreadable, notAWorkbook, tooLarge };

QString xlsxProblemName(XlsxProblem problem);

// The reader's one failure: bad input, logged as a warning. Its detail names
// a part, a budget or an error position, never a cell's text.
class XlsxReadException : public AppException, public KnownFailure {
 public:
  XlsxReadException(XlsxProblem problem, QString detail);
  XlsxProblem problem() const { return problem_; }
  const QString& detail() const { return detail_; }
  std::optional<ExpectedFailure> expectedFailure() const override { return ExpectedFailure::badInput; }

 private:
  XlsxProblem problem_;
  QString detail_;
};

struct XlsxSheet {
  // The rows holding at least one non-empty cell, each one text per column
  // from A to its last non-empty cell; `rowNumbers` their 1-based sheet rows.
  QList<QStringList> rows;
  QList<int> rowNumbers;

  friend bool operator==(const XlsxSheet&, const XlsxSheet&) = default;
};

// The budgets of one read (a delimited text file's read keeps the cell and
// width budgets too).
struct XlsxBudgets {
  static constexpr int columns = 16384;                        // a row's width: A to XFD
  static constexpr int entries = 10000;                        // zip entries (unreadable past them)
  static constexpr qint64 partBytes = 64LL * 1024 * 1024;      // one part, declared and inflated
  static constexpr qint64 readBytes = 128LL * 1024 * 1024;     // all parts inflated by one read
  static constexpr qsizetype sharedStrings = 1000000;          // entries of the shared strings
  static constexpr qint64 paddedCells = 4000000;               // cells of the rows as padded
  static constexpr qint64 cellTextUnits = 64LL * 1024 * 1024;  // UTF-16 units of the cells' text
};

// The first visible worksheet (else the first worksheet; none: no rows).
XlsxSheet readXlsx(const QByteArray& bytes);

}  // namespace qiv
