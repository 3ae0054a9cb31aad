#pragma once

#include "uikit/pdf/pdf_fonts.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QSet>
#include <QStringList>
#include <memory>
#include <optional>

namespace qiv {

class PdfDocument;
class PdfElement;
class PdfTable;

// A practice report's table as the PDF builder takes it. Column indices are in
// logical (left-to-right reading) order.
struct ReportPdfTable {
  QStringList headers;
  QList<QStringList> rows;
  std::optional<QStringList> totalRow;
  QSet<int> freeTextColumns;      // cells of either direction, typed by people
  QSet<int> rightAlignedColumns;  // numbers and amounts

  bool operator==(const ReportPdfTable&) const = default;
};

// One line of a summary report: a label and its value; a divider when absent.
struct ReportSummaryEntry {
  QString label;
  QString value;

  bool operator==(const ReportSummaryEntry&) const = default;
};

// Everything a background worker needs to lay a report out: plain data, copied.
struct ReportPdfJob {
  std::optional<ReportPdfTable> table;  // nothing for a summary report
  QString title;
  QString subtitle;
  // Whose report it is and when it was printed, under the subtitle.
  QString byline;
  QList<std::optional<ReportSummaryEntry>> summary;
  bool rtl = false;
  double fontSize = 9;

  // Lays the document out and serialises it; runs on the worker. Throws
  // AppException when the font bytes are not fonts.
  QByteArray bytes(const QByteArray& boldFontBytes, const QByteArray& regularFontBytes) const;
  // A table document when there is a table, else a summary document.
  std::shared_ptr<PdfDocument> document(const PdfFontFace& regular, const PdfFontFace& bold) const;
};

// Lays the job out on a background worker, off the event loop, and gives the
// PDF bytes. The worker gets copies of the job and of the (patched) font bytes
// and shares nothing else with the app.
QCoro::Task<QByteArray> reportPdfOnWorker(ReportPdfJob job, QByteArray boldFontBytes, QByteArray regularFontBytes);

// The table of a report. A right-to-left table is built mirrored: its columns
// reversed and drawn left to right, so the first column stands at the right edge.
class ReportTablePdf {
 public:
  static std::shared_ptr<PdfTable> build(const ReportPdfTable& table, bool rtl, double fontSize);
  // Body rows then the total row, each reversed when rtl.
  static QList<QStringList> tableRows(const ReportPdfTable& table, bool rtl);
  // Column indices as laid out: i becomes columnCount - 1 - i when rtl.
  static QSet<int> laidOutColumns(const QSet<int>& columns, int columnCount, bool rtl);
  // Right, vertically centred, for every laid-out right-aligned column.
  static QMap<int, Qt::Alignment> columnAlignments(const ReportPdfTable& table, bool rtl);
  static int columnCount(const ReportPdfTable& table);
};

// The common page of the practice reports: title (bold 18), subtitle (10),
// the byline when there is one (10), then the body.
class ReportPdf {
 public:
  static std::shared_ptr<PdfDocument> document(const PdfFontFace& regular, const PdfFontFace& bold, bool rtl,
                                               const QString& subtitle, const QString& title,
                                               std::shared_ptr<PdfElement> body, const QString& byline = {});
  static std::shared_ptr<PdfDocument> tableDocument(const PdfFontFace& regular, const PdfFontFace& bold, bool rtl,
                                                    const QString& subtitle, const ReportPdfTable& table,
                                                    const QString& title, double tableFontSize,
                                                    const QString& byline = {});
  static std::shared_ptr<PdfDocument> summaryDocument(const PdfFontFace& regular, const PdfFontFace& bold, bool rtl,
                                                      const QList<std::optional<ReportSummaryEntry>>& entries,
                                                      const QString& subtitle, const QString& title,
                                                      const QString& byline = {});
};

}  // namespace qiv
