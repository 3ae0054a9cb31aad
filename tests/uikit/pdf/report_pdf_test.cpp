/*
 * Checks report PDFs from the table builder up to the exported file. ReportTablePdf is tested on
 * its own first, then whole jobs are rendered and read back as words with positions. The last
 * tests run the job on a worker thread and cover a long report, a failure and a timeout. Tables
 * are described here in their left-to-right column order; the mirroring for Persian is left to the
 * code under test.
 */
#include "uikit/pdf/report_pdf.h"
#include "core/errors/backend_errors.h"
#include "pdf_readback.h"
#include "support/backend/run_task.h"
#include "uikit/pdf/pdf_export.h"
#include "uikit/pdf/pdf_table.h"
#include "uikit/pdf/pdf_text.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

using namespace qiv;

namespace {

// The total row is the sum of the two others: 7 + 1234 = 1241 and 1,250,000 + 90 = 1,250,090.
// Column numbers count from 0 and are those before mirroring.
ReportPdfTable nameCountAmount(bool withTotal) {
  ReportPdfTable table;
  table.headers = {QStringLiteral("Name"), QStringLiteral("Count"), QStringLiteral("Amount")};
  table.rows = {{QStringLiteral("Sara Ahmadi"), QStringLiteral("7"), QStringLiteral("1,250,000")},
                {QStringLiteral("Reza"), QStringLiteral("1234"), QStringLiteral("90")}};
  if (withTotal)
    table.totalRow = QStringList{QStringLiteral("Total"), QStringLiteral("1241"), QStringLiteral("1,250,090")};
  table.rightAlignedColumns = {1, 2};
  table.freeTextColumns = {0};
  return table;
}

ReportPdfJob jobOf(ReportPdfTable table, bool rtl) {
  ReportPdfJob job;
  job.table = std::move(table);
  job.title = rtl ? QStringLiteral("گزارش تولید") : QStringLiteral("Production");
  job.subtitle = QStringLiteral("2024-03-01 — 2024-03-31");
  job.rtl = rtl;
  job.fontSize = 10;
  return job;
}

QByteArray render(const ReportPdfJob& job) { return job.bytes(PdfFonts::boldBytes(), PdfFonts::regularBytes()); }

// Returns the nth exact match, counted from 0, or nullptr when there are too few. nth goes down
// only on a match, because && skips the decrement for other words. The pointer leads into words,
// so callers keep that list in a local variable.
const test::PdfReadback::Word* find(const QList<test::PdfReadback::Word>& words, const QString& text, int nth = 0) {
  for (const auto& w : words)
    if (w.text == text && nth-- == 0) return &w;
  return nullptr;
}

// Text without a bold setting counts as not bold, and so does an element of another type.
bool isBold(const PdfElementPtr& element) {
  if (auto* text = dynamic_cast<PdfText*>(element.get())) return text->style().bold.value_or(false);
  if (auto* text = dynamic_cast<PdfReadingOrderText*>(element.get())) return text->style().bold.value_or(false);
  return false;
}

}  // namespace

// In a right-to-left report column c of n moves to n - 1 - c: column 0 of 4 becomes 3, and the
// number columns 1 and 2 of 3 become 1 and 0. Cells, column sets and alignments have to move
// together, or the right alignment would land on the wrong column.
TEST(ReportTablePdfTest, MirrorsRowsAndColumnsForRightToLeft) {
  const ReportPdfTable table = nameCountAmount(true);
  EXPECT_EQ(ReportTablePdf::tableRows(table, false),
            (QList<QStringList>{table.rows[0], table.rows[1], *table.totalRow}));
  EXPECT_EQ(ReportTablePdf::tableRows(table, true).last(),
            (QStringList{QStringLiteral("1,250,090"), QStringLiteral("1241"), QStringLiteral("Total")}));
  EXPECT_EQ(ReportTablePdf::laidOutColumns({0, 2}, 3, true), (QSet<int>{2, 0}));
  EXPECT_EQ(ReportTablePdf::laidOutColumns({0}, 4, true), (QSet<int>{3}));
  EXPECT_EQ(ReportTablePdf::laidOutColumns({0}, 4, false), (QSet<int>{0}));
  const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
  EXPECT_EQ(ReportTablePdf::columnAlignments(table, false), (QMap<int, Qt::Alignment>{{1, right}, {2, right}}));
  EXPECT_EQ(ReportTablePdf::columnAlignments(table, true), (QMap<int, Qt::Alignment>{{1, right}, {0, right}}));
}

TEST(ReportTablePdfTest, OnlyTheTotalRowIsBold) {
  for (const bool rtl : {false, true}) {
    for (const bool withTotal : {false, true}) {
      SCOPED_TRACE(testing::Message() << "rtl " << rtl << " total " << withTotal);
      const auto table = ReportTablePdf::build(nameCountAmount(withTotal), rtl, 9);
      for (const auto& cell : table->header()) EXPECT_TRUE(isBold(cell.content));
      const auto& rows = table->rows();
      ASSERT_EQ(rows.size(), withTotal ? 3 : 2);
      // The total adds a row at the end. Without it no row may be bold, not even the last.
      for (qsizetype r = 0; r < rows.size(); ++r)
        for (const auto& cell : rows[r]) EXPECT_EQ(isBold(cell.content), withTotal && r == rows.size() - 1);
    }
  }
}

TEST(ReportTablePdfTest, ColumnsStandMirroredAndNumbersAlignRight) {
  for (const bool rtl : {false, true}) {
    SCOPED_TRACE(rtl);
    const test::PdfReadback back(render(jobOf(nameCountAmount(true), rtl)));
    back.renderFirstPage(rtl ? QStringLiteral("report_table_fa") : QStringLiteral("report_table_en"));
    const auto words = back.words();
    const auto *name = find(words, QStringLiteral("Name")), *count = find(words, QStringLiteral("Count")),
               *amount = find(words, QStringLiteral("Amount"));
    ASSERT_TRUE(name && count && amount);
    // x grows to the right, so the column with the smallest xMin is the leftmost.
    if (rtl) {
      EXPECT_LT(amount->xMin, count->xMin);
      EXPECT_LT(count->xMin, name->xMin);
    } else {
      EXPECT_LT(name->xMin, count->xMin);
      EXPECT_LT(count->xMin, amount->xMin);
    }
    // Counts of different widths end at the same right edge, in both languages.
    const auto *seven = find(words, QStringLiteral("7")), *many = find(words, QStringLiteral("1234"));
    ASSERT_TRUE(seven && many);
    EXPECT_NEAR(seven->xMax, many->xMax, 0.6);
    // If both numbers were equally wide, their right edges would also meet in a left-aligned
    // column, and the check above would prove nothing.
    EXPECT_GT(many->xMax - many->xMin, seven->xMax - seven->xMin + 5);
    const auto *sara = find(words, QStringLiteral("Sara")), *reza = find(words, QStringLiteral("Reza"));
    ASSERT_TRUE(sara && reza);
    // The names follow the document: left-aligned in English, right-aligned in Persian.
    if (rtl) {
      const auto* ahmadi = find(words, QStringLiteral("Ahmadi"));
      ASSERT_NE(ahmadi, nullptr);
      // The name comes back as two words, and the one that ends further right marks the edge of
      // the text.
      EXPECT_NEAR(std::max(sara->xMax, ahmadi->xMax), reza->xMax, 0.6);
    } else {
      EXPECT_NEAR(sara->xMin, reza->xMin, 0.6);
    }
  }
}

TEST(ReportTablePdfTest, PersianFreeTextKeepsItsReadingOrder) {
  ReportPdfTable table;
  table.headers = {QStringLiteral("بیمار"), QStringLiteral("شرح")};
  const QString note = QStringLiteral("درمان ریشه با MTA و پانسمان موقت");
  table.rows = {{QStringLiteral("Sara"), note}};
  table.freeTextColumns = {1};
  const test::PdfReadback back(render(jobOf(table, true)));
  back.renderFirstPage(QStringLiteral("report_free_text_fa"));
  const QString read = test::readable(back.text());
  // The page also holds the title and the headers, so the note is looked for inside the text
  // rather than compared with all of it.
  EXPECT_TRUE(read.contains(test::readable(note))) << read.toStdString();
  // Mirrored: the note (second column) stands left of the patient.
  const auto words = back.words();
  // The Latin word is easy to find as one whole word and marks where the note stands.
  const auto* mta = find(words, QStringLiteral("MTA"));
  ASSERT_NE(mta, nullptr);
  const auto* patient = find(words, QStringLiteral("Sara"));
  ASSERT_NE(patient, nullptr);
  EXPECT_GT(patient->xMin, mta->xMax);
}

TEST(ReportPdfTest, SummaryWithoutEntriesHasOnlyItsHeading) {
  ReportPdfJob job;
  job.title = QStringLiteral("Key figures");
  job.subtitle = QStringLiteral("March 2024");
  const test::PdfReadback back(render(job));
  EXPECT_EQ(back.pageCount(), 1);
  // readable drops blanks, which is why title and subtitle run together here.
  EXPECT_EQ(test::readable(back.text()), QStringLiteral("KeyfiguresMarch2024"));

  job.summary = {ReportSummaryEntry{QStringLiteral("Visits"), QStringLiteral("42")}, std::nullopt,
                 ReportSummaryEntry{QStringLiteral("Collected"), QStringLiteral("$1,200")}};
  const test::PdfReadback withEntries(render(job));
  withEntries.renderFirstPage(QStringLiteral("report_summary_en"));
  const auto words = withEntries.words();
  const auto *visits = find(words, QStringLiteral("Visits")), *value = find(words, QStringLiteral("42"));
  ASSERT_TRUE(visits && value);
  // Label at the start, value at the far end of the same line.
  EXPECT_LT(visits->xMax, 100);
  EXPECT_GT(value->xMin, 400);
  EXPECT_NEAR(visits->yMin, value->yMin, 1.5);
}

TEST(ReportPdfTest, WorkerLaysOutOffTheEventLoop) {
  ReportPdfTable table = nameCountAmount(true);
  // Only the data rows are replaced. The total row stays, follows the 600 new rows and is looked
  // for on the last page.
  table.rows.clear();
  for (int i = 0; i < 600; ++i)
    table.rows.append({QStringLiteral("بیمار شماره %1").arg(i), QString::number(i), QString::number(i * 1000)});
  int ticks = 0;
  QTimer ticker;
  // The ticker can fire only while this thread's event loop runs. Were the report laid out on this
  // thread, the loop would be blocked and the ticks would not be counted meanwhile.
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start(2);
  const QByteArray bytes =
      test::runTask(reportPdfOnWorker(jobOf(table, true), PdfFonts::boldBytes(), PdfFonts::regularBytes()));
  ticker.stop();
  EXPECT_GT(ticks, 0) << "the event loop stood still while the report was laid out";
  const test::PdfReadback back(bytes);
  EXPECT_GT(back.pageCount(), 10);
  // The header row is repeated on the last page too.
  const QString last = back.text(false, back.pageCount());
  EXPECT_TRUE(last.contains(QStringLiteral("Amount")));
  EXPECT_TRUE(last.contains(QStringLiteral("Total")));
}

// The two byte strings are no fonts, so the job fails on the worker. The exception has to travel
// back to the waiting caller instead of being lost on the other thread.
TEST(ReportPdfTest, WorkerFailureReachesTheCaller) {
  EXPECT_THROW(test::runTask(reportPdfOnWorker(jobOf(nameCountAmount(false), false), QByteArray("x"), QByteArray("y"))),
               AppException);
}

TEST(ReportPdfTest, SlowReportTimesOutAndWritesNoFile) {
  QTemporaryDir downloads;
  PdfExport exporter;
  // downloads is captured by reference and declared before the exporter, so the folder is still
  // there whenever the exporter asks for it.
  exporter.setFolders([&] { return downloads.path(); }, [] { return QString(); });
  ReportPdfTable table = nameCountAmount(false);
  for (int i = 0; i < 300; ++i) table.rows.append(table.rows[0]);
  const ReportPdfJob job = jobOf(table, false);
  // One millisecond stands against 302 rows, the two from the helper and 300 copies of the first,
  // so the limit should pass well before the layout is done.
  exporter.setTimeLimit(std::chrono::milliseconds(1));
  EXPECT_THROW(test::runTask(exporter.presentBytes(
                   [job] { return reportPdfOnWorker(job, PdfFonts::boldBytes(), PdfFonts::regularBytes()); },
                   QStringLiteral("Production"))),
               TimeoutException);
  // The abandoned worker finishes on its own; its bytes are dropped.
  QThreadPool::globalInstance()->waitForDone();
  // Looked at only once the pool is idle, so that a file written late by the worker would be seen
  // as well.
  EXPECT_TRUE(QDir(downloads.path()).entryList(QDir::Files).isEmpty());
}
