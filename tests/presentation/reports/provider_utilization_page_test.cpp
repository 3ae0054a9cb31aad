// Appointments by provider over the encrypted store: a day's appointments
// per provider (cancelled ones not counted), the day button, and the PDF
// table read back with pdftotext in English and Persian with the screen's
// counts.

#include "presentation/features/reports/provider_utilization_page.h"
#include "presentation/features/reports/report_widgets.h"
#include "presentation/reports/report_page_fixture.h"
#include "uikit/lists/record_list_model.h"

namespace qiv::test {
namespace {

// Follows one day's visits from the store to the report's rows and on to the printed table. day()
// seeds the visits, open() shows the page and waits for its first read, and the tests compare
// rows() and the printed text with that seed. The fixture's now_ is 18 December 2026, and the page
// opens on that day. Each print adds to jobs_ and stems_, so last() belongs to the print just
// made.
class ProviderUtilizationPage : public ReportPageFixture {
 protected:
  void day() {
    seed([](OperationsSeed& s) {
      s.patient({"p1", "Busy", "Day"});
      s.provider("dr-a", "Dr Ahmadi");
      s.visit(visitOf("a1", "p1", at(2026, 12, 18, 9), "Completed", "completed", QStringLiteral("dr-a")));
      s.visit(visitOf("a2", "p1", at(2026, 12, 18, 9, 30), "No-Show", "noshow", QStringLiteral("dr-a")));
      // Dr Ahmadi has three visits on the 18th; this one drops out, which leaves the 2 expected
      // below.
      s.visit(visitOf("a3", "p1", at(2026, 12, 18, 11), "Cancelled", "cancelled", QStringLiteral("dr-a")));
      // No provider is passed, so visitOf leaves providerId empty and the visit falls under
      // Unassigned.
      s.visit(visitOf("u1", "p1", at(2026, 12, 18, 12), "Completed", "completed"));
      s.visit(visitOf("other-day", "p1", at(2026, 12, 17, 9), "Completed", "completed", QStringLiteral("dr-a")));
    });
  }
};

TEST_F(ProviderUtilizationPage, CountsTheDaysAppointmentsPerProviderAndPrintsThem) {
  day();
  auto page = open<ProviderUtilizationReportPage>();
  ASSERT_TRUE(page->showsBody());
  const QList<RecordRow> rows = page->rows()->shownRows();
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0].title, "Dr Ahmadi");
  EXPECT_TRUE(rows[0].titleIsName);
  EXPECT_EQ(rows[0].trailing, "2");
  EXPECT_EQ(rows[0].subtitle, QStringLiteral("Completed: 1 · No-shows: 1"));
  EXPECT_EQ(rows[1].title, "Unassigned");
  const QString pdf = printed(page.get());
  EXPECT_EQ(stems_.last(), "appointments-by-provider-2026-12-18");
  EXPECT_EQ(printedBeside(pdf, QStringLiteral("Dr Ahmadi")), "2 1 1") << pdf.toStdString();

  look(page.get(), true);
  // The digits follow the language, while the provider's name stays as stored.
  EXPECT_EQ(page->rows()->shownRows()[0].trailing, QString::fromUtf16(u"۲"));
  const QString fa = printed(page.get());
  EXPECT_TRUE(fa.contains(QStringLiteral("Dr Ahmadi"))) << fa.toStdString();
  EXPECT_TRUE(fa.contains(QString::fromUtf16(u"۲"))) << fa.toStdString();
  look(page.get(), false);

  // The fixture's pickDay answers with picked_, so it must be set before the task runs. The 17th
  // holds one visit, with Dr Ahmadi, so no Unassigned row remains.
  picked_ = QDate(2026, 12, 17);
  runTask(page->pickDay());
  ASSERT_TRUE(waitUntil([&] { return page->showsBody(); }));
  ASSERT_EQ(page->rows()->shownRows().size(), 1);
  EXPECT_EQ(page->rows()->shownRows()[0].trailing, "1");
}

TEST_F(ProviderUtilizationPage, LooksRightInEveryLook) {
  day();
  auto page = open<ProviderUtilizationReportPage>();
  shootAndCheckEveryLook(
      QStringLiteral("reports"), QStringLiteral("provider_utilization"), page.get(),
      [&](bool fa, bool dark) { look(page.get(), fa, dark); },
      [](bool fa) {
        return fa ? QStringList{QStringLiteral("نوبت‌های درمانگران")}
                  : QStringList{QStringLiteral("Appointments by provider")};
      });
}

}  // namespace
}  // namespace qiv::test
