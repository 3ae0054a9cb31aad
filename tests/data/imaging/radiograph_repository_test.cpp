// Films on the real encrypted store: what each write commits and queues (the
// column writes carry only their own keys), the imaging rights checked
// inside the unit, pulled rows with and without a queued change of this
// device, and the purge of deleted films' files.

#include "support/chart_store_fixture.h"

#include "core/errors/app_exception.h"
#include "core/utils/sync_date.h"
#include "data/imaging/offline_radiograph_repository.h"
#include "data/local/tables/radiographs_table.h"
#include "data/sync/outbox_store.h"
#include "data/sync/pulled_rows.h"
#include "domain/access/access_refused.h"
#include "domain/entities/entity_json.h"
#include "domain/imaging/film_named_person.h"

#include <algorithm>
#include "support/store_unit.h"

#include <functional>
#include <stdexcept>

namespace qiv::test {
namespace {

// Who the file of a stranger's film named, born on the year's last day.
FilmNamedPerson strangerNamed() {
  // The 31st of December makes a slipped date visible in the year too: one day too many after
  // encoding and decoding gives 1971, and the comparison with the decoded person fails.
  return {QStringLiteral("Dave Stranger"), QStringLiteral("X-88002"), DateTime::local(1970, 12, 31)};
}
// The person in the text form that the named_in_file column holds; FilmNamedPerson::decode must
// turn it back into an equal value, which the pull tests check.
QString strangerMark() { return strangerNamed().encode(); }

// Keys come back in the payload's own iteration order. The expected lists are compared as whole
// lists, so a key that moved fails a test just as an extra or a lost one does.
QStringList keysOf(const Json& payload) {
  QStringList keys;
  for (auto it = payload.begin(); it != payload.end(); ++it) keys << QString::fromStdString(it.key());
  return keys;
}

class FilmStore : public ChartStoreFixture {
 protected:
  // The base fixture goes first: the repository is built from the database, engine and permissions
  // it sets up. Tests change session_ after this point and expect the next write to carry the new
  // user.
  void SetUp() override {
    ChartStoreFixture::SetUp();
    films_ = std::make_unique<OfflineRadiographRepository>(*db_, *engine_, session_, *permissions_);
  }
  // The reverse of the set-up: the store is closed while the repository still exists, then the
  // repository goes, and the base fixture is torn down last because the repository was built on
  // its objects.
  void TearDown() override {
    closeStore();
    films_.reset();
    ChartStoreFixture::TearDown();
  }
  // A film as this device would take it, with no remote url, calibration, annotations or AI
  // findings yet. The path follows from the id ("f1" gives "/films/f1.png"), so a test that needs
  // two films on one file has to set localPath itself.
  static Radiograph film(const QString& id, const QString& patientId = QStringLiteral("patient-1")) {
    Radiograph f;
    f.id = id;
    f.patientId = patientId;
    f.type = RadiographType::bitewing;
    f.toothNumbers = QStringLiteral("16, 17");
    f.localPath = QStringLiteral("/films/") + id + QStringLiteral(".png");
    f.source = QStringLiteral("twain");
    f.captureDate = DateTime::utc(2024, 3, 4, 10, 0);
    f.note = QStringLiteral("distal caries");
    f.imageEdits = QStringLiteral("{\"brightness\":0.1}");
    return f;
  }
  // Reads the row from the table and not through the repository, so a film marked as deleted is
  // still found, where getRadiograph returns nothing. Empty means that there is no row at all.
  // Each call reads anew, so a result taken before a write can be compared with one taken after
  // it.
  std::optional<RadiographRow> stored(const QString& id) {
    return onStore(*db_,
                   [id](Connection& c) { return c.selectOne<RadiographsTable>(QStringLiteral("WHERE id = ?"), {id}); });
  }
  // The queued payloads of the films alone, oldest first, so back() is the latest write. Audit
  // entries wait in the same outbox but are not in this list; outboxCount() counts both.
  std::vector<Json> pushed() { return queued(QStringLiteral("radiographs")); }
  // As a pull or a realtime notice delivers it (rows of a film with a
  // queued change reach the film handler too).
  void pull(const Json& row) {
    // The check for a queued change and the write it leads to share one transaction, so no other
    // write can come between them.
    runTask(db_->transaction([this, row](Connection& c) {
      applyUnlessPending(c, *engine_->handlerFor(QStringLiteral("radiographs")), row);
    }));
  }
  // The server took everything queued.
  void pushedAll() { sql(QStringLiteral("DELETE FROM outbox_entries")); }
  // A complete server row whose type, teeth, note and annotations differ from those of film(), so
  // a test can tell which side won a column. It has no local_path, note_by or named_in_file; a
  // test that needs one of them adds it.
  static Json pulledFilm(const char* id, const char* updatedAt) {
    return Json{{"id", id},
                {"patient_id", "patient-1"},
                {"type", "periapical"},
                {"tooth_numbers", "36"},
                {"remote_url", "films/remote.png"},
                {"source", "import"},
                {"capture_date", "2024-03-04T10:00:00.000Z"},
                {"note", "from the other chair"},
                {"ai_findings", nullptr},
                {"image_edits", nullptr},
                {"annotations", "[{\"kind\":\"length\"}]"},
                {"pixel_spacing_mm", 0.05},
                {"calibration_source", "manual"},
                {"clinic_id", "clinic-1"},
                {"updated_at", updatedAt},
                {"deleted", false},
                {"patient_moved_at", nullptr}};
  }

  std::unique_ptr<OfflineRadiographRepository> films_;
};

// The key list is exact and in order. local_path, created_by and note_by are not in it: the row
// keeps these values, but a whole save does not send them.
TEST_F(FilmStore, AWholeSaveQueuesEveryTravellingColumnAndKeepsWhoWroteWhat) {
  runTask(films_->saveRadiograph(film("f1")));
  const auto row = stored("f1");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->createdBy, "user-dentist");
  EXPECT_EQ(row->noteBy, "user-dentist");
  EXPECT_TRUE(row->noteAt);
  EXPECT_EQ(row->localPath, "/films/f1.png");
  // The audit entry is counted apart from the film's payload, so one save gives one of each.
  EXPECT_EQ(auditCount(), 1);
  ASSERT_EQ(pushed().size(), 1u);
  EXPECT_EQ(keysOf(pushed().at(0)),
            QStringList({"id", "patient_id", "type", "tooth_numbers", "remote_url", "source", "capture_date", "note",
                         "ai_findings", "image_edits", "annotations", "pixel_spacing_mm", "calibration_source",
                         "named_in_file", "patient_moved_at", "clinic_id", "updated_at", "deleted"}));
  EXPECT_EQ(jsonString(pushed().at(0), "type"), "bitewing");
  EXPECT_EQ(jsonString(pushed().at(0), "capture_date"), "2024-03-04T10:00:00.000Z");

  // Saved again by someone else, after a delete: live again, the authors stay.
  ASSERT_TRUE(runTask(films_->deleteRadiograph(QStringLiteral("f1"))));
  // The repository must read the user at the time of the write; a name kept from its construction
  // would make the author checks below pass for the wrong reason.
  session_.userId = QStringLiteral("user-other");
  Radiograph again = film("f1");
  again.note = QStringLiteral("changed");
  runTask(films_->saveRadiograph(again));
  EXPECT_FALSE(stored("f1")->deleted);
  EXPECT_EQ(stored("f1")->createdBy, "user-dentist");
  // A whole save leaves the note's author alone even though the text changed. The separate
  // saveNote is the write that names the author, as the column cases below show.
  EXPECT_EQ(stored("f1")->noteBy, "user-dentist");
  EXPECT_EQ(stored("f1")->note, "changed");
  // Three audited writes: the first save, the delete and the second save.
  EXPECT_EQ(auditCount(), 3);
}

// Each column write: what it stores, and the exact keys it queues.
struct ColumnCase {
  const char* name;
  // Takes the repository and returns a task, so the table can be built before the film exists; a
  // write starts when the loop calls it.
  std::function<QCoro::Task<bool>(OfflineRadiographRepository&)> write;
  // In the order in which the payload carries them, since they are spliced into an exact key list.
  QStringList ownKeys;
  std::function<void(const RadiographRow&)> expect;
};

// The cases run in turn on one film and build on each other: "teeth only" expects the type that
// "tags" stored, and "restore" has to follow "delete" because a deleted film refuses the move that
// comes last. Insert or reorder cases with that in mind.
TEST_F(FilmStore, EachColumnWriteQueuesTheBaseKeysItsOwnAndTheStampInOneUnit) {
  const QString id = QStringLiteral("f1");
  const std::vector<ColumnCase> cases = {
      {"note",
       [id](auto& r) { return r.saveNote(id, QStringLiteral("  widened PDL  ")); },
       {"note"},
       [](const RadiographRow& row) {
         // The spaces around the note are trimmed before it is stored, and the payload must carry
         // the trimmed text as well.
         EXPECT_EQ(row.note, "widened PDL");
         EXPECT_EQ(row.noteBy, "user-dentist");
       }},
      {"calibration",
       [id](auto& r) { return r.saveCalibration(id, 0.04, QStringLiteral("manual")); },
       {"pixel_spacing_mm", "calibration_source"},
       [](const RadiographRow& row) {
         EXPECT_EQ(row.pixelSpacingMm, 0.04);
         EXPECT_EQ(row.calibrationSource, "manual");
       }},
      {"image edits",
       [id](auto& r) { return r.saveImageEdits(id, QStringLiteral("{\"invert\":true}")); },
       {"image_edits"},
       [](const RadiographRow& row) { EXPECT_EQ(row.imageEdits, "{\"invert\":true}"); }},
      {"annotations",
       [id](auto& r) { return r.saveAnnotations(id, QStringLiteral("[]")); },
       {"annotations"},
       [](const RadiographRow& row) { EXPECT_EQ(row.annotations, "[]"); }},
      {"remote url",
       [id](auto& r) { return r.saveRemoteUrl(id, QStringLiteral("films/f1.png")); },
       {"remote_url"},
       [](const RadiographRow& row) { EXPECT_EQ(row.remoteUrl, "films/f1.png"); }},
      {"ai findings",
       [id](auto& r) { return r.saveAiFindings(id, QStringLiteral("{\"findings\":[]}")); },
       {"ai_findings"},
       [](const RadiographRow& row) { EXPECT_EQ(row.aiFindings, "{\"findings\":[]}"); }},
      {"capture date",
       [id](auto& r) { return r.saveCaptureDate(id, DateTime::utc(2023, 1, 2, 3, 4)); },
       {"capture_date"},
       [](const RadiographRow& row) { EXPECT_EQ(row.captureDate, DateTime::utc(2023, 1, 2, 3, 4).toLocal()); }},
      {"tags",
       [id](auto& r) { return r.saveTags(id, QStringLiteral("11, 12"), RadiographType::periapical); },
       {"type", "tooth_numbers"},
       [](const RadiographRow& row) {
         EXPECT_EQ(row.type, "periapical");
         EXPECT_EQ(row.toothNumbers, "11, 12");
       }},
      {"teeth only",
       [id](auto& r) { return r.saveTags(id, QStringLiteral("21"), std::nullopt); },
       {"tooth_numbers"},
       [](const RadiographRow& row) {
         // A type of nullopt means "leave it": the row keeps the periapical of the case before,
         // and "type" is missing from the queued keys.
         EXPECT_EQ(row.type, "periapical");
         EXPECT_EQ(row.toothNumbers, "21");
       }},
      {"delete",
       [id](auto& r) { return r.deleteRadiograph(id); },
       {"deleted"},
       [](const RadiographRow& row) { EXPECT_TRUE(row.deleted); }},
      {"restore",
       [id](auto& r) { return r.restoreRadiograph(id); },
       {"deleted"},
       [](const RadiographRow& row) { EXPECT_FALSE(row.deleted); }},
      {"move",
       [id](auto& r) { return r.movePatient(id, QStringLiteral("patient-2")); },
       {"patient_moved_at"},
       [](const RadiographRow& row) {
         // The new patient is not among the case's own keys because patient_id is a base key that
         // each column write sends anyway; the move adds its stamp.
         EXPECT_EQ(row.patientId, "patient-2");
         EXPECT_TRUE(row.patientMovedAt);
       }},
  };
  // Saved whole first, since a column write on a film that is not stored returns false and queues
  // nothing.
  runTask(films_->saveRadiograph(film(id)));
  for (const ColumnCase& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t queuedBefore = pushed().size();
    const int auditBefore = auditCount();
    ASSERT_TRUE(runTask(c.write(*films_)));
    // Exactly one payload per write. More would mean that the columns of one change travel apart,
    // and "tags" could then arrive with the type but without the teeth.
    ASSERT_EQ(pushed().size(), queuedBefore + 1);
    EXPECT_EQ(auditCount(), auditBefore + 1);
    Json payload = pushed().back();
    // Over the film this device holds, the write names the columns it changes.
    const Json named = payload.value("changed_columns", Json());
    // Stops the test here if the list is missing, before the loop below searches it.
    ASSERT_TRUE(named.is_array()) << payload.dump();
    // Checks that the own keys are named; further names in the list would not fail the case.
    for (const QString& own : c.ownKeys)
      EXPECT_NE(std::find(named.begin(), named.end(), Json(own.toStdString())), named.end()) << own.toStdString();
    // Both describe the change and are not columns of the film, so they have to go before the keys
    // and values are compared with the row.
    payload.erase("changed_columns");
    payload.erase("changed_from");
    // For "tags" this gives id, patient_id, clinic_id, source, type, tooth_numbers, updated_at:
    // the base keys, the case's own, and the stamp at the end.
    EXPECT_EQ(keysOf(payload), QStringList({"id", "patient_id", "clinic_id", "source"}) + c.ownKeys +
                                   QStringList{QStringLiteral("updated_at")});
    const auto row = stored(id);
    ASSERT_TRUE(row);
    c.expect(*row);
    // The values are the row's as stored after the write.
    const Json whole = row->toWire();
    // This covers updated_at too: the stamp in the queue must be the very one in the row, because
    // merging a pulled film depends on comparing stamps.
    for (auto it = payload.begin(); it != payload.end(); ++it) EXPECT_EQ(*it, whole[it.key()]) << it.key();
    // The path is true on this device alone and must not reach another one.
    EXPECT_FALSE(payload.contains("local_path"));
  }
}

// One film goes through the whole test, so each step starts from what the last one left. The queue
// length taken in the middle is the base for the counts after it.
TEST_F(FilmStore, ClearingAndEmptyWritesAndWritesOnGoneFilms) {
  runTask(films_->saveRadiograph(film("f1")));
  // Three spaces are trimmed to nothing, which clears the note. Its author and time go with it, as
  // there is no text left for them to describe.
  ASSERT_TRUE(runTask(films_->saveNote(QStringLiteral("f1"), QStringLiteral("   "))));
  EXPECT_EQ(stored("f1")->note, std::nullopt);
  EXPECT_EQ(stored("f1")->noteBy, std::nullopt);
  EXPECT_EQ(stored("f1")->noteAt, std::nullopt);
  EXPECT_TRUE(pushed().back()["note"].is_null());

  ASSERT_TRUE(runTask(films_->saveCalibration(QStringLiteral("f1"), 0.05, QStringLiteral("dicom"))));
  // Without a spacing there is nothing a source could explain, so the "manual" passed here is
  // dropped and the "dicom" from the line above is cleared.
  ASSERT_TRUE(runTask(films_->saveCalibration(QStringLiteral("f1"), std::nullopt, QStringLiteral("manual"))));
  EXPECT_EQ(stored("f1")->pixelSpacingMm, std::nullopt);
  EXPECT_EQ(stored("f1")->calibrationSource, std::nullopt);

  // An empty string and nullopt differ here: the empty string clears the teeth, nullopt leaves the
  // type at bitewing.
  ASSERT_TRUE(runTask(films_->saveTags(QStringLiteral("f1"), QString(), std::nullopt)));
  EXPECT_EQ(stored("f1")->toothNumbers, std::nullopt);
  EXPECT_EQ(stored("f1")->type, "bitewing");
  const size_t queued = pushed().size();
  // With both left alone there is nothing to write. The call still returns true, and the queue
  // must not grow by an empty change.
  EXPECT_TRUE(runTask(films_->saveTags(QStringLiteral("f1"), std::nullopt, std::nullopt)));
  EXPECT_EQ(pushed().size(), queued);

  // A deleted film takes no column write but its delete (again) and restore.
  ASSERT_TRUE(runTask(films_->deleteRadiograph(QStringLiteral("f1"))));
  EXPECT_FALSE(runTask(films_->saveAnnotations(QStringLiteral("f1"), QStringLiteral("[]"))));
  EXPECT_FALSE(runTask(films_->movePatient(QStringLiteral("f1"), QStringLiteral("patient-2"))));
  EXPECT_FALSE(runTask(films_->saveNote(QStringLiteral("missing"), QStringLiteral("x"))));
  // The one new payload is the delete. The two writes on the deleted film and the one on an
  // unknown id returned false and left nothing behind.
  EXPECT_EQ(pushed().size(), queued + 1);
  EXPECT_TRUE(runTask(films_->deleteRadiograph(QStringLiteral("f1"))));
  // Deleting again counts as a write of its own and is queued a second time.
  EXPECT_EQ(pushed().size(), queued + 2);
  // Reading through the repository hides a deleted film although its row is still stored, which is
  // what makes the restore possible.
  EXPECT_FALSE(runTask(films_->getRadiograph(QStringLiteral("f1"))));
  EXPECT_TRUE(runTask(films_->restoreRadiograph(QStringLiteral("f1"))));
  EXPECT_TRUE(runTask(films_->getRadiograph(QStringLiteral("f1"))));

  // Two moves within a second: the second is stamped a second after the first.
  ASSERT_TRUE(runTask(films_->movePatient(QStringLiteral("f1"), QStringLiteral("patient-2"))));
  const DateTime first = *stored("f1")->patientMovedAt;
  ASSERT_TRUE(runTask(films_->movePatient(QStringLiteral("f1"), QStringLiteral("patient-3"))));
  // If the first move is stamped 10:00:05, the second gets 10:00:06 even when the clock has not
  // moved on. A pull weighs moves by this stamp, so two moves must not share one.
  EXPECT_EQ(stored("f1")->patientMovedAt->difference(first), std::chrono::seconds(1));
  EXPECT_EQ(stored("f1")->patientId, "patient-3");
}

// Two refusals are told apart: notHeld when the role lacks the right, outsideScope when it has the
// right but the patient belongs to another dentist. A move is checked at both ends, so taking f2
// from patient-2 to patient-1 is refused even though patient-1 is within reach.
TEST_F(FilmStore, TheImagingRightsAreCheckedInsideTheUnitForTheFilmsPatients) {
  runTask(films_->saveRadiograph(film("f1")));
  runTask(films_->saveRadiograph(film("f2", QStringLiteral("patient-2"))));
  // An assistant limited to dr-1, whose patient is patient-1 only.
  sql(
      QStringLiteral("INSERT INTO appointments (id, patient_id, start_time, end_time, operatory_id, provider_id, "
                     "clinic_id, created_at, updated_at) VALUES ('ap', 'patient-1', 0, 1800, 'op1', 'dr-1', "
                     "'clinic-1', 0, 0);"));
  struct RightCase {
    const char* name;
    UserRole role;
    std::function<QCoro::Task<bool>(OfflineRadiographRepository&)> write;
    // Empty when the write is expected to go through.
    std::optional<AccessRefusal> refusal;
  };
  // Gives a write without a result the shape of the others by returning true once it has finished.
  // The inner lambda is a coroutine and reads f from its own closure, so that closure must outlive
  // the run; it does, because the cases table holds it.
  const auto asTask = [](std::function<QCoro::Task<>(OfflineRadiographRepository&)> f) {
    return [f](OfflineRadiographRepository& r) -> QCoro::Task<bool> {
      co_await f(r);
      co_return true;
    };
  };
  const std::vector<RightCase> cases = {
      {"receptionist note", UserRole::receptionist,
       [](auto& r) { return r.saveNote(QStringLiteral("f1"), QStringLiteral("x")); }, AccessRefusal::notHeld},
      {"receptionist save", UserRole::receptionist, asTask([](auto& r) { return r.saveRadiograph(film("f3")); }),
       AccessRefusal::notHeld},
      {"assistant delete", UserRole::assistant, [](auto& r) { return r.deleteRadiograph(QStringLiteral("f1")); },
       AccessRefusal::notHeld},
      {"assistant, other dentist's patient", UserRole::assistant,
       [](auto& r) { return r.saveAnnotations(QStringLiteral("f2"), QStringLiteral("[]")); },
       AccessRefusal::outsideScope},
      {"assistant moves into another dentist's patient", UserRole::assistant,
       [](auto& r) { return r.movePatient(QStringLiteral("f1"), QStringLiteral("patient-2")); },
       AccessRefusal::outsideScope},
      {"assistant moves out of another dentist's patient", UserRole::assistant,
       [](auto& r) { return r.movePatient(QStringLiteral("f2"), QStringLiteral("patient-1")); },
       AccessRefusal::outsideScope},
      {"assistant, own dentist's patient", UserRole::assistant,
       [](auto& r) { return r.saveAnnotations(QStringLiteral("f1"), QStringLiteral("[]")); }, std::nullopt},
  };
  for (const RightCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Signing in anew for each case keeps the role and dentists of the case before from leaking
    // in. Only the assistant is tied to a dentist.
    signInAs(c.role, c.role == UserRole::assistant ? QStringList{QStringLiteral("dr-1")} : QStringList{});
    // Taken after the sign-in, so the comparison below covers the write alone.
    const int outbox = outboxCount();
    const auto before1 = stored("f1");
    const auto before2 = stored("f2");
    const auto error = failureOf(c.write(*films_));
    if (!c.refusal) {
      EXPECT_FALSE(error);
      EXPECT_EQ(outboxCount(), outbox + 2);  // the change and its audit entry
      continue;
    }
    ASSERT_TRUE(error);
    // Rethrown to get at the type and the reason: a write that fails for some other cause must not
    // pass as a refusal.
    try {
      std::rethrow_exception(error);
    } catch (const AccessRefused& refused) {
      EXPECT_EQ(refused.reason(), *c.refusal);
    } catch (...) {
      ADD_FAILURE() << "not an access refusal";
    }
    // A refused write leaves no change and no audit entry either. The rows are compared whole, so
    // a new stamp alone would already fail the case.
    EXPECT_EQ(outboxCount(), outbox);
    EXPECT_EQ(stored("f1"), before1);
    EXPECT_EQ(stored("f2"), before2);
    // The film the receptionist tried to save; no case may create it.
    EXPECT_FALSE(stored("f3"));
  }
}

// A run of films saved together: all of them, in their order and each with
// its audit entry, or none of them when one is refused.
TEST_F(FilmStore, ARunOfFilmsIsSavedWholeOrNotAtAll) {
  // Stored before by another member: saved again within a run, its creator stays.
  session_.userId = QStringLiteral("user-other");
  runTask(films_->saveRadiograph(film("f0")));
  // Empties the queue so that pushed() later holds nothing but the run that succeeds; the refused
  // runs before it must queue nothing.
  pushedAll();
  // An assistant limited to dr-1, whose patient is patient-1 only.
  sql(
      QStringLiteral("INSERT INTO appointments (id, patient_id, start_time, end_time, operatory_id, provider_id, "
                     "clinic_id, created_at, updated_at) VALUES ('ap', 'patient-1', 0, 1800, 'op1', 'dr-1', "
                     "'clinic-1', 0, 0);"));
  // New films in the runs are expected to name user-dentist as their creator, so this sign-in also
  // ends the user-other set above.
  signInAs(UserRole::assistant, {QStringLiteral("dr-1")});
  // How a run ends: stored; refused because a patient is out of scope; or invalid because it names
  // one film twice, which is reported as std::invalid_argument and not as a refusal.
  enum class Ends { saved, refused, invalid };
  struct RunCase {
    const char* name;
    QList<Radiograph> films;
    Ends ends;
  };
  const QString other = QStringLiteral("patient-2");
  const std::vector<RunCase> cases = {
      {"another dentist's patient in the middle", {film("a1"), film("a2", other), film("a3")}, Ends::refused},
      {"one film twice", {film("b1"), film("b2"), film("b1")}, Ends::invalid},
      {"new films and a stored one", {film("c1"), film("f0"), film("c2"), film("c3")}, Ends::saved},
  };
  // The failing runs come first. In the first one the refused film stands between two allowed
  // ones, so a1, which comes before it, shows whether the start of a run is undone.
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int outbox = outboxCount();
    const int audits = auditCount();
    const std::exception_ptr error = failureOf(films_->saveRadiographs(c.films));
    if (c.ends != Ends::saved) {
      ASSERT_TRUE(error);
      try {
        std::rethrow_exception(error);
      } catch (const AccessRefused& refused) {
        // Each handler compares the expected ending, so the right kind of failure in the wrong
        // case is caught too.
        EXPECT_EQ(c.ends, Ends::refused);
        EXPECT_EQ(refused.reason(), AccessRefusal::outsideScope);
      } catch (const std::invalid_argument&) {
        EXPECT_EQ(c.ends, Ends::invalid);
      } catch (...) {
        ADD_FAILURE() << "another failure";
      }
      EXPECT_EQ(outboxCount(), outbox);
      // f0 was stored before any run and would be found whatever a run did, so it is left out.
      for (const Radiograph& f : c.films)
        if (f.id != u"f0") EXPECT_FALSE(stored(f.id)) << f.id.toStdString();
      continue;
    }
    ASSERT_FALSE(error);
    // One entry per film and not one per run: the saved run of four adds four.
    EXPECT_EQ(auditCount(), audits + int(c.films.size()));
    QStringList queuedIds;
    for (const Json& row : pushed()) queuedIds << jsonString(row, "id");
    QStringList runIds;
    for (const Radiograph& f : c.films) runIds << f.id;
    // The queue must hold c1, f0, c2, c3, in the order given; the film that was stored before
    // keeps its place among the new ones.
    EXPECT_EQ(queuedIds, runIds);
    for (const Radiograph& f : c.films) {
      ASSERT_TRUE(stored(f.id));
      EXPECT_EQ(stored(f.id)->localPath, f.localPath);
      EXPECT_EQ(stored(f.id)->createdBy, f.id == u"f0" ? "user-other" : "user-dentist");
    }
  }
}

// The cases are a sequence on one row, and the stamps matter. With L as the stamp of this device's
// last write, the pulls carry L-5 (taken), L-10 (ignored), L+5 three times (taken, as an equal
// stamp is not an older one) and L+9 (skipped for its missing date).
TEST_F(FilmStore, APulledFilmWithoutAQueuedChange) {
  runTask(films_->saveRadiograph(film("f1")));
  ASSERT_TRUE(runTask(films_->saveRemoteUrl(QStringLiteral("f1"), QStringLiteral("films/here.png"))));
  pushedAll();
  // The stamp of the remote url write, the last one made here. As nothing is queued any more, it
  // does not hold back a pulled row that is older than it.
  const DateTime local = stored("f1")->updatedAt;
  const QString older = SyncDate::toIso(local.subtract(std::chrono::seconds(5)));
  const QString oldest = SyncDate::toIso(local.subtract(std::chrono::seconds(10)));
  const QString newer = SyncDate::toIso(local.add(std::chrono::seconds(5)));

  struct PullCase {
    const char* name;
    std::function<Json()> row;
    std::function<void(const std::optional<RadiographRow>&)> expect;
  };
  // Builds a case's row from pulledFilm with the given stamp and an optional change to it. Both
  // are captured by value, because the row is made later, inside the loop.
  const auto at = [](const QString& stamp, std::function<void(Json&)> change = {}) {
    return [stamp, change] {
      Json row = pulledFilm("f1", stamp.toUtf8().constData());
      if (change) change(row);
      return row;
    };
  };
  const std::vector<PullCase> cases = {
      {"a row stamped before this device's own save applies; the path stays the device's own",
       at(older, [](Json& r) { r["local_path"] = "/elsewhere.png"; }),
       [](const auto& row) {
         EXPECT_EQ(row->note, "from the other chair");
         // The path in the pulled row belongs to another device; taking it would cut this one off
         // from its own file.
         EXPECT_EQ(row->localPath, "/films/f1.png");
         EXPECT_EQ(row->remoteUrl, "films/remote.png");
         EXPECT_EQ(row->noteBy, std::nullopt);  // another note, no author named
       }},
      {"a copy older than the one taken is ignored", at(oldest, [](Json& r) { r["note"] = "late copy"; }),
       [](const auto& row) { EXPECT_EQ(row->note, "from the other chair"); }},
      {"a row without a remote url keeps this device's", at(newer, [](Json& r) { r.erase("remote_url"); }),
       [](const auto& row) {
         // This url came with the first pull, which replaced "films/here.png"; a row that lacks
         // the key must not clear it.
         EXPECT_EQ(row->remoteUrl, "films/remote.png");
         EXPECT_EQ(row->type, "periapical");
       }},
      {"the note's author comes with the row", at(newer, [](Json& r) { r["note_by"] = "user-remote"; }),
       [](const auto& row) { EXPECT_EQ(row->noteBy, "user-remote"); }},
      {"another desk's film filed over a stranger's name keeps who its file named",
       at(newer, [](Json& r) { r["named_in_file"] = strangerMark().toStdString(); }),
       [](const auto& row) {
         const auto named = FilmNamedPerson::decode(row->namedInFile);
         ASSERT_TRUE(named);
         EXPECT_EQ(*named, strangerNamed());
       }},
      {"a row without a capture date is skipped",
       at(SyncDate::toIso(local.add(std::chrono::seconds(9))),
          [](Json& r) {
            // Stamped later than every row before it, so the missing capture date is the one
            // reason for skipping it.
            r.erase("capture_date");
            r["note"] = "never stored";
          }),
       [](const auto& row) { EXPECT_NE(row->note, "never stored"); }},
      {"a removal deletes the row",
       [] {
         // A removal carries nothing but the id and the flag. With no change queued here the row
         // goes altogether and is not merely marked as deleted.
         return Json{{"id", "f1"}, {"__deleted", true}};
       },
       [](const auto& row) { EXPECT_FALSE(row); }},
  };
  for (const PullCase& c : cases) {
    SCOPED_TRACE(c.name);
    pull(c.row());
    c.expect(stored("f1"));
  }
  // Taking pulled rows must queue nothing, or each pull would be sent back to the server.
  EXPECT_EQ(outboxCount(), 0);
}

TEST_F(FilmStore, APulledFilmIsMergedAroundTheColumnsStillQueuedHere) {
  runTask(films_->saveRadiograph(film("f1")));
  pushedAll();
  // Leaves one queued change, to the annotations. That column must survive the pull while the
  // others take the server's values.
  ASSERT_TRUE(runTask(films_->saveAnnotations(QStringLiteral("f1"), QStringLiteral("[{\"kind\":\"angle\"}]"))));
  const DateTime local = stored("f1")->updatedAt;

  // With L as the local stamp, the row is stamped L+30 and its move L+20. The second pull below
  // keeps L+30 but carries a move of L+10, so the move is judged by its own stamp and not by the
  // row's.
  Json row = pulledFilm("f1", SyncDate::toIso(local.add(std::chrono::seconds(30))).toUtf8().constData());
  row["note_by"] = "user-remote";
  row["named_in_file"] = strangerMark().toStdString();
  row["patient_id"] = "patient-2";
  row["patient_moved_at"] = SyncDate::toIso(local.add(std::chrono::seconds(20)));
  pull(row);
  auto after = stored("f1");
  EXPECT_EQ(after->note, "from the other chair");
  EXPECT_EQ(after->noteBy, "user-remote");
  EXPECT_EQ(after->annotations, "[{\"kind\":\"angle\"}]");  // queued here: kept
  EXPECT_EQ(FilmNamedPerson::decode(after->namedInFile), strangerNamed());
  EXPECT_EQ(after->patientId, "patient-2");  // a later move is taken
  EXPECT_EQ(after->updatedAt, local);        // the queued change keeps the newest stamp
  EXPECT_EQ(after->localPath, "/films/f1.png");

  // An earlier move than the one taken changes nothing; nor does a removal.
  row["patient_id"] = "patient-9";
  row["patient_moved_at"] = SyncDate::toIso(local.add(std::chrono::seconds(10)));
  pull(row);
  EXPECT_EQ(stored("f1")->patientId, "patient-2");
  // The same removal deleted the row in the test before; here the queued change holds it.
  pull(Json{{"id", "f1"}, {"__deleted", true}});
  EXPECT_TRUE(stored("f1"));

  // A queued change that does not read: the merge stands down.
  sql(QStringLiteral("UPDATE outbox_entries SET payload = 'not json' WHERE remote_table = 'radiographs'"));
  row["note"] = "third";
  // Without a readable payload nobody can tell which columns are still queued, so the whole row is
  // left as it was and "third" is not stored.
  pull(row);
  EXPECT_EQ(stored("f1")->note, "from the other chair");
}

// The page goes through applyPulledRows in one call, where the tests above pull one row at a time;
// the outcome per film must be the same.
TEST_F(FilmStore, APulledPageMergesAroundQueuedColumnsAsSingleRowsDo) {
  // Two films with an annotation queued here, two without, one queued whose
  // row this device no longer holds, and one whose queued row is parked.
  for (const char* id : {"f1", "f2", "f3", "f4", "f5", "f6"})
    runTask(films_->saveRadiograph(film(QString::fromLatin1(id))));
  pushedAll();
  for (const char* id : {"f1", "f3", "f5", "f6"})
    ASSERT_TRUE(runTask(films_->saveAnnotations(QString::fromLatin1(id), QStringLiteral("[{\"kind\":\"angle\"}]"))));
  sql(QStringLiteral("DELETE FROM radiographs WHERE id = 'f5'"));
  // A change at the parking limit no longer counts as pending, so the pulled row replaces f6
  // whole, annotations included.
  sql(QStringLiteral("UPDATE outbox_entries SET attempts = %1 WHERE row_id = 'f6'").arg(OutboxStore::kParkedAt));
  // Only a payload's own keys are queued columns, not the keys of the values it holds.
  sql(
      QStringLiteral("UPDATE outbox_entries SET payload = '{\"id\": \"f3\", \"annotations\": {\"note\": [1]}, "
                     "\"updated_at\": [{\"type\": 0}]}' WHERE row_id = 'f3'"));
  const DateTime local = stored("f1")->updatedAt;
  // f3 was annotated after f1 and may have a later stamp. The pulled stamp is set 30 seconds after
  // the later of the two, so it is newer than both.
  const DateTime queuedAt = stored("f3")->updatedAt;
  const QByteArray newer =
      SyncDate::toIso((local.isBefore(queuedAt) ? queuedAt : local).add(std::chrono::seconds(30))).toUtf8();
  std::vector<Json> rows;
  // Six rows under one stamp, so what differs in the outcome comes from the queue and the stored
  // rows alone.
  for (const char* id : {"f1", "f2", "f3", "f4", "f5", "f6"}) rows.push_back(pulledFilm(id, newer.constData()));
  std::vector<std::optional<QString>> ids;
  std::vector<size_t> indices;
  // ids runs parallel to rows, and indices names the positions to apply, here all of them.
  for (size_t i = 0; i < rows.size(); ++i) {
    ids.push_back(jsonOptString(rows[i], "id"));
    indices.push_back(i);
  }
  const auto failures = runTask(db_->transaction([&](Connection& c) {
    return applyPulledRows(c, *engine_->handlerFor(QStringLiteral("radiographs")), rows, ids, indices);
  }));
  // Leaving out f5 is not a failure; it is simply not written.
  EXPECT_TRUE(failures.empty());
  for (const auto& [id, stamp] : {std::pair("f1", local), std::pair("f3", queuedAt)}) {
    SCOPED_TRACE(id);
    const auto row = stored(QString::fromLatin1(id));
    // For f3 this shows that the "note" nested inside its queued annotations did not count as a
    // queued column; had it counted, the note would still be "distal caries".
    EXPECT_EQ(row->note, "from the other chair");
    EXPECT_EQ(row->annotations, "[{\"kind\":\"angle\"}]");  // queued here: kept
    EXPECT_EQ(row->updatedAt, stamp);
  }
  for (const char* id : {"f2", "f4", "f6"}) {
    SCOPED_TRACE(id);
    const auto row = stored(QString::fromLatin1(id));
    EXPECT_EQ(row->annotations, "[{\"kind\":\"length\"}]");
    // With no pending change the film takes the pulled stamp, where f1 and f3 above keep their
    // own.
    EXPECT_EQ(SyncDate::toIso(row->updatedAt).toUtf8(), newer);
  }
  EXPECT_FALSE(stored(QStringLiteral("f5")));  // the merge writes over a stored row only
}

// Each film but "old" misses one condition for having its file removed: "shared" has a live film
// on the same path, "pending" a queued change, "never-up" no remote url, and "recent" a delete
// after the cutoff. "alive" is not deleted at all.
TEST_F(FilmStore, ThePurgeRemovesOnlyUploadedFilesOfFilmsDeletedLongAgoThatNoFilmStillNames) {
  // A remote url is what marks a film's file as uploaded.
  const auto add = [this](const char* id, const QString& path, bool uploaded) {
    Radiograph f = film(QString::fromLatin1(id));
    f.localPath = path;
    if (uploaded) f.remoteUrl = QStringLiteral("films/") + QString::fromLatin1(id);
    runTask(films_->saveRadiograph(f));
  };
  add("old", QStringLiteral("/films/old.png"), true);
  add("shared", QStringLiteral("/films/shared.png"), true);
  add("alive", QStringLiteral("/films/shared.png"), true);
  add("pending", QStringLiteral("/films/pending.png"), true);
  add("never-up", QStringLiteral("/films/never.png"), false);
  add("recent", QStringLiteral("/films/recent.png"), true);
  for (const char* id : {"old", "shared", "pending", "never-up", "recent"})
    ASSERT_TRUE(runTask(films_->deleteRadiograph(QString::fromLatin1(id))));
  pushedAll();
  // The delete above was cleared from the queue as sent, so a second one is needed to have a
  // change waiting.
  ASSERT_TRUE(runTask(films_->deleteRadiograph(QStringLiteral("pending"))));  // still queued
  // Moves the stamps far before the cutoff of 2024-01-01. "recent" keeps the stamp of the delete
  // just made. The row is changed directly, since a write through the repository would set a new
  // stamp.
  sql(QStringLiteral("UPDATE radiographs SET updated_at = 1000 WHERE id <> 'recent'"));

  QStringList removed;
  const int count = runTask(films_->purgeDeletedFiles(
      [&removed](QString path) -> QCoro::Task<> {
        removed << path;
        co_return;
      },
      DateTime::utc(2024, 1, 1)));
  // Counts files removed, not rows changed: "shared" loses its path too but adds nothing.
  EXPECT_EQ(count, 1);
  EXPECT_EQ(removed, QStringList({"/films/old.png"}));
  EXPECT_EQ(stored("old")->localPath, std::nullopt);
  EXPECT_EQ(stored("shared")->localPath, std::nullopt);  // forgotten, the file stays for "alive"
  EXPECT_EQ(stored("alive")->localPath, "/films/shared.png");
  EXPECT_EQ(stored("pending")->localPath, "/films/pending.png");
  EXPECT_EQ(stored("never-up")->localPath, "/films/never.png");
  EXPECT_EQ(stored("recent")->localPath, "/films/recent.png");
  EXPECT_EQ(outboxCount(), 2);  // the pending delete and its audit entry: the purge queues nothing

  // A deleter that fails is logged; the purge goes on and counts nothing,
  // and the row keeps naming the file, so the next purge removes it.
  add("again", QStringLiteral("/films/again.png"), true);
  // Clearing the queue below releases "pending" as well, so the failing purge meets two files and
  // still returns 0.
  ASSERT_TRUE(runTask(films_->deleteRadiograph(QStringLiteral("again"))));
  pushedAll();
  sql(QStringLiteral("UPDATE radiographs SET updated_at = 1000 WHERE id = 'again'"));
  EXPECT_EQ(
      runTask(films_->purgeDeletedFiles([](QString) -> QCoro::Task<> { throw AppException(QStringLiteral("busy")); },
                                        DateTime::utc(2024, 1, 1))),
      0);
  EXPECT_EQ(stored("again")->localPath, "/films/again.png");
  // Starts the list over, so it holds the paths of the next purge alone.
  removed.clear();
  // "pending" went up with it and goes too; each row still names its file while it is removed.
  const QHash<QString, QString> owner{{"/films/again.png", "again"}, {"/films/pending.png", "pending"}};
  EXPECT_EQ(runTask(films_->purgeDeletedFiles(
                [&](QString path) -> QCoro::Task<> {
                  // The path is dropped from the row after the file is gone, not before. The other
                  // way round, a purge cut short in between would leave a file that no row names.
                  EXPECT_EQ(stored(owner.value(path))->localPath, path);
                  removed << path;
                  co_return;
                },
                DateTime::utc(2024, 1, 1))),
            2);
  // Sorted because the order in which the files are removed is not part of what is tested.
  removed.sort();
  EXPECT_EQ(removed, QStringList({"/films/again.png", "/films/pending.png"}));
  EXPECT_EQ(stored("again")->localPath, std::nullopt);
}

TEST_F(FilmStore, ListsAreLiveNewestCaptureFirstAndTheWatchFollowsPulls) {
  Radiograph older = film("older");
  // Captured in 2023, while film() gives 2024-03-04, and saved first, so the expected order comes
  // from the capture date and not from the order of saving.
  older.captureDate = DateTime::utc(2023, 1, 1);
  runTask(films_->saveRadiograph(older));
  runTask(films_->saveRadiograph(film("newer")));
  runTask(films_->saveRadiograph(film("gone")));
  ASSERT_TRUE(runTask(films_->deleteRadiograph(QStringLiteral("gone"))));
  runTask(films_->saveRadiograph(film("elsewhere", QStringLiteral("patient-2"))));
  auto watch = films_->watchRadiographsForPatient(QStringLiteral("patient-1"));
  // The first result arrives later, so value() is tested before its rows are read. Of the four
  // saved films two count: "gone" is deleted and "elsewhere" belongs to patient-2.
  ASSERT_TRUE(waitUntil([&] { return watch->value() && watch->value()->rows.size() == 2; }));
  EXPECT_EQ(watch->value()->rows.at(0).id, "newer");
  EXPECT_EQ(watch->value()->rows.at(1).id, "older");
  const auto listed = runTask(films_->getRadiographsForPatient(QStringLiteral("patient-1")));
  ASSERT_EQ(listed.size(), 2);
  EXPECT_EQ(listed.at(0).type, RadiographType::bitewing);

  // Its capture date equals that of "newer", so the place of the two is open and the number of
  // rows is what is checked. The film is new to this device and reaches the watch without a write
  // through the repository.
  pull(pulledFilm("pulled", "2030-01-01T00:00:00.000Z"));
  ASSERT_TRUE(waitUntil([&] { return watch->value()->rows.size() == 3; }));
  EXPECT_TRUE(watch->value()->error.isEmpty());
}

}  // namespace
}  // namespace qiv::test
