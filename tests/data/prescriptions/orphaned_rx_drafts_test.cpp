// Drafts left by staff whose access was turned off, read from the real
// encrypted store and followed as its tables change.

#include "data/prescriptions/orphaned_rx_drafts.h"
#include "data/local/connection.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/rx_device_fixture.h"
#include "support/store_unit.h"

#include <gtest/gtest.h>
#include <QSignalSpy>
#include <QTest>

namespace qiv::test {
namespace {

// A null author leaves createdBy unset, while a blank one such as "  " is stored as text, so a
// test can tell a missing author from an empty one. The defaults make a draft for patient p1, so a
// call spells out just what differs.
Prescription orphanDraft(const char* id, const char* author, DateTime date, const char* status = "draft",
                         const char* patient = "p1") {
  Prescription p;
  p.id = QString::fromUtf8(id);
  p.patientId = QString::fromUtf8(patient);
  p.date = date;
  p.status = QString::fromUtf8(status);
  if (author) p.createdBy = QString::fromUtf8(author);
  return p;
}

// An empty name leaves displayName untouched, which gives the tests a member who is known but has
// no name to show.
ClinicMember orphanMember(const char* user, MemberStatus status, const char* name = "") {
  ClinicMember m;
  m.userId = QString::fromUtf8(user);
  m.status = status;
  if (*name) m.displayName = QString::fromUtf8(name);
  return m;
}

// Keeps the order of the list, so comparing the ids checks the sorting as well as the selection.
QStringList orphanIds(const QList<Prescription>& list) {
  QStringList out;
  for (const Prescription& p : list) out << p.id;
  return out;
}

TEST(OrphanedRxDraftRules, WhoseDraftsCountAsLeftBehind) {
  // Two dates are enough to test both sort keys: "unknown" on March 1 comes first, then the four
  // March 2 drafts fall back to their ids.
  const DateTime march1 = DateTime::utc(2025, 3, 1), march2 = DateTime::utc(2025, 3, 2);
  // b-paused stands before a-paused here, so a sort by date alone that kept the input order would
  // fail. The "signed" draft has a disabled author, so its status is the one thing that keeps it
  // out.
  const QList<Prescription> drafts{orphanDraft("b-paused", "u-paused", march2),
                                   orphanDraft("a-paused", "u-paused", march2),
                                   orphanDraft("active", "u-active", march1),
                                   orphanDraft("unknown", " u-gone ", march1),
                                   orphanDraft("no-author", nullptr, march1),
                                   orphanDraft("blank-author", "  ", march1),
                                   orphanDraft("signed", "u-disabled", march1, "signed"),
                                   orphanDraft("disabled", "u-disabled", march2),
                                   orphanDraft("invited", "u-invited", march2)};
  // The padding in " u-active " matters: if ids were compared untrimmed, the draft "active" would
  // find no member and be listed as left behind.
  const QList<ClinicMember> members{
      orphanMember("u-paused", MemberStatus::paused), orphanMember(" u-active ", MemberStatus::active),
      orphanMember("u-disabled", MemberStatus::disabled, "Dr Left"), orphanMember("u-invited", MemberStatus::invited)};
  // Oldest first, equal dates by id; active authors, missing authors and
  // signed scripts never count.
  EXPECT_EQ(orphanIds(orphanedRxDrafts(drafts, members)),
            (QStringList{"unknown", "a-paused", "b-paused", "disabled", "invited"}));
  // Before any member is known, nobody's drafts count.
  EXPECT_TRUE(orphanedRxDrafts(drafts, {}).isEmpty());
  // The lookup has to trim the id it is given. A member without a name and a missing author both
  // give an empty string rather than a failure.
  EXPECT_EQ(rxAuthorName(QStringLiteral(" u-disabled "), members), QStringLiteral("Dr Left"));
  EXPECT_EQ(rxAuthorName(QStringLiteral("u-paused"), members), QString());
  EXPECT_EQ(rxAuthorName(std::nullopt, members), QString());
}

using OrphanedRxDraftsStoreTest = RxStoreFixture;

// Each patient gets one appointment and one draft, so a patient skipped by the lookups shows up as
// a draft lacking its name or its provider.
TEST_F(OrphanedRxDraftsStoreTest, DraftsOfMoreThanAThousandPatientsAreAllRead) {
  const QString clinic = device_->session.clinicId;
  constexpr int kPatients = 1200;
  onStore(*device_->db, [clinic](Connection& c) {
    // One transaction holds all 3,601 inserts: the member, then three rows for each of the 1,200
    // patients.
    c.transaction([clinic](Connection& t) {
      // This member wrote none of the drafts, but a row is needed: with no members known, no draft
      // counts and the read would come back empty.
      t.execute(QStringLiteral("INSERT INTO clinic_members (id, clinic_id, user_id, role, status, updated_at) VALUES "
                               "('m-here', ?, 'u-here', 'dentist', 'active', 1)"),
                {clinic});
      for (int i = 0; i < kPatients; ++i) {
        const QString patient = QStringLiteral("many-%1").arg(i);
        t.execute(QStringLiteral("INSERT INTO patients (id, first_name, last_name, clinic_id, created_at, updated_at, "
                                 "deleted) VALUES (?, 'Name', ?, ?, 1, 1, 0)"),
                  {patient, QString::number(i), clinic});
        t.execute(QStringLiteral(
                      "INSERT INTO appointments (id, patient_id, start_time, end_time, operatory_id, "
                      "provider_id, clinic_id, created_at, updated_at) VALUES (?, ?, 1, 2, 'o1', 'prov-1', ?, 1, 1)"),
                  {QStringLiteral("appt-%1").arg(i), patient, clinic});
        // The author u-gone has no member row, which is what makes every one of these drafts
        // count.
        t.execute(
            QStringLiteral("INSERT INTO prescriptions (id, patient_id, date, medications_json, doctor_name, "
                           "created_by, status, clinic_id, updated_at) VALUES (?, ?, 1, '[]', 'Dr Gone', 'u-gone', "
                           "'draft', ?, 1)"),
            {QStringLiteral("rx-many-%1").arg(i), patient, clinic});
      }
    });
  });
  // The temporary source lives until the end of this full expression, so it is still there while
  // runTask runs its read.
  const QList<OrphanedRxDraft> read = runTask(OrphanedRxDraftsSource(*device_->db, [clinic] { return clinic; }).read());
  ASSERT_EQ(read.size(), kPatients);
  // The size alone would not reveal a patient lookup that stopped early, because a draft without a
  // patient row stays in the list with an empty name. Hence the check of name and provider on each
  // draft.
  for (const OrphanedRxDraft& d : read) {
    ASSERT_TRUE(d.patientName.startsWith(u"Name ")) << d.prescription.id.toStdString();
    ASSERT_EQ(d.providerIds, QStringList{QStringLiteral("prov-1")}) << d.prescription.id.toStdString();
  }
}

TEST_F(OrphanedRxDraftsStoreTest, TheSourceNamesPatientAuthorAndProvidersAndFollowsTheTables) {
  const QString clinic = device_->session.clinicId;
  const auto exec = [this](const QString& sql, SqlParams params) {
    onStore(*device_->db, [sql, params](Connection& c) { c.execute(sql, params); });
  };
  const QString stamp = QStringLiteral("1700000000");
  // m3 has the status active but is marked deleted, so it is the deleted flag alone that makes the
  // drafts of u-removed count.
  exec(QStringLiteral("INSERT INTO clinic_members (id, clinic_id, user_id, role, status, display_name, updated_at, "
                      "deleted) VALUES ('m1', ?, 'u-paused', 'dentist', 'paused', 'Dr Paused', 1700000000, 0), "
                      "('m2', ?, 'u-here', 'dentist', 'active', 'Dr Here', 1700000000, 0), "
                      "('m3', ?, 'u-removed', 'assistant', 'active', 'Ms Removed', 1700000000, 1)"),
       {clinic, clinic, clinic});
  // The stray spaces around the names test trimming: ' Sara' and 'Ahmadi ' must read as "Sara
  // Ahmadi".
  exec(QStringLiteral("INSERT INTO patients (id, first_name, last_name, clinic_id, created_at, updated_at, deleted) "
                      "VALUES ('p1', ' Sara', 'Ahmadi ', ?, 1, 1, 0), ('p-gone', 'Old', 'Patient', ?, 1, 1, 1)"),
       {clinic, clinic});
  // Four appointments yield two providers: ' prov-1 ' is trimmed, prov-2 is taken as it is, the
  // empty id of a3 is dropped, and a4 belongs to another clinic.
  exec(QStringLiteral("INSERT INTO appointments (id, patient_id, start_time, end_time, operatory_id, provider_id, "
                      "clinic_id, created_at, updated_at) VALUES ('a1', 'p1', 1, 2, 'o1', ' prov-1 ', ?, 1, 1), "
                      "('a2', 'p1', 3, 4, 'o1', 'prov-2', ?, 1, 1), ('a3', 'p1', 5, 6, 'o1', '', ?, 1, 1), "
                      "('a4', 'p1', 7, 8, 'o1', 'prov-other-clinic', 'another', 1, 1)"),
       {clinic, clinic, clinic});
  const auto save = [this](Prescription p) { runTask(device_->prescriptions->savePrescription(p)); };
  // Three of these five drafts are expected back. rx-here has an active author, and
  // rx-deleted-patient belongs to a patient marked deleted, which is treated differently from a
  // patient with no row at all.
  save(orphanDraft("rx-paused", "u-paused", DateTime::utc(2025, 3, 2)));
  save(orphanDraft("rx-removed", "u-removed", DateTime::utc(2025, 3, 1)));
  save(orphanDraft("rx-here", "u-here", DateTime::utc(2025, 3, 1)));
  save(orphanDraft("rx-no-patient", "u-nobody", DateTime::utc(2025, 3, 3), "draft", "p-missing"));
  save(orphanDraft("rx-deleted-patient", "u-nobody", DateTime::utc(2025, 3, 3), "draft", "p-gone"));

  // A named source, since the watch further down is started from it; being declared first, it is
  // destroyed after the watch.
  OrphanedRxDraftsSource source(*device_->db, [clinic] { return clinic; });
  const QList<OrphanedRxDraft> read = runTask(source.read());
  // Stops the test on a wrong size, as the checks below index up to 2. The order follows the draft
  // dates, March 1, 2 and 3, not the order of saving.
  ASSERT_EQ(read.size(), 3);
  // A soft-deleted membership counts as gone but still names its author.
  EXPECT_EQ(read[0].prescription.id, QStringLiteral("rx-removed"));
  EXPECT_EQ(read[0].authorName, QStringLiteral("Ms Removed"));
  EXPECT_EQ(read[0].patientName, QStringLiteral("Sara Ahmadi"));
  EXPECT_EQ(read[0].providerIds, (QStringList{"prov-1", "prov-2"}));
  EXPECT_EQ(read[1].prescription.id, QStringLiteral("rx-paused"));
  EXPECT_EQ(read[1].authorName, QStringLiteral("Dr Paused"));
  // A draft whose patient row is missing stays, without a name or providers.
  EXPECT_EQ(read[2].prescription.id, QStringLiteral("rx-no-patient"));
  EXPECT_EQ(read[2].patientName, QString());
  EXPECT_TRUE(read[2].providerIds.isEmpty());
  // With no clinic id the source gives an empty list, although the store holds drafts that would
  // count.
  EXPECT_TRUE(runTask(OrphanedRxDraftsSource(*device_->db, [] { return QString(); }).read()).isEmpty());

  // The member back at work: her draft leaves the watched list at the next change.
  auto watch = source.watch();
  // The watch holds no value until its first read arrives, so this wait must come before the value
  // is dereferenced.
  ASSERT_TRUE(waitUntil([&] { return watch->value().has_value(); }, std::chrono::seconds(5)));
  ASSERT_EQ(watch->value()->size(), 3);
  exec(QStringLiteral("UPDATE clinic_members SET status = 'active' WHERE id = 'm1'"), {});
  // A plain statement announces no table change; a store write does.
  save(orphanDraft("rx-here-2", "u-here", DateTime::utc(2025, 3, 4)));
  // The draft just saved has an active author and adds nothing itself, so the drop from 3 to 2
  // comes from m1 being active again, which takes rx-paused out.
  ASSERT_TRUE(waitUntil([&] { return watch->value()->size() == 2; }, std::chrono::seconds(5)));
  EXPECT_EQ((*watch->value())[0].prescription.id, QStringLiteral("rx-removed"));
}

}  // namespace
}  // namespace qiv::test
