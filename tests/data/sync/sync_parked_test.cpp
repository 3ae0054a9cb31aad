// Changes that do not reach the server: which are listed, which may be
// discarded, a discard that puts the server's copy back (or leaves
// everything as it was when it cannot), and parked changes sent again.

#include "sync_fixture.h"

#include "core/utils/sync_date.h"
#include "data/local/tables/outbox_entries_table.h"
#include "data/sync/outbox_problems.h"
#include "support/store_unit.h"

#include <QTest>

namespace qiv::test {
namespace {

const QString kRefusal42501 = QStringLiteral("RestApiException(message: denied, code: 42501, details: , hint: )");
const QString kRefusal23505 = QStringLiteral("RestApiException(message: dup, code: 23505, details: , hint: )");

class SyncParkedTest : public SyncFixture {
 protected:
  // Sets attempts and last_error of every queued row of the note.
  void mark(const QString& rowId, qint64 attempts, const std::optional<QString>& lastError) {
    onStore(*db_, [rowId, attempts, lastError](Connection& c) {
      // Matches on row_id alone, so several queued changes of one record would all be marked
      // alike; a test that needs just one of them marked updates by id instead. Without lastError
      // the column is overwritten too, which clears an earlier error.
      c.execute(QStringLiteral("UPDATE outbox_entries SET attempts = ?, last_error = ? WHERE row_id = ?"),
                {attempts, lastError ? SqlValue(*lastError) : SqlValue(), rowId});
    });
  }
  // Gives the first match in the order of outbox(), so it names a single change only while the
  // record has one queued.
  qint64 outboxIdOf(const QString& rowId) {
    for (const auto& r : outbox())
      if (r.rowId == rowId) return r.id;
    return -1;
  }
  std::optional<TestNoteRow> local(const QString& id) { return await(notes_->find(id)); }
};

TEST(ParkedRules, StatesAndWhoMayBeDiscarded) {
  struct Case {
    qint64 attempts;
    std::optional<QString> lastError;
    std::optional<QString> state;
    bool discard;
  };
  // The sign of attempts decides first: -25 is parked, -3 held, 4 retrying, and these three may be
  // discarded. At 0 the error text decides: a 42501 refusal is held and discardable, 23505 and an
  // expired login are held but must stay, and a timeout or no error is no problem at all.
  const std::vector<Case> cases = {
      {-25, std::nullopt, QStringLiteral("parked"), true},
      {-3, std::nullopt, QStringLiteral("held"), true},
      {4, QStringLiteral("NetworkException: reset"), QStringLiteral("retrying"), true},
      {0, kRefusal42501, QStringLiteral("held"), true},
      {0, kRefusal23505, QStringLiteral("held"), false},
      {0, QStringLiteral("AuthApiException(message: JWT expired)"), QStringLiteral("held"), false},
      {0, QStringLiteral("TimeoutException: sync_pull"), std::nullopt, false},
      {0, std::nullopt, std::nullopt, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outboxProblemState(c.attempts, c.lastError), c.state) << c.attempts;
    EXPECT_EQ(canDiscardOutboxRow(c.attempts, c.lastError, QStringLiteral("patients")), c.discard) << c.attempts;
  }
  // The same values as the first case, which may be discarded for patients: the table name alone
  // turns the answer round.
  EXPECT_FALSE(canDiscardOutboxRow(-25, std::nullopt, QStringLiteral("audit_log")));
}

TEST_F(SyncParkedTest, ProblemsAreListedNewestFirstWithoutBookkeeping) {
  // Two-digit padding gives n00 to n24, so the note saved last is n24.
  for (int i = 0; i < 25; ++i) save(note(QStringLiteral("n%1").arg(i, 2, 10, QLatin1Char('0'))));
  for (int i = 0; i < 25; ++i) mark(QStringLiteral("n%1").arg(i, 2, 10, QLatin1Char('0')), -25, kRefusal23505);
  mark(QStringLiteral("n03"), 0, std::nullopt);  // no problem
  onStore(*db_, [](Connection& c) {
    // The audit rows are parked as well, so their absence from the list below comes from their
    // table and not from a harmless state.
    c.execute(QStringLiteral("UPDATE outbox_entries SET attempts = -25 WHERE remote_table = 'audit_log'"));
  });
  const auto all = await(engine_->outboxProblems(100));
  // 25 notes were marked and n03 was cleared again, which leaves 24.
  EXPECT_EQ(all.size(), 24u);
  for (const auto& p : all) EXPECT_EQ(p.remoteTable, QStringLiteral("notes"));
  EXPECT_EQ(all.front().rowId, QStringLiteral("n24"));
  EXPECT_EQ(all.front().state, QStringLiteral("parked"));
  // Called without a limit, the list stops at 20 of the 24.
  EXPECT_EQ(await(engine_->outboxProblems()).size(), 20u);
  // Zero means no rows, not no limit.
  EXPECT_TRUE(await(engine_->outboxProblems(0)).empty());
}

TEST_F(SyncParkedTest, ADiscardPutsTheServersCopyBackAndRemovesOnlyLaterChanges) {
  await(engine_->start());
  settle();
  save(note(QStringLiteral("a"), QStringLiteral("Server title")));
  await(engine_->push());
  settle();
  // The rest of the test needs a copy on the server to go back to, so it stops here if the push
  // did not land.
  ASSERT_TRUE(standIn_->row(QStringLiteral("notes"), QStringLiteral("a")));
  await(engine_->dispose());  // nothing leaves while the test queues
  settle();

  save(note(QStringLiteral("a"), QStringLiteral("Earlier edit")));
  save(note(QStringLiteral("a"), QStringLiteral("Refused edit")));
  save(note(QStringLiteral("a"), QStringLiteral("Later edit")));
  std::vector<qint64> ids;
  for (const auto& r : outbox())
    if (r.rowId == u"a") ids.push_back(r.id);
  // Three edits give three rows, oldest first; the indexes below rely on that order: ids[0] is the
  // earlier edit, ids[1] the refused one, ids[2] the later one.
  ASSERT_EQ(ids.size(), 3u);
  onStore(*db_, [id = ids[1]](Connection& c) {
    c.execute(QStringLiteral("UPDATE outbox_entries SET attempts = -25, last_error = 'x' WHERE id = ?"), {id});
  });
  await(engine_->start());
  await(engine_->dispose());  // stopped: unreachable, nothing changed
  EXPECT_EQ(await(engine_->discardOutboxRow(ids[1])), OutboxDiscard::unreachable);

  // Started with the push held off, so the queued rows stay while we look.
  engine_ = makeEngine();
  // The repository was built around the engine that has just been replaced, so it is built anew on
  // the current one.
  notes_ = std::make_unique<NotesRepository>(*db_, *engine_);
  StandInFault hold;
  hold.path = QStringLiteral("/rest/v1/notes");
  // Only POST is held off; the discard reads the server's copy with GET and must still get
  // through.
  hold.method = "POST";
  hold.times = -1;
  // An expired login says nothing against the change itself, so the waiting rows do not become
  // refused ones, and ids[0] still answers notRefused below.
  hold.status = 401;
  hold.body = Json{{"code", "PGRST301"}, {"message", "JWT expired"}};
  standIn_->addFault(hold);
  await(engine_->start());
  settle();
  EXPECT_EQ(await(engine_->discardOutboxRow(ids[0])), OutboxDiscard::notRefused);
  EXPECT_EQ(await(engine_->discardOutboxRow(999999)), OutboxDiscard::gone);

  EXPECT_EQ(await(engine_->discardOutboxRow(ids[1])), OutboxDiscard::discarded);
  std::vector<qint64> left;
  for (const auto& r : outbox())
    if (r.rowId == u"a") left.push_back(r.id);
  // ids[2] went together with ids[1], since it was made on top of the refused edit; ids[0] came
  // before it and is kept.
  EXPECT_EQ(left, std::vector<qint64>{ids[0]}) << "the earlier change stays queued";
  // The earlier change still protects the row, so the server's copy waits for it.
  standIn_->clearFaults();
  onStore(*db_, [id = ids[0]](Connection& c) { c.deleteWhere<OutboxEntriesTable>(QStringLiteral("id = ?"), {id}); });
  EXPECT_EQ(await(engine_->discardOutboxRow(ids[0])), OutboxDiscard::gone);
}

TEST_F(SyncParkedTest, ADiscardThatCannotRestoreTheServersCopyRemovesNothing) {
  save(note(QStringLiteral("b"), QStringLiteral("Refused")));
  mark(QStringLiteral("b"), -25, kRefusal23505);
  StandInFault down;
  down.path = QStringLiteral("/rest/v1/notes");
  down.method = "GET";
  down.times = -1;
  down.action = StandInFault::Action::drop;
  standIn_->addFault(down);
  // The fault is in place before the start, so no read of notes succeeds at any point up to the
  // discard.
  await(engine_->start());
  settle();
  const qint64 id = outboxIdOf(QStringLiteral("b"));
  // Counts the whole outbox, so the loss of a row other than the note's own would show too.
  const size_t before = outbox().size();
  EXPECT_EQ(await(engine_->discardOutboxRow(id)), OutboxDiscard::unreachable);
  EXPECT_EQ(outbox().size(), before);

  // A handler that cannot apply the copy: the queued write stays.
  standIn_->clearFaults();
  // Takes the place of the fixture's handler for notes. The server can be reached again, so the
  // answer moves from unreachable to notRestored.
  engine_->registerHandler(std::make_shared<FunctionSyncHandler>(
      QStringLiteral("notes"), [](Connection&, const Json&) { throw std::runtime_error("constraint failed"); }));
  EXPECT_EQ(await(engine_->discardOutboxRow(id)), OutboxDiscard::notRestored);
  EXPECT_EQ(outbox().size(), before);
  // The same id shows that the row was left in place, not removed and queued again.
  EXPECT_EQ(outboxIdOf(QStringLiteral("b")), id);

  // A table without a handler on this device; the row has no audit entry, so
  // only a member who may discard others' changes may ask.
  engine_->setMayDiscardOthers([] { return true; });
  onStore(*db_, [](Connection& c) {
    c.execute(
        QStringLiteral("INSERT INTO outbox_entries (remote_table, row_id, operation, payload, created_at, attempts) "
                       "VALUES ('providers', 'p1', 'upsert', '{}', 0, -25)"));
  });
  const qint64 provider = outboxIdOf(QStringLiteral("p1"));
  EXPECT_EQ(await(engine_->discardOutboxRow(provider)), OutboxDiscard::notRestored);
  EXPECT_EQ(outboxIdOf(QStringLiteral("p1")), provider);
}

TEST_F(SyncParkedTest, ADiscardTakesTheQueuedRowsOutAndTheServersCopyInAsOneUnit) {
  save(note(QStringLiteral("e"), QStringLiteral("Refused")));
  mark(QStringLiteral("e"), -25, kRefusal23505);
  await(engine_->start());
  settle();
  // Applying the copy fails after the store stopped taking writes (as when the
  // disk fills up or the app ends right there): nothing may be left half done.
  engine_->registerHandler(
      std::make_shared<FunctionSyncHandler>(QStringLiteral("notes"), [](Connection& c, const Json&) {
        // From here SQLite refuses writes on this connection, so a discard that had already
        // removed the queued row could not repair that by writing it back; a rollback of the
        // shared transaction still can.
        c.execute(QStringLiteral("PRAGMA query_only = 1"));
        throw std::runtime_error("disk full");
      }));
  const qint64 id = outboxIdOf(QStringLiteral("e"));
  // Starts as the outcome the test must not see, so a throw that leaves it unassigned also fails
  // the check on result.
  OutboxDiscard result = OutboxDiscard::discarded;
  EXPECT_NO_THROW(result = await(engine_->discardOutboxRow(id)));
  onStore(*db_, [](Connection& c) { c.execute(QStringLiteral("PRAGMA query_only = 0")); });
  EXPECT_EQ(result, OutboxDiscard::notRestored);
  EXPECT_EQ(outboxIdOf(QStringLiteral("e")), id) << "the local edit is still queued";
  EXPECT_EQ(local(QStringLiteral("e"))->title, QStringLiteral("Refused"));
}

TEST_F(SyncParkedTest, AServersCopyOfAnotherClinicOrWithoutAStampIsNotPutBack) {
  await(engine_->start());
  settle();
  struct Case {
    const char* id;
    Json copy;  // as the server answers the discard's request
  };
  // Each copy breaks one rule only: the first has a stamp but belongs to another clinic, the
  // second is this clinic's but has no updated_at.
  const std::vector<Case> cases = {
      {"foreign", Json{{"id", "foreign"},
                       {"clinic_id", "another-clinic"},
                       {"title", "Theirs"},
                       {"updated_at", "2026-01-01T08:00:00.000Z"},
                       {"deleted", false}}},
      {"unstamped",
       Json{
           {"id", "unstamped"}, {"clinic_id", owner_.clinicId.toStdString()}, {"title", "Server"}, {"deleted", false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    save(note(QString::fromLatin1(c.id), QStringLiteral("Refused")));
    mark(QString::fromLatin1(c.id), -25, kRefusal23505);
    // The discarded edit carries no stamp either, so nothing can date the copy.
    onStore(*db_, [id = QString::fromLatin1(c.id)](Connection& c) {
      // Here c is the connection; the case's id was taken in the capture, where c still meant the
      // case.
      c.execute(QStringLiteral("UPDATE outbox_entries SET payload = '{}' WHERE row_id = ?"), {id});
    });
    StandInFault answer;
    answer.path = QStringLiteral("/rest/v1/notes");
    answer.method = "GET";
    answer.status = 200;
    answer.body = Json::array({c.copy});
    standIn_->addFault(answer);
    const qint64 id = outboxIdOf(QString::fromLatin1(c.id));
    EXPECT_EQ(await(engine_->discardOutboxRow(id)), OutboxDiscard::notRestored);
    EXPECT_EQ(outboxIdOf(QString::fromLatin1(c.id)), id) << "nothing was removed";
    EXPECT_EQ(local(QString::fromLatin1(c.id))->title, QStringLiteral("Refused"));
  }
}

TEST_F(SyncParkedTest, ADiscardOfARecordTheServerLacksRemovesItLocally) {
  await(engine_->start());
  settle();
  StandInFault refuse;
  refuse.path = QStringLiteral("/rest/v1/notes");
  // The push is refused, so the note never reaches the server, while the discard's GET goes
  // through and can learn that there is no such row.
  refuse.method = "POST";
  refuse.times = -1;
  refuse.status = 409;
  refuse.body = Json{{"code", "23505"}, {"message", "dup"}};
  standIn_->addFault(refuse);
  save(note(QStringLiteral("c"), QStringLiteral("Never landed")));
  mark(QStringLiteral("c"), -25, kRefusal23505);
  EXPECT_EQ(await(engine_->discardOutboxRow(outboxIdOf(QStringLiteral("c")))), OutboxDiscard::discarded);
  // With no server copy to put back, the discard drops the local note as well as its queued
  // change.
  EXPECT_FALSE(local(QStringLiteral("c")));
  EXPECT_EQ(outboxIdOf(QStringLiteral("c")), -1);
}

TEST_F(SyncParkedTest, ParkedChangesAreSentAgainOnRequest) {
  await(engine_->start());
  settle();
  EXPECT_EQ(await(engine_->retryParked()), 0);
  // Stopped before the save, so the note cannot be sent before it is marked as parked.
  await(engine_->dispose());
  settle();
  save(note(QStringLiteral("d"), QStringLiteral("Parked")));
  mark(QStringLiteral("d"), -25, kRefusal23505);
  engine_ = makeEngine();
  notes_ = std::make_unique<NotesRepository>(*db_, *engine_);
  await(engine_->start());
  settle();
  // The new engine finds the parked row in the store, and its start alone does not send it, as the
  // next check shows.
  EXPECT_EQ(engine_->snapshot().parked, 1);
  EXPECT_FALSE(standIn_->row(QStringLiteral("notes"), QStringLiteral("d")));
  // From here on mark is a position in the log and hides the fixture's method of that name.
  const int mark = logMark();
  // The result is the number of changes released, and settle then gives their push time to finish.
  EXPECT_EQ(await(engine_->retryParked()), 1);
  settle();
  EXPECT_TRUE(standIn_->row(QStringLiteral("notes"), QStringLiteral("d")));
  EXPECT_EQ(engine_->snapshot().parked, 0);
  EXPECT_EQ(logSince(mark).filter(QStringLiteral("un-parked 1 refused change(s) at the person's request")).size(), 1);
}

}  // namespace
}  // namespace qiv::test
