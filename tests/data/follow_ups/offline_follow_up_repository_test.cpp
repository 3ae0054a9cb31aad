/*
 * Runs the follow-up repository against a local store and a sync engine and checks what ends up in
 * the table and in the outbox. A thin wrapper sits between repository and engine: it records the
 * size of each batch, can run one action just before a batch is written, and passes the calls on.
 * Rows arrive by two routes, engine writes through the repository and pulled pages straight into
 * the engine, and the tests check which side wins when both touch the same id. Staff edits are
 * imitated with plain SQL, so the entities a test still holds are stale on purpose. Emptying the
 * outbox stands for "everything was sent", which changes what a later pull may do.
 */
#include "data/follow_ups/offline_follow_up_repository.h"
#include "data/local/connection.h"
#include "data/sync/sync_contract.h"
#include "support/offline_store_fixture.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

using namespace std::chrono_literals;

// The engine's sync, with the size of every batch the repository queues.
class BatchCountingSync final : public SyncContract {
 public:
  // Keeps a reference only, so the wrapped sync has to outlive every call made through this
  // object.
  explicit BatchCountingSync(SyncContract& inner) : inner_(inner) {}
  void registerHandler(std::shared_ptr<SyncTableHandler> handler) override { inner_.registerHandler(handler); }
  void assertCanWrite(const QString& table, const GenerationStamp& job) const override {
    inner_.assertCanWrite(table, job);
  }
  QCoro::Task<> enqueueUpsert(QString table, QString rowId, Json payload, LocalWrite write,
                              GenerationStamp job) override {
    // Single-row writes are passed on uncounted, so batches shows nothing of them.
    return inner_.enqueueUpsert(std::move(table), std::move(rowId), std::move(payload), std::move(write), job);
  }
  QCoro::Task<> enqueueUpserts(QString table, std::vector<QueuedUpsert> rows, LocalWrite write, bool audited,
                               GenerationStamp job) override {
    // The size is read before rows is moved from below, and it is recorded even if the write then
    // fails.
    batches.push_back(int(rows.size()));
    // What lands between the repository's read and its write, once.
    if (auto between = std::exchange(beforeNextWrite, {})) co_await between();
    // Reached only once the hook has finished, so whatever it stored is already there when the
    // batch is written.
    co_await inner_.enqueueUpserts(std::move(table), std::move(rows), std::move(write), audited, job);
  }
  QCoro::Task<bool> hasPending(QString table, QString rowId) override {
    return inner_.hasPending(std::move(table), std::move(rowId));
  }
  QCoro::Task<> pushNow() override { return inner_.pushNow(); }
  std::vector<int> batches;
  // Taken out with std::exchange before it runs, so it fires for one batch only and tests empty
  // afterwards. The local holding it lives through the await, which a capturing lambda coroutine
  // needs because its captures stay in the closure.
  std::function<QCoro::Task<>()> beforeNextWrite;

 private:
  SyncContract& inner_;
};

class FollowUpRepositoryTest : public OfflineStoreTest {
 protected:
  void SetUp() override {
    openStore();
    // The wrapper goes to the repository alone. pull() talks to engine_ directly and therefore
    // never adds to batches or sets off the hook.
    sync_ = std::make_unique<BatchCountingSync>(*engine_);
    repo_ = std::make_unique<OfflineFollowUpRepository>(*db_, *sync_, session_);
  }
  void TearDown() override {
    // The engine stops first, then the repository is released while the store it was built on is
    // still open.
    stopEngine();
    repo_.reset();
    closeStore();
  }
  // Filters on the id alone, so soft-deleted and finished rows come back too; empty means there is
  // no row at all.
  std::optional<FollowUpRow> stored(const QString& id) {
    return run([id](Connection& c) { return c.selectOne<FollowUpsTable>("WHERE id = ?", {id}); });
  }
  using OfflineStoreTest::queued;
  // Declaring this overload would hide the inherited one that takes a table name, hence the
  // using-declaration above it.
  std::vector<Json> queued() { return queued(QStringLiteral("follow_ups")); }
  void pull(const Json& row) { runTask(engine_->applyPulledPage(QStringLiteral("follow_ups"), {row})); }
  static FollowUp engineFollowUp(const QString& id, const QString& kind = QStringLiteral("recall")) {
    FollowUp f;
    f.id = id;
    f.kind = kind;
    f.patientId = QStringLiteral("p1");
    f.anchorOn = DateTime::local(2031, 5, 20);
    f.rulesVersion = 2;
    // The keys are out of order at both levels, so a test can tell the canonical text from the
    // text that went in.
    f.reason = Json::parse(R"({"b":1,"a":{"d":2,"c":3}})");
    f.createdAt = kStamp;
    f.updatedAt = kStamp;
    return f;
  }
  void insert(const std::vector<FollowUp>& followUps) {
    std::vector<FollowUpWrite> writes;
    // An empty first part means there is no earlier state, which makes the write an insert; an
    // insert names no changed columns.
    for (const FollowUp& f : followUps) writes.push_back({std::nullopt, f, {}});
    runTask(repo_->applyEngineWrites(std::move(writes)));
  }

  // Whole seconds in local time, as the store reads instants back.
  static inline const DateTime kStamp = DateTime::utc(2031, 5, 6, 9, 0).toLocal();
  // Declared before repo_, which was given a reference to it: members are destroyed in reverse
  // order, so the repository goes first.
  std::unique_ptr<BatchCountingSync> sync_;
  std::unique_ptr<OfflineFollowUpRepository> repo_;
};

// The spacing and key order of reason_json are deliberately not canonical, and the creator u9
// marks a row as pulled. There is no note or priority, so a test that needs them adds them.
Json pulledFollowUp(const char* id, const char* updatedAt) {
  return Json{{"id", id},          {"kind", "recall"},          {"patient_id", "p1"},
              {"status", "open"},  {"anchor_on", "2031-05-20"}, {"reason_json", "{\"z\":1, \"a\":2}"},
              {"clinic_id", "c1"}, {"updated_at", updatedAt},   {"created_by", "u9"}};
}

TEST_F(FollowUpRepositoryTest, PulledRowsAreNormalisedAndTheNewerSideWins) {
  pull(pulledFollowUp("f1", "2031-05-06T09:00:00.000Z"));
  auto row = stored(QStringLiteral("f1"));
  ASSERT_TRUE(row);
  EXPECT_EQ(row->reasonJson, u"{\"z\":1, \"a\":2}");  // kept as it came
  EXPECT_EQ(row->createdBy, u"u9");

  struct Case {
    const char* name;
    // Keys laid over the base row. The text "<erase>" removes a key, while nullptr leaves the key
    // in place with a null value; the two mean different things to a pull.
    Json change;
    std::function<void(const FollowUpRow&)> check;
  };
  // The cases share one stored row and build on each other, so their order matters. The stored
  // stamp starts at 09:00:00; 08:59:59 loses, an equal 09:00:00 wins, and each later case moves an
  // hour on so that its stamp cannot be the reason it fails.
  const Case cases[] = {
      {"an older row is ignored",
       {{"updated_at", "2031-05-06T08:59:59.000Z"}, {"note", "older"}},
       [](const FollowUpRow& r) { EXPECT_EQ(r.note, u""); }},
      {"the same stamp replaces",
       {{"updated_at", "2031-05-06T09:00:00.000Z"}, {"note", "same"}},
       [](const FollowUpRow& r) { EXPECT_EQ(r.note, u"same"); }},
      {"status and priority are normalised",
       {{"updated_at", "2031-05-06T10:00:00.000Z"}, {"status", "archived"}, {"priority", 7}},
       [](const FollowUpRow& r) {
         // A status the store does not accept becomes open, and a priority of 7 is brought down to
         // the top of the range, 2.
         EXPECT_EQ(r.status, u"open");
         EXPECT_EQ(r.priority, 2);
       }},
      {"a negative priority is 0 and no status is open",
       {{"updated_at", "2031-05-06T11:00:00.000Z"}, {"status", nullptr}, {"priority", -1}},
       [](const FollowUpRow& r) {
         EXPECT_EQ(r.status, u"open");
         EXPECT_EQ(r.priority, 0);
       }},
      {"without the creator the local one stays",
       {{"updated_at", "2031-05-06T12:00:00.000Z"}, {"created_by", "<erase>"}},
       [](const FollowUpRow& r) { EXPECT_EQ(r.createdBy, u"u9"); }},
      {"a null creator clears it",
       {{"updated_at", "2031-05-06T13:00:00.000Z"}, {"created_by", nullptr}},
       [](const FollowUpRow& r) { EXPECT_EQ(r.createdBy, std::nullopt); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case brings its own updated_at, which replaces the one passed here.
    Json pulled = pulledFollowUp("f1", "");
    for (const auto& [key, value] : c.change.items()) {
      if (value == "<erase>") pulled.erase(key);
      else pulled[key] = value;
    }
    pull(pulled);
    c.check(*stored(QStringLiteral("f1")));
  }
  // A local change still waiting to be sent is never overwritten, not even by a deletion.
  FollowUp mine = repo_->toEntity(*stored(QStringLiteral("f1")));
  FollowUp changed = mine;
  changed.priority = 1;
  // 19:00 UTC, later than the last pulled stamp of 13:00.
  changed.updatedAt = kStamp.add(10h);
  runTask(repo_->applyEngineWrites({{mine, changed, {QStringLiteral("priority")}}}));
  // The priority change still sits in the outbox, so this deletion must be kept out.
  pull(Json{{"id", "f1"}, {"__deleted", true}});
  EXPECT_TRUE(stored(QStringLiteral("f1")));
  clearOutbox();
  // The same deletion again with nothing waiting: now it applies, and the row itself is removed,
  // not just flagged.
  pull(Json{{"id", "f1"}, {"__deleted", true}});
  EXPECT_FALSE(stored(QStringLiteral("f1")));
}

TEST_F(FollowUpRepositoryTest, EngineInsertsAreStoredCanonicallyOnceAndTravelWithoutTheirCreator) {
  insert({engineFollowUp(QStringLiteral("c1:recall:p1"))});
  const auto row = stored(QStringLiteral("c1:recall:p1"));
  ASSERT_TRUE(row);
  // Keys are sorted at every level and the spaces are gone, so equal reasons give equal text.
  EXPECT_EQ(row->reasonJson, u"{\"a\":{\"c\":3,\"d\":2},\"b\":1}");
  // engineFollowUp sets neither clinic nor creator; both are filled in on the way to the store.
  EXPECT_EQ(row->clinicId, u"c1");
  EXPECT_EQ(row->createdBy, session_.userId);
  const auto sent = queued();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_FALSE(sent[0].contains("created_by"));
  // Only updates name their columns; an insert is sent without such a list.
  EXPECT_FALSE(sent[0].contains("changed_columns"));
  // The local date 2031-05-20 keeps its calendar day and is not shifted by the time zone offset,
  // as an instant would be.
  EXPECT_EQ(sent[0]["anchor_on"], "2031-05-20T00:00:00.000Z");  // a day as the wire carries days
  EXPECT_EQ(sent[0]["reason_json"], "{\"a\":{\"c\":3,\"d\":2},\"b\":1}");
  EXPECT_EQ(queued(QStringLiteral("audit_log")).size(), 0u);  // engine writes are not audited

  // An insert of an id that has a row in any state is dropped, payload and all.
  run([](Connection& c) { c.execute("UPDATE follow_ups SET deleted = 1, status = 'done'"); });
  FollowUp again = engineFollowUp(QStringLiteral("c1:recall:p1"));
  again.note = QStringLiteral("second");
  insert({again});
  EXPECT_EQ(stored(QStringLiteral("c1:recall:p1"))->note, u"");
  // Still the one entry from the first insert: a dropped insert must not be sent either.
  EXPECT_EQ(queued().size(), 1u);
}

// A pull stores a row of an id the engine is about to insert after the engine
// read the ids and before its write commits: the pulled row stands, the
// engine's insert of that id is dropped, and the rest of the batch is stored.
TEST_F(FollowUpRepositoryTest, ARowPulledBetweenTheReadAndTheWriteFailsNothing) {
  // Runs after the batch has been handed over, so it still contains c1:recall:p1 when the pulled
  // row of that id is stored.
  sync_->beforeNextWrite = [this]() -> QCoro::Task<> {
    co_await engine_->applyPulledPage(QStringLiteral("follow_ups"),
                                      {pulledFollowUp("c1:recall:p1", "2031-05-06T09:00:00.000Z")});
  };
  FollowUp other = engineFollowUp(QStringLiteral("c1:recall:p2"));
  other.patientId = QStringLiteral("p2");
  insert({engineFollowUp(QStringLiteral("c1:recall:p1")), other});
  EXPECT_FALSE(sync_->beforeNextWrite) << "the pull ran between the read and the write";
  ASSERT_TRUE(stored(QStringLiteral("c1:recall:p1")));
  EXPECT_EQ(stored(QStringLiteral("c1:recall:p1"))->createdBy, u"u9") << "the pulled row stands";
  ASSERT_TRUE(stored(QStringLiteral("c1:recall:p2")));
  const auto sent = queued();
  ASSERT_EQ(sent.size(), 1u) << "only the id nobody else stored travels";
  EXPECT_EQ(sent[0]["id"], "c1:recall:p2");
}

TEST_F(FollowUpRepositoryTest, EngineChangesKeepStaffEditsAndSkipFinishedRows) {
  // The ids double as names for the state each row is put into below.
  const QStringList ids = {"open", "closed", "deleted", "newer"};
  std::vector<FollowUp> first;
  for (const QString& id : ids) first.push_back(engineFollowUp(id));
  insert(first);
  // Staff, meanwhile: an assignee and a note, a close, a removal, a newer rules version.
  run([](Connection& c) {
    // Plain SQL goes around the repository, so the entities in first know nothing of these edits.
    c.execute("UPDATE follow_ups SET assignee_id = 'm7', note = 'call after 5' WHERE id = 'open'");
    c.execute("UPDATE follow_ups SET status = 'closed' WHERE id = 'closed'");
    c.execute("UPDATE follow_ups SET deleted = 1 WHERE id = 'deleted'");
    c.execute("UPDATE follow_ups SET rules_version = 3 WHERE id = 'newer'");
  });
  // Drops the four inserts, leaving only what the engine changes queue.
  clearOutbox();
  std::vector<FollowUpWrite> writes;
  for (const FollowUp& before : first) {
    FollowUp after = before;
    after.status = QStringLiteral("done");
    after.closedAt = kStamp.add(1h);
    after.closedReason = QStringLiteral("booked");
    // The note differs from before but is not among the named columns, so it must not reach the
    // row.
    after.note = QStringLiteral("engine must not write this");
    after.updatedAt = kStamp.add(1h);
    writes.push_back({before, after, {"status", "closed_at", "closed_reason"}});
  }
  runTask(repo_->applyEngineWrites(std::move(writes)));

  const auto open = stored(QStringLiteral("open"));
  EXPECT_EQ(open->status, u"done");
  EXPECT_EQ(open->closedReason, u"booked");
  EXPECT_EQ(open->assigneeId, u"m7");
  EXPECT_EQ(open->note, u"call after 5");
  // The stamp moves with the write although it is not listed as a changed column.
  EXPECT_EQ(open->updatedAt, kStamp.add(1h));
  // Three reasons to skip a write: the row is finished, it is deleted, or its rules version 3 is
  // above the 2 the engine worked with.
  EXPECT_EQ(stored(QStringLiteral("closed"))->closedReason, std::nullopt);
  EXPECT_EQ(stored(QStringLiteral("deleted"))->status, u"open");
  EXPECT_EQ(stored(QStringLiteral("newer"))->status, u"open");
  const auto sent = queued();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["id"], "open");
  // Sorted, whatever order the caller used. The rest of the payload comes from the stored row, so
  // the assignee set by staff travels with it.
  EXPECT_EQ(sent[0]["changed_columns"], Json::parse(R"(["closed_at","closed_reason","status"])"));
  EXPECT_EQ(sent[0]["assignee_id"], "m7");
}

TEST_F(FollowUpRepositoryTest, ManyWritesGoInChunksAndTheEngineReadsEveryKnownId) {
  std::vector<FollowUp> many;
  // Numbers are padded to four digits, so 7 gives f0007.
  for (int i = 0; i < 1201; ++i) many.push_back(engineFollowUp(QStringLiteral("f%1").arg(i, 4, 10, QLatin1Char('0'))));
  insert(many);
  // 1201 rows fill two chunks of 500 and leave 201, which covers the last, partly filled chunk.
  EXPECT_EQ(sync_->batches, (std::vector<int>{500, 500, 201}));
  EXPECT_EQ(outboxCount(), 1201);
  EXPECT_EQ(run([](Connection& c) { return c.scalar("SELECT COUNT(*) FROM follow_ups").toInteger(); }), 1201);

  run([](Connection& c) {
    c.execute("UPDATE follow_ups SET status = 'done' WHERE id = 'f0001'");
    c.execute("UPDATE follow_ups SET deleted = 1 WHERE id = 'f0002'");
    c.execute("UPDATE follow_ups SET kind = 'manual' WHERE id = 'f0003'");
  });
  QSet<QString> wanted;
  for (int i = 0; i < 1201; ++i) wanted.insert(QStringLiteral("f%1").arg(i, 4, 10, QLatin1Char('0')));
  wanted.insert(QStringLiteral("never-stored"));
  const QSet<QString> automatic = {"treatment", "recall", "missed", "post_op", "visits_unclosed"};
  const QList<FollowUp> read = runTask(repo_->getForEngine(wanted, automatic));
  // An id asked for is returned whatever its state, so the done, deleted and manual rows count. A
  // row that is both open and asked for comes once, and never-stored adds nothing.
  EXPECT_EQ(read.size(), 1201);
  const QList<FollowUp> openOnly = runTask(repo_->getForEngine({}, automatic));
  // With no ids asked for, only open rows of the automatic kinds are left: 1201 less the done, the
  // deleted and the manual one.
  EXPECT_EQ(openOnly.size(), 1198);
}

}  // namespace
}  // namespace qiv::test
