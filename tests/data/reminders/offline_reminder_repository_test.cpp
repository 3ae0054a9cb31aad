#include "data/local/tables/appointments_table.h"
#include "data/local/tables/patients_table.h"
#include "domain/access/access_refused.h"
#include "reminder_store_fixture.h"

namespace qiv::test {
namespace {

using namespace std::chrono_literals;

using ReminderRepositoryTest = ReminderStoreTest;

Json pulledRow(const QString& id, const QString& updatedAt, const QString& due, const QString& title) {
  return Json{{"id", id},
              {"patient_id", "p1"},
              {"type", "custom"},
              {"title", title},
              {"due_date", due},
              {"channel", "notification"},
              {"status", "pending"},
              {"clinic_id", "c1"},
              {"updated_at", updatedAt},
              {"deleted", false}};
}

TEST_F(ReminderRepositoryTest, ANewReminderTravelsWholeWithoutItsSendStampAndReadsBack) {
  Reminder r = reminder(QStringLiteral("r1"), nine, QStringLiteral("email"));
  r.note = QStringLiteral("See you");
  r.emailSentAt = nine;  // never written by a save of a new row
  runTask(repo_->saveReminder(r));
  const auto stored = row(QStringLiteral("r1"));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->clinicId, QStringLiteral("c1"));
  EXPECT_FALSE(stored->emailSentAt);
  const std::vector<Json> sent = queued();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(keys(sent[0]), (QStringList{"id", "patient_id", "type", "title", "due_date", "channel", "status", "note",
                                        "related_id", "clinic_id", "updated_at", "deleted"}));
  EXPECT_EQ(queued(QStringLiteral("audit_log")).size(), 1u);
  r.emailSentAt.reset();
  EXPECT_EQ(runTask(repo_->getRemindersForPatient(QStringLiteral("p1"))), QList<Reminder>{r});
  EXPECT_TRUE(alarms_.calls.isEmpty());  // local writes leave the alarms to their callers
}

TEST_F(ReminderRepositoryTest, AChangeTravelsAsItsColumnsUnlessTheWholeRowStillWaits) {
  Reminder r = reminder(QStringLiteral("r1"), nine);
  runTask(repo_->saveReminder(r));
  // Created offline and edited before the push: the whole row goes again,
  // naming its change over the row that waits, which the server holds by then.
  r.title = QStringLiteral("Call back today");
  runTask(repo_->saveReminder(r));
  EXPECT_EQ(keys(queued().back()).size(), 14);
  EXPECT_EQ(queued().back()["changed_columns"], Json::array({"title"}));

  clearOutbox();
  r.title = QStringLiteral("Call back now");
  runTask(repo_->saveReminder(r));
  const Json payload = queued().back();
  EXPECT_EQ(keys(payload),
            (QStringList{"id", "title", "clinic_id", "due_date", "updated_at", "changed_columns", "changed_from"}));
  EXPECT_EQ(payload["title"], "Call back now");
  EXPECT_EQ(payload["changed_columns"], Json::array({"title"}));
  EXPECT_EQ(payload["changed_from"], (Json{{"title", "Call back today"}}));

  // The same reminder again writes nothing and keeps its stamp.
  const DateTime stamp = row(QStringLiteral("r1"))->updatedAt;
  const int before = outboxCount();
  runTask(repo_->saveReminder(r));
  EXPECT_EQ(outboxCount(), before);
  EXPECT_EQ(row(QStringLiteral("r1"))->updatedAt, stamp);

  clearOutbox();
  runTask(repo_->updateStatus(QStringLiteral("r1"), QStringLiteral("done")));
  EXPECT_EQ(queued().back()["changed_columns"], Json::array({"status"}));
  runTask(repo_->deleteReminder(QStringLiteral("r1")));
  EXPECT_EQ(queued().back()["deleted"], true);
  EXPECT_TRUE(runTask(repo_->getRemindersForPatient(QStringLiteral("p1"))).isEmpty());
}

TEST_F(ReminderRepositoryTest, DeletedStaysDeletedUntilRestoredAndUnknownIdsWriteNothing) {
  runTask(repo_->saveReminder(reminder(QStringLiteral("r1"), nine)));
  runTask(repo_->deleteReminder(QStringLiteral("r1")));
  clearOutbox();
  Reminder changed = reminder(QStringLiteral("r1"), nine.add(1h));
  runTask(repo_->saveReminder(changed));
  runTask(repo_->updateStatus(QStringLiteral("r1"), QStringLiteral("done")));
  runTask(repo_->deleteReminder(QStringLiteral("r1")));
  runTask(repo_->updateStatus(QStringLiteral("nobody"), QStringLiteral("done")));
  runTask(repo_->restoreReminder(QStringLiteral("nobody")));
  EXPECT_EQ(outboxCount(), 0);
  EXPECT_EQ(row(QStringLiteral("r1"))->dueDate, nine);

  runTask(repo_->restoreReminder(QStringLiteral("r1")));
  EXPECT_FALSE(row(QStringLiteral("r1"))->deleted);
  EXPECT_EQ(row(QStringLiteral("r1"))->status, QStringLiteral("pending"));
  EXPECT_EQ(queued().back()["deleted"], false);
  EXPECT_EQ(queued().back()["changed_columns"], Json::array({"deleted"}));
  clearOutbox();
  runTask(repo_->restoreReminder(QStringLiteral("r1")));  // live: left alone
  EXPECT_EQ(outboxCount(), 0);
}

TEST_F(ReminderRepositoryTest, ASentCopyMovedToAnotherTimeIsSentAgain) {
  struct Case {
    QString channel;
    bool move;
    bool sentBefore;
    bool sentAfter;
  };
  const Case cases[] = {
      {QStringLiteral("email"), true, true, false},  {QStringLiteral("sms"), true, true, false},
      {QStringLiteral("email"), false, true, true},  {QStringLiteral("notification"), true, true, true},
      {QStringLiteral("email"), true, false, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    Reminder r = reminder(QStringLiteral("copy%1").arg(++n), nine, c.channel);
    runTask(repo_->saveReminder(r));
    if (c.sentBefore) runTask(repo_->applySendStamp(r.id, nine.subtract(1h)));
    if (c.move) r.dueDate = nine.add(24h);
    r.title = QStringLiteral("Moved");
    runTask(repo_->saveReminder(r));
    EXPECT_EQ(row(r.id)->emailSentAt.has_value(), c.sentAfter) << c.channel.toStdString() << " case " << n;
    EXPECT_FALSE(queued().back().contains("email_sent_at"));
  }
}

TEST_F(ReminderRepositoryTest, AFailureInTheUnitLeavesNeitherRowNorQueueBehind) {
  run([](Connection& c) {
    c.execute(
        "CREATE TEMP TRIGGER outbox_down BEFORE INSERT ON outbox_entries "
        "BEGIN SELECT RAISE(ABORT, 'outbox down'); END");
  });
  EXPECT_ANY_THROW(runTask(repo_->saveReminder(reminder(QStringLiteral("r1"), nine))));
  EXPECT_FALSE(row(QStringLiteral("r1")));
  run([](Connection& c) { c.execute("DROP TRIGGER outbox_down"); });
  runTask(repo_->saveReminder(reminder(QStringLiteral("r1"), nine)));
  run([](Connection& c) {
    c.execute(
        "CREATE TEMP TRIGGER outbox_down BEFORE INSERT ON outbox_entries "
        "BEGIN SELECT RAISE(ABORT, 'outbox down'); END");
  });
  EXPECT_ANY_THROW(runTask(repo_->updateStatus(QStringLiteral("r1"), QStringLiteral("done"))));
  EXPECT_EQ(row(QStringLiteral("r1"))->status, QStringLiteral("pending"));
}

TEST_F(ReminderRepositoryTest, AMemberWithoutTheScheduleRightWritesNothing) {
  runTask(repo_->saveReminder(reminder(QStringLiteral("r1"), nine)));
  clearOutbox();
  session_.role = UserRole::lab;
  EXPECT_THROW(runTask(repo_->saveReminder(reminder(QStringLiteral("r2"), nine))), AccessRefused);
  EXPECT_THROW(runTask(repo_->deleteReminder(QStringLiteral("r1"))), AccessRefused);
  EXPECT_FALSE(row(QStringLiteral("r2")));
  EXPECT_FALSE(row(QStringLiteral("r1"))->deleted);
  EXPECT_EQ(outboxCount(), 0);
}

// An assistant linked to the dentist "d1" keeps the reminders of d1's
// patients: a patient of another dentist, or one whose visits name no
// dentist, is refused on the way in and on the stored row, and a scope not
// read yet refuses every patient. A reminder of no patient needs the right only.
TEST_F(ReminderRepositoryTest, ALinkedAssistantWritesOnlyTheRemindersOfTheirDentistsPatients) {
  const auto visit = [this](const QString& id, const QString& patient, const QString& provider) {
    const DateTime at = nine;
    auto change = AppointmentsCompanion::insert(id, patient, at, at, "Chair 1", "c1", at, at);
    change.providerId = provider;
    run([change](Connection& c) { c.insert(change); });
  };
  visit(QStringLiteral("a1"), QStringLiteral("p1"), QStringLiteral(" d1 "));
  visit(QStringLiteral("a2"), QStringLiteral("p2"), QStringLiteral("d2"));
  Reminder other = reminder(QStringLiteral("r-p2"), nine);
  other.patientId = QStringLiteral("p2");
  runTask(repo_->saveReminder(other));  // written by the receptionist
  clearOutbox();

  session_.role = UserRole::assistant;
  session_.hasDoctorLinks = true;
  session_.assignedDoctorIds = {QStringLiteral("d1")};
  const auto refusal = [](auto task) -> std::optional<AccessRefusal> {
    try {
      runTask(std::move(task));
    } catch (const AccessRefused& e) {
      return e.reason();
    }
    return std::nullopt;
  };
  EXPECT_EQ(refusal(repo_->saveReminder(reminder(QStringLiteral("r-p1"), nine))), std::nullopt);
  Reminder third = reminder(QStringLiteral("r-p3"), nine);
  third.patientId = QStringLiteral("p3");  // no visits at all
  Reminder moved = reminder(QStringLiteral("r-p1"), nine);
  moved.patientId = QStringLiteral("p2");
  Reminder edited = other;
  edited.title = QStringLiteral("Another title");
  Reminder clinicWide = reminder(QStringLiteral("r-none"), nine);
  clinicWide.patientId = QString();
  EXPECT_EQ(refusal(repo_->saveReminder(third)), AccessRefusal::outsideScope);
  EXPECT_EQ(refusal(repo_->saveReminder(moved)), AccessRefusal::outsideScope);
  EXPECT_EQ(refusal(repo_->saveReminder(edited)), AccessRefusal::outsideScope);
  EXPECT_EQ(refusal(repo_->updateStatus(QStringLiteral("r-p2"), QStringLiteral("done"))), AccessRefusal::outsideScope);
  EXPECT_EQ(refusal(repo_->deleteReminder(QStringLiteral("r-p2"))), AccessRefusal::outsideScope);
  EXPECT_EQ(refusal(repo_->createForRecord(third)), AccessRefusal::outsideScope);
  EXPECT_EQ(refusal(repo_->saveReminder(clinicWide)), std::nullopt);
  EXPECT_FALSE(row(QStringLiteral("r-p3")));
  EXPECT_EQ(row(QStringLiteral("r-p1"))->patientId, QStringLiteral("p1"));
  EXPECT_EQ(row(QStringLiteral("r-p2"))->title, other.title);
  EXPECT_EQ(row(QStringLiteral("r-p2"))->status, QStringLiteral("pending"));
  EXPECT_FALSE(row(QStringLiteral("r-p2"))->deleted);
  EXPECT_EQ(queued().size(), 2u);  // r-p1 and r-none

  session_.scopeKnown = false;
  EXPECT_EQ(refusal(repo_->updateStatus(QStringLiteral("r-p1"), QStringLiteral("done"))),
            AccessRefusal::scopeUndecided);
  // The same assistant without doctor links keeps every patient's reminders.
  session_.scopeKnown = true;
  session_.hasDoctorLinks = false;
  session_.assignedDoctorIds = {};
  EXPECT_EQ(refusal(repo_->updateStatus(QStringLiteral("r-p2"), QStringLiteral("done"))), std::nullopt);
}

TEST_F(ReminderRepositoryTest, AVisitsReminderIsWrittenOncePerChannel) {
  Reminder r = reminder(QStringLiteral("v1-note"), nine);
  r.relatedId = QStringLiteral("v1");
  EXPECT_TRUE(runTask(repo_->createForRecord(r)));
  Reminder other = r;
  other.id = QStringLiteral("v1-note-bis");
  EXPECT_FALSE(runTask(repo_->createForRecord(other)));
  Reminder sms = other;
  sms.channel = QStringLiteral("sms");
  EXPECT_TRUE(runTask(repo_->createForRecord(sms)));
  EXPECT_EQ(queued().size(), 2u);
}

TEST_F(ReminderRepositoryTest, PulledRowsFollowTheirStampsAndMoveTheAlarms) {
  const QString due = QStringLiteral("2030-05-06T09:00:00Z");
  pull(pulledRow(QStringLiteral("r1"), QStringLiteral("2030-01-01T00:00:00Z"), due, QStringLiteral("Lab")));
  ASSERT_TRUE(row(QStringLiteral("r1")));
  EXPECT_EQ(alarms_.calls, QStringList{QStringLiteral("schedule r1")});
  const int id = alarms_.scheduled.front().notificationId();

  // Only the send stamp or the related record: the alarm stays as it is.
  Json stamped = pulledRow(QStringLiteral("r1"), QStringLiteral("2030-01-02T00:00:00Z"), due, QStringLiteral("Lab"));
  stamped["related_id"] = "v9";
  pull(stamped);
  EXPECT_EQ(alarms_.calls.size(), 1);
  EXPECT_EQ(row(QStringLiteral("r1"))->relatedId, QStringLiteral("v9"));

  // A new title: armed again with it. An equal stamp applies too.
  pull(pulledRow(QStringLiteral("r1"), QStringLiteral("2030-01-02T00:00:00Z"), due, QStringLiteral("Lab call")));
  EXPECT_EQ(alarms_.calls.mid(1), (QStringList{QStringLiteral("cancel %1").arg(id), QStringLiteral("schedule r1")}));
  EXPECT_EQ(alarms_.scheduled.back().title, QStringLiteral("Lab call"));

  // The same row again, its due time with a fraction of a second the store
  // does not keep: nothing moved, so the alarm is left alone.
  const QString fine = QStringLiteral("2030-05-06T10:30:00.123456Z");
  pull(pulledRow(QStringLiteral("r1"), QStringLiteral("2030-01-03T00:00:00Z"), fine, QStringLiteral("Lab call")));
  EXPECT_EQ(alarms_.calls.size(), 5);  // moved to 10:30: cancelled and armed again
  pull(pulledRow(QStringLiteral("r1"), QStringLiteral("2030-01-03T00:00:01Z"), fine, QStringLiteral("Lab call")));
  EXPECT_EQ(alarms_.calls.size(), 5);

  // An older row is skipped.
  pull(pulledRow(QStringLiteral("r1"), QStringLiteral("2029-12-31T00:00:00Z"), due, QStringLiteral("Old")));
  EXPECT_EQ(row(QStringLiteral("r1"))->title, QStringLiteral("Lab call"));

  // A deletion of an unknown id cancels nothing; of this one, its alarm.
  alarms_.calls.clear();
  pull(Json{{"id", "nobody"}, {"__deleted", true}});
  EXPECT_TRUE(alarms_.calls.isEmpty());
  pull(Json{{"id", "r1"}, {"__deleted", true}});
  EXPECT_FALSE(row(QStringLiteral("r1")));
  EXPECT_EQ(alarms_.calls, QStringList{QStringLiteral("cancel %1").arg(id)});
}

TEST_F(ReminderRepositoryTest, PulledRowsWithoutTheirTimesOrWithALocalChangeWaitingAreSkipped) {
  Json noDue = pulledRow(QStringLiteral("r1"), QStringLiteral("2030-01-01T00:00:00Z"), QString(), QStringLiteral("A"));
  noDue.erase("due_date");
  pull(noDue);
  Json noStamp =
      pulledRow(QStringLiteral("r2"), QString(), QStringLiteral("2030-05-06T09:00:00Z"), QStringLiteral("B"));
  noStamp.erase("updated_at");
  pull(noStamp);
  EXPECT_FALSE(row(QStringLiteral("r1")));
  EXPECT_FALSE(row(QStringLiteral("r2")));

  runTask(repo_->saveReminder(reminder(QStringLiteral("r3"), nine)));
  pull(pulledRow(QStringLiteral("r3"), QStringLiteral("2031-01-01T00:00:00Z"), QStringLiteral("2030-05-06T09:00:00Z"),
                 QStringLiteral("Theirs")));
  EXPECT_EQ(row(QStringLiteral("r3"))->title, QStringLiteral("Call back"));
  pull(Json{{"id", "r3"}, {"__deleted", true}});
  EXPECT_TRUE(row(QStringLiteral("r3")));

  // A row without its send stamp clears the local one; a past due time is left to the service to skip.
  Json past = pulledRow(QStringLiteral("r4"), QStringLiteral("2030-01-01T00:00:00Z"),
                        QStringLiteral("2020-01-01T00:00:00Z"), QStringLiteral("Gone by"));
  past["email_sent_at"] = "2020-01-01T00:00:00Z";
  pull(past);
  EXPECT_TRUE(row(QStringLiteral("r4"))->emailSentAt);
  past.erase("email_sent_at");
  past["updated_at"] = "2030-01-02T00:00:00Z";
  pull(past);
  EXPECT_FALSE(row(QStringLiteral("r4"))->emailSentAt);
}

// The reminders page reads the names and visit starts of a whole list in one
// call each; a clinic's list of well over a thousand takes them all, past
// the store's limit of values in one statement.
TEST_F(ReminderRepositoryTest, NamesAndVisitStartsOfAWholeListReadAtOnce) {
  constexpr int kMany = 1500;
  QStringList patients, visits;
  // One transaction: 3,000 single commits each wait for the disk, which on a
  // busy machine outlasts the read's own limit.
  run([this](Connection& c) {
    c.transaction([this](Connection& c) {
      for (int i = 0; i < kMany; ++i) {
        const QString id = QStringLiteral("p%1").arg(i);
        // Every hundredth patient has no name to show.
        const QString first = i % 100 == 7 ? QStringLiteral(" ") : QStringLiteral("First%1").arg(i);
        const QString last = i % 100 == 7 ? QString() : QStringLiteral("Last%1").arg(i);
        c.insert(PatientsCompanion::insert(id, first, last, "c1", nine, nine));
        c.insert(AppointmentsCompanion::insert(QStringLiteral("a%1").arg(i), id, nine.add(std::chrono::minutes(i)),
                                               nine.add(std::chrono::minutes(i + 30)), "Chair 1", "c1", nine, nine));
      }
    });
  });
  for (int i = 0; i < kMany; ++i) {
    patients << QStringLiteral("p%1").arg(i) << QStringLiteral("p%1").arg(i);  // each twice, as a list repeats them
    visits << QStringLiteral("a%1").arg(i);
  }
  patients << QString() << QStringLiteral("p-unknown");
  const QHash<QString, QString> names = runTask(repo_->patientNamesOf(patients));
  EXPECT_EQ(names.size(), kMany - kMany / 100);
  EXPECT_EQ(names.value(QStringLiteral("p1499")), u"First1499 Last1499");
  EXPECT_FALSE(names.contains(QStringLiteral("p7")));
  const QHash<QString, DateTime> starts = runTask(repo_->visitStartsOf(visits));
  ASSERT_EQ(starts.size(), kMany);
  EXPECT_EQ(starts.value(QStringLiteral("a1234")), nine.add(std::chrono::minutes(1234)));
}

}  // namespace
}  // namespace qiv::test
