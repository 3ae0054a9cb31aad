/*
 * Exercises the patient repository on a real local store: what reads return, what writes put in
 * the outbox and which writes are refused. Tests typically save through the repository, then
 * compare the stored row with the newest queued payload. Direct SQL sets up states without queuing
 * anything, and pulled rows go straight to the sync table handler, so those cases need no exchange
 * with the backend. Further checks cover the lab seat, family moves and a change of the local
 * data's generation.
 */
#include "core/utils/sync_date.h"
#include "data/local/connection.h"
#include "data/local/database_errors.h"
#include "data/local/local_data_generation.h"
#include "data/local/tables/patients_table.h"
#include "data/patients/patient_rows.h"
#include "domain/access/access_refused.h"
#include "support/backend/run_task.h"
#include "support/patient_fixture.h"
#include "support/qstring_printer.h"
#include "support/store_unit.h"

namespace qiv::test {
namespace {

// Keeps the list's order, so comparing the ids checks the sorting as well as the selection.
QStringList patientIdsOf(const QList<Patient>& patients) {
  QStringList ids;
  for (const Patient& p : patients) ids.append(p.id);
  return ids;
}

// Gives the keys in the payload's own order. The expected lists below are not alphabetical, so
// they pin the order in which the keys were written.
QStringList patientKeysOf(const Json& payload) {
  QStringList keys;
  for (const auto& [key, value] : payload.items()) keys.append(QString::fromStdString(key));
  return keys;
}

// True for an E or a type derived from it. A null pointer, meaning that the call succeeded, gives
// false just as another exception type does, so an expected refusal that never came fails the
// test.
template <typename E>
bool failsWith(const std::exception_ptr& error) {
  try {
    // Rethrowing a null exception_ptr is undefined, hence the check.
    if (error) std::rethrow_exception(error);
  } catch (const E&) {
    return true;
  } catch (...) {
  }
  return false;
}

class PatientRepositoryTest : public PatientFixture {
 protected:
  OfflinePatientRepository& repo() { return *device_->patients; }
  // Reads the table past the repository, so it also finds rows marked deleted. An empty result
  // means that the row itself is absent.
  std::optional<PatientRow> row(const QString& id) {
    return onStore(*device_->db,
                   [id](Connection& c) { return c.selectOne<PatientsTable>(QStringLiteral("WHERE id = ?"), {id}); });
  }
  void save(const Patient& p, bool existing = false) { runTask(repo().savePatient(p, existing)); }
  // Something must have been queued for patients before this call, since back() on an empty vector
  // is undefined.
  Json lastQueued() { return device_->queued(QStringLiteral("patients")).back(); }
  // Plays the part of a pull: the row goes to the table's own handler inside one store
  // transaction, and a failure of the handler would undo it.
  void applyPulled(const Json& pulled) {
    SyncTableHandler* handler = device_->engine->handlerFor(QStringLiteral("patients"));
    runTask(device_->db->transaction([handler, pulled](Connection& c) { handler->applyRow(c, pulled); }));
  }
};

TEST_F(PatientRepositoryTest, ReadsGiveLivePatientsInNameOrder) {
  Patient a = patient(QStringLiteral("a"), QStringLiteral("Sara"), QStringLiteral("Zand"));
  Patient b = patient(QStringLiteral("b"), QStringLiteral("Ali"), QStringLiteral("Zand"));
  Patient c = patient(QStringLiteral("c"), QStringLiteral("Reza"), QStringLiteral("Amini"));
  a.familyId = QStringLiteral("f1");
  b.familyId = QStringLiteral("f1");
  for (const Patient& p : {a, b, c}) save(p);
  runTask(repo().deletePatient(QStringLiteral("c")));

  EXPECT_EQ(runTask(repo().getPatientById(QStringLiteral("a")))->firstName, QStringLiteral("Sara"));
  EXPECT_EQ(runTask(repo().getPatientById(QStringLiteral("c"))), std::nullopt);
  // Last name decides first, then first name: both are Zand, so Ali (b) comes before Sara (a).
  // Amini would lead, but c is deleted.
  EXPECT_EQ(patientIdsOf(runTask(repo().getAllPatients())), (QStringList{"b", "a"}));
  EXPECT_EQ(patientIdsOf(runTask(repo().getPatientsByFamily(QStringLiteral("f1")))), (QStringList{"b", "a"}));
  EXPECT_TRUE(runTask(repo().getPatientsByFamily(std::nullopt)).isEmpty());

  // Written by SQL to get past the repository's own handling of the status. Reading must fold case
  // and trim the space, so 'Archived ' gives "archived".
  device_->exec(QStringLiteral("UPDATE patients SET status = 'Archived ' WHERE id = 'a'"));
  EXPECT_EQ(runTask(repo().getPatientById(QStringLiteral("a")))->status, QStringLiteral("archived"));
  // A status that is not known reads as "active" and does not fail the read.
  device_->exec(QStringLiteral("UPDATE patients SET status = 'gone fishing' WHERE id = 'a'"));
  EXPECT_EQ(runTask(repo().getPatientById(QStringLiteral("a")))->status, QStringLiteral("active"));
}

// The list's register holds what a list shows and searches, the same as the
// full read's, in the same order, and follows the register's changes.
TEST_F(PatientRepositoryTest, TheListedRegisterHoldsWhatTheListShowsInTheFullReadsOrder) {
  Patient a = patient(QStringLiteral("a"), QStringLiteral("Sara"), QStringLiteral("Zand"));
  a.preferredName = QStringLiteral("Sari");
  a.phoneNumber = QStringLiteral("0912 111 2233");
  a.nationalId = QStringLiteral("001-234567-8");
  a.fileNumber = QStringLiteral("A-17");
  // The email, the notes and the birth date are there to be left out: the listed register must not
  // carry them.
  a.email = QStringLiteral("sara@example.test");
  a.medicalHistoryNotes = QStringLiteral("penicillin allergy");
  a.dateOfBirth = DateTime::local(1990, 3, 4);
  Patient b = patient(QStringLiteral("b"), QStringLiteral("Ali"), QStringLiteral("Zand"));
  Patient c = patient(QStringLiteral("c"), QStringLiteral("Reza"), QStringLiteral("Amini"));
  for (const Patient& p : {a, b, c}) save(p);
  device_->exec(QStringLiteral("UPDATE patients SET status = 'Archived ' WHERE id = 'c'"));

  auto listed = repo().watchListedRoster();
  // The watch reads in the background and has no value at first, so it must be waited for before
  // it is dereferenced.
  ASSERT_TRUE(waitUntil([&] { return listed->value().has_value(); }));
  const QList<Patient> full = runTask(repo().getAllPatients());
  const QList<Patient> shown = (*listed->value())->patients();
  // The loop below indexes both lists by one position, so a difference in length or order has to
  // stop the test here.
  ASSERT_EQ(patientIdsOf(shown), patientIdsOf(full));
  // The archived patient c is still listed; only deletion takes a patient out.
  EXPECT_EQ(patientIdsOf(shown), (QStringList{"c", "b", "a"}));
  for (qsizetype i = 0; i < full.size(); ++i) {
    SCOPED_TRACE(full[i].id.toStdString());
    Patient expected;  // the full patient with only the listed fields kept
    expected.id = full[i].id;
    expected.firstName = full[i].firstName;
    expected.lastName = full[i].lastName;
    expected.preferredName = full[i].preferredName;
    expected.phoneNumber = full[i].phoneNumber;
    expected.nationalId = full[i].nationalId;
    expected.fileNumber = full[i].fileNumber;
    expected.status = full[i].status;
    // Comparing whole patients also catches a field that should be absent: a's email showing up in
    // the listed copy would fail here.
    EXPECT_EQ(shown[i], expected);
  }
  // The order is c, b, a, so index 2 is Sara and index 0 the archived Reza.
  EXPECT_EQ(shown[2].fileNumber, QStringLiteral("A-17"));
  EXPECT_EQ(shown[2].preferredName, QStringLiteral("Sari"));
  EXPECT_EQ(shown[0].status, QStringLiteral("archived"));
  EXPECT_FALSE(shown[2].medicalHistoryNotes.has_value());

  // Its keys find a patient by what the list searches.
  EXPECT_EQ((*listed->value())->searchRows(QStringLiteral("A-17")), std::vector<qsizetype>{2});

  // No new watch is made: the existing one must pick up the deletion by itself, which takes a
  // moment.
  runTask(repo().deletePatient(QStringLiteral("b")));
  EXPECT_TRUE(waitUntil([&] { return patientIdsOf((*listed->value())->patients()) == QStringList({"c", "a"}); }));
}

TEST_F(PatientRepositoryTest, SearchSeesEveryChangeOfTheRegister) {
  save(patient(QStringLiteral("a"), QStringLiteral("Sara"), QStringLiteral("Zand")));
  EXPECT_EQ(patientIdsOf(runTask(repo().searchPatients(QStringLiteral("sara")))), (QStringList{"a"}));
  // Until the register changes, every search works on the one roster.
  const auto roster = runTask(repo().searchRoster());
  // Compares addresses, not contents, so a rebuilt but equal roster would fail. The first roster
  // is still held, so its address cannot have been reused.
  EXPECT_EQ(runTask(repo().searchRoster()).get(), roster.get());
  save(patient(QStringLiteral("b"), QStringLiteral("Sarah"), QStringLiteral("Amini")));
  // "sara" also matches Sarah, and the result is in name order: Amini (b) before Zand (a).
  EXPECT_EQ(patientIdsOf(runTask(repo().searchPatients(QStringLiteral("sara")))), (QStringList{"b", "a"}));
  // The limit applies after the ordering, so the one result is b, the first by name, and not a,
  // the first saved.
  EXPECT_EQ(patientIdsOf(runTask(repo().searchPatients(QStringLiteral("sara"), 1))), (QStringList{"b"}));
  // A change that arrives by a pull drops the roster too.
  applyPulled({{"id", "c"},
               {"first_name", "Sara"},
               {"last_name", "Bahrami"},
               {"clinic_id", owner_.clinicId},
               {"updated_at", "2026-01-01T00:00:00Z"},
               {"created_at", "2026-01-01T00:00:00Z"}});
  // Bahrami falls between Amini and Zand, so the pulled patient appears in the middle.
  EXPECT_EQ(patientIdsOf(runTask(repo().searchPatients(QStringLiteral("sara")))), (QStringList{"b", "c", "a"}));
  runTask(repo().deletePatient(QStringLiteral("a")));
  EXPECT_EQ(patientIdsOf(runTask(repo().searchPatients(QStringLiteral("sara")))), (QStringList{"b", "c"}));
}

TEST_F(PatientRepositoryTest, WatchFollowsTheRow) {
  save(patient(QStringLiteral("a"), QStringLiteral("Sara"), QStringLiteral("Zand")));
  auto watch = repo().watchPatientById(QStringLiteral("a"));
  // Two layers of optional: the outer one is empty until the first read is done, the inner one
  // when there is no live patient. Both must be filled here.
  ASSERT_TRUE(waitUntil([&] { return watch->value() && watch->value()->has_value(); }));
  runTask(repo().deletePatient(QStringLiteral("a")));
  // Waits for a read that found nobody, which is not the same as a watch that has not read yet.
  EXPECT_TRUE(waitUntil([&] { return watch->value() && !watch->value()->has_value(); }));
}

TEST_F(PatientRepositoryTest, SavesSendOnlyWhatTheyChange) {
  Patient p = patient(QStringLiteral("a"), QStringLiteral("Sara"), QStringLiteral("Zand"));
  save(p);
  Json created = lastQueued();
  // This check must come before the next one: operator[] on a non-const Json adds a null for a
  // missing key, which would make the null check pass without the key ever being sent.
  EXPECT_TRUE(created.contains("family_id"));
  EXPECT_TRUE(created["family_id"].is_null());
  EXPECT_EQ(created["deleted"], false);
  // The author and the assistant switch stay out of the payload, though the local row does record
  // the signed-in user as its author.
  EXPECT_FALSE(created.contains("created_by"));
  EXPECT_FALSE(created.contains("no_ai_assistant"));
  EXPECT_EQ(row(QStringLiteral("a"))->createdBy, owner_.userId);

  // Gives the row values that p does not know about. The edit below is made from p and must leave
  // both as they are.
  device_->exec(QStringLiteral("UPDATE patients SET created_by = 'someone-else', no_ai_assistant = 1 WHERE id = 'a'"));
  p.phoneNumber = QStringLiteral("09121234567");
  save(p, true);
  const Json edited = lastQueued();
  // The family is the same as in the stored row, so it is not named, and an edit does not say
  // whether the patient is deleted.
  EXPECT_FALSE(edited.contains("family_id"));
  EXPECT_FALSE(edited.contains("deleted"));
  EXPECT_EQ(edited["phone_number"], "09121234567");
  EXPECT_EQ(row(QStringLiteral("a"))->createdBy, QStringLiteral("someone-else"));
  EXPECT_TRUE(row(QStringLiteral("a"))->noAiAssistant);

  // The stored row has no family, so "f1" is a change and the key comes back into the payload.
  p.familyId = QStringLiteral("f1");
  save(p, true);
  EXPECT_EQ(lastQueued()["family_id"], "f1");
}

TEST_F(PatientRepositoryTest, DeletedPatientsAreNeverBroughtBackBySaves) {
  Patient p = patient(QStringLiteral("a"), QStringLiteral("Sara"), QStringLiteral("Zand"));
  save(p);
  // Marked by SQL, so the deletion itself queues nothing and the count taken next stays a clean
  // base.
  device_->exec(QStringLiteral("UPDATE patients SET deleted = 1 WHERE id = 'a'"));
  const int before = device_->outboxCount();
  p.firstName = QStringLiteral("Sarah");
  const auto gone = failureOf(repo().savePatient(p, true));
  ASSERT_TRUE(failsWith<PatientGoneException>(gone));
  // The refusal must leave neither trace: no entry in the outbox and no new name in the row.
  EXPECT_EQ(device_->outboxCount(), before);
  EXPECT_EQ(row(QStringLiteral("a"))->firstName, QStringLiteral("Sara"));
  // Presenting the patient as new is no way round the deletion, and neither is the bulk save.
  EXPECT_TRUE(failsWith<PatientGoneException>(failureOf(repo().savePatient(p, false))));
  EXPECT_TRUE(failsWith<PatientGoneException>(failureOf(repo().savePatients({p}))));

  // An edit of a patient whose row a pull removed.
  Patient removed = patient(QStringLiteral("r"), QStringLiteral("Nima"), QStringLiteral("Zand"));
  EXPECT_TRUE(failsWith<PatientGoneException>(failureOf(repo().savePatient(removed, true))));
  // The refused edit must not have created the missing row on its way.
  EXPECT_EQ(row(QStringLiteral("r")), std::nullopt);

  // Restoring is the explicit way back: it clears the mark and queues "deleted": false, which a
  // plain edit leaves out.
  runTask(repo().restorePatient(p));
  EXPECT_FALSE(row(QStringLiteral("a"))->deleted);
  EXPECT_EQ(lastQueued()["deleted"], false);
}

TEST_F(PatientRepositoryTest, DeleteAndStatusPayloads) {
  // A deletion is queued even when this store has no such row. Its payload holds little more than
  // the identity, the stamp and the mark.
  runTask(repo().deletePatient(QStringLiteral("nowhere")));
  EXPECT_EQ(patientKeysOf(lastQueued()),
            (QStringList{"id", "clinic_id", "updated_at", "deleted", "changed_columns", "changed_from"}));
  EXPECT_EQ(lastQueued()["deleted"], true);
  // The removal alone is named.
  EXPECT_EQ(lastQueued()["changed_columns"], Json::array({"deleted"}));

  save(patient(QStringLiteral("a"), QStringLiteral("Sara"), QStringLiteral("Zand")));
  // The text is normalised before it is used: "non-patient" is both queued and stored as
  // "non_patient".
  runTask(repo().setStatus(QStringLiteral("a"), QStringLiteral("non-patient")));
  const Json status = lastQueued();
  EXPECT_EQ(status["status"], "non_patient");
  // A status change states that the patient is live, unlike an ordinary edit, but still leaves the
  // family out.
  EXPECT_EQ(status["deleted"], false);
  EXPECT_FALSE(status.contains("family_id"));
  EXPECT_EQ(row(QStringLiteral("a"))->status, QStringLiteral("non_patient"));

  const int before = device_->outboxCount();
  // With no row to change, a status change queues nothing, where a deletion of the same id does.
  runTask(repo().setStatus(QStringLiteral("nowhere"), QStringLiteral("archived")));
  EXPECT_EQ(device_->outboxCount(), before);
}

TEST_F(PatientRepositoryTest, BulkSaveIsAllOrNothing) {
  Patient kept = patient(QStringLiteral("k"), QStringLiteral("Sara"), QStringLiteral("Zand"));
  save(kept);
  device_->exec(QStringLiteral("UPDATE patients SET created_by = 'author', no_ai_assistant = 1 WHERE id = 'k'"));
  Patient gone = patient(QStringLiteral("g"), QStringLiteral("Gone"), QStringLiteral("Zand"));
  save(gone);
  device_->exec(QStringLiteral("UPDATE patients SET deleted = 1 WHERE id = 'g'"));
  const int before = device_->outboxCount();

  Patient fresh = patient(QStringLiteral("n"), QStringLiteral("New"), QStringLiteral("One"));
  // The acceptable patient comes first, so a save that wrote as it went would leave "n" behind
  // before reaching the refusal.
  const auto refused = failureOf(repo().savePatients({fresh, gone}));
  ASSERT_TRUE(failsWith<PatientGoneException>(refused));
  EXPECT_EQ(row(QStringLiteral("n")), std::nullopt);
  EXPECT_EQ(device_->outboxCount(), before);

  kept.familyId = QStringLiteral("f2");
  // Copied after the family was set to "f2", so saving it again further down repeats what the row
  // then already holds.
  Patient same = kept;
  runTask(repo().savePatients({fresh, kept}));
  const auto queued = device_->queued(QStringLiteral("patients"));
  // Entries follow the order of the list: fresh is second to last and kept is last. Only the new
  // row states "deleted": false.
  EXPECT_EQ(queued[queued.size() - 2]["deleted"], false);
  EXPECT_EQ(queued.back()["family_id"], "f2");
  EXPECT_FALSE(queued.back().contains("deleted"));
  EXPECT_EQ(row(QStringLiteral("k"))->createdBy, QStringLiteral("author"));
  EXPECT_TRUE(row(QStringLiteral("k"))->noAiAssistant);
  EXPECT_EQ(row(QStringLiteral("n"))->createdBy, owner_.userId);
  // Each saved patient has its audit entry, an upsert's, queued with it.
  const auto audits = device_->queued(QStringLiteral("audit_log"));
  // Keeps the index below from wrapping round, as it subtracts up to 2 from an unsigned size.
  ASSERT_GE(audits.size(), 2u);
  // The first number counts from the end: with five audit entries, "n" is read at index 3 and "k"
  // at index 4.
  for (const auto& [back, id] : {std::pair{2, "n"}, std::pair{1, "k"}}) {
    const Json& entry = audits[audits.size() - size_t(back)];
    EXPECT_EQ(entry["entity_table"], "patients");
    EXPECT_EQ(entry["row_id"], id);
    EXPECT_EQ(entry["operation"], "upsert");
    EXPECT_EQ(entry["user_id"].get<QString>(), owner_.userId);
  }
  // The family equals the stored "f2" by now, so the same patient that sent it before no longer
  // does.
  runTask(repo().savePatients({same}));
  EXPECT_FALSE(device_->queued(QStringLiteral("patients")).back().contains("family_id"));
  // An empty list is a valid call and must simply finish.
  runTask(repo().savePatients({}));
}

// A long job's writes carry the local data generation it started under: once
// the data changed hands, even while a write was reading, nothing is written.
TEST_F(PatientRepositoryTest, AJobsWritesFailOnceTheLocalDataChangedHands) {
  LocalDataGeneration& generation = LocalDataGeneration::instance();
  // Taken before any change, so it stands for a job that began under the old data.
  const GenerationStamp job = generation.currentStamp();
  const int before = device_->outboxCount();
  auto many = repo().savePatients({patient(QStringLiteral("j1"), QStringLiteral("Job"), QStringLiteral("One"))},
                                  job.generation);  // now waiting on its read
  // Moves the generation on while the first save is suspended. A check made only at the start of
  // the save would miss this, so the save has to look again after its read.
  generation.settle(generation.bump());
  EXPECT_TRUE(failsWith<LocalDataChangedException>(failureOf(std::move(many))));
  // This save starts after the change, with a stamp that is already out of date, and must be
  // refused as well.
  EXPECT_TRUE(failsWith<LocalDataChangedException>(failureOf(repo().savePatient(
      patient(QStringLiteral("j2"), QStringLiteral("Job"), QStringLiteral("Two")), false, job.generation))));
  EXPECT_EQ(row(QStringLiteral("j1")), std::nullopt);
  EXPECT_EQ(device_->outboxCount(), before);
  // A write of the current generation, or of no job, goes through.
  runTask(repo().savePatients({patient(QStringLiteral("j3"), QStringLiteral("Job"), QStringLiteral("Three"))},
                              generation.currentStamp().generation));
  // No generation is passed, so this write is not bound to one and the change does not concern it.
  runTask(repo().savePatient(patient(QStringLiteral("j4"), QStringLiteral("Job"), QStringLiteral("Four")), false));
  EXPECT_TRUE(row(QStringLiteral("j3")));
  EXPECT_TRUE(row(QStringLiteral("j4")));
  generation.resetForTesting();
}

// The bulk save queues the payload's text written directly; it must be the
// text of the payload every other patient write builds, byte for byte.
TEST(PatientPayloadText, EqualsTheCompactTextOfThePayload) {
  // The sparse case: most fields are absent, and the last name is a null string.
  Patient bare;
  bare.id = QStringLiteral("p-bare");
  bare.firstName = QStringLiteral("Sara");
  bare.lastName = QString();
  bare.createdAt = DateTime::utc(2025, 1, 2, 3, 4, 5, 6);

  Patient persian;
  persian.id = QStringLiteral("p-fa");
  persian.firstName = QStringLiteral("محمد\u200cرضا");
  persian.lastName = QStringLiteral("احمدی\u200cنژاد");
  persian.dateOfBirth = DateTime::local(1982, 3, 21);
  persian.sex = QStringLiteral("F");
  persian.phoneNumber = QStringLiteral("۰۹۱۲۱۲۳۴۵۶۷");
  persian.familyId = QStringLiteral("fam-1");
  // Quotes, a line break, a tab and a backslash need escaping in JSON, here amid text that is not
  // ASCII.
  persian.medicalHistoryNotes = QStringLiteral("حساسیت به \"پنی\u200cسیلین\"\nفشار خون\t\\ بالا");
  // Not in its normal form, so both ways of writing must treat a status alike.
  persian.status = QStringLiteral("Non-Patient");
  // The symbol lies outside the basic plane and takes two UTF-16 units in a QString, so a writer
  // that encodes unit by unit would get it wrong.
  persian.preferredName = QStringLiteral("رضا \U0001F9B7");
  persian.emergencyContactName = QStringLiteral("زهرا");
  // Present but empty, unlike the fields left unset; the two texts must agree on how this is
  // written.
  persian.emergencyContactRelation = QString();
  persian.fileNumber = QStringLiteral("A-12/3");
  // A local time in the last moment of the year, with milliseconds and microseconds: a conversion
  // to UTC can change even the year.
  persian.createdAt = DateTime::local(2024, 12, 31, 23, 59, 59, 999, 1);

  Patient full = persian;
  full.id = QStringLiteral("p-full");
  full.email = QStringLiteral("a@b.example");
  full.telegramHandle = QStringLiteral("@sara");
  full.photoKey = QStringLiteral("k/1.jpg");
  full.photoUrl = QStringLiteral("https://x.example/a?b=1&c=\"2\"");
  full.nationalId = QStringLiteral("0012345678");
  // Control characters at both ends of the range that JSON demands be escaped, U+0001 and U+001F.
  full.referralSource = QStringLiteral("\u0001control\u001f");
  full.emergencyContactPhone = QStringLiteral("+98 21 1234");
  full.status = QStringLiteral("archived");

  // One writer has a user and the other none, and the second clinic id is not ASCII.
  const PatientWrite writes[] = {{QStringLiteral("clinic-1"), QStringLiteral("user-1")},
                                 {QStringLiteral("کلینیک"), std::nullopt}};
  const DateTime now = DateTime::utc(2026, 12, 19, 17, 0, 0, 123, 456);
  // Two writers, three patients and the four settings of the two flags make 24 comparisons. The
  // message names the failing one, as the texts alone hardly tell.
  for (const PatientWrite& write : writes)
    for (const Patient& p : {bare, persian, full})
      for (const bool withFamily : {false, true})
        for (const bool withDeleted : {false, true})
          EXPECT_EQ(write.payloadText(p, now, withFamily, withDeleted),
                    toJsonText(write.payload(p, now, withFamily, withDeleted)))
              << p.id.toStdString() << " family " << withFamily << " deleted " << withDeleted;
}

TEST_F(PatientRepositoryTest, AiSwitchWritesOnlyAChange) {
  save(patient(QStringLiteral("a"), QStringLiteral("Sara"), QStringLiteral("Zand")));
  const int before = device_->outboxCount();
  // The switch of a new patient is already off, so this changes nothing and must not queue
  // anything.
  runTask(repo().setNoAiAssistant(QStringLiteral("a"), false));
  EXPECT_EQ(device_->outboxCount(), before);
  runTask(repo().setNoAiAssistant(QStringLiteral("a"), true));
  const Json payload = lastQueued();
  EXPECT_EQ(payload["no_ai_assistant"], true);
  EXPECT_EQ(payload["status"], "active");
  EXPECT_FALSE(payload.contains("family_id"));
  EXPECT_TRUE(row(QStringLiteral("a"))->noAiAssistant);

  device_->exec(QStringLiteral("UPDATE patients SET deleted = 1 WHERE id = 'a'"));
  runTask(repo().setNoAiAssistant(QStringLiteral("a"), false));
  // The payload carries the row's deleted mark as it stands, so moving the switch of a deleted
  // patient does not bring the patient back.
  EXPECT_EQ(lastQueued()["deleted"], true);
}

TEST_F(PatientRepositoryTest, LabSeatCannotWritePatients) {
  // The device was built as an owner's, so the refusals below depend on the rights following the
  // session's present role.
  device_->session.role = UserRole::lab;
  const int before = device_->outboxCount();
  const Patient p = patient(QStringLiteral("a"), QStringLiteral("Sara"), QStringLiteral("Zand"));
  EXPECT_TRUE(failsWith<AccessRefused>(failureOf(repo().savePatient(p, false))));
  EXPECT_TRUE(failsWith<AccessRefused>(failureOf(repo().savePatients({p}))));
  EXPECT_TRUE(failsWith<AccessRefused>(failureOf(repo().deletePatient(QStringLiteral("a")))));
  EXPECT_EQ(row(QStringLiteral("a")), std::nullopt);
  // The refusal comes before the write: even the deletion, which is otherwise queued for an
  // unknown id, leaves the outbox as it was.
  EXPECT_EQ(device_->outboxCount(), before);
}

TEST_F(PatientRepositoryTest, FamilyMovesHandOverTheHeadship) {
  runTask(device_->families->saveFamily(Family{QStringLiteral("f"), std::nullopt, DateTime::now()}));
  for (const char* id : {"head", "kid", "other"}) {
    Patient p = patient(QString::fromLatin1(id), QString::fromLatin1(id), QStringLiteral("Zand"));
    // QLatin1String compares the text; comparing the two const char pointers would compare
    // addresses.
    if (QLatin1String(id) != QLatin1String("other")) p.familyId = QStringLiteral("f");
    save(p);
  }
  ASSERT_TRUE(runTask(device_->families->setHead(QStringLiteral("f"), QStringLiteral("head"))));

  // The patient is already in "f". The result is present but reports no change, which differs from
  // the empty result of a move that could not be made.
  const auto same = runTask(repo().setFamily(QStringLiteral("kid"), QStringLiteral("f")));
  ASSERT_TRUE(same);
  EXPECT_FALSE(same->changed());

  // The head leaves for no household, and the third argument names who takes over. The kid is a
  // member of "f", so the handover works.
  const auto move = runTask(repo().setFamily(QStringLiteral("head"), std::nullopt, QStringLiteral("kid")));
  ASSERT_TRUE(move);
  EXPECT_TRUE(move->wasHead);
  EXPECT_EQ(move->newHeadId, QStringLiteral("kid"));
  EXPECT_EQ(runTask(device_->families->getFamily(QStringLiteral("f")))->headOfHouseholdPatientId,
            QStringLiteral("kid"));
  // A move sends the names and the creation time beside the family, more than a deletion does, but
  // no phone number or status.
  EXPECT_EQ(patientKeysOf(lastQueued()), (QStringList{"id", "first_name", "last_name", "clinic_id", "created_at",
                                                      "family_id", "updated_at", "changed_columns", "changed_from"}));
  // The move alone is named, over the household the patient was in.
  EXPECT_EQ(lastQueued()["changed_columns"], Json::array({"family_id"}));
  EXPECT_EQ(lastQueued()["changed_from"], (Json{{"family_id", "f"}}));

  // The undo gives the headship back while nobody changed it since.
  EXPECT_TRUE(runTask(repo().undoFamilyMove(*move)));
  EXPECT_EQ(runTask(repo().getPatientById(QStringLiteral("head")))->familyId, QStringLiteral("f"));
  EXPECT_EQ(runTask(device_->families->getFamily(QStringLiteral("f")))->headOfHouseholdPatientId,
            QStringLiteral("head"));

  // A new head who is not a member leaves the household without one.
  const auto second = runTask(repo().setFamily(QStringLiteral("head"), std::nullopt, QStringLiteral("other")));
  ASSERT_TRUE(second);
  // "other" has no family, so the headship is left empty. It does not fall to the kid, who is
  // still a member.
  EXPECT_EQ(second->newHeadId, std::nullopt);
  EXPECT_EQ(runTask(device_->families->getFamily(QStringLiteral("f")))->headOfHouseholdPatientId, std::nullopt);
  // Moved again since: no undo.
  runTask(repo().setFamily(QStringLiteral("head"), QStringLiteral("f")));
  // The second move had left the patient without a household, but the patient is in "f" again, so
  // the state it recorded no longer holds.
  EXPECT_FALSE(runTask(repo().undoFamilyMove(*second)));

  // The household of the patient has not arrived here: nothing moves.
  device_->exec(QStringLiteral("UPDATE patients SET family_id = 'elsewhere' WHERE id = 'other'"));
  // No household "elsewhere" was ever saved here, so the result is empty.
  EXPECT_EQ(runTask(repo().setFamily(QStringLiteral("other"), QStringLiteral("f"))), std::nullopt);
}

TEST_F(PatientRepositoryTest, DuplicatesFileNumbersAndTheOfferedNumber) {
  Patient a = patient(QStringLiteral("a"), QStringLiteral("Sara"), QStringLiteral("Zand"));
  a.fileNumber = QStringLiteral("0042");
  a.phoneNumber = QStringLiteral("09121234567");
  Patient b = patient(QStringLiteral("b"), QStringLiteral("Ali"), QStringLiteral("Zand"));
  // Written differently from "0042" but equal as a number, which makes a and b holders of the same
  // file number.
  b.fileNumber = QStringLiteral("42");
  Patient c = patient(QStringLiteral("c"), QStringLiteral("Gone"), QStringLiteral("Zand"));
  c.fileNumber = QStringLiteral("0999");
  for (const Patient& p : {a, b, c}) save(p);
  runTask(repo().deletePatient(QStringLiteral("c")));

  // The highest number of a live patient is 42, so 43 is offered, padded to four digits like
  // "0042". The 0999 of the deleted patient does not count.
  EXPECT_EQ(runTask(repo().offeredFileNumber()), QStringLiteral("0043"));
  // Both spellings are found, in name order: Ali (b) before Sara (a).
  EXPECT_EQ(patientIdsOf(runTask(repo().fileNumberHolders(QStringLiteral("42"), std::nullopt))),
            (QStringList{"b", "a"}));
  // The second argument leaves out one patient, so that b is not reported as a clash with itself.
  EXPECT_EQ(patientIdsOf(runTask(repo().fileNumberHolders(QStringLiteral("042"), QStringLiteral("b")))),
            (QStringList{"a"}));
  EXPECT_TRUE(runTask(repo().fileNumberHolders(QStringLiteral("999"), std::nullopt)).isEmpty());

  PatientDetails typed;
  // The international form of a's number: +98 takes the place of the leading 0, and the two must
  // be recognised as one.
  typed.phone = QStringLiteral("+989121234567");
  EXPECT_EQ(patientIdsOf(runTask(repo().findPossibleDuplicates(typed))), (QStringList{"a"}));
}

TEST_F(PatientRepositoryTest, PulledRowsFollowTheServersStampsNotTheLocalOne) {
  save(patient(QStringLiteral("a"), QStringLiteral("Sara"), QStringLiteral("Zand")));
  // Puts the local stamp a day after the first pulled row's, so a handler that compared against it
  // would reject that row.
  device_->exec(QStringLiteral("UPDATE patients SET created_by = 'author', no_ai_assistant = 1, phone_number = '0912', "
                               "updated_at = ? WHERE id = 'a'"),
                {qint64(1767225600)});  // 2026-01-01T00:00:00Z
  const std::string clinic = owner_.clinicId.toStdString();
  Json older = {{"id", "a"},
                {"first_name", "Old"},
                {"last_name", "Zand"},
                {"clinic_id", clinic},
                {"updated_at", "2025-12-31T00:00:00Z"}};
  applyPulled(older);
  EXPECT_EQ(row(QStringLiteral("a"))->firstName, QStringLiteral("Old"));  // the local stamp orders nothing
  Json late = older;
  late["first_name"] = "Late";
  // One microsecond before the stamp of the copy just taken, the smallest step back the format can
  // show.
  late["updated_at"] = "2025-12-30T23:59:59.999999Z";
  applyPulled(late);
  EXPECT_EQ(row(QStringLiteral("a"))->firstName, QStringLiteral("Old"));  // older than the copy taken

  Json same = older;
  same["first_name"] = "Same";
  // Later than the copy taken from the server, so this row is accepted. It also equals the local
  // stamp, which plays no part.
  same["updated_at"] = "2026-01-01T00:00:00Z";
  applyPulled(same);
  const auto stored = row(QStringLiteral("a"));
  EXPECT_EQ(stored->firstName, QStringLiteral("Same"));
  EXPECT_EQ(stored->phoneNumber, std::nullopt);  // missing: cleared
  EXPECT_TRUE(stored->noAiAssistant);            // missing: kept
  EXPECT_EQ(stored->createdBy, QStringLiteral("author"));

  Json unstamped = same;
  // Without a stamp the row cannot be placed before or after the copy held, so it is passed over
  // and the name stays "Same".
  unstamped.erase("updated_at");
  unstamped["first_name"] = "Unstamped";
  applyPulled(unstamped);
  EXPECT_EQ(row(QStringLiteral("a"))->firstName, QStringLiteral("Same"));

  Json wrongKind = same;
  wrongKind["phone_number"] = 912;
  // A number where text belongs must fail the whole transaction and not be converted or skipped.
  EXPECT_TRUE(failureOf(device_->db->transaction([handler = device_->engine->handlerFor(QStringLiteral("patients")),
                                                  wrongKind](Connection& c) { handler->applyRow(c, wrongKind); })));

  // A removal needs no stamp here and takes the row out of the table, unlike a local deletion,
  // which marks it.
  applyPulled({{"id", "a"}, {"__deleted", true}});
  EXPECT_EQ(row(QStringLiteral("a")), std::nullopt);
}

TEST_F(PatientRepositoryTest, LabSeatKeepsPatientsOfLiveLabCasesByName) {
  // Patient 'case' has a live lab case, and the only one of 'closed' is deleted. 'queued' gets
  // none at all.
  device_->exec(QStringLiteral(
      "INSERT INTO lab_cases (id, patient_id, lab_name, sent_date, expected_return_date, created_at, clinic_id, "
      "updated_at, deleted) VALUES ('l1', 'case', 'Lab', 0, 0, 0, 'c', 0, 0), ('l2', 'closed', 'Lab', 0, 0, 0, 'c', 0, 1)"));
  for (const char* id : {"case", "closed", "queued"}) {
    Patient p = patient(QString::fromLatin1(id), QStringLiteral("Name"), QStringLiteral("Zand"));
    // The phone number and the archived status are details that the cut to names has to remove.
    p.phoneNumber = QStringLiteral("09121234567");
    p.status = QStringLiteral("archived");
    save(p);
  }
  // Sent, except one change of "queued".
  device_->exec(QStringLiteral("DELETE FROM outbox_entries WHERE row_id <> 'queued'"));

  // The argument tells whether the seat is a lab's. Settling for one cuts the stored patients and
  // leaves a mark on the store.
  runTask(repo().settleForSeat(true));
  EXPECT_TRUE(runTask(device_->engine->hasLabMark()));
  EXPECT_EQ(row(QStringLiteral("case"))->phoneNumber, std::nullopt);
  // The cut row loses its archived status too and falls back to "active".
  EXPECT_EQ(row(QStringLiteral("case"))->status, QStringLiteral("active"));
  EXPECT_EQ(row(QStringLiteral("closed")), std::nullopt);
  // A row with an unsent change stays whole for now, although no live lab case speaks for it.
  EXPECT_EQ(row(QStringLiteral("queued"))->phoneNumber, QStringLiteral("09121234567"));

  // Once its change is sent, the queued patient is cut too (it has no live lab case).
  device_->exec(QStringLiteral("DELETE FROM outbox_entries WHERE row_id = 'queued'"));
  // Settling is not asked for again: the cut has to follow by itself once the outbox entry is
  // gone.
  EXPECT_TRUE(waitUntil([&] { return !row(QStringLiteral("queued")); }));

  // Pulled rows: cut to names, or dropped without a live lab case.
  const std::string clinic = owner_.clinicId.toStdString();
  applyPulled({{"id", "case"},
               {"first_name", "Full"},
               {"last_name", "Row"},
               {"phone_number", "0912"},
               {"clinic_id", clinic},
               {"updated_at", "2030-01-01T00:00:00Z"}});
  // The new name is taken while the phone number in the same row is dropped, so the cut also
  // applies to what arrives later.
  EXPECT_EQ(row(QStringLiteral("case"))->firstName, QStringLiteral("Full"));
  EXPECT_EQ(row(QStringLiteral("case"))->phoneNumber, std::nullopt);
  applyPulled({{"id", "stranger"},
               {"first_name", "No"},
               {"last_name", "Case"},
               {"clinic_id", clinic},
               {"updated_at", "2030-01-01T00:00:00Z"}});
  EXPECT_EQ(row(QStringLiteral("stranger")), std::nullopt);

  // A second settle changes nothing; a clinic seat drops the cut rows and pulls anew.
  runTask(repo().settleForSeat(true));
  EXPECT_TRUE(row(QStringLiteral("case")));
  runTask(repo().settleForSeat(false));
  // The cut row goes altogether, since a name without its details is of no use to a clinic seat.
  // The mark goes with it.
  EXPECT_EQ(row(QStringLiteral("case")), std::nullopt);
  EXPECT_FALSE(runTask(device_->engine->hasLabMark()));
}

TEST_F(PatientRepositoryTest, LabSeatWithoutALabCasesTableKeepsOnlyItsQueuedPatients) {
  // This store has no lab cases table yet: no patient has a live lab case.
  for (const char* id : {"sent", "queued"})
    save(patient(QString::fromLatin1(id), QStringLiteral("Name"), QStringLiteral("Zand")));
  // Leaves "sent" with nothing waiting, while "queued" still has its unsent entry.
  device_->exec(QStringLiteral("DELETE FROM outbox_entries WHERE row_id <> 'queued'"));

  runTask(repo().settleForSeat(true));
  EXPECT_TRUE(runTask(device_->engine->hasLabMark()));
  EXPECT_EQ(row(QStringLiteral("sent")), std::nullopt);
  // The unsent change alone keeps this row, as there is no lab case to do so.
  EXPECT_TRUE(row(QStringLiteral("queued")));
  applyPulled({{"id", "pulled"},
               {"first_name", "No"},
               {"last_name", "Case"},
               {"clinic_id", owner_.clinicId.toStdString()},
               {"updated_at", "2030-01-01T00:00:00Z"}});
  EXPECT_EQ(row(QStringLiteral("pulled")), std::nullopt);
}

TEST_F(PatientRepositoryTest, PatientsReachAnotherDeviceThroughTheBackend) {
  Patient p = patient(QStringLiteral("p-sync"), QStringLiteral("سارا"), QStringLiteral("زند"));
  p.dateOfBirth = DateTime::local(1990, 5, 1);
  // The leading zeros belong to the text and must survive the trip to the server and back.
  p.fileNumber = QStringLiteral("0007");
  save(p);
  device_->sync();
  // Counts the entries for patients only; the queue as a whole is not claimed to be empty.
  EXPECT_EQ(device_->count(QStringLiteral("SELECT COUNT(*) FROM outbox_entries WHERE remote_table = 'patients'")), 0);

  auto other = newDevice(QStringLiteral("second"), owner_);
  // The second device has a store of its own, so the patient can have reached it only through the
  // backend.
  other->sync();
  const auto there = runTask(other->patients->getPatientById(QStringLiteral("p-sync")));
  ASSERT_TRUE(there);
  EXPECT_EQ(there->firstName, p.firstName);
  EXPECT_EQ(there->fileNumber, p.fileNumber);
  // Guards against a shift between time zones on the way, which would turn the 1st into the day
  // before or after.
  EXPECT_EQ(there->dateOfBirth->day(), 1);
  // The payload carries no author: the server's copy names the member whose write made the row.
  EXPECT_EQ(there->createdBy, owner_.userId);
}

}  // namespace
}  // namespace qiv::test
