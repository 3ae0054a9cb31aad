/*
 * Lays the care sheet out as a single column: letterhead, patient name, dated heading, then the
 * care lines gathered under a heading for their kind. The layout is synchronous and takes the logo
 * as ready bytes, so it can run without any fetching. The coroutine at the end awaits the logo and
 * then passes everything on to that same layout.
 */
#include "presentation/features/visit_wrapup/elements/wrapup_sheet_pdf.h"

#include "core/utils/app_date.h"
#include "core/utils/text_helpers.h"
#include "domain/wrapup/wrapup_catalog.h"
#include "uikit/pdf/pdf_blocks.h"
#include "uikit/pdf/pdf_document.h"
#include "uikit/pdf/pdf_fonts.h"
#include "uikit/pdf/pdf_letterhead.h"
#include "uikit/pdf/pdf_text_block.h"

#include <QPageSize>

namespace qiv {

namespace {

// In points, 72 to the inch: 2 / 2.54 * 72 = 56.69.
constexpr double kSheetMargin = 56.69;  // 2 cm
// Also the order in which the groups are printed. A line whose careSheetKind is none of these
// three is left off the sheet.
const QList<QString> kSheetKinds = {QStringLiteral("instruction"), QStringLiteral("expectation"),
                                    QStringLiteral("warning_sign")};

}  // namespace

QString wrapupSheetHeading(const DateTime& visitTime, bool fa) {
  return pick(fa, "Patient sheet", u"برگهٔ بیمار") + listSeparator(fa) + AppDate::formatAtFor(visitTime, fa);
}

std::shared_ptr<PdfDocument> wrapupSheetDocument(const DateTime& visitTime, bool fa, const QList<CareSheetLine>& lines,
                                                 const std::optional<QByteArray>& logo, const QString& patientName) {
  const Qt::LayoutDirection direction = fa ? Qt::RightToLeft : Qt::LeftToRight;
  const Qt::Alignment start = fa ? Qt::AlignRight : Qt::AlignLeft;
  auto doc = std::make_shared<PdfDocument>(PdfFonts::theme(), direction);
  doc->setPageSize(QPageSize(QPageSize::A5));
  doc->setMargins(QMarginsF(kSheetMargin, kSheetMargin, kSheetMargin, kSheetMargin));
  doc->setTitle(pick(fa, "Patient sheet", u"برگهٔ بیمار"));
  doc->add(PdfLetterhead::block(logo, std::nullopt, fa));
  doc->add(std::make_shared<PdfSpacer>(6));
  // The sheet goes home with the patient and may be handed to the wrong one.
  if (!patientName.trimmed().isEmpty())
    doc->add(std::make_shared<PdfText>(patientName.trimmed(), direction, start, PdfTextStyle::sized(13, true)));
  PdfTextStyle grey = PdfTextStyle::sized(10);
  grey.color = QColor(0x61, 0x61, 0x61);
  doc->add(std::make_shared<PdfText>(wrapupSheetHeading(visitTime, fa), direction, start, grey));
  doc->add(std::make_shared<PdfSpacer>(12));
  // The lines may arrive with their kinds mixed: a warning, an instruction and a second warning
  // print as the instruction first, then both warnings in the order given.
  for (const QString& kind : kSheetKinds) {
    QList<QString> texts;
    for (const CareSheetLine& line : lines)
      if (careSheetKind(line.kind) == kind) texts << line.text;
    // A kind without lines gets neither heading nor spacing.
    if (texts.isEmpty()) continue;
    doc->add(std::make_shared<PdfText>(careLineHeading(kind, fa), direction, start, PdfTextStyle::sized(12, true)));
    doc->add(std::make_shared<PdfSpacer>(4));
    for (const QString& text : texts) {
      doc->add(std::make_shared<PdfText>(QStringLiteral("• ") + text, direction, start, PdfTextStyle::sized(11)));
      doc->add(std::make_shared<PdfSpacer>(4));
    }
    doc->add(std::make_shared<PdfSpacer>(8));
  }
  return doc;
}

// Arguments are taken by value because the coroutine may suspend at the logo fetch, after which
// references to the caller's objects could dangle.
QCoro::Task<std::shared_ptr<PdfDocument>> buildWrapupSheetPdf(DateTime visitTime, bool fa, QList<CareSheetLine> lines,
                                                              QString patientName) {
  const std::optional<QByteArray> logo = co_await PdfLetterhead::documentLogoBytes();
  co_return wrapupSheetDocument(visitTime, fa, lines, logo, patientName);
}

}  // namespace qiv
