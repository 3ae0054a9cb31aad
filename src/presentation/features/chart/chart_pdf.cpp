/*
 * Builds the printable chart as a document of stacked blocks: letterhead, title, patient line,
 * picture of the arches, then the findings as text. chartPdfDocument() adds the blocks in the
 * order they appear on the page and calls printedArches() for the picture, which reuses the
 * chart's own layout, plan and paint functions on an off-screen image. The same findings,
 * numbering and language feed both the picture and the text lines, so the two agree.
 */
#include "presentation/features/chart/chart_pdf.h"

#include "domain/charting/dental_constants.h"
#include "presentation/features/chart/arch_chart.h"
#include "uikit/pdf/pdf_blocks.h"
#include "uikit/pdf/pdf_document.h"
#include "uikit/pdf/pdf_fonts.h"
#include "uikit/pdf/pdf_letterhead.h"
#include "uikit/pdf/pdf_text_block.h"

#include <QImage>
#include <QPainter>

namespace qiv {

namespace {

// Teeth are listed in FDI numbers from left to right as drawn, so the patient's right side comes
// first and the midline falls between 11 and 21, or 51 and 61.
const std::vector<int> kPermanentUpper{18, 17, 16, 15, 14, 13, 12, 11, 21, 22, 23, 24, 25, 26, 27, 28};
const std::vector<int> kPermanentLower{48, 47, 46, 45, 44, 43, 42, 41, 31, 32, 33, 34, 35, 36, 37, 38};
const std::vector<int> kPrimaryUpper{55, 54, 53, 52, 51, 61, 62, 63, 64, 65};
const std::vector<int> kPrimaryLower{85, 84, 83, 82, 81, 71, 72, 73, 74, 75};

}  // namespace

QImage printedArches(const std::vector<ClinicalRecord>& findings, ToothNumberingSystem numbering, bool fa,
                     bool primary) {
  const ArchLayout layout = ArchLayout::of(primary ? kPrimaryUpper : kPermanentUpper,
                                           primary ? kPrimaryLower : kPermanentLower, ArchLayout::Size::medium);
  ArchPaintInput paint;
  // The selected tooth is left unset, so the print carries no selection from the screen.
  paint.findingsByTooth = findingsByTooth(findings);
  paint.numbering = numbering;
  paint.fa = fa;
  paint.colors = {QColor(0x60, 0x5c, 0x57), QColor(Qt::white)};
  paint.onSurface = QColor(0x1d, 0x1b, 0x19);
  paint.onSurfaceVariant = QColor(0x60, 0x5c, 0x57);
  paint.primary = QColor(0x1e, 0x6b, 0x5c);
  paint.divider = QColor(0xd0, 0xcb, 0xc5);
  QFont font;
  // A pixel size follows the painter's scale: 10 here becomes 30 image pixels.
  font.setPixelSize(10);
  paint.labelFont = font;
  // Rendered at three times the natural size so the print stays sharp.
  constexpr double kScale = 3;
  QImage image((layout.naturalSize * kScale).toSize(), QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels, so it is filled before anything is painted over it.
  image.fill(Qt::white);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(kScale, kScale);
  paintArches(p, layout, paint, plansOf(layout, paint));
  return image;
}

std::shared_ptr<PdfDocument> chartPdfDocument(const ChartPdfInput& in) {
  const Qt::LayoutDirection direction = in.fa ? Qt::RightToLeft : Qt::LeftToRight;
  const Qt::Alignment start = in.fa ? Qt::AlignRight : Qt::AlignLeft;
  auto doc = std::make_shared<PdfDocument>(PdfFonts::theme(), direction);
  const QString title = in.fa ? QStringLiteral("چارت دندان") : QStringLiteral("Tooth chart");
  doc->setTitle(title);
  doc->add(PdfLetterhead::block(in.logo, in.clinicName, in.fa));
  doc->add(std::make_shared<PdfText>(title, direction, start, PdfTextStyle::sized(18, true)));
  doc->add(std::make_shared<PdfSpacer>(4));
  QString subtitle = in.patientName;
  // A blank file number counts as none. The separator appears only after a name: " 12 " alone
  // gives "File 12".
  if (in.fileNumber && !in.fileNumber->trimmed().isEmpty())
    subtitle += (subtitle.isEmpty() ? QString() : (in.fa ? QStringLiteral("، ") : QStringLiteral(" · "))) +
                (in.fa ? QStringLiteral("پرونده ") : QStringLiteral("File ")) + in.fileNumber->trimmed();
  if (in.viewedDay)
    subtitle += (in.fa ? QStringLiteral(" — چارت روز ") : QStringLiteral(" — chart as of ")) + *in.viewedDay;
  doc->add(std::make_shared<PdfText>(subtitle, direction, start, PdfTextStyle::sized(10)));
  doc->add(std::make_shared<PdfSpacer>(12));
  const QImage image = printedArches(in.findings, in.numbering, in.fa, in.primary);
  const double width = 480;
  // The height keeps the image's proportions: 1500 by 300 pixels at width 480 gives 96. Since
  // width is a double, nothing is cut off by integer division.
  doc->add(std::make_shared<PdfImage>(image, width, width * image.height() / image.width()));
  doc->add(std::make_shared<PdfSpacer>(16));
  doc->add(std::make_shared<PdfText>(in.fa ? QStringLiteral("یافته‌ها") : QStringLiteral("Findings"),
                                     direction, start, PdfTextStyle::sized(12, true)));
  doc->add(std::make_shared<PdfSpacer>(6));
  std::vector<ClinicalRecord> sorted = in.findings;
  // The sort is stable, so findings on the same tooth keep the order they came in. It compares the
  // stored tooth numbers, not the labels of the chosen numbering.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const ClinicalRecord& a, const ClinicalRecord& b) { return a.toothNumber < b.toothNumber; });
  if (sorted.empty())
    doc->add(std::make_shared<PdfText>(
        in.fa ? QStringLiteral("یافته‌ای ثبت نشده است.") : QStringLiteral("Nothing is charted."),
        direction, start, PdfTextStyle::sized(10)));
  const QString sep = in.fa ? QStringLiteral("، ") : QStringLiteral(", ");
  for (const ClinicalRecord& r : sorted) {
    QStringList parts{(in.fa ? QStringLiteral("دندان ") : QStringLiteral("Tooth ")) +
                          DentalConstants::toothLabel(r.toothNumber, in.numbering, in.fa),
                      conditionLabel(in.fa, r.conditionCode)};
    // A whole-tooth finding has no surface to name, so its line has three parts instead of four.
    if (r.surfaceId != DentalConstants::whole) parts << surfaceLabel(in.fa, r.toothNumber, r.surfaceId);
    parts << ToothStatusVisuals::label(in.fa, r.status);
    doc->add(std::make_shared<PdfText>(parts.join(sep), direction, start, PdfTextStyle::sized(10)));
  }
  return doc;
}

}  // namespace qiv
