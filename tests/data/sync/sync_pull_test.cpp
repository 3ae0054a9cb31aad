// Pulling the clinic's changes: the first download over REST, the change
// feed afterwards, deletions, fallbacks when the feed cannot serve, refused
// and missing tables, rows that fail to apply, keyset pages with their
// overlap, and lab-seat scoping.

#include "support/backend/run_task.h"
#include "sync_fixture.h"

#include "core/errors/backend_errors.h"
#include "core/utils/app_logger.h"
#include "core/utils/sync_date.h"
#include "data/local/tables/sync_checkpoints_table.h"
#include "data/local/watched_query.h"
#include "data/sync/outbox_store.h"
#include "data/sync/pull_paging.h"
#include "support/store_unit.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <functional>
#include <future>
#include <map>
#include <set>

namespace qiv::test {
namespace {

using std::chrono::seconds;

class SyncPullTest : public SyncFixture {
 protected:
  Json serverNote(const QString& id, const QString& title, const QString& updatedAt) const {
    Json row = Json::object();
    row["id"] = id;
    row["clinic_id"] = owner_.clinicId;
    row["title"] = title;
    row["body"] = nullptr;
    row["updated_at"] = updatedAt;
    row["deleted"] = false;
    return row;
  }
  void cycle() {
    await(engine_->syncNow());
    settle();
  }
  std::optional<TestNoteRow> local(const QString& id) { return await(notes_->find(id)); }
  std::vector<SyncCheckpoint> checkpoints() {
    return onStore(*db_, [](Connection& c) {
      return c.selectRows<SyncCheckpointsTable>(QStringLiteral("ORDER BY remote_table"));
    });
  }
  int requests(const QString& path) const { return standIn_->requestCount(path); }
  QStringList requestsTo(const QString& path) const {
    QStringList out;
    for (const QString& r : standIn_->requestLog())
      if (r.contains(path)) out.append(r);
    return out;
  }
  void startEngine() {
    await(engine_->start());
    settle();
  }
};

TEST(SyncPullRules, KeysScopeAndOverlap) {
  EXPECT_EQ(pullCheckpointKey(QStringLiteral("patients"), true), QStringLiteral("lab:patients"));
  EXPECT_EQ(pullCheckpointKey(QStringLiteral("patients"), false), QStringLiteral("patients"));
  EXPECT_FALSE(pullTableInScope(QStringLiteral("appointments"), true));
  EXPECT_TRUE(pullTableInScope(QStringLiteral("appointments"), false));
  EXPECT_TRUE(pullTableInScope(QStringLiteral("lab_cases"), true));
  EXPECT_EQ(SyncDate::toIso(pullFrom(DateTime::utc(2026, 3, 1, 10))), QStringLiteral("2026-03-01T09:55:00.000Z"));
}

TEST_F(SyncPullTest, AFirstDownloadReadsOverRestThenTheFeedCarriesChangesAndDeletions) {
  for (int i = 0; i < 3; ++i)
    standIn_->putRow(QStringLiteral("notes"),
                     serverNote(QStringLiteral("n%1").arg(i), QStringLiteral("Server %1").arg(i),
                                QStringLiteral("2026-01-01T08:00:0%1.000Z").arg(i)));
  // The rows received per table, as the status tells them while the cycle runs.
  QSignalSpy statuses(&engine_->status(), &SyncStatus::changed);
  const auto mostRowsSeen = [&statuses] {
    int most = 0;
    for (const auto& args : statuses) {
      const SyncSnapshot s = args[0].value<SyncSnapshot>();
      most = std::max(most, s.rowsReceived.value(QStringLiteral("notes")));
      EXPECT_EQ(s.rowsReceivedTotal(), s.rowsReceived.value(QStringLiteral("notes")));
    }
    statuses.clear();
    return most;
  };
  // The live channel may come up after the first download has ended, and its
  // catch-up pass then reads the feed: what the first download asked for is
  // counted as it ends, and the catch-up is let end before the rest is read.
  std::optional<int> feedRequestsOfTheFirstDownload;
  QObject watch;
  QObject::connect(&engine_->status(), &SyncStatus::changed, &watch, [&](const SyncSnapshot& s) {
    if (!feedRequestsOfTheFirstDownload && s.lastSyncedAt)
      feedRequestsOfTheFirstDownload = requests(QStringLiteral("/rest/v1/rpc/sync_pull"));
  });
  startEngine();
  ASSERT_TRUE(waitUntil([&] { return engine_->snapshot().live; }));
  settle();
  EXPECT_EQ(mostRowsSeen(), 3);
  EXPECT_TRUE(engine_->snapshot().rowsReceived.isEmpty()) << "the count belongs to the running cycle";
  EXPECT_EQ(feedRequestsOfTheFirstDownload, 0) << "a first download goes table by table";
  ASSERT_TRUE(local(QStringLiteral("n2")));
  EXPECT_EQ(local(QStringLiteral("n2"))->title, QStringLiteral("Server 2"));
  auto cps = checkpoints();
  ASSERT_EQ(cps.size(), 1u);
  EXPECT_EQ(cps[0].remoteTable, QStringLiteral("notes"));
  ASSERT_TRUE(cps[0].lastPulledAt);
  EXPECT_TRUE(engine_->snapshot().hasPulled(QStringLiteral("notes")));

  // Another device edits one note and deletes another; the next pass uses the feed.
  standIn_->putRow(QStringLiteral("notes"), serverNote(QStringLiteral("n1"), QStringLiteral("Edited"),
                                                       QStringLiteral("2026-01-01T09:00:00.000Z")));
  standIn_->deleteRow(QStringLiteral("notes"), QStringLiteral("n0"));
  cycle();
  EXPECT_GE(requests(QStringLiteral("/rest/v1/rpc/sync_pull")), 1);
  // The edit and the deletion, and what the feed's overlap sends again.
  EXPECT_GE(mostRowsSeen(), 2);
  EXPECT_EQ(local(QStringLiteral("n1"))->title, QStringLiteral("Edited"));
  EXPECT_FALSE(local(QStringLiteral("n0"))) << "a deletion reaches this device";
  cps = checkpoints();
  ASSERT_EQ(cps.size(), 1u);
  ASSERT_TRUE(cps[0].feedCursor);
  EXPECT_TRUE(tryParseJson(*cps[0].feedCursor)->is_object());
}

TEST_F(SyncPullTest, AFeedThatCannotServeIsGivenUpForRestUntilTheNextStart) {
  struct Case {
    FeedMode mode;
    const char* line;
  };
  const std::vector<Case> cases = {
      {FeedMode::absent, "this server has no change feed (PGRST202) — pulling table by table this session"},
      {FeedMode::arrayAnswer,
       "the change feed answered something else (no tables in the answer) — pulling table by table this session"},
      {FeedMode::allMissing, "the change feed failed (PGRST205) — pulling table by table this session"},
  };
  standIn_->putRow(QStringLiteral("notes"),
                   serverNote(QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("2026-01-01T08:00:00.000Z")));
  startEngine();  // the first download leaves a checkpoint, so later passes try the feed
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.mode));
    await(engine_->dispose());
    settle();
    await(engine_->start());
    settle();
    standIn_->setFeedMode(c.mode);
    standIn_->putRow(QStringLiteral("notes"),
                     serverNote(QStringLiteral("b"), QStringLiteral("B") + QString::number(int(c.mode)),
                                QStringLiteral("2026-01-01T10:00:0%1.000Z").arg(int(c.mode))));
    const int mark = logMark();
    cycle();
    EXPECT_TRUE(logSince(mark).join(u'\n').contains(QString::fromUtf8(c.line)))
        << logSince(mark).join(u'\n').toStdString();
    EXPECT_EQ(local(QStringLiteral("b"))->title, QStringLiteral("B") + QString::number(int(c.mode)))
        << "the same pass went on over REST";
    EXPECT_EQ(engine_->snapshot().phase, SyncPhase::idle);
    // The next pass goes straight to REST.
    const int feedCalls = requests(QStringLiteral("/rest/v1/rpc/sync_pull"));
    cycle();
    EXPECT_EQ(requests(QStringLiteral("/rest/v1/rpc/sync_pull")), feedCalls);
    standIn_->setFeedMode(FeedMode::normal);
  }
}

// The app quits while the feed's answer is on its way: the store closes, and
// the pass ends there. Nothing says the server has no usable feed.
TEST_F(SyncPullTest, AFeedCutShortByTheStoreClosingIsNeitherGivenUpNorLoggedAsAnError) {
  standIn_->putRow(QStringLiteral("notes"),
                   serverNote(QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("2026-01-01T08:00:00.000Z")));
  startEngine();  // the first download leaves a checkpoint, so the next pass asks the feed
  standIn_->putRow(QStringLiteral("notes"),
                   serverNote(QStringLiteral("b"), QStringLiteral("B"), QStringLiteral("2026-01-01T10:00:00.000Z")));
  std::optional<QCoro::Task<>> closing;
  QObject::connect(standIn_.get(), &BackendStandIn::requestReceived, standIn_.get(), [&](const QString& line) {
    if (!closing && line.contains(QStringLiteral("/rest/v1/rpc/sync_pull"))) closing.emplace(db_->close());
  });
  int errorBlocks = 0;
  AppLogger::setErrorSink(
      [&](const QString&, const QString&, const QString&, const QString&, const QString&) { ++errorBlocks; });
  const int mark = logMark();
  cycle();
  AppLogger::setErrorSink({});
  ASSERT_TRUE(closing);
  await(std::move(*closing));
  const QString log = logSince(mark).join(u'\n');
  EXPECT_EQ(errorBlocks, 0) << log.toStdString();
  EXPECT_FALSE(log.contains(QStringLiteral("table by table"))) << log.toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("The local database is closed"))) << log.toStdString();
}

TEST_F(SyncPullTest, ARefusedTableIsRecordedAndClearedOnceItPullsAgain) {
  standIn_->setTableMissing(QStringLiteral("notes"));
  const int mark = logMark();
  startEngine();
  // Every table of the pass failed: the cycle fails with the refusal.
  EXPECT_EQ(engine_->snapshot().phase, SyncPhase::error);
  standIn_->setTableMissing(QStringLiteral("notes"), false);
  // A second handler that the server has lets the pass complete with the refusal of the other.
  std::vector<QString> seen;
  engine_->registerHandler(std::make_shared<FunctionSyncHandler>(
      QStringLiteral("providers"), [&seen](Connection&, const Json& row) { seen.push_back(jsonString(row, "id")); }));
  standIn_->setTableMissing(QStringLiteral("notes"));
  advance(seconds(400));
  cycle();
  EXPECT_EQ(engine_->snapshot().pullRefused.value(QStringLiteral("notes")), QStringLiteral("PGRST205"));
  EXPECT_FALSE(engine_->snapshot().hasPulled(QStringLiteral("notes")));
  EXPECT_TRUE(engine_->snapshot().hasPulled(QStringLiteral("providers")));
  EXPECT_EQ(logSince(mark).filter(QStringLiteral("pull refused: notes")).size(), 1);
  standIn_->setTableMissing(QStringLiteral("notes"), false);
  cycle();
  EXPECT_TRUE(engine_->snapshot().pullRefused.isEmpty());
  EXPECT_TRUE(engine_->snapshot().hasPulled(QStringLiteral("notes")));
}

TEST_F(SyncPullTest, ARowThatFailsToApplyIsFetchedAgainByTheNextPass) {
  int failuresLeft = 1;
  std::map<QString, QString> applied;
  engine_->registerHandler(
      std::make_shared<FunctionSyncHandler>(QStringLiteral("providers"), [&](Connection&, const Json& row) {
        const QString id = jsonString(row, "id");
        if (id == u"p2" && failuresLeft > 0) {
          --failuresLeft;
          throw std::runtime_error("local constraint failed");
        }
        applied[id] = jsonString(row, "name");
      }));
  for (int i = 1; i <= 3; ++i) {
    Json row = Json::object();
    row["id"] = QStringLiteral("p%1").arg(i);
    row["clinic_id"] = owner_.clinicId;
    row["name"] = QStringLiteral("Provider %1").arg(i);
    row["updated_at"] = QStringLiteral("2026-01-01T08:00:0%1.000Z").arg(i);
    standIn_->putRow(QStringLiteral("providers"), row);
  }
  const int mark = logMark();
  startEngine();
  EXPECT_EQ(applied.count(QStringLiteral("p2")), 0u);
  EXPECT_EQ(applied.count(QStringLiteral("p3")), 1u) << "the pass went on past the failed row";
  EXPECT_EQ(engine_->snapshot().unapplied, 1);
  EXPECT_EQ(logSince(mark).filter(QStringLiteral("applyRemote failed for providers id=p2 (skipped)")).size(), 1);

  // A new engine (the app restarted) still knows the row and fetches it again.
  await(engine_->dispose());
  settle();
  engine_ = makeEngine();
  notes_ = std::make_unique<NotesRepository>(*db_, *engine_);
  engine_->registerHandler(std::make_shared<FunctionSyncHandler>(
      QStringLiteral("providers"),
      [&](Connection&, const Json& row) { applied[jsonString(row, "id")] = jsonString(row, "name"); }));
  startEngine();
  EXPECT_EQ(applied[QStringLiteral("p2")], QStringLiteral("Provider 2"));
  EXPECT_EQ(engine_->snapshot().unapplied, 0);
  EXPECT_FALSE(requestsTo(QStringLiteral("/rest/v1/providers?select=*&id=in.")).isEmpty());
}

// A row of the server that passes a large share of its page's bytes: a
// few dozen of them fill a page the server cuts short (206).
Json wideServerRow(const QString& id, const QString& clinic, const char* column) {
  Json row = Json::object();
  row["id"] = id;
  row["clinic_id"] = clinic;
  row[column] = (QStringLiteral("Row %1 ").arg(id) + QString(1000, u'x')).toStdString();
  row["updated_at"] = "2026-01-01T08:00:00.000Z";
  row["deleted"] = false;
  return row;
}

// The server's pages end at a tenth of the rows asked for by id at once.
void cutPagesAtAFewDozenWideRows(BackendStandIn& standIn) {
  StandInLimits limits = standIn.httpLimits();
  limits.pageBytes = 32 * 1024;
  standIn.setHttpLimits(limits);
}

// Rows waiting to be fetched again by id come back whole however the
// server pages them: a page cut short at its bytes is followed by a read of
// the rest of its ids, where the retry took the short page for all there
// was and dropped the rest from the rows it waited for.
TEST_F(SyncPullTest, RowsFetchedAgainByIdAllComeBackThroughPagesCutShort) {
  bool failing = true;
  std::set<QString> applied;
  engine_->registerHandler(
      std::make_shared<FunctionSyncHandler>(QStringLiteral("providers"), [&](Connection&, const Json& row) {
        if (failing) throw std::runtime_error("local constraint failed");
        applied.insert(jsonString(row, "id"));
      }));
  for (int i = 0; i < 100; ++i)
    standIn_->putRow(QStringLiteral("providers"),
                     wideServerRow(QStringLiteral("p%1").arg(i, 3, 10, QLatin1Char('0')), owner_.clinicId, "name"));
  cutPagesAtAFewDozenWideRows(*standIn_);
  startEngine();
  EXPECT_TRUE(applied.empty());
  EXPECT_EQ(engine_->snapshot().unapplied, 100);
  // Read again by id, and failing again: all still wait.
  cycle();
  EXPECT_EQ(engine_->snapshot().unapplied, 100);
  EXPECT_GE(requestsTo(QStringLiteral("/rest/v1/providers?select=*&id=in.")).size(), 3)
      << "the server answered the hundred ids in pages cut short";

  failing = false;
  cycle();
  EXPECT_EQ(applied.size(), 100u);
  EXPECT_EQ(engine_->snapshot().unapplied, 0);
}

// More rows waiting to be fetched again than one read by id asks for come
// back all the same, a slice of ids after another: none past the first
// hundred is left waiting, or dropped as a row the server no longer has.
TEST_F(SyncPullTest, RowsFetchedAgainByIdPastAHundredAllComeBack) {
  const struct {
    const char* name;
    int waiting;
    bool cutShort;  // the server's pages end at a few dozen of these rows
  } cases[] = {{"one past a hundred", 101, false},
               {"two and a half hundreds", 250, false},
               {"two and a half hundreds, pages cut short", 250, true}};
  const QString table = QStringLiteral("providers");
  QString prefix;
  bool failing = true;
  std::set<QString> applied;
  engine_->registerHandler(std::make_shared<FunctionSyncHandler>(table, [&](Connection&, const Json& row) {
    const QString id = jsonString(row, "id");
    if (!id.startsWith(prefix)) return;
    if (failing) throw std::runtime_error("local constraint failed");
    applied.insert(id);
  }));
  startEngine();
  const StandInLimits limits = standIn_->httpLimits();
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    prefix = QStringLiteral("r%1-").arg(++round);
    failing = true;
    applied.clear();
    standIn_->setHttpLimits(limits);
    for (int i = 0; i < c.waiting; ++i)
      standIn_->putRow(
          table, wideServerRow(prefix + QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0')), owner_.clinicId, "name"));
    if (c.cutShort) cutPagesAtAFewDozenWideRows(*standIn_);
    cycle();
    ASSERT_TRUE(applied.empty());
    ASSERT_EQ(engine_->snapshot().unapplied, c.waiting);
    const qsizetype readsBefore = requestsTo(QStringLiteral("/rest/v1/providers?select=*&id=in.")).size();
    // Read again by id, and failing again: every one still waits.
    cycle();
    EXPECT_EQ(engine_->snapshot().unapplied, c.waiting);
    EXPECT_GE(requestsTo(QStringLiteral("/rest/v1/providers?select=*&id=in.")).size() - readsBefore,
              (c.waiting + RowsById::kIdsPerRead - 1) / RowsById::kIdsPerRead)
        << "a read by id asks for a hundred ids at most";
    failing = false;
    cycle();
    EXPECT_EQ(int(applied.size()), c.waiting);
    EXPECT_EQ(engine_->snapshot().unapplied, 0);
  }
}

// A lab seat's fill of the patients its cases name reads them by id: every
// one reaches the seat, however the server pages them.
TEST_F(SyncPullTest, ALabSeatsPatientFillReadsEveryPatientThroughPagesCutShort) {
  const BackendStandIn::Account lab = standIn_->addMember(owner_.clinicId, QStringLiteral("lab@clinic.test"),
                                                          QStringLiteral("lab-pass-1"), QStringLiteral("lab"));
  await(engine_->dispose());
  settle();
  await(client_->auth().signInWithPassword(lab.email, lab.password));
  hooks_.userId = [lab] { return std::optional<QString>(lab.userId); };
  hooks_.labSeat = [] { return true; };
  engine_ = makeEngine();
  notes_ = std::make_unique<NotesRepository>(*db_, *engine_);
  // The seat's copies of cases and patients, as far as the fill reads them.
  onStore(*db_, [](Connection& c) {
    c.execute(QStringLiteral("CREATE TABLE lab_cases (id TEXT PRIMARY KEY, patient_id TEXT, deleted INTEGER)"));
    c.execute(QStringLiteral("CREATE TABLE patients (id TEXT PRIMARY KEY)"));
  });
  engine_->registerHandler(
      std::make_shared<FunctionSyncHandler>(QStringLiteral("lab_cases"), [](Connection& c, const Json& row) {
        c.execute(QStringLiteral("INSERT OR REPLACE INTO lab_cases (id, patient_id, deleted) VALUES (?, ?, 0)"),
                  {jsonString(row, "id"), jsonString(row, "patient_id")});
      }));
  engine_->registerHandler(
      std::make_shared<FunctionSyncHandler>(QStringLiteral("patients"), [](Connection& c, const Json& row) {
        c.execute(QStringLiteral("INSERT OR REPLACE INTO patients (id) VALUES (?)"), {jsonString(row, "id")});
      }));
  // The seat's first case, whose patient it reads with its first download.
  Json seed = wideServerRow(QStringLiteral("pt-first"), owner_.clinicId, "first_name");
  seed["updated_at"] = "2026-06-01T08:00:00.000Z";
  standIn_->putRow(QStringLiteral("patients"), seed);
  standIn_->putRow(QStringLiteral("lab_cases"), Json{{"id", "lc-first"},
                                                     {"clinic_id", owner_.clinicId.toStdString()},
                                                     {"patient_id", "pt-first"},
                                                     {"lab_name", "Crown lab"},
                                                     {"status", "sent"},
                                                     {"updated_at", "2026-06-01T08:00:00.000Z"},
                                                     {"deleted", false}});
  // The clinic's other patients, long stored: none is the seat's until a case names it.
  for (int i = 0; i < 100; ++i)
    standIn_->putRow(QStringLiteral("patients"), wideServerRow(QStringLiteral("pt%1").arg(i, 3, 10, QLatin1Char('0')),
                                                               owner_.clinicId, "first_name"));
  startEngine();
  ASSERT_EQ(
      onStore(*db_,
              [](Connection& c) { return c.scalar(QStringLiteral("SELECT COUNT(*) FROM patients")).toInteger(); }),
      1);
  // The clinic sends the lab a case of each.
  for (int i = 0; i < 100; ++i) {
    Json labCase = Json::object();
    labCase["id"] = QStringLiteral("lc%1").arg(i);
    labCase["clinic_id"] = owner_.clinicId;
    labCase["patient_id"] = QStringLiteral("pt%1").arg(i, 3, 10, QLatin1Char('0'));
    labCase["lab_name"] = "Crown lab";
    labCase["status"] = "sent";
    labCase["updated_at"] = SyncDate::toIso(DateTime::now());
    labCase["deleted"] = false;
    standIn_->putRow(QStringLiteral("lab_cases"), labCase);
  }
  cutPagesAtAFewDozenWideRows(*standIn_);
  advance(seconds(60));
  cycle();
  const auto count = [this](const char* table) {
    return onStore(*db_, [table](Connection& c) {
      return c.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + QString::fromLatin1(table)).toInteger();
    });
  };
  EXPECT_EQ(count("lab_cases"), 101);
  EXPECT_EQ(count("patients"), 101) << "every patient a case names reached the seat";
  EXPECT_GE(requestsTo(QStringLiteral("/rest/v1/patients?select=*&id=in.")).size(), 3)
      << "the seat read its patients by id, in pages cut short";
}

TEST_F(SyncPullTest, APulledPageIsAppliedAtOnceWithoutTheRecordsThatWaitToBeSentAndAFailingRowAlone) {
  // More rows than one question of the outbox takes: the look-up goes in slices.
  constexpr int kRows = 600;
  const QStringList waiting{QStringLiteral("r2"), QStringLiteral("r550")};
  await(db_->transaction([&](Connection& c) {
    OutboxStore store(c);
    for (const QString& id : waiting) store.append("providers", id, "upsert", "{}", DateTime::now());
    // A parked change no longer holds its record back.
    store.append("providers", "r3", "upsert", "{}", DateTime::now());
    c.execute(QStringLiteral("UPDATE outbox_entries SET attempts = ? WHERE row_id = 'r3'"), {OutboxStore::kParkedAt});
  }));
  const auto page = [&] {
    std::vector<Json> rows;
    for (int i = 0; i < kRows; ++i)
      rows.push_back(serverNote(QStringLiteral("r%1").arg(i), QStringLiteral("Provider"), "2026-01-01T08:00:00Z"));
    return rows;
  };
  const auto stored = [&] {
    return onStore(*db_, [](Connection& c) {
      QSet<QString> ids;
      c.query(QStringLiteral("SELECT id FROM notes"), {}, [&ids](const ResultRow& r) { ids.insert(r.text(0)); });
      return ids;
    });
  };

  struct Case {
    const char* name;
    bool pageForm;
    bool pageFails;
    QString rowFails;  // written by the one-row form, then refused
  };
  for (const Case& c : {Case{"the page form writes the page", true, false, {}},
                        Case{"a failed page goes row by row, the failing row alone rolled back", true, true, "r7"},
                        Case{"one-row handlers, the failing row alone rolled back", false, false, "r7"}}) {
    SCOPED_TRACE(c.name);
    onStore(*db_, [](Connection& conn) { conn.execute(QStringLiteral("DELETE FROM notes")); });
    std::vector<QStringList> pages;
    const auto applyRow = [&](Connection& conn, const Json& row) {
      conn.insertOrUpdate(TestNotesCompanion::fromWire(row));
      if (jsonString(row, "id") == c.rowFails) throw std::runtime_error("local constraint failed");
    };
    const auto applyPage = [&](Connection& conn, const std::vector<const Json*>& rows) {
      QStringList ids;
      for (const Json* row : rows) {
        ids.append(jsonString(*row, "id"));
        conn.insertOrUpdate(TestNotesCompanion::fromWire(*row));
      }
      pages.push_back(ids);
      if (c.pageFails) throw std::runtime_error("page refused");
    };
    engine_->registerHandler(
        c.pageForm ? std::make_shared<FunctionSyncHandler>(QStringLiteral("providers"), applyRow, applyPage)
                   : std::make_shared<FunctionSyncHandler>(QStringLiteral("providers"), applyRow));
    await(engine_->applyPulledPage(QStringLiteral("providers"), page()));

    const QSet<QString> ids = stored();
    for (const QString& id : waiting) EXPECT_FALSE(ids.contains(id)) << id.toStdString();
    EXPECT_TRUE(ids.contains(QStringLiteral("r3")));
    EXPECT_TRUE(ids.contains(QStringLiteral("r599")));
    if (c.pageForm) {
      ASSERT_EQ(pages.size(), 1u) << "one call for the page";
      EXPECT_EQ(pages[0].size(), kRows - waiting.size());
      EXPECT_EQ(pages[0].front(), QStringLiteral("r0")) << "in the page's order";
    }
    if (c.rowFails.isEmpty()) {
      EXPECT_EQ(ids.size(), kRows - waiting.size());
      continue;
    }
    EXPECT_EQ(ids.size(), kRows - waiting.size() - 1);
    EXPECT_FALSE(ids.contains(c.rowFails));
    // The failed row waits to be fetched again.
    const auto marks = checkpoints();
    const auto unapplied = std::find_if(
        marks.begin(), marks.end(), [](const SyncCheckpoint& m) { return m.remoteTable == u"unapplied:providers"; });
    ASSERT_NE(unapplied, marks.end());
    EXPECT_EQ(unapplied->feedCursor.value_or(QString()), QStringLiteral("[\"r7\"]"));
  }
}

TEST_F(SyncPullTest, RowsOfAnotherClinicOrWithoutAReadableStampAreDroppedWhereverTheyComeFrom) {
  // Each source hands the same kinds of rows: this clinic's, another clinic's,
  // one naming no clinic, and two whose stamp is missing or does not read.
  const auto rowsFor = [this](const QString& source) {
    Json good = serverNote(source + QStringLiteral("-good"), QStringLiteral("Good"),
                           QStringLiteral("2026-01-02T08:00:00.000Z"));
    Json foreign = serverNote(source + QStringLiteral("-foreign"), QStringLiteral("Secret title"),
                              QStringLiteral("2026-01-02T08:00:00.000Z"));
    foreign["clinic_id"] = "another-clinic";
    Json unowned = serverNote(source + QStringLiteral("-unowned"), QStringLiteral("Secret title"),
                              QStringLiteral("2026-01-02T08:00:00.000Z"));
    unowned.erase("clinic_id");
    Json unstamped = serverNote(source + QStringLiteral("-unstamped"), QStringLiteral("Secret title"), QString());
    unstamped.erase("updated_at");
    Json badStamp =
        serverNote(source + QStringLiteral("-badstamp"), QStringLiteral("Secret title"), QStringLiteral("soon"));
    return Json::array({good, foreign, unowned, unstamped, badStamp});
  };
  const auto expectOnlyGood = [this](const QString& source, const QStringList& log) {
    SCOPED_TRACE(source.toStdString());
    EXPECT_TRUE(local(source + QStringLiteral("-good")));
    for (const char* kind : {"-foreign", "-unowned", "-unstamped", "-badstamp"})
      EXPECT_FALSE(local(source + QLatin1String(kind))) << kind;
    EXPECT_EQ(log.filter(QStringLiteral("another clinic (first id=%1-foreign)").arg(source)).size(), 1)
        << log.join(u'\n').toStdString();
    EXPECT_EQ(log.filter(QStringLiteral("no clinic (first id=%1-unowned)").arg(source)).size(), 1);
    EXPECT_EQ(log.filter(QStringLiteral("no readable updated_at (first id=%1-unstamped)").arg(source)).size(), 1);
    EXPECT_TRUE(log.filter(QStringLiteral("Secret title")).isEmpty());
    EXPECT_TRUE(log.filter(QStringLiteral("applyRemote failed")).isEmpty()) << "a dropped row is no failure";
    EXPECT_EQ(engine_->snapshot().unapplied, 0) << "nor does it wait for another pass";
  };

  // The first download reads a REST page.
  StandInFault page;
  page.path = QStringLiteral("/rest/v1/notes");
  page.method = "GET";
  page.status = 200;
  page.body = rowsFor(QStringLiteral("rest"));
  standIn_->addFault(page);
  int mark = logMark();
  startEngine();
  expectOnlyGood(QStringLiteral("rest"), logSince(mark));

  // Later passes read the change feed.
  StandInFault feed;
  feed.path = QStringLiteral("/rest/v1/rpc/sync_pull");
  feed.method = "POST";
  feed.status = 200;
  feed.body =
      Json{{"tables",
            {{"notes", {{"rows", rowsFor(QStringLiteral("feed"))}, {"cursor", {{"since", "9"}}}, {"more", false}}}}}};
  standIn_->addFault(feed);
  mark = logMark();
  cycle();
  EXPECT_EQ(engine_->snapshot().phase, SyncPhase::idle);
  expectOnlyGood(QStringLiteral("feed"), logSince(mark));

  // Realtime notices, one row at a time.
  mark = logMark();
  for (const Json& row : rowsFor(QStringLiteral("live")))
    await(engine_->applyRealtimeEvent(false, row, Json::object(), QStringLiteral("notes")));
  expectOnlyGood(QStringLiteral("live"), logSince(mark));
}

TEST_F(SyncPullTest, AHandlerFailureLogsTheTableAndColumnsButNoValues) {
  // The handler writes what it was sent into a table whose declaration refuses it.
  engine_->registerHandler(
      std::make_shared<FunctionSyncHandler>(QStringLiteral("providers"), [](Connection& c, const Json& row) {
        c.insert(TestNotesCompanion{.id = jsonString(row, "id"), .title = jsonString(row, "name")});
      }));
  Json row = Json::object();
  row["id"] = "p1";
  row["clinic_id"] = owner_.clinicId;
  row["name"] = "Dr Secret Name";
  row["updated_at"] = "2026-01-01T08:00:00.000Z";
  standIn_->putRow(QStringLiteral("providers"), row);
  const int mark = logMark();
  startEngine();
  const QString log = logSince(mark).join(u'\n');
  EXPECT_TRUE(log.contains(QStringLiteral("applyRemote failed for providers id=p1 (skipped)"))) << log.toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("Sorry, notes cannot be used for that"))) << "the refusing table is named";
  EXPECT_TRUE(log.contains(QStringLiteral("clinicId: This value was required, but isn't present")))
      << "and its columns";
  EXPECT_FALSE(log.contains(QStringLiteral("Dr Secret Name"))) << log.toStdString();
  EXPECT_EQ(engine_->snapshot().unapplied, 1);
}

TEST_F(SyncPullTest, RestPagesFollowTheKeysetAndSkipRowsSeenInTheOverlap) {
  standIn_->setFeedMode(FeedMode::absent);
  standIn_->setRealtimeMode({.refuseJoins = true});  // only the pull applies rows here
  for (int i = 0; i < 501; ++i)
    standIn_->putRow(QStringLiteral("notes"),
                     serverNote(QStringLiteral("k%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("K"),
                                QStringLiteral("2026-01-01T08:00:00.000Z")));
  std::map<QString, int> applies;
  engine_->registerHandler(std::make_shared<FunctionSyncHandler>(
      QStringLiteral("notes"), [&](Connection&, const Json& row) { ++applies[jsonString(row, "id")]; }));
  startEngine();
  EXPECT_EQ(applies.size(), 501u);
  const QStringList pages = requestsTo(QStringLiteral("GET /rest/v1/notes"));
  ASSERT_EQ(pages.size(), 2);
  EXPECT_TRUE(pages[1].contains(QStringLiteral("or=(updated_at.gt.")));
  EXPECT_TRUE(pages[1].contains(QStringLiteral("id.gt.")));

  // The next pass starts 300 s before the watermark and applies only what changed.
  standIn_->putRow(QStringLiteral("notes"), serverNote(QStringLiteral("k001"), QStringLiteral("Changed"),
                                                       QStringLiteral("2026-01-01T08:01:00.000Z")));
  cycle();
  const QStringList later = requestsTo(QStringLiteral("GET /rest/v1/notes"));
  ASSERT_GE(later.size(), 3);
  EXPECT_TRUE(later[2].contains(QStringLiteral("updated_at=gte.2026-01-01T07")));
  EXPECT_EQ(applies[QStringLiteral("k001")], 2);
  EXPECT_EQ(applies[QStringLiteral("k002")], 1) << "a row seen with the same stamp is not applied twice";
}

// A first download of rows whose page passes the bytes the server answers in
// one page (200 rows of 24 KiB, past its 4 MiB) reads every row: a page cut
// short at its bytes is no end of the table.
TEST_F(SyncPullTest, AFirstDownloadReadsEveryRowWhenAPageIsCutShortAtItsBytes) {
  standIn_->setFeedMode(FeedMode::absent);
  standIn_->setRealtimeMode({.refuseJoins = true});  // only the pull applies rows here
  constexpr int kRows = 200;
  const QString body(24 * 1024, u'x');
  QList<Json> rows;
  for (int i = 0; i < kRows; ++i) {
    Json row = serverNote(QStringLiteral("b%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("Big"),
                          SyncDate::toIso(DateTime::utc(2026, 1, 1).add(seconds(i))));
    row["body"] = body;
    rows.append(row);
  }
  standIn_->putRows(QStringLiteral("notes"), rows);
  std::map<QString, int> applies;
  engine_->registerHandler(std::make_shared<FunctionSyncHandler>(
      QStringLiteral("notes"), [&](Connection&, const Json& row) { ++applies[jsonString(row, "id")]; }));
  startEngine();
  EXPECT_EQ(applies.size(), size_t(kRows));
  EXPECT_GE(requestsTo(QStringLiteral("GET /rest/v1/notes")).size(), 2) << "the rows took more than one page";
}

TEST_F(SyncPullTest, ATablesNextPagesArriveWhileItsPagesAreWrittenAFewAtATimeAndEachPageKeepsTheFailedRows) {
  standIn_->setFeedMode(FeedMode::absent);
  standIn_->setRealtimeMode({.refuseJoins = true});  // only the pull applies rows here
  constexpr int kPages = 8;
  QList<Json> rows;
  for (int i = 0; i < kPages * kPullPageSize; ++i) {
    Json row = Json::object();
    row["id"] = QStringLiteral("r%1").arg(i, 4, 10, QLatin1Char('0'));
    row["clinic_id"] = owner_.clinicId;
    row["name"] = QStringLiteral("Provider %1").arg(i);
    row["updated_at"] = SyncDate::toIso(DateTime::utc(2026, 1, 1).add(seconds(i)));
    rows.append(row);
  }
  standIn_->putRows(QStringLiteral("providers"), rows);
  // The server's page requests, counted here as they arrive and read on the database thread.
  std::atomic<int> asked = 0;
  QObject::connect(standIn_.get(), &BackendStandIn::requestReceived, standIn_.get(), [&asked](const QString& line) {
    if (line.startsWith(QLatin1String("GET /rest/v1/providers"))) ++asked;
  });
  // The first page's write waits until it is let go. As each page's write
  // begins: how many pages were asked for, and the failed rows stored.
  std::promise<void> letGo;
  const std::shared_future<void> wait = letGo.get_future().share();
  struct Begun {
    int asked = 0;
    QString failed;
  };
  std::map<int, Begun> begun;  // by page; written on the database thread
  engine_->registerHandler(
      std::make_shared<FunctionSyncHandler>(QStringLiteral("providers"), [&](Connection& c, const Json& row) {
        const QString id = jsonString(row, "id");
        const int index = id.mid(1).toInt();
        if (index % kPullPageSize == 0 && !begun.count(index / kPullPageSize)) {
          const auto stored =
              c.selectOne<SyncCheckpointsTable>(QStringLiteral("WHERE remote_table = 'unapplied:providers'"));
          begun[index / kPullPageSize] = {asked.load(), stored ? stored->feedCursor.value_or(QString()) : QString()};
          if (index == 0) wait.wait();
        }
        if (id == u"r0600" || id == u"r1100") throw std::runtime_error("local constraint failed");
      }));

  QCoro::Task<> pass = engine_->syncNow();
  // While the first page is written, the pages after it are asked for until
  // kPagesWriting are on their way into the store, and the next is asked for.
  const bool received = waitUntil([&] { return asked.load() == int(kPagesWriting) + 2; }, seconds(10));
  // And no more while it waits for the store (a short look: the pull cannot
  // ask for another page before the first is written, so this never fails
  // for want of time).
  const bool askedMore =
      received && waitUntil([&] { return asked.load() > int(kPagesWriting) + 2; }, std::chrono::milliseconds(300));
  const int askedWhileWritten = asked.load();
  letGo.set_value();
  await(std::move(pass));
  settle();
  EXPECT_TRUE(received) << askedWhileWritten << " pages asked for while the first was written";
  EXPECT_FALSE(askedMore) << askedWhileWritten << " pages asked for while the first was written";
  ASSERT_EQ(begun.size(), size_t(kPages));
  for (const auto& [page, at] : begun)
    EXPECT_LE(at.asked, page + int(kPagesWriting) + 2) << "page " << page << ": no more pages are held";
  // Each page's transaction changed the failed rows as the pages before it left them.
  EXPECT_EQ(begun[2].failed, QStringLiteral("[\"r0600\"]"));
  EXPECT_EQ(begun[3].failed, QStringLiteral("[\"r0600\",\"r1100\"]"));
  EXPECT_EQ(engine_->snapshot().unapplied, 2);
  EXPECT_EQ(requestsTo(QStringLiteral("GET /rest/v1/providers")).size(), kPages + 1) << "the last page is empty";
  const auto marks = checkpoints();
  const auto mark =
      std::find_if(marks.begin(), marks.end(), [](const SyncCheckpoint& m) { return m.remoteTable == u"providers"; });
  ASSERT_NE(mark, marks.end());
  ASSERT_TRUE(mark->lastPulledAt);
  EXPECT_EQ(SyncDate::toIso(*mark->lastPulledAt), QString::fromStdString(rows.back()["updated_at"].get<std::string>()));
}

// A pass applies its pages with the large page cache: a table far larger than
// the usual cache is not read from the disk again page after page. The cache
// is as before once the pass ends, however it ends.
TEST_F(SyncPullTest, APullAppliesItsPagesWithALargePageCacheAndSetsItBackWhenItEndsOrFails) {
  standIn_->setFeedMode(FeedMode::absent);
  standIn_->setRealtimeMode({.refuseJoins = true});  // only the pull applies rows here
  const auto cacheSize = [](Connection& c) { return c.scalar(QStringLiteral("PRAGMA cache_size")).toInteger(); };
  const qint64 before = onStore(*db_, cacheSize);
  QList<Json> rows;
  for (int i = 0; i < 2 * kPullPageSize; ++i) {
    Json row = Json::object();
    row["id"] = QStringLiteral("r%1").arg(i, 4, 10, QLatin1Char('0'));
    row["clinic_id"] = owner_.clinicId;
    row["name"] = QStringLiteral("Provider %1").arg(i);
    row["updated_at"] = SyncDate::toIso(DateTime::utc(2026, 1, 1).add(seconds(i)));
    rows.append(row);
  }
  standIn_->putRows(QStringLiteral("providers"), rows);
  std::vector<qint64> applied;  // the cache as each page began, on the database thread
  engine_->registerHandler(
      std::make_shared<FunctionSyncHandler>(QStringLiteral("providers"), [&](Connection& c, const Json& row) {
        if (jsonString(row, "id").mid(1).toInt() % kPullPageSize == 0) applied.push_back(cacheSize(c));
      }));
  cycle();
  EXPECT_EQ(applied, (std::vector<qint64>{-Connection::kLargeCacheKiB, -Connection::kLargeCacheKiB}));
  EXPECT_EQ(onStore(*db_, cacheSize), before);

  standIn_->setTableMissing(QStringLiteral("notes"));
  standIn_->setTableMissing(QStringLiteral("providers"));
  advance(seconds(400));
  cycle();
  EXPECT_EQ(engine_->snapshot().phase, SyncPhase::error);
  EXPECT_EQ(onStore(*db_, cacheSize), before);
}

TEST_F(SyncPullTest, ALabSeatPullsOnlyItsScopeUnderLabKeysAndALostSeatStartsAgain) {
  bool lab = true;
  hooks_.labSeat = [&lab] { return lab; };
  await(engine_->dispose());
  settle();
  engine_ = makeEngine();
  notes_ = std::make_unique<NotesRepository>(*db_, *engine_);
  int settingsApplied = 0;
  engine_->registerHandler(std::make_shared<FunctionSyncHandler>(QStringLiteral("clinic_settings"),
                                                                 [&](Connection&, const Json&) { ++settingsApplied; }));
  std::map<QString, int> patientsApplied;
  engine_->registerHandler(std::make_shared<FunctionSyncHandler>(
      QStringLiteral("patients"), [&](Connection&, const Json& row) { ++patientsApplied[jsonString(row, "id")]; }));
  Json patient =
      serverNote(QStringLiteral("pt1"), QStringLiteral("Patient"), QStringLiteral("2026-01-01T08:00:00.000Z"));
  standIn_->putRow(QStringLiteral("patients"), patient);
  standIn_->putRow(QStringLiteral("notes"),
                   serverNote(QStringLiteral("x"), QStringLiteral("X"), QStringLiteral("2026-01-01T08:00:00.000Z")));
  startEngine();
  EXPECT_FALSE(local(QStringLiteral("x"))) << "notes are outside the lab scope";
  EXPECT_GE(settingsApplied, 1);
  EXPECT_EQ(patientsApplied[QStringLiteral("pt1")], 1);
  auto cps = checkpoints();
  ASSERT_EQ(cps.size(), 2u);
  EXPECT_EQ(cps[0].remoteTable, QStringLiteral("lab:clinic_settings"));
  EXPECT_EQ(cps[1].remoteTable, QStringLiteral("lab:patients"));
  EXPECT_TRUE(await(engine_->hasLabMark())) << "patients were pulled under the lab scope";

  lab = false;
  const int before = settingsApplied;
  cycle();
  EXPECT_GT(settingsApplied, before) << "the formerly lab-scoped table is read from the beginning";
  EXPECT_EQ(patientsApplied[QStringLiteral("pt1")], 2);
  EXPECT_FALSE(await(engine_->hasLabMark())) << "its lab mark went with its first full page";
  EXPECT_TRUE(local(QStringLiteral("x")));
  cps = checkpoints();
  for (const auto& cp : cps)
    EXPECT_FALSE(cp.remoteTable.startsWith(QStringLiteral("lab:"))) << cp.remoteTable.toStdString();
}

// A waiter of the first pull of the clinic settings ends when the engine goes
// before that pull: nobody is left to finish it, and the waiting flow (the
// time zone fill, the settings' presence check) would keep its frame for ever.
TEST_F(SyncPullTest, AWaiterOfTheFirstSettingsPullEndsWhenTheEngineGoesBeforeIt) {
  bool ended = false;
  auto wait = [](SyncEngine* e, bool* done) -> QCoro::Task<> {
    co_await e->firstCompletedPullOf();
    *done = true;
  };
  auto waiting = wait(engine_.get(), &ended);
  settle();
  EXPECT_FALSE(ended);
  notes_.reset();
  engine_.reset();
  EXPECT_TRUE(waitUntil([&] { return ended; }, seconds(2))) << "the waiter was left hanging";
}

// At quit the engine stays (it lives with the process) but no pull comes any
// more; a flow still waiting when the application object goes could never be
// resumed, so quitting lets the waiters of the first pull and cycle go.
TEST_F(SyncPullTest, QuittingEndsTheWaitsForAFirstPullAndCycle) {
  bool pulled = false, cycled = false;
  auto waitPull = [](SyncEngine* e, bool* done) -> QCoro::Task<> {
    co_await e->firstCompletedPullOf();
    *done = true;
  };
  auto waitCycle = [](SyncEngine* e, bool* done) -> QCoro::Task<> {
    co_await e->firstCycle();
    *done = true;
  };
  auto pulling = waitPull(engine_.get(), &pulled);
  auto cycling = waitCycle(engine_.get(), &cycled);
  settle();
  EXPECT_FALSE(pulled);
  EXPECT_FALSE(cycled);
  ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
  EXPECT_TRUE(waitUntil([&] { return pulled && cycled; }, seconds(2))) << "a waiter was left hanging at quit";
}

TEST_F(SyncPullTest, BookkeepingAroundPulledState) {
  standIn_->putRow(QStringLiteral("notes"),
                   serverNote(QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("2026-01-01T08:00:00.000Z")));
  // Waiters of the first pull of the clinic settings share one completion.
  engine_->registerHandler(
      std::make_shared<FunctionSyncHandler>(QStringLiteral("clinic_settings"), [](Connection&, const Json&) {}));
  bool first = false, second = false;
  auto wait = [](SyncEngine* e, bool* done) -> QCoro::Task<> {
    co_await e->firstCompletedPullOf();
    *done = true;
  };
  await(engine_->start());  // the first cycle runs on; waiters of an earlier start would be dropped
  auto t1 = wait(engine_.get(), &first);
  auto t2 = wait(engine_.get(), &second);
  EXPECT_FALSE(first);
  settle();
  EXPECT_TRUE(waitUntil([&] { return first && second; }, std::chrono::seconds(2)));
  EXPECT_TRUE(first);
  EXPECT_TRUE(second);
  EXPECT_FALSE(checkpoints().empty());

  // A waiter from before a stop is not dropped: it completes with the first
  // pull after the next start.
  await(engine_->dispose());
  settle();
  bool third = false;
  auto t3 = wait(engine_.get(), &third);
  await(engine_->start());
  settle();
  EXPECT_TRUE(waitUntil([&] { return third; }, std::chrono::seconds(2))) << "the waiter was left hanging";

  await(engine_->forgetPull(QStringLiteral("notes")));
  for (const auto& cp : checkpoints()) EXPECT_NE(cp.remoteTable, QStringLiteral("notes"));

  save(note(QStringLiteral("mine")));
  onStore(*db_, [](Connection& c) {
    c.execute(
        QStringLiteral("INSERT INTO outbox_entries (remote_table, row_id, operation, payload, created_at, attempts) "
                       "VALUES ('notes', 'parked', 'upsert', '{}', 0, -25)"));
  });
  const int unsent = await(engine_->unsyncedChangeCount());
  EXPECT_EQ(unsent, 1) << "audit entries and parked rows are not people's unsent changes";

  prefs_[SyncEngine::kLastSyncKey] = QStringLiteral("{}");
  await(engine_->resetLocalState());
  EXPECT_FALSE(engine_->snapshot().lastSyncedAt);
  EXPECT_EQ(engine_->snapshot().pending, 0);
  EXPECT_TRUE(prefs_[SyncEngine::kLastSyncKey].isEmpty());
}

// At each start the first pull brings again the rows of the minutes before
// its mark (clocks drift), by the feed or table by table. A row that comes as
// the store holds it changes nothing: no table-changed signal, no watched
// query woken; one column that differs, the deleted flag or the stamp among
// them, is a change, and lands.
struct Redelivery {
  const char* what;
  std::function<void(Json&)> first;  // on every row, as first pulled
  std::function<void(Json&)> again;  // on n1, as pulled again
  bool changes;
};
void PrintTo(const Redelivery& r, std::ostream* os) { *os << r.what; }

const Redelivery kRedeliveries[] = {
    {"unchanged", [](Json&) {}, [](Json&) {}, false},
    {"the title", [](Json&) {}, [](Json& r) { r["title"] = "Edited"; }, true},
    {"the deleted flag", [](Json&) {}, [](Json& r) { r["deleted"] = true; }, true},
    {"the stamp alone", [](Json&) {}, [](Json& r) { r["updated_at"] = "2026-01-01T08:00:09.000Z"; }, true},
    {"a null to a value", [](Json&) {}, [](Json& r) { r["body"] = "Body"; }, true},
    {"a value to null", [](Json& r) { r["body"] = "Body"; }, [](Json& r) { r["body"] = nullptr; }, true},
};

class SyncPullAgainTest : public SyncPullTest, public ::testing::WithParamInterface<std::tuple<bool, Redelivery>> {};

TEST_P(SyncPullAgainTest, ARowPulledAgainAsStoredWakesNoWatcherAndOneDifferingColumnDoes) {
  const auto& [feed, c] = GetParam();
  if (!feed) standIn_->setFeedMode(FeedMode::absent);
  standIn_->setRealtimeMode({.refuseJoins = true});  // only the pull applies rows here
  for (int i = 0; i < 3; ++i) {
    Json row = serverNote(QStringLiteral("n%1").arg(i), QStringLiteral("Server %1").arg(i),
                          QStringLiteral("2026-01-01T08:00:0%1.000Z").arg(i));
    c.first(row);
    standIn_->putRow(QStringLiteral("notes"), row);
  }
  startEngine();
  ASSERT_TRUE(local(QStringLiteral("n2")));

  // The app restarts; another device may have changed n1 meanwhile.
  await(engine_->dispose());
  settle();
  engine_ = makeEngine();
  notes_ = std::make_unique<NotesRepository>(*db_, *engine_);
  Json n1 = *standIn_->row(QStringLiteral("notes"), QStringLiteral("n1"));
  c.again(n1);
  standIn_->putRow(QStringLiteral("notes"), n1);

  WatchedQuery<qint64> watched(*db_, {QStringLiteral("notes")}, [](Connection& conn) {
    return conn.scalar(QStringLiteral("SELECT count(*) FROM notes")).toInteger();
  });
  QSignalSpy runs(&watched, &ValueWatchBase::updated);
  ASSERT_TRUE(runs.wait(safetyNetMs(30000)));
  runs.clear();
  QSignalSpy changed(db_.get(), &Database::tablesChanged);
  QSignalSpy statuses(&engine_->status(), &SyncStatus::changed);
  startEngine();

  int received = 0;
  for (const auto& args : statuses)
    received = std::max(received, args[0].value<SyncSnapshot>().rowsReceived.value(QStringLiteral("notes")));
  ASSERT_GE(received, 3) << "every row came again";
  bool notesChanged = false;
  for (const auto& args : changed)
    notesChanged = notesChanged || args[0].value<QSet<QString>>().contains(QStringLiteral("notes"));
  EXPECT_EQ(notesChanged, c.changes);
  EXPECT_EQ(runs.count() > 0, c.changes);
  const auto stored = local(QStringLiteral("n1"));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->title, jsonString(n1, "title"));
  EXPECT_EQ(stored->body, jsonOptString(n1, "body"));
  EXPECT_EQ(stored->deleted, n1["deleted"].get<bool>());
  EXPECT_TRUE(stored->updatedAt.isAtSameMomentAs(*SyncDate::parse(n1["updated_at"])));
}

INSTANTIATE_TEST_SUITE_P(
    Pulls, SyncPullAgainTest, ::testing::Combine(::testing::Bool(), ::testing::ValuesIn(kRedeliveries)),
    [](const auto& info) {
      QString name = QString::fromLatin1(std::get<1>(info.param).what);
      name.replace(u' ', u'_');
      return ((std::get<0>(info.param) ? QStringLiteral("Feed_") : QStringLiteral("Rest_")) + name).toStdString();
    });

}  // namespace
}  // namespace qiv::test
