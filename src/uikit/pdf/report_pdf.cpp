/*
 * Builds report PDFs from a table or a summary body, sets a shared heading above it, and
 * serialises the document on a worker thread. Control runs from the worker task through the job's
 * bytes and document to the page builders, and the font faces are made from raw bytes inside that
 * same call. For a right-to-left report the cells, the headers and the sets of column indices are
 * mirrored in separate steps, so a change to one mirroring must be matched in the others. The
 * builders keep no state between calls.
 */
#include "uikit/pdf/report_pdf.h"

#include "uikit/pdf/pdf_blocks.h"
#include "uikit/pdf/pdf_document.h"
#include "uikit/pdf/pdf_table.h"
#include "uikit/pdf/pdf_text.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

namespace qiv {

namespace {

QStringList reversed(QStringList list) {
  std::reverse(list.begin(), list.end());
  return list;
}

Qt::Alignment horizontal(Qt::Alignment a) { return a & Qt::AlignHorizontal_Mask; }

}  // namespace

// Takes the widest of the headers, the body rows and the total row: 3 headers and a row of 5 cells
// give 5. A table with none of them gives 0. Mirrored column indices are worked out from this
// number.
int ReportTablePdf::columnCount(const ReportPdfTable& table) {
  qsizetype count = table.headers.size();
  for (const auto& row : table.rows) count = std::max(count, row.size());
  if (table.totalRow) count = std::max(count, table.totalRow->size());
  return int(count);
}

QList<QStringList> ReportTablePdf::tableRows(const ReportPdfTable& table, bool rtl) {
  QList<QStringList> rows = table.rows;
  // The total goes in before the mirroring, so it is reversed like the other rows, and it goes in
  // last, which is how build finds it again.
  if (table.totalRow) rows.append(*table.totalRow);
  if (rtl)
    for (auto& row : rows) row = reversed(row);
  return rows;
}

// With 4 columns laid out right to left, {0, 1} becomes {3, 2}. An index past the end is not
// dropped: 5 becomes -2, which no cell ever asks for.
QSet<int> ReportTablePdf::laidOutColumns(const QSet<int>& columns, int columnCount, bool rtl) {
  if (!rtl) return columns;
  QSet<int> out;
  for (const int i : columns) out.insert(columnCount - 1 - i);
  return out;
}

// Columns that are not in the set get no entry, so the caller has to supply the alignment for
// them.
QMap<int, Qt::Alignment> ReportTablePdf::columnAlignments(const ReportPdfTable& table, bool rtl) {
  QMap<int, Qt::Alignment> out;
  for (const int i : laidOutColumns(table.rightAlignedColumns, columnCount(table), rtl))
    out.insert(i, Qt::AlignRight | Qt::AlignVCenter);
  return out;
}

std::shared_ptr<PdfTable> ReportTablePdf::build(const ReportPdfTable& table, bool rtl, double fontSize) {
  const PdfTextStyle cellStyle = PdfTextStyle::sized(fontSize);
  const PdfTextStyle headerStyle = PdfTextStyle::sized(fontSize, true);
  const int count = columnCount(table);
  const QList<QStringList> rows = tableRows(table, rtl);
  // With 3 body rows and a total, rows holds 4 and the total is at 3. Without a total the -1
  // matches no row, since r starts at 0.
  const qsizetype totalIndex = table.totalRow ? rows.size() - 1 : -1;
  const QStringList headers = rtl ? reversed(table.headers) : table.headers;
  const QMap<int, Qt::Alignment> aligned = columnAlignments(table, rtl);
  const QSet<int> freeText = laidOutColumns(table.freeTextColumns, count, rtl);
  // The fallback for columns without an alignment of their own: the edge where reading starts.
  const Qt::Alignment ordinary = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
  const Qt::LayoutDirection direction = rtl ? Qt::RightToLeft : Qt::LeftToRight;
  // The column here is a laid-out index, not a logical one, because aligned was mirrored already.
  auto alignmentOf = [&](int column) { return aligned.value(column, ordinary); };

  QList<PdfTable::Cell> header;
  for (int c = 0; c < headers.size(); ++c)
    header.append(
        {std::make_shared<PdfText>(headers[c], direction, horizontal(alignmentOf(c)), headerStyle), alignmentOf(c)});

  QList<QList<PdfTable::Cell>> body;
  body.reserve(rows.size());
  for (qsizetype r = 0; r < rows.size(); ++r) {
    // The total row shares the bold header style; the reference stays valid because both styles
    // outlive the loop.
    const PdfTextStyle& style = r == totalIndex ? headerStyle : cellStyle;
    QList<PdfTable::Cell> cells;
    cells.reserve(rows[r].size());
    for (int c = 0; c < rows[r].size(); ++c) {
      const QString& text = rows[r][c];
      // Free text is handed the table's direction and the style but no alignment, unlike ordinary
      // text, which gets the horizontal part of its column's. freeText holds mirrored indices, so
      // c can be looked up directly.
      PdfElementPtr content = freeText.contains(c)
                                  ? pdfStoredText(text, rtl, style)
                                  : std::make_shared<PdfText>(text, direction, horizontal(alignmentOf(c)), style);
      cells.append({std::move(content), alignmentOf(c)});
    }
    body.append(std::move(cells));
  }
  return std::make_shared<PdfTable>(std::move(header), std::move(body));
}

// Elements are added in reading order from the top. An empty byline leaves out its spacer too, so
// no extra gap is left under the subtitle.
std::shared_ptr<PdfDocument> ReportPdf::document(const PdfFontFace& regular, const PdfFontFace& bold, bool rtl,
                                                 const QString& subtitle, const QString& title,
                                                 std::shared_ptr<PdfElement> body, const QString& byline) {
  const Qt::LayoutDirection direction = rtl ? Qt::RightToLeft : Qt::LeftToRight;
  const Qt::Alignment start = rtl ? Qt::AlignRight : Qt::AlignLeft;
  auto document = std::make_shared<PdfDocument>(PdfTheme::of(regular, bold), direction);
  document->setTitle(title);
  document->add(std::make_shared<PdfText>(title, direction, start, PdfTextStyle::sized(18, true)));
  document->add(std::make_shared<PdfSpacer>(4));
  document->add(std::make_shared<PdfText>(subtitle, direction, start, PdfTextStyle::sized(10)));
  if (!byline.isEmpty()) {
    document->add(std::make_shared<PdfSpacer>(2));
    document->add(std::make_shared<PdfText>(byline, direction, start, PdfTextStyle::sized(10)));
  }
  document->add(std::make_shared<PdfSpacer>(12));
  // A null body is allowed and gives a document with the heading alone.
  if (body) document->add(std::move(body));
  return document;
}

std::shared_ptr<PdfDocument> ReportPdf::tableDocument(const PdfFontFace& regular, const PdfFontFace& bold, bool rtl,
                                                      const QString& subtitle, const ReportPdfTable& table,
                                                      const QString& title, double tableFontSize,
                                                      const QString& byline) {
  return document(regular, bold, rtl, subtitle, title, ReportTablePdf::build(table, rtl, tableFontSize), byline);
}

std::shared_ptr<PdfDocument> ReportPdf::summaryDocument(const PdfFontFace& regular, const PdfFontFace& bold, bool rtl,
                                                        const QList<std::optional<ReportSummaryEntry>>& entries,
                                                        const QString& subtitle, const QString& title,
                                                        const QString& byline) {
  const Qt::LayoutDirection direction = rtl ? Qt::RightToLeft : Qt::LeftToRight;
  auto body = std::make_shared<PdfColumn>();
  for (const auto& entry : entries) {
    // An absent entry stands for a divider: a thin grey rule with a spacer of 4 on both sides.
    if (!entry) {
      body->add(std::make_shared<PdfSpacer>(4));
      body->add(std::make_shared<PdfRule>(0.5, QColor(0xBD, 0xBD, 0xBD)));
      body->add(std::make_shared<PdfSpacer>(4));
      continue;
    }
    // Label at the start, value at the far end.
    auto label = std::make_shared<PdfText>(entry->label, direction, rtl ? Qt::AlignRight : Qt::AlignLeft,
                                           PdfTextStyle::sized(11));
    // The alignment is the opposite of the label's, so in a right-to-left report the value is set
    // to the left.
    auto value = std::make_shared<PdfText>(entry->value, direction, rtl ? Qt::AlignLeft : Qt::AlignRight,
                                           PdfTextStyle::sized(11, true));
    // The spacers of 3 sit inside the line's own column, so they belong to the block that is
    // wrapped below and not to the space between blocks.
    auto line = std::make_shared<PdfColumn>(QList<PdfElementPtr>{
        std::make_shared<PdfSpacer>(3),
        std::make_shared<PdfRow>(QList<PdfRow::Child>{{label, 1}, {std::make_shared<PdfSpacer>(0, 8), 0}, {value, 0}},
                                 PdfRow::CrossAlign::top, direction),
        std::make_shared<PdfSpacer>(3)});
    body->add(std::make_shared<PdfKeepTogether>(line));
  }
  return document(regular, bold, rtl, subtitle, title, body, byline);
}

// The table decides: when there is one, the summary entries are ignored. fontSize reaches the
// table alone, as summary lines use a fixed 11.
std::shared_ptr<PdfDocument> ReportPdfJob::document(const PdfFontFace& regular, const PdfFontFace& bold) const {
  if (table) return ReportPdf::tableDocument(regular, bold, rtl, subtitle, *table, title, fontSize, byline);
  return ReportPdf::summaryDocument(regular, bold, rtl, summary, subtitle, title, byline);
}

// The bold bytes come first here, while document takes the regular face first. Both parameters
// have the same type, so swapped arguments would compile without complaint.
QByteArray ReportPdfJob::bytes(const QByteArray& boldFontBytes, const QByteArray& regularFontBytes) const {
  const PdfFontFace regular = PdfFonts::faceFromBytes(regularFontBytes);
  const PdfFontFace bold = PdfFonts::faceFromBytes(boldFontBytes);
  return document(regular, bold)->toBytes();
}

// The parameters are taken by value so that they belong to the coroutine and not to the caller,
// then moved into the worker's closure. After that move they must not be read here.
QCoro::Task<QByteArray> reportPdfOnWorker(ReportPdfJob job, QByteArray boldFontBytes, QByteArray regularFontBytes) {
  struct Result {
    QByteArray bytes;
    std::exception_ptr error;
  };
  // QFuture carries only QException failures: bring any failure back by hand.
  auto future = QtConcurrent::run(
      [job = std::move(job), bold = std::move(boldFontBytes), regular = std::move(regularFontBytes)]() -> Result {
        // Everything that can throw, from reading the fonts to serialising, runs inside this try,
        // so a failure ends up in Result with empty bytes.
        try {
          return {job.bytes(bold, regular), nullptr};
        } catch (...) {
          return {{}, std::current_exception()};
        }
      });
  // The coroutine is suspended here while the worker runs, which leaves the calling thread free.
  Result result = co_await future;
  // The worker's exception is thrown again with its original type, so whoever awaits the task can
  // catch it as if the work had run in place.
  if (result.error) std::rethrow_exception(result.error);
  co_return result.bytes;
}

}  // namespace qiv
