// The audit page over the real audit log repository and encrypted store,
// driven by mouse events; screenshots in English and Persian.

#include "presentation/features/audit/audit_page.h"
#include "backend/backend_client.h"
#include "core/utils/clinic_clock.h"
#include "data/audit/offline_audit_repository.h"
#include "data/local/app_database.h"
#include "data/local/connection.h"
#include "data/local/local_data_generation.h"
#include "data/local/tables/audit_log_table.h"
#include "data/local/tables/clinic_members_table.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_engine.h"
#include "domain/access/audit_wording.h"
#include "support/backend/run_task.h"
#include "support/clinic_data_schema.h"
#include "support/qstring_printer.h"
#include "support/store_unit.h"
#include "support/test_paths.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/orvane_button.h"
#include "uikit/empty/empty_state.h"
#include "uikit/lists/record_list_model.h"
#include "uikit/lists/record_list_view.h"
#include "uikit/theme/orvane_theme_x.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

namespace qiv {
namespace {

using test::runTask;
using test::waitUntil;

// Checks what the audit page shows against log rows written straight into a temporary store. The
// fixture builds store, client, sync engine and repository on top of each other, and the page
// comes last. Rows reach the page asynchronously, so a test waits for the expected number of
// entries before it judges chips, footer or titles. Day grouping and entry wording are also
// checked through free functions that take entries directly.
const QString kReader = QStringLiteral("u-reader");
const QString kAuditClinic = QStringLiteral("clinic-1");

// GoogleTest builds a new fixture object for each test, so each one starts with its own directory
// and a store holding nothing but the member row from SetUp.
class AuditPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    LocalDataGeneration::instance().resetForTesting();
    setLanguage(false);
    db_ = std::make_unique<AppDatabase>(test::fixedKeyStore(dir_.filePath(QStringLiteral("device.db"))));
    BackendConfig config;
    config.baseUrl = QStringLiteral("http://127.0.0.1:9");
    config.anonKey = QStringLiteral("anon");
    // The client is here because the sync engine needs one to be built; the rows these tests show
    // come from the local store, not from a backend.
    client_ = std::make_unique<BackendClient>(config, nullptr);
    session_.clinicId = kAuditClinic;
    session_.userId = kReader;
    engine_ = std::make_unique<SyncEngine>(*db_, *client_);
    repo_ = std::make_unique<OfflineAuditRepository>(*db_, session_, *engine_);
    // Gives u2 a display name, which the person menu and chip show later. The reader has no member
    // row and appears as "You".
    test::onStore(*db_, [](Connection& c) {
      auto member = ClinicMembersCompanion::insert(QStringLiteral("m2"), kAuditClinic, QStringLiteral("u2"),
                                                   DateTime::utc(2026, 1, 1));
      member.displayName = QStringLiteral("Dr Rahimi");
      member.status = QStringLiteral("active");
      c.insert(member);
    });
  }

  void TearDown() override {
    // The reverse of the order in SetUp: the page is built over the repository and engine, the
    // repository over the store and engine, and the engine over the store and client. Another
    // order would leave one of them standing on something already destroyed.
    page_.reset();
    repo_.reset();
    engine_.reset();
    // Closing is a task, so it is run to its end while the store object still exists.
    runTask(db_->close());
    db_.reset();
    client_.reset();
    LocalDataGeneration::instance().resetForTesting();
  }

  // SetUp calls this before any page exists, so page_.get() is null on that call.
  void setLanguage(bool fa, bool dark = false) { test::applyLook(page_.get(), fa, dark); }

  // `count` entries a minute apart, going back from 10:30 on 2 March, alternating authors and tables.
  void addEntries(int count, int startMinute = 0) {
    runTask(db_->transaction([count, startMinute](Connection& c) {
      const DateTime top = DateTime::local(2026, 3, 2, 10, 30);
      const QString tables[] = {QStringLiteral("patients"), QStringLiteral("appointments"),
                                QStringLiteral("clinical_notes"), QStringLiteral("clinic_settings")};
      for (int i = 0; i < count; ++i) {
        // n numbers the entry, and everything about it follows from n. Entry n lies n * 17 minutes
        // before 10:30, so startMinute shifts the number, not the clock: addEntries(1, 40) writes
        // just e0040, 680 minutes back, at 23:10 on 1 March.
        const int n = startMinute + i;
        // Padded to four digits, so that n = 7 gives e0007 and the ids sort as text in the order
        // of n.
        const QString id = QStringLiteral("e%1").arg(n, 4, 10, QChar(u'0'));
        auto row = AuditLogsCompanion::insert(id, tables[n % 4], QStringLiteral("r") + id,
                                              n % 7 == 3 ? QStringLiteral("delete") : QStringLiteral("upsert"),
                                              top.add(-std::chrono::minutes(n * 17)), kAuditClinic, top);
        // Odd numbers belong to u2 and even ones to the reader. Tables repeat every four, so 40
        // entries hold 20 by each author and 10 of each table.
        row.userId = n % 2 ? QStringLiteral("u2") : kReader;
        c.insert(row);
      }
    }));
  }

  // The page stays owned by page_; the returned pointer is valid until TearDown or the next
  // open().
  AuditPage* open() {
    page_ = std::make_unique<AuditPage>(*repo_, kReader, engine_.get());
    page_->resize(900, 700);
    page_->show();
    // A set trail may still be empty, so tests that need rows wait again for their count. A
    // timeout here records a failure but still returns the page.
    EXPECT_TRUE(waitUntil([&] { return page_->area()->currentWidget() != nullptr && page_->cubit().state().trail; }));
    return page_.get();
  }

  QStringList entryIds() const {
    QStringList ids;
    // Items are a mix of day headings and entries; headings carry no entry and are skipped.
    for (const AuditListItem& item : page_->items())
      if (item.entry) ids << item.entry->id;
    return ids;
  }

  // Takes four pictures, each language in light and dark, named like trail_fa_dark.png.
  void shoot(const QString& name) {
    const QString dir = qiv::test::testBuildDir() + QStringLiteral("/../shots/audit");
    QDir().mkpath(dir);
    for (bool fa : {false, true}) {
      for (bool dark : {false, true}) {
        setLanguage(fa, dark);
        // Lets pending events from the change of look be handled before the picture is taken.
        QApplication::processEvents();
        test::savePicture(page_->grab(), dir + QStringLiteral("/%1_%2_%3.png")
                                                   .arg(name, fa ? QStringLiteral("fa") : QStringLiteral("en"),
                                                        dark ? QStringLiteral("dark") : QStringLiteral("light")));
      }
    }
    // Back to English and light, since the checks after a picture compare English texts.
    setLanguage(false);
    QApplication::processEvents();
  }

  // Declared first and so destroyed last: the store's file lies in this directory.
  QTemporaryDir dir_;
  std::unique_ptr<AppDatabase> db_;
  std::unique_ptr<BackendClient> client_;
  ClinicSession session_;
  std::unique_ptr<SyncEngine> engine_;
  std::unique_ptr<OfflineAuditRepository> repo_;
  std::unique_ptr<AuditPage> page_;
};

TEST_F(AuditPageTest, ShowsTheTrailByDayAndFiltersByKindAndPerson) {
  addEntries(40);
  AuditPage* page = open();
  ASSERT_TRUE(waitUntil([&] { return entryIds().size() == 40; }));
  EXPECT_TRUE(page->list()->isVisible());
  // A day heading stands before each run of one day, the first before the first entry.
  ASSERT_TRUE(page->items().front().day);
  int days = 0;
  for (const AuditListItem& item : page->items()) days += item.day ? 1 : 0;
  // Entry 37 is 629 minutes back, at 00:01 on 2 March; entry 38 is 646 minutes back, at 23:44 on 1
  // March. The 40 entries thus split 38 and 2.
  EXPECT_EQ(days, 2) << "40 entries 17 minutes apart back from 10:30 span two days";
  EXPECT_TRUE(page->footerNote()->isVisible());
  EXPECT_FALSE(page->olderButton()->isVisible());
  EXPECT_TRUE(page->allChip()->isChecked());
  shoot(QStringLiteral("trail"));

  // A kind chip twice in a row ends with no kind and "All activity" selected.
  QTest::mouseClick(page->kindChip(AuditKind::schedule), Qt::LeftButton);
  // Appointments are the entries with n % 4 == 1, from e0001 to e0037: 10 of 40.
  ASSERT_TRUE(waitUntil([&] { return entryIds().size() == 10; }));
  EXPECT_TRUE(page->kindChip(AuditKind::schedule)->isChecked());
  EXPECT_FALSE(page->allChip()->isChecked());
  QTest::mouseClick(page->kindChip(AuditKind::schedule), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return entryIds().size() == 40; }));
  EXPECT_TRUE(page->allChip()->isChecked());

  // "All activity" with no kind set does not restart the trail.
  const auto before = page->cubit().state().trail;
  QTest::mouseClick(page->allChip(), Qt::LeftButton);
  EXPECT_TRUE(page->cubit().state().trail.has_value());
  EXPECT_EQ(page->cubit().state().trail->trail, before->trail);

  // The person menu: "Everyone", then the reader as "You", then the others.
  ASSERT_TRUE(waitUntil([&] { return page->cubit().state().authors.size() == 2; }));
  page->openPersonMenu();
  ASSERT_NE(page->personMenu(), nullptr);
  const auto actions = page->personMenu()->actions();
  ASSERT_EQ(actions.size(), 3);
  EXPECT_EQ(actions[0]->text(), QStringLiteral("Everyone"));
  // The names stand between the Unicode marks U+2068 and U+2069, which isolate their writing
  // direction from the text around them. The chip below shows the name without them.
  EXPECT_EQ(actions[1]->text(), QStringLiteral("\u2068You\u2069"));
  EXPECT_EQ(actions[2]->text(), QStringLiteral("\u2068Dr Rahimi\u2069"));
  actions[2]->trigger();
  // The 20 entries with an odd n, all by u2.
  ASSERT_TRUE(waitUntil([&] { return entryIds().size() == 20; }));
  EXPECT_EQ(page->personChip()->text(), QStringLiteral("Dr Rahimi"));
  shoot(QStringLiteral("person"));
  page->personMenu()->actions()[0]->trigger();
  ASSERT_TRUE(waitUntil([&] { return entryIds().size() == 40; }));
  EXPECT_EQ(page->personChip()->text(), QStringLiteral("Everyone"));

  // The list follows the log.
  addEntries(1, 40);
  ASSERT_TRUE(waitUntil([&] { return entryIds().size() == 41; }));
}

TEST(AuditDayGroups, DaysFollowTheClinicCalendarNotTheDeviceZone) {
  // 20:00 and 21:00 UTC fall on either side of midnight in Tehran (UTC+3:30).
  ClinicClock::setZoneProvider([] { return QStringLiteral("Asia/Tehran"); });
  // The provider is set for the whole process, so it is cleared on leaving the test, however it
  // ends.
  const auto restore = qScopeGuard([] { ClinicClock::setZoneProvider(nullptr); });
  auto entry = [](const char* id, DateTime at) {
    AuditEntry e;
    e.id = QString::fromLatin1(id);
    e.at = at;
    return e;
  };
  const QList<AuditListItem> items =
      auditDayGroups({entry("a", DateTime::utc(2026, 3, 2, 21, 0)), entry("b", DateTime::utc(2026, 3, 2, 20, 45)),
                      entry("c", DateTime::utc(2026, 3, 2, 20, 0)), entry("d", DateTime::utc(2026, 3, 1, 22, 0))});
  QStringList shape;
  // Flattens the items to text: a heading becomes month-day, an entry its id.
  for (const AuditListItem& item : items)
    shape << (item.day ? QStringLiteral("%1-%2").arg(item.day->month()).arg(item.day->day()) : item.entry->id);
  // In Tehran a is 00:30 and b 00:15 on 3 March, c is 23:30 on 2 March, and d is 01:30 on 2 March.
  // So d shares c's heading although its UTC date is 1 March.
  EXPECT_EQ(shape, (QStringList{"3-3", "a", "b", "3-2", "c", "d"}));
  EXPECT_TRUE(auditDayGroups({}).isEmpty());
}

TEST_F(AuditPageTest, LedgerLinesShowTheirAmountWithoutSign) {
  runTask(db_->transaction([](Connection& c) {
    const DateTime t = DateTime::local(2026, 3, 2, 9);
    const struct {
      const char* id;
      const char* operation;
      const char* type;
      double amount;
      int minute;
    } rows[] = {{"l-charge", "delete", "Charge", 120, 0},
                {"l-refund", "upsert", "Payment", -35.5, 5},
                {"l-print", "upsert", nullptr, 0, 10}};
    for (const auto& r : rows) {
      // A row without a type stands for a receipt print; its amount and summary stay unset.
      const QString table = r.type ? QStringLiteral("ledger_entries") : QStringLiteral("receipt_prints");
      auto row = AuditLogsCompanion::insert(QString::fromLatin1(r.id), table, QStringLiteral("x"),
                                            QString::fromLatin1(r.operation), t.add(std::chrono::minutes(r.minute)),
                                            kAuditClinic, t);
      row.userId = QStringLiteral("u2");
      if (r.type) {
        row.amount = r.amount;
        row.summary = QString::fromLatin1(r.type);
      }
      c.insert(row);
    }
  }));
  AuditPage* page = open();
  // One day heading and three entries. The newest comes first: the print of 09:10 at index 1, the
  // refund of 09:05 at 2, the charge of 09:00 at 3.
  ASSERT_TRUE(waitUntil([&] { return page->items().size() == 4; }));
  const AuditEntry refund = *page->items()[2].entry;
  ASSERT_TRUE(refund.ledgerEntry);
  // A Payment with a negative amount, here -35.5, is worded as a refund; the upsert gives "saved",
  // as the delete below gives "removed".
  EXPECT_EQ(auditTitle(false, refund), QStringLiteral("Refund saved"));
  const AuditEntry charge = *page->items()[3].entry;
  EXPECT_EQ(auditTitle(false, charge), QStringLiteral("Charge removed"));
  EXPECT_TRUE(auditIsAlert(charge));
  // A short trail: its footer stands right under the last row, not at the window's foot.
  QApplication::processEvents();
  const QRect rows = page->list()->geometry();
  const QRect footer = page->footer()->geometry();
  // QRect::bottom() is top + height - 1, so widgets that touch differ by 1 here; the limit of 2
  // leaves room for a single pixel between them.
  EXPECT_LE(footer.top() - rows.bottom(), 2);
  EXPECT_LT(footer.bottom(), page->height() - 150);
  EXPECT_EQ(page->list()->verticalScrollBar()->maximum(), 0) << "every row in sight";
  shoot(QStringLiteral("ledger"));
}

TEST_F(AuditPageTest, OlderActivityLoadsOnRequest) {
  addEntries(230);
  AuditPage* page = open();
  // The first load stops at 200 entries; the other 30 come with the click on the button.
  ASSERT_TRUE(waitUntil([&] { return entryIds().size() == 200; }));
  EXPECT_TRUE(page->olderButton()->isVisible());
  // The button and the closing note take turns: the note shows once nothing older is left to load.
  EXPECT_FALSE(page->footerNote()->isVisible());
  QTest::mouseClick(page->olderButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return entryIds().size() == 230; }));
  EXPECT_FALSE(page->olderButton()->isVisible());
  EXPECT_TRUE(page->footerNote()->isVisible());
  EXPECT_EQ(entryIds().front(), QStringLiteral("e0000"));
  EXPECT_EQ(entryIds().back(), QStringLiteral("e0229"));
  const QStringList ids = entryIds();
  // If an entry at the seam of the two loads appeared twice in place of another, the count would
  // still be 230, but the set would hold 229.
  EXPECT_EQ(ids.size(), QSet<QString>(ids.begin(), ids.end()).size()) << "no entry twice";
}

TEST_F(AuditPageTest, EmptyPanelsTellWhy) {
  // The first sync still runs: the log is on its way.
  SyncSnapshot busy;
  busy.phase = SyncPhase::syncing;
  // Published before the page opens, and without a lastSyncedAt, so no sync has completed yet.
  engine_->status().publish(busy);
  AuditPage* page = open();
  EXPECT_EQ(page->area()->currentWidget(), page->empty());
  EXPECT_EQ(page->empty()->title(), QStringLiteral("Still syncing the activity log"));
  shoot(QStringLiteral("syncing"));

  // Once a sync completed, nothing recorded yet.
  SyncSnapshot done;
  done.lastSyncedAt = DateTime::now();
  engine_->status().publish(done);
  // Checked without a wait: the title must already be right when publish returns.
  EXPECT_EQ(page->empty()->title(), QStringLiteral("No activity recorded yet."));
  shoot(QStringLiteral("empty"));

  // With a filter, nothing matches.
  QTest::mouseClick(page->kindChip(AuditKind::money), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return page->cubit().state().trail.has_value(); }));
  // The completed sync is still the published state, so it is the chosen kind that changes the
  // text.
  EXPECT_EQ(page->empty()->title(), QStringLiteral("No activity matches these filters."));
}

}  // namespace
}  // namespace qiv
