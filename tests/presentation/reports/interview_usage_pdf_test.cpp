// The interview usage report's PDF in Persian read back with pdftotext: every
// word of its titles, labels and figures, letter for letter, in reading order.

#include "domain/interview/interview_metrics.h"
#include "domain/interview/interview_page.h"
#include "presentation/features/reports/report_pdf_content.h"
#include "support/pdf_read_back.h"
#include "uikit/pdf/report_pdf.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>

namespace qiv::test {
namespace {

// Fills the metrics by hand, builds the report's sections from them, and uses those same sections
// both for the PDF and for the list of texts expected in it. The PDF is written to a temporary
// file, turned back into words and searched for the texts in the order they were drawn.
TEST(InterviewUsagePdf, PersianReadsBackWordForWord) {
  InterviewMetrics m;
  // The counts agree with each other: 9 finished, 2 ended early and 1 in progress make 12, and 9
  // of 12 is the 75 looked for at the end.
  m.started = 12;
  m.finished = 9;
  m.endedEarly = 2;
  m.inProgress = 1;
  // One stop at each point accounts for the two that ended early.
  m.stopPoints = {{InterviewStopPoint::baseForm, 1}, {InterviewStopPoint::assistant, 1}};
  // The modes also add up to 12, and 8 of 12 rounds to the 67 looked for at the end.
  m.modes = {{InterviewMode::formOnly, 4}, {InterviewMode::assistant, 8}};
  m.averageMinutes = 7.5;
  m.seeToday = 3;
  m.urgentNow = 1;
  m.patientProblems = {{QStringLiteral("other"), 2}};
  m.staffProblems = {{QStringLiteral("other"), 1}};
  m.onPatientPhone = 5;
  m.averageRating = 4.5;
  m.ratings = 6;
  const QList<ReportSection> sections = interviewUsageSections(m, true);
  ReportPdfJob job;
  job.title = QStringLiteral("مصاحبه‌های پیش از ویزیت");
  job.summary = interviewUsagePdfLines(sections);
  job.rtl = true;

  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("usage.pdf"));
  QFile out(path);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(job.bytes(PdfFonts::boldBytes(), PdfFonts::regularBytes()));
  // Closed before reading back, so that no bytes are left in the buffer when the file is opened
  // again.
  out.close();

  QStringList drawn{job.title};
  for (const ReportSection& section : sections) {
    drawn << section.title;
    for (const ReportSummaryEntry& line : section.lines) drawn << line.label << line.value;
  }
  // Without this, empty sections would leave almost nothing to look for and the next check would
  // pass.
  ASSERT_GT(drawn.size(), 20);
  const QStringList read = pdfWords(pdftotextOfFile(path, false));
  EXPECT_EQ(textsNotReadInOrder(read, drawn, true), QStringList()) << read.join(u' ').toStdString();
  // The figures are all there, digit for digit.
  for (const QString& figure : {QStringLiteral("۱۲"), QStringLiteral("۷۵"), QStringLiteral("۶۷")})
    EXPECT_TRUE(read.contains(figure)) << figure.toStdString();
}

}  // namespace
}  // namespace qiv::test
