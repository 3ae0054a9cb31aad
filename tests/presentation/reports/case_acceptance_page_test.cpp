// Case acceptance over the encrypted store: the month's plans and their
// lines' fees by acceptance (a completed line counts as accepted), the rate,
// plans of free lines only that show but do not print, no data without
// plans, and the PDF's summary lines read back with pdftotext in English and
// Persian with the screen's amounts.

#include "presentation/features/reports/case_acceptance_page.h"
#include "presentation/reports/report_page_fixture.h"

namespace qiv::test {
namespace {

// Seeds one patient with two plans, moves them into December 2026 and compares the page's six
// metric texts with the printed PDF. The dates are written after the plans are seeded and before
// the populated page is read. One test instead opens the page on a store without plans and waits
// for it to notice the rows written later. English amounts are checked against fixed texts, while
// the Persian print is mostly checked against the Persian screen.
class CaseAcceptancePage : public ReportPageFixture {
 protected:
  void dated(const QString& id, const DateTime& when) {
    sql(QStringLiteral("UPDATE treatment_plans SET plan_date = %1 WHERE id = '%2'")
            .arg(when.secondsSinceEpoch())
            .arg(id));
  }
  // The four fees add up to 200, and 100 + 20 = 120 of it counts as accepted.
  void plans() {
    seed([](OperationsSeed& s) {
      s.patient({"p1", "Case", "One"});
      s.plan("pl1", "p1", "Active");
      s.planItem("accepted", "pl1", 100, "Planned", "Accepted", 1);
      // Undecided by its acceptance but completed by its status: the status wins, so its 20 goes
      // to accepted and not to undecided.
      s.planItem("done", "pl1", 20, "Completed", "Undecided", 1);
      s.planItem("declined", "pl1", 50, "Planned", "Declined", 1);
      // A blank acceptance is read as undecided, giving that figure its 30.
      s.planItem("undecided", "pl1", 30, "Planned", "", 1);
      // A plan without lines adds no money but still counts, which makes the plan count 2.
      s.plan("pl-empty", "p1", "Proposed");
    });
    dated("pl1", at(2026, 12, 2, 9));
    dated("pl-empty", at(2026, 12, 10, 9));
  }
};

TEST_F(CaseAcceptancePage, SumsTheMonthsPlansAndPrintsThem) {
  plans();
  auto page = open<CaseAcceptanceReportPage>();
  ASSERT_TRUE(page->showsBody());
  const QStringList en = page->metricTexts();
  // Stops here on a wrong count, since the lines below index the list up to 5.
  ASSERT_EQ(en.size(), 6);
  EXPECT_EQ(en[0], "Treatment Plans 2");
  EXPECT_EQ(figureOf(en[1], QStringLiteral("Proposed")), "$200");
  EXPECT_EQ(figureOf(en[2], QStringLiteral("Accepted")), "$120");
  EXPECT_EQ(figureOf(en[3], QStringLiteral("Declined")), "$50");
  EXPECT_EQ(figureOf(en[4], QStringLiteral("Undecided")), "$30");
  // By value, not by number of lines: 120 of 200 is 60%, where two of four lines would give 50%.
  EXPECT_EQ(en[5], "Acceptance rate 60%");
  ASSERT_TRUE(page->pdfEnabled());
  const QString pdf = printed(page.get());
  EXPECT_EQ(stems_.last(), "case-acceptance-2026-12-01-to-2026-12-18");
  EXPECT_EQ(printedBeside(pdf, QStringLiteral("Treatment Plans")), "2") << pdf.toStdString();
  EXPECT_EQ(printedBeside(pdf, QStringLiteral("Proposed")), "$200");
  EXPECT_EQ(printedBeside(pdf, QStringLiteral("Accepted")), "$120");
  EXPECT_EQ(printedBeside(pdf, QStringLiteral("Acceptance rate")), "60%");

  // 2 and 10 December also lie in the Persian month of Azar, so both plans still count.
  look(page.get(), true);
  const QStringList fa = page->metricTexts();
  EXPECT_EQ(fa[0], QString::fromUtf16(u"طرح‌های درمان ۲"));
  const QString faPdf = printed(page.get());
  // pdftotext loses a letter of "پذیرش" in places: the words it keeps.
  EXPECT_TRUE(faPdf.contains(plain(QString::fromUtf16(u"طرح درمان")))) << faPdf.toStdString();
  EXPECT_EQ(printedBeside(faPdf, QString::fromUtf16(u"ردشده")), figureOf(fa[3], QString::fromUtf16(u"ردشده")))
      << faPdf.toStdString();
  EXPECT_EQ(printedBeside(faPdf, QString::fromUtf16(u"در انتظار تصمیم")),
            figureOf(fa[4], QString::fromUtf16(u"در انتظار تصمیم")));
  // The rate's label holds the word that loses a letter, so only its figure is looked for.
  EXPECT_TRUE(faPdf.contains(figureOf(fa[5], QString::fromUtf16(u"نرخ پذیرش")))) << faPdf.toStdString();
  look(page.get(), false);
}

TEST_F(CaseAcceptancePage, PlansWorthNothingShowButDoNotPrintAndNoPlansIsNoData) {
  auto page = open<CaseAcceptanceReportPage>();
  EXPECT_TRUE(page->showsEmpty());
  // Written while the page is open: it has to read again by itself, with no call from the test.
  seed([](OperationsSeed& s) {
    s.patient({"p1", "Case", "One"});
    s.plan("pl-free", "p1", "Active");
    s.planItem("free", "pl-free", 0, "Planned", "Accepted", 1);
  });
  dated("pl-free", at(2026, 12, 2, 9));
  ASSERT_TRUE(waitUntil([&] { return page->showsBody(); }));
  EXPECT_EQ(page->metricTexts().front(), "Treatment Plans 1");
  // With nothing proposed there is no total to divide by, and the rate shows as 0% even though the
  // line is accepted.
  EXPECT_EQ(page->metricTexts().back(), "Acceptance rate 0%");
  EXPECT_FALSE(page->pdfEnabled());
}

TEST_F(CaseAcceptancePage, LooksRightInEveryLook) {
  plans();
  auto page = open<CaseAcceptanceReportPage>();
  shootAndCheckEveryLook(
      QStringLiteral("reports"), QStringLiteral("case_acceptance"), page.get(),
      [&](bool fa, bool dark) { look(page.get(), fa, dark); },
      [](bool fa) {
        return fa ? QStringList{QStringLiteral("پذیرش طرح درمان"), QStringLiteral("نرخ پذیرش")}
                  : QStringList{QStringLiteral("Case acceptance"), QStringLiteral("Acceptance rate")};
      });
}

}  // namespace
}  // namespace qiv::test
