// Staff's changes of follow-ups through the repository: each writes only its
// own columns (and says which), finished rows stay finished, stamps follow
// the last reopening or close, manual follow-ups alone are deleted or made,
// and nobody without the contact right changes anything.

#include "core/utils/value_watch.h"
#include "data/access/permissions.h"
#include "data/follow_ups/offline_follow_up_repository.h"
#include "data/local/connection.h"
#include "data/local/database_errors.h"
#include "data/sync/sync_clock.h"
#include "support/offline_store_fixture.h"
#include "support/qstring_printer.h"
#include "support/store_work_back.h"

#include <gtest/gtest.h>
#include <functional>

namespace qiv::test {
namespace {

using namespace std::chrono_literals;

// Fixture with a repository that acts as user u1 of clinic c1, with the rights of the base
// fixture. Rows are seeded behind the repository's back, so what the outbox holds comes from the
// change under test.
class FollowUpWorklistTest : public OfflineStoreTest {
 protected:
  void SetUp() override {
    openStore();
    repo_ = std::make_unique<OfflineFollowUpRepository>(*db_, *engine_, session_, permissions_.get());
  }
  void TearDown() override {
    // The repository works on the store and the engine, so it is released after the engine stops
    // and before the store closes.
    stopEngine();
    repo_.reset();
    closeStore();
  }
  // A stored follow-up as the engine or another device left it.
  FollowUpRow put(const QString& id, const QString& kind = QStringLiteral("recall"),
                  const QString& status = QStringLiteral("open")) {
    // Assignee, role, note and reason are all filled in, so a change that wrongly writes a column
    // beyond its own shows up as a lost value.
    FollowUp f;
    f.id = id;
    f.kind = kind;
    f.status = status;
    f.patientId = QStringLiteral("p1");
    f.anchorOn = DateTime::local(2031, 5, 20);
    f.rulesVersion = 2;
    f.assigneeId = QStringLiteral("m7");
    f.handlerRole = QStringLiteral("receptionist");
    f.note = QStringLiteral("Call after five");
    f.reason = Json{{"dueOn", "2031-05-20"}};
    f.createdAt = kStamp;
    f.updatedAt = kStamp;
    // A finished row needs a close time, which the list's cut-off goes by; here it is kStamp.
    if (FollowUpStatus::isTerminal(status)) f.closedAt = kStamp;
    const FollowUpRow row = OfflineFollowUpRepository::rowOf(f, QStringLiteral("c1"));
    // Goes through the connection and not the repository, so nothing is queued and an existing row
    // with this id is overwritten.
    run([row](Connection& c) { c.insertOrUpdate(row); });
    return row;
  }
  FollowUpRow stored(const QString& id) {
    // The row must exist, as the result is dereferenced unchecked. Rows marked deleted are found
    // too, which the deletion test relies on.
    return *run([id](Connection& c) { return c.selectOne<FollowUpsTable>("WHERE id = ?", {id}); });
  }
  std::vector<Json> sent() { return queued(QStringLiteral("follow_ups")); }
  // Gives the column names in the order of the payload. A payload without the key gives an empty
  // list, so tests of new rows look for the key itself.
  static QStringList changedOf(const Json& payload) {
    QStringList out;
    for (const Json& c : payload.value("changed_columns", Json::array()))
      out << QString::fromStdString(c.get<std::string>());
    return out;
  }

  // Long past, so that stamps made by the repository during a test come out later than the seeded
  // ones.
  static inline const DateTime kStamp = DateTime::utc(2025, 5, 6, 9, 0).toLocal();
  std::unique_ptr<OfflineFollowUpRepository> repo_;
};

// Runs each change on a freshly seeded row and checks three things: the new values, the columns
// named in the queued payload, and that the rest of the row is untouched.
TEST_F(FollowUpWorklistTest, EachChangeWritesAndNamesOnlyItsColumns) {
  // One change, the columns its payload must name, and a check of the row it leaves.
  struct Case {
    const char* name;
    std::function<void(OfflineFollowUpRepository&)> change;
    QStringList changed;
    std::function<void(const FollowUpRow&)> check;
  };
  // The column lists are alphabetical, as the payload gives them, and the comparison minds the
  // order.
  const Case cases[] = {
      {"finish done with a reason keeps none",
       [](auto& r) { runTask(r.finish("f", "done", QStringLiteral("declined"))); },
       {"closed_at", "closed_reason", "status"},
       [](const FollowUpRow& row) {
         // A reason belongs to a closed follow-up and not to a done one, so the given "declined"
         // is dropped. The column is still named, so the emptied reason is sent as well.
         EXPECT_EQ(row.status, u"done");
         EXPECT_EQ(row.closedReason, std::nullopt);
         EXPECT_TRUE(row.closedAt);
       }},
      {"finish closed keeps its reason",
       [](auto& r) { runTask(r.finish("f", "closed", QStringLiteral("moved_away"))); },
       {"closed_at", "closed_reason", "status"},
       [](const FollowUpRow& row) {
         EXPECT_EQ(row.status, u"closed");
         EXPECT_EQ(row.closedReason, u"moved_away");
       }},
      {"urgent without an assignee keeps hers",
       [](auto& r) { runTask(r.markUrgent("f", std::nullopt)); },
       {"priority"},
       [](const FollowUpRow& row) {
         // No assignee means leave her as she is, not clear her: assignee_id is not named and m7
         // stays. assign() treats a missing person the other way, as the last case shows.
         EXPECT_EQ(row.priority, 2);
         EXPECT_EQ(row.assigneeId, u"m7");
       }},
      {"urgent for a dentist",
       [](auto& r) { runTask(r.markUrgent("f", QStringLiteral("m9"))); },
       {"assignee_id", "priority"},
       [](const FollowUpRow& row) { EXPECT_EQ(row.assigneeId, u"m9"); }},
      {"snooze to a day",
       [](auto& r) { runTask(r.snooze("f", DateTime::local(2031, 6, 10, 15, 30))); },
       {"snoozed_until"},
       [](const FollowUpRow& row) { EXPECT_EQ(row.snoozedUntil, DateTime::local(2031, 6, 10)); }},
      {"claim",
       [](auto& r) { runTask(r.claim("f", false)); },
       {"claimed_at", "claimed_by"},
       [](const FollowUpRow& row) {
         // The claim goes to the session's user, not to the assignee m7.
         EXPECT_EQ(row.claimedBy, u"u1");
         EXPECT_TRUE(row.claimedAt);
       }},
      {"a note of blanks only",
       [](auto& r) { runTask(r.setNote("f", QStringLiteral("   "))); },
       {"note"},
       [](const FollowUpRow& row) { EXPECT_EQ(row.note, u""); }},
      {"a note trimmed",
       [](auto& r) { runTask(r.setNote("f", QStringLiteral("  Wants mornings "))); },
       {"note"},
       [](const FollowUpRow& row) { EXPECT_EQ(row.note, u"Wants mornings"); }},
      {"a person without a role",
       [](auto& r) { runTask(r.assign("f", QStringLiteral("m3"), std::nullopt)); },
       {"assignee_id", "handler_role"},
       [](const FollowUpRow& row) {
         // Person and role are always written together. Giving m3 without a role clears the seeded
         // receptionist, so no stale role stays beside the new person.
         EXPECT_EQ(row.assigneeId, u"m3");
         EXPECT_EQ(row.handlerRole, std::nullopt);
       }},
      {"a role alone",
       [](auto& r) { runTask(r.assign("f", std::nullopt, QStringLiteral("dentist"))); },
       {"assignee_id", "handler_role"},
       [](const FollowUpRow& row) {
         // The reverse: a role alone takes the follow-up away from m7.
         EXPECT_EQ(row.assigneeId, std::nullopt);
         EXPECT_EQ(row.handlerRole, u"dentist");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptied for each case, so the single payload expected below is the one this change queued.
    clearOutbox();
    const FollowUpRow before = put(QStringLiteral("f"));
    c.change(*repo_);
    const FollowUpRow after = stored(QStringLiteral("f"));
    c.check(after);
    const std::vector<Json> payloads = sent();
    ASSERT_EQ(payloads.size(), 1u);
    EXPECT_EQ(changedOf(payloads[0]), c.changed);
    // The payload carries the note even when another column changed: finishing f still sends "Call
    // after five". changed_columns is what tells which values the change meant.
    EXPECT_EQ(payloads[0].value("note", std::string()), after.note.toStdString());
    EXPECT_TRUE(after.updatedAt.isAfter(before.updatedAt));
    // What the change does not name is as it was.
    EXPECT_EQ(after.reasonJson, before.reasonJson);
    EXPECT_EQ(after.anchorOn, before.anchorOn);
    EXPECT_EQ(after.epoch, before.epoch);
    // The note and the status are compared only in the cases that do not name them.
    if (!c.changed.contains("note")) EXPECT_EQ(after.note, before.note);
    if (!c.changed.contains("status")) EXPECT_EQ(after.status, before.status);
  }

  // Nothing to do writes nothing: a finished row finished again, a release of no claim.
  clearOutbox();
  put(QStringLiteral("done"), QStringLiteral("recall"), QStringLiteral("done"));
  // The row is already done, so closing it with a reason changes neither status nor reason; the
  // last check of this test confirms the reason is still empty.
  runTask(repo_->finish("done", "closed", QStringLiteral("declined")));
  runTask(repo_->claim("done", true));
  // An id that is not in the store is passed over without an exception.
  runTask(repo_->reopen("f-missing"));
  put(QStringLiteral("open"));
  // Reopening a row that is open is no new cycle and writes nothing.
  runTask(repo_->reopen("open"));
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(stored("done").closedReason, std::nullopt);
}

// Stamps must keep their order even when the clocks of two devices do not agree, because the later
// of close and reopening tells which state holds.
TEST_F(FollowUpWorklistTest, ClosesAndReopeningsAreStampedAfterEachOther) {
  // Reopened by a device whose clock runs ahead: the close lands after it.
  FollowUpRow row = put(QStringLiteral("f"));
  // Ahead of this device's clock by more than a few seconds of test time could make up, and with a
  // fraction, so the rounding to whole seconds is tested too.
  const DateTime ahead = SyncClock::now().add(5s).add(400ms);
  // Writes the one column and leaves the rest of the row as put() made it.
  run([ahead](Connection& c) {
    FollowUpsCompanion change;
    change.id = QStringLiteral("f");
    change.reopenedAt = ahead;
    c.update(change);
  });
  runTask(repo_->finish("f", "closed", QStringLiteral("cant_reach")));
  row = stored(QStringLiteral("f"));
  ASSERT_TRUE(row.closedAt);
  // The close takes the first whole second after the reopening, not the local time. With the clock
  // at 12:00:00.000 the reopening is at 12:00:05.400, cut to 12:00:05, and the close lands on
  // 12:00:06.
  EXPECT_EQ(row.closedAt, ahead.truncatedToSeconds().add(1s));

  // Reopened: open, no reason, the close kept, stamped after it, a new cycle.
  clearOutbox();
  runTask(repo_->reopen("f"));
  const FollowUpRow open = stored(QStringLiteral("f"));
  EXPECT_EQ(open.status, u"open");
  EXPECT_EQ(open.closedReason, std::nullopt);
  EXPECT_EQ(open.closedAt, row.closedAt);
  // The same rule the other way round: with a close at 12:00:06 the reopening is stamped 12:00:07,
  // although the local clock is still behind both.
  EXPECT_EQ(open.reopenedAt, row.closedAt->add(1s));
  // The reopening starts a new cycle, so the epoch goes up; the assignee stays.
  EXPECT_EQ(open.epoch, 2);
  EXPECT_EQ(open.assigneeId, u"m7");
  ASSERT_EQ(sent().size(), 1u);
  // closed_at is not among the names, since the old close is kept and not rewritten.
  EXPECT_EQ(changedOf(sent()[0]), QStringList({"closed_reason", "epoch", "reopened_at", "status"}));
}

// Follows one manual follow-up with a fixed id through creation, a refused duplicate, deletion and
// a second creation under the same id.
TEST_F(FollowUpWorklistTest, ManualFollowUpsAreMadeDeletedAndMadeAgain) {
  // The last argument gives the assignee, the role, the id to use and the source it came from. The
  // time of 23:30 and the blanks around the note are there to be cut off.
  const FollowUp made = runTask(repo_->addManual(
      DateTime::local(2031, 6, 3, 23, 30), QStringLiteral(" Bring x-rays "), QStringLiteral("p1"), QStringLiteral("d1"),
      {QStringLiteral("m7"), QStringLiteral("assistant"), QStringLiteral("assist:line-1"), QStringLiteral("line-1")}));
  EXPECT_EQ(made.id, u"assist:line-1");
  FollowUpRow row = stored(made.id);
  EXPECT_EQ(row.kind, u"manual");
  // Just the day counts: 23:30 on 3 June becomes the start of 3 June.
  EXPECT_EQ(row.anchorOn, DateTime::local(2031, 6, 3));
  EXPECT_EQ(row.note, u"Bring x-rays");
  EXPECT_EQ(row.sourceId, u"line-1");
  EXPECT_EQ(row.createdBy, u"u1");
  EXPECT_EQ(row.rulesVersion, 2);
  ASSERT_EQ(sent().size(), 1u);
  // A new row is sent whole, so there are no changed columns to name.
  EXPECT_FALSE(sent()[0].contains("changed_columns"));
  const FollowUp random = runTask(repo_->addManual(DateTime::local(2031, 6, 3), {}, std::nullopt, std::nullopt));
  // Without a given id the repository makes one, 36 characters long.
  EXPECT_EQ(random.id.size(), 36);

  // A live id cannot be made twice, and nothing is queued for the attempt.
  clearOutbox();
  // The id belongs to a live row, so the insert fails with an exception. The first row keeps its
  // day, 3 June, and no payload for the failed attempt may stay behind.
  EXPECT_ANY_THROW(
      runTask(repo_->addManual(DateTime::local(2031, 6, 4), {}, std::nullopt, std::nullopt,
                               {std::nullopt, std::nullopt, QStringLiteral("assist:line-1"), std::nullopt})));
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(stored(made.id).anchorOn, DateTime::local(2031, 6, 3));

  // Both watches are opened before the deletion, so the later checks show them following the store
  // and not just reading it once.
  auto listed = repo_->watchListed(kStamp);
  auto mine = repo_->watchForPatient(QStringLiteral("p1"));
  // The watches get their values from work in the store, so they are read after it has come back.
  ASSERT_TRUE(waitForStoreWorkBack(*db_));
  ASSERT_TRUE(listed->value() && mine->value());
  // The list holds both follow-ups. The one with the random id names no patient, so p1 has one.
  EXPECT_EQ(listed->value()->size(), 2);
  EXPECT_EQ(mine->value()->size(), 1);

  // Only a manual follow-up is deleted; it leaves both lists.
  put(QStringLiteral("r"));
  // A recall is not manual: the call passes without an exception and the row stays.
  runTask(repo_->deleteManual("r"));
  EXPECT_FALSE(stored("r").deleted);
  clearOutbox();
  runTask(repo_->deleteManual(made.id));
  // Deleting marks the row and keeps it, so that the deletion can be sent like any other change.
  EXPECT_TRUE(stored(made.id).deleted);
  ASSERT_EQ(sent().size(), 1u);
  EXPECT_EQ(changedOf(sent()[0]), QStringList({"deleted"}));
  // The fallback is false, so a payload without the key would fail here too.
  EXPECT_TRUE(sent()[0].value("deleted", false));
  ASSERT_TRUE(waitForStoreWorkBack(*db_));
  QStringList ids;
  for (const FollowUp& f : *mine->value()) ids << f.id;
  // The recall r was seeded for p1 and is what remains of that patient's list.
  EXPECT_EQ(ids, QStringList({"r"}));
  ids.clear();
  for (const FollowUp& f : *listed->value()) ids << f.id;
  // One of the two ids is random, so both sides are sorted before they are compared.
  ids.sort();
  QStringList expected{QStringLiteral("r"), random.id};
  expected.sort();
  EXPECT_EQ(ids, expected);

  // The assistant's id comes back as a new follow-up once its line returns.
  clearOutbox();
  runTask(repo_->addManual(DateTime::local(2031, 6, 9), QStringLiteral("Again"), QStringLiteral("p1"), std::nullopt,
                           {std::nullopt, std::nullopt, QStringLiteral("assist:line-1"), std::nullopt}));
  // A deleted row does not block its id as a live one does; it is filled again with the new
  // values.
  row = stored(made.id);
  EXPECT_FALSE(row.deleted);
  EXPECT_EQ(row.note, u"Again");
  EXPECT_EQ(row.anchorOn, DateTime::local(2031, 6, 9));
  // The m7 of the first life must not carry over, because this time no assignee was given.
  EXPECT_EQ(row.assigneeId, std::nullopt);
  ASSERT_EQ(sent().size(), 1u);
  // The payload has to say deleted is false, or the earlier deletion would stand elsewhere. The
  // fallback of true makes a missing key fail.
  EXPECT_FALSE(sent()[0].value("deleted", true));
}

// Open and waiting rows are listed whatever their age; finished ones need a close at or after the
// start of the list.
TEST_F(FollowUpWorklistTest, TheListShowsWhatIsOpenAndWhatFinishedSinceItsStart) {
  put(QStringLiteral("open"));
  put(QStringLiteral("waiting"), QStringLiteral("recall"), QStringLiteral("waiting"));
  put(QStringLiteral("closedLong"), QStringLiteral("recall"), QStringLiteral("closed"));  // closed at kStamp
  put(QStringLiteral("closedNow"), QStringLiteral("recall"), QStringLiteral("open"));
  // Finished through the repository, so its close time is the present one, far later than kStamp.
  runTask(repo_->finish("closedNow", "done", std::nullopt));
  // The list starts a day after kStamp, which leaves out closedLong and keeps closedNow.
  auto listed = repo_->watchListed(kStamp.add(24h));
  ASSERT_TRUE(waitForStoreWorkBack(*db_));
  ASSERT_TRUE(listed->value());
  QStringList ids;
  for (const FollowUp& f : *listed->value()) ids << f.id;
  ids.sort();
  EXPECT_EQ(ids, QStringList({"closedNow", "open", "waiting"}));
}

// Tries each kind of write with the contact right taken away and expects a refusal that leaves
// neither a changed row nor a queued payload.
TEST_F(FollowUpWorklistTest, AMemberWithoutTheContactRightChangesNothing) {
  put(QStringLiteral("f"));
  put(QStringLiteral("m"), QStringLiteral("manual"));
  clearOutbox();
  // A receptionist like the fixture's, but with the contact right switched off
  // for them alone: every other right of the floor is still held.
  ClinicSession withoutContact;
  withoutContact.clinicId = session_.clinicId;
  withoutContact.userId = session_.userId;
  withoutContact.role = session_.role;
  withoutContact.status = MemberStatus::active;
  withoutContact.scopeKnown = true;
  // An entry of false for the member overrides what the role would grant.
  withoutContact.capabilities.insert(capabilityName(Capability::contactPatients), false);
  Permissions rights(withoutContact);
  // Shows that the member still has the other rights of the role; without this, a session with no
  // rights at all would pass the test as well.
  ASSERT_TRUE(rights.can(Capability::schedulingWrite));
  // Uses the same store and engine as repo_, so the session and its rights are the one difference
  // between the two.
  OfflineFollowUpRepository noRights(*db_, *engine_, withoutContact, &rights);
  EXPECT_FALSE(noRights.mayContact());
  EXPECT_TRUE(repo_->mayContact());
  // One call for each way of changing a follow-up; a new writing method of the repository belongs
  // in this list. The deletion uses m, a manual row, since r-like recalls are passed over for
  // another reason.
  const std::function<void()> writes[] = {
      [&] { runTask(noRights.addManual(DateTime::local(2031, 6, 3), {}, std::nullopt, std::nullopt)); },
      [&] { runTask(noRights.finish("f", "done", std::nullopt)); },
      [&] { runTask(noRights.reopen("f")); },
      [&] { runTask(noRights.markUrgent("f", std::nullopt)); },
      [&] { runTask(noRights.snooze("f", std::nullopt)); },
      [&] { runTask(noRights.claim("f", false)); },
      [&] { runTask(noRights.setNote("f", QStringLiteral("x"))); },
      [&] { runTask(noRights.assign("f", std::nullopt, std::nullopt)); },
      [&] { runTask(noRights.deleteManual("m")); },
  };
  // The refusal has to reach the caller as this exception type and not pass silently, as an idle
  // change does.
  for (const auto& write : writes) EXPECT_THROW(write(), FollowUpWriteRefused);
  EXPECT_TRUE(sent().empty());
  // The rows are read back too, because an empty outbox alone would not show a local write that
  // was never queued.
  EXPECT_EQ(stored("f").note, u"Call after five");
  EXPECT_FALSE(stored("m").deleted);
}

}  // namespace
}  // namespace qiv::test
