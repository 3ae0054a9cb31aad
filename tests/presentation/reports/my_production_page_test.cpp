// My production over the encrypted store: the member's own charges and
// visits for the range (the completion rate over the visits whose time has
// come), its PDF read back in both languages, the no-data panel, the note
// for a member linked to no provider, a new provider link reading the page
// again, the range bar's pickers bounded by the other end, and every look.

#include "data/analytics/operations_fixture.h"

#include "data/local/tables/ledger_entries_table.h"
#include "data/reports/reports_service.h"
#include "data/session/clinic_config.h"
#include "data/session/clinic_session.h"
#include "presentation/features/reports/my_production_page.h"
#include "presentation/features/reports/report_elements.h"
#include "support/pdf_read_back.h"
#include "support/store_unit.h"
#include "support/ui_test_helpers.h"
#include "uikit/pdf/pdf_fonts.h"

#include <QFile>
#include <QTemporaryDir>

namespace qiv::test {
namespace {

const DateTime kMineStamp = DateTime::utc(2020, 1, 1);

class MyProduction : public OperationsFixture {
 protected:
  const DateTime now_ = at(2026, 12, 18, 10);
  void SetUp() override {
    // The screens' money texts come from the clinic's settings, which take
    // over the clinic's clock when first made: made first, then the clock
    // set back to the clinic's zone.
    ClinicConfig::instance();
    ClinicClock::setZoneProvider([] { return QStringLiteral("Asia/Tehran"); });
    OperationsFixture::SetUp();
    // The times are the clinic's, worked out here before the rows go to the store.
    const QList<std::tuple<const char*, DateTime, const char*, const char*>> visits{
        {"done-1", at(2026, 12, 2, 9), "Completed", "dr-me"},
        {"done-2", at(2026, 12, 3, 9), "Completed", "dr-me"},
        {"ahead-1", at(2026, 12, 18, 15), "Scheduled", "dr-me"},
        {"ahead-2", at(2026, 12, 18, 16), "Scheduled", "dr-me"},
        {"theirs", at(2026, 12, 3, 9), "Completed", "dr-other"},
    };
    seed([visits](OperationsSeed& s) {
      s.patient({"p1", "Sara", "Ahmadi"});
      s.provider("dr-me", "Me");
      s.provider("dr-other", "Other");
      for (const auto& [id, start, status, provider] : visits) {
        SeedVisit v(id, "p1", start);
        v.status = status;
        v.visitStatus = QString::fromLatin1(status).toLower();
        v.providerId = QString::fromLatin1(provider);
        s.visit(v);
      }
    });
    onStore(*db_, [](Connection& c) {
      for (const auto& [id, amount, provider] :
           {std::tuple{"c1", 100.0, "dr-me"}, std::tuple{"c2", 50.0, "dr-me"}, std::tuple{"c3", 900.0, "dr-other"}}) {
        auto row = LedgerEntriesCompanion::insert(id, "p1", "Charge", amount, DateTime::utc(2026, 12, 5, 8), QString(),
                                                  kSeedClinic, kMineStamp);
        row.providerId = QString::fromLatin1(provider);
        c.insert(row);
      }
    });
  }
  std::unique_ptr<MyProductionPage> open() {
    reports_ = std::make_unique<ReportsService>(*db_);
    MyProductionDeps deps;
    deps.reports = reports_.get();
    deps.session = &session_;
    deps.frame.database = db_.get();
    deps.frame.now = [this] { return now_; };
    deps.frame.debounceMs = 0;
    deps.frame.pickDay = [this](QWidget*, QDate initial, ReportDayBounds bounds) -> QCoro::Task<std::optional<QDate>> {
      asked_ << std::pair{initial, bounds};
      co_return answer_;
    };
    deps.deliverPdf = [this](ReportPdfJob job, QString stem) -> QCoro::Task<> {
      jobs_ << job;
      stems_ << stem;
      co_return;
    };
    auto page = std::make_unique<MyProductionPage>(std::move(deps));
    page->resize(1280, 800);
    page->show();
    EXPECT_TRUE(waitUntil([&] { return !page->showsLoading(); }));
    return page;
  }
  // The job laid out as the worker would, written and read back.
  QString pdfText(const ReportPdfJob& job) {
    const QString path = dir_.filePath(QStringLiteral("mine.pdf"));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(job.bytes(PdfFonts::boldBytes(), PdfFonts::regularBytes()));
    f.close();
    return pdfTextOfFile(path);
  }
  ClinicSession session_;
  QTemporaryDir dir_;
  QList<ReportPdfJob> jobs_;
  QStringList stems_;
  std::unique_ptr<ReportsService> reports_;
  QList<std::pair<QDate, ReportDayBounds>> asked_;
  std::optional<QDate> answer_;
};

TEST_F(MyProduction, ShowsTheMembersOwnFiguresWithTheRateOverVisitsWhoseTimeHasCome) {
  session_.providerId = QStringLiteral("  dr-me ");
  auto page = open();
  EXPECT_EQ(page->range(), (ReportRange{QDate(2026, 12, 1), QDate(2026, 12, 18)}));
  ASSERT_TRUE(page->showsBody());
  EXPECT_FALSE(page->showsNote());
  EXPECT_EQ(page->headline(), reportMoney(false, 150));
  EXPECT_EQ(page->metricTexts(), (QStringList{"Charges 2", "Average charge " + reportMoney(false, 75), "Appointments 4",
                                              "Completed 2", "No-shows 0", "Completion rate 100%"}));

  // Its PDF says whose figures they are, for which days, and what the screen shows.
  ASSERT_TRUE(page->pdfEnabled());
  runTask(page->pressPdf());
  ASSERT_EQ(jobs_.size(), 1);
  EXPECT_EQ(stems_, QStringList{"my-production-2026-12-01-to-2026-12-18"});
  const QString en = pdfText(jobs_.front());
  for (const QString& key : {QStringLiteral("My production"), QStringLiteral("Me"), QStringLiteral("Production"),
                             QStringLiteral("Completion rate"), QStringLiteral("100%")})
    EXPECT_TRUE(en.contains(key)) << key.toStdString() << "\n" << en.toStdString();
  EXPECT_EQ(printedBeside(en, QStringLiteral("Charges")), QStringLiteral("2")) << en.toStdString();
  applyLook(page.get(), true, false);
  ASSERT_TRUE(waitUntil([&] { return !page->showsLoading() && page->showsBody(); }));
  runTask(page->pressPdf());
  ASSERT_EQ(jobs_.size(), 2);
  EXPECT_TRUE(jobs_.back().rtl);
  const QString fa = pdfText(jobs_.back());
  EXPECT_TRUE(fa.contains(plainPdfText(QStringLiteral("کارکرد من")))) << fa.toStdString();
  EXPECT_TRUE(fa.contains(plainPdfText(QStringLiteral("نرخ انجام")))) << fa.toStdString();
  applyLook(page.get(), false, false);
  ASSERT_TRUE(waitUntil([&] { return !page->showsLoading() && page->showsBody(); }));

  // The "to" picker cannot go before the first day; the choice narrows the range.
  answer_ = QDate(2026, 12, 2);
  runTask(page->pickEnd(false));
  ASSERT_EQ(asked_.size(), 1);
  EXPECT_EQ(asked_.front().second.first, QDate(2026, 12, 1));
  ASSERT_TRUE(waitUntil([&] { return page->showsBody() && page->headline() == reportMoney(false, 0); }));
  EXPECT_EQ(page->range(), (ReportRange{QDate(2026, 12, 1), QDate(2026, 12, 2)}));
  EXPECT_EQ(reportStart(QDate(2026, 12, 1)), at(2026, 12, 1));
  EXPECT_EQ(reportEndExclusive(QDate(2026, 12, 2)), at(2026, 12, 3));
  EXPECT_EQ(page->metricTexts()[2], "Appointments 1") << page->rangeText().toStdString();
  // The "from" picker cannot pass the last day.
  answer_ = std::nullopt;
  runTask(page->pickEnd(true));
  EXPECT_EQ(asked_.back().second.last, QDate(2026, 12, 2));
  EXPECT_EQ(page->range(), (ReportRange{QDate(2026, 12, 1), QDate(2026, 12, 2)})) << "cancelled: unchanged";

  shootAndCheckEveryLook(
      QStringLiteral("reports"), QStringLiteral("my_production"), page.get(),
      [&](bool fa, bool dark) {
        applyLook(page.get(), fa, dark);
        // A range at its default follows the calendar of the language: read anew.
        EXPECT_TRUE(waitUntil([&] { return !page->showsLoading(); }));
      },
      [](bool fa) {
        return fa ? QStringList{QStringLiteral("کارکرد من"), QStringLiteral("نرخ انجام")}
                  : QStringList{QStringLiteral("My production"), QStringLiteral("Completion rate")};
      });
}

TEST_F(MyProduction, AnUnlinkedMemberSeesTheNoteUntilLinkedAndAnIdleProviderNoData) {
  auto page = open();
  EXPECT_TRUE(page->showsNote()) << "a note, never the no-data panel";
  session_.providerId = QStringLiteral("dr-me");
  Q_EMIT session_.revisionChanged(1);
  ASSERT_TRUE(waitUntil([&] { return !page->showsNote() && page->showsBody(); }));
  EXPECT_EQ(page->headline(), reportMoney(false, 150));

  session_.providerId = QStringLiteral("dr-idle");
  Q_EMIT session_.revisionChanged(2);
  ASSERT_TRUE(waitUntil([&] { return page->showsEmpty(); }));
}

TEST(OwnProduction, PicksTheMembersLineByTheTrimmedLink) {
  const QHash<QString, ProviderCharges> charges{{"a", {3, Money::fromReal(90)}}};
  const QHash<QString, ProviderVisits> visits{{"a", {4, 2, 1}}, {"b", {1, 1, 0}}};
  EXPECT_EQ(ownProduction(charges, std::nullopt, visits), OwnProductionReport{});
  EXPECT_EQ(ownProduction(charges, QStringLiteral("  "), visits), OwnProductionReport{});
  EXPECT_EQ(ownProduction(charges, QStringLiteral(" a "), visits),
            (OwnProductionReport{true, Money::fromReal(90), 3, 4, 2, 1, std::nullopt}));
  EXPECT_EQ(ownProduction(charges, QStringLiteral("b"), visits, QHash<QString, int>{{"a", 3}}),
            (OwnProductionReport{true, Money(), 0, 1, 1, 0, 0}));
}

}  // namespace
}  // namespace qiv::test
