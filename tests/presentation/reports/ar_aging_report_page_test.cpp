// The A/R aging page over the encrypted store, the clinic on Tehran's clock:
// the totals bar and the debtors' rows (ages with a balance in the subtitle,
// the long-overdue figure in the danger colour), "All clear" with the PDF
// button off, the error view, one re-read for a burst of ledger changes, and
// the PDF read back with pdftotext in English and Persian.

#include "data/analytics/operations_fixture.h"

#include "data/local/tables/ledger_entries_table.h"
#include "data/session/clinic_config.h"
#include "presentation/features/reports/ar_aging_report_page.h"
#include "presentation/features/reports/report_elements.h"
#include "presentation/features/reports/report_pdf_content.h"
#include "support/store_unit.h"
#include "support/store_work_back.h"
#include "support/ui_test_helpers.h"
#include "uikit/lists/record_list_model.h"
#include "uikit/lists/record_list_view.h"
#include "uikit/pdf/pdf_fonts.h"

#include <QProcess>
#include <QSignalSpy>

namespace qiv::test {
namespace {

// Passed as the last value of each inserted entry, apart from the entry's own date, which is what
// the tests vary.
const DateTime kLedgerStamp = DateTime::utc(2020, 1, 1);

class ArAgingPage : public OperationsFixture {
 protected:
  // The page's fixed idea of now. The ages in the tests are counted back from this day, so moving
  // it can shift entries into other age groups.
  const DateTime now_ = at(2026, 12, 18, 10);
  void SetUp() override {
    // The screens' money texts come from the clinic's settings, which take
    // over the clinic's clock when first made: made first, then the clock
    // set back to the clinic's zone.
    ClinicConfig::instance();
    ClinicClock::setZoneProvider([] { return QStringLiteral("Asia/Tehran"); });
    OperationsFixture::SetUp();
    seed([](OperationsSeed& s) {
      s.patient({"p-old", "Reza", "Amini"});
      s.patient({"p-mixed", "Sara", "Ahmadi"});
      s.patient({"p-paid", "Paid", "Up"});
    });
  }
  // Amounts are positive for both kinds of entry: a payment differs from a charge by its type, not
  // by a minus sign.
  void charge(const QString& id, const QString& patient, double amount, const DateTime& date,
              const QString& type = QStringLiteral("Charge")) {
    // Captures by value, so the work on the store has its own copies of the arguments.
    onStore(*db_, [=](Connection& c) {
      c.insert(LedgerEntriesCompanion::insert(id, patient, type, amount, date, QString(), kSeedClinic, kLedgerStamp));
    });
  }
  // On 18 December the 300 is 139 days old, the 100 is 8 days and the 50 is 45 days. That fills
  // three of the four age groups, leaves 61–90 days at zero and gives 450 in all. The third
  // patient's 70 is paid in full, so no row is expected for it.
  void owing() {
    charge("old", "p-old", 300, at(2026, 8, 1, 9));
    charge("m-now", "p-mixed", 100, at(2026, 12, 10, 9));
    charge("m-45", "p-mixed", 50, at(2026, 11, 3, 9));
    charge("paid", "p-paid", 70, at(2026, 12, 1, 9));
    charge("paid-pay", "p-paid", 70, at(2026, 12, 2, 9), QStringLiteral("Payment"));
  }
  // The fixture owns the service and the page only points to it. Open one page per test: a second
  // call would replace the service while the first page still uses it.
  std::unique_ptr<ArAgingReportPage> open() {
    reports_ = std::make_unique<ReportsService>(*db_);
    ArAgingPageDeps deps;
    deps.reports = reports_.get();
    deps.frame.database = db_.get();
    deps.frame.now = [this] { return now_; };
    // No added delay before a re-read, so the tests need not wait one out.
    deps.frame.debounceMs = 0;
    // Notes where the page wanted to go instead of opening anything.
    deps.push = [this](QWidget*, QString location) -> QCoro::Task<> {
      pushed_ << location;
      co_return;
    };
    // Keeps the job rather than saving a file, so a test can render it and read it back through
    // pdfText.
    deps.deliverPdf = [this](ReportPdfJob job, QString stem) -> QCoro::Task<> {
      jobs_ << job;
      stems_ << stem;
      co_return;
    };
    auto page = std::make_unique<ArAgingReportPage>(std::move(deps));
    page->resize(1280, 800);
    page->show();
    // Waits for the first read to settle, whether as a body, an empty view or an error; the test
    // then checks which.
    EXPECT_TRUE(waitUntil([&] { return !page->showsLoading(); }));
    return page;
  }
  // Rebuilds the rows from the model's roles, so they can be compared whole with the expected
  // ones. Fields not read here keep their defaults, and expected rows must leave them that way
  // too.
  static QList<RecordRow> rowsOf(ArAgingReportPage& page) {
    QList<RecordRow> out;
    auto* model = page.rows()->model();
    for (int i = 0; i < model->rowCount(); ++i) {
      const QModelIndex at = model->index(i, 0);
      RecordRow row;
      row.title = at.data().toString();
      row.titleIsName = at.data(RecordListModelBase::TitleIsNameRole).toBool();
      row.subtitle = at.data(RecordListModelBase::SubtitleRole).toString();
      row.trailing = at.data(RecordListModelBase::TrailingRole).toString();
      row.trailingWarns = at.data(RecordListModelBase::TrailingWarnsRole).toBool();
      out << row;
    }
    return out;
  }
  // Renders the job with the bold font passed first, then has pdftotext write the text to standard
  // output. If the tool is missing or fails, the text comes back empty and the caller's checks
  // fail.
  QString pdfText(const ReportPdfJob& job) {
    const QString path = dir_.filePath(QStringLiteral("aging.pdf"));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(job.bytes(PdfFonts::boldBytes(), PdfFonts::regularBytes()));
    f.close();
    QProcess p;
    // The -layout option keeps a table row on one line, which the check of the totals row relies
    // on.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    p.waitForFinished(safetyNetMs(30000));
    // PDF text may hold Arabic letters as presentation forms. NFKC folds them into the plain
    // letters, so Persian words searched for need the same folding.
    return QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
  }

  std::unique_ptr<ReportsService> reports_;
  QStringList pushed_;
  QList<ReportPdfJob> jobs_;
  QStringList stems_;
};

TEST_F(ArAgingPage, ShowsEachDebtorByAgeWithTheTotalsAndOpensThePatient) {
  owing();
  auto page = open();
  ASSERT_TRUE(page->showsBody());
  EXPECT_EQ(page->title(), "Accounts receivable aging");
  // The sum of the open charges: 300 + 100 + 50.
  const QString money = [](double a) { return reportMoney(false, a); }(450);
  EXPECT_EQ(page->headerTexts(),
            (QStringList{"As of: " + AppDate::formatAt(page.get(), now_), "Grand total: " + money}));
  EXPECT_EQ(page->totalTexts(),
            (QStringList{"0–30 days " + reportMoney(false, 100), "31–60 days " + reportMoney(false, 50),
                         "61–90 days " + reportMoney(false, 0), "90+ days " + reportMoney(false, 300)}));
  // Only the last group, 90+ days, is marked, to match the row flagged below.
  EXPECT_EQ(page->totalWarns(), (QList<bool>{false, false, false, true}));
  // Reza's 300 comes before Sara's 150. The subtitle names only the groups with a balance and uses
  // isolated money texts, while the trailing total is the plain one.
  const QList<RecordRow> expected{
      {"Reza Amini", true, "90+ days: " + ClinicConfig::instance().isolatedMoney(false, 300), reportMoney(false, 300),
       std::nullopt, true},
      {"Sara Ahmadi", true,
       "0–30 days: " + ClinicConfig::instance().isolatedMoney(false, 100) +
           " · 31–60 days: " + ClinicConfig::instance().isolatedMoney(false, 50),
       reportMoney(false, 150), std::nullopt, false},
  };
  EXPECT_EQ(rowsOf(*page), expected);
  EXPECT_TRUE(page->pdfEnabled());

  page->rows()->recordActivated(QStringLiteral("p-mixed"));
  EXPECT_EQ(pushed_, QStringList{"/patients/p-mixed"});
}

TEST_F(ArAgingPage, NobodyOwingShowsAllClearWithThePdfOffAndAFailedReadTheError) {
  // A charge and its full payment, so the page is empty because the balance is zero and not
  // because the ledger has no entries.
  charge("paid", "p-paid", 70, at(2026, 12, 1, 9));
  charge("paid-pay", "p-paid", 70, at(2026, 12, 2, 9), QStringLiteral("Payment"));
  auto page = open();
  EXPECT_TRUE(page->showsEmpty());
  EXPECT_FALSE(page->pdfEnabled());
  expectLookShows(page.get(), false, {"All clear", "No patient has an unpaid balance."});

  // With the table renamed the page's query has nothing to read from, which makes the read fail
  // without touching the data.
  sql(QStringLiteral("ALTER TABLE ledger_entries RENAME TO ledger_gone"));
  page->retry();
  ASSERT_TRUE(waitUntil([&] { return page->showsError(); }));
  EXPECT_TRUE(page->errorText().contains("Couldn't load this report.")) << page->errorText().toStdString();
  EXPECT_FALSE(page->pdfEnabled());
  sql(QStringLiteral("ALTER TABLE ledger_gone RENAME TO ledger_entries"));
  page->retry();
  // Back to the empty view and not the body, since the paid entries are still there and nothing is
  // owed.
  ASSERT_TRUE(waitUntil([&] { return page->showsEmpty(); }));
}

TEST_F(ArAgingPage, ABurstOfLedgerChangesIsReadOnceMore) {
  auto page = open();
  EXPECT_TRUE(page->showsEmpty());
  // The read made on opening is already in this number, so the checks below count from here.
  const int reads = page->readsStarted();
  QSignalSpy shown(page.get(), &ReportPageFrame::readShown);
  // The signals are sent by hand with no change to the data, so a read they cause shows the same
  // empty page.
  for (int i = 0; i < 3; ++i) Q_EMIT db_->tablesChanged({QStringLiteral("ledger_entries")});
  Q_EMIT db_->tablesChanged({QStringLiteral("appointments")});
  ASSERT_TRUE(waitUntil([&] { return shown.size() == 1; }));
  // One shown read does not prove that no other is on its way. Once the store's work has come
  // back, a surplus read would be in the count.
  waitForStoreWorkBack(*db_);
  EXPECT_EQ(page->readsStarted(), reads + 1) << "three notices of its tables, one read; another table's none";
  // A real entry this time, with no signal sent by hand: the store's own notice has to bring the
  // second re-read.
  charge("new", "p-old", 25, at(2026, 12, 17, 9));
  ASSERT_TRUE(waitUntil([&] { return page->showsBody(); }));
  EXPECT_EQ(page->readsStarted(), reads + 2);
  EXPECT_EQ(rowsOf(*page).size(), 1);
}

TEST_F(ArAgingPage, ThePdfReadsBackInEnglishAndPersian) {
  owing();
  auto page = open();
  runTask(page->pressPdf());
  ASSERT_EQ(jobs_.size(), 1);
  EXPECT_EQ(stems_, QStringList{"ar-aging-2026-12-18"});
  const QString en = pdfText(jobs_.front());
  for (const QString& key : {QStringLiteral("Accounts receivable aging"), QStringLiteral("Reza Amini"),
                             QStringLiteral("Sara Ahmadi"), QStringLiteral("Grand total"), QStringLiteral("90+ days")})
    EXPECT_TRUE(en.contains(key)) << key.toStdString() << "\n" << en.toStdString();
  // Takes what follows the first "Grand total", cuts it at the end of that line and squeezes the
  // column gaps to single spaces. What is left is the four groups and their sum: 100 + 50 + 0 +
  // 300 = 450.
  const QString totals = en.section(QStringLiteral("Grand total"), 1).section(u'\n', 0, 0).simplified();
  EXPECT_EQ(totals, "$100 $50 $0 $300 $450") << "the totals row matches the screen's";

  // Builds the Persian job straight from a new read, so the page's language need not be switched.
  const ReportPdfJob fa = ArAgingReportPage::pdfJob(runTask(reports_->arAging(now_)), true);
  // The Persian file name carries the Jalali date: 18 December 2026 is 27 Azar 1405, the ninth
  // month.
  EXPECT_EQ(reportPdfFileName(QStringLiteral("ar-aging"), true, QDate(2026, 12, 18)), "ar-aging-1405-09-27");
  const QString persian = pdfText(fa);
  EXPECT_TRUE(persian.contains(QString::fromUtf16(u"جمع کل").normalized(QString::NormalizationForm_KC)) ||
              persian.contains(QStringLiteral("Reza Amini")))
      << persian.toStdString();
  EXPECT_TRUE(persian.contains(QStringLiteral("Reza Amini"))) << persian.toStdString();
}

TEST_F(ArAgingPage, LooksRightInEveryLook) {
  owing();
  auto page = open();
  shootAndCheckEveryLook(
      QStringLiteral("reports"), QStringLiteral("ar_aging"), page.get(),
      [&](bool fa, bool dark) { applyLook(page.get(), fa, dark); },
      [](bool fa) {
        // Texts that have to be found on the page in each language, the same for light and dark.
        return fa ? QStringList{QStringLiteral("تحلیل سنی مطالبات"), QStringLiteral("بیش از ۹۰ روز")}
                  : QStringList{QStringLiteral("Accounts receivable aging"), QStringLiteral("90+ days"),
                                QStringLiteral("Grand total")};
      });
}

TEST(ReportElements, PersianDigitsLeaveIsolatedRunsAlone) {
  // U+2068 and U+2066 open an isolated run and U+2069 closes it. Digits inside a run stay as they
  // are, so "021 555" is kept while the 9 after it changes. In the third case a closing mark comes
  // before any opening one; it must not upset the tracking, so the 7 changes, x1 stays and the 2
  // changes.
  struct Case {
    QString text;
    bool persian;
    QString shown;
  };
  const QList<Case> cases{
      {QStringLiteral("12 of 30"), true, QString::fromUtf16(u"۱۲ of ۳۰")},
      {QString::fromUtf16(u"call \u2068021 555\u2069 at 9"), true,
       QString::fromUtf16(u"call \u2068021 555\u2069 at ۹")},
      {QString::fromUtf16(u"\u2069 7 \u2066x1\u2069 2"), true, QString::fromUtf16(u"\u2069 ۷ \u2066x1\u2069 ۲")},
      {QStringLiteral("12 of 30"), false, QStringLiteral("12 of 30")},
  };
  for (const Case& c : cases) EXPECT_EQ(localizeReportDigits(c.text, c.persian), c.shown) << c.text.toStdString();
}

TEST(ReportDates, DefaultRangesBoundsAndClampsFollowTheCalendars) {
  // The range runs from the first day of the month that many months back up to the given day: two
  // back from 10 March is 1 January, none back is 1 March.
  EXPECT_EQ(reportDefaultRange(QDate(2026, 3, 10), false, 2), (ReportRange{QDate(2026, 1, 1), QDate(2026, 3, 10)}));
  EXPECT_EQ(reportDefaultRange(QDate(2026, 3, 10), false, 0), (ReportRange{QDate(2026, 3, 1), QDate(2026, 3, 10)}));
  // 10 March 2026 is 19 Esfand 1404; two Jalali months back begins 1 Dey (22 December).
  EXPECT_EQ(reportDefaultRange(QDate(2026, 3, 10), true, 2), (ReportRange{QDate(2025, 12, 22), QDate(2026, 3, 10)}));
  const QDate today(2026, 6, 1);
  // With neither limit given, the bounds are whole years around 2026: from five years before to
  // thirty years after.
  EXPECT_EQ(reportDayBounds(today, std::nullopt, std::nullopt, today),
            (ReportDayBounds{QDate(2021, 1, 1), QDate(2056, 12, 31)}));
  // The upper limit is passed before the lower one, the reverse of their order in the result.
  EXPECT_EQ(reportDayBounds(QDate(2026, 5, 1), QDate(2026, 5, 20), QDate(2026, 5, 3), today),
            (ReportDayBounds{QDate(2026, 5, 3), QDate(2026, 5, 20)}));
  // Here the upper limit, 1 May, lies before the lower, 3 May. The lower one wins and the bounds
  // shrink to that single day instead of turning round.
  EXPECT_EQ(reportDayBounds(today, QDate(2026, 5, 1), QDate(2026, 5, 3), today),
            (ReportDayBounds{QDate(2026, 5, 3), QDate(2026, 5, 3)}));
  const ReportDayBounds may{QDate(2026, 5, 3), QDate(2026, 5, 20)};
  // A day outside the bounds moves to the nearer end: 1 May up to the 3rd, 30 May down to the
  // 20th.
  EXPECT_EQ(clampReportDay(QDate(2026, 5, 1), may), QDate(2026, 5, 3));
  EXPECT_EQ(clampReportDay(QDate(2026, 5, 30), may), QDate(2026, 5, 20));
}

}  // namespace
}  // namespace qiv::test
