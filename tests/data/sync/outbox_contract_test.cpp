// The repository contract, shown with the notes table: the write guard,
// queuing with audit entries, the push gather and the queries about queued rows.

#include "sync_fixture.h"

#include "core/security/secure_storage.h"
#include "data/lifecycle/local_data_wipe_run.h"
#include "data/lifecycle/quarantine.h"
#include "data/local/connection.h"
#include "data/local/database_errors.h"
#include "data/local/tables/audit_log_table.h"
#include "data/local/tables/outbox_entries_table.h"
#include "support/store_unit.h"
#include "support/temp_preferences.h"

#include <QDir>

namespace qiv::test {
namespace {

using std::chrono::milliseconds;

class OutboxContractTest : public SyncFixture {};

TEST_F(OutboxContractTest, AWriteQueuesItsRowAndAuditEntryAndLandsAfterTheGather) {
  save(note("n1", "Crown prep"));

  const auto queued = outbox();
  ASSERT_EQ(queued.size(), 2u);
  EXPECT_EQ(queued[0].remoteTable, "notes");
  EXPECT_EQ(queued[0].rowId, "n1");
  EXPECT_EQ(queued[0].operation, "upsert");
  EXPECT_EQ(queued[0].attempts, 0);
  EXPECT_EQ(queued[1].remoteTable, "audit_log");
  // Ids grow in queue order, so the change stands before the audit entry that describes it.
  EXPECT_GT(queued[1].id, queued[0].id);
  const auto audit = onStore(*db_, [](Connection& c) { return c.selectRows<AuditLogsTable>(); });
  ASSERT_EQ(audit.size(), 1u);
  EXPECT_EQ(audit[0].entityTable, "notes");
  EXPECT_EQ(audit[0].operation, "upsert");
  EXPECT_EQ(audit[0].userId, owner_.userId);
  // The queued audit row carries the id of the local audit_log row. That same id finds the entry
  // on the server further down.
  EXPECT_EQ(queued[1].rowId, audit[0].id);
  // The audit entry is bookkeeping: one change pending, not two.
  EXPECT_EQ(engine_->snapshot().pending, 1);
  EXPECT_TRUE(engine_->snapshot().oldestPending);
  EXPECT_TRUE(await(engine_->hasPending("notes", "n1")));
  EXPECT_TRUE(await(notes_->find("n1")));

  // Nothing goes before the gather ends.
  advance(milliseconds(499));
  EXPECT_EQ(standIn_->requestCount("/rest/v1/notes"), 0);
  // This completes 500 ms since the save. Together with the check at 499 ms it pins the gather
  // time from both sides.
  advance(milliseconds(1));
  settle();
  EXPECT_TRUE(outbox().empty());
  ASSERT_TRUE(standIn_->row("notes", "n1"));
  EXPECT_EQ(jsonString(*standIn_->row("notes", "n1"), "title"), "Crown prep");
  ASSERT_TRUE(standIn_->row("audit_log", audit[0].id));
  EXPECT_FALSE(await(engine_->hasPending("notes", "n1")));
  EXPECT_EQ(engine_->snapshot().pending, 0);
  EXPECT_FALSE(engine_->snapshot().oldestPending);
  EXPECT_EQ(engine_->snapshot().phase, SyncPhase::idle);
}

TEST_F(OutboxContractTest, WritesInQuickSuccessionRideOnTheFirstGather) {
  save(note("a"));
  advance(milliseconds(100));
  save(note("b"));
  advance(milliseconds(100));
  save(note("c"));
  EXPECT_EQ(standIn_->requestCount("/rest/v1/"), 0);
  // The writes came at 0, 100 and 200 ms, so the clock now stands at 500. If each write restarted
  // the gather, the push would not be due until 700 ms and the counts below would still be 0.
  advance(milliseconds(300));  // 500 ms after the first write
  settle();
  EXPECT_EQ(standIn_->requestCount("/rest/v1/notes"), 1);      // one batch of three notes
  EXPECT_EQ(standIn_->requestCount("/rest/v1/audit_log"), 1);  // and one of their entries
  EXPECT_EQ(serverRows("notes"), 3);
  EXPECT_TRUE(outbox().empty());
}

TEST_F(OutboxContractTest, AStaleJobWritesNothingAtAll) {
  // The stamp has to be taken before the bump: the bump is what makes it belong to an older
  // generation.
  const GenerationStamp job = LocalDataGeneration::instance().currentStamp();
  auto ticket = LocalDataGeneration::instance().bump();
  // The change of generation is settled before the writes are tried, so the stale stamp is what
  // refuses them. The last write of this test goes through with a current stamp.
  LocalDataGeneration::instance().settle(ticket);
  // The refusal is checked at three entrances: the guard itself, a repository save, and a direct
  // enqueue that passes by the repository.
  EXPECT_THROW(engine_->assertCanWrite("notes", job), LocalDataChangedException);
  EXPECT_THROW(await(notes_->save(note("late"), job)), LocalDataChangedException);
  EXPECT_THROW(await(engine_->enqueueUpsert("notes", "late", NotesRepository::wire(note("late")), {}, job)),
               LocalDataChangedException);
  EXPECT_TRUE(outbox().empty());
  EXPECT_FALSE(await(notes_->find("late")));
  // A job of the current generation writes.
  await(notes_->save(note("now"), LocalDataGeneration::instance().currentStamp()));
  EXPECT_EQ(outbox().size(), 2u);
}

// Secure storage that runs a step of the test when a secret is first asked for.
class SteppingSecrets : public InMemorySecureStorage {
 public:
  // Empty by default, in which case reads go straight to the in-memory storage.
  std::function<QCoro::Task<>()> onFirstRead;
  QCoro::Task<std::optional<QString>> read(QString key) override {
    // The exchange empties the member before the step is awaited, so the step runs once and a read
    // made during it cannot start it again. The local variable keeps the function and its captures
    // alive while the coroutine is suspended.
    if (auto step = std::exchange(onFirstRead, {})) co_await step();
    co_return co_await InMemorySecureStorage::read(key);
  }
};

TEST_F(OutboxContractTest, AWriteWhileTheLocalDataIsWipedIsRefusedNotLost) {
  // The clock is not advanced after this save, so the change is still queued when the wipe begins.
  save(note("old", "Unsent"));
  const QString support = dir_.filePath(QStringLiteral("support"));
  ASSERT_TRUE(QDir().mkpath(support));
  TempPreferences prefs;
  SteppingSecrets secrets;
  Quarantine quarantine(secrets);
  // The quarantine asks for its key once the unsent changes were gathered and
  // before the tables are cleared: a write comes in right then.
  bool tried = false;
  std::exception_ptr refusal;
  // The exception is caught and kept here rather than thrown on, since it would otherwise travel
  // out through the secret's read and upset the wipe itself.
  secrets.onFirstRead = [&]() -> QCoro::Task<> {
    tried = true;
    try {
      co_await notes_->save(note("during", "Written mid-wipe"));
    } catch (...) {
      refusal = std::current_exception();
    }
  };
  // The context holds plain pointers to the database, the preferences and the quarantine, so these
  // must outlive the wipe. Awaiting it within this scope sees to that.
  LocalDataWipeContext context;
  context.database = db_.get();
  context.prefs = &prefs.prefs();
  context.quarantine = &quarantine;
  context.supportFolder = [support] { return support; };
  context.stopSync = [this]() -> QCoro::Task<> { co_await engine_->dispose(); };
  const LocalDataWipeSummary summary =
      await(wipeLocalClinicData(context, owner_.clinicId, QStringLiteral("another-clinic")));

  // Checked first, because an empty refusal would also be the result if the step had never run.
  ASSERT_TRUE(tried);
  ASSERT_TRUE(refusal) << "a write went through while the wipe ran, and the wipe cleared it";
  EXPECT_THROW(std::rethrow_exception(refusal), LocalDataChangedException);
  // The save queued two rows, the note and its audit entry, yet one change is counted and one line
  // is kept: the note's.
  EXPECT_EQ(summary.unsentKept, 1);
  const QStringList kept = await(quarantine.readLines(support, owner_.clinicId, Quarantine::kOutboxFile));
  ASSERT_EQ(kept.size(), 1);
  EXPECT_TRUE(kept[0].contains("\"row_id\":\"old\""));
  // Once the wipe is over, writes go again.
  save(note("after"));
  EXPECT_TRUE(await(notes_->find("after")));
}

TEST_F(OutboxContractTest, AFailedQueueWriteTakesTheLocalRowBackWithIt) {
  // The local row and its outbox row commit together: when the queue write
  // fails, the local change is not left behind unqueued.
  Json payload = NotesRepository::wire(note("n1"));
  // The insert succeeds and the next statement fails on a missing table. The note can therefore be
  // absent afterwards only if the insert was rolled back.
  const auto bad = [](Connection& c) {
    TestNoteRow row;
    row.id = QStringLiteral("n1");
    row.clinicId = QStringLiteral("c");
    row.title = QStringLiteral("t");
    c.insertOrUpdate(row);
    c.execute(QStringLiteral("INSERT INTO no_such_table VALUES (1)"));
  };
  EXPECT_ANY_THROW(await(engine_->enqueueUpsert("notes", "n1", payload, bad)));
  EXPECT_FALSE(await(notes_->find("n1")));
  EXPECT_TRUE(outbox().empty());
}

TEST_F(OutboxContractTest, ManyRowsQueueInOneBatchWithInterleavedAuditEntries) {
  std::vector<QueuedUpsert> rows;
  std::vector<TestNoteRow> locals;
  for (int i = 0; i < 3; ++i) {
    locals.push_back(note(QStringLiteral("m%1").arg(i)));
    rows.push_back({NotesRepository::wire(locals.back()), locals.back().id});
  }
  // The flag in the payload turns the audited operation into a delete, as checked for m2 below,
  // although the row is queued through the same upsert call.
  rows[2].json["deleted"] = true;
  bool called = false;
  // With no rows to queue, the local write is not called either, so a caller cannot rely on it
  // running for an empty list.
  await(engine_->enqueueUpserts("notes", {}, [&](Connection&) { called = true; }));
  EXPECT_FALSE(called);
  EXPECT_TRUE(outbox().empty());

  await(engine_->enqueueUpserts("notes", rows, [locals](Connection& c) {
    for (const auto& row : locals) c.insertOrUpdate(row);
  }));
  const auto queued = outbox();
  QStringList order;
  for (const auto& row : queued) order.append(row.remoteTable);
  EXPECT_EQ(order, (QStringList{"notes", "audit_log", "notes", "audit_log", "notes", "audit_log"}));
  const auto audit =
      onStore(*db_, [](Connection& c) { return c.selectRows<AuditLogsTable>(QStringLiteral("WHERE row_id = 'm2'")); });
  ASSERT_EQ(audit.size(), 1u);
  EXPECT_EQ(audit[0].operation, "delete");
  EXPECT_EQ(engine_->snapshot().pending, 3);

  // Bookkeeping tables are queued without entries of their own.
  await(engine_->enqueueUpserts("alerts", {{Json{{"id", "al1"}}, "al1"}}, {}));
  // Six rows from before plus the alert alone. An audit entry for it would make eight.
  EXPECT_EQ(outbox().size(), 7u);
  EXPECT_EQ(engine_->snapshot().pending, 3);
}

// One change over several tables (a household and its members, say) is
// queued in one transaction: all of it, or, when a local write fails, none.
TEST_F(OutboxContractTest, RowsOfSeveralTablesQueueTogetherOrNotAtAll) {
  const TestNoteRow local = note("x1", "Moved in");
  // A row may name its own table as the third member. The first one does not, and so falls under
  // the "notes" given to the call.
  std::vector<QueuedUpsert> rows{{NotesRepository::wire(local), local.id},
                                 {Json{{"id", "s1"}, {"a", 1}}, "s1", "clinic_settings"},
                                 {Json{{"id", "al1"}}, "al1", "alerts"}};
  const LocalWrite failing = [local](Connection& c) {
    c.insertOrUpdate(local);
    c.execute(QStringLiteral("INSERT INTO no_such_table VALUES (1)"));
  };
  EXPECT_ANY_THROW(await(engine_->enqueueUpserts("notes", rows, failing)));
  EXPECT_TRUE(outbox().empty());
  EXPECT_FALSE(await(notes_->find("x1")));

  await(engine_->enqueueUpserts("notes", rows, [local](Connection& c) { c.insertOrUpdate(local); }));
  QStringList order;
  // Audit rows are listed without their id, which the test cannot know beforehand.
  for (const auto& row : outbox())
    order.append(row.remoteTable == u"audit_log" ? row.remoteTable : row.remoteTable + u'/' + row.rowId);
  // Each row under its own table; the bookkeeping table without an entry.
  EXPECT_EQ(order, (QStringList{"notes/x1", "audit_log", "clinic_settings/s1", "audit_log", "alerts/al1"}));
  const auto audit = onStore(*db_, [](Connection& c) {
    return c.selectRows<AuditLogsTable>(QStringLiteral("WHERE entity_table = 'clinic_settings'"));
  });
  ASSERT_EQ(audit.size(), 1u);
  EXPECT_EQ(audit[0].rowId, "s1");
  EXPECT_TRUE(await(engine_->hasPending("clinic_settings", "s1")));
  EXPECT_TRUE(await(notes_->find("x1")));
}

TEST_F(OutboxContractTest, QueriesOverQueuedRowsIncludingParkedOnes) {
  save(note("p1"));
  await(engine_->enqueueUpsert("clinic_settings", "s1", Json{{"id", "s1"}, {"a", 1}}));
  onStore(*db_, [](Connection& c) {
    // The payload is valid JSON but an array, not an object. pendingUpserts leaves it out below:
    // three upserts are queued for s1 and two patches come back.
    c.insert(
        OutboxEntriesCompanion::insert("clinic_settings", "s1", "upsert", DateTime::now(), QStringLiteral("[1,2]")));
    c.insert(OutboxEntriesCompanion::insert("clinic_settings", "s1", "upsert", DateTime::now(),
                                            QStringLiteral("{\"b\":2}")));
    // A strongly negative attempts value marks a row as parked. It no longer counts as pending but
    // is still queued, which is the difference between hasPending and hasQueued below.
    c.execute(QStringLiteral("UPDATE outbox_entries SET attempts = -25 WHERE remote_table = 'notes'"));
    c.insert(OutboxEntriesCompanion::insert("audit_log", "x", "upsert", DateTime::now(), QStringLiteral("{}")));
    c.execute(QStringLiteral("UPDATE outbox_entries SET attempts = -30 WHERE row_id = 'x'"));
  });
  EXPECT_FALSE(await(engine_->hasPending("notes", "p1")));
  EXPECT_TRUE(await(engine_->hasQueued("notes", "p1")));
  EXPECT_EQ(await(engine_->parkedChangeCount()), 1);  // the parked audit row is bookkeeping
  EXPECT_EQ(await(engine_->queuedRowIds("notes")), (QSet<QString>{"p1"}));
  const auto patches = await(engine_->pendingUpserts("s1"));
  ASSERT_EQ(patches.size(), 2u);
  EXPECT_EQ(patches[0]["a"], 1);
  EXPECT_EQ(patches[1]["b"], 2);

  await(engine_->enqueueInsert("v1", Json{{"id", "v1"}, {"status", "draft"}}));
  await(engine_->enqueueUpsert("visit_records", "v1", Json{{"id", "v1"}, {"status", "signed"}, {"entry_count", 1}}));
  // A callback that returns no value leaves the row as it was, and the result counts rewritten
  // rows only, hence 0.
  EXPECT_EQ(await(engine_->rewriteQueuedUpserts("v1", [](const Json&) { return std::optional<Json>(); })), 0);
  // Two rows are queued for v1, the draft insert and the signed upsert. Only the signed one is
  // rewritten, its entry_count going from 1 to 4.
  EXPECT_EQ(await(engine_->rewriteQueuedUpserts("v1", [](const Json& p) { return signatureRecounted(p, 4); })), 1);
  const auto visits = onStore(*db_, [](Connection& c) {
    return c.selectRows<OutboxEntriesTable>(QStringLiteral("WHERE remote_table = 'visit_records' ORDER BY id"));
  });
  ASSERT_EQ(visits.size(), 2u);
  EXPECT_EQ(visits[0].operation, "insert");
  EXPECT_TRUE(visits[1].payload->contains("\"entry_count\":4"));
}

TEST_F(OutboxContractTest, AWriteAfterTheEngineStoppedIsQueuedButStartsNoPush) {
  await(engine_->dispose());
  save(note("s1"));
  EXPECT_EQ(outbox().size(), 2u);
  // Ten times the 500 ms gather, so a push that was still scheduled would have shown by now.
  advance(std::chrono::seconds(5));
  EXPECT_EQ(standIn_->requestCount("/rest/v1/notes"), 0);
}

TEST_F(OutboxContractTest, AnExportNoteReachesTheOutboxOnce) {
  await(engine_->recordAuditNote(owner_.clinicId, "clinic_data", owner_.clinicId, owner_.userId));
  const auto queued = outbox();
  // The note is itself an audit entry, so it is queued alone, without a second entry about it.
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0].remoteTable, "audit_log");
  EXPECT_TRUE(queued[0].payload->contains("\"operation\":\"export\""));
  const auto audit = onStore(*db_, [](Connection& c) { return c.selectRows<AuditLogsTable>(); });
  ASSERT_EQ(audit.size(), 1u);
  EXPECT_EQ(audit[0].entityTable, "clinic_data");
}

}  // namespace
}  // namespace qiv::test
