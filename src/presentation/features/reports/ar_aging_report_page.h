#pragma once

// "/reports/ar-aging": who owes the clinic now, each balance by age, the
// totals of the four ages and the grand total; a row opens the patient. It
// follows the patients and the ledger while open, and prints as a PDF.

#include "data/reports/reports_service.h"
#include "presentation/features/reports/report_page.h"
#include "uikit/pdf/report_pdf.h"

#include <QStringList>

namespace qiv {

class RecordListView;
class ReportRowList;

struct ArAgingPageDeps {
  ReportsService* reports = nullptr;
  ReportFrameDeps frame;
  // Opens a location on top of the report (the router's push by default).
  std::function<QCoro::Task<>(QWidget* context, QString location)> push;
  // Renders the job and delivers the file (the PDF export by default).
  std::function<QCoro::Task<>(ReportPdfJob job, QString fileStem)> deliverPdf;
};

class ArAgingReportPage : public ReportPage<ArAgingReport> {
 public:
  explicit ArAgingReportPage(ArAgingPageDeps deps, QWidget* parent = nullptr);

  // What is on screen, for tests: the header's two texts, the four totals
  // ("label amount") and which of them warns, and the list.
  QStringList headerTexts() const;
  QStringList totalTexts() const;
  QList<bool> totalWarns() const;
  RecordListView* rows() const;

  // The PDF job of a report in the interface's language.
  static ReportPdfJob pdfJob(const ArAgingReport& report, bool persian);

 private:
  void showReport(const ArAgingReport& report);

  ArAgingPageDeps deps_;
  class ThemedLabel* asOf_ = nullptr;
  class ThemedLabel* grandTotal_ = nullptr;
  QList<class ThemedLabel*> totalLabels_;
  QList<class ThemedLabel*> totalAmounts_;
  ReportRowList* list_ = nullptr;
  QList<bool> warns_;
};

}  // namespace qiv
