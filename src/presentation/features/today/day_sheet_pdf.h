#pragma once

// The printable list of today's visits: one row per visit with its start
// time, patient, chair, provider and status, under the clinic's letterhead, a
// title and the date. A
// Persian sheet runs right to left with Persian digits; its table is drawn
// left to right with the columns already reversed, so "Start Time" stands at
// the right edge.

#include "data/analytics/operations_rows.h"
#include "uikit/pdf/pdf_fonts.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace qiv {

class PdfDocument;

// The words of one language's sheet.
struct DaySheetTexts {
  QString title;
  QStringList columnHeaders;  // start time, patient, chair, provider, status
  QString emptyText;

  static DaySheetTexts of(bool fa);
};

class DaySheetPdf {
 public:
  using StatusLabel = std::function<QString(const std::optional<QString>& status)>;

  static std::shared_ptr<PdfDocument> buildDocument(const PdfFontFace& regular, const TodayBoard& board,
                                                    const PdfFontFace& bold, const QString& emptyText,
                                                    const QStringList& columnHeaders, bool rtl,
                                                    const StatusLabel& statusLabel, const QString& title,
                                                    const std::optional<QByteArray>& logo = std::nullopt);
  // Five cells per visit in board order, reversed in a right-to-left sheet.
  static QList<QStringList> rows(const TodayBoard& board, bool rtl, const StatusLabel& statusLabel);
  // "09:05" on the clinic's wall clock; Persian digits in a right-to-left sheet.
  static QString time(const DateTime& instant, bool rtl);
  // A copy, reversed for a right-to-left sheet.
  static QStringList columnHeaders(const QStringList& headers, bool rtl);

  // The sheet in the interface's language, with the status words of the
  // visit visuals, under the clinic's letterhead as its other papers.
  static std::shared_ptr<PdfDocument> daySheetDocument(const PdfFontFace& regular, const TodayBoard& board,
                                                       const PdfFontFace& bold, bool fa,
                                                       const std::optional<QByteArray>& logo = std::nullopt);
};

}  // namespace qiv
