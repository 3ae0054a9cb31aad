// The communication log page over the real log repository and encrypted
// store, driven by clicks; screenshots in English and Persian, light and dark.

#include "presentation/features/communication/communication_log_page.h"
#include "core/utils/app_logger.h"
#include "presentation/features/audit/audit_page.h"
#include "presentation/features/communication/communication_texts.h"
#include "support/messaging_store_fixture.h"
#include "support/test_paths.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/icon_button.h"
#include "uikit/components/orvane_button.h"
#include "uikit/empty/empty_state.h"
#include "uikit/feedback/error_view.h"
#include "uikit/lists/record_list_model.h"
#include "uikit/lists/record_list_view.h"
#include "uikit/theme/glass_sheet.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QStackedWidget>
#include <QTest>

namespace qiv::test {
namespace {

using namespace std::chrono_literals;

// The log as the page reads it, failing a read when told to.
class FlakyCommunicationLog : public CommunicationLogRepository {
 public:
  // Keeps a reference and owns nothing, so the real repository has to live as long as this wrapper
  // is used. Calls pass through to it; the reads are counted on the way, and the clinic-wide one
  // can be made to fail.
  explicit FlakyCommunicationLog(CommunicationLogRepository& real) : real_(real) {}
  QCoro::Task<> log(CommunicationEntry entry) override { return real_.log(std::move(entry)); }
  QCoro::Task<QList<CommunicationEntry>> getRecent(std::optional<DateTime> before, std::optional<QString> beforeId,
                                                   bool failedOnly, int limit) override {
    // Counted before the failure check, so a read that throws is counted too.
    ++reads;
    lastLimit = limit;
    // A one-time switch, cleared before the throw. The next read, such as the one behind a retry
    // button, then succeeds without the test resetting anything.
    if (failNext) {
      failNext = false;
      throw std::runtime_error("disk gone");
    }
    co_return co_await real_.getRecent(before, beforeId, failedOnly, limit);
  }
  // Counts the read but looks at neither failNext nor the limit: a patient's log is read whole
  // here, and lastLimit keeps the value of the last clinic-wide read.
  QCoro::Task<QList<CommunicationEntry>> getForPatient(QString patientId) override {
    ++reads;
    co_return co_await real_.getForPatient(std::move(patientId));
  }
  // A watch is handed through uncounted, so the read counter covers the two get methods.
  std::unique_ptr<ValueWatch<QList<CommunicationEntry>>> watchForPatient(QString patientId) override {
    return real_.watchForPatient(std::move(patientId));
  }
  CommunicationLogRepository& real_;
  bool failNext = false;
  int reads = 0;
  int lastLimit = 0;
};

class CommunicationLogPageTest : public MessagingStoreTest {
 protected:
  // The base class goes first because log_, which is dereferenced below, has to be set up by then.
  void SetUp() override {
    MessagingStoreTest::SetUp();
    // Starts in English and light. The second argument selects Persian and the third the dark
    // theme, and both outlast a single page.
    applyLook(nullptr, false, false);
    flaky_ = std::make_unique<FlakyCommunicationLog>(*log_);
  }
  void TearDown() override {
    // The page holds raw pointers to the log wrapper and the patient repository, so it must be
    // gone before the base class takes the store down.
    page_.reset();
    applyLook(nullptr, false, false);
    MessagingStoreTest::TearDown();
  }
  // `count` entries a minute apart, newest first by id order; every `failedEvery`-th failed.
  void seed(int count, int failedEvery = 0, const QString& patientId = QStringLiteral("p1"),
            const QString& prefix = QStringLiteral("e")) {
    // Row i is dated i minutes before the start, so e0000 is the newest and a higher number means
    // an older entry. Tests rely on this to name the row expected at a given position.
    const DateTime start = nine;
    run([=](Connection& c) {
      c.transaction([&](Connection& t) {
        for (int i = 0; i < count; ++i) {
          // The number is padded to four digits, as in e0007, so that sorting ids as text agrees
          // with sorting them by number.
          auto row = CommunicationLogCompanion::insert(
              prefix + QStringLiteral("%1").arg(i, 4, 10, QChar(u'0')), patientId, QStringLiteral("sms"),
              start.subtract(std::chrono::minutes(i)), QStringLiteral("c1"), start);
          row.subject = QStringLiteral("Visit reminder %1").arg(i);
          row.body = QStringLiteral("Your visit is tomorrow.");
          // The test for a positive failedEvery comes first because it also guards the remainder
          // against a division by zero. With 30 rows and failedEvery = 10, rows 0, 10 and 20 fail;
          // the default of 0 marks all rows as sent.
          row.status = failedEvery > 0 && i % failedEvery == 0 ? QStringLiteral("failed") : QStringLiteral("sent");
          t.insert(row);
        }
      });
    });
  }
  // Shows a fresh page, clinic-wide or for one patient, and waits for its first read. The fixture
  // owns the page and the next call replaces it, so a pointer returned earlier must not be used
  // after that.
  CommunicationLogPage* open(std::optional<QString> patientId = std::nullopt) {
    CommunicationLogDeps deps;
    deps.log = flaky_.get();
    deps.patients = patients_.get();
    // Passed on when a test has set it; otherwise the page keeps its default way of opening an
    // entry. It is copied here, so a test has to assign it before calling open.
    if (openEntry) deps.openEntry = openEntry;
    page_ = std::make_unique<CommunicationLogPage>(std::move(deps), std::move(patientId));
    page_->resize(1000, 760);
    page_->show();
    // An error ends the wait as well as entries do. Tests of a failing first read can therefore
    // use this helper and inspect the error afterwards.
    EXPECT_TRUE(waitUntil([&] {
      const auto& s = page_->cubit().state();
      return (s.entries || s.error) && !s.loading;
    }));
    return page_.get();
  }
  // Waits until neither the main read nor the read of older entries is running. It says nothing
  // about success, so callers check the state or the shown entries next.
  bool settled() {
    return waitUntil([&] {
      const auto& s = page_->cubit().state();
      return !s.loading && !s.loadingOlder;
    });
  }

  // Declared before page_, so on destruction the page goes first and its pointer to this wrapper
  // does not outlive the object.
  std::unique_ptr<FlakyCommunicationLog> flaky_;
  std::unique_ptr<CommunicationLogPage> page_;
  // Takes its type from the page's dependencies, so the two signatures cannot drift apart.
  decltype(CommunicationLogDeps::openEntry) openEntry;
};

TEST_F(CommunicationLogPageTest, AHundredAtATimeWithOlderPagesAndAReloadThatKeepsThem) {
  struct Case {
    int rows;
    bool more;
  };
  // The two sides of the page boundary. The page asks for 101 rows and shows 100; the extra row
  // tells whether older ones exist. With 100 rows the footer note appears, with 101 the button for
  // older entries does.
  for (const Case c : {Case{100, false}, Case{101, true}}) {
    // seed numbers its rows from e0000 each time, so the rows of the previous case have to go
    // before it runs again.
    run([](Connection& db) { db.execute("DELETE FROM communication_log"); });
    seed(c.rows);
    CommunicationLogPage* page = open();
    EXPECT_EQ(page->shownEntries().size(), 100) << c.rows;
    EXPECT_EQ(page->olderButton()->isVisibleTo(page), c.more) << c.rows;
    EXPECT_EQ(page->footerNote()->isVisibleTo(page), !c.more) << c.rows;
    EXPECT_EQ(flaky_->lastLimit, 101);
  }
  // 301 rows: two older pages, then a reload reads the 300 shown again.
  run([](Connection& db) { db.execute("DELETE FROM communication_log"); });
  seed(301);
  CommunicationLogPage* page = open();
  QTest::mouseClick(page->olderButton(), Qt::LeftButton);
  ASSERT_TRUE(settled());
  // The second page adds to the first instead of replacing it: 100 + 100 entries.
  ASSERT_EQ(page->shownEntries().size(), 200);
  // The page before continues right after the last one shown.
  EXPECT_EQ(page->shownEntries()[99].id, QStringLiteral("e0099"));
  // Row 99 is followed by row 100, so the boundary between two reads neither repeats nor skips an
  // entry.
  EXPECT_EQ(page->shownEntries()[100].id, QStringLiteral("e0100"));
  QTest::mouseClick(page->olderButton(), Qt::LeftButton);
  ASSERT_TRUE(settled());
  EXPECT_EQ(page->shownEntries().size(), 300);
  QTest::mouseClick(page->refreshButton(), Qt::LeftButton);
  // The reload asks for the 300 entries shown plus one. Waiting for that limit, and not just for
  // loading to end, makes sure the new read has really been made.
  ASSERT_TRUE(waitUntil([&] { return flaky_->lastLimit == 301 && !page->cubit().state().loading; }));
  EXPECT_EQ(page->shownEntries().size(), 300);
  // The 301st row came back with the reload but is not shown, so the page still offers older
  // entries.
  EXPECT_TRUE(page->cubit().state().more);
}

TEST_F(CommunicationLogPageTest, FailedOnlyReadsAgainClinicWideAndFiltersAPatientsLog) {
  seed(30, 10);  // e0000, e0010, e0020 failed
  CommunicationLogPage* page = open();
  QTest::mouseClick(page->failedOnlyChip(), Qt::LeftButton);
  ASSERT_TRUE(settled());
  // Clinic-wide, the filter belongs to the query. The repository returns failed rows, so the three
  // are found wherever they lie among the thirty.
  ASSERT_EQ(page->shownEntries().size(), 3);
  EXPECT_TRUE(page->failedOnlyChip()->isChecked());
  for (const auto& e : page->shownEntries()) EXPECT_TRUE(e.failed()) << e.id.toStdString();

  // One patient's log without failures: the line under the chip, not the empty state.
  seed(4, 0, QStringLiteral("p2"), QStringLiteral("q"));
  page = open(QStringLiteral("p2"));
  // The 30 rows of the other patient are in the store too, so a count of 4 also shows that the
  // page keeps to its own patient.
  EXPECT_EQ(page->shownEntries().size(), 4);
  EXPECT_FALSE(page->olderButton()->isVisibleTo(page));
  // Taken after the page has opened, so the comparison below covers the click alone.
  const int reads = flaky_->reads;
  QTest::mouseClick(page->failedOnlyChip(), Qt::LeftButton);
  // Gives a read that had merely been queued by the click a chance to start and be counted before
  // the comparison.
  QApplication::processEvents();
  EXPECT_EQ(flaky_->reads, reads);  // filtered in place
  EXPECT_TRUE(page->shownEntries().isEmpty());
  EXPECT_TRUE(page->noFailedLine()->isVisibleTo(page));
  EXPECT_EQ(page->noFailedLine()->text(), QStringLiteral("No failed messages."));
  // The log itself has entries and the filter hides them, so the list stays in front and the panel
  // for an empty log must not replace it.
  EXPECT_NE(page->area()->currentWidget(), page->empty());
}

TEST_F(CommunicationLogPageTest, AFailedReadShowsItsPanelAndRetries) {
  seed(120);
  // Set before open, because the page's first read is the one that has to consume it.
  flaky_->failNext = true;
  CommunicationLogPage* page = open();
  ASSERT_TRUE(waitUntil([&] { return page->cubit().state().error.has_value(); }));
  ASSERT_TRUE(page->errorView());
  // The error view sits inside a holder widget, and it is the holder that is a page of the stack.
  EXPECT_EQ(page->area()->currentWidget(), page->errorView()->parentWidget());
  // The failure is also written to the application log, not just shown to the user.
  EXPECT_TRUE(AppLogger::recentLines().filter(QStringLiteral("log read failed")).size() > 0);
  auto* retry = page->errorView()->findChild<QAbstractButton*>();
  ASSERT_TRUE(retry);
  QTest::mouseClick(retry, Qt::LeftButton);
  // Both parts are needed: the error may be cleared as soon as the retry begins, before the rows
  // have arrived.
  ASSERT_TRUE(waitUntil([&] { return !page->cubit().state().error && !page->cubit().state().loading; }));
  EXPECT_EQ(page->shownEntries().size(), 100);

  // An older page that fails keeps what is shown and offers its own retry.
  flaky_->failNext = true;
  QTest::mouseClick(page->olderButton(), Qt::LeftButton);
  ASSERT_TRUE(settled());
  // Recorded apart from the main error, which would replace the list by the error panel. The 100
  // entries therefore stay on screen, with a retry of their own.
  EXPECT_TRUE(page->cubit().state().olderFailed);
  EXPECT_EQ(page->shownEntries().size(), 100);
  EXPECT_TRUE(page->olderRetry()->isVisibleTo(page));
  QTest::mouseClick(page->olderRetry(), Qt::LeftButton);
  ASSERT_TRUE(settled());
  // The retry continues from the last entry shown and adds the remaining 20 of the 120 rows.
  EXPECT_EQ(page->shownEntries().size(), 120);
  EXPECT_FALSE(page->cubit().state().olderFailed);
}

TEST_F(CommunicationLogPageTest, AnEmptyLogSaysWhatWillBeLoggedHere) {
  CommunicationLogPage* page = open();
  EXPECT_EQ(page->area()->currentWidget(), page->empty());
  // The last argument picks the wording: true speaks of the clinic's patients, false of the one
  // patient whose log is open.
  EXPECT_EQ(communicationEmptySubtitle(false, PatientChannel::sms, true),
            QStringLiteral("SMS messages to your patients are logged here."));
  EXPECT_EQ(communicationEmptySubtitle(true, PatientChannel::sms, false),
            QString::fromUtf16(u"پیامک\u200cهای این بیمار اینجا ثبت می\u200cشود."));
  shootEveryLook(QStringLiteral("communication"), QStringLiteral("log_empty"), page,
                 [&](bool fa, bool dark) { applyLook(page, fa, dark); });
}

TEST_F(CommunicationLogPageTest, AnEntryOpensOnceAndOffersItsPatientOnlyWhenThePatientExists) {
  // Only p1 is saved as a patient. The entry for "ghost" refers to an id without a record, which
  // is the case in which the sheet must not offer to open the patient.
  savePatient(QStringLiteral("p1"), QStringLiteral("Sara"), QStringLiteral("Karimi"));
  runTask(log_->log(entry(QStringLiteral("m1"), nine)));
  // An hour older, so it is the second entry in a list that shows the newest first.
  runTask(log_->log(entry(QStringLiteral("m0"), nine.subtract(1h), QStringLiteral("ghost"))));
  struct Opened {
    bool canOpenPatient;
    bool showPatient;
  };
  QList<Opened> opened;
  bool release = false;
  openEntry = [&](QWidget*, bool canOpenPatient, CommunicationEntry,
                  bool showPatient) -> QCoro::Task<std::optional<CommunicationEntryAction>> {
    opened.append({canOpenPatient, showPatient});
    // Holds only if the sheet is reached after both taps below have been made. It shows that the
    // first call was still under way when the second arrived.
    EXPECT_TRUE(release);
    co_return std::nullopt;
  };
  CommunicationLogPage* page = open();
  ASSERT_EQ(page->shownEntries().size(), 2);
  // The tasks are kept instead of being run at once, so that the two calls overlap. One opening
  // must come out of them, because the page ignores a tap while an entry is being opened.
  auto first = page->openEntry(page->shownEntries()[0]);
  auto second = page->openEntry(page->shownEntries()[0]);  // a second tap while the sheet is open
  release = true;
  runTask(std::move(first));
  runTask(std::move(second));
  ASSERT_EQ(opened.size(), 1);
  EXPECT_TRUE(opened[0].canOpenPatient);
  EXPECT_TRUE(opened[0].showPatient);
  runTask(page->openEntry(page->shownEntries()[1]));
  ASSERT_EQ(opened.size(), 2);
  EXPECT_FALSE(opened[1].canOpenPatient);  // no such patient here
  // In a patient's log the patient is the page's own.
  page = open(QStringLiteral("p1"));
  runTask(page->openEntry(page->shownEntries()[0]));
  ASSERT_EQ(opened.size(), 3);
  // Offering the patient here would lead back to the page the user is already on, so both flags
  // are false although the patient exists.
  EXPECT_FALSE(opened[2].canOpenPatient);
  EXPECT_FALSE(opened[2].showPatient);
}

TEST_F(CommunicationLogPageTest, TheEntrySheetShowsTheMessageLineByLine) {
  // Blank lines at the start and end are dropped, a run of them inside shrinks to one, and each
  // line is trimmed, with both kinds of line ending accepted. Here the three empty lines in the
  // middle become a single empty string.
  EXPECT_EQ(communicationBodyLines(QStringLiteral("\n  \r\nFirst line \n\n\n\r\n  Second line\n")),
            (QStringList{"First line", "", "Second line"}));
  EXPECT_TRUE(communicationBodyLines(QStringLiteral(" \n \n")).isEmpty());
  EXPECT_EQ(communicationChannelLabel(false, QStringLiteral("call")), QStringLiteral("Notification"));
  EXPECT_EQ(communicationChannelLabel(true, QStringLiteral("sms")), QString::fromUtf16(u"پیامک"));

  CommunicationEntry call = entry(QStringLiteral("c1"), nine);
  call.channel = QStringLiteral("call");
  // Without a subject, the sheet falls back on the label of the channel, which for "call" reads
  // "Notification". Without a body, it shows a line saying there is no text.
  call.subject = QString();
  call.body = QString();
  call.status = QStringLiteral("failed");
  // The third argument decides about the patient button: false here leaves it out, and true for
  // the second sheet below brings it.
  CommunicationEntrySheet callSheet(call, true, false, std::nullopt);
  EXPECT_EQ(callSheet.subject()->text(), QStringLiteral("Notification"));
  EXPECT_FALSE(callSheet.openPatientButton());
  EXPECT_TRUE(callSheet.findChild<QLabel*>(QStringLiteral("commsEntry:noText")));

  CommunicationEntry mixed = entry(QStringLiteral("m1"), nine);
  // The subject is wrapped in invisible direction marks, which the sheet must strip before showing
  // it.
  mixed.subject = QString::fromUtf16(u"\u2067یادآوری نوبت\u2069");
  // Four lines, one of them blank, but three labels: the blank line gets none. Direction is chosen
  // line by line, so the English sentence at index 1 runs left to right between two Persian ones.
  mixed.body = QString::fromUtf16(u"سلام سارا،\n\nYour visit is at 9.\nبه \u2068Sara Karimi\u2069، سرپرست خانواده");
  mixed.patientName = QStringLiteral("Sara Karimi");
  CommunicationEntrySheet sheet(mixed, true, true, QStringLiteral("Dr Rahimi"));
  EXPECT_EQ(sheet.subject()->text(), QString::fromUtf16(u"یادآوری نوبت"));
  ASSERT_EQ(sheet.bodyLines().size(), 3);
  EXPECT_EQ(sheet.bodyLines()[0]->layoutDirection(), Qt::RightToLeft);
  EXPECT_EQ(sheet.bodyLines()[1]->layoutDirection(), Qt::LeftToRight);
  EXPECT_TRUE(sheet.findChild<QLabel*>(QStringLiteral("commsEntry:recordedBy")));
  // The outer optional tells whether the signal arrived at all, the inner one whether it carried
  // an action. With a single level, a sheet closed without an action would look like one that
  // never answered.
  std::optional<std::optional<CommunicationEntryAction>> answer;
  QObject::connect(&sheet, &CommunicationEntrySheet::answered,
                   [&](std::optional<CommunicationEntryAction> a) { answer = a; });
  QTest::mouseClick(sheet.openPatientButton(), Qt::LeftButton);
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, CommunicationEntryAction::openPatient);

  // The real sheet over the page, in every look.
  savePatient(QStringLiteral("p1"), QStringLiteral("Sara"), QStringLiteral("Karimi"));
  runTask(log_->log(mixed));
  CommunicationLogPage* page = open();
  const QString dir = testBuildDir() + QStringLiteral("/shots/communication");
  QDir().mkpath(dir);
  for (bool dark : {false, true})
    for (bool fa : {false, true}) {
      applyLook(page, fa, dark);
      // No substitute opener is set in this test, so the real sheet appears. The task stays
      // pending until the sheet is closed, so it is kept and finished after the click.
      auto shown = page->openEntry(page->shownEntries()[0]);
      // The page does not hand out the sheet, so it is searched for among the visible top-level
      // widgets.
      GlassSheet* glass = nullptr;
      ASSERT_TRUE(waitUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
          if (auto* g = qobject_cast<GlassSheet*>(w); g && g->isVisible()) glass = g;
        return glass != nullptr;
      }));
      // Leaves the sheet a moment to lay out and paint before its picture is taken.
      QTest::qWait(50);
      savePicture(glass->grab(), dir + QStringLiteral("/entry_sheet_%1%2.png")
                                           .arg(fa ? QStringLiteral("fa") : QStringLiteral("en"),
                                                dark ? QStringLiteral("_dark") : QString()));
      auto* close = glass->findChild<OrvaneButton*>(QStringLiteral("commsEntry:close"));
      ASSERT_TRUE(close);
      EXPECT_TRUE(glass->findChild<OrvaneButton*>(QStringLiteral("commsEntry:openPatient")));
      QTest::mouseClick(close, Qt::LeftButton);
      // Finishing the task lets the page clear its opening flag. The next turn depends on that,
      // since a tap made while an entry is still opening is ignored.
      runTask(std::move(shown));
      EXPECT_FALSE(page->opening());
    }
  applyLook(page, false, false);
}

TEST_F(CommunicationLogPageTest, Screenshots) {
  savePatient(QStringLiteral("p1"), QStringLiteral("Sara"), QStringLiteral("Karimi"));
  savePatient(QStringLiteral("p2"), QString::fromUtf16(u"مریم"), QString::fromUtf16(u"احمدی"));
  // Three entries chosen for variety: an English subject, a failed one with a Persian subject, and
  // a "call" without a subject that is 26 hours older and so falls on an earlier day.
  CommunicationEntry a = entry(QStringLiteral("m3"), nine, QStringLiteral("p1"));
  a.subject = QStringLiteral("Appointment reminder");
  CommunicationEntry b = entry(QStringLiteral("m2"), nine.subtract(3h), QStringLiteral("p2"), QStringLiteral("failed"));
  b.subject = QString::fromUtf16(u"یادآوری معاینهٔ دوره‌ای");
  CommunicationEntry c = entry(QStringLiteral("m1"), nine.subtract(26h), QStringLiteral("p1"));
  c.channel = QStringLiteral("call");
  c.subject = QString();
  for (const auto& e : {a, b, c}) runTask(log_->log(e));
  CommunicationLogPage* page = open();
  ASSERT_EQ(page->shownEntries().size(), 3);
  // The last callback lists texts expected for the language of each look, so the pictures are also
  // checked for the title and the filter chip in English and Persian.
  shootAndCheckEveryLook(
      QStringLiteral("communication"), QStringLiteral("log_clinic"), page,
      [&](bool fa, bool dark) { applyLook(page, fa, dark); },
      [](bool fa) {
        return fa ? QStringList{QStringLiteral("گزارش ارتباطات"), QStringLiteral("فقط ناموفق‌ها")}
                  : QStringList{QStringLiteral("Communication log"), QStringLiteral("Failed only")};
      });
  // Replaces the clinic page, so the page pointer is assigned again. This log holds the two
  // entries of p1 and leaves out the failed one, which belongs to p2.
  page = open(QStringLiteral("p1"));
  shootAndCheckEveryLook(
      QStringLiteral("communication"), QStringLiteral("log_patient"), page,
      [&](bool fa, bool dark) { applyLook(page, fa, dark); },
      [](bool fa) {
        return fa ? QStringList{QStringLiteral("گزارش ارتباطات"), QStringLiteral("فقط ناموفق‌ها")}
                  : QStringList{QStringLiteral("Communication log"), QStringLiteral("Failed only")};
      });
}

}  // namespace
}  // namespace qiv::test
