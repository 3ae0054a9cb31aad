// SOAP notes on the real encrypted store: what a write commits, the chart
// right and the dentist scope checked inside its unit, a note kept on its
// patient, and pulled rows.

#include "support/chart_store_fixture.h"

#include "core/errors/app_error_kind.h"
#include "core/utils/sync_date.h"
#include "data/clinical_notes/offline_clinical_note_repository.h"
#include "data/local/tables/clinical_notes_table.h"
#include "domain/access/access_refused.h"
#include "domain/entities/entity_json.h"
#include "support/store_unit.h"

namespace qiv::test {
namespace {

class Notes : public ChartStoreFixture {
 protected:
  void SetUp() override {
    ChartStoreFixture::SetUp();
    notes_ = std::make_unique<OfflineClinicalNoteRepository>(*db_, *engine_, session_, *permissions_);
  }
  void TearDown() override {
    notes_.reset();
    ChartStoreFixture::TearDown();
  }
  ClinicalNote note(const QString& id, const QString& patient = QStringLiteral("patient-1")) const {
    return ClinicalNote{.id = id,
                        .patientId = patient,
                        .date = DateTime::local(2024, 4, 2, 11, 15),
                        .subjective = QStringLiteral("pain on biting"),
                        .objective = QStringLiteral("deep caries 36"),
                        .assessment = QStringLiteral("pulpitis"),
                        .plan = QStringLiteral("root canal")};
  }
  std::optional<ClinicalNoteRow> stored(const QString& id) {
    return onStore(
        *db_, [id](Connection& c) { return c.selectOne<ClinicalNotesTable>(QStringLiteral("WHERE id = ?"), {id}); });
  }
  std::vector<Json> pushed() { return queued(QStringLiteral("clinical_notes")); }
  void pull(const Json& row) { pullRow(QStringLiteral("clinical_notes"), row); }
  void sameWrites(int outbox, int audit) {
    EXPECT_EQ(outboxCount(), outbox);
    EXPECT_EQ(auditCount(), audit);
  }
  void addAppointment(const QString& patient, const QString& doctor) {
    sql(QStringLiteral("INSERT INTO appointments (id, patient_id, start_time, end_time, operatory_id, provider_id, "
                       "clinic_id, created_at, updated_at) VALUES ('ap-%1', '%1', 0, 1800, 'op1', '%2', "
                       "'clinic-1', 0, 0);")
            .arg(patient, doctor));
  }

  std::unique_ptr<OfflineClinicalNoteRepository> notes_;
};

TEST_F(Notes, ASaveCommitsRowOutboxAndAuditAndKeepsTheFirstAuthor) {
  runTask(notes_->saveNote(note("n1")));
  auto row = stored("n1");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->createdBy, "user-dentist");
  EXPECT_EQ(row->clinicId, "clinic-1");
  sameWrites(2, 1);  // the row's upsert and its audit entry
  const Json payload = pushed().at(0);
  EXPECT_FALSE(payload.contains("created_by"));  // the author never leaves the device
  for (const char* key : {"id", "patient_id", "date", "subjective", "objective", "assessment", "plan", "clinic_id",
                          "updated_at", "deleted"})
    EXPECT_TRUE(payload.contains(key)) << key;
  EXPECT_EQ(jsonString(payload, "plan"), "root canal");

  session_.userId = QStringLiteral("user-other");
  auto edited = note("n1");
  edited.plan = QStringLiteral("extraction");
  runTask(notes_->saveNote(edited));
  EXPECT_EQ(stored("n1")->createdBy, "user-dentist");
  EXPECT_EQ(stored("n1")->plan, "extraction");
  // Over the stored note only what the save changed is named: another
  // device's section is not put back from this copy.
  EXPECT_EQ(pushed().back().value("changed_columns", Json()), Json::array({"plan"}));
  runTask(notes_->saveNote(note("n2")));
  EXPECT_EQ(stored("n2")->createdBy, "user-other");

  const auto listed = runTask(notes_->getNotesForPatient(QStringLiteral("patient-1")));
  ASSERT_EQ(listed.size(), 2);
}

TEST_F(Notes, DeleteKeepsTheRowAndASaveBringsItBack) {
  runTask(notes_->saveNote(note("n1")));
  runTask(notes_->deleteNote(QStringLiteral("n1")));
  runTask(notes_->deleteNote(QStringLiteral("missing")));
  EXPECT_TRUE(stored("n1")->deleted);
  auto payloads = pushed();
  ASSERT_EQ(payloads.size(), 2u);
  EXPECT_TRUE(payloads[1]["deleted"].get<bool>());
  EXPECT_EQ(jsonString(payloads[1], "subjective"), "pain on biting");  // the whole row travels,
  EXPECT_EQ(payloads[1].value("changed_columns", Json()),
            Json::array({"deleted"}));  // naming the one column it changes
  EXPECT_TRUE(runTask(notes_->getNotesForPatient(QStringLiteral("patient-1"))).isEmpty());

  runTask(notes_->saveNote(note("n1")));
  EXPECT_FALSE(stored("n1")->deleted);
  EXPECT_EQ(pushed().size(), 3u);
  EXPECT_EQ(pushed().back().value("changed_columns", Json()), Json::array({"deleted"}));
}

TEST_F(Notes, ANoteNeverMovesToAnotherPatient) {
  runTask(notes_->saveNote(note("n1")));
  const int outbox = outboxCount();
  auto error = failureOf(notes_->saveNote(note("n1", QStringLiteral("patient-2"))));
  ASSERT_TRUE(error);
  EXPECT_THROW(std::rethrow_exception(error), NoteMovedRefused);
  EXPECT_EQ(stored("n1")->patientId, "patient-1");
  EXPECT_EQ(outboxCount(), outbox);
}

// Every refusal leaves the store as it was: no row, no outbox entry, no audit entry.
TEST_F(Notes, RefusedWritesLeaveNothingBehind) {
  // Without the chart right.
  signInAs(UserRole::receptionist);
  auto error = failureOf(notes_->saveNote(note("n1")));
  ASSERT_TRUE(error);
  EXPECT_THROW(std::rethrow_exception(error), ChartWriteRefused);
  EXPECT_FALSE(stored("n1"));
  sameWrites(0, 0);

  // Narrowed to dr-1: a patient of another dentist is refused, dr-1's is not.
  signInAs(UserRole::assistant, {QStringLiteral("dr-1")});
  addAppointment(QStringLiteral("patient-1"), QStringLiteral("dr-1"));
  addAppointment(QStringLiteral("patient-2"), QStringLiteral("dr-2"));
  error = failureOf(notes_->saveNote(note("n2", QStringLiteral("patient-2"))));
  ASSERT_TRUE(error);
  EXPECT_THROW(std::rethrow_exception(error), DoctorScopeRefused);
  EXPECT_FALSE(stored("n2"));
  sameWrites(0, 0);
  runTask(notes_->saveNote(note("n1")));
  ASSERT_TRUE(stored("n1"));

  // The stored note's patient is checked on delete too: a note pulled for
  // another dentist's patient cannot be deleted from here.
  pull(Json{{"id", "n3"},
            {"patient_id", "patient-2"},
            {"date", "2024-04-01T08:00:00.000Z"},
            {"clinic_id", "clinic-1"},
            {"updated_at", "2024-04-01T08:00:00.000Z"}});
  int outbox = outboxCount();
  error = failureOf(notes_->deleteNote(QStringLiteral("n3")));
  ASSERT_TRUE(error);
  EXPECT_THROW(std::rethrow_exception(error), DoctorScopeRefused);
  EXPECT_FALSE(stored("n3")->deleted);
  EXPECT_EQ(outboxCount(), outbox);

  // A scope that cannot be read refuses, to be tried again.
  sql(QStringLiteral("ALTER TABLE appointments RENAME TO appointments_away;"));
  error = failureOf(notes_->deleteNote(QStringLiteral("n1")));
  sql(QStringLiteral("ALTER TABLE appointments_away RENAME TO appointments;"));
  ASSERT_TRUE(error);
  try {
    std::rethrow_exception(error);
  } catch (const AccessRefused& refused) {
    EXPECT_TRUE(refused.retryable());
  } catch (...) {
    ADD_FAILURE() << "not a retryable refusal";
  }
  EXPECT_FALSE(stored("n1")->deleted);
  EXPECT_EQ(outboxCount(), outbox);
}

Json remoteNote(const QString& updatedAt) {
  return Json{{"id", "n1"},
              {"patient_id", "patient-1"},
              {"date", "2024-04-01T08:00:00.000Z"},
              {"subjective", "remote"},
              {"clinic_id", "clinic-1"},
              {"updated_at", updatedAt.toStdString()},
              {"deleted", false}};
}

TEST_F(Notes, PulledRows) {
  runTask(notes_->saveNote(note("n1")));
  const DateTime local = stored("n1")->updatedAt;

  Json noStamp = remoteNote(SyncDate::toIso(local));
  noStamp.erase("updated_at");
  pull(noStamp);
  EXPECT_EQ(stored("n1")->subjective, "pain on biting");  // a row without a stamp is skipped

  // Stamped before this device's own save: that stamp orders nothing.
  pull(remoteNote(SyncDate::toIso(local.subtract(std::chrono::hours(1)))));
  EXPECT_EQ(stored("n1")->subjective, "remote");
  EXPECT_EQ(stored("n1")->objective, "");              // a missing section is empty
  EXPECT_EQ(stored("n1")->createdBy, "user-dentist");  // no author named: the local one stays
  Json late = remoteNote(SyncDate::toIso(local.subtract(std::chrono::hours(2))));
  late["subjective"] = "late copy";
  pull(late);
  EXPECT_EQ(stored("n1")->subjective, "remote");  // older than the copy taken: kept out
  Json authored = remoteNote(QStringLiteral("2030-01-01T00:00:00.000Z"));
  authored["created_by"] = "user-remote";
  authored["deleted"] = true;
  pull(authored);
  EXPECT_EQ(stored("n1")->createdBy, "user-remote");
  EXPECT_TRUE(stored("n1")->deleted);  // a remote soft delete stays a row

  pull(Json{{"id", "n1"}, {"__deleted", true}});
  EXPECT_FALSE(stored("n1"));
}

TEST_F(Notes, TheWatchFollowsTheTableNewestFirst) {
  auto watch = notes_->watchNotesForPatient(QStringLiteral("patient-1"));
  ASSERT_TRUE(waitUntil([&] { return watch->value().has_value(); }));
  auto later = note("later");
  later.date = DateTime::local(2024, 6, 1, 9, 0);
  runTask(notes_->saveNote(note("earlier")));
  runTask(notes_->saveNote(later));
  runTask(notes_->saveNote(note("elsewhere", QStringLiteral("patient-2"))));
  ASSERT_TRUE(waitUntil([&] { return watch->value()->size() == 2; }));
  EXPECT_EQ(watch->value()->at(0).id, "later");
  runTask(notes_->deleteNote(QStringLiteral("later")));
  ASSERT_TRUE(waitUntil([&] { return watch->value()->size() == 1; }));
}

}  // namespace
}  // namespace qiv::test
