// Referral sources over the encrypted store: the month's new patients by
// where they came from, an empty source as "Unspecified" (interface text)
// that still counts in the total, and the PDF table read back with pdftotext
// in English and Persian with the screen's total.

#include "presentation/features/reports/referral_sources_page.h"
#include "presentation/features/reports/report_widgets.h"
#include "presentation/reports/report_page_fixture.h"
#include "uikit/lists/record_list_model.h"

namespace qiv::test {
namespace {

class ReferralSourcesPage : public ReportPageFixture {
 protected:
  void newPatients() {
    seed([](OperationsSeed& s) {
      for (const char* id : {"p1", "p2", "p3"}) {
        s.patient({id, "New", id});
        s.visit(visitOf(id, id, at(2026, 12, 3, 9), "Completed", "completed"));
      }
    });
    sql(QStringLiteral("UPDATE patients SET referral_source = 'Instagram' WHERE id IN ('p1', 'p2')"));
  }
};

TEST_F(ReferralSourcesPage, CountsTheMonthsNewPatientsBySourceAndPrintsThem) {
  newPatients();
  auto page = open<ReferralSourcesReportPage>();
  ASSERT_TRUE(page->showsBody());
  EXPECT_EQ(page->totalText(), "New patients: 3");
  const QList<RecordRow> rows = page->rows()->shownRows();
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0].title, "Instagram");
  EXPECT_TRUE(rows[0].titleIsName);
  EXPECT_EQ(rows[0].trailing, "2");
  EXPECT_EQ(rows[1].title, "Unspecified");
  EXPECT_FALSE(rows[1].titleIsName);
  const QString pdf = printed(page.get());
  EXPECT_EQ(stems_.last(), "referral-sources-2026-12-01-to-2026-12-18");
  EXPECT_EQ(printedBeside(pdf, QStringLiteral("Grand total")), "3") << pdf.toStdString();
  EXPECT_EQ(printedBeside(pdf, QStringLiteral("Unspecified")), "1");

  look(page.get(), true);
  EXPECT_EQ(page->totalText(), QString::fromUtf16(u"بیماران جدید: ۳"));
  const QString fa = printed(page.get());
  EXPECT_EQ(printedBeside(fa, QString::fromUtf16(u"جمع کل")), QString::fromUtf16(u"۳")) << fa.toStdString();
  EXPECT_TRUE(fa.contains(QStringLiteral("Instagram")));
  look(page.get(), false);
}

TEST_F(ReferralSourcesPage, LooksRightInEveryLook) {
  newPatients();
  auto page = open<ReferralSourcesReportPage>();
  shootAndCheckEveryLook(
      QStringLiteral("reports"), QStringLiteral("referral_sources"), page.get(),
      [&](bool fa, bool dark) { look(page.get(), fa, dark); },
      [](bool fa) {
        return fa ? QStringList{QStringLiteral("نحوهٔ آشنایی بیماران")}
                  : QStringList{QStringLiteral("Referral sources")};
      });
}

}  // namespace
}  // namespace qiv::test
