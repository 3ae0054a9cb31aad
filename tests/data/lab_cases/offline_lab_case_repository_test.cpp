#include "domain/access/access_refused.h"
#include "lab_case_store_fixture.h"

namespace qiv::test {
namespace {

using LabCaseRepositoryTest = LabCaseStoreTest;

// Listed in the order the payload carries them, since the comparison is between ordered lists. The
// author is not among them, although the local row stores one and the server's copy has one too.
const QStringList kWholeKeys{"id",     "patient_id", "lab_name",   "sent_date", "expected_return_date",
                             "status", "notes",      "created_at", "clinic_id", "updated_at",
                             "deleted"};

// Whole seconds in UTC, so fractions of a second in a local stamp are lost in the pulled rows
// built with it.
QString wireStamp(const DateTime& t) { return t.toUtc().truncatedToSeconds().toIso8601String(); }

// The case claims another author and a note of three blanks. The stored row must replace the first
// with the signed-in user and the second with no note at all, so callers cannot choose the author
// through createdBy.
TEST_F(LabCaseRepositoryTest, ANewCaseTravelsWholeUnderTheSignedInAuthor) {
  LabCase c = labCase(QStringLiteral("c1"));
  c.createdBy = QStringLiteral("someone-else");
  c.notes = QStringLiteral("   ");  // blanks are no note
  runTask(device_->repo->saveLabCase(c));
  const auto stored = device_->row(QStringLiteral("c1"));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->createdBy, owner_.userId);
  EXPECT_EQ(stored->clinicId, owner_.clinicId);
  EXPECT_FALSE(stored->notes);
  EXPECT_EQ(stored->sentDate, DateTime::local(2026, 1, 20));
  const std::vector<Json> sent = device_->queued();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(keys(sent[0]), kWholeKeys);
  // The local day 20 January is expected as midnight Z of the same date. Converting the local time
  // to UTC instead could move it to the day before or after.
  EXPECT_EQ(sent[0]["sent_date"], "2026-01-20T00:00:00.000Z");
  // A save queues an audit entry beside the case, which is why outbox totals are higher than the
  // number of lab case payloads.
  EXPECT_EQ(device_->queued(QStringLiteral("audit_log")).size(), 1u);
  EXPECT_EQ(runTask(device_->repo->getLabCasesForPatient(QStringLiteral("p1"))).size(), 1);
}

TEST_F(LabCaseRepositoryTest, AnEditTravelsAsItsColumnsUnlessTheWholeRowStillWaits) {
  LabCase c = labCase(QStringLiteral("c1"));
  runTask(device_->repo->saveLabCase(c));
  // Edited before the push: the whole row goes again, naming its change over
  // the row that waits, which the server holds by then.
  c.notes = QStringLiteral("Shade A2");
  runTask(device_->repo->saveLabCase(c));
  // An edit on top of a waiting row keeps the full key list and adds the two change keys at the
  // end. Only the note differs from the waiting row, so changed_columns holds just that name.
  EXPECT_EQ(keys(device_->queued().back()), (kWholeKeys + QStringList{"changed_columns", "changed_from"}));
  EXPECT_EQ(device_->queued().back()["changed_columns"], Json::array({"notes"}));

  device_->sync();
  ASSERT_EQ(device_->outboxCount(), 0);
  // With the outbox empty the server is known to hold the row, so this edit can go as columns.
  c.notes = QStringLiteral("Shade A3");
  runTask(device_->repo->saveLabCase(c));
  Json payload = device_->queued().back();
  // The lab name, patient and days ride along unchanged; only names in changed_columns count as
  // changes. "deleted" is named there although the edit leaves it alone, so that its earlier value
  // can be compared as well.
  EXPECT_EQ(keys(payload),
            (QStringList{"notes", "id", "clinic_id", "patient_id", "lab_name", "sent_date", "expected_return_date",
                         "updated_at", "changed_columns", "changed_from", "deleted"}));
  EXPECT_EQ(payload["changed_columns"], Json::array({"notes", "deleted"}));
  // What the row held before: another desk's note changed since is not
  // written over, nor does the edit land on a case another desk removed.
  EXPECT_EQ(payload["changed_from"], (Json{{"notes", "Shade A2"}, {"deleted", false}}));

  // The same values again write nothing and keep the stamp.
  const DateTime stamp = device_->row(QStringLiteral("c1"))->updatedAt;
  // Taken after the Shade A3 edit, so an equal count afterwards means the repeated save queued
  // neither a case nor an audit entry.
  const int before = device_->outboxCount();
  runTask(device_->repo->saveLabCase(c));
  EXPECT_EQ(device_->outboxCount(), before);
  EXPECT_EQ(device_->row(QStringLiteral("c1"))->updatedAt, stamp);

  // An outbox payload that cannot be read counts as a whole row still waiting.
  device_->exec(QStringLiteral("UPDATE outbox_entries SET payload = 'not json' WHERE remote_table = 'lab_cases'"));
  c.labName = QStringLiteral("Bright Lab");
  c.status = QStringLiteral("Received");
  runTask(device_->repo->saveLabCase(c));
  // Two columns changed, yet all the whole-row keys are expected, because the unreadable entry
  // gives no proof that the server has the row.
  EXPECT_EQ(keys(device_->queued().back()), (kWholeKeys + QStringList{"changed_columns", "changed_from"}));
}

// Each table row stores a case, asks to move it from one status to another and checks the answer.
// The answer is the status the case holds after the call, or nothing when it is deleted or
// missing. In "moved meanwhile" the case holds Received while the caller expects Seated, so
// Received comes back and nothing is written.
TEST_F(LabCaseRepositoryTest, StatusMovesCompareBeforeTheyWrite) {
  struct Case {
    const char* name;
    std::optional<QString> stored;  // none: no such case
    bool deleted;
    QString from, to;
    std::optional<QString> answer;
    // Whether the call may add to the outbox.
    bool writes;
  };
  const Case cases[] = {
      {"moved meanwhile", QStringLiteral("Received"), false, "Seated", "Sent", QStringLiteral("Received"), false},
      {"already there", QStringLiteral("Sent"), false, "Seated", "Sent", QStringLiteral("Sent"), false},
      {"still as left", QStringLiteral("Seated"), false, "Seated", "Sent", QStringLiteral("Sent"), true},
      {"the stored text restored", QStringLiteral("Seated"), false, "Seated", "Completed", QStringLiteral("Completed"),
       true},
      {"exact text only", QStringLiteral("seated"), false, "Seated", "Sent", QStringLiteral("seated"), false},
      {"deleted", QStringLiteral("Seated"), true, "Seated", "Sent", std::nullopt, false},
      {"missing", std::nullopt, false, "Seated", "Sent", std::nullopt, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Ids follow the table order, s1 to s7, and the checks after the loop depend on that: s2 is
    // "already there" and s6 is "deleted". Adding a row in the middle shifts them.
    const QString id = QStringLiteral("s%1").arg(++n);
    if (c.stored) {
      runTask(device_->repo->saveLabCase(labCase(id, *c.stored)));
      if (c.deleted) runTask(device_->repo->deleteLabCase(id));
    }
    // Counted after the setup, whose own save and delete also queue entries.
    const int before = device_->outboxCount();
    EXPECT_EQ(runTask(device_->repo->updateStatusFrom(id, c.from, c.to)), c.answer) << c.name;
    // Tests for growth and not for an exact number, since one write can queue an audit entry as
    // well as the case.
    EXPECT_EQ(device_->outboxCount() > before, c.writes) << c.name;
    if (c.writes) {
      EXPECT_EQ(device_->row(id)->status, c.to) << c.name;
    }
  }
  // updateStatus answers whether the case is there to move.
  EXPECT_TRUE(runTask(device_->repo->updateStatus(QStringLiteral("s2"), QStringLiteral("Sent"))));
  // s6 is deleted, so the answer is false. s2 above already held Sent and still gave true, so true
  // does not mean that the status changed.
  EXPECT_FALSE(runTask(device_->repo->updateStatus(QStringLiteral("s6"), QStringLiteral("Sent"))));
  EXPECT_FALSE(runTask(device_->repo->updateStatus(QStringLiteral("nobody"), QStringLiteral("Sent"))));
}

TEST_F(LabCaseRepositoryTest, DeletedCasesStayDeletedUntilRestored) {
  runTask(device_->repo->saveLabCase(labCase(QStringLiteral("c1"))));
  device_->sync();
  EXPECT_TRUE(runTask(device_->repo->deleteLabCase(QStringLiteral("c1"))));
  // The row was synced first, so the delete goes as one changed column and not as a whole row.
  EXPECT_EQ(device_->queued().back()["changed_columns"], Json::array({"deleted"}));
  EXPECT_EQ(device_->queued().back()["deleted"], true);
  // The second delete finds no live case and reports that with false instead of throwing.
  EXPECT_FALSE(runTask(device_->repo->deleteLabCase(QStringLiteral("c1"))));
  // A save over a deleted case writes nothing and completes.
  const int before = device_->outboxCount();
  LabCase changed = labCase(QStringLiteral("c1"));
  changed.labName = QStringLiteral("Other");
  // The changed lab name makes this a real edit, so the unchanged outbox is due to the deletion
  // and not to equal values.
  runTask(device_->repo->saveLabCase(changed));
  EXPECT_EQ(device_->outboxCount(), before);
  EXPECT_TRUE(runTask(device_->repo->getLabCasesForPatient(QStringLiteral("p1"))).isEmpty());

  EXPECT_TRUE(runTask(device_->repo->restoreLabCase(QStringLiteral("c1"))));
  EXPECT_FALSE(device_->row(QStringLiteral("c1"))->deleted);
  const int restored = device_->outboxCount();
  EXPECT_TRUE(runTask(device_->repo->restoreLabCase(QStringLiteral("c1"))));  // live: true, nothing written
  EXPECT_EQ(device_->outboxCount(), restored);
  // Restoring tells a live case from a missing one: true for the first, false for an id that was
  // never stored.
  EXPECT_FALSE(runTask(device_->repo->restoreLabCase(QStringLiteral("nobody"))));
}

// The refused calls need one live case and one deleted case, so both are prepared under the first
// role before the session changes.
TEST_F(LabCaseRepositoryTest, ALabTechnicianMovesCasesAlongButAddsDeletesAndRestoresNone) {
  runTask(device_->repo->saveLabCase(labCase(QStringLiteral("c1"))));
  runTask(device_->repo->saveLabCase(labCase(QStringLiteral("c2"))));
  runTask(device_->repo->deleteLabCase(QStringLiteral("c2")));
  // The repository was built earlier with this session. The refusals below show that it goes by
  // the role at the time of the call, not the one at construction.
  device_->session.role = UserRole::lab;
  const int before = device_->outboxCount();
  struct Case {
    const char* name;
    std::function<QCoro::Task<>()> write;
  };
  OfflineLabCaseRepository& repo = *device_->repo;
  // The closures must outlive their tasks: a coroutine lambda reads its captures through the
  // closure object, not from its own frame. Keeping them in this array holds them until the test
  // ends.
  const Case refused[] = {
      {"a new case", [&]() -> QCoro::Task<> { co_await repo.saveLabCase(labCase(QStringLiteral("c3"))); }},
      {"a delete", [&]() -> QCoro::Task<> { co_await repo.deleteLabCase(QStringLiteral("c1")); }},
      {"a restore", [&]() -> QCoro::Task<> { co_await repo.restoreLabCase(QStringLiteral("c2")); }},
  };
  for (const Case& c : refused) EXPECT_THROW(runTask(c.write()), AccessRefused) << c.name;
  EXPECT_FALSE(device_->row(QStringLiteral("c3")));
  EXPECT_FALSE(device_->row(QStringLiteral("c1"))->deleted);
  EXPECT_TRUE(device_->row(QStringLiteral("c2"))->deleted);
  // Together with the row checks this shows that a refused call leaves nothing half done, neither
  // in the table nor in the queue.
  EXPECT_EQ(device_->outboxCount(), before);

  // Status, days and notes move.
  EXPECT_TRUE(runTask(repo.updateStatus(QStringLiteral("c1"), QStringLiteral("Received"))));
  // Built with Received to match the status just stored. The default Sent would make this save
  // move the case back as well.
  LabCase edited = labCase(QStringLiteral("c1"), QStringLiteral("Received"));
  edited.notes = QStringLiteral("Ready Friday");
  runTask(repo.saveLabCase(edited));
  EXPECT_EQ(device_->row(QStringLiteral("c1"))->notes, QStringLiteral("Ready Friday"));

  // Without the lab work right nothing is written at all.
  device_->session.role = UserRole::none;
  EXPECT_THROW(runTask(repo.updateStatus(QStringLiteral("c1"), QStringLiteral("Seated"))), AccessRefused);
  EXPECT_EQ(device_->row(QStringLiteral("c1"))->status, QStringLiteral("Received"));
}

// The trigger makes every insert into the outbox abort, so the row change and its queue entry must
// share one transaction. If the row were committed on its own, it would stay on this device with
// nothing queued to send it.
TEST_F(LabCaseRepositoryTest, AFailureInTheUnitLeavesNeitherRowNorQueueBehind) {
  device_->exec(
      QStringLiteral("CREATE TEMP TRIGGER outbox_down BEFORE INSERT ON outbox_entries "
                     "BEGIN SELECT RAISE(ABORT, 'outbox down'); END"));
  EXPECT_ANY_THROW(runTask(device_->repo->saveLabCase(labCase(QStringLiteral("c1")))));
  EXPECT_FALSE(device_->row(QStringLiteral("c1")));
  // The trigger goes away for one save, so that the second half has a stored case to update.
  device_->exec(QStringLiteral("DROP TRIGGER outbox_down"));
  runTask(device_->repo->saveLabCase(labCase(QStringLiteral("c1"))));
  device_->exec(
      QStringLiteral("CREATE TEMP TRIGGER outbox_down BEFORE INSERT ON outbox_entries "
                     "BEGIN SELECT RAISE(ABORT, 'outbox down'); END"));
  EXPECT_ANY_THROW(runTask(device_->repo->updateStatus(QStringLiteral("c1"), QStringLiteral("Seated"))));
  // The failed update must roll back to the status from the save, Sent, and not keep Seated.
  EXPECT_EQ(device_->row(QStringLiteral("c1"))->status, QStringLiteral("Sent"));
}

// Feeds server rows straight into the engine and reads what the store holds afterwards. The steps
// build on each other: each stamp is set against the synced row, and the lab name left by one step
// is what the next one expects.
TEST_F(LabCaseRepositoryTest, PulledRowsYieldToNewerAndUnsentLocalWork) {
  runTask(device_->repo->saveLabCase(labCase(QStringLiteral("c1"))));
  // Empties the outbox. A waiting change would win over every pulled row and hide the stamp
  // comparison.
  device_->sync();
  const LabCaseRow local = *device_->row(QStringLiteral("c1"));
  // Builds a complete server row with the given stamp, applies the extra keys, hands it over as a
  // one-row page and returns the stored result, whether or not the row was taken.
  const auto pulled = [&](const DateTime& at, Json extra) {
    Json row{{"id", "c1"},
             {"clinic_id", owner_.clinicId.toStdString()},
             {"patient_id", "p1"},
             {"lab_name", "Pulled Lab"},
             {"sent_date", "2026-01-20"},
             {"expected_return_date", "2026-02-05"},
             {"status", "Received"},
             {"notes", nullptr},
             {"created_at", wireStamp(local.createdAt).toStdString()},
             {"updated_at", wireStamp(at).toStdString()},
             {"deleted", false}};
    for (auto it = extra.begin(); it != extra.end(); ++it) {
      // The marker removes the key altogether, while a null stays in the row as null. The author
      // checks need both: an absent key keeps the author, a null clears it.
      if (it.value().is_string() && it.value() == "__absent") row.erase(it.key());
      else row[it.key()] = it.value();
    }
    runTask(device_->engine->applyPulledPage(QStringLiteral("lab_cases"), {row}));
    return *device_->row(QStringLiteral("c1"));
  };
  const std::chrono::seconds hour(3600);
  // Older than the local row: kept.
  EXPECT_EQ(pulled(local.updatedAt.subtract(hour), Json::object()).labName, QStringLiteral("Apex Lab"));
  // The same stamp as the server's copy the sync took (the store keeps its
  // second, the sync its milliseconds): the pulled row wins; without
  // "created_by" the author stays.
  const std::optional<Json> server = standIn_->row(QStringLiteral("lab_cases"), QStringLiteral("c1"));
  ASSERT_TRUE(server);
  // The extra key replaces the stamp made from the first argument, so the server's exact text is
  // what gets compared.
  LabCaseRow same = pulled(local.updatedAt, Json{{"updated_at", server->at("updated_at")}});
  EXPECT_EQ(same.labName, QStringLiteral("Pulled Lab"));
  // The pulled day moves from 3 to 5 February and is read as a local day, although it came as a
  // bare date.
  EXPECT_EQ(same.expectedReturnDate, DateTime::local(2026, 2, 5));
  EXPECT_EQ(same.createdBy, owner_.userId);
  // A null author clears it.
  EXPECT_FALSE(pulled(local.updatedAt.add(hour), Json{{"created_by", nullptr}}).createdBy);
  // Rows without their stamp, their days or their clinic are not taken, nor dated with this device's day.
  const DateTime later = local.updatedAt.add(2 * hour);
  for (const char* missing : {"updated_at", "sent_date", "expected_return_date", "clinic_id"}) {
    Json extra{{missing, "__absent"}, {"lab_name", "Should Not Land"}};
    EXPECT_EQ(pulled(later, extra).labName, QStringLiteral("Pulled Lab")) << missing;
  }
  // An unsent local change wins over a pulled row.
  EXPECT_TRUE(runTask(device_->repo->updateStatus(QStringLiteral("c1"), QStringLiteral("Seated"))));
  // This row is three hours newer than the synced one and says Received, yet Seated stays because
  // the move has not been sent.
  EXPECT_EQ(pulled(later.add(hour), Json::object()).status, QStringLiteral("Seated"));
}

// The "lower" case is stored as "completed" and must still count as finished, so the streams
// ignore letter case here, unlike the exact comparison in updateStatusFrom.
TEST_F(LabCaseRepositoryTest, TheStreamsSplitActiveAndFinishedCasesByTheirMeaning) {
  const auto put = [&](const QString& id, const QString& status, const DateTime& due) {
    LabCase c = labCase(id, status);
    c.expectedReturnDate = due;
    runTask(device_->repo->saveLabCase(c));
  };
  put(QStringLiteral("late"), QStringLiteral("Sent"), DateTime::local(2020, 1, 1));
  put(QStringLiteral("back"), QStringLiteral("Received"), DateTime::local(2020, 1, 1));
  put(QStringLiteral("out"), QStringLiteral("Sent"), DateTime::local(2099, 1, 1));
  put(QStringLiteral("lower"), QStringLiteral("completed"), DateTime::local(2020, 1, 1));
  put(QStringLiteral("seated"), QStringLiteral("Seated"), DateTime::local(2020, 1, 1));
  auto active = device_->repo->watchActiveLabCases();
  // The bound lies an hour back, well before the finished cases that were saved a moment ago.
  auto finished = device_->repo->watchFinishedLabCases(DateTime::now().subtract(std::chrono::hours(1)));
  // Both streams fill in later, so their values are empty at first and must not be read before
  // this wait succeeds.
  ASSERT_TRUE(waitUntil([&] { return active->value() && finished->value(); }));
  QStringList ids;
  for (const LabCase& c : *active->value()) ids << c.id;
  // The date alone does not set the order: "back" was due in 2020 but follows "out", due in 2099.
  // The two sent cases come first, the earlier due date leading.
  EXPECT_EQ(ids, (QStringList{"late", "out", "back"}));
  ids.clear();
  for (const LabCase& c : *finished->value()) ids << c.id;
  // Sorted because the order of finished cases is not part of this check.
  ids.sort();
  EXPECT_EQ(ids, (QStringList{"lower", "seated"}));

  // A move back out of "Seated" reaches both streams.
  EXPECT_TRUE(runTask(device_->repo->updateStatus(QStringLiteral("seated"), QStringLiteral("Received"))));
  // Active grows from three to four and finished shrinks from two to one, without watching again.
  ASSERT_TRUE(waitUntil([&] { return active->value()->size() == 4 && finished->value()->size() == 1; }));
}

// Two devices and the backend: a column-wise edit lands only its columns, so
// changes of different fields on two devices both survive; the lab seat's
// status move reaches the clinic.
TEST_F(LabCaseRepositoryTest, EditsOfDifferentFieldsOnTwoDevicesBothSurviveTheServer) {
  LabCase c = labCase(QStringLiteral("c1"));
  runTask(device_->repo->saveLabCase(c));
  device_->sync();
  LabDevice& tech = labSeat();
  // Gives the technician's device the case with the old lab name, the stale copy the rest of the
  // test needs.
  tech.sync();
  ASSERT_TRUE(tech.row(QStringLiteral("c1")));

  // The clinic renames the lab; the technician, not having pulled that, marks it received.
  c.labName = QStringLiteral("Bright Lab");
  // Pushed before the technician moves the case, so the server already holds the new name when the
  // status arrives.
  runTask(device_->repo->saveLabCase(c));
  device_->sync();
  EXPECT_EQ(
      runTask(tech.repo->updateStatusFrom(QStringLiteral("c1"), QStringLiteral("Sent"), QStringLiteral("Received"))),
      QStringLiteral("Received"));
  // The technician's row still says Apex Lab. Sending it whole would put that name back on the
  // server.
  tech.sync();
  EXPECT_EQ(tech.outboxCount(), 0) << "left queued: " << tech.queued().size() << " lab case, "
                                   << tech.queued(QStringLiteral("audit_log")).size() << " audit";
  const std::optional<Json> server = standIn_->row(QStringLiteral("lab_cases"), QStringLiteral("c1"));
  ASSERT_TRUE(server);
  EXPECT_EQ((*server)["lab_name"], "Bright Lab");
  EXPECT_EQ((*server)["status"], "Received");
  // The technician's edit must not take over the authorship of the case.
  EXPECT_EQ((*server)["created_by"], owner_.userId.toStdString());

  // The clinic's device learns of the status only by this pull, which must also leave its own
  // rename in place.
  device_->sync();
  const auto home = device_->row(QStringLiteral("c1"));
  EXPECT_EQ(home->status, QStringLiteral("Received"));
  EXPECT_EQ(home->labName, QStringLiteral("Bright Lab"));
  EXPECT_EQ(home->createdBy, owner_.userId);
}

}  // namespace
}  // namespace qiv::test
