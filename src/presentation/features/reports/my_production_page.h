#pragma once

// "/reports/mine": a member's own production and visits over a range of
// days, for a member who is also a provider, with its PDF; a note for one
// linked to none.

#include "domain/reports/own_production.h"
#include "presentation/features/reports/report_page.h"
#include "presentation/features/reports/report_page_kit.h"

#include <QStringList>

class QStackedLayout;

namespace qiv {

class ClinicSession;
class ReportsService;
class ThemedLabel;

struct MyProductionDeps {
  ReportsService* reports = nullptr;
  ClinicSession* session = nullptr;  // the provider link, followed
  ReportFrameDeps frame;
  // The PDF export by default.
  ReportPdfDelivery deliverPdf;
};

class MyProductionPage : public ReportPage<OwnProductionReport> {
 public:
  explicit MyProductionPage(MyProductionDeps deps, QWidget* parent = nullptr);

  // What is on screen, for tests: the note, or the headline and the six
  // metrics ("label value").
  bool showsNote() const;
  QString headline() const;
  QStringList metricTexts() const;

 private:
  void showReport(const OwnProductionReport& report);

  MyProductionDeps deps_;
  QStackedLayout* stack_ = nullptr;
  QWidget* note_ = nullptr;
  ThemedLabel* noteText_ = nullptr;
  QWidget* figures_ = nullptr;
  ThemedLabel* headline_ = nullptr;
  ThemedLabel* own_ = nullptr;
  class ReportMetricGrid* metrics_ = nullptr;
};

}  // namespace qiv
