// Recall effectiveness over the encrypted store: the range opens on the
// first of the month two months back, the five figures (a recall done, one
// answered by a visit, one dismissed, one pending; the rate), no data
// without recalls, and the PDF's summary lines read back with pdftotext in
// English and Persian; a range at its default follows the calendar of the
// language, one the user chose stays.

#include "data/analytics/operations_fixture.h"

#include "data/session/clinic_config.h"
#include "presentation/features/reports/recall_effectiveness_page.h"
#include "support/ui_test_helpers.h"
#include "uikit/pdf/pdf_fonts.h"

#include <QProcess>

namespace qiv::test {
namespace {

class RecallEffectivenessPage : public OperationsFixture {
 protected:
  const DateTime now_ = at(2026, 12, 18, 10);
  void SetUp() override {
    ClinicConfig::instance();
    ClinicClock::setZoneProvider([] { return QStringLiteral("Asia/Tehran"); });
    OperationsFixture::SetUp();
  }
  void recalls() {
    seed([](OperationsSeed& s) {
      for (const char* id : {"p-done", "p-visit", "p-dis", "p-wait"}) s.patient({id, "Recall", id});
      s.reminder("r-done", "p-done", at(2026, 11, 2, 9), "recall", "notification", std::nullopt, "done");
      s.reminder("r-visit", "p-visit", at(2026, 11, 10, 9), "recall");
      SeedVisit visit{"v1", "p-visit", at(2026, 11, 20, 9)};
      visit.status = "Completed";
      s.visit(visit);
      s.reminder("r-dis", "p-dis", at(2026, 10, 5, 9), "recall", "sms", std::nullopt, "dismissed");
      s.reminder("r-wait", "p-wait", at(2026, 12, 5, 9), "recall");
      // Before the range's first day: not counted.
      s.reminder("r-early", "p-wait", at(2026, 9, 30, 9), "recall");
    });
  }
  std::unique_ptr<RecallEffectivenessReportPage> open() {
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
    auto page = std::make_unique<RecallEffectivenessReportPage>(std::move(deps));
    page->resize(1280, 800);
    page->show();
    EXPECT_TRUE(waitUntil([&] { return !page->showsLoading(); }));
    return page;
  }
  QString pdfText(const ReportPdfJob& job) {
    const QString path = dir_.filePath(QStringLiteral("recalls.pdf"));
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

TEST_F(RecallEffectivenessPage, CountsTheRecallsOfTheLastThreeMonthsAndPrintsThem) {
  recalls();
  auto page = open();
  ASSERT_TRUE(page->showsBody());
  EXPECT_EQ(page->range(), (ReportRange{QDate(2026, 10, 1), QDate(2026, 12, 18)}));
  EXPECT_EQ(page->metricTexts(), (QStringList{"Recalls 4", "Booked 2", "Pending 1", "Dismissed 1", "Recall rate 50%"}));
  runTask(page->pressPdf());
  ASSERT_EQ(jobs_.size(), 1);
  EXPECT_EQ(stems_, QStringList{"recall-effectiveness-2026-10-01-to-2026-12-18"});
  const QString en = pdfText(jobs_.front());
  for (const QString& line :
       {QStringLiteral("Recall effectiveness"), QStringLiteral("Booked"), QStringLiteral("Recall rate")})
    EXPECT_TRUE(en.contains(line)) << line.toStdString() << "\n" << en.toStdString();
  EXPECT_EQ(en.section(QStringLiteral("Recall rate"), 1).section(u'\n', 0, 0).simplified(), "50%") << en.toStdString();

  applyLook(page.get(), true, false);
  ASSERT_TRUE(waitUntil([&] { return page->showsBody(); }));
  // In Persian the range starts on the first of the Jalali month two months
  // back (1 Mehr 1405), which takes in the reminder of 30 September too.
  EXPECT_EQ(page->range(), (ReportRange{QDate(2026, 9, 23), QDate(2026, 12, 18)}));
  EXPECT_EQ(page->metricTexts().first(), QString::fromUtf16(u"یادآوری مراجعه ۵"));
  runTask(page->pressPdf());
  ASSERT_EQ(jobs_.size(), 2);
  const QString fa = pdfText(jobs_.last());
  for (const QString& line : {QString::fromUtf16(u"یادآوری مراجعه"), QString::fromUtf16(u"در انتظار")})
    EXPECT_TRUE(fa.contains(line.normalized(QString::NormalizationForm_KC))) << line.toStdString() << "\n"
                                                                             << fa.toStdString();
  EXPECT_TRUE(fa.contains(QString::fromUtf16(u"۵"))) << fa.toStdString();
  applyLook(page.get(), false, false);
}

TEST_F(RecallEffectivenessPage, ARangeTheUserChoseStaysWhenTheLanguageChanges) {
  recalls();
  auto page = open();
  const ReportRange chosen{QDate(2026, 11, 1), QDate(2026, 11, 30)};
  page->setRange(chosen);
  ASSERT_TRUE(waitUntil([&] { return page->showsBody(); }));
  const int reads = page->readsStarted();
  applyLook(page.get(), true, false);
  EXPECT_EQ(page->range(), chosen);
  EXPECT_EQ(page->readsStarted(), reads);
  EXPECT_EQ(page->metricTexts().first(), QString::fromUtf16(u"یادآوری مراجعه ۲"));
  applyLook(page.get(), false, false);
  EXPECT_EQ(page->range(), chosen);
}

TEST_F(RecallEffectivenessPage, NoRecallsIsNoDataWithThePdfOff) {
  auto page = open();
  EXPECT_TRUE(page->showsEmpty());
  EXPECT_FALSE(page->pdfEnabled());
}

TEST_F(RecallEffectivenessPage, LooksRightInEveryLook) {
  recalls();
  auto page = open();
  shootAndCheckEveryLook(
      QStringLiteral("reports"), QStringLiteral("recall_effectiveness"), page.get(),
      [&](bool fa, bool dark) {
        applyLook(page.get(), fa, dark);
        // A range at its default follows the calendar of the language: read anew.
        EXPECT_TRUE(waitUntil([&] { return !page->showsLoading(); }));
      },
      [](bool fa) {
        return fa ? QStringList{QStringLiteral("اثربخشی یادآوری مراجعه"), QStringLiteral("نرخ نوبت‌گیری")}
                  : QStringList{QStringLiteral("Recall effectiveness"), QStringLiteral("Recall rate")};
      });
}

}  // namespace
}  // namespace qiv::test
