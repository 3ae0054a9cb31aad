// The perio exam store on the real encrypted store: what each write commits
// in its one transaction, the refusals, pulled rows and the reads.

#include "support/chart_store_fixture.h"

#include "core/errors/app_error_kind.h"
#include "core/utils/sync_date.h"
#include "data/local/tables/perio_exams_table.h"
#include "data/local/tables/perio_measurements_table.h"
#include "data/perio/offline_perio_exam_repository.h"
#include "domain/access/access_refused.h"
#include "support/store_unit.h"

namespace qiv::test {
namespace {

// Puts a perio exam repository on top of the chart store's database, sync engine, session and
// permissions. session_ is handed over once in SetUp, yet tests change session_.userId later and
// expect the next save to use the new user, so the repository has to see the live session rather
// than a copy taken at construction.
class PerioStore : public ChartStoreFixture {
 protected:
  // The base SetUp has to run first: db_, engine_ and permissions_ are dereferenced here to build
  // the repository.
  void SetUp() override {
    ChartStoreFixture::SetUp();
    perio_ = std::make_unique<OfflinePerioExamRepository>(*db_, *engine_, session_, *permissions_);
  }
  // Runs in the opposite direction to SetUp: the store is closed and the repository, built from
  // *db_ and *engine_, is released before the base class tears down its own part.
  void TearDown() override {
    closeStore();
    perio_.reset();
    ChartStoreFixture::TearDown();
  }

  // Leaves both examiner and author unset. Tests lean on that: a first save has to take the author
  // from the session, and a second save with this value has to clear an examiner set in between.
  static PerioExam exam(const QString& id, DateTime when = DateTime::local(2024, 5, 1, 9, 0)) {
    return PerioExam{id, QStringLiteral("patient-1"), when, std::nullopt, std::nullopt};
  }
  // The id comes from the exam id and tooth number, so saving the same tooth twice hits the same
  // row. A row put in under another id for that tooth is what the tests treat as a duplicate.
  // Mobility is left unset and is expected to be stored as null.
  static PerioMeasurement tooth(const QString& examId, int number, QList<int> depths = {3, 2, 4, 0, 0, 0}) {
    PerioMeasurement m;
    m.id = perioMeasurementId(examId, number);
    m.examId = examId;
    m.toothNumber = number;
    m.probingDepths = std::move(depths);
    m.bleeding = {false, true, false, false, false, false};
    m.suppuration = QList<bool>(6, false);
    m.recession = {1, 0, 0, 0, 0, 0};
    return m;
  }
  // Returns soft-deleted rows too, so an empty result means that no row was written at all.
  // Ordering by id lets two snapshots be compared directly.
  std::vector<PerioMeasurementRow> measurementRows() {
    return onStore(*db_,
                   [](Connection& c) { return c.selectRows<PerioMeasurementsTable>(QStringLiteral("ORDER BY id")); });
  }
  // Does not filter on the deleted flag: a cleared tooth still comes back, with deleted set, and
  // nullopt means the row is absent from the table.
  std::optional<PerioMeasurementRow> measurementRow(const QString& id) {
    return onStore(*db_, [id](Connection& c) {
      return c.selectOne<PerioMeasurementsTable>(QStringLiteral("WHERE id = ?"), {id});
    });
  }
  std::optional<PerioExamRow> examRow(const QString& id) {
    return onStore(*db_,
                   [id](Connection& c) { return c.selectOne<PerioExamsTable>(QStringLiteral("WHERE id = ?"), {id}); });
  }
  // A row as another device would have written it, straight into the table.
  void putMeasurement(const QString& id, const QString& examId, int number, const QString& depths,
                      const QString& updatedAt, bool deleted = false) {
    // Goes around the repository, so the row gets no outbox entry. The stamp is spliced in without
    // quotes and must therefore be numeric text, such as 1714550000, not an ISO date. Recession,
    // mobility and furcation are not named and fall to the table's own defaults.
    sql(QStringLiteral("INSERT INTO perio_measurements (id, exam_id, tooth_number, probing_depths_json, "
                       "bleeding_sites_json, suppuration_sites_json, clinic_id, updated_at, deleted) VALUES "
                       "('%1', '%2', %3, '%4', '[]', '[]', 'clinic-1', %5, %6);")
            .arg(id, examId)
            .arg(number)
            .arg(depths, updatedAt)
            .arg(deleted ? 1 : 0));
  }
  // Passes several rows to the engine in one call, so a removal that applies and one that is held
  // back can be tested side by side in the same page.
  void pulledPage(const QString& table, std::vector<Json> rows) {
    runTask(engine_->applyPulledPage(table, std::move(rows)));
  }

  std::unique_ptr<OfflinePerioExamRepository> perio_;
};

// Keeps the payload's own key order, and comparing QStringLists is order-sensitive, so the tests
// pin the order of the columns as well as their names. The expected lists are not alphabetical,
// which means Json has to preserve insertion order.
QStringList payloadKeys(const Json& payload) {
  QStringList keys;
  for (const auto& [key, _] : payload.items()) keys << QString::fromStdString(key);
  return keys;
}

// Follows one exam and one tooth from save to table, outbox, audit log and back. The author is
// kept in the local exam row but left out of what is sent; the pull side has the matching rule
// that a row without an author does not erase the stored one.
TEST_F(PerioStore, AToothSaveCommitsItsRowOutboxAndAuditEntryAndTheExamPayloadHasNoAuthor) {
  runTask(perio_->saveExam(exam(QStringLiteral("e1"))));
  // exam() names no author, so this value can only have come from the signed-in session.
  EXPECT_EQ(examRow(QStringLiteral("e1"))->createdBy, "user-dentist");
  const Json examPayload = queued(QStringLiteral("perio_exams")).at(0);
  EXPECT_EQ(payloadKeys(examPayload),
            QStringList({"id", "patient_id", "date_recorded", "examiner_id", "clinic_id", "updated_at", "deleted"}));
  // An unset examiner travels as an explicit null under its key instead of being left out.
  EXPECT_TRUE(examPayload["examiner_id"].is_null());

  runTask(perio_->saveMeasurement(tooth(QStringLiteral("e1"), 16)));
  const auto stored = measurementRow(perioMeasurementId(QStringLiteral("e1"), 16));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->probingDepthsJson, "[3,2,4,0,0,0]");
  EXPECT_EQ(stored->bleedingSitesJson, "[false,true,false,false,false,false]");
  EXPECT_EQ(stored->recessionSitesJson, "[1,0,0,0,0,0]");
  EXPECT_EQ(stored->mobility, std::nullopt);
  const Json payload = queued(QStringLiteral("perio_measurements")).at(0);
  EXPECT_EQ(payloadKeys(payload), QStringList({"id", "exam_id", "tooth_number", "probing_depths_json",
                                               "bleeding_sites_json", "suppuration_sites_json", "recession_sites_json",
                                               "mobility", "furcation", "clinic_id", "updated_at", "deleted"}));
  EXPECT_EQ(payload["probing_depths_json"], "[3,2,4,0,0,0]");  // the stored text, not an array
  EXPECT_EQ(outboxCount(), 4);                                 // two rows, two audit entries
  EXPECT_EQ(auditCount(), 2);

  const QList<PerioMeasurement> read = runTask(perio_->getMeasurementsForExam(QStringLiteral("e1")));
  ASSERT_EQ(read.size(), 1);
  // The read parses the JSON text columns back into lists, so this closes the round trip from
  // values to text to values.
  EXPECT_TRUE(read[0].sameValuesAs(tooth(QStringLiteral("e1"), 16)));
}

// Three cases of the author rule: a first save without an author takes the session's user, a later
// save without one keeps the stored author even when someone else is signed in, and an author
// named in the exam replaces it. Here that gives user-first, user-first, then user-named.
TEST_F(PerioStore, TheAuthorStaysWithTheExam) {
  session_.userId = QStringLiteral("user-first");
  runTask(perio_->saveExam(exam(QStringLiteral("e1"))));
  session_.userId = QStringLiteral("user-second");
  PerioExam edited = exam(QStringLiteral("e1"));
  edited.examinerId = QStringLiteral("prov-9");
  runTask(perio_->saveExam(edited));
  EXPECT_EQ(examRow(QStringLiteral("e1"))->createdBy, "user-first");
  EXPECT_EQ(examRow(QStringLiteral("e1"))->examinerId, "prov-9");
  // Over the stored exam only what the save changed is named.
  EXPECT_EQ(queued(QStringLiteral("perio_exams")).back().value("changed_columns", Json()),
            Json::array({"examiner_id"}));
  // A null examiner is written as null, not kept.
  runTask(perio_->saveExam(exam(QStringLiteral("e1"))));
  EXPECT_EQ(examRow(QStringLiteral("e1"))->examinerId, std::nullopt);
  edited.createdBy = QStringLiteral("user-named");
  runTask(perio_->saveExam(edited));
  EXPECT_EQ(examRow(QStringLiteral("e1"))->createdBy, "user-named");
}

// The pass with stored == false has to come first, while e1 has no row. The second pass saves and
// deletes e1, leaving a soft-deleted row, and the same refusal is expected for both.
TEST_F(PerioStore, AToothOfAnExamThatIsGoneIsRefusedAndWritesNothing) {
  for (const bool stored : {false, true}) {
    SCOPED_TRACE(stored ? "deleted on another device" : "never stored");
    if (stored) {
      runTask(perio_->saveExam(exam(QStringLiteral("e1"))));
      runTask(perio_->deleteExam(QStringLiteral("e1")));
    }
    // Counted after the setup, because saving and deleting the exam queue entries of their own.
    const int before = outboxCount();
    const auto error = failureOf(perio_->saveMeasurement(tooth(QStringLiteral("e1"), 16)));
    ASSERT_TRUE(error);
    // Rethrown by hand because the refusal code has to be read from the exception, not just its
    // type. The catch-all turns an unexpected error into a failure with a clear message.
    try {
      std::rethrow_exception(error);
    } catch (const PerioWriteRefused& refused) {
      EXPECT_EQ(refused.refusal(), PerioWriteRefusal::examGone);
    } catch (...) {
      ADD_FAILURE() << "not examGone";
    }
    EXPECT_TRUE(measurementRows().empty());
    EXPECT_EQ(outboxCount(), before);
  }
}

// The two dup rows stand for tooth 16 under ids that differ from the derived one, so the save
// cannot simply overwrite them. It has to find them by exam and tooth number and mark them
// deleted, while tooth 26 of the same exam stays live.
TEST_F(PerioStore, ASaveLeavesOneLiveRowPerToothAndRetiresTheOthersInTheSameWrite) {
  runTask(perio_->saveExam(exam(QStringLiteral("e1"))));
  putMeasurement(QStringLiteral("dup-a"), QStringLiteral("e1"), 16, QStringLiteral("[5,5,5,0,0,0]"),
                 QStringLiteral("1714550000"));
  putMeasurement(QStringLiteral("dup-b"), QStringLiteral("e1"), 16, QStringLiteral("[6,6,6,0,0,0]"),
                 QStringLiteral("1714550100"));
  putMeasurement(QStringLiteral("other-tooth"), QStringLiteral("e1"), 26, QStringLiteral("[2,2,2,0,0,0]"),
                 QStringLiteral("1714550000"));
  // Taken after the direct inserts, so the difference below belongs to the save alone.
  const int before = outboxCount();
  runTask(perio_->saveMeasurement(tooth(QStringLiteral("e1"), 16)));
  const QString id = perioMeasurementId(QStringLiteral("e1"), 16);
  EXPECT_FALSE(measurementRow(id)->deleted);
  EXPECT_TRUE(measurementRow(QStringLiteral("dup-a"))->deleted);
  EXPECT_TRUE(measurementRow(QStringLiteral("dup-b"))->deleted);
  EXPECT_FALSE(measurementRow(QStringLiteral("other-tooth"))->deleted);
  // A shared stamp shows that the retired rows and the saved one belong to the same write.
  EXPECT_EQ(measurementRow(QStringLiteral("dup-a"))->updatedAt, measurementRow(id)->updatedAt);
  EXPECT_EQ(outboxCount(), before + 6);  // three rows, each with its audit entry
  const auto sent = queued(QStringLiteral("perio_measurements"));
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[1]["deleted"], true);
  // A retired row is sent with its own old depths, 5,5,5; retiring flips the deleted flag and does
  // not copy the new tooth's values over it.
  EXPECT_EQ(sent[1]["probing_depths_json"], "[5,5,5,0,0,0]");

  // Cleared and charted again, the tooth keeps its one row.
  runTask(perio_->deleteMeasurement(id));
  EXPECT_TRUE(measurementRow(id)->deleted);
  runTask(perio_->saveMeasurement(tooth(QStringLiteral("e1"), 16, {4, 4, 4, 0, 0, 0})));
  EXPECT_FALSE(measurementRow(id)->deleted);
  // Compared with the cleared row, the depths went from 3,2,4 to 4,4,4 and deleted from true to
  // false. Bleeding, suppuration and recession are the same as before and so are not named.
  EXPECT_EQ(queued(QStringLiteral("perio_measurements")).back().value("changed_columns", Json()),
            Json::array({"probing_depths_json", "deleted"}));
  const auto teeth = runTask(perio_->getMeasurementsForExam(QStringLiteral("e1")));
  // Teeth 16 and 26 remain; the retired duplicates stay out of the read even though their rows are
  // still in the table.
  ASSERT_EQ(teeth.size(), 2);
  EXPECT_EQ(teeth[0].id, id);
  EXPECT_EQ(teeth[0].probingDepths, QList<int>({4, 4, 4, 0, 0, 0}));
  // A second clear of a cleared tooth writes nothing.
  runTask(perio_->deleteMeasurement(id));
  const int afterClear = outboxCount();
  runTask(perio_->deleteMeasurement(id));
  EXPECT_EQ(outboxCount(), afterClear);
}

// Checks that rows and outbox entries stand or fall together. If a row were kept without its
// entry, the change would exist on this device but not be queued for the server.
TEST_F(PerioStore, AnOperationThatFailsToQueueLeavesNoneOfItsRowsBehind) {
  runTask(perio_->saveExam(exam(QStringLiteral("e1"))));
  runTask(perio_->saveMeasurement(tooth(QStringLiteral("e1"), 26)));
  // Gives the save of tooth 16 a second row to touch, so a partial write would show either as a
  // new row or as this one marked deleted.
  putMeasurement(QStringLiteral("dup"), QStringLiteral("e1"), 16, QStringLiteral("[5,5,5,0,0,0]"),
                 QStringLiteral("1714550000"));
  // Whole rows are kept for the comparison, so a stamp that moved would be caught as well as a
  // changed flag.
  const auto examBefore = examRow(QStringLiteral("e1"));
  const auto rowsBefore = measurementRows();
  const int queuedBefore = outboxCount();
  // The outbox takes no entry: each operation fails as a whole.
  sql(
      QStringLiteral("CREATE TEMP TRIGGER perio_outbox_down BEFORE INSERT ON outbox_entries "
                     "BEGIN SELECT RAISE(ABORT, 'outbox down'); END;"));
  // RAISE(ABORT) undoes just the failing insert and leaves the transaction's earlier statements in
  // place, so the row changes vanish only if the repository rolls back. A TEMP trigger belongs to
  // the connection that created it, so the test also needs sql() and the repository to write
  // through the same connection.
  EXPECT_TRUE(failureOf(perio_->saveMeasurement(tooth(QStringLiteral("e1"), 16))));
  EXPECT_TRUE(failureOf(perio_->deleteExam(QStringLiteral("e1"))));
  EXPECT_TRUE(failureOf(perio_->deleteMeasurement(perioMeasurementId(QStringLiteral("e1"), 26))));
  sql(QStringLiteral("DROP TRIGGER perio_outbox_down;"));
  EXPECT_EQ(measurementRows(), rowsBefore);
  EXPECT_EQ(examRow(QStringLiteral("e1")), examBefore);
  EXPECT_EQ(outboxCount(), queuedBefore);
}

// Deleting an exam takes its live teeth along, while restoring brings back just the teeth the
// caller lists. The caller therefore has to remember which teeth went with the exam if it wants to
// undo the deletion.
TEST_F(PerioStore, AnExamGoesAndComesBackWithItsTeethUnderOneStamp) {
  runTask(perio_->saveExam(exam(QStringLiteral("e1"))));
  for (int t : {16, 26, 36}) runTask(perio_->saveMeasurement(tooth(QStringLiteral("e1"), t)));
  putMeasurement(QStringLiteral("old"), QStringLiteral("e1"), 46, QStringLiteral("[1,1,1,0,0,0]"),
                 QStringLiteral("1714550000"), /*deleted=*/true);
  const auto oldBefore = measurementRow(QStringLiteral("old"));
  int before = outboxCount();
  runTask(perio_->deleteExam(QStringLiteral("e1")));
  // Four rows with two entries each make 8. Tooth 46 was already deleted, so it is neither counted
  // nor given a new stamp.
  EXPECT_EQ(outboxCount(), before + 8);  // the exam and three teeth, with their audit entries
  const auto deletedExam = examRow(QStringLiteral("e1"));
  EXPECT_TRUE(deletedExam->deleted);
  for (int t : {16, 26, 36}) {
    const auto row = measurementRow(perioMeasurementId(QStringLiteral("e1"), t));
    EXPECT_TRUE(row->deleted);
    EXPECT_EQ(row->updatedAt, deletedExam->updatedAt);
  }
  EXPECT_EQ(measurementRow(QStringLiteral("old")), oldBefore);  // untouched
  // Deleting an exam that is already deleted must queue nothing more.
  before = outboxCount();
  runTask(perio_->deleteExam(QStringLiteral("e1")));
  EXPECT_EQ(outboxCount(), before);

  // Restored with two of its teeth (one listed twice) and a tooth of another exam.
  runTask(perio_->saveExam(exam(QStringLiteral("e2"), DateTime::local(2024, 4, 1, 9, 0))));
  // Saved and then cleared, so that a deleted row exists which the restore could revive by
  // mistake; what rules it out is that it belongs to e2.
  runTask(perio_->saveMeasurement(tooth(QStringLiteral("e2"), 11)));
  runTask(perio_->deleteMeasurement(perioMeasurementId(QStringLiteral("e2"), 11)));
  before = outboxCount();
  const QString t16 = perioMeasurementId(QStringLiteral("e1"), 16);
  const QString t26 = perioMeasurementId(QStringLiteral("e1"), 26);
  runTask(perio_->restoreExam(QStringLiteral("e1"), {t16, t26, t16, perioMeasurementId(QStringLiteral("e2"), 11)}));
  // The exam, tooth 16 and tooth 26 with their audit entries make 6: the repeated tooth 16 counts
  // once and the tooth of e2 not at all. Tooth 36 was not listed and stays deleted.
  EXPECT_EQ(outboxCount(), before + 6);
  EXPECT_FALSE(examRow(QStringLiteral("e1"))->deleted);
  EXPECT_FALSE(measurementRow(t16)->deleted);
  EXPECT_FALSE(measurementRow(t26)->deleted);
  EXPECT_TRUE(measurementRow(perioMeasurementId(QStringLiteral("e1"), 36))->deleted);
  EXPECT_TRUE(measurementRow(perioMeasurementId(QStringLiteral("e2"), 11))->deleted);

  // An empty list brings back only the exam; a missing exam changes nothing.
  runTask(perio_->deleteExam(QStringLiteral("e1")));
  // An empty list must not be read as "every tooth".
  runTask(perio_->restoreExam(QStringLiteral("e1"), {}));
  EXPECT_FALSE(examRow(QStringLiteral("e1"))->deleted);
  EXPECT_TRUE(measurementRow(t16)->deleted);
  before = outboxCount();
  // t16 is a real deleted tooth here, so an unchanged outbox shows that a missing exam stops the
  // teeth as well.
  runTask(perio_->restoreExam(QStringLiteral("nope"), {t16}));
  EXPECT_EQ(outboxCount(), before);
}

// Two separate checks stand before a write: the role must have the right to chart, and a user
// limited to certain dentists must have the patient in scope. They fail with different exception
// types, and the outbox count shows that a refused write leaves nothing queued.
TEST_F(PerioStore, TheChartRightAndTheDentistScopeGuardEveryWrite) {
  runTask(perio_->saveExam(exam(QStringLiteral("e1"))));
  const int before = outboxCount();
  signInAs(UserRole::receptionist);
  // The unary plus turns each captureless lambda into a plain function pointer, giving the braced
  // list one common type. This works without a capture because exam() and tooth() are static.
  for (auto* write : {+[](PerioExamRepository& r) { return r.saveExam(exam(QStringLiteral("e9"))); },
                      +[](PerioExamRepository& r) { return r.saveMeasurement(tooth(QStringLiteral("e1"), 16)); },
                      +[](PerioExamRepository& r) { return r.deleteExam(QStringLiteral("e1")); }}) {
    const auto error = failureOf(write(*perio_));
    ASSERT_TRUE(error);
    EXPECT_THROW(std::rethrow_exception(error), ChartWriteRefused);
  }
  EXPECT_EQ(outboxCount(), before);

  // An assistant limited to one dentist: another dentist's patient is view only.
  signInAs(UserRole::assistant, {QStringLiteral("dr-1")});
  // patient-1 has no appointment with dr-1 yet, which is what puts the patient outside this
  // assistant's scope.
  auto error = failureOf(perio_->saveMeasurement(tooth(QStringLiteral("e1"), 16)));
  ASSERT_TRUE(error);
  EXPECT_THROW(std::rethrow_exception(error), DoctorScopeRefused);
  // A tooth of an exam whose patient cannot be read is refused as undecided, not let through.
  error = failureOf(perio_->saveMeasurement(tooth(QStringLiteral("unknown-exam"), 16)));
  // With no exam row there is no patient to check the scope against, so the expected refusal is
  // one that may be retried, unlike the definite DoctorScopeRefused above.
  ASSERT_TRUE(error);
  try {
    std::rethrow_exception(error);
  } catch (const AccessRefused& refused) {
    EXPECT_TRUE(refused.retryable());
  } catch (...) {
    ADD_FAILURE() << "not a retryable refusal";
  }
  EXPECT_EQ(outboxCount(), before);

  sql(
      QStringLiteral("INSERT INTO appointments (id, patient_id, start_time, end_time, operatory_id, provider_id, "
                     "clinic_id, created_at, updated_at) VALUES ('ap', 'patient-1', 0, 1800, 'op1', 'dr-1', "
                     "'clinic-1', 0, 0);"));
  // The appointment just inserted links patient-1 to dr-1, and the save refused earlier now passes
  // without a new sign-in. Scope therefore follows the appointments stored at the time of the
  // write.
  runTask(perio_->saveMeasurement(tooth(QStringLiteral("e1"), 16)));
  EXPECT_TRUE(measurementRow(perioMeasurementId(QStringLiteral("e1"), 16)));
}

// A complete, acceptable exam row as the server sends it, with dates as ISO text in UTC. Tests
// drop or spoil a single key, so the outcome can be put down to that key.
Json pulledExam(const char* id, const char* updatedAt) {
  return Json{{"id", id},
              {"patient_id", "patient-1"},
              {"date_recorded", "2024-05-01T06:30:00.000Z"},
              {"examiner_id", nullptr},
              {"created_by", "user-remote"},
              {"clinic_id", "clinic-1"},
              {"updated_at", updatedAt},
              {"deleted", false}};
}

// The site lists are JSON text inside the JSON row, as in the pushed payload; a real array in
// their place is refused.
Json pulledTooth(const char* id, const char* examId, const char* updatedAt) {
  return Json{{"id", id},
              {"exam_id", examId},
              {"tooth_number", 16},
              {"probing_depths_json", "[3,3,3,0,0,0]"},
              {"bleeding_sites_json", "[true]"},
              {"suppuration_sites_json", "[]"},
              {"recession_sites_json", "[0,0,0,0,0,0]"},
              {"mobility", 1},
              {"furcation", nullptr},
              {"clinic_id", "clinic-1"},
              {"updated_at", updatedAt},
              {"deleted", false}};
}

// The stored stamp decides whether a pulled exam applies: older rows are ignored and a tie goes to
// the pulled row. Incomplete rows are skipped quietly, whereas a wrongly typed value raises an
// error.
TEST_F(PerioStore, PulledExamsApplyByStampAndKeepTheLocalAuthor) {
  pullRow(QStringLiteral("perio_exams"), pulledExam("e1", "2024-05-01T10:00:01.000Z"));
  ASSERT_TRUE(examRow(QStringLiteral("e1")));
  EXPECT_EQ(examRow(QStringLiteral("e1"))->createdBy, "user-remote");

  struct Case {
    const char* what;
    const char* updatedAt;
    bool applied;
  };
  const std::vector<Case> stamps = {{"older", "2024-05-01T10:00:00.000Z", false},
                                    {"equal", "2024-05-01T10:00:01.000Z", true},
                                    {"later", "2024-05-01T10:00:02.000Z", true}};
  // The case name is written as the examiner, so the stored examiner tells which pull took effect.
  // Against the stored stamp of 10:00:01, "older" leaves the examiner null, then "equal" and
  // "later" each replace it.
  for (const Case& c : stamps) {
    SCOPED_TRACE(c.what);
    Json row = pulledExam("e1", c.updatedAt);
    row["examiner_id"] = c.what;
    pullRow(QStringLiteral("perio_exams"), row);
    EXPECT_EQ(examRow(QStringLiteral("e1"))->examinerId == QString::fromLatin1(c.what), c.applied);
  }
  // This device's own push comes back without an author: the author stays.
  Json echo = pulledExam("e1", "2024-05-01T10:00:03.000Z");
  // The stamp, 10:00:03, is later than the last one applied, so the echo is not dropped as old;
  // the author has to survive an update that really applies.
  echo.erase("created_by");
  pullRow(QStringLiteral("perio_exams"), echo);
  EXPECT_EQ(examRow(QStringLiteral("e1"))->createdBy, "user-remote");

  // Without a stamp, or without the exam's date, the row is skipped: stamped
  // now it would pose as the newest or as today's exam.
  for (const char* key : {"updated_at", "date_recorded"}) {
    // A new id, so there is no stored row whose stamp could explain why this one is not applied.
    Json row = pulledExam("e-new", "2024-05-01T10:00:00.000Z");
    row.erase(key);
    pullRow(QStringLiteral("perio_exams"), row);
    EXPECT_FALSE(examRow(QStringLiteral("e-new"))) << key;
  }
  // A value of the wrong kind fails the apply.
  Json wrong = pulledExam("e-wrong", "2024-05-01T10:00:00.000Z");
  wrong["patient_id"] = 7;
  EXPECT_ANY_THROW(pullRow(QStringLiteral("perio_exams"), wrong));
  EXPECT_FALSE(examRow(QStringLiteral("e-wrong")));
}

// A removal from the server erases rows outright, unlike deleteExam, which keeps them with the
// deleted flag set. The teeth go with their exam, including one that was already soft-deleted.
TEST_F(PerioStore, ARemovedExamTakesAllItsTeethButAnUnsentLocalWriteWins) {
  pullRow(QStringLiteral("perio_exams"), pulledExam("e1", "2024-05-01T10:00:00.000Z"));
  pullRow(QStringLiteral("perio_measurements"), pulledTooth("m1", "e1", "2024-05-01T10:00:00.000Z"));
  putMeasurement(QStringLiteral("m2"), QStringLiteral("e1"), 26, QStringLiteral("[]"), QStringLiteral("0"), true);
  pullRow(QStringLiteral("perio_exams"), pulledExam("e2", "2024-05-01T10:00:00.000Z"));
  pullRow(QStringLiteral("perio_measurements"), pulledTooth("m3", "e2", "2024-05-01T10:00:00.000Z"));

  // e2 has a local change not yet sent: even its removal is held back.
  runTask(perio_->saveExam(exam(QStringLiteral("e2"))));
  // A removal row holds just the id and the __deleted marker, which is different from the ordinary
  // deleted column. e1 has nothing pending and disappears with m1 and m2; the unsent save of e2
  // protects both that exam and its tooth m3.
  pulledPage(QStringLiteral("perio_exams"),
             {Json{{"id", "e1"}, {"__deleted", true}}, Json{{"id", "e2"}, {"__deleted", true}}});
  EXPECT_FALSE(examRow(QStringLiteral("e1")));
  EXPECT_FALSE(measurementRow(QStringLiteral("m1")));
  EXPECT_FALSE(measurementRow(QStringLiteral("m2")));
  EXPECT_TRUE(examRow(QStringLiteral("e2")));
  EXPECT_TRUE(measurementRow(QStringLiteral("m3")));
}

// Missing keys are filled with defaults, but a key that is present with the wrong type or out of
// range makes the apply fail and leaves no row.
TEST_F(PerioStore, PulledTeethTakeTheirDefaultsAndRefuseWhatTheyCannotBe) {
  Json bare = pulledTooth("m1", "e1", "2024-05-01T10:00:00.000Z");
  for (const char* key : {"probing_depths_json", "recession_sites_json", "mobility", "deleted"}) bare.erase(key);
  // A whole number in floating-point form is accepted as a tooth number, while the text "16" is
  // refused below.
  bare["tooth_number"] = 16.0;
  pullRow(QStringLiteral("perio_measurements"), bare);
  const auto stored = measurementRow(QStringLiteral("m1"));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->toothNumber, 16);
  // The two defaults differ: missing depths become an empty list, missing recession becomes six
  // zeros.
  EXPECT_EQ(stored->probingDepthsJson, "[]");
  EXPECT_EQ(stored->recessionSitesJson, "[0,0,0,0,0,0]");
  EXPECT_EQ(stored->mobility, std::nullopt);
  EXPECT_FALSE(stored->deleted);
  // An empty list stays empty when read and is not padded to six zeros, so "nothing recorded"
  // remains distinct from measured zeros.
  EXPECT_TRUE(OfflinePerioExamRepository::toMeasurement(*stored).probingDepths.isEmpty());

  // A soft deletion from another device is stored as a deleted row.
  Json removed = pulledTooth("m1", "e1", "2024-05-01T10:00:05.000Z");
  // The pulled stamp is five seconds after the stored one, so the deletion is the newer state and
  // applies.
  removed["deleted"] = true;
  pullRow(QStringLiteral("perio_measurements"), removed);
  EXPECT_TRUE(measurementRow(QStringLiteral("m1"))->deleted);

  struct Case {
    const char* what;
    const char* key;
    Json value;
  };
  // A case spoils one value of an otherwise valid row. 1e12 and -3e10 lie outside a 32-bit int,
  // which ends near 2.1 billion either way, so they must be rejected before the conversion to int.
  const std::vector<Case> refused = {
      {"tooth as text", "tooth_number", "16"},
      {"tooth beyond an int", "tooth_number", 1e12},
      {"grade beyond an int", "furcation", -3e10},
      {"a list as an array", "probing_depths_json", Json::array({3, 3, 3})},
      {"flag as text", "deleted", "true"},
      {"mobility as text", "mobility", "1"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    Json row = pulledTooth("m-bad", "e1", "2024-05-01T10:00:00.000Z");
    row[c.key] = c.value;
    EXPECT_ANY_THROW(pullRow(QStringLiteral("perio_measurements"), row));
    EXPECT_FALSE(measurementRow(QStringLiteral("m-bad")));
  }
}

// Reading stored text does not throw: what cannot be used turns into six neutral values, so one
// damaged row cannot block the reading of a chart. This is deliberately looser than the check on
// pulled rows.
TEST_F(PerioStore, StoredSiteListsReadForgivinglyAndWithinBounds) {
  struct IntCase {
    QString text;
    QList<int> expected;
  };
  const QList<int> zeros(6, 0);
  // Integer lists are taken whole or not at all: the "x" in [3,"x",4] discards the 3 and the 4
  // too. Fractions are cut toward zero, so 2.9 gives 2 and -1.5 gives -1. The last two texts are
  // valid JSON and fall back to zeros because of their size, 65 entries in one and 5000 blanks in
  // the other.
  const std::vector<IntCase> ints = {
      {"[3,2,4,0,0,0]", {3, 2, 4, 0, 0, 0}},
      {"[2.9,-1.5]", {2, -1}},
      {"[]", {}},
      {"[3,\"x\",4]", zeros},
      {"null", zeros},
      {"not json", zeros},
      {"{\"a\":1}", zeros},
      {"[1e300]", zeros},
      {"[3000000000]", zeros},
      {"[" + QStringList(QList<QString>(65, QStringLiteral("1"))).join(u',') + "]", zeros},
      {"[" + QString(5000, u' ') + "1]", zeros},
  };
  for (const IntCase& c : ints) {
    // Shortened because one of the texts is over 5000 characters long.
    SCOPED_TRACE(c.text.left(40).toStdString());
    EXPECT_EQ(OfflinePerioExamRepository::siteInts(c.text), c.expected);
  }
  // Flags are judged one by one, unlike the integers: 1 and "x" read as false, while the true
  // beside them is kept and the length stays four. Text that does not parse gives six false
  // values.
  EXPECT_EQ(OfflinePerioExamRepository::siteFlags(QStringLiteral("[true,1,\"x\",false]")),
            QList<bool>({true, false, false, false}));
  EXPECT_EQ(OfflinePerioExamRepository::siteFlags(QStringLiteral("oops")), QList<bool>(6, false));
  EXPECT_EQ(OfflinePerioExamRepository::siteText(QList<int>{3, 2, 4, 0, 0, 0}), "[3,2,4,0,0,0]");
}

// Covers the choices made when reading: the order of exams, which exam counts as the latest
// charted one, and which of two live rows speaks for a tooth.
TEST_F(PerioStore, ReadsGiveOneRowPerToothAndTheNewestChartedExam) {
  runTask(perio_->saveExam(exam(QStringLiteral("old"), DateTime::local(2024, 1, 1, 9, 0))));
  runTask(perio_->saveMeasurement(tooth(QStringLiteral("old"), 16)));
  runTask(perio_->saveExam(exam(QStringLiteral("new"), DateTime::local(2024, 5, 1, 9, 0))));
  runTask(perio_->saveMeasurement(tooth(QStringLiteral("new"), 16, {0, 0, 0, 0, 0, 0})));
  // Zero depths alone do not make this exam blank, since tooth() also sets one bleeding site and a
  // recession of 1. Both are emptied directly in the table, so the exam still has a tooth row but
  // no findings.
  sql(
      QStringLiteral("UPDATE perio_measurements SET bleeding_sites_json = '[]', recession_sites_json = '[]'"
                     " WHERE exam_id = 'new';"));
  const auto exams = runTask(perio_->getExamsForPatient(QStringLiteral("patient-1")));
  ASSERT_EQ(exams.size(), 2);
  // Newest first, and the exam without findings is still listed; it is passed over just for the
  // latest charted one.
  EXPECT_EQ(exams[0].id, "new");
  // The newer exam holds only zeros: the older one is the charted one.
  EXPECT_EQ(runTask(perio_->getLatestChartedExam(QStringLiteral("patient-1")))->id, "old");

  // Two live rows of one tooth: the later stamp wins, of equal stamps the greater id.
  putMeasurement(QStringLiteral("a-0900"), QStringLiteral("x"), 16, QStringLiteral("[1]"), QStringLiteral("32400"));
  // For tooth 16 the stamp 32700 beats 32400, so b-0905 is read. For tooth 26 both stamps are
  // 32400 and the id decides: d-same sorts after c-same. The exam "x" has no row of its own, so
  // this read works from the measurement rows alone.
  putMeasurement(QStringLiteral("b-0905"), QStringLiteral("x"), 16, QStringLiteral("[2]"), QStringLiteral("32700"));
  putMeasurement(QStringLiteral("c-same"), QStringLiteral("x"), 26, QStringLiteral("[3]"), QStringLiteral("32400"));
  putMeasurement(QStringLiteral("d-same"), QStringLiteral("x"), 26, QStringLiteral("[4]"), QStringLiteral("32400"));
  const auto teeth = runTask(perio_->getMeasurementsForExam(QStringLiteral("x")));
  ASSERT_EQ(teeth.size(), 2);
  EXPECT_EQ(teeth[0].id, "b-0905");
  EXPECT_EQ(teeth[1].id, "d-same");
}

}  // namespace
}  // namespace qiv::test
