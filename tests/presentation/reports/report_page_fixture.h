#pragma once

// A report page over the encrypted store on the clinic's clock (18 December
// 2026, Tehran), its PDFs taken instead of delivered and read back with
// pdftotext, and its day picker answered by the test.

#include "data/analytics/operations_fixture.h"

#include "data/reports/reports_service.h"
#include "data/session/clinic_config.h"
#include "presentation/features/reports/report_page_kit.h"
#include "support/pdf_read_back.h"
#include "support/ui_test_helpers.h"
#include "uikit/pdf/pdf_fonts.h"

namespace qiv::test {

class ReportPageFixture : public OperationsFixture {
 protected:
  DateTime now_ = at(2026, 12, 18, 10);

  void SetUp() override {
    // The clinic's settings first: made later, they would take the clock over.
    ClinicConfig::instance();
    ClinicClock::setZoneProvider([] { return QStringLiteral("Asia/Tehran"); });
    OperationsFixture::SetUp();
  }
  static SeedVisit visitOf(const char* id, const char* patient, const DateTime& start, const char* status,
                           const char* visitStatus, std::optional<QString> provider = std::nullopt) {
    SeedVisit v(id, patient, start);
    v.status = status;
    v.visitStatus = visitStatus;
    v.providerId = std::move(provider);
    return v;
  }
  ReportPageDeps pageDeps() {
    if (!reports_) reports_ = std::make_unique<ReportsService>(*db_);
    ReportPageDeps deps;
    deps.reports = reports_.get();
    deps.frame.database = db_.get();
    deps.frame.now = [this] { return now_; };
    deps.frame.debounceMs = 0;
    deps.frame.pickDay = [this](QWidget*, QDate, ReportDayBounds) -> QCoro::Task<std::optional<QDate>> {
      co_return picked_;
    };
    deps.deliverPdf = [this](ReportPdfJob job, QString stem) -> QCoro::Task<> {
      jobs_ << job;
      stems_ << stem;
      co_return;
    };
    return deps;
  }
  template <typename Page>
  std::unique_ptr<Page> shown(std::unique_ptr<Page> page) {
    page->resize(1280, 800);
    page->show();
    EXPECT_TRUE(waitUntil([&] { return !page->showsLoading(); }));
    return page;
  }
  template <typename Page>
  std::unique_ptr<Page> open() {
    return shown(std::make_unique<Page>(pageDeps()));
  }
  // Sets the look and waits for the figures read in it.
  template <typename Page>
  void look(Page* page, bool fa, bool dark = false) {
    applyLook(page, fa, dark);
    ASSERT_TRUE(waitUntil([&] { return !page->showsLoading(); }));
  }
  // Presses the PDF button and reads the PDF's text back.
  template <typename Page>
  QString printed(Page* page) {
    const qsizetype before = jobs_.size();
    runTask(page->pressPdf());
    EXPECT_EQ(jobs_.size(), before + 1);
    return jobs_.size() > before ? pdfText(jobs_.last()) : QString();
  }
  QString pdfText(const ReportPdfJob& job) {
    const QString path = dir_.filePath(QStringLiteral("report.pdf"));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(job.bytes(PdfFonts::boldBytes(), PdfFonts::regularBytes()));
    f.close();
    return pdfTextOfFile(path);
  }
  static QString plain(const QString& text) { return plainPdfText(text); }
  // A tile's figure: its text less its label.
  static QString figureOf(const QString& tile, const QString& label) {
    return plain(QString(tile).remove(label)).simplified();
  }

  std::unique_ptr<ReportsService> reports_;
  std::optional<QDate> picked_;
  QList<ReportPdfJob> jobs_;
  QStringList stems_;
};

}  // namespace qiv::test
