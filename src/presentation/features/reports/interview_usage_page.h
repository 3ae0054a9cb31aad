#pragma once

// "/reports/interview-usage": how the pre-visit interviews of a range of
// days went, in seven sections of figures; it follows the interviews and
// their turns while open, and prints as a PDF of the same sections.

#include "domain/interview/interview_metrics.h"
#include "presentation/features/reports/report_page_kit.h"

namespace qiv {

class ReportRowList;
class ThemedLabel;

class InterviewUsageReportPage : public ReportPage<InterviewMetrics> {
 public:
  explicit InterviewUsageReportPage(ReportPageDeps deps, QWidget* parent = nullptr);

  // What is on screen, for tests: each section's title, then its lines as
  // "label value".
  QStringList shownTexts() const;

 private:
  void showSections(const InterviewMetrics& metrics);

  QList<ThemedLabel*> titles_;
  QList<ReportRowList*> lists_;
};

}  // namespace qiv
