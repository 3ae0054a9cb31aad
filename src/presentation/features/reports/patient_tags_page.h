#pragma once

// "/reports/patient-tags": how many patients carry each tag, each tag in its
// colour, under the number of tagged patients; the present state, so no
// date is chosen. It follows the patients and their tags while open, and
// prints as a PDF table named by the day it is printed.

#include "data/reports/reports_service.h"
#include "presentation/features/reports/report_page_kit.h"

namespace qiv {

class ReportRowList;
class ReportSummaryLine;

class PatientTagsReportPage : public ReportPage<PatientTagReport> {
 public:
  explicit PatientTagsReportPage(ReportPageDeps deps, QWidget* parent = nullptr);

  // What is on screen, for tests.
  QString totalText() const;
  ReportRowList* rows() const { return list_; }

 private:
  void showReport(const PatientTagReport& report);

  ReportSummaryLine* total_ = nullptr;
  ReportRowList* list_ = nullptr;
};

}  // namespace qiv
