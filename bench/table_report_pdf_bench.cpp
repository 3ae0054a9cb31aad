#include "uikit/pdf/pdf_fonts.h"
#include "uikit/pdf/report_pdf.h"

#include "bench_goal.h"
#include "bench_pdf.h"

#include <benchmark/benchmark.h>
#include <QLocale>
#include <QRegularExpression>

using namespace qiv;

namespace {

// A month of production in Persian: 2,000 rows with names, procedures (some
// holding Latin words), counts and amounts, and a total row.
ReportPdfJob persianProduction(int rows) {
  const QStringList names = {QStringLiteral("مریم احمدی"), QStringLiteral("رضا کریمی"), QStringLiteral("سارا محمدی"),
                             QStringLiteral("علی رضایی"), QStringLiteral("زهرا حسینی")};
  const QStringList procedures = {QStringLiteral("ترمیم کامپوزیت دو سطحی"), QStringLiteral("درمان ریشه با MTA"),
                                  QStringLiteral("جرم‌گیری و بروساژ"), QStringLiteral("روکش Zirconia"),
                                  QStringLiteral("کشیدن دندان عقل نهفته")};
  const QLocale fa(QLocale::Persian, QLocale::Iran);
  ReportPdfTable table;
  table.headers = {QStringLiteral("بیمار"), QStringLiteral("خدمت"), QStringLiteral("تعداد"), QStringLiteral("مبلغ")};
  for (int i = 0; i < rows; ++i)
    table.rows.append({names[i % names.size()], procedures[i % procedures.size()], fa.toString(1 + i % 4),
                       fa.toString(qlonglong(250000 + (i % 37) * 125000))});
  table.totalRow =
      QStringList{QStringLiteral("جمع"), QString(), fa.toString(rows * 2), fa.toString(qlonglong(999999999))};
  table.freeTextColumns = {0, 1};
  table.rightAlignedColumns = {2, 3};
  ReportPdfJob job;
  job.table = table;
  job.title = QStringLiteral("گزارش تولید ماهانه");
  job.subtitle = QStringLiteral("۱ تا ۳۰ فروردین ۱۴۰۳");
  job.rtl = true;
  job.fontSize = 9;
  return job;
}

int pageCountOf(const QByteArray& pdf) {
  static const QRegularExpression page(QStringLiteral("/Type\\s*/Page[^s]"));
  return int(QString::fromLatin1(pdf).count(page));
}

// A report page's PDF of a month of production, 2,000 Persian rows, against
// the plain floor of the same rows. Goal: under 1.5 s and 5 times the floor
// (measured 568 ms, 492-579, 2.98x the floor, release, cores 0-1, load about
// 23 on 15 cores: about 2.6 and 1.7 times that), all 72 pages made.
void persianTableReport() {
  const ReportPdfJob job = persianProduction(2000);
  const QByteArray bold = PdfFonts::boldBytes(), regular = PdfFonts::regularBytes();
  PdfFonts::theme();  // faces registered once per process, as in the app
  QList<QStringList> rows{job.table->headers};
  rows.append(job.table->rows);
  QByteArray pdf;
  const bench::Paired paired = bench::interleave(
      3, [&] { pdf = job.bytes(bold, regular); },
      [&] { benchmark::DoNotOptimize(bench::plainTablePdf(rows, 9, true)); });
  bench::report({QStringLiteral("table report PDF, 2,000 Persian rows (%1 pages)").arg(pageCountOf(pdf)),
                 bench::millis(paired.subject), bench::millis(paired.baseline), bench::ratioText(paired.ratio),
                 QStringLiteral("< 1.5 s and < 5x the floor, 72 pages"),
                 paired.subject.median < 1.5 && paired.ratio.median < 5 && pageCountOf(pdf) == 72});
}
QIV_BENCH_GOAL(persianTableReport);

}  // namespace
