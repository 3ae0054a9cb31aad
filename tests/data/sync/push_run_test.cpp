// Pushes against the stand-in as the sync meets the world: refused rows,
// passing faults, expired sessions, dropped connections, held and parked rows.

#include "sync_fixture.h"

#include "core/utils/app_logger.h"
#include "data/local/connection.h"
#include "data/local/tables/outbox_entries_table.h"
#include "domain/wrapup/signed_lines.h"
#include "l10n/app_localizations.h"
#include "presentation/features/sync_status/sync_status_texts.h"
#include "support/test_store_key.h"
#include "support/test_time.h"

#include <QFile>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

namespace qiv::test {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

class PushRunTest : public SyncFixture {
 protected:
  void saveNotes(int count, const QString& prefix = QStringLiteral("n")) {
    std::vector<QueuedUpsert> rows;
    std::vector<TestNoteRow> locals;
    for (int i = 1; i <= count; ++i) {
      TestNoteRow row = note(prefix + QString::number(i), QStringLiteral("Note %1").arg(i));
      row.updatedAt = DateTime::now();
      rows.push_back({NotesRepository::wire(row), row.id});
      locals.push_back(row);
    }
    await(engine_->enqueueUpserts("notes", rows, [locals](Connection& c) {
      for (const auto& row : locals) c.insertOrUpdate(row);
    }));
  }
  // Fires the push gather and waits for the push.
  void gather() { advance(milliseconds(500)); }
  std::optional<OutboxEntry> queued(const QString& rowId) {
    for (const auto& row : outbox())
      if (row.remoteTable == u"notes" && row.rowId == rowId) return row;
    return std::nullopt;
  }
  void setAttempts(const QString& rowId, qint64 attempts) {
    await(db_->run([rowId, attempts](Connection& c) {
      c.execute("UPDATE outbox_entries SET attempts = ? WHERE remote_table = 'notes' AND row_id = ?",
                {attempts, rowId});
    }));
  }
  void replaceEngine() {
    notes_.reset();
    engine_ = makeEngine();
    notes_ = std::make_unique<NotesRepository>(*db_, *engine_);
  }
  static StandInFault refusal(const QString& rowId, const QString& code, const QString& message,
                              const QString& details = {}) {
    StandInFault fault;
    fault.path = QStringLiteral("/rest/v1/notes");
    fault.method = "POST";
    fault.rowId = rowId;
    fault.times = -1;
    fault.status = 400;
    fault.body = Json{{"code", code}, {"message", message}, {"details", details}, {"hint", nullptr}};
    return fault;
  }
};

TEST_F(PushRunTest, ABatchRefusedForOneRowFallsBackRowByRowAndKeepsRowDataOutOfTheLog) {
  saveNotes(5);
  standIn_->addFault(
      refusal("n3", "23514", "new row violates check constraint", "Failing row contains (n3, Note 3, patient secret)"));
  QSignalSpy spy(&engine_->status(), &SyncStatus::changed);
  const int mark = logMark();
  gather();

  EXPECT_EQ(serverRows("notes"), 4);
  EXPECT_FALSE(standIn_->row("notes", "n3"));
  EXPECT_EQ(standIn_->requestCount("/rest/v1/notes"), 6);  // the batch, then five rows alone
  EXPECT_EQ(serverRows("audit_log"), 5);
  const auto left = outbox();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].rowId, "n3");
  EXPECT_EQ(left[0].attempts, -1);
  ASSERT_TRUE(left[0].lastError);
  EXPECT_TRUE(
      left[0].lastError->startsWith("RestApiException(message: new row violates check constraint, code: 23514"));
  EXPECT_TRUE(left[0].lastError->contains("patient secret"));  // kept in the encrypted store only

  const QStringList log = logSince(mark);
  EXPECT_TRUE(log.filter("bulk upsert of 5 notes rows refused (23514 · new row violates check constraint) — retrying 5 "
                         "row by row")
                  .size() == 1)
      << log.join('\n').toStdString();
  EXPECT_EQ(log.filter("push refused by server (upsert notes id=n3)").size(), 1);
  EXPECT_TRUE(log.filter("patient secret").isEmpty()) << log.join('\n').toStdString();

  EXPECT_EQ(engine_->snapshot().held, 1);
  EXPECT_EQ(engine_->snapshot().heldCause, HeldCause::valueRefused);
  EXPECT_EQ(engine_->snapshot().pending, 1);
  // Progress counted persons' rows only, and reached its total.
  int maxTotal = 0;
  for (const auto& args : spy) maxTotal = std::max(maxTotal, args[0].value<SyncSnapshot>().uploadTotal);
  EXPECT_EQ(maxTotal, 5);

  // Refused again and again, the row counts down and parks at the 25th refusal.
  setAttempts("n3", -24);
  const int parkMark = logMark();
  await(engine_->push());
  EXPECT_EQ(queued("n3")->attempts, -25);
  EXPECT_EQ(logSince(parkMark).filter("payload permanently refused by the server").size(), 1);
  await(engine_->syncNow());
  settle();
  EXPECT_EQ(engine_->snapshot().parked, 1);
  EXPECT_EQ(engine_->snapshot().pending, 0);
  EXPECT_FALSE(await(engine_->hasPending("notes", "n3")));
  EXPECT_TRUE(await(engine_->hasQueued("notes", "n3")));
  // A parked row is no longer sent.
  const int before = standIn_->requestCount("/rest/v1/notes");
  await(engine_->push());
  EXPECT_EQ(standIn_->requestCount("/rest/v1/notes"), before);
}

TEST_F(PushRunTest, PlainFailuresCountUpAndParkAfter25) {
  saveNotes(1);
  standIn_->addFault(refusal("n1", "XX001", "data corrupted"));
  await(engine_->push());
  EXPECT_EQ(queued("n1")->attempts, 1);
  setAttempts("n1", 24);
  const int mark = logMark();
  await(engine_->push());
  EXPECT_EQ(queued("n1")->attempts, -25);
  const QStringList log = logSince(mark);
  EXPECT_EQ(log.filter("push rejected (upsert notes id=n1, attempt 25/25)").size(), 1) << log.join('\n').toStdString();
  EXPECT_EQ(log.filter("after 25 failed attempts").size(), 1);
  // Once a row counts down, its plain failures count down too.
  setAttempts("n1", -3);
  await(engine_->push());
  EXPECT_EQ(queued("n1")->attempts, -4);
}

TEST_F(PushRunTest, PassingFaultsBackOffAndRetryUntilTheRowsLand) {
  saveNotes(3);
  StandInFault busy;
  busy.path = QStringLiteral("/rest/v1/notes");
  busy.times = 2;
  busy.status = 503;
  busy.body = Json{{"message", "Service Unavailable"}};
  standIn_->addFault(busy);
  gather();

  SyncSnapshot s = engine_->snapshot();
  EXPECT_EQ(s.phase, SyncPhase::error);
  EXPECT_EQ(s.errorKind, SyncErrorKind::server);
  EXPECT_EQ(s.lastError, QStringLiteral("503 · Service Unavailable"));
  EXPECT_EQ(engine_->failures(), 1);
  ASSERT_TRUE(engine_->retryAt());
  const Micros wait = engine_->retryAt()->difference(timers_->now());
  EXPECT_GE(wait, seconds(4));
  EXPECT_LE(wait, seconds(6));
  EXPECT_EQ(queued("n1")->lastError, QStringLiteral("503 · Service Unavailable"));
  EXPECT_EQ(queued("n1")->attempts, 0);

  // A push gather during the backoff only waits for the timer.
  save(note("late"));
  gather();
  EXPECT_EQ(standIn_->requestCount("/rest/v1/notes"), 1);

  // The second try fails too and waits longer (10 s, with jitter).
  advance(seconds(6));
  EXPECT_EQ(engine_->failures(), 2);
  EXPECT_EQ(standIn_->requestCount("/rest/v1/notes"), 2);
  const Micros second = engine_->retryAt()->difference(*engine_->snapshot().lastErrorAt);
  EXPECT_GE(second, seconds(8));
  EXPECT_LE(second, seconds(12));

  advance(seconds(12));
  EXPECT_EQ(serverRows("notes"), 4);
  EXPECT_TRUE(outbox().empty());
  s = engine_->snapshot();
  EXPECT_EQ(s.phase, SyncPhase::idle);
  EXPECT_EQ(s.errorKind, SyncErrorKind::none);
  EXPECT_TRUE(s.lastSyncedAt);  // after a failure the next pass is a full one
  EXPECT_EQ(engine_->failures(), 0);
}

TEST_F(PushRunTest, ADueSessionIsRefreshedBeforeThePush) {
  // A token that expires within the refresh margin is renewed before it is sent.
  standIn_->setAccessTokenLifetime(30);
  await(client_->auth().signInWithPassword(owner_.email, owner_.password));
  const int refreshes = standIn_->refreshCount();
  saveNotes(2);
  gather();
  EXPECT_GT(standIn_->refreshCount(), refreshes);
  EXPECT_EQ(serverRows("notes"), 2);
  EXPECT_TRUE(outbox().empty());
}

TEST_F(PushRunTest, ARefusedSessionHoldsTheRowsAndCyclePushesWaitLongerEachTime) {
  saveNotes(2);
  StandInFault expired;
  expired.path = QStringLiteral("/rest/v1/");
  expired.times = -1;
  expired.status = 401;
  expired.body = Json{{"code", "PGRST301"}, {"message", "JWT expired"}};
  standIn_->addFault(expired);
  const int mark = logMark();
  gather();
  // Held together: no row-by-row replay, no count toward parking.
  EXPECT_EQ(standIn_->requestCount("/rest/v1/notes"), 1);
  for (const auto& row : outbox()) {
    EXPECT_EQ(row.attempts, 0);
    EXPECT_EQ(refusalCodeOf(row.lastError), QStringLiteral("PGRST301"));
  }
  EXPECT_EQ(engine_->snapshot().held, 2);
  EXPECT_EQ(engine_->snapshot().heldCause, HeldCause::refused);
  EXPECT_EQ(engine_->heldPushBackoffState().count(), 1);
  const QStringList log = logSince(mark);
  EXPECT_EQ(log.filter("held together, not replayed row by row").size(), 2);  // the notes and their entries
  EXPECT_EQ(log.filter("every row sent was refused for a clinic-level reason — next push in 1 min").size(), 1);

  // While the wait lasts, cycle pushes send nothing; pushes outside the cycle still go.
  const auto sent = [this] {
    int n = 0;  // writes only: the cycle's pull reads the same tables
    for (const QString& r : standIn_->requestLog())
      n += r.startsWith(QStringLiteral("POST /rest/v1/notes")) ||
           r.startsWith(QStringLiteral("POST /rest/v1/audit_log"));
    return n;
  };
  const int before = sent();
  await(engine_->syncNow());
  settle();
  EXPECT_EQ(sent(), before);
  await(engine_->push());
  EXPECT_GT(sent(), before);
  EXPECT_EQ(engine_->heldPushBackoffState().count(), 1);  // and do not move the backoff

  // Once the session is good again, the next cycle after the wait lands everything.
  standIn_->clearFaults();
  advance(seconds(61));
  await(engine_->syncNow());
  settle();
  EXPECT_EQ(serverRows("notes"), 2);
  EXPECT_TRUE(outbox().empty());
  EXPECT_EQ(engine_->snapshot().held, 0);
  EXPECT_EQ(engine_->snapshot().heldCause, HeldCause::none);
  EXPECT_EQ(engine_->heldPushBackoffState().count(), 0);
}

TEST_F(PushRunTest, AConnectionLostMidPushLosesNothingAndDuplicatesNothing) {
  // Long enough for a batch of 200 to be answered on a slow build, short
  // enough that the silent batch gives up within the test.
  hooks_.requestTimeout = safetyNet(milliseconds(400));
  notes_.reset();
  engine_ = makeEngine();
  notes_ = std::make_unique<NotesRepository>(*db_, *engine_);
  saveNotes(250);       // batches of 200 and 50, and the same for their audit entries
  StandInFault silent;  // the second batch never gets an answer
  silent.path = QStringLiteral("/rest/v1/notes");
  silent.skip = 1;
  silent.action = StandInFault::Action::noReply;
  standIn_->addFault(silent);
  StandInFault drop;  // and the first try of the audit entries loses its connection
  drop.path = QStringLiteral("/rest/v1/audit_log");
  drop.action = StandInFault::Action::drop;
  standIn_->addFault(drop);
  gather();
  // The first batch landed and left the outbox; the rest waits with the failure noted.
  EXPECT_EQ(serverRows("notes"), 200);
  EXPECT_EQ(engine_->snapshot().phase, SyncPhase::offline);
  EXPECT_EQ(engine_->snapshot().errorKind, SyncErrorKind::network);
  int notesLeft = 0;
  for (const auto& row : outbox()) {
    if (row.remoteTable != u"notes") continue;
    ++notesLeft;
    EXPECT_TRUE(row.lastError && !row.lastError->isEmpty());
    EXPECT_EQ(row.attempts, 0);
  }
  EXPECT_EQ(notesLeft, 50);

  advance(seconds(6));
  // A loaded machine can outlast the client's patience with a healthy batch
  // too, which costs more cycles; what counts is that every row lands once.
  for (int cycle = 0; cycle < 5 && !outbox().empty(); ++cycle) advance(seconds(61));
  EXPECT_EQ(serverRows("notes"), 250);
  EXPECT_EQ(serverRows("audit_log"), 250);
  EXPECT_TRUE(outbox().empty());
}

TEST_F(PushRunTest, AnAnswerLostAfterTheServerWroteIsSentAgainWithoutDuplicates) {
  // The server writes the audit entries at once and holds its answer until the
  // test lets it go: the client gives up first, whatever the machine's speed.
  hooks_.requestTimeout = safetyNet(milliseconds(400));
  notes_.reset();
  engine_ = makeEngine();
  notes_ = std::make_unique<NotesRepository>(*db_, *engine_);
  saveNotes(3);
  StandInFault late;
  late.path = QStringLiteral("/rest/v1/audit_log");
  late.action = StandInFault::Action::applyThenHold;
  standIn_->addFault(late);
  gather();
  ASSERT_TRUE(waitUntil([&] { return engine_->snapshot().errorKind == SyncErrorKind::network; }))
      << "the client gave up waiting";
  EXPECT_EQ(serverRows("audit_log"), 3);  // but the server had written
  EXPECT_EQ(standIn_->heldCount(), 1);
  standIn_->releaseHeld();  // the late answer reaches a connection already left
  settleEvents();
  advance(seconds(6));
  EXPECT_TRUE(outbox().empty());
  EXPECT_EQ(serverRows("audit_log"), 3);
  EXPECT_EQ(serverRows("notes"), 3);
}

TEST_F(PushRunTest, ARowOutsideTheClinicIsRefusedAloneWhileItsNeighboursLand) {
  const auto other = standIn_->seedClinic("Other", "o@clinic.test", "other-pass-1");
  saveNotes(3);
  TestNoteRow foreign = note("foreign");
  foreign.clinicId = other.clinicId;
  foreign.updatedAt = DateTime::now();
  await(engine_->enqueueUpserts("notes", {{NotesRepository::wire(foreign), foreign.id}}, {}, false));
  gather();
  EXPECT_EQ(serverRows("notes"), 3);
  auto row = queued("foreign");
  ASSERT_TRUE(row);
  // Refused for its scope while other rows of its table landed: it counts down.
  EXPECT_EQ(row->attempts, -1);
  EXPECT_EQ(refusalCodeOf(row->lastError), QStringLiteral("42501"));
  EXPECT_EQ(engine_->snapshot().held, 1);
  EXPECT_EQ(engine_->snapshot().heldCause, HeldCause::rightWithdrawn);

  // Alone in the next push nothing of its table lands, so its count stays.
  await(engine_->push());
  EXPECT_EQ(queued("foreign")->attempts, -1);
}

TEST_F(PushRunTest, RowsOfATableTheServerLacksWaitUntouched) {
  standIn_->setTableMissing("notes");
  saveNotes(2);
  const int mark = logMark();
  gather();
  EXPECT_EQ(engine_->snapshot().pullRefused.value("notes"), QStringLiteral("PGRST205"));
  EXPECT_EQ(logSince(mark).filter("the server has no notes (PGRST205): its changes wait on this device").size(), 1);
  for (const auto& row : outbox()) {
    EXPECT_EQ(row.attempts, 0);
    if (row.remoteTable == u"notes") {
      EXPECT_FALSE(row.lastError);
    }
  }
  EXPECT_EQ(serverRows("audit_log"), 2);  // other tables still go
  const int asked = standIn_->requestCount("/rest/v1/notes");
  await(engine_->push());
  EXPECT_EQ(standIn_->requestCount("/rest/v1/notes"), asked);
}

// The owner who also treats patients: visit records are the chart's, and
// their signatures the visit-sign right's.
void grantCharting(BackendStandIn& standIn, const BackendStandIn::Account& owner) {
  Json member = *standIn.row(QStringLiteral("clinic_members"), owner.memberId);
  member["capabilities"] = Json{{"clinicalChartWrite", true}, {"visitSign", true}};
  standIn.putRow(QStringLiteral("clinic_members"), member);
}

TEST_F(PushRunTest, ASignedVisitRecordFollowsTheEntriesQueuedBeforeItInTheSameSync) {
  grantCharting(*standIn_, owner_);
  const QString clinic = owner_.clinicId;
  const auto child = [&](const QString& id) {
    return Json{{"id", id}, {"clinic_id", clinic}, {"record_id", "R"}, {"updated_at", "2026-01-01T00:00:00Z"}};
  };
  await(engine_->enqueueUpsert("clinical_entries", "e1", child("e1")));
  await(engine_->enqueueUpsert("visit_notes", "v1", child("v1")));
  // The signing names the lines it signs, as the server will hold them (their author its caller).
  const auto held = [&](const QString& id) {
    Json line = child(id);
    line["created_by"] = owner_.userId;
    return line;
  };
  WrapupAnswers answers;
  answers.shownLines = signedLinesOf({held("v1")}, {held("e1")});
  await(engine_->enqueueUpsert("visit_records", "R",
                               Json{{"id", "R"},
                                    {"clinic_id", clinic},
                                    {"status", "signed"},
                                    {"entry_count", 2},
                                    {"answers_json", answers.encode()},
                                    {"updated_at", "2026-01-01T00:00:00Z"}}));
  // What a signed record takes after its signature: an addendum.
  Json addendum = child("e2");
  addendum["addendum_of"] = "R";
  await(engine_->enqueueUpsert("clinical_entries", "e2", addendum));
  gather();
  EXPECT_TRUE(outbox().empty());
  // The entry and the note went first (the server takes no note of a signed
  // record); the signing and the addendum queued after it in a later pass.
  const QStringList log =
      standIn_->requestLog().filter(QRegularExpression("^POST /rest/v1/(clinical_entries|visit_records|visit_notes)"));
  ASSERT_EQ(log.size(), 4) << log.join(u'\n').toStdString();
  EXPECT_FALSE(log[0].startsWith("POST /rest/v1/visit_records"));
  EXPECT_FALSE(log[1].startsWith("POST /rest/v1/visit_records"));
  EXPECT_TRUE(log[2].startsWith("POST /rest/v1/visit_records"));
  EXPECT_TRUE(log[3].startsWith("POST /rest/v1/clinical_entries"));
  EXPECT_TRUE(standIn_->row("visit_records", "R"));
  EXPECT_TRUE(standIn_->row("visit_notes", "v1"));
  EXPECT_TRUE(standIn_->row("clinical_entries", "e2"));
}

TEST_F(PushRunTest, AnAuditEntryOfAnotherMemberWaitsForThatMember) {
  hooks_.userId = [] { return std::optional<QString>(QStringLiteral("someone-else")); };
  replaceEngine();
  saveNotes(2);
  hooks_.userId = [this] { return std::optional<QString>(owner_.userId); };
  replaceEngine();
  await(engine_->syncNow());
  EXPECT_EQ(serverRows("notes"), 2);
  EXPECT_EQ(standIn_->requestCount("/rest/v1/audit_log"), 0);
  const auto left = outbox();
  ASSERT_EQ(left.size(), 2u);
  for (const auto& row : left) EXPECT_EQ(row.remoteTable, "audit_log");
  EXPECT_EQ(engine_->snapshot().pending, 0);  // bookkeeping only
}

// Another member's audit entries lie between this member's: they stay queued,
// and the entries on either side of them go out together.
TEST_F(PushRunTest, EntriesWaitingForTheirAuthorAmongOthersStayQueuedWhileTheOthersGoInFullBatches) {
  saveNotes(300, "a");
  hooks_.userId = [] { return std::optional<QString>(QStringLiteral("someone-else")); };
  replaceEngine();
  saveNotes(300, "b");
  hooks_.userId = [this] { return std::optional<QString>(owner_.userId); };
  replaceEngine();
  saveNotes(300, "c");
  await(engine_->push());

  EXPECT_EQ(serverRows("notes"), 900);
  // 200 of a, then a's last 100 with c's first 100, then c's last 200.
  EXPECT_EQ(standIn_->requestCount("/rest/v1/audit_log"), 3);
  std::map<std::string, int> landedBy, leftBy;
  for (const Json& entry : standIn_->rows("audit_log")) ++landedBy[entry.value("user_id", "")];
  for (const auto& row : outbox())
    ++leftBy[row.remoteTable.toStdString() + " of " +
             decodePayloadObject(row.payload).value_or(Json::object()).value("user_id", "")];
  EXPECT_EQ(landedBy, (std::map<std::string, int>{{owner_.userId.toStdString(), 600}}));
  EXPECT_EQ(leftBy, (std::map<std::string, int>{{"audit_log of someone-else", 300}}));
}

TEST_F(PushRunTest, AFailingAuditEntryNeverRefusesTheChangeButIsCountedForSupport) {
  await(db_->run([](Connection& c) { c.execute("DROP TABLE audit_log"); }));
  const int mark = logMark();
  save(note("kept"));
  save(note("kept too"));
  const auto queued = outbox();
  ASSERT_EQ(queued.size(), 2u);
  EXPECT_EQ(queued[0].remoteTable, "notes");
  EXPECT_TRUE(await(notes_->find("kept")));
  const QStringList warnings = logSince(mark).filter("audit entry not written").filter(QString::fromUtf8("⚠️"));
  EXPECT_EQ(warnings.size(), 2) << logSince(mark).join('\n').toStdString();
  EXPECT_EQ(engine_->snapshot().auditSkipped, 2);
  // The count is a fact of this process, not of one run of the engine.
  await(engine_->dispose());
  EXPECT_EQ(engine_->snapshot().auditSkipped, 2);
}

TEST_F(PushRunTest, APayloadRewrittenWhileItsRowIsInFlightIsSentAgain) {
  grantCharting(*standIn_, owner_);
  std::vector<QueuedUpsert> visits;
  for (const char* id : {"v1", "v2"})
    visits.push_back({Json{{"id", id},
                           {"clinic_id", owner_.clinicId},
                           {"status", "signed"},
                           {"entry_count", 1},
                           {"updated_at", "2024-01-01T00:00:00Z"}},
                      id});
  await(engine_->enqueueUpserts("visit_records", visits, {}, false));
  // The server takes its time over the batch; meanwhile v1 is recounted.
  StandInFault slow;
  slow.path = QStringLiteral("/rest/v1/visit_records");
  slow.method = "POST";
  slow.action = StandInFault::Action::delay;
  slow.delayMs = 400;
  standIn_->addFault(slow);
  auto pushing = engine_->push();
  ASSERT_TRUE(waitUntil([this] { return standIn_->requestCount("/rest/v1/visit_records") == 1; }));
  EXPECT_EQ(await(engine_->rewriteQueuedUpserts("v1", [](const Json& p) { return signatureRecounted(p, 4); })), 1);
  await(std::move(pushing));

  // What was sent landed; the rewrite waits for the next push instead of vanishing with it.
  EXPECT_EQ(standIn_->row("visit_records", "v1")->value("entry_count", 0), 1);
  const auto left = outbox();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].rowId, "v1");
  EXPECT_TRUE(left[0].payload->contains("\"entry_count\":4"));
  await(engine_->push());
  EXPECT_EQ(standIn_->row("visit_records", "v1")->value("entry_count", 0), 4);
  EXPECT_TRUE(outbox().empty());
}

TEST_F(PushRunTest, RowsRefusedOnTheirOwnWithinTheHourAreHeldTogetherInsteadOfSentAlone) {
  const auto other = standIn_->seedClinic("Other", "o@clinic.test", "other-pass-1");
  std::vector<QueuedUpsert> foreign;
  for (const char* id : {"f1", "f2"}) {
    TestNoteRow row = note(id);
    row.clinicId = other.clinicId;
    foreign.push_back({NotesRepository::wire(row), row.id});
  }
  await(engine_->enqueueUpserts("notes", foreign, {}, false));
  await(engine_->push());
  EXPECT_EQ(standIn_->requestCount("/rest/v1/notes"), 3);  // the batch, then each row alone
  EXPECT_EQ(engine_->heldProof().length(), 2);

  saveNotes(1);
  const int mark = logMark();
  await(engine_->push());
  // One batch; the proven rows are held with it and only the new row goes alone.
  EXPECT_EQ(standIn_->requestCount("/rest/v1/notes"), 5);
  EXPECT_EQ(serverRows("notes"), 1);
  EXPECT_EQ(logSince(mark).filter("push refused by server (bulk upsert of 3 notes rows)").size(), 0);
  EXPECT_EQ(logSince(mark).filter("push refused by server (bulk upsert of 2 notes rows): held together").size(), 1);
  EXPECT_EQ(logSince(mark).filter("retrying 1 row by row").size(), 1);
  for (const char* id : {"f1", "f2"}) {
    EXPECT_EQ(queued(id)->attempts, 0);
    EXPECT_EQ(refusalCodeOf(queued(id)->lastError), QStringLiteral("42501"));
  }
  EXPECT_GE(engine_->requestCount().writes, 5);
}

TEST_F(PushRunTest, AStopAfterBatchesLandedLosesNothingAndTheNextStartSendsOnlyWhatWasNotConfirmed) {
  saveNotes(600);     // three batches of notes, then three of their audit entries
  StandInFault slow;  // the third batch is held while the first two have landed
  slow.path = QStringLiteral("/rest/v1/notes");
  slow.method = "POST";
  slow.skip = 2;
  slow.action = StandInFault::Action::delay;
  slow.delayMs = 500;
  standIn_->addFault(slow);
  auto pushing = engine_->push();
  ASSERT_TRUE(waitUntil([this] { return standIn_->requestCount("/rest/v1/notes") == 3; }));

  // The device stops here: the store on disk is what the next start finds.
  await(db_->run([](Connection&) {}));  // nothing of the push half written
  const QString path = dir_.filePath(QStringLiteral("local.db"));
  QSet<QString> onServer;
  for (const Json& row : standIn_->rows("notes")) onServer.insert(QString::fromStdString(row["id"].get<std::string>()));
  for (const char* suffix : {"", "-wal"}) {
    QFile::remove(path + suffix + QStringLiteral(".stopped"));
    ASSERT_TRUE(QFile::copy(path + suffix, path + suffix + QStringLiteral(".stopped")));
  }
  await(std::move(pushing));
  await(engine_->dispose());
  notes_.reset();
  engine_.reset();
  await(db_->close());
  for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(path + suffix);
  for (const char* suffix : {"", "-wal"})
    ASSERT_TRUE(QFile::rename(path + suffix + QStringLiteral(".stopped"), path + suffix));
  db_ = std::make_unique<Database>(
      [path]() -> QCoro::Task<ConnectionSetup> {
        co_return ConnectionSetup{path, testStoreKey()};
      },
      syncTestSchema());
  replaceEngine();

  // Every note the server did not have yet is still queued; the landed ones
  // that were not confirmed are queued too, and go again.
  QSet<QString> queued;
  int audits = 0;
  for (const auto& row : outbox()) {
    if (row.remoteTable == u"notes") queued.insert(row.rowId);
    else ++audits;
  }
  QStringList lost;
  for (int i = 1; i <= 600; ++i) {
    const QString id = QStringLiteral("n%1").arg(i);
    if (!onServer.contains(id) && !queued.contains(id)) lost.append(id);
  }
  EXPECT_EQ(lost, QStringList());
  EXPECT_EQ(audits, 600);
  const int notesBefore = standIn_->requestCount("/rest/v1/notes");
  await(engine_->push());
  EXPECT_EQ(standIn_->requestCount("/rest/v1/notes") - notesBefore, (int(queued.size()) + 199) / 200);
  EXPECT_TRUE(outbox().empty());
  EXPECT_EQ(serverRows("notes"), 600);
  EXPECT_EQ(serverRows("audit_log"), 600);
}

TEST_F(PushRunTest, AConfirmationThatFailsIsLoggedAndReportedAndTheNextPushSendsExactlyItsRows) {
  saveNotes(600);  // six batches: the notes, then their audit entries; the first five are confirmed together
  // The store refuses to let the first note go, so that confirmation fails whole.
  await(db_->run([](Connection& c) {
    c.executeScript(
        "CREATE TEMP TRIGGER refuse_confirming BEFORE DELETE ON outbox_entries WHEN old.row_id = 'n1' "
        "BEGIN SELECT RAISE(ABORT, 'confirmation refused'); END");
  }));
  StandInFault last;  // the sixth batch waits until that confirmation has ended
  last.path = QStringLiteral("/rest/v1/audit_log");
  last.method = "POST";
  last.skip = 2;
  last.action = StandInFault::Action::hold;
  standIn_->addFault(last);
  const int mark = logMark();
  auto pushing = engine_->push();
  const bool logged = waitUntil([&] { return !logSince(mark).filter("landed rows not confirmed").isEmpty(); });
  ASSERT_TRUE(waitUntil([this] { return standIn_->heldCount() == 1; }));
  standIn_->releaseHeld();
  EXPECT_TRUE(logged);
  // The later batch is confirmed; the push still reports the failure, as any store failure of a push.
  EXPECT_THROW(await(std::move(pushing)), SqliteException);
  const QStringList log = logSince(mark).filter("landed rows not confirmed");
  ASSERT_EQ(log.size(), 1);
  EXPECT_TRUE(log[0].contains("1000 landed rows not confirmed (SqliteException(19): confirmation refused)"))
      << log[0].toStdString();

  // Exactly the rows of the failed confirmation are still queued, and only they go again.
  int notes = 0, audits = 0;
  for (const auto& row : outbox()) ++(row.remoteTable == u"notes" ? notes : audits);
  EXPECT_EQ(notes, 600);
  EXPECT_EQ(audits, 400);
  await(db_->run([](Connection& c) { c.executeScript("DROP TRIGGER refuse_confirming"); }));
  const int notesBefore = standIn_->requestCount("/rest/v1/notes");
  const int auditsBefore = standIn_->requestCount("/rest/v1/audit_log");
  await(engine_->push());
  EXPECT_EQ(standIn_->requestCount("/rest/v1/notes") - notesBefore, 3);
  EXPECT_EQ(standIn_->requestCount("/rest/v1/audit_log") - auditsBefore, 2);
  EXPECT_TRUE(outbox().empty());
  EXPECT_EQ(serverRows("notes"), 600);
  EXPECT_EQ(serverRows("audit_log"), 600);
}

TEST_F(PushRunTest, RowsQueuedWhileAPushRunsWaitForTheNextAndLanesKeepTheirOrder) {
  saveNotes(250);
  // A support request queued last goes first; audit entries go after every note.
  await(engine_->enqueueUpserts("support_tickets",
                                {{Json{{"id", "t1"},
                                       {"clinic_id", owner_.clinicId},
                                       {"subject", "Printer"},
                                       {"updated_at", "2024-01-01T00:00:00Z"}},
                                  "t1"}},
                                {}, false));
  StandInFault slow;
  slow.path = QStringLiteral("/rest/v1/notes");
  slow.method = "POST";
  slow.action = StandInFault::Action::delay;
  slow.delayMs = 300;
  standIn_->addFault(slow);
  auto pushing = engine_->push();
  ASSERT_TRUE(waitUntil([this] { return standIn_->requestCount("/rest/v1/notes") == 1; }));
  saveNotes(3, QStringLiteral("late"));
  await(std::move(pushing));

  const QStringList log = standIn_->requestLog().filter(QRegularExpression("^POST /rest/v1/"));
  ASSERT_GE(log.size(), 5);
  EXPECT_TRUE(log[0].startsWith("POST /rest/v1/support_tickets")) << log[0].toStdString();
  int lastNote = -1, firstAudit = -1;
  for (int i = 0; i < log.size(); ++i) {
    if (log[i].startsWith("POST /rest/v1/notes")) lastNote = i;
    if (firstAudit < 0 && log[i].startsWith("POST /rest/v1/audit_log")) firstAudit = i;
  }
  EXPECT_LT(lastNote, firstAudit);
  EXPECT_EQ(serverRows("notes"), 250);
  EXPECT_EQ(serverRows("audit_log"), 250);
  // The late notes and their audit entries were queued after the push read
  // the outbox: they wait, untouched, and the next push sends them.
  const auto left = outbox();
  ASSERT_EQ(left.size(), 6u);
  for (const auto& row : left) EXPECT_TRUE(row.remoteTable == u"audit_log" || row.rowId.startsWith(u"late"));
  await(engine_->push());
  EXPECT_TRUE(outbox().empty());
  EXPECT_EQ(serverRows("notes"), 253);
  EXPECT_EQ(serverRows("support_tickets"), 1);
}

// The outbox is read a page at a time (OutboxStore::kPushPage rows, 500):
// 1,130 notes and their 1,130 audit entries span three pages of each lane,
// whose edges fall inside batches of 200.
TEST_F(PushRunTest, BatchesAreTheSameWhenTheirRowsSpanTheOutboxsPages) {
  saveNotes(1130);
  await(engine_->enqueueUpserts("support_tickets",
                                {{Json{{"id", "t1"},
                                       {"clinic_id", owner_.clinicId},
                                       {"subject", "Printer"},
                                       {"updated_at", "2024-01-01T00:00:00Z"}},
                                  "t1"}},
                                {}, false));
  await(engine_->push());

  QStringList sent;
  for (const QString& line : standIn_->requestLog().filter(QRegularExpression("^POST /rest/v1/")))
    sent.append(line.section(u'/', 3).section(u'?', 0, 0));
  QStringList expected{"support_tickets"};
  for (int i = 0; i < 6; ++i) expected.append("notes");  // 5 x 200 + 130, not cut at 499 or 999
  for (int i = 0; i < 6; ++i) expected.append("audit_log");
  EXPECT_EQ(sent, expected);
  EXPECT_EQ(serverRows("notes"), 1130);
  EXPECT_EQ(serverRows("audit_log"), 1130);
  EXPECT_EQ(serverRows("support_tickets"), 1);
  EXPECT_TRUE(outbox().empty());
}

TEST_F(PushRunTest, ABatchThatReachesTheRowsReadWaitsForTheNextPage) {
  saveNotes(750);
  // The database thread is kept busy from the moment the push asked its first
  // question: the second page (rows 500 on) cannot be read until it is freed.
  QSemaphore busy;
  auto pushing = engine_->push();
  auto holding = db_->run([&busy](Connection&) { busy.acquire(); });
  // Notes 1..200 and 201..400 go; the third batch reaches row 500 and waits.
  ASSERT_TRUE(waitUntil([this] { return standIn_->requestCount("/rest/v1/notes") == 2; }));
  busy.release();
  await(std::move(holding));
  await(std::move(pushing));
  // 200 + 200 + 200 + 150, not cut at the page's edge (200 + 200 + 100 + 200 + 50).
  EXPECT_EQ(standIn_->requestCount("/rest/v1/notes"), 4);
  EXPECT_EQ(serverRows("notes"), 750);
  EXPECT_TRUE(outbox().empty());
}

// The push reads the outbox's pages, and deletes the rows that landed, with a
// large page cache, and leaves the cache as it found it however it ends.
TEST_F(PushRunTest, APushRunsWithALargePageCacheAndSetsItBackWhenItLandsOrFails) {
  const auto cacheSize = [](Connection& c) { return c.scalar("PRAGMA cache_size").toInteger(); };
  const qint64 before = await(db_->run(cacheSize));
  saveNotes(750);
  // The database thread is held once the push asked its first question; the
  // third batch waits for the second page, and the cache is read after that page.
  QSemaphore busy;
  auto pushing = engine_->push();
  auto holding = db_->run([&busy](Connection&) { busy.acquire(); });
  ASSERT_TRUE(waitUntil([this] { return standIn_->requestCount("/rest/v1/notes") == 2; }));
  auto during = db_->run(cacheSize);
  busy.release();
  await(std::move(holding));
  EXPECT_EQ(await(std::move(during)), -Connection::kLargeCacheKiB);
  await(std::move(pushing));
  EXPECT_TRUE(outbox().empty());
  EXPECT_EQ(await(db_->run(cacheSize)), before);

  saveNotes(3, "f");
  StandInFault unavailable;
  unavailable.path = QStringLiteral("/rest/v1/notes");
  unavailable.status = 503;
  unavailable.body = Json{{"message", "Service Unavailable"}};
  standIn_->addFault(unavailable);
  EXPECT_ANY_THROW(await(engine_->push()));
  EXPECT_EQ(outbox().size(), 6u);
  EXPECT_EQ(await(db_->run(cacheSize)), before);
}

TEST_F(PushRunTest, ABatchRefusedWholeAcrossAPageEdgeIsHeldWholeAndGoesAgainAsOneRequest) {
  saveNotes(1130);
  // The third batch, notes 401..600, crosses the first page's edge at 500.
  StandInFault refused;
  refused.path = QStringLiteral("/rest/v1/notes");
  refused.method = "POST";
  refused.skip = 2;
  refused.status = 400;
  refused.body = Json{{"code", "PGRST204"}, {"message", "Could not find the column"}};
  standIn_->addFault(refused);
  await(engine_->push());

  EXPECT_EQ(standIn_->requestCount("/rest/v1/notes"), 6);
  EXPECT_EQ(serverRows("notes"), 930);
  EXPECT_EQ(serverRows("audit_log"), 1130);
  QStringList held;
  for (const auto& row : outbox()) {
    held.append(row.rowId);
    EXPECT_EQ(row.attempts, 0);
    EXPECT_EQ(refusalCodeOf(row.lastError), QStringLiteral("PGRST204"));
  }
  QStringList expected;
  for (int i = 401; i <= 600; ++i) expected.append(QStringLiteral("n%1").arg(i));
  EXPECT_EQ(held, expected);

  await(engine_->push());
  EXPECT_EQ(standIn_->requestCount("/rest/v1/notes"), 7);
  EXPECT_EQ(serverRows("notes"), 1130);
  EXPECT_TRUE(outbox().empty());
}

// What held rows are told as: a 403 (a gateway's or the service's refusal of
// the caller, with no code of its own) as a right withdrawn, as a refusal for
// the row's scope is; rows held for different causes in the general words,
// which claim neither cause for all of them; rows held for one value cause in
// that cause's words.
struct HeldCauseCase {
  const char* name;
  std::vector<StandInFault> faults;
  int held;
  HeldCause cause;
};
void PrintTo(const HeldCauseCase& c, std::ostream* os) { *os << c.name; }

StandInFault forbidden() {
  StandInFault fault;
  fault.path = QStringLiteral("/rest/v1/notes");
  fault.method = "POST";
  fault.times = -1;
  fault.status = 403;
  fault.body = Json{{"message", "permission denied"}};
  return fault;
}

StandInFault refusedRow(const char* rowId, const char* code) {
  StandInFault fault;
  fault.path = QStringLiteral("/rest/v1/notes");
  fault.method = "POST";
  fault.rowId = QString::fromLatin1(rowId);
  fault.times = -1;
  fault.status = 400;
  fault.body = Json{{"code", code}, {"message", "refused"}, {"details", nullptr}, {"hint", nullptr}};
  return fault;
}

class PushHeldCauseTest : public PushRunTest, public ::testing::WithParamInterface<HeldCauseCase> {};

TEST_P(PushHeldCauseTest, HeldRowsAreToldByWhatHeldThem) {
  const HeldCauseCase& c = GetParam();
  for (const StandInFault& fault : c.faults) standIn_->addFault(fault);
  saveNotes(3);
  gather();
  EXPECT_EQ(engine_->snapshot().held, c.held);
  EXPECT_EQ(engine_->snapshot().heldCause, c.cause);
  const AppLocalizations& en = lookupAppLocalizations(QLocale(QLocale::English));
  const QString words = syncHeldExplanation(en, engine_->snapshot().heldCause);
  EXPECT_EQ(words.contains(QStringLiteral("may no longer make them")), c.cause == HeldCause::rightWithdrawn)
      << words.toStdString();
  EXPECT_EQ(words.contains(QStringLiteral("a value in them")), c.cause == HeldCause::valueRefused)
      << words.toStdString();
  if (c.cause == HeldCause::refused) EXPECT_EQ(words, en.syncExplainHeld());
}

INSTANTIATE_TEST_SUITE_P(
    EveryCause, PushHeldCauseTest,
    ::testing::Values(HeldCauseCase{"AForbiddenAnswer", {forbidden()}, 3, HeldCause::rightWithdrawn},
                      HeldCauseCase{"ARowOutOfScopeAndAValueRefused",
                                    {refusedRow("n1", "42501"), refusedRow("n2", "23514")},
                                    2,
                                    HeldCause::refused},
                      HeldCauseCase{"AValueRefusedAndARowRefusedOtherwise",
                                    {refusedRow("n1", "23514"), refusedRow("n3", "P0001")},
                                    2,
                                    HeldCause::refused},
                      HeldCauseCase{"TwoValuesRefused",
                                    {refusedRow("n1", "23514"), refusedRow("n3", "23502")},
                                    2,
                                    HeldCause::valueRefused}),
    [](const ::testing::TestParamInfo<HeldCauseCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qiv::test
