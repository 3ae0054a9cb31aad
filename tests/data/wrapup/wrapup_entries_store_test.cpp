// The entries, problems and stage runs of the wrap-up store on the real
// encrypted store: the signed lock over a whole list, the unsent parent
// queued once before its rows, the payloads, the reads and pulled runs.

#include "support/chart_store_fixture.h"

#include "data/local/tables/clinical_entries_table.h"
#include "data/local/tables/visit_records_table.h"
#include "data/wrapup/offline_visit_wrapup_repository.h"
#include "domain/clinical_notes/visit_note_repository.h"
#include "domain/wrapup/wrapup_ids.h"
#include "support/store_unit.h"

namespace qiv::test {
namespace {

// Builds visits through the repository itself, then saves rows under them and checks three things:
// what the tables hold, what the outbox holds and in which order. The state of the parent record
// drives most outcomes: unsent, its insert has to be queued ahead of its rows; signed, it refuses
// rows other than new addenda.
class WrapupEntriesStore : public ChartStoreFixture {
 protected:
  void SetUp() override {
    ChartStoreFixture::SetUp();
    store_ = std::make_unique<OfflineVisitWrapupRepository>(*db_, *engine_, session_, *permissions_);
  }
  // The repository was built over the base fixture's objects, so it has to be gone before the base
  // teardown runs.
  void TearDown() override {
    closeStore();
    store_.reset();
    ChartStoreFixture::TearDown();
  }
  // Returns the record as it was passed in, not as stored, so values the store fills in, such as
  // the creator, are missing from it. Read the row back where they matter.
  VisitRecord openVisit(const QString& appointment) {
    VisitRecord r;
    r.id = visitRecordIdFor(appointment);
    r.patientId = QStringLiteral("patient-1");
    r.appointmentId = appointment;
    r.occurredAt = DateTime::utc(2024, 4, 2, 9, 0);
    runTask(store_->createDraftIfAbsent(r));
    return r;
  }
  // Signing queues an upload of the record, so a test that counts the outbox has to take its
  // starting count after this call.
  VisitRecord signedVisit(const QString& appointment) {
    VisitRecord r = openVisit(appointment);
    runTask(store_->signRecord(r));
    return r;
  }
  // The status stays at its default, which the reads treat as confirmed; a test wanting a proposed
  // or deleted row changes it afterwards. Without an explicit ord, rows share position 0.
  static ClinicalEntry entry(const QString& id, const VisitRecord& record, int ord = 0) {
    ClinicalEntry e;
    e.id = id;
    e.patientId = record.patientId;
    e.recordId = record.id;
    e.kind = QStringLiteral("finding");
    e.text = QStringLiteral("caries on 36");
    e.subject.type = SubjectType::tooth;
    e.subject.teeth = {36};
    e.ord = ord;
    return e;
  }
  // Lists table and operation in the order they were queued, which is what shows a parent going
  // ahead of its rows. Audit entries are left out, since they would sit between the rows compared
  // here.
  std::vector<std::pair<QString, QString>> outbox() {
    return onStore(*db_, [](Connection& c) {
      std::vector<std::pair<QString, QString>> out;
      c.query(QStringLiteral("SELECT remote_table, operation FROM outbox_entries WHERE remote_table <> 'audit_log' "
                             "ORDER BY id"),
              {}, [&out](const ResultRow& r) { out.emplace_back(r.text(0), r.text(1)); });
      return out;
    });
  }

  std::unique_ptr<OfflineVisitWrapupRepository> store_;
};

TEST_F(WrapupEntriesStore, RowsUnderAnUnsentDraftQueueTheDraftOnceAsAnInsertFirst) {
  runTask(store_->saveEntries({}));
  EXPECT_EQ(outboxCount(), 0);
  const VisitRecord r = openVisit(QStringLiteral("appt-1"));
  runTask(store_->saveEntries({entry(QStringLiteral("e1"), r)}));
  // The draft's insert is already waiting from the first save, so this one adds its own row only.
  // The draft still reads as unsent at this point, so that state alone cannot be what decides
  // whether to queue the insert.
  runTask(store_->saveEntries({entry(QStringLiteral("e2"), r, 1)}));
  using Op = std::pair<QString, QString>;
  EXPECT_EQ(
      outbox(),
      (std::vector<Op>{{"visit_records", "insert"}, {"clinical_entries", "upsert"}, {"clinical_entries", "upsert"}}));
  const auto record = onStore(*db_, [id = r.id](Connection& c) {
    return c.selectOne<VisitRecordsTable>(QStringLiteral("WHERE id = ?"), {id});
  });
  EXPECT_TRUE(OfflineVisitWrapupRepository::isUnsent(*record)) << "the draft itself stays unsent";

  const Json payload = queued(QStringLiteral("clinical_entries")).at(0);
  // An exact key count makes a column added to or lost from the upload show up here, even one the
  // test does not name.
  EXPECT_EQ(payload.size(), 33u);
  EXPECT_FALSE(payload.contains("created_by"));
  EXPECT_EQ(payload["teeth_json"], "[36]");
  EXPECT_EQ(payload["source"], "doctor_manual");

  // A stored row keeps its creation time whatever the entry carries.
  const DateTime created = runTask(store_->entriesFor(r.id)).at(0).createdAt;
  ClinicalEntry again = entry(QStringLiteral("e1"), r);
  // An earlier time than the stored one, so a store that trusted the entry would visibly move the
  // creation back to 2020.
  again.createdAt = DateTime::utc(2020, 1, 1);
  again.text = QString(7000, u'x');
  runTask(store_->saveEntries({again}));
  const auto rows = runTask(store_->entriesFor(r.id));
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows.at(0).createdAt, created);
  EXPECT_EQ(rows.at(0).text.size(), 6000) << "the entry caps apply";
  EXPECT_EQ(rows.at(0).createdBy, "user-dentist");
}

// The draft's insert and its rows are one unit: rows refused leave nothing
// queued, and the next write that is taken queues the insert first.
TEST_F(WrapupEntriesStore, RowsRefusedLeaveTheUnsentDraftsInsertUnqueued) {
  const VisitRecord r = openVisit(QStringLiteral("appt-1"));
  ASSERT_EQ(outboxCount(), 0);
  // The store refuses the rows, as a full disk would.
  sql(
      QStringLiteral("CREATE TRIGGER refuse_rows BEFORE INSERT ON clinical_entries BEGIN SELECT RAISE(ABORT, "
                     "'refused'); END"));
  // The trigger fires on the entry's insert. Had the draft's upload been queued in a unit of its
  // own, it would outlive this failure and go out without its row.
  EXPECT_ANY_THROW(runTask(store_->saveEntries({entry(QStringLiteral("e1"), r)})));
  EXPECT_TRUE(outbox().empty()) << "no insert queued alone";
  sql(QStringLiteral("DROP TRIGGER refuse_rows"));
  // The same save again with the trigger gone: the failed attempt must not have marked the insert
  // as queued, or the entry would be sent without its parent.
  runTask(store_->saveEntries({entry(QStringLiteral("e1"), r)}));
  using Op = std::pair<QString, QString>;
  EXPECT_EQ(outbox(), (std::vector<Op>{{"visit_records", "insert"}, {"clinical_entries", "upsert"}}));
}

// A run the stage function answered is kept only under the record and
// patient it was asked for.
TEST_F(WrapupEntriesStore, AnAnsweredRunNamingAnotherRecordOrPatientIsNotKept) {
  // Varies only the id, the patient and the record, so a refusal below can come from nothing but
  // those names.
  const auto run = [](const char* id, const char* patient, const char* record) {
    return Json{{"id", id},
                {"patient_id", patient},
                {"record_id", record},
                {"stage", "prepare"},
                {"status", "done"},
                {"seq", 1},
                {"client_run_id", "c"},
                {"output_json", Json::object()},
                {"started_at", "2024-04-02T09:00:00.000Z"},
                {"created_at", "2024-04-02T09:00:00.000Z"},
                {"clinic_id", "clinic-1"},
                {"updated_at", "2024-04-02T09:01:00.000Z"}};
  };
  const QString asked = QStringLiteral("rec-1");
  const QString patient = QStringLiteral("patient-1");
  // Three answers that must be refused: the right patient with another record, the right record
  // with another patient, and a value that is no object at all. Each is applied in a call of its
  // own, so one refusal cannot hide the next.
  for (const Json& stray :
       {run("r-other-record", "patient-1", "rec-2"), run("r-other-patient", "patient-2", "rec-1"), Json::array()})
    EXPECT_ANY_THROW(onStore(*db_, [stray, asked, patient](Connection& c) {
      OfflineVisitWrapupRepository::applyStageRun(c, stray, asked, patient);
    })) << stray.dump();
  onStore(*db_, [&run, asked, patient](Connection& c) {
    OfflineVisitWrapupRepository::applyStageRun(c, run("r-asked", "patient-1", "rec-1"), asked, patient);
  });
  // Lists every stored run rather than looking for the good one, so a stray kept despite its
  // exception would appear here.
  const auto ids = onStore(*db_, [](Connection& c) {
    QStringList out;
    c.query(QStringLiteral("SELECT id FROM visit_wrapup_runs ORDER BY id"), {},
            [&out](const ResultRow& r) { out.append(r.text(0)); });
    return out;
  });
  EXPECT_EQ(ids, QStringList{QStringLiteral("r-asked")});
}

TEST_F(WrapupEntriesStore, ASignedRecordRefusesTheWholeListButTakesNewAddenda) {
  const VisitRecord draft = openVisit(QStringLiteral("appt-1"));
  const VisitRecord signedRecord = signedVisit(QStringLiteral("appt-2"));
  // Opening and signing may have queued uploads already, so the refusal is measured against this
  // count, not against zero.
  const int before = outboxCount();
  const auto error =
      failureOf(store_->saveEntries({entry(QStringLiteral("d1"), draft), entry(QStringLiteral("s1"), signedRecord)}));
  ASSERT_TRUE(error);
  try {
    std::rethrow_exception(error);
  } catch (const VisitRecordSignedException& refused) {
    EXPECT_EQ(refused.recordId(), signedRecord.id);
  }
  EXPECT_TRUE(runTask(store_->entriesFor(draft.id)).isEmpty()) << "not even the rows before it";
  EXPECT_EQ(outboxCount(), before);

  ClinicalEntry addendum = entry(QStringLiteral("a1"), signedRecord);
  // What sets this row apart from the refused one is that it names an entry it adds to. No entry
  // "s0" was ever saved here, and the addendum is taken all the same.
  addendum.addendumOf = QStringLiteral("s0");
  addendum.addendumKind = AddendumKind::correction;
  runTask(store_->saveEntries({addendum}));
  EXPECT_EQ(runTask(store_->entriesFor(signedRecord.id)).size(), 1);
  // Saving the identical row again is now a change to a stored one, and the lock refuses it; only
  // an addendum not yet stored passes.
  EXPECT_TRUE(failureOf(store_->saveEntries({addendum}))) << "a stored addendum is locked too";
}

TEST_F(WrapupEntriesStore, SignedEntriesOfAPatientAreTheLiveConfirmedRowsOfSignedRecords) {
  const VisitRecord draft = openVisit(QStringLiteral("appt-1"));
  VisitRecord later = openVisit(QStringLiteral("appt-2"));
  ClinicalEntry proposed = entry(QStringLiteral("p"), later);
  proposed.status = QStringLiteral("proposed");
  ClinicalEntry removed = entry(QStringLiteral("x"), later);
  removed.deleted = true;
  // The rows go in before the signing, because afterwards the lock would refuse them. Each of
  // three is left out of the patient's list for one reason: "p" is only proposed, "x" is deleted
  // and "d" belongs to a record that stays a draft.
  runTask(store_->saveEntries(
      {entry(QStringLiteral("kept"), later), proposed, removed, entry(QStringLiteral("d"), draft)}));
  runTask(store_->signRecord(later));
  const auto rows = runTask(store_->signedEntriesForPatient(QStringLiteral("patient-1")));
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows.at(0).id, "kept");
  // The three are "kept", "p" and "x"; "d" lies under the other record.
  EXPECT_EQ(runTask(store_->entriesFor(later.id)).size(), 3) << "a record's own list shows deleted rows";
}

TEST_F(WrapupEntriesStore, ProblemsTravelInSixteenKeysAndRunsAreStoredAsTheyCame) {
  ClinicalProblem p;
  p.id = QStringLiteral("prob-1");
  p.patientId = QStringLiteral("patient-1");
  p.title = QString(700, u't');
  p.links = {QStringLiteral("rec:1a47e90b")};
  runTask(store_->saveProblems({p}));
  const Json payload = queued(QStringLiteral("clinical_problems")).at(0);
  EXPECT_EQ(payload.size(), 16u);
  EXPECT_FALSE(payload.contains("created_by"));
  const auto problems = runTask(store_->problemsFor(QStringLiteral("patient-1")));
  ASSERT_EQ(problems.size(), 1);
  // The title went in with 700 characters and is cut to 600.
  EXPECT_EQ(problems.at(0).title.size(), 600);

  const auto run = [](const char* id, const char* stage, int seq) {
    return Json{{"id", id},
                {"patient_id", "patient-1"},
                {"record_id", "rec-1"},
                {"stage", stage},
                {"status", "done"},
                {"seq", seq},
                {"client_run_id", "c"},
                {"output_json", Json{{"problems", Json::array()}}},
                {"started_at", "2024-04-02T09:00:00.000Z"},
                {"created_at", "2024-04-02T09:00:00.000Z"},
                {"clinic_id", "clinic-1"},
                {"updated_at", "2024-04-02T09:01:00.000Z"}};
  };
  // The second run is applied before the first, yet the read gives r1 first, so the order of
  // arrival does not decide. No visit record exists for rec-1 here, and the runs are stored
  // regardless.
  for (const Json& row : {run("r2", "analyze", 2), run("r1", "analyze", 1), run("rv", "review", 1)})
    onStore(*db_, [row](Connection& c) { OfflineVisitWrapupRepository::applyRemoteRun(c, row); });
  const auto runs = runTask(store_->runsFor(QStringLiteral("rec-1")));
  ASSERT_EQ(runs.size(), 2) << "a run of an unknown stage is stored but never returned";
  EXPECT_EQ(runs.at(0).id, "r1");
  EXPECT_TRUE(runs.at(0).output.contains("problems")) << "an output given as an object is kept";
  // Counted directly in the table, because the repository's read leaves out the run whose stage it
  // does not know.
  const auto stored = onStore(*db_, [](Connection& c) {
    return c.scalar(QStringLiteral("SELECT count(*) FROM visit_wrapup_runs")).toInteger();
  });
  EXPECT_EQ(stored, 3);
}

TEST_F(WrapupEntriesStore, AGivenUpRowRecountsOnlyTheQueuedSignedUploadsOfItsRecord) {
  VisitRecord r = openVisit(QStringLiteral("appt-1"));
  QList<ClinicalEntry> rows;
  for (int i = 0; i < 4; ++i) rows.append(entry(QStringLiteral("e%1").arg(i), r, i));
  runTask(store_->saveEntries(rows));
  // An unsent draft saved without a change is skipped, so the narrative has to differ for this
  // save to queue an upload.
  r.narrative = QStringLiteral("four findings");
  runTask(store_->saveRecord(r));  // a draft upload, queued before the signing
  // Five is deliberately wrong, as only four rows are stored; the recount has to bring the queued
  // signature down to 4.
  r.entryCount = 5;
  runTask(store_->signRecord(r));
  // The given-up id "e9" matches no stored row. The record to recount is found through the
  // record_id in the payload passed along, and the new number comes from the rows that are stored.
  runTask(OfflineVisitWrapupRepository::recountSignatures(*db_, *engine_, QStringLiteral("e9"),
                                                          {Json{{"record_id", r.id.toStdString()}}}));
  const auto payloads = queued(QStringLiteral("visit_records"));
  ASSERT_EQ(payloads.size(), 3u);  // the insert of the unsent draft, the draft, the signing
  EXPECT_EQ(payloads.at(1)["status"], "draft");
  EXPECT_EQ(payloads.at(1)["entry_count"], 0) << "a draft upload stays as queued";
  EXPECT_EQ(payloads.at(2)["status"], "signed");
  EXPECT_EQ(payloads.at(2)["entry_count"], 4);
}

// A signing names the lines its page showed; a row whose upload the member
// gave up since is none of them on the server, so the queued signature names
// the lines that stand here (as its count does), and does not come back refused.
TEST_F(WrapupEntriesStore, AGivenUpRowLeavesTheLinesTheQueuedSignatureNames) {
  VisitRecord r = openVisit(QStringLiteral("appt-1"));
  QList<ClinicalEntry> rows;
  for (int i = 0; i < 4; ++i) rows.append(entry(QStringLiteral("e%1").arg(i), r, i));
  runTask(store_->saveEntries(rows));
  // Read back from the store so that the record handed to the signing is the stored one, with the
  // values the store filled in.
  const VisitRecord shown = *runTask(store_->getRecord(r.id));
  runTask(store_->signAsShown(shown, RecordAsShown{.record = shown, .notes = QList<VisitNote>{}, .rows = rows}));
  // Finds the first queued upload with the status signed and decodes the lines it names, or
  // returns nothing if there is none. It reads the queue on every call, so the calls before and
  // after the recount see different payloads.
  const auto named = [this] {
    for (const Json& p : queued(QStringLiteral("visit_records")))
      if (p.value("status", Json()) == Json("signed"))
        return WrapupAnswers::decode(QString::fromStdString(p.value("answers_json", std::string()))).shownLines;
    return std::optional<SignedLines>();
  };
  ASSERT_TRUE(named());
  EXPECT_EQ(named()->count, 4);
  // Given up: the server's copy (none) takes the row's place here.
  onStore(*db_,
          [](Connection& c) { c.execute(QStringLiteral("UPDATE clinical_entries SET deleted = 1 WHERE id = 'e3'")); });
  runTask(OfflineVisitWrapupRepository::recountSignatures(*db_, *engine_, QStringLiteral("e3"),
                                                          {Json{{"record_id", r.id.toStdString()}}}));
  ASSERT_TRUE(named());
  EXPECT_EQ(named()->count, 3);
  // Goes further than the count: the four lines less e3 give 3, but the signature must also name
  // the same lines the store computes from its own rows.
  EXPECT_EQ(*named(),
            onStore(*db_, [id = r.id](Connection& c) { return OfflineVisitWrapupRepository::storedLines(c, id); }));
}

TEST_F(WrapupEntriesStore, WatchesFollowWritesAndPulls) {
  const VisitRecord r = openVisit(QStringLiteral("appt-1"));
  auto entries = store_->watchEntries(r.id);
  auto byIds = store_->watchRecordsByIds({r.id, r.id});
  // An empty list of ids must still deliver a value, an empty one; a watch that stayed silent
  // would leave its caller waiting and make the wait below time out.
  auto none = store_->watchRecordsByIds({});
  // All three watches need their first value before the write, so that the change seen afterwards
  // is an update and value() can be dereferenced.
  ASSERT_TRUE(waitUntil([&] { return entries->value() && byIds->value() && none->value(); }));
  EXPECT_TRUE(none->value()->isEmpty());
  EXPECT_EQ(byIds->value()->size(), 1) << "each record once";
  runTask(store_->saveEntries({entry(QStringLiteral("e1"), r)}));
  EXPECT_TRUE(waitUntil([&] { return entries->value()->size() == 1; }));
}

}  // namespace
}  // namespace qiv::test
