/*
 * Tests how a clinic's message log behaves on one device, from a local write to its sync with the
 * backend. A write through log_ has to leave both a stored row and outbox entries, so the tests
 * read back both sides with logRow() and queued(). Rows from other devices enter through pull(),
 * which holds back a copy while the same id is still queued. That is why clearOutbox() stands in
 * for a finished push before a pull that is meant to apply. Reads are covered as pages, per
 * patient and as a live watch.
 */
#include "core/utils/sync_date.h"
#include "domain/access/access_refused.h"
#include "support/messaging_store_fixture.h"
#include "support/test_time.h"

#include <QSignalSpy>

namespace qiv::test {
namespace {

using namespace std::chrono_literals;

using CommunicationLogTest = MessagingStoreTest;

// Builds a row that is accepted as it stands, so a test can erase or overwrite one field and put
// the outcome down to that field. It carries no "created_by", which the author checks rely on.
Json pulledLogRow(const QString& id, const QString& updatedAt) {
  return Json{{"id", id},
              {"patient_id", "p1"},
              {"channel", "sms"},
              {"subject", "Pulled"},
              {"body", "From another device"},
              {"status", "sent"},
              {"sent_at", "2031-05-06T08:00:00.000Z"},
              {"clinic_id", "c1"},
              {"updated_at", updatedAt},
              {"deleted", false}};
}

TEST_F(CommunicationLogTest, ALoggedMessageTravelsWithoutItsAuthorAndCommitsWithItsAudit) {
  CommunicationEntry e = entry(QStringLiteral("m1"), nine);
  e.createdBy = QStringLiteral("someone-else");  // the session decides the author
  runTask(log_->log(e));
  const auto row = logRow(QStringLiteral("m1"));
  ASSERT_TRUE(row);
  EXPECT_EQ(row->clinicId, QStringLiteral("c1"));
  EXPECT_EQ(row->createdBy, QStringLiteral("u1"));
  EXPECT_EQ(row->sentAt, nine);
  EXPECT_FALSE(row->deleted);
  const std::vector<Json> sent = queued();
  ASSERT_EQ(sent.size(), 1u);
  // The payload's field list is pinned in full: "created_by" is missing although the stored row
  // has an author, and a field added to or dropped from the payload fails here.
  EXPECT_EQ(keys(sent[0]),
            (QStringList{"id", "patient_id", "channel", "subject", "body", "status", "sent_at", "follow_up_id", "epoch",
                         "step", "direction", "outcome", "clinic_id", "updated_at", "deleted"}));
  EXPECT_EQ(sent[0]["sent_at"], "2031-05-06T09:00:00.000Z");
  EXPECT_EQ(queued(QStringLiteral("audit_log")).size(), 1u);
  // The entry read back must equal the one passed in except for the author, so the expected copy
  // takes the session's user first.
  e.createdBy = QStringLiteral("u1");
  EXPECT_EQ(runTask(log_->getForPatient(QStringLiteral("p1"))), QList<CommunicationEntry>{e});
}

TEST_F(CommunicationLogTest, TheSameIdTwiceKeepsTheFirstRowAndQueuesItAgain) {
  runTask(log_->log(entry(QStringLiteral("m1"), nine)));
  const auto first = logRow(QStringLiteral("m1"));
  // Time, status and body all differ from the first call, so an overwrite of any of them would
  // show in the comparison with the first row.
  CommunicationEntry changed =
      entry(QStringLiteral("m1"), nine.add(1h), QStringLiteral("p1"), QStringLiteral("failed"));
  changed.body = QStringLiteral("Something else");
  runTask(log_->log(changed));
  EXPECT_EQ(logRow(QStringLiteral("m1")), first);
  const std::vector<Json> sent = queued();
  ASSERT_EQ(sent.size(), 2u);
  // The second payload is built from the stored row, not from the argument: it says "sent"
  // although the repeated call passed "failed".
  EXPECT_EQ(sent[1]["status"], "sent");
  EXPECT_EQ(sent[1]["body"], "See you tomorrow at 9.");
}

TEST_F(CommunicationLogTest, OnlyAMemberWhoMayContactPatientsWrites) {
  struct Case {
    const char* what;
    UserRole role;
    MemberStatus status;
    bool written;
  };
  const Case cases[] = {
      {"receptionist", UserRole::receptionist, MemberStatus::active, true},
      {"dentist", UserRole::dentist, MemberStatus::active, true},
      {"lab", UserRole::lab, MemberStatus::active, false},
      {"paused receptionist", UserRole::receptionist, MemberStatus::paused, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    // The same log_ serves all the cases, so the access check has to follow the session as it
    // stands at each call.
    session_.role = c.role;
    session_.status = c.status;
    // Each case needs a fresh id. A repeated id keeps its earlier row, and that row would make a
    // refused write look stored.
    const QString id = QStringLiteral("m%1").arg(++n);
    clearOutbox();
    bool refused = false;
    try {
      runTask(log_->log(entry(id, nine)));
    } catch (const AccessRefused&) {
      refused = true;
    }
    EXPECT_EQ(refused, !c.written) << c.what;
    EXPECT_EQ(logRow(id).has_value(), c.written) << c.what;
    EXPECT_EQ(outboxCount(), c.written ? 2 : 0) << c.what;  // the row and its audit entry, or nothing
  }
}

TEST_F(CommunicationLogTest, TheClinicsLogPagesNewestFirstWithNamesAndTheFailedFilter) {
  savePatient(QStringLiteral("p1"), QStringLiteral("Sara"), QStringLiteral("Karimi"));
  // With an empty last name the listed name must be "Omid" alone, with no trailing space.
  savePatient(QStringLiteral("p2"), QStringLiteral("Omid"), QString());
  runTask(patients_->deletePatient(QStringLiteral("p2")));
  // Two at the same second, ordered by id; one of a patient this device never saw.
  runTask(log_->log(entry(QStringLiteral("a"), nine, QStringLiteral("p1"))));
  runTask(log_->log(entry(QStringLiteral("b"), nine, QStringLiteral("p1"), QStringLiteral("failed"))));
  runTask(log_->log(entry(QStringLiteral("c"), nine.subtract(1h), QStringLiteral("p2"), QStringLiteral("failed"))));
  runTask(log_->log(entry(QStringLiteral("d"), nine.subtract(2h), QStringLiteral("ghost"))));
  runTask(log_->log(entry(QStringLiteral("e"), nine.add(1h), QStringLiteral("p1"))));

  const auto ids = [](const QList<CommunicationEntry>& list) {
    QStringList out;
    for (const auto& e : list) out << e.id;
    return out;
  };
  const auto all = runTask(log_->getRecent(std::nullopt, std::nullopt, false, 10));
  // The times run e 10:00, b and a 9:00, c 8:00, d 7:00. The tie at 9:00 is broken by id in
  // descending order, so b comes before a.
  EXPECT_EQ(ids(all), (QStringList{"e", "b", "a", "c", "d"}));
  EXPECT_EQ(all[0].patientName, QStringLiteral("Sara Karimi"));
  EXPECT_EQ(all[3].patientName, QStringLiteral("Omid"));  // a soft-deleted patient still names the entry
  EXPECT_EQ(all[4].patientName, std::nullopt);            // no patient row: listed without a name

  // Paging by (sent time, id) of the last entry neither repeats nor skips.
  const auto first = runTask(log_->getRecent(std::nullopt, std::nullopt, false, 2));
  EXPECT_EQ(ids(first), (QStringList{"e", "b"}));
  // The first page ends at (9:00, b) and a shares that time. A cursor on time alone would either
  // skip a or return b again; the id settles it.
  const auto second = runTask(log_->getRecent(first.last().sentAt, first.last().id, false, 2));
  EXPECT_EQ(ids(second), (QStringList{"a", "c"}));
  const auto third = runTask(log_->getRecent(second.last().sentAt, second.last().id, false, 2));
  EXPECT_EQ(ids(third), (QStringList{"d"}));

  // The filter has to apply before the limit. The newest entry, e, did not fail, so limiting to 1
  // first would leave an empty page instead of b.
  const auto failed = runTask(log_->getRecent(std::nullopt, std::nullopt, true, 1));
  EXPECT_EQ(ids(failed), (QStringList{"b"}));
  EXPECT_EQ(ids(runTask(log_->getRecent(failed.last().sentAt, failed.last().id, true, 5))), (QStringList{"c"}));

  const auto mine = runTask(log_->getForPatient(QStringLiteral("p1")));
  EXPECT_EQ(ids(mine), (QStringList{"e", "b", "a"}));
  // The per-patient list leaves the name unset even though p1 has a patient row.
  EXPECT_EQ(mine[0].patientName, std::nullopt);
}

TEST_F(CommunicationLogTest, APatientsLogIsWatched) {
  auto watch = log_->watchForPatient(QStringLiteral("p1"));
  QSignalSpy updates(watch.get(), &ValueWatchBase::updated);
  // wait() only notices a signal that arrives while it runs, so nothing between opening the watch
  // and this line may run the event loop.
  ASSERT_TRUE(updates.wait(safetyNetMs(5000)));
  EXPECT_TRUE(watch->value()->isEmpty());
  runTask(log_->log(entry(QStringLiteral("m1"), nine)));
  runTask(log_->log(entry(QStringLiteral("other"), nine, QStringLiteral("p2"))));
  // Both writes have finished by now, so a size of 1 also shows that p2's entry stays out of p1's
  // watch. Waiting on the value avoids depending on how many updates are emitted.
  ASSERT_TRUE(waitUntil([&] { return watch->value() && watch->value()->size() == 1; }));
  EXPECT_EQ(watch->value()->first().id, QStringLiteral("m1"));
  clearOutbox();  // sent: a deletion from the backend now applies
  pull(Json{{"id", "m1"}, {"__deleted", true}});
  ASSERT_TRUE(waitUntil([&] { return watch->value() && watch->value()->isEmpty(); }));
}

TEST_F(CommunicationLogTest, PulledRows) {
  // The channel has two uses: its presence says the row must be stored, and its value is what the
  // stored row must hold.
  struct Case {
    const char* what;
    Json row;
    std::optional<QString> channel;  // none: the row is not stored
    QString status = QStringLiteral("sent");
  };
  // The rows have ids of their own because they all go into one store, where an earlier copy could
  // decide the fate of a later one.
  Json noChannel = pulledLogRow(QStringLiteral("r1"), QStringLiteral("2031-05-06T08:00:01.000Z"));
  noChannel.erase("channel");
  Json noStatus = pulledLogRow(QStringLiteral("r2"), QStringLiteral("2031-05-06T08:00:01.000Z"));
  noStatus.erase("status");
  Json noSentAt = pulledLogRow(QStringLiteral("r3"), QStringLiteral("2031-05-06T08:00:01.000Z"));
  noSentAt.erase("sent_at");
  Json badSentAt = pulledLogRow(QStringLiteral("r4"), QStringLiteral("2031-05-06T08:00:01.000Z"));
  badSentAt["sent_at"] = "yesterday";
  Json noStamp = pulledLogRow(QStringLiteral("r5"), QString());
  noStamp.erase("updated_at");
  Json noClinic = pulledLogRow(QStringLiteral("r6"), QStringLiteral("2031-05-06T08:00:01.000Z"));
  noClinic["clinic_id"] = "";
  Json otherClinic = pulledLogRow(QStringLiteral("r7"), QStringLiteral("2031-05-06T08:00:01.000Z"));
  otherClinic["clinic_id"] = "c2";
  Json failed = pulledLogRow(QStringLiteral("r8"), QStringLiteral("2031-05-06T08:00:01.000Z"));
  failed["status"] = "failed";
  // The epoch comes as a floating-point number and the step as an integer; both must be stored as
  // whole numbers, 2 and 1.
  failed["epoch"] = 2.0;
  failed["step"] = 1;
  const Case cases[] = {
      {"without a channel: e-mail", noChannel, QStringLiteral("email")},
      {"without a status: sent", noStatus, QStringLiteral("sms")},
      {"without a sent time: skipped", noSentAt, std::nullopt},
      {"an unreadable sent time: skipped", badSentAt, std::nullopt},
      {"without updated_at: skipped", noStamp, std::nullopt},
      {"naming no clinic: skipped", noClinic, std::nullopt},
      {"of another clinic: dropped", otherClinic, std::nullopt},
      {"failed, with the follow-up trail", failed, QStringLiteral("sms"), QStringLiteral("failed")},
  };
  for (const Case& c : cases) {
    pull(c.row);
    const auto row = logRow(jsonString(c.row, "id"));
    EXPECT_EQ(row.has_value(), c.channel.has_value()) << c.what;
    // A mismatch has already been reported above, and the checks below need both a row and an
    // expected channel.
    if (!row || !c.channel) continue;
    EXPECT_EQ(row->channel, *c.channel) << c.what;
    EXPECT_EQ(row->status, c.status) << c.what;
    EXPECT_EQ(row->sentAt, DateTime::utc(2031, 5, 6, 8, 0).toLocal()) << c.what;
  }
  EXPECT_EQ(logRow(QStringLiteral("r8"))->epoch, 2);
  EXPECT_EQ(logRow(QStringLiteral("r8"))->step, 1);
}

TEST_F(CommunicationLogTest, APulledRowNeverOvertakesAnUnsentLocalRowNorALaterCopyTaken) {
  runTask(log_->log(entry(QStringLiteral("m1"), nine)));
  // Still queued here: the pulled copy waits.
  pull(pulledLogRow(QStringLiteral("m1"), QStringLiteral("2099-01-01T00:00:00.000Z")));
  EXPECT_EQ(logRow(QStringLiteral("m1"))->subject, QStringLiteral("Your visit"));
  clearOutbox();
  // Sent: the server's copy replaces it, though stamped before this device's
  // own write; without "created_by", the author stays.
  const DateTime local = logRow(QStringLiteral("m1"))->updatedAt;
  // With T as the local write time, the copy at T-1h is taken and the one at T-2h is then refused.
  // The stamp is therefore weighed against the last copy taken, not against the local write.
  const QString earlier = SyncDate::toIso(local.subtract(1h));
  pull(pulledLogRow(QStringLiteral("m1"), earlier));
  EXPECT_EQ(logRow(QStringLiteral("m1"))->subject, QStringLiteral("Pulled"));
  EXPECT_EQ(logRow(QStringLiteral("m1"))->createdBy, QStringLiteral("u1"));
  // A copy older than the one taken stays out.
  Json late = pulledLogRow(QStringLiteral("m1"), SyncDate::toIso(local.subtract(2h)));
  late["subject"] = "Late";
  pull(late);
  EXPECT_EQ(logRow(QStringLiteral("m1"))->subject, QStringLiteral("Pulled"));
  // Newer: with "created_by" null, the author is cleared.
  Json cleared = pulledLogRow(QStringLiteral("m1"), QStringLiteral("2099-01-02T00:00:00.000Z"));
  // An explicit null differs from a missing key: the missing key kept "u1" above, while null
  // clears it.
  cleared["created_by"] = nullptr;
  pull(cleared);
  EXPECT_EQ(logRow(QStringLiteral("m1"))->createdBy, std::nullopt);
  // The stamps rise from one pull to the next, since a copy older than the last one taken would be
  // ignored.
  Json named = pulledLogRow(QStringLiteral("m1"), QStringLiteral("2099-01-03T00:00:00.000Z"));
  named["created_by"] = "u9";
  pull(named);
  EXPECT_EQ(logRow(QStringLiteral("m1"))->createdBy, QStringLiteral("u9"));
  // The deletion carries no "updated_at", yet it removes a row whose last copy is stamped
  // 2099-01-03.
  pull(Json{{"id", "m1"}, {"__deleted", true}});
  EXPECT_FALSE(logRow(QStringLiteral("m1")));
}

}  // namespace
}  // namespace qiv::test
