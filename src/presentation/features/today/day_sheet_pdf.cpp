/*
 * Builds the printable day sheet from a board of today's visits. daySheetDocument picks the
 * language's words and passes them to buildDocument, which stacks letterhead, title, date and
 * table. The table gets its header from columnHeaders and its body from rows; both reverse their
 * columns for a right-to-left sheet and must keep doing so together, or headings would stand over
 * the wrong cells.
 */
#include "presentation/features/today/day_sheet_pdf.h"

#include "core/utils/app_date.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/digits.h"
#include "data/session/clinic_config.h"
#include "presentation/shared/visits/visit_status_visuals.h"
#include "uikit/pdf/pdf_blocks.h"
#include "uikit/pdf/pdf_document.h"
#include "uikit/pdf/pdf_letterhead.h"
#include "uikit/pdf/pdf_table.h"
#include "uikit/pdf/pdf_text.h"

#include <algorithm>

namespace qiv {

// Headers are listed in reading order in both languages, matching the cell order in rows(). The
// reversal for Persian happens later, in columnHeaders().
DaySheetTexts DaySheetTexts::of(bool fa) {
  if (fa)
    return {QStringLiteral("برگهٔ روز"),
            {QStringLiteral("زمان شروع"), QStringLiteral("بیمار"), QStringLiteral("یونیت"), QStringLiteral("درمانگر"),
             QStringLiteral("وضعیت")},
            QStringLiteral("امروز نوبتی ندارید.")};
  return {QStringLiteral("Day sheet"),
          {QStringLiteral("Start Time"), QStringLiteral("Patient"), QStringLiteral("Operatory"),
           QStringLiteral("Provider"), QStringLiteral("Status")},
          QStringLiteral("No appointments today.")};
}

QString DaySheetPdf::time(const DateTime& instant, bool rtl) {
  // Hours and minutes are read after conversion to the clinic's wall clock, so the printed time
  // does not follow the device's own zone.
  const DateTime wall = ClinicClock::wall(instant);
  const QString text =
      QStringLiteral("%1:%2").arg(wall.hour(), 2, 10, QLatin1Char('0')).arg(wall.minute(), 2, 10, QLatin1Char('0'));
  return rtl ? faDigits(text) : text;
}

QStringList DaySheetPdf::columnHeaders(const QStringList& headers, bool rtl) {
  QStringList out = headers;
  if (rtl) std::reverse(out.begin(), out.end());
  return out;
}

QList<QStringList> DaySheetPdf::rows(const TodayBoard& board, bool rtl, const StatusLabel& statusLabel) {
  QList<QStringList> out;
  out.reserve(board.appointments.size());
  for (const TodayAppointment& v : board.appointments) {
    // A missing provider becomes an empty cell instead of being left out, since a shorter row
    // would shift the columns after it. The status is passed on as an optional, so statusLabel
    // decides what an absent one says.
    QStringList row{time(v.startTime, rtl), v.patientName,
                    ClinicConfig::instance().chairLabel(v.operatoryId.value_or(QString()), rtl),
                    v.providerName.value_or(QString()), statusLabel(v.visitStatus)};
    // A Persian row becomes status, provider, chair, patient, time.
    if (rtl) std::reverse(row.begin(), row.end());
    out.append(std::move(row));
  }
  return out;
}

// Expects headers in reading order, as it reverses them itself; a list already reversed would be
// turned back. statusLabel must hold a callable once the board has visits, because calling an
// empty std::function throws.
std::shared_ptr<PdfDocument> DaySheetPdf::buildDocument(const PdfFontFace& regular, const TodayBoard& board,
                                                        const PdfFontFace& bold, const QString& emptyText,
                                                        const QStringList& headers, bool rtl,
                                                        const StatusLabel& statusLabel, const QString& title,
                                                        const std::optional<QByteArray>& logo) {
  const Qt::LayoutDirection direction = rtl ? Qt::RightToLeft : Qt::LeftToRight;
  const Qt::Alignment start = rtl ? Qt::AlignRight : Qt::AlignLeft;
  const Qt::Alignment cellAlignment = start | Qt::AlignVCenter;
  auto document = std::make_shared<PdfDocument>(PdfTheme::of(regular, bold), direction);
  document->setTitle(title);
  document->add(PdfLetterhead::block(logo, std::nullopt, rtl));
  document->add(std::make_shared<PdfSpacer>(8));
  document->add(std::make_shared<PdfText>(title, direction, start, PdfTextStyle::sized(18, true)));
  document->add(std::make_shared<PdfSpacer>(4));
  // The date comes from the board, not from the current clock, so it matches the visits listed
  // even if the sheet is built after midnight.
  document->add(std::make_shared<PdfText>(AppDate::formatAtFor(board.dayStart, rtl, true), direction, start,
                                          PdfTextStyle::sized(10)));
  document->add(std::make_shared<PdfSpacer>(12));
  // An empty day ends here with a sentence in place of the table, so headers and statusLabel go
  // unused.
  if (board.appointments.isEmpty()) {
    document->add(std::make_shared<PdfText>(emptyText, direction, start, PdfTextStyle::sized(11)));
    return document;
  }
  // Cells carry plain text (never markup): a patient's name is drawn as typed.
  QList<PdfTable::Cell> header;
  for (const QString& h : columnHeaders(headers, rtl))
    header.append({std::make_shared<PdfText>(h, direction, start, PdfTextStyle::sized(9, true)), cellAlignment});
  const PdfTextStyle cellStyle = PdfTextStyle::sized(9);
  QList<QList<PdfTable::Cell>> body;
  for (const QStringList& row : rows(board, rtl, statusLabel)) {
    QList<PdfTable::Cell> cells;
    cells.reserve(row.size());
    // Cells are appended in the order rows() gives them; reversing here as well would undo its
    // work.
    for (const QString& text : row)
      cells.append({std::make_shared<PdfText>(text, direction, start, cellStyle), cellAlignment});
    body.append(std::move(cells));
  }
  document->add(std::make_shared<PdfTable>(std::move(header), std::move(body)));
  return document;
}

std::shared_ptr<PdfDocument> DaySheetPdf::daySheetDocument(const PdfFontFace& regular, const TodayBoard& board,
                                                           const PdfFontFace& bold, bool fa,
                                                           const std::optional<QByteArray>& logo) {
  const DaySheetTexts texts = DaySheetTexts::of(fa);
  // One flag sets both language and direction: fa is passed on as rtl, and the label lambda
  // captures it by value.
  return buildDocument(
      regular, board, bold, texts.emptyText, texts.columnHeaders, fa,
      [fa](const std::optional<QString>& status) { return VisitStatusVisuals::label(fa, status); }, texts.title, logo);
}

}  // namespace qiv
