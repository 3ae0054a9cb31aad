// Daily production over the encrypted store: today's figures by default, any
// day from the day button, a quiet day's zeros that still print, and the
// PDF's summary lines read back with pdftotext in English and Persian with
// the screen's figures.

#include "presentation/features/reports/daily_production_page.h"
#include "presentation/reports/report_page_fixture.h"

namespace qiv::test {
namespace {

// Seeds visits and ledger rows on and around 18 December 2026, the day the page opens on, so that
// each figure has a row that counts and a neighbour that must not. The tests read the metric
// texts, move to other days through the fixture's picker answer, and print. That answer has to be
// set before the picker is called, and the page is then waited for. The printed Persian money is
// compared with the Persian screen rather than with fixed texts.
class DailyProductionPage : public ReportPageFixture {
 protected:
  // Four visits fall on the 18th but one is cancelled, so the page counts three appointments.
  void day() {
    seed([](OperationsSeed& s) {
      for (const char* id : {"p1", "p2", "p3"}) s.patient({id, "Daily", id});
      // An earlier visit makes p1 a returning patient, so p1's visits on the 18th do not count as
      // a first visit.
      s.visit(visitOf("before", "p1", at(2026, 11, 20, 9), "Completed", "completed"));
      // The first visit p2 ever has, and the one new patient of the day.
      s.visit(visitOf("done", "p2", at(2026, 12, 18, 9), "Completed", "completed"));
      s.visit(visitOf("missed", "p1", at(2026, 12, 18, 10), "No-Show", "noshow"));
      // The only visit of p3 on the 18th is cancelled: it adds to the cancelled figure, but not to
      // appointments or new patients.
      s.visit(visitOf("off", "p3", at(2026, 12, 18, 11), "Cancelled", "cancelled"));
      // Still ahead and only scheduled, yet it counts as an appointment of the day.
      s.visit(visitOf("later", "p1", at(2026, 12, 18, 16), "Scheduled", "scheduled"));
      s.visit(visitOf("tomorrow", "p3", at(2026, 12, 19, 9), "Completed", "completed"));
      // The half dollar makes the screen write cents, $1,250.50, while the whole 800 below is
      // written without them.
      s.ledger("c1", "p2", "Charge", 1250.5, at(2026, 12, 18, 9));
      // A payment goes to collections and leaves production alone.
      s.ledger("pay", "p2", "Payment", 800, at(2026, 12, 18, 10));
      // Outside the 18th, so it must not raise that day's production; it is the only figure of the
      // 17th.
      s.ledger("c-yesterday", "p1", "Charge", 70, at(2026, 12, 17, 9));
    });
  }
};

TEST_F(DailyProductionPage, ShowsTodayAndPrintsItsFiguresInBothLanguages) {
  day();
  auto page = open<DailyProductionReportPage>();
  ASSERT_TRUE(page->showsBody());
  // One day is a range whose two ends are the same date.
  EXPECT_EQ(page->range(), (ReportRange{QDate(2026, 12, 18), QDate(2026, 12, 18)}));
  EXPECT_TRUE(page->headline().contains(QStringLiteral("18"))) << page->headline().toStdString();
  const QStringList en = page->metricTexts();
  ASSERT_EQ(en.size(), 7);
  EXPECT_EQ(en.mid(0, 5), (QStringList{"Appointments 3", "Completed 1", "No-shows 1", "Cancelled 1",
                                       "New patients (first visit) 1"}));
  EXPECT_EQ(figureOf(en[5], QStringLiteral("Production")), QStringLiteral("$1,250.50"));
  EXPECT_EQ(figureOf(en[6], QStringLiteral("Collections")), QStringLiteral("$800"));

  const QString pdf = printed(page.get());
  // A single day gives the file name one date, with no "to" part.
  EXPECT_EQ(stems_.last(), "daily-production-2026-12-18");
  EXPECT_TRUE(pdf.contains(QStringLiteral("Daily production"))) << pdf.toStdString();
  EXPECT_EQ(printedBeside(pdf, QStringLiteral("Appointments")), "3") << pdf.toStdString();
  EXPECT_EQ(printedBeside(pdf, QStringLiteral("New patients (first visit)")), "1");
  // The money as the screen shows it.
  EXPECT_EQ(printedBeside(pdf, QStringLiteral("Production")), figureOf(en[5], QStringLiteral("Production")))
      << pdf.toStdString();
  EXPECT_EQ(printedBeside(pdf, QStringLiteral("Collections")), figureOf(en[6], QStringLiteral("Collections")));

  look(page.get(), true);
  const QStringList fa = page->metricTexts();
  EXPECT_EQ(fa[0], QString::fromUtf16(u"نوبت‌ها ۳"));
  EXPECT_EQ(fa[3], QString::fromUtf16(u"لغوشده ۱"));
  const QString faPdf = printed(page.get());
  // 18 December 2026 is 27 Azar 1405: the file name follows the Persian calendar but keeps Latin
  // digits.
  EXPECT_EQ(stems_.last(), "daily-production-1405-09-27");
  EXPECT_TRUE(faPdf.contains(plain(QString::fromUtf16(u"کارکرد روزانه")))) << faPdf.toStdString();
  // Month and year are looked for separately, so the check does not depend on how the date's parts
  // are ordered in the extracted text.
  EXPECT_TRUE(faPdf.contains(QString::fromUtf16(u"آذر")) && faPdf.contains(QString::fromUtf16(u"۱۴۰۵")))
      << faPdf.toStdString();
  EXPECT_EQ(printedBeside(faPdf, QString::fromUtf16(u"لغوشده")), QString::fromUtf16(u"۱")) << faPdf.toStdString();
  EXPECT_EQ(printedBeside(faPdf, QString::fromUtf16(u"وصولی‌ها")),
            figureOf(fa[6], QString::fromUtf16(u"وصولی‌ها")))
      << faPdf.toStdString();
  EXPECT_EQ(printedBeside(faPdf, QString::fromUtf16(u"کارکرد")), figureOf(fa[5], QString::fromUtf16(u"کارکرد")));
  look(page.get(), false);
}

TEST_F(DailyProductionPage, TheDayButtonReadsAnotherDayAndAQuietDayStillPrints) {
  day();
  auto page = open<DailyProductionReportPage>();
  // The day the fixture's picker will answer with.
  picked_ = QDate(2026, 12, 17);
  runTask(page->pickDay());
  ASSERT_TRUE(waitUntil([&] { return page->showsBody(); }));
  EXPECT_EQ(page->range(), (ReportRange{QDate(2026, 12, 17), QDate(2026, 12, 17)}));
  // No visit was seeded on the 17th, so the 70 charged that day stands beside zero appointments.
  EXPECT_EQ(page->metricTexts()[0], "Appointments 0");
  EXPECT_EQ(figureOf(page->metricTexts()[5], QStringLiteral("Production")), QStringLiteral("$70"));
  // A cancelled picker leaves the day.
  picked_.reset();
  runTask(page->pickDay());
  EXPECT_EQ(page->range().from, QDate(2026, 12, 17));

  // A day after today with neither visits nor ledger rows: the page shows zeros instead of its
  // no-data panel, and the PDF stays available.
  picked_ = QDate(2026, 12, 25);
  runTask(page->pickDay());
  ASSERT_TRUE(waitUntil([&] { return page->showsBody(); }));
  EXPECT_EQ(page->metricTexts()[0], "Appointments 0");
  EXPECT_FALSE(page->showsEmpty());
  EXPECT_TRUE(page->pdfEnabled());
  const QString pdf = printed(page.get());
  EXPECT_EQ(stems_.last(), "daily-production-2026-12-25");
  EXPECT_EQ(printedBeside(pdf, QStringLiteral("Completed")), "0") << pdf.toStdString();
}

TEST_F(DailyProductionPage, LooksRightInEveryLook) {
  day();
  auto page = open<DailyProductionReportPage>();
  shootAndCheckEveryLook(
      QStringLiteral("reports"), QStringLiteral("daily_production"), page.get(),
      [&](bool fa, bool dark) { look(page.get(), fa, dark); },
      [](bool fa) {
        return fa ? QStringList{QStringLiteral("کارکرد روزانه"), QStringLiteral("وصولی‌ها")}
                  : QStringList{QStringLiteral("Daily production"), QStringLiteral("Collections")};
      });
}

}  // namespace
}  // namespace qiv::test
