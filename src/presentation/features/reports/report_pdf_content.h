#pragma once

// What the report PDFs hold: their file names and tables, as plain data for
// the PDF worker.

#include "uikit/pdf/report_pdf.h"

#include <QDate>
#include <QString>
#include <optional>

namespace qiv {

struct ArAgingReport;

// "<stem>-<day>", and "-to-<day>" when `to` is another day; days as
// year-month-day in Latin digits, Jalali in the Persian interface.
QString reportPdfFileName(const QString& stem, bool persian, QDate from, std::optional<QDate> to = std::nullopt);
// A count with digit grouping in the interface's digits.
QString reportCount(qint64 n, bool persian);

ReportPdfTable arAgingPdfTable(const ArAgingReport& report, bool persian);

}  // namespace qiv
