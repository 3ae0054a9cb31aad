// Production by procedure over the encrypted store: a plan line's charge
// named by the catalog's name of its code (not a stored text), a charge
// without a line by its description (a name), the grand total, and the PDF
// read back with pdftotext in English and Persian.

#include "data/analytics/operations_fixture.h"

#include "data/local/tables/ledger_entries_table.h"
#include "data/session/clinic_config.h"
#include "presentation/features/reports/procedure_production_page.h"
#include "presentation/features/reports/report_elements.h"
#include "presentation/features/reports/report_widgets.h"
#include "support/store_unit.h"
#include "support/ui_test_helpers.h"
#include "uikit/lists/record_list_model.h"
#include "uikit/pdf/pdf_fonts.h"

#include <QProcess>

namespace qiv::test {
namespace {

// Seeds one charge that belongs to a coded plan line and two that stand alone, then checks how the
// page groups, names and totals them. The fixture builds the page on a fixed clock and collects
// each PDF job instead of delivering it. A test presses the PDF button, takes the collected job
// and has it laid out and read back as text. The clinic's settings and zone are put in place
// before the store is seeded.
class ProcedureProductionPage : public OperationsFixture {
 protected:
  const DateTime now_ = at(2026, 12, 18, 10);
  void SetUp() override {
    // The settings take over the clinic's clock when first made, so they are made before the zone
    // is set; the other way round, Tehran's zone would be replaced.
    ClinicConfig::instance();
    ClinicClock::setZoneProvider([] { return QStringLiteral("Asia/Tehran"); });
    OperationsFixture::SetUp();
    seed([](OperationsSeed& s) {
      s.patient({"p1", "Reza", "Amini"});
      s.plan("plan1", "p1", "Accepted");
      s.planItem("line1", "plan1", 120, "Completed", "Accepted", 1);
    });
    // The seeded line is given no code, so it is set here for the catalog to find its name.
    sql(QStringLiteral("UPDATE treatment_plan_items SET procedure_code = 'D2391' WHERE id = 'line1'"));
    // Nothing in this row but its id, "tp-" and the line's id, points to the plan line. The
    // description must not appear as the row's title, because the catalog's name takes its place.
    charge("tp-line1", "Filling · #14", 120, at(2026, 12, 2, 9));
    charge("c-whiten", "Home whitening kit", 45, at(2026, 12, 3, 9));
    // Differs from the charge before only in a capital letter: the two share one row, 45 + 30 =
    // 75, under the spelling with the capital.
    charge("c-whiten2", "home whitening kit", 30, at(2026, 12, 4, 9));
  }
  void charge(const QString& id, const QString& description, double amount, const DateTime& date) {
    onStore(*db_, [=](Connection& c) {
      c.insert(LedgerEntriesCompanion::insert(id, "p1", "Charge", amount, date, description, kSeedClinic, date));
    });
  }
  std::unique_ptr<ProductionByProcedureReportPage> open() {
    reports_ = std::make_unique<ReportsService>(*db_);
    ReportPageDeps deps;
    deps.reports = reports_.get();
    deps.frame.database = db_.get();
    // The fixed day ends the default range at 18 December, which the PDF's file name relies on.
    deps.frame.now = [this] { return now_; };
    // Changes are picked up without a delay, so waits stay short.
    deps.frame.debounceMs = 0;
    deps.deliverPdf = [this](ReportPdfJob job, QString stem) -> QCoro::Task<> {
      jobs_ << job;
      stems_ << stem;
      co_return;
    };
    auto page = std::make_unique<ProductionByProcedureReportPage>(std::move(deps));
    page->resize(1280, 800);
    page->show();
    // The first read has finished when the page is handed over, so tests can look at its state at
    // once.
    EXPECT_TRUE(waitUntil([&] { return !page->showsLoading(); }));
    return page;
  }
  QString pdfText(const ReportPdfJob& job) {
    const QString path = dir_.filePath(QStringLiteral("procedures.pdf"));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(job.bytes(PdfFonts::boldBytes(), PdfFonts::regularBytes()));
    f.close();
    QProcess p;
    // The layout option keeps a table row's cells on one text line, which the grand total check
    // needs; the last dash sends the text to standard output. If the tool cannot run, the text is
    // empty and the checks for contained words fail.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    p.waitForFinished(safetyNetMs(30000));
    // Brings the joined letter shapes a PDF may hold back to plain letters, so Persian words can
    // be found.
    return QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
  }

  // Kept by the fixture because the page gets only a plain pointer; a page local to a test is gone
  // before the fixture is.
  std::unique_ptr<ReportsService> reports_;
  QList<ReportPdfJob> jobs_;
  QStringList stems_;
};

TEST_F(ProcedureProductionPage, NamesACodedLineByTheCatalogAndTheRestByTheirDescription) {
  auto page = open();
  ASSERT_TRUE(page->showsBody());
  EXPECT_EQ(page->title(), "Production by procedure");
  const std::optional<DentalProcedure> filling = ClinicConfig::instance().procedureCatalog.byCode("D2391");
  // The names are read through this value below, so the test stops if the catalog lacks the code.
  ASSERT_TRUE(filling);
  // 120 + 45 + 30 = 195.
  EXPECT_EQ(page->totalText(), "Grand total: " + ClinicConfig::instance().isolatedMoney(false, 195));
  const QList<RecordRow> expected{
      {filling->nameEn, false, "1 charge", reportMoney(false, 120)},
      {"Home whitening kit", true, "2 charges", reportMoney(false, 75)},
  };
  EXPECT_EQ(page->rows()->shownRows(), expected);

  runTask(page->pressPdf());
  ASSERT_EQ(jobs_.size(), 1);
  EXPECT_EQ(stems_, QStringList{"production-by-procedure-2026-12-01-to-2026-12-18"});
  const QString en = pdfText(jobs_.front());
  EXPECT_TRUE(en.contains(filling->nameEn)) << en.toStdString();
  // Takes what follows the label up to the line's end and squeezes the column gaps to one space: 1
  // + 2 charges, then the amount.
  EXPECT_EQ(en.section(QStringLiteral("Grand total"), 1).section(u'\n', 0, 0).simplified(), "3 $195")
      << en.toStdString();

  applyLook(page.get(), true, false);
  ASSERT_TRUE(waitUntil([&] { return page->showsBody(); }));
  // The same code now gives the catalog's Persian name, which a stored text could not.
  EXPECT_EQ(page->rows()->shownRows().front().title, filling->nameFa);
  runTask(page->pressPdf());
  ASSERT_EQ(jobs_.size(), 2);
  const QString fa = pdfText(jobs_.last());
  EXPECT_TRUE(fa.contains(QString::fromUtf16(u"کارکرد به تفکیک خدمت").normalized(QString::NormalizationForm_KC)))
      << fa.toStdString();
  // A typed description has no translation and stays as it was written.
  EXPECT_TRUE(fa.contains(QStringLiteral("Home whitening kit"))) << fa.toStdString();
  // The normalizing leaves Persian digits as they are, so the total is looked for in them.
  EXPECT_TRUE(fa.contains(QString::fromUtf16(u"۱۹۵"))) << fa.toStdString();
  applyLook(page.get(), false, false);
}

TEST_F(ProcedureProductionPage, LooksRightInEveryLook) {
  auto page = open();
  shootAndCheckEveryLook(
      QStringLiteral("reports"), QStringLiteral("production_by_procedure"), page.get(),
      [&](bool fa, bool dark) {
        applyLook(page.get(), fa, dark);
        // A range at its default follows the calendar of the language: read anew.
        EXPECT_TRUE(waitUntil([&] { return !page->showsLoading(); }));
      },
      [](bool fa) {
        return fa ? QStringList{QStringLiteral("کارکرد به تفکیک خدمت"), QStringLiteral("جمع کل")}
                  : QStringList{QStringLiteral("Production by procedure"), QStringLiteral("Grand total")};
      });
}

}  // namespace
}  // namespace qiv::test
