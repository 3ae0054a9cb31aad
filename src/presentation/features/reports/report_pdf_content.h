#pragma once

// What the report PDFs hold: their file names and tables, as plain data for
// the PDF worker.

#include "uikit/pdf/report_pdf.h"

#include <QDate>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace qiv {

struct ArAgingReport;
struct InterviewMetrics;
struct InventoryUsageRow;
struct PatientTagReport;
struct ProcedureProductionRow;
struct ProviderProductionRow;
struct ProviderUtilizationRow;
struct ReferralSourceRow;

// "<stem>-<day>", and "-to-<day>" when `to` is another day; days as
// year-month-day in Latin digits, Jalali in the Persian interface.
QString reportPdfFileName(const QString& stem, bool persian, QDate from, std::optional<QDate> to = std::nullopt);
// A count with digit grouping in the interface's digits.
QString reportCount(qint64 n, bool persian);

// A number of charges: "1 charge", "N charges"; in Persian the count and "مورد".
QString reportChargesText(qint64 n, bool persian);

// The two days of a range, "first – last", as the interface writes dates.
QString reportPdfRange(QDate from, QDate to, bool persian);

// A provider's name as reports show it: "Unassigned" without a provider, a
// removed provider's name (`isolate`d) marked as removed, else as stored.
QString reportProviderName(const QString& providerId, const QString& name, bool removed, bool persian,
                           const std::function<QString(const QString&)>& isolate);
// Whether that name is the stored one, to be laid out in its own direction.
bool reportProviderNameIsStored(const QString& providerId, bool removed);

ReportPdfTable arAgingPdfTable(const ArAgingReport& report, bool persian);
ReportPdfTable providerProductionPdfTable(const QList<ProviderProductionRow>& rows, bool persian);
ReportPdfTable procedureProductionPdfTable(const QList<ProcedureProductionRow>& rows, bool persian,
                                           const std::function<QString(const ProcedureProductionRow&)>& labelOf);

ReportPdfTable providerUtilizationPdfTable(const QList<ProviderUtilizationRow>& rows, bool persian);

ReportPdfTable referralSourcesPdfTable(const QList<ReferralSourceRow>& rows, bool persian);
// An empty source is "Unspecified", written as interface text.
QString referralSourceLabel(const QString& source, bool persian);

ReportPdfTable patientTagsPdfTable(const PatientTagReport& report, bool persian);

// An inventory item's name, or "Unknown item" for one whose name is blank.
QString inventoryItemName(const InventoryUsageRow& row, bool persian);
// What each item used up, as a count without a sign, beside what is on hand.
ReportPdfTable inventoryUsagePdfTable(const QList<InventoryUsageRow>& rows, bool persian);

// A titled group of a report's summary lines: how the interview usage
// report reads on screen and on paper.
struct ReportSection {
  QString title;
  QList<ReportSummaryEntry> lines;

  bool operator==(const ReportSection&) const = default;
};

// The interview figures of a period in seven sections.
QList<ReportSection> interviewUsageSections(const InterviewMetrics& metrics, bool persian);
// The sections as PDF summary lines: each title, its lines, a divider.
QList<std::optional<ReportSummaryEntry>> interviewUsagePdfLines(const QList<ReportSection>& sections);

}  // namespace qiv
