#include "core/utils/csv_table.h"

#include "core/utils/xlsx_reader.h"

#include <QHash>
#include <QRegularExpression>
#include <algorithm>

namespace qiv {
namespace {

bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }

class Scanner {
 public:
  Scanner(QChar delimiter, int rowLimit) : delimiter_(delimiter), rowLimit_(rowLimit) {}

  CsvTable scan(QStringView text) {
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n && !full(); ++i) {
      const QChar c = text[i];
      if (inQuotes_) {
        if (c == u'"') {
          if (i + 1 < n && text[i + 1] == u'"') {
            field_ += u'"';
            ++i;
          } else {
            inQuotes_ = false;
            closedQuote_ = true;
          }
        } else {
          // The quoted text up to the next quote, taken at once.
          qsizetype end = i;
          for (; end < n && text[end] != u'"'; ++end)
            if (text[end] == u'\n' || text[end] == u'\r') quotedBreak_ = true;
          field_ += text.sliced(i, end - i);
          i = end - 1;
        }
        continue;
      }
      if (c == u'\r') {
        if (i + 1 < n && text[i + 1] == u'\n') continue;
        endRecord();
      } else if (c == u'\n') {
        endRecord();
      } else if (c == delimiter_) {
        endField();
      } else if (c == u'"' && atFieldStart_ && !closedQuote_) {
        field_.clear();
        inQuotes_ = true;
        quoteLine_ = line_;
      } else {
        // The field's text up to the next delimiter, quote or line break,
        // taken at once (this character may itself be a quote inside it).
        qsizetype end = i;
        for (; end < n && (end == i || !endsText(text[end])); ++end) {
          if (isBlank(text[end])) continue;
          if (closedQuote_ && quotedBreak_ && !table_.unclosedQuoteLine) table_.unclosedQuoteLine = quoteLine_;
          atFieldStart_ = false;
        }
        field_ += text.sliced(i, end - i);
        i = end - 1;
      }
    }
    if (!full()) {
      if (inQuotes_ && !table_.unclosedQuoteLine) table_.unclosedQuoteLine = quoteLine_;
      if (!field_.isEmpty() || !row_.isEmpty() || inQuotes_ || closedQuote_) endRecord();
    }
    return std::move(table_);
  }

 private:
  bool full() const { return table_.tooLarge || (rowLimit_ > 0 && table_.rows.size() >= rowLimit_); }
  bool endsText(QChar c) const { return c == u'"' || c == u'\n' || c == u'\r' || c == delimiter_; }

  // A record wider than a workbook's row, or more cells or text than a
  // workbook may hold, ends the read: a file of delimiters alone would
  // otherwise be millions of empty cells.
  void endField() {
    textUnits_ += field_.size();
    if (row_.size() >= XlsxBudgets::columns || paddedCells_ + row_.size() + 1 > XlsxBudgets::paddedCells ||
        textUnits_ > XlsxBudgets::cellTextUnits) {
      table_.tooLarge = true;
      row_.clear();
      field_.clear();
      return;
    }
    row_.append(field_);
    field_.clear();
    atFieldStart_ = true;
    inQuotes_ = false;
    closedQuote_ = false;
    quotedBreak_ = false;
  }

  void endRecord() {
    endField();
    if (table_.tooLarge) return;
    bool kept = false;
    for (const QString& f : row_) kept = kept || !f.trimmed().isEmpty();
    if (kept) {
      paddedCells_ += row_.size();
      table_.rows.append(row_);
      table_.rowLines.append(line_);
    }
    const qsizetype width = row_.size();
    row_.clear();
    row_.reserve(width);
    ++line_;
  }

  const QChar delimiter_;
  const int rowLimit_;
  CsvTable table_;
  QStringList row_;
  QString field_;
  bool atFieldStart_ = true;
  bool inQuotes_ = false;
  bool closedQuote_ = false;
  bool quotedBreak_ = false;
  int quoteLine_ = 0;
  int line_ = 1;
  qint64 paddedCells_ = 0;
  qint64 textUnits_ = 0;
};

// The delimiter is guessed from the first rows within a mebibyte: a file of
// one endless line (19 MB of commas, a binary export) was otherwise read to
// its end once for each candidate that never split it, before the real read.
constexpr qsizetype kGuessSampleUnits = qsizetype(1) << 20;

QChar guessDelimiter(QStringView whole, bool tabPreferred) {
  QStringView text = whole.first(std::min(whole.size(), kGuessSampleUnits));
  if (text.size() < whole.size())
    if (const qsizetype lastBreak = text.lastIndexOf(u'\n'); lastBreak > 0) text = text.first(lastBreak + 1);
  QChar best = tabPreferred ? QChar(u'\t') : QChar(u',');
  // Scores are fractions compared exactly: rows with the mode count / rows scanned.
  qsizetype bestHits = 0, bestRows = 1, bestMode = 0;
  for (QChar candidate : {QChar(u','), QChar(u';'), QChar(u'\t'), QChar(u'|'), QChar(0x061B)}) {
    const CsvTable sample = Scanner(candidate, 20).scan(text);
    if (sample.rows.isEmpty()) continue;
    QHash<qsizetype, qsizetype> rowsByCount;
    for (const QStringList& row : sample.rows)
      if (row.size() > 1) ++rowsByCount[row.size()];
    if (rowsByCount.isEmpty()) continue;
    qsizetype mode = 0, modeRows = 0;
    for (auto it = rowsByCount.cbegin(); it != rowsByCount.cend(); ++it)
      if (it.value() > modeRows || (it.value() == modeRows && it.key() > mode)) {
        mode = it.key();
        modeRows = it.value();
      }
    const qsizetype rows = sample.rows.size();
    const qsizetype lhs = modeRows * bestRows, rhs = bestHits * rows;
    const bool candidateTab = tabPreferred && candidate == u'\t';
    const bool bestTab = tabPreferred && best == u'\t';
    const bool better =
        lhs > rhs || (lhs == rhs && ((candidateTab && !bestTab) || (candidateTab == bestTab && mode > bestMode)));
    if (better) {
      best = candidate;
      bestHits = modeRows;
      bestRows = rows;
      bestMode = mode;
    }
  }
  return best;
}

}  // namespace

QStringView stripBom(QStringView text) { return text.startsWith(QChar(0xFEFF)) ? text.mid(1) : text; }

CsvTable parseCsvTable(QStringView input, bool tabPreferred) {
  QStringView text = stripBom(input);
  std::optional<QChar> delimiter;
  qsizetype firstBreak = 0;
  while (firstBreak < text.size() && text[firstBreak] != u'\n' && text[firstBreak] != u'\r') ++firstBreak;
  static const QRegularExpression sepLine(QStringLiteral(R"re(^[ ]*"?sep=(.)"?[ ]*$)re"),
                                          QRegularExpression::CaseInsensitiveOption);
  const auto hint = sepLine.match(text.left(firstBreak).toString());
  if (hint.hasMatch()) {
    delimiter = hint.capturedView(1).at(0);
    qsizetype next = firstBreak;
    if (next < text.size() && text[next] == u'\r') ++next;
    if (next < text.size() && text[next] == u'\n') ++next;
    text = text.mid(next);
  }
  if (text.isEmpty()) return {};
  return Scanner(delimiter.value_or(guessDelimiter(text, tabPreferred)), 0).scan(text);
}

}  // namespace qiv
