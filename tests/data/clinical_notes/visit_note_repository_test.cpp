// Visit notes on the real encrypted store: what a save commits under its
// record, the caps, who wrote it, every refusal leaving nothing behind, one
// transaction for row, outbox and audit, and pulled rows.

#include "support/chart_store_fixture.h"

#include "core/errors/app_error_kind.h"
#include "core/utils/app_logger.h"
#include "core/utils/sync_date.h"
#include "data/clinical_notes/offline_visit_note_repository.h"
#include "data/local/tables/visit_notes_table.h"
#include "data/local/tables/visit_records_table.h"
#include "data/sync/sync_clock.h"
#include "domain/access/access_refused.h"
#include "domain/clinical_notes/clinical_note_repository.h"
#include "domain/entities/entity_json.h"
#include "domain/wrapup/wrapup_caps.h"
#include "support/store_unit.h"

#include <functional>

namespace qiv::test {
namespace {

// Saves, reads and pulls visit notes through one repository, then compares the stored row, the
// queued outbox payloads and the audit count. SetUp also puts the draft record rec-1 into the
// store, which note() names by default. A save is made as whoever session_ holds at that moment,
// so tests change the writer through session_.userId or signInAs between calls. Pulled rows come
// in through pull() instead, where the row's own stamp, author and signer flag count.
const QString kNotePatient = QStringLiteral("patient-1");

class VisitNotes : public ChartStoreFixture {
 protected:
  void SetUp() override {
    ChartStoreFixture::SetUp();
    notes_ = std::make_unique<OfflineVisitNoteRepository>(*db_, *engine_, session_, *permissions_);
    // A save whose record is not in the store fails with VisitRecordMissing, so each test starts
    // with one record in place.
    addRecord(QStringLiteral("rec-1"));
  }
  void TearDown() override {
    notes_.reset();
    ChartStoreFixture::TearDown();
  }
  // Inserts straight into the table, so records add nothing to the outbox and audit counts the
  // tests compare.
  void addRecord(const QString& id, const QString& status = QStringLiteral("draft"),
                 const QString& patient = kNotePatient) {
    const DateTime at = DateTime::local(2024, 4, 2, 9, 0);
    onStore(*db_, [=](Connection& c) {
      auto record = VisitRecordsCompanion::insert(id, patient, at, at, QStringLiteral("clinic-1"), at);
      record.status = status;
      c.insert(record);
    });
  }
  // The patient is the same whatever record is named; the refusal for rec-other, a record of
  // patient-2, rests on that. The minute sets the written time that lists sort by.
  VisitNote note(const QString& id, const QString& record = QStringLiteral("rec-1"), int minute = 0) const {
    return VisitNote{.id = id,
                     .patientId = kNotePatient,
                     .recordId = record,
                     .kind = VisitNoteKind::answer,
                     .writtenAt = DateTime::local(2024, 4, 2, 10, minute),
                     .body = QStringLiteral("sensitive to cold"),
                     .requestId = QStringLiteral("ask-1"),
                     .answerKey = QStringLiteral("cold"),
                     .teeth = {36, 37},
                     .replaces = {QStringLiteral("old-1")}};
  }
  // Filters by id alone, so a soft-deleted note is still returned.
  std::optional<VisitNoteRow> stored(const QString& id) {
    return onStore(*db_,
                   [id](Connection& c) { return c.selectOne<VisitNotesTable>(QStringLiteral("WHERE id = ?"), {id}); });
  }
  std::vector<Json> pushed() { return queued(QStringLiteral("visit_notes")); }
  void pull(const Json& row) { pullRow(QStringLiteral("visit_notes"), row); }
  QStringList ids(const QList<VisitNote>& notes) {
    QStringList out;
    for (const auto& n : notes) out << n.id;
    return out;
  }

  std::unique_ptr<OfflineVisitNoteRepository> notes_;
};

TEST_F(VisitNotes, ASaveCommitsRowOutboxAndAuditAndKeepsTheFirstWrite) {
  auto watch = notes_->watchNotes(QStringLiteral("rec-1"));
  // The optional must hold a value before the waits further down dereference it.
  ASSERT_TRUE(waitUntil([&] { return watch->value().has_value(); }));

  runTask(notes_->saveNote(note("n1")));
  auto row = stored("n1");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->kind, "answer");
  EXPECT_EQ(row->teethJson, "[36,37]");
  EXPECT_EQ(row->replacesJson, "[\"old-1\"]");
  EXPECT_TRUE(row->bySigner);  // a dentist may sign visits
  EXPECT_EQ(row->createdBy, "user-dentist");
  EXPECT_EQ(row->clinicId, "clinic-1");
  EXPECT_EQ(outboxCount(), 2);  // the row's upsert and its audit entry
  EXPECT_EQ(auditCount(), 1);
  const Json payload = pushed().at(0);
  // Author and signer flag stay out of what is pushed, although a pulled row may carry both and
  // then overrides the local ones (see PulledRows).
  EXPECT_FALSE(payload.contains("created_by"));
  EXPECT_FALSE(payload.contains("by_signer"));
  for (const char* key : {"id", "patient_id", "record_id", "kind", "body", "request_id", "answer_key", "teeth_json",
                          "replaces_json", "written_at", "created_at", "updated_at", "clinic_id", "deleted"})
    EXPECT_TRUE(payload.contains(key)) << key;
  ASSERT_TRUE(waitUntil([&] { return watch->value()->size() == 1; }));

  // A soft delete by another member later: the first author, signer flag and
  // creation time stay, the stamp moves on, and reads still list it.
  SyncClock::setOffset(-std::chrono::hours(1));  // the clock an hour on
  session_.userId = QStringLiteral("user-other");
  auto removed = note("n1");
  removed.deleted = true;
  runTask(notes_->saveNote(removed));
  const auto again = stored("n1");
  EXPECT_EQ(again->createdBy, "user-dentist");
  EXPECT_EQ(again->createdAt, row->createdAt);
  // Strictly later, which the moved clock guarantees; two quick saves could otherwise share a
  // stamp.
  EXPECT_TRUE(again->updatedAt.isAfter(row->updatedAt));
  EXPECT_TRUE(again->deleted);
  // The second save queues an entry of its own behind the first, so the deletion is at index 1.
  EXPECT_TRUE(pushed().at(1)["deleted"].get<bool>());
  ASSERT_TRUE(waitUntil([&] { return !watch->value()->isEmpty() && watch->value()->at(0).deleted; }));
}

TEST_F(VisitNotes, ReadsOrderByWrittenTimeSkipUnknownKindsAndNameEachRecordOnce) {
  addRecord(QStringLiteral("rec-2"));
  // b is saved before a with the same written minute, so the expected order a, b shows that a tie
  // goes by id and not by the order of saving.
  runTask(notes_->saveNote(note("b", QStringLiteral("rec-1"), 5)));
  runTask(notes_->saveNote(note("a", QStringLiteral("rec-1"), 5)));
  runTask(notes_->saveNote(note("first", QStringLiteral("rec-2"), 1)));
  pull(Json{{"id", "odd"},
            {"patient_id", "patient-1"},
            {"record_id", "rec-1"},
            {"kind", "sketch"},
            {"clinic_id", "clinic-1"},
            {"updated_at", "2024-04-02T08:00:00.000Z"}});
  ASSERT_TRUE(stored("odd"));  // kept as it came, never listed

  EXPECT_EQ(ids(runTask(notes_->notesFor(QStringLiteral("rec-1")))), QStringList({"a", "b"}));
  // The note written at minute 1 leads although its record is named second: the lists of several
  // records are merged by time. Naming rec-1 twice does not repeat its notes.
  EXPECT_EQ(ids(runTask(notes_->notesForRecords({"rec-1", "rec-2", "rec-1"}))), QStringList({"first", "a", "b"}));
  EXPECT_TRUE(runTask(notes_->notesForRecords({})).isEmpty());
}

TEST_F(VisitNotes, OverLongFieldsAreCutToTheirCaps) {
  auto longNote = note("n1");
  longNote.body = QString(39999, u'x') + QString::fromUcs4(U"\U0001F9B7");  // the last code point is two units
  // Now 40001 code points but 40003 UTF-16 units, as the character at each end is a surrogate
  // pair. The check below counts code points; a cut made by units would fall one short because of
  // the leading pair.
  longNote.body.prepend(QString::fromUcs4(U"\U0001F9B7"));
  // Adds two-digit numbers from 11 to 48. With 36 and 37 that makes 202 teeth, or 607 characters
  // of JSON.
  for (int i = 0; i < 200; ++i) longNote.teeth.append(11 + i % 38);
  runTask(notes_->saveNote(longNote));
  const auto row = stored("n1");
  EXPECT_EQ(row->body.toUcs4().size(), NoteCaps::kBody);
  EXPECT_TRUE(row->body.startsWith(QString::fromUcs4(U"\U0001F9B7")));
  EXPECT_LE(row->teethJson.size(), NoteCaps::kTeeth);
  // The cap is on the JSON text. n two-digit teeth take 3n + 1 characters, so dropping whole items
  // leaves at most two characters unused; a larger gap would mean that more was dropped than
  // needed.
  EXPECT_GT(row->teethJson.size(), NoteCaps::kTeeth - 4);  // items dropped from the end only
  EXPECT_TRUE(row->teethJson.startsWith("[36,37,"));
  // The outbox carries the cut body, so the device and the server hold the same text.
  EXPECT_EQ(jsonString(pushed().at(0), "body"), row->body);
}

TEST_F(VisitNotes, TheSignerFlagIsTheFirstWritersForGood) {
  signInAs(UserRole::assistant, {QStringLiteral("dr-1")});
  // Ties patient-1 to dr-1, the provider this assistant is signed in for. With an appointment
  // under dr-2 instead, the save is refused, as the last case of RefusedSavesLeaveNothingBehind
  // shows.
  sql(
      QStringLiteral("INSERT INTO appointments (id, patient_id, start_time, end_time, operatory_id, provider_id, "
                     "clinic_id, created_at, updated_at) VALUES ('ap-1', 'patient-1', 0, 1800, 'op1', 'dr-1', "
                     "'clinic-1', 0, 0);"));
  runTask(notes_->saveNote(note("n1")));
  EXPECT_FALSE(stored("n1")->bySigner);
  signInAs(UserRole::dentist);
  // The dentist could set the flag on a note of their own, but saving an existing note does not
  // raise it.
  runTask(notes_->saveNote(note("n1")));
  EXPECT_FALSE(stored("n1")->bySigner);
}

// Tells whether the failure is an E or derives from it. Rethrowing a null pointer is undefined, so
// the caller must first check that there was a failure.
template <typename E>
bool fails(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const E&) {
    return true;
  } catch (...) {
    return false;
  }
}

// Every refusal leaves the store as it was: no row, no outbox entry, no audit entry.
TEST_F(VisitNotes, RefusedSavesLeaveNothingBehind) {
  addRecord(QStringLiteral("rec-signed"), QStringLiteral("draft"));
  addRecord(QStringLiteral("rec-other"), QStringLiteral("draft"), QStringLiteral("patient-2"));
  // Must be saved while the record is still a draft; once the status below is signed, the
  // repository refuses it.
  runTask(notes_->saveNote(note("kept", QStringLiteral("rec-signed"))));
  sql(QStringLiteral("UPDATE visit_records SET status = 'signed' WHERE id = 'rec-signed';"));
  auto deleteKept = note("kept", QStringLiteral("rec-signed"));
  deleteKept.deleted = true;

  // One refused save: arrange runs after the dentist has signed in and may replace that sign-in,
  // then note is saved and expected judges the exception.
  struct Case {
    const char* name;
    std::function<void()> arrange;
    VisitNote note;
    std::function<bool(const std::exception_ptr&)> expected;
  };
  const std::vector<Case> cases = {
      {"record not on this device", [] {}, note("n1", QStringLiteral("rec-away")),
       [](const std::exception_ptr& e) {
         // Checks the message as well as the type, since it has to name the record that is absent.
         try {
           std::rethrow_exception(e);
         } catch (const VisitRecordMissing& missing) {
           return std::string(missing.what()) == "visit_notes: no record rec-away on this device";
         } catch (...) {
           return false;
         }
       }},
      {"signed record, even a delete", [] {}, deleteKept, fails<VisitRecordSignedException>},
      {"note of another patient than its record", [] {}, note("n1", QStringLiteral("rec-other")),
       fails<NoteMovedRefused>},
      {"no chart right", [this] { signInAs(UserRole::receptionist); }, note("n1"), fails<ChartWriteRefused>},
      {"another dentist's patient",
       [this] {
         signInAs(UserRole::assistant, {QStringLiteral("dr-1")});
         sql(
             QStringLiteral("INSERT OR IGNORE INTO appointments (id, patient_id, start_time, end_time, operatory_id, "
                            "provider_id, clinic_id, created_at, updated_at) VALUES ('ap-2', 'patient-1', 0, 1800, "
                            "'op1', 'dr-2', 'clinic-1', 0, 0);"));
       },
       note("n1"), fails<DoctorScopeRefused>},
  };
  // Taken after the setup save, so the counts to hold are those that "kept" already brought about,
  // not zero.
  const auto before = stored("kept");
  const int outbox = outboxCount();
  const int audit = auditCount();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Signs the dentist in afresh, or the receptionist of one case would decide the outcome of the
    // next.
    signInAs(UserRole::dentist);
    c.arrange();
    const auto error = failureOf(notes_->saveNote(c.note));
    ASSERT_TRUE(error);
    EXPECT_TRUE(c.expected(error));
    EXPECT_FALSE(stored("n1"));
    // Compares the whole row, so a refused delete may not change even the stamp.
    EXPECT_EQ(stored("kept"), before);
    EXPECT_EQ(outboxCount(), outbox);
    EXPECT_EQ(auditCount(), audit);
  }
}

// Whichever of the row and its outbox entry is written first, the other one
// failing takes it back.
TEST_F(VisitNotes, RowAndOutboxEntryCommitTogether) {
  // Each round blocks inserts into one of the two tables, so the check does not depend on which of
  // them the save writes first.
  for (const char* table : {"outbox_entries", "visit_notes"}) {
    SCOPED_TRACE(table);
    sql(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON %1 BEGIN SELECT RAISE(ABORT, 'disk full'); END;")
            .arg(QLatin1String(table)));
    const auto error = failureOf(notes_->saveNote(note("n1")));
    // Dropped before the assertions, because the next round creates a trigger of the same name.
    sql(QStringLiteral("DROP TRIGGER refuse;"));
    ASSERT_TRUE(error);
    EXPECT_FALSE(stored("n1"));
    EXPECT_EQ(outboxCount(), 0);
    EXPECT_EQ(auditCount(), 0);
  }
}

// Leaves out request_id, answer_key, teeth_json, replaces_json, created_by and by_signer on
// purpose: the test below reads what becomes of fields a pulled row does not carry.
Json remoteVisitNote(const QString& updatedAt) {
  return Json{{"id", "n1"},
              {"patient_id", "patient-1"},
              {"record_id", "rec-1"},
              {"kind", "narrative"},
              {"body", "remote"},
              {"written_at", "2024-04-02T07:00:00.000Z"},
              {"created_at", "2024-04-02T06:00:00.000Z"},
              {"clinic_id", "clinic-1"},
              {"updated_at", updatedAt.toStdString()},
              {"deleted", false}};
}

TEST_F(VisitNotes, PulledRows) {
  // A new note without a stamp is never stored, and never with this device's time.
  Json noStamp = remoteVisitNote(QString());
  noStamp.erase("updated_at");
  pull(noStamp);
  EXPECT_FALSE(stored("n1"));

  runTask(notes_->saveNote(note("n1")));
  const DateTime local = stored("n1")->updatedAt;
  // An existing note is not touched by a row without a stamp either: body and stamp both stay.
  pull(noStamp);
  EXPECT_EQ(stored("n1")->body, "sensitive to cold");
  EXPECT_EQ(stored("n1")->updatedAt, local);

  // Stamped before this device's own save: that stamp orders nothing.
  const QString earlier = SyncDate::toIso(local.subtract(std::chrono::hours(1)));
  pull(remoteVisitNote(earlier));
  auto row = stored("n1");
  EXPECT_EQ(row->body, "remote");
  // Content fields the row does not carry fall back to their empty values, replacing ask-1 and the
  // two teeth; only author and signer flag are held over.
  EXPECT_EQ(row->requestId, "");
  EXPECT_EQ(row->teethJson, "[]");
  EXPECT_TRUE(row->bySigner);                 // not carried: the local flag stays
  EXPECT_EQ(row->createdBy, "user-dentist");  // not carried: the local author stays
  EXPECT_EQ(SyncDate::toIso(row->updatedAt), earlier);
  // If the local save were stamped 12:00, the copy of 11:00 was taken above and its stamp now
  // stands in the row. This one of 10:00 is measured against 11:00 and loses.
  Json late = remoteVisitNote(SyncDate::toIso(local.subtract(std::chrono::hours(2))));
  late["body"] = "late copy";
  pull(late);
  EXPECT_EQ(stored("n1")->body, "remote");  // older than the copy taken: kept out
  EXPECT_EQ(SyncDate::toIso(stored("n1")->updatedAt), earlier);

  // Carried author and flag win; no kind reads as a message, no written time
  // takes the creation time.
  Json bare = remoteVisitNote(QStringLiteral("2030-01-01T00:00:00.000Z"));
  // The 2030 stamp is later than the copy held, so the row gets past the order check and its
  // defaults can be seen.
  bare.erase("kind");
  bare.erase("written_at");
  // Both values differ from the local ones, true and user-dentist, so a flag or author merely left
  // alone would fail the checks.
  bare["by_signer"] = false;
  bare["created_by"] = "user-remote";
  pull(bare);
  row = stored("n1");
  EXPECT_EQ(row->kind, "message");
  EXPECT_EQ(SyncDate::toIso(row->writtenAt), "2024-04-02T06:00:00.000Z");
  EXPECT_FALSE(row->bySigner);
  EXPECT_EQ(row->createdBy, "user-remote");
  EXPECT_EQ(SyncDate::toIso(row->updatedAt), "2030-01-01T00:00:00.000Z");

  // Needs no stamp, unlike an ordinary row, and takes the row out of the table, where "deleted":
  // true would only mark it.
  pull(Json{{"id", "n1"}, {"__deleted", true}});
  EXPECT_FALSE(stored("n1"));
}

// A pulled note naming a tooth that no integer holds is skipped with a log
// line; one whose teeth fit is stored as it came.
TEST_F(VisitNotes, PulledTeethPastTheIntegersSkipTheRow) {
  struct TeethRow {
    const char* teeth;
    bool stored;
  };
  // 4294967296 is 2^32, one more than 32 bits can hold. One such number skips the whole row, even
  // beside a valid 36, while a fraction such as 37.5 is let through.
  const TeethRow cases[] = {{"[36, 1e30]", false}, {"[-1e300]", false}, {"[4294967296]", false}, {"[36, 37.5]", true}};
  int n = 0;
  for (const TeethRow& c : cases) {
    Json row = remoteVisitNote(QStringLiteral("2030-01-01T00:00:00.000Z"));
    // A separate id for each case, so a row stored by one cannot answer for another.
    const QString id = QStringLiteral("teeth-%1").arg(n++);
    row["id"] = id;
    row["teeth_json"] = c.teeth;
    pull(row);
    EXPECT_EQ(stored(id).has_value(), c.stored) << c.teeth;
    // The text is kept character for character, including the space after the comma and the
    // fraction.
    if (c.stored) EXPECT_EQ(stored(id)->teethJson, QString::fromLatin1(c.teeth));
    else EXPECT_TRUE(AppLogger::recentLines().last().contains(id)) << c.teeth;
  }
}

}  // namespace
}  // namespace qiv::test
