// Appointment outcomes over the encrypted store: the month's appointments
// less the cancelled ones, how they ended and the two rates; no data for an
// empty range, 0 % for a range of cancellations only, and the PDF's summary
// lines read back with pdftotext in English and Persian with the screen's
// figures.

#include "presentation/features/reports/appointment_outcomes_page.h"
#include "presentation/reports/report_page_fixture.h"

namespace qiv::test {
namespace {

class AppointmentOutcomesPage : public ReportPageFixture {
 protected:
  void month() {
    seed([](OperationsSeed& s) {
      s.patient({"p1", "Outcome", "One"});
      s.visit(visitOf("c1", "p1", at(2026, 12, 1, 9), "Completed", "completed"));
      s.visit(visitOf("c2", "p1", at(2026, 12, 3, 9), "Completed", "completed"));
      s.visit(visitOf("c3", "p1", at(2026, 12, 8, 9), "Completed", "completed"));
      s.visit(visitOf("n1", "p1", at(2026, 12, 4, 9), "No-Show", "noshow"));
      s.visit(visitOf("x1", "p1", at(2026, 12, 5, 9), "Cancelled", "cancelled"));
      s.visit(visitOf("ahead", "p1", at(2026, 12, 18, 16), "Scheduled", "scheduled"));
      s.visit(visitOf("november", "p1", at(2026, 11, 30, 9), "No-Show", "noshow"));
    });
  }
};

TEST_F(AppointmentOutcomesPage, CountsTheMonthsOutcomesAndPrintsThem) {
  month();
  auto page = open<AppointmentOutcomesReportPage>();
  ASSERT_TRUE(page->showsBody());
  EXPECT_EQ(page->range(), (ReportRange{QDate(2026, 12, 1), QDate(2026, 12, 18)}));
  // Six booked, one cancelled; one no-show of the four whose time has come.
  const QStringList en = page->metricTexts();
  EXPECT_EQ(en, (QStringList{"Appointments 5", "Completed 3", "No-shows 1", "Cancelled 1", "No-show rate 25%",
                             "Cancellation rate 17%"}));
  const QString pdf = printed(page.get());
  EXPECT_EQ(stems_.last(), "appointment-outcomes-2026-12-01-to-2026-12-18");
  EXPECT_EQ(printedBeside(pdf, QStringLiteral("Appointments")), "5") << pdf.toStdString();
  EXPECT_EQ(printedBeside(pdf, QStringLiteral("No-show rate")), "25%");
  EXPECT_EQ(printedBeside(pdf, QStringLiteral("Cancellation rate")), "17%");

  look(page.get(), true);
  const QStringList fa = page->metricTexts();
  // The Jalali month (from 1 Azar, 22 November) holds November's no-show too.
  EXPECT_EQ(page->range().from, QDate(2026, 11, 22));
  EXPECT_EQ(fa[2], QString::fromUtf16(u"نوبت‌های ازدست‌رفته ۲"));
  const QString faPdf = printed(page.get());
  EXPECT_EQ(stems_.last(), "appointment-outcomes-1405-09-01-to-1405-09-27");
  // pdftotext loses letters of the bold title ("نتایج"): its second word.
  EXPECT_TRUE(faPdf.contains(plain(QString::fromUtf16(u"نوبت‌ها")))) << faPdf.toStdString();
  EXPECT_EQ(printedBeside(faPdf, QString::fromUtf16(u"نرخ لغو")), figureOf(fa[5], QString::fromUtf16(u"نرخ لغو")))
      << faPdf.toStdString();
  EXPECT_EQ(printedBeside(faPdf, QString::fromUtf16(u"لغوشده")), QString::fromUtf16(u"۱"));
  look(page.get(), false);
}

TEST_F(AppointmentOutcomesPage, NothingBookedIsNoDataAndOnlyCancellationsPrintAZeroNoShowRate) {
  auto page = open<AppointmentOutcomesReportPage>();
  EXPECT_TRUE(page->showsEmpty());
  EXPECT_FALSE(page->pdfEnabled());
  seed([](OperationsSeed& s) {
    s.patient({"p1", "Outcome", "One"});
    s.visit(visitOf("x1", "p1", at(2026, 12, 5, 9), "Cancelled", "cancelled"));
  });
  ASSERT_TRUE(waitUntil([&] { return page->showsBody(); }));
  EXPECT_EQ(page->metricTexts(), (QStringList{"Appointments 0", "Completed 0", "No-shows 0", "Cancelled 1",
                                              "No-show rate 0%", "Cancellation rate 100%"}));
}

TEST_F(AppointmentOutcomesPage, LooksRightInEveryLook) {
  month();
  auto page = open<AppointmentOutcomesReportPage>();
  shootAndCheckEveryLook(
      QStringLiteral("reports"), QStringLiteral("appointment_outcomes"), page.get(),
      [&](bool fa, bool dark) { look(page.get(), fa, dark); },
      [](bool fa) {
        return fa ? QStringList{QStringLiteral("نتایج نوبت‌ها"), QStringLiteral("نرخ لغو")}
                  : QStringList{QStringLiteral("Appointment outcomes"), QStringLiteral("Cancellation rate")};
      });
}

}  // namespace
}  // namespace qiv::test
