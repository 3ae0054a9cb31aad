#include "presentation/features/clinical_pdf/clinical_pdf.h"
#include "uikit/pdf/pdf_document.h"
#include "uikit/pdf/pdf_fonts.h"
#include "uikit/pdf/report_pdf.h"

#include "bench_goal.h"
#include "bench_pdf.h"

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
    item.fee = Money::fromReal(250000 + (i % 37) * 125000);
    item.acceptance = QString::fromLatin1(decisions[i % 3]);
    item.visitNumber = 1 + i / 20;
    item.sequenceOrder = i;
    in.items.append(item);
  }
  return in;
}

// The plan PDF a plan page exports, 200 Persian lines, against the plain
// floor of the same rows. Goal: under 120 ms, about three times the 45 ms of
// the pinned release run it was set from.
void treatmentPlanPdf() {
  const TreatmentPlanPdfInput plan = persianPlan(200);
  PdfFonts::theme();  // faces registered once per process, as in the app
  QList<QStringList> rows{ClinicalPdf::planItemHeaders(true)};
  for (const QStringList& row : ClinicalPdf::planItemRows(plan.items, true)) rows.append(row);
  int pages = 0;
  const bench::Paired paired = bench::interleave(
      5,
      [&] {
        pages = ClinicalPdf::treatmentPlanDocument(plan, QStringLiteral("1234"), std::nullopt)->render().pageCount;
      },
      [&] { benchmark::DoNotOptimize(bench::plainTablePdf(rows, 10, true)); });
  bench::report({QStringLiteral("treatment plan PDF, 200 lines (%1 pages)").arg(pages), bench::millis(paired.subject),
                 bench::millis(paired.baseline), bench::ratioText(paired.ratio), QStringLiteral("< 120 ms"),
                 paired.subject.median < 0.120});
}
QIV_BENCH_GOAL(treatmentPlanPdf);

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

// The mount PDF the imaging page exports: 18 films, against the floor that
// decodes the same films and draws them into the same grid. Goal: under 1 s
// and 1.5 times the floor (measured 327 ms, 325-334, 1.15x the floor, release,
// cores 0-1, load about 23 on 15 cores).
void radiographMountPdf() {
  const MountPdfInput mount = fullMouthSeries();
  PdfFonts::theme();
  QList<QByteArray> films;
  for (const auto& slot : mount.slots) films.append(slot.image.value_or(QByteArray()));
  const bench::Paired paired = bench::interleave(
      3, [&] { benchmark::DoNotOptimize(ClinicalPdf::radiographMountDocument(mount, std::nullopt)->render().bytes); },
      [&] { benchmark::DoNotOptimize(bench::plainImageGridPdf(films, mount.columns, mount.rows)); });
  bench::report({QStringLiteral("radiograph mount PDF, 18 films"), bench::millis(paired.subject),
                 bench::millis(paired.baseline), bench::ratioText(paired.ratio),
                 QStringLiteral("< 1 s and < 1.5x the floor"),
                 paired.subject.median < 1.0 && paired.ratio.median < 1.5});
}
QIV_BENCH_GOAL(radiographMountPdf);

}  // namespace
