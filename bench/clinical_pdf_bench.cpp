#include "presentation/features/clinical_pdf/clinical_pdf.h"
#include "uikit/pdf/pdf_document.h"
#include "uikit/pdf/pdf_fonts.h"
#include "uikit/pdf/report_pdf.h"

#include <benchmark/benchmark.h>
#include <QBuffer>
#include <QImage>

using namespace qiv;

namespace {

// A Persian plan of many lines over several visits, some procedures holding Latin words.
TreatmentPlanPdfInput persianPlan(int lines) {
  const QStringList procedures = {QStringLiteral("ترمیم کامپوزیت دو سطحی"), QStringLiteral("درمان ریشه با MTA"),
                                  QStringLiteral("جرم‌گیری و بروساژ"), QStringLiteral("روکش Zirconia"),
                                  QStringLiteral("کشیدن دندان عقل نهفته")};
  const char* decisions[] = {"Accepted", "Declined", "Undecided"};
  TreatmentPlanPdfInput in;
  in.fa = true;
  in.clinicName = QStringLiteral("دندانپزشکی مهر");
  in.patientName = QStringLiteral("سارا کریمی");
  for (int i = 0; i < lines; ++i) {
    TreatmentPlanItem item;
    item.procedureCode = QStringLiteral("D%1").arg(2000 + i % 50);
    item.description = procedures[i % procedures.size()];
    item.toothNumber = 11 + (i % 8) + 10 * ((i / 8) % 4);
    item.fee = 250000 + (i % 37) * 125000;
    item.acceptance = QString::fromLatin1(decisions[i % 3]);
    item.visitNumber = 1 + i / 20;
    item.sequenceOrder = i;
    in.items.append(item);
  }
  return in;
}

// The flow layer's table report of the same size: five columns, as many rows.
ReportPdfTable sameSizeTable(const TreatmentPlanPdfInput& plan) {
  ReportPdfTable table;
  table.headers = ClinicalPdf::planItemHeaders(true);
  for (const QStringList& row : ClinicalPdf::planItemRows(plan.items, true)) table.rows.append(row);
  table.freeTextColumns = {0};
  return table;
}

void BM_TreatmentPlanPdf200Lines(benchmark::State& state) {
  const TreatmentPlanPdfInput plan = persianPlan(200);
  PdfFonts::theme();  // faces registered once per process, as in the app
  PdfDocument::Output out;
  for (auto _ : state) {
    out = ClinicalPdf::treatmentPlanDocument(plan, QStringLiteral("1234"), std::nullopt)->render();
    benchmark::DoNotOptimize(out.bytes.data());
  }
  state.counters["pages"] = out.pageCount;
  state.counters["kB"] = out.bytes.size() / 1024.0;
}
BENCHMARK(BM_TreatmentPlanPdf200Lines)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TableReportPdf200Rows(benchmark::State& state) {
  const ReportPdfTable table = sameSizeTable(persianPlan(200));
  PdfFonts::theme();
  PdfDocument::Output out;
  for (auto _ : state) {
    out = ReportPdf::tableDocument(PdfFonts::regular(), PdfFonts::bold(), true, QStringLiteral("سارا کریمی"), table,
                                   QStringLiteral("طرح درمان"), 12)
              ->render();
    benchmark::DoNotOptimize(out.bytes.data());
  }
  state.counters["pages"] = out.pageCount;
  state.counters["kB"] = out.bytes.size() / 1024.0;
}
BENCHMARK(BM_TableReportPdf200Rows)->Unit(benchmark::kMillisecond)->Iterations(3);

// A full-mouth series of 18 intraoral films at sensor size, 16-bit grey, as PNG.
MountPdfInput fullMouthSeries() {
  MountPdfInput in;
  in.clinicName = QStringLiteral("Mehr Dental");
  in.columns = 6;
  in.rows = 3;
  in.patientName = QStringLiteral("Sara Karimi");
  for (int i = 0; i < 18; ++i) {
    QImage film(1000, 1333, QImage::Format_Grayscale16);
    for (int y = 0; y < film.height(); ++y) {
      auto* row = reinterpret_cast<quint16*>(film.scanLine(y));
      for (int x = 0; x < film.width(); ++x) row[x] = quint16((x * 37 + y * 91 + i * 4099 + (x ^ y) * 13) & 0xFFFF);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    film.save(&buffer, "PNG");
    in.slots.append({i % 6, i / 6, QStringLiteral("Film %1").arg(i + 1), png, RadiographType::periapical,
                     QStringLiteral("%1").arg(11 + i % 8)});
  }
  return in;
}

void BM_RadiographMountPdf18Films(benchmark::State& state) {
  const MountPdfInput mount = fullMouthSeries();
  PdfFonts::theme();
  PdfDocument::Output out;
  for (auto _ : state) {
    out = ClinicalPdf::radiographMountDocument(mount, std::nullopt)->render();
    benchmark::DoNotOptimize(out.bytes.data());
  }
  state.counters["pages"] = out.pageCount;
  state.counters["kB"] = out.bytes.size() / 1024.0;
}
BENCHMARK(BM_RadiographMountPdf18Films)->Unit(benchmark::kMillisecond)->Iterations(3);

// The table report with one row per film of the mount.
void BM_TableReportPdf18Rows(benchmark::State& state) {
  ReportPdfTable table;
  table.headers = {QStringLiteral("Film"), QStringLiteral("Type"), QStringLiteral("Teeth")};
  for (int i = 0; i < 18; ++i)
    table.rows.append(
        {QStringLiteral("Film %1").arg(i + 1), QStringLiteral("Periapical"), QString::number(11 + i % 8)});
  PdfFonts::theme();
  PdfDocument::Output out;
  for (auto _ : state) {
    out = ReportPdf::tableDocument(PdfFonts::regular(), PdfFonts::bold(), false, QStringLiteral("Sara Karimi"), table,
                                   QStringLiteral("Film Mount"), 12)
              ->render();
    benchmark::DoNotOptimize(out.bytes.data());
  }
  state.counters["pages"] = out.pageCount;
  state.counters["kB"] = out.bytes.size() / 1024.0;
}
BENCHMARK(BM_TableReportPdf18Rows)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
