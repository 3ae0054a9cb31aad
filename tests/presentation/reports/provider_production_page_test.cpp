// The provider production page over the encrypted store, the clinic on
// Tehran's clock: the grand total over one row per provider (charges
// counted in words, a removed provider marked, charges without a provider
// "Unassigned"), no data for an empty month, the PDF read back with
// pdftotext in English and Persian, and every look.

#include "data/analytics/operations_fixture.h"

#include "data/local/tables/ledger_entries_table.h"
#include "data/session/clinic_config.h"
#include "presentation/features/reports/provider_production_page.h"
#include "presentation/features/reports/report_elements.h"
#include "presentation/features/reports/report_pdf_content.h"
#include "presentation/features/reports/report_widgets.h"
#include "support/pdf_read_back.h"
#include "support/store_unit.h"
#include "support/ui_test_helpers.h"
#include "uikit/lists/record_list_model.h"
#include "uikit/pdf/pdf_fonts.h"

#include <QProcess>

namespace qiv::test {
namespace {

class ProviderProductionPage : public OperationsFixture {
 protected:
  const DateTime now_ = at(2026, 12, 18, 10);
  void SetUp() override {
    // The money texts come from the clinic's settings, which take over the
    // clinic's clock when first made: made first, then the zone set.
    ClinicConfig::instance();
    ClinicClock::setZoneProvider([] { return QStringLiteral("Asia/Tehran"); });
    OperationsFixture::SetUp();
    seed([](OperationsSeed& s) {
      s.patient({"p1", "Reza", "Amini"});
      s.provider("dr-a", "Dr Ahmadi");
      s.provider("dr-b", "Dr Bahrami");
    });
  }
  void charge(const QString& id, std::optional<QString> provider, double amount, const DateTime& date,
              const QString& type = QStringLiteral("Charge")) {
    onStore(*db_, [=](Connection& c) {
      auto row = LedgerEntriesCompanion::insert(id, "p1", type, amount, date, QString(), kSeedClinic, date);
      row.providerId = provider;
      c.insert(row);
    });
  }
  void month() {
    charge("a1", "dr-a", 100, at(2026, 12, 2, 9));
    charge("a2", "dr-a", 50, at(2026, 12, 17, 9));
    charge("b1", "dr-b", 80, at(2026, 12, 5, 9));
    charge("u1", std::nullopt, 20, at(2026, 12, 6, 9));
    // Neither counts: a payment, and a charge of the month before.
    charge("pay", "dr-a", 500, at(2026, 12, 3, 9), QStringLiteral("Payment"));
    charge("old", "dr-a", 999, at(2026, 11, 20, 9));
    sql(QStringLiteral("UPDATE providers SET deleted = 1 WHERE id = 'dr-b'"));
  }
  std::unique_ptr<ProviderProductionReportPage> open() {
    reports_ = std::make_unique<ReportsService>(*db_);
    ReportPageDeps deps;
    deps.reports = reports_.get();
    deps.frame.database = db_.get();
    deps.frame.now = [this] { return now_; };
    deps.frame.debounceMs = 0;
    deps.deliverPdf = [this](ReportPdfJob job, QString stem) -> QCoro::Task<> {
      jobs_ << job;
      stems_ << stem;
      co_return;
    };
    auto page = std::make_unique<ProviderProductionReportPage>(std::move(deps));
    page->resize(1280, 800);
    page->show();
    EXPECT_TRUE(waitUntil([&] { return !page->showsLoading(); }));
    return page;
  }
  QString pdfText(const ReportPdfJob& job) {
    const QString path = dir_.filePath(QStringLiteral("production.pdf"));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(job.bytes(PdfFonts::boldBytes(), PdfFonts::regularBytes()));
    f.close();
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    p.waitForFinished(safetyNetMs(30000));
    return QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
  }

  std::unique_ptr<ReportsService> reports_;
  QList<ReportPdfJob> jobs_;
  QStringList stems_;
};

TEST_F(ProviderProductionPage, ShowsEachProvidersChargesUnderTheGrandTotal) {
  month();
  auto page = open();
  ASSERT_TRUE(page->showsBody());
  EXPECT_EQ(page->title(), "Provider production");
  EXPECT_EQ(page->totalText(), "Grand total: " + ClinicConfig::instance().isolatedMoney(false, 250));
  // The grand total stands on one line at the end of a wide page.
  const auto* total = page->findChild<ReportSummaryLine*>();
  ASSERT_TRUE(total);
  const auto* totalLabel = total->findChild<QLabel*>();
  ASSERT_TRUE(totalLabel);
  EXPECT_LT(totalLabel->height(), 2 * totalLabel->fontMetrics().lineSpacing()) << totalLabel->height();
  EXPECT_GT(totalLabel->width(), totalLabel->fontMetrics().horizontalAdvance(totalLabel->text()));
  const QList<RecordRow> expected{
      {"Dr Ahmadi", true, "2 charges", reportMoney(false, 150)},
      {isolatedText(u"Dr Bahrami") + " (removed)", false, "1 charge", reportMoney(false, 80)},
      {"Unassigned", false, "1 charge", reportMoney(false, 20)},
  };
  EXPECT_EQ(page->rows()->shownRows(), expected);
  EXPECT_TRUE(page->pdfEnabled());

  applyLook(page.get(), true, false);
  // The range starts again on the Jalali month's first day: read anew.
  ASSERT_TRUE(waitUntil([&] { return page->showsBody(); }));
  const QList<RecordRow> persian = page->rows()->shownRows();
  ASSERT_EQ(persian.size(), 3);
  EXPECT_EQ(persian[0].subtitle, QString::fromUtf16(u"۲ مورد"));
  EXPECT_EQ(persian[2].title, QString::fromUtf16(u"تعیین‌نشده"));
  EXPECT_TRUE(persian[1].title.endsWith(QString::fromUtf16(u" (حذف‌شده)")));
  applyLook(page.get(), false, false);
}

TEST_F(ProviderProductionPage, AMonthWithoutChargesHasNoDataAndNoPdf) {
  charge("old", "dr-a", 999, at(2026, 11, 20, 9));
  auto page = open();
  EXPECT_TRUE(page->showsEmpty());
  EXPECT_FALSE(page->pdfEnabled());
  expectLookShows(page.get(), false, {"No data for this period."});
}

TEST_F(ProviderProductionPage, ThePdfReadsBackInEnglishAndPersianWithTheScreensTotals) {
  month();
  auto page = open();
  runTask(page->pressPdf());
  ASSERT_EQ(jobs_.size(), 1);
  EXPECT_EQ(stems_, QStringList{"provider-production-2026-12-01-to-2026-12-18"});
  const QString en = pdfText(jobs_.front());
  for (const QString& key : {QStringLiteral("Provider production"), QStringLiteral("Dr Ahmadi"),
                             QStringLiteral("Dr Bahrami (removed)"), QStringLiteral("Unassigned")})
    EXPECT_TRUE(en.contains(key)) << key.toStdString() << "\n" << en.toStdString();
  const QString totals = en.section(QStringLiteral("Grand total"), 1).section(u'\n', 0, 0).simplified();
  EXPECT_EQ(totals, "4 $250") << "the totals row matches the screen's";

  applyLook(page.get(), true, false);
  ASSERT_TRUE(waitUntil([&] { return page->showsBody(); }));
  runTask(page->pressPdf());
  ASSERT_EQ(jobs_.size(), 2);
  EXPECT_TRUE(stems_.last().startsWith("provider-production-1405-")) << stems_.last().toStdString();
  const QString fa = pdfText(jobs_.last());
  for (const QString& key :
       {QString::fromUtf16(u"کارکرد درمانگران"), QString::fromUtf16(u"جمع کل"), QStringLiteral("Dr Ahmadi")})
    EXPECT_TRUE(fa.contains(key.normalized(QString::NormalizationForm_KC))) << key.toStdString() << "\n"
                                                                            << fa.toStdString();
  EXPECT_TRUE(fa.contains(QString::fromUtf16(u"۲۵۰"))) << "the grand total in Persian digits\n" << fa.toStdString();
  // The unassigned row is found by the word as typed, its half-space inside it.
  EXPECT_TRUE(fa.contains(QString::fromUtf16(u"تعیین‌نشده"))) << fa.toStdString();
  EXPECT_EQ(test::spacedHalfSpaces(fa), QStringList());
  applyLook(page.get(), false, false);
}

TEST_F(ProviderProductionPage, LooksRightInEveryLook) {
  month();
  auto page = open();
  shootAndCheckEveryLook(
      QStringLiteral("reports"), QStringLiteral("provider_production"), page.get(),
      [&](bool fa, bool dark) {
        applyLook(page.get(), fa, dark);
        // A range at its default follows the calendar of the language: read anew.
        EXPECT_TRUE(waitUntil([&] { return !page->showsLoading(); }));
      },
      [](bool fa) {
        return fa ? QStringList{QStringLiteral("کارکرد درمانگران"), QStringLiteral("جمع کل")}
                  : QStringList{QStringLiteral("Provider production"), QStringLiteral("Grand total")};
      });
}

}  // namespace
}  // namespace qiv::test
