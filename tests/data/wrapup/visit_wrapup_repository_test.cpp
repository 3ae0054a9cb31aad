// The visit-record store on the real encrypted store: the unsent draft that
// opening a visit leaves, saves and signing with what they queue, the signed
// lock, the chart right and dentist scope inside every write, and pulled rows.

#include "support/chart_store_fixture.h"

#include "core/utils/sync_date.h"
#include "data/local/tables/visit_records_table.h"
#include "data/sync/sync_clock.h"
#include "data/wrapup/offline_visit_wrapup_repository.h"
#include "domain/access/access_refused.h"
#include "domain/charting/chart_rights.h"
#include "domain/clinical_notes/visit_note_repository.h"
#include "domain/wrapup/wrapup_ids.h"
#include "support/store_unit.h"

#include <algorithm>

namespace qiv::test {
namespace {

const QString kPatient = QStringLiteral("patient-1");

// Each test drives the repository through coroutines that runTask completes, then judges the
// result from two sides: the row as the table holds it, read by stored(), and the uploads waiting
// in the outbox, read by pushed(). A write that must do nothing is therefore checked for an
// unchanged row and for an empty or unchanged queue.
class WrapupStore : public ChartStoreFixture {
 protected:
  void SetUp() override {
    ChartStoreFixture::SetUp();
    store_ = std::make_unique<OfflineVisitWrapupRepository>(*db_, *engine_, session_, *permissions_);
  }
  // The order matters: the store closes while the repository still exists, the repository goes
  // next, and the base comes down last because the repository was built over the base fixture's
  // database, engine, session and permissions.
  void TearDown() override {
    closeStore();
    store_.reset();
    ChartStoreFixture::TearDown();
  }
  // The id is derived from the appointment, so two calls with the same appointment name the same
  // row. That is how the tests open one visit twice; a second visit needs another appointment.
  static VisitRecord draft(const QString& appointment = QStringLiteral("appt-1")) {
    VisitRecord r;
    r.id = visitRecordIdFor(appointment);
    r.patientId = kPatient;
    r.appointmentId = appointment;
    r.providerId = QStringLiteral("dr-1");
    r.occurredAt = DateTime::utc(2024, 4, 2, 9, 0);
    r.visitKind = QStringLiteral("exam");
    r.catalogVersion = QStringLiteral("cat-1");
    return r;
  }
  // Reads by id alone, with no filter on the deleted flag, so a deleted row is still returned and
  // can be inspected. An id with no row gives an empty optional.
  std::optional<VisitRecordRow> stored(const QString& id) {
    return onStore(
        *db_, [id](Connection& c) { return c.selectOne<VisitRecordsTable>(QStringLiteral("WHERE id = ?"), {id}); });
  }
  std::vector<Json> pushed() { return queued(QStringLiteral("visit_records")); }

  std::unique_ptr<OfflineVisitWrapupRepository> store_;
};

TEST_F(WrapupStore, OpeningAVisitLeavesOneUnsentDraftThatOnlyAChangeSends) {
  const VisitRecord first = draft();
  runTask(store_->createDraftIfAbsent(first));
  // Same appointment, so the same record id as the first draft; only the narrative differs, which
  // shows whose content survived.
  VisitRecord other = draft();
  other.narrative = QStringLiteral("opened on the second device");
  runTask(store_->createDraftIfAbsent(other));

  auto row = stored(first.id);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->narrative, QString()) << "a second opening never overwrites the first";
  EXPECT_TRUE(OfflineVisitWrapupRepository::isUnsent(*row));
  // The draft passed in names no creator, so this value was filled in by the store.
  EXPECT_EQ(row->createdBy, "user-dentist");
  EXPECT_EQ(outboxCount(), 0) << "an opened visit is never uploaded";

  // An unchanged save is skipped; a save whose argument says signed stores a draft.
  runTask(store_->saveRecord(first));
  EXPECT_EQ(outboxCount(), 0);
  VisitRecord changed = first;
  changed.narrative = QStringLiteral("filling on 36");
  changed.status = QStringLiteral("signed");
  runTask(store_->saveRecord(changed));
  row = stored(first.id);
  EXPECT_EQ(row->status, "draft");
  EXPECT_FALSE(OfflineVisitWrapupRepository::isUnsent(*row));
  ASSERT_EQ(pushed().size(), 1u);
  const Json payload = pushed().at(0);
  // The whole draft, naming what it changed over the values it was made over.
  EXPECT_EQ(payload.size(), 32u);
  // The draft was opened with an empty narrative, so the old value sent along is the empty string,
  // not null.
  EXPECT_EQ(payload["changed_from"].value("narrative", Json()), Json(""));
  EXPECT_NE(std::find(payload["changed_columns"].begin(), payload["changed_columns"].end(), Json("narrative")),
            payload["changed_columns"].end());
  EXPECT_FALSE(payload.contains("signed_by"));
  EXPECT_FALSE(payload.contains("created_by"));
  // Holds only if the payload keeps its insertion order: sorted by name, changed_columns would
  // come before id.
  EXPECT_EQ(payload.begin().key(), "id");
  EXPECT_EQ(payload["narrative"], "filling on 36");
  EXPECT_EQ(payload["status"], "draft");
  // Once saved, every later save writes and queues.
  runTask(store_->saveRecord(changed));
  EXPECT_EQ(pushed().size(), 2u);

  const auto records = runTask(store_->recordsForPatient(kPatient));
  ASSERT_EQ(records.size(), 1);
  EXPECT_EQ(records.at(0).narrative, "filling on 36");
}

TEST_F(WrapupStore, ASignedRecordIsLockedAndTakesOnlyAddenda) {
  VisitRecord r = draft();
  runTask(store_->createDraftIfAbsent(r));
  r.summary = QStringLiteral("Exam done");
  runTask(store_->signRecord(r));
  auto row = stored(r.id);
  EXPECT_EQ(row->status, "signed");
  EXPECT_EQ(row->signedBy, "user-dentist");
  ASSERT_TRUE(row->signedAt);
  EXPECT_EQ(pushed().size(), 1u);

  // Saving and signing are both tried on the same record, since each has to meet the lock. Only
  // the expected exception type is caught, so a refusal of another kind escapes the loop and fails
  // the test.
  for (bool sign : {false, true}) {
    const auto error = failureOf(sign ? store_->signRecord(r) : store_->saveRecord(r));
    ASSERT_TRUE(error);
    try {
      std::rethrow_exception(error);
    } catch (const VisitRecordSignedException& signedError) {
      EXPECT_EQ(QString::fromUtf8(signedError.what()), QStringLiteral("VisitRecordSignedException(") + r.id + u')');
    }
  }
  // Opening a visit that is already signed is no error, unlike saving it: the call returns and
  // leaves the row and the queue as they were.
  runTask(store_->createDraftIfAbsent(draft()));
  EXPECT_EQ(stored(r.id)->status, "signed");
  EXPECT_EQ(pushed().size(), 1u);

  // An addendum: only the summary (cut to its cap), the stamp and what is given.
  runTask(store_->amendSigned(r.id, std::nullopt, std::nullopt, QString(2100, u's')));
  const auto amended = stored(r.id);
  EXPECT_EQ(amended->summary, QString(2000, u's'));
  EXPECT_EQ(amended->digest, row->digest);
  EXPECT_EQ(amended->outcome, row->outcome);
  EXPECT_EQ(pushed().size(), 2u);

  // On a draft an addendum changes nothing and queues nothing.
  VisitRecord other = draft(QStringLiteral("appt-2"));
  runTask(store_->createDraftIfAbsent(other));
  runTask(store_->amendSigned(other.id, QStringLiteral("d"), VisitOutcome::done, QStringLiteral("x")));
  EXPECT_EQ(stored(other.id)->summary, QString());
  EXPECT_EQ(pushed().size(), 2u);
}

TEST_F(WrapupStore, ADeletedDraftIsRevivedUnsentAndADeletedSignedRecordStays) {
  const VisitRecord r = draft();
  runTask(store_->createDraftIfAbsent(r));
  // Another user is signed in before the revival, so the check on the creator can tell a kept
  // author from one written anew.
  session_.userId = QStringLiteral("user-other");
  // Written straight into the table, past the repository, so the deletion queues nothing and the
  // final outbox count speaks for the repository alone.
  sql(QStringLiteral("UPDATE visit_records SET deleted = 1, narrative = 'gone'"));
  runTask(store_->createDraftIfAbsent(r));
  auto row = stored(r.id);
  EXPECT_FALSE(row->deleted);
  EXPECT_EQ(row->narrative, QString());
  EXPECT_TRUE(OfflineVisitWrapupRepository::isUnsent(*row));
  EXPECT_EQ(row->createdBy, "user-dentist") << "a revived draft keeps who created it";

  // The same deletion with the status signed: opening the visit again must not bring this row
  // back, where the deleted draft above was revived with its narrative emptied.
  sql(QStringLiteral("UPDATE visit_records SET deleted = 1, status = 'signed'"));
  runTask(store_->createDraftIfAbsent(r));
  EXPECT_TRUE(stored(r.id)->deleted);
  EXPECT_EQ(outboxCount(), 0);
}

TEST_F(WrapupStore, TheChartRightAndTheDentistScopeGuardEveryWrite) {
  runTask(store_->createDraftIfAbsent(draft()));
  signInAs(UserRole::receptionist);
  using Write = std::function<QCoro::Task<>(VisitWrapupRepository&)>;
  // The first two writes aim at appt-9, which has no row yet, and the third signs the draft opened
  // above. A refusal that came too late would show as a new row for appt-9 or as a changed status
  // on appt-1.
  const std::vector<Write> writes{
      [](VisitWrapupRepository& s) { return s.createDraftIfAbsent(draft(QStringLiteral("appt-9"))); },
      [](VisitWrapupRepository& s) { return s.saveRecord(draft(QStringLiteral("appt-9"))); },
      [](VisitWrapupRepository& s) { return s.signRecord(draft()); },
  };
  for (const Write& write : writes) {
    const auto error = failureOf(write(*store_));
    ASSERT_TRUE(error);
    EXPECT_THROW(std::rethrow_exception(error), ChartWriteRefused);
  }
  EXPECT_FALSE(stored(visitRecordIdFor(QStringLiteral("appt-9"))));

  // An assistant limited to one dentist: a patient outside it is refused
  // inside the write, the opening of a visit included.
  signInAs(UserRole::assistant, {QStringLiteral("dr-1")});
  for (const Write& write : writes) {
    const auto error = failureOf(write(*store_));
    ASSERT_TRUE(error);
    EXPECT_THROW(std::rethrow_exception(error), DoctorScopeRefused);
  }
  EXPECT_FALSE(stored(visitRecordIdFor(QStringLiteral("appt-9"))));
  EXPECT_EQ(stored(draft().id)->status, "draft");
  EXPECT_EQ(outboxCount(), 0);

  // This appointment is what ties patient-1 to dr-1. The drafts named dr-1 as their provider all
  // along and were still refused, so the scope is not taken from the record being written. With
  // the appointment in place the same opening succeeds.
  sql(
      QStringLiteral("INSERT INTO appointments (id, patient_id, start_time, end_time, operatory_id, provider_id, "
                     "clinic_id, created_at, updated_at) VALUES ('ap', 'patient-1', 0, 1800, 'op1', 'dr-1', "
                     "'clinic-1', 0, 0);"));
  runTask(store_->createDraftIfAbsent(draft(QStringLiteral("appt-9"))));
  EXPECT_TRUE(stored(visitRecordIdFor(QStringLiteral("appt-9"))));
}

// A signed row as a pull delivers it, deliberately without an author, problems or interview mode,
// so a test can see what a pull does with columns the row does not name. The updatedAt argument is
// what decides between two copies.
Json pulledRecord(const QString& id, const char* updatedAt) {
  return Json{{"id", id},
              {"patient_id", "patient-1"},
              {"appointment_id", "appt-1"},
              {"occurred_at", "2024-04-02T09:00:00.000Z"},
              {"status", "signed"},
              {"narrative", "from the other device"},
              {"created_at", "2024-04-02T09:00:00.000Z"},
              {"clinic_id", "clinic-1"},
              {"updated_at", updatedAt},
              {"deleted", false}};
}

TEST_F(WrapupStore, APulledRecordReplacesAnUnsentDraftAndKeepsLocalAuthors) {
  const VisitRecord r = draft();
  runTask(store_->createDraftIfAbsent(r));
  pullRow(QStringLiteral("visit_records"), pulledRecord(r.id, "2024-04-02T10:00:00.000Z"));
  auto row = stored(r.id);
  EXPECT_EQ(row->status, "signed");
  EXPECT_EQ(row->narrative, "from the other device");
  EXPECT_EQ(row->createdBy, "user-dentist") << "a row without its author keeps the local one";
  // The pulled row names neither this column nor the next; both still read as usable values, an
  // empty list and "auto".
  EXPECT_EQ(row->problemsJson, "[]");
  EXPECT_EQ(row->nextInterviewMode, "auto");

  // An older copy is ignored; one with the same stamp applies.
  Json older = pulledRecord(r.id, "2024-04-02T08:00:00.000Z");
  older["narrative"] = "older";
  pullRow(QStringLiteral("visit_records"), older);
  EXPECT_EQ(stored(r.id)->narrative, "from the other device");
  Json same = pulledRecord(r.id, "2024-04-02T10:00:00.000Z");
  same["narrative"] = "same stamp";
  pullRow(QStringLiteral("visit_records"), same);
  EXPECT_EQ(stored(r.id)->narrative, "same stamp");
}

TEST_F(WrapupStore, SignedRecordsOfManyPatientsAreReadInChunksNewestFirst) {
  QList<QString> patients;
  // With 1200 patients and matches only at 3, 1100 and 1199, the hits lie far apart in the list,
  // so the parts read separately have to be joined and put in one order.
  for (int i = 0; i < 1200; ++i) patients.append(QStringLiteral("p-%1").arg(i));
  patients.append(QStringLiteral("p-1199"));  // named twice, read once
  for (int i : {3, 1100, 1199}) {
    Json row = pulledRecord(QStringLiteral("rec-%1").arg(i), "2024-04-02T10:00:00.000Z");
    row["patient_id"] = QStringLiteral("p-%1").arg(i).toStdString();
    // The day is 1 + i % 20: patient 3 gets 4 April, 1100 gets 1 April and 1199 gets 20 April.
    // Newest first is therefore 1199, 3, 1100, which is neither the order of the patients nor the
    // order of insertion.
    row["occurred_at"] = SyncDate::toIso(DateTime::utc(2024, 4, 1 + i % 20, 9, 0)).toStdString();
    pullRow(QStringLiteral("visit_records"), row);
  }
  const auto records = runTask(store_->signedRecordsForPatients(patients));
  QStringList ids;
  for (const auto& r : records) ids << r.id;
  EXPECT_EQ(ids, QStringList({"rec-1199", "rec-3", "rec-1100"}));
  EXPECT_TRUE(runTask(store_->signedRecordsForPatients({})).isEmpty());
  EXPECT_TRUE(runTask(store_->firstRecordedAt()).has_value());
}

}  // namespace
}  // namespace qiv::test
