/*
 * Drives a whole clinic-to-clinic wipe, and some of its single steps, against the database,
 * preferences, quarantine and folders of DeviceFixture. A typical test seeds rows, queue entries
 * and files, runs wipeLocalClinicData on a context(), then reads back tables, quarantine lines and
 * folders. Unsent work is copied into the quarantine before the tables are cleared, and the clear
 * is one transaction, so a failed clear leaves both the rows and the copy. The generation is a
 * process-wide singleton, so tests compare it with an earlier value or check that it is no longer
 * changing.
 */
#include "data/lifecycle/local_data_wipe.h"
#include "data/lifecycle/device_only_files.h"
#include "data/lifecycle/local_data_owner.h"
#include "data/lifecycle/local_data_wipe_run.h"
#include "data/lifecycle/set_aside_files.h"
#include "data/local/local_data_generation.h"
#include "lifecycle_fixture.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

namespace qiv::test {
namespace {

class LocalDataWipeTest : public DeviceFixture {
 protected:
  // Builds a new context on each call, so a test can change one member, as the refused-write test
  // does with prefs. The context holds raw pointers into the fixture and lambdas that capture
  // this, so it must not outlive the test.
  LocalDataWipeContext context() {
    LocalDataWipeContext c;
    c.database = db_.get();
    c.prefs = &store_.prefs();
    c.quarantine = &quarantine_;
    c.supportFolder = [s = support_] { return s; };
    c.shareFolder = dir_.filePath(QStringLiteral("share"));
    // A QCoro task starts running when it is called, so the counter goes up at the call itself,
    // not when the result is awaited.
    c.stopSync = [this]() -> QCoro::Task<> {
      ++syncStops;
      co_return;
    };
    c.afterClear = [this] { ++resets; };
    c.now = [] { return DateTime::now(); };
    return c;
  }
  // Both counters are expected to be exactly 1 after a full wipe; a 2 would mean that a step ran
  // twice.
  int syncStops = 0;
  int resets = 0;
};

// What a user meets: the device held clinic A (and already some of B's rows),
// B signs in. Nothing of A stays readable, A's unsent work is kept in the
// quarantine, and A's file folders are swept.
TEST_F(LocalDataWipeTest, WipeToTheSecondClinicKeepsItsRowsAndQuarantinesTheFirstClinicsWork) {
  // Files get a modification time two days back so that they count as older than the wipe; the
  // sweep spares files written after it.
  const QDateTime old = QDateTime::currentDateTime().addDays(-2);
  addPatient(QStringLiteral("pa"), A);
  addPatient(QStringLiteral("pb"), B);
  write([](Connection& c) {
    addSettings(c, A, QStringLiteral("A clinic"));
    addSettings(c, B, QStringLiteral("B clinic"));
    // A note is given no clinic, and neither is a checkpoint, so B's share cannot be told apart
    // and both tables are expected to end up empty.
    TDeviceNoteRow note{QStringLiteral("n1"), QStringLiteral("device note")};
    c.insert(note);
    addCheckpoint(c, QStringLiteral("patients"));
  });
  // A: an uploaded, synced radiograph; one never uploaded; one uploaded while its row is still queued.
  const QString synced = writeFile(QStringLiteral("radiographs/a/synced.png"), "s", old);
  const QString local = writeFile(QStringLiteral("radiographs/a/local.png"), "l", old);
  const QString queuedFile = writeFile(QStringLiteral("documents/a/queued.pdf"), "q", old);
  // No row names this file, so its owner can only be inferred from what else the device holds.
  const QString stray = writeFile(QStringLiteral("dicom_incoming/stray.dcm"), "x", old);
  const QString consult =
      writeFile(QStringLiteral("consult_images/0c0e6b2a-1111-4222-8333-444455556661.jpg"), "c", old);
  const QString bFile = writeFile(QStringLiteral("documents/b/kept.pdf"), "b", old);
  // The three A files cover the cases of the upload check. ra1 has a URL and no queue entry, so it
  // counts as sent. ra2 has no URL. da1 has a URL, but its row is queued below, so it still counts
  // as unsent.
  addRadiograph(QStringLiteral("ra1"), A, synced, QStringLiteral("https://files/ra1"));
  addRadiograph(QStringLiteral("ra2"), A, local);
  addDocument(QStringLiteral("da1"), A, queuedFile, QStringLiteral("https://files/da1"));
  addDocument(QStringLiteral("db1"), B, bFile);
  write([consult](Connection& c) {
    auto p = PathologyCasesCompanion::insert(QStringLiteral("pc1"), QStringLiteral("pa"), A, t0(), t0());
    // One image is a path on this device and the other a web address. Only the first is a file
    // that can be moved, so this case adds one manifest line, not two.
    p.imagesJson = toJsonText(Json::array({Json{{"file_path", consult}}, Json{{"file_path", "https://x/y.jpg"}}}));
    c.insert(p);
  });
  // Of the five entries queued here, three go to A's quarantine (da1, pa, px), the audit row is
  // dropped and pb stays in the outbox. Quarantine lines follow the order of queueing, which the
  // index checks below rely on.
  queue(QStringLiteral("patient_documents"), QStringLiteral("da1"), payloadOf(A, QStringLiteral("da1")));
  queue(QStringLiteral("patients"), QStringLiteral("pa"), payloadOf(A, QStringLiteral("pa")));
  // No clinic can be read from this payload, so the entry is counted to the old owner, A, instead
  // of being lost.
  queue(QStringLiteral("patients"), QStringLiteral("px"), QStringLiteral("not json"));
  queue(QStringLiteral("audit_log"), QStringLiteral("au1"), payloadOf(A));
  queue(QStringLiteral("patients"), QStringLiteral("pb"), payloadOf(B, QStringLiteral("pb")));

  const LocalDataWipeSummary summary = test::waitFor(wipeLocalClinicData(context(), A, B));
  EXPECT_EQ(syncStops, 1);
  EXPECT_EQ(resets, 1);
  EXPECT_FALSE(LocalDataGeneration::instance().changing());

  // Nothing of A is readable; B's rows stay; device tables and cursors are empty.
  for (const char* table : {"patients", "radiographs", "patient_documents", "pathology_cases", "clinic_settings"})
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = 'clinic-A'")
                        .arg(QLatin1String(table),
                             QLatin1String(table == std::string_view("clinic_settings") ? "id" : "clinic_id"))),
              0)
        << table;
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM patients WHERE clinic_id = 'clinic-B'")), 1);
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM clinic_settings WHERE id = 'clinic-B'")), 1);
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM patient_documents WHERE id = 'db1'")), 1);
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM device_notes")), 0);
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM sync_checkpoints")), 0);
  // The total is checked as well as the row id below, so that a leftover entry of A would show up
  // too.
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM outbox_entries")), 1);
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM outbox_entries WHERE row_id = 'pb'")), 1);

  // A's unsent changes (not the audit row) are in A's quarantine, encrypted.
  const QStringList outbox = test::waitFor(quarantine_.readLines(support_, A, Quarantine::kOutboxFile));
  // Stops the test on a wrong size, because elements 0 and 2 are read next.
  ASSERT_EQ(outbox.size(), 3);
  const Json first = *tryParseJson(outbox[0]);
  EXPECT_EQ(jsonString(first, "table"), QStringLiteral("patient_documents"));
  // The payload is a string inside the line, not a nested object. That is what lets a payload that
  // is not JSON, like that of px, be kept unchanged.
  EXPECT_EQ(jsonString(first, "payload"), payloadOf(A, QStringLiteral("da1"))) << "the payload is kept as text";
  EXPECT_EQ(jsonString(first, "created_at"), QStringLiteral("2024-05-01T08:30:00.000Z"));
  // The key has to be present with a null value: a missing key would make at() throw.
  EXPECT_TRUE(first.at("last_error").is_null());
  EXPECT_EQ(jsonString(*tryParseJson(outbox[2]), "row_id"), QStringLiteral("px"));
  QFile raw(QDir(Quarantine::folderOf(support_, A)).filePath(Quarantine::kStoreFile));
  ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
  // Reads the store as plain bytes. An unencrypted SQLite file begins with the text "SQLite
  // format", and the queued payloads hold the clinic id, so finding either would mean the content
  // is readable.
  const QByteArray bytes = raw.readAll();
  EXPECT_FALSE(bytes.contains("clinic-A")) << "no patient record in the clear";
  EXPECT_FALSE(bytes.contains("SQLite format"));
  EXPECT_FALSE(QFileInfo::exists(QDir(Quarantine::folderOf(support_, A)).filePath(QStringLiteral("outbox.jsonl"))));

  // Device-only files were moved into A's quarantine, each with its manifest line.
  const QString qa = Quarantine::folderOf(support_, A);
  EXPECT_TRUE(QFileInfo::exists(QDir(qa).filePath(QStringLiteral("radiographs/a/local.png"))));
  EXPECT_TRUE(QFileInfo::exists(QDir(qa).filePath(QStringLiteral("documents/a/queued.pdf"))));
  // The device also held B's rows, so a file no row names is nobody's for sure.
  const QString unknown = Quarantine::folderOf(support_, QStringLiteral("(unknown)"));
  // The folder name is derived from the owner name, with each bracket turned into an underscore.
  // Callers keep passing "(unknown)" and never the folder name.
  EXPECT_TRUE(unknown.endsWith(QStringLiteral("quarantine/_unknown_")));
  EXPECT_TRUE(QFileInfo::exists(QDir(unknown).filePath(QStringLiteral("dicom_incoming/stray.dcm"))));
  EXPECT_EQ(
      test::waitFor(quarantine_.readLines(support_, QStringLiteral("(unknown)"), Quarantine::kManifestFile)).size(), 1);
  EXPECT_TRUE(
      QFileInfo::exists(QDir(qa).filePath(QStringLiteral("consult_images/0c0e6b2a-1111-4222-8333-444455556661.jpg"))));
  EXPECT_FALSE(QFileInfo::exists(QDir(qa).filePath(QStringLiteral("radiographs/a/synced.png"))))
      << "an uploaded, synced file is not device-only";
  const QStringList manifest = test::waitFor(quarantine_.readLines(support_, A, Quarantine::kManifestFile));
  // The three lines are local.png, queued.pdf and the consult picture. synced.png was uploaded,
  // stray.dcm is listed under the unknown owner, and kept.pdf belongs to B.
  EXPECT_EQ(manifest.size(), 3);
  // Without this flag the checks inside the loop would pass unnoticed if no line for da1 existed.
  bool sawQueued = false;
  for (const QString& line : manifest) {
    const Json m = *tryParseJson(line);
    if (jsonString(m, "id") == u"da1") {
      sawQueued = true;
      EXPECT_EQ(jsonString(m, "url"), QStringLiteral("https://files/da1"));
      // The path is relative to the quarantine folder and uses the separators of the platform, so
      // the expected text has to be converted too.
      EXPECT_EQ(jsonString(m, "file"), QDir::toNativeSeparators(QStringLiteral("documents/a/queued.pdf")));
    }
  }
  EXPECT_TRUE(sawQueued);
  // The pending list hands files over to the quarantine; an entry that stayed after its move would
  // be taken up again by a later pass.
  EXPECT_TRUE(DeviceOnlyFiles::pendingDeviceOnly(store_.prefs()).empty());

  // "documents" holds B's file: it stays, journaled; the others were set aside
  // and swept; B's file survives.
  EXPECT_EQ(summary.files.leftForSweep, QStringList{QStringLiteral("documents")});
  // Four folders held files: radiographs, documents, dicom_incoming and consult_images. Less
  // documents, which stays for B, that makes three.
  EXPECT_EQ(summary.files.setAside.size(), 3);
  EXPECT_TRUE(QFileInfo::exists(bFile));
  // The wipe may return before the renamed folders are deleted, so the check polls for up to two
  // seconds instead of looking once.
  EXPECT_TRUE(
      test::waitUntil([&] { return QDir(support_).entryList({QStringLiteral("*.wiped-*")}, QDir::Dirs).isEmpty(); },
                      std::chrono::seconds(2)))
      << "set-aside folders are swept";
  EXPECT_FALSE(QFileInfo::exists(synced));
  EXPECT_FALSE(QFileInfo::exists(dir_.filePath(QStringLiteral("share"))));
}

TEST_F(LocalDataWipeTest, AFailureBeforeTheClearLeavesTheTablesAndRollsTheGenerationBack) {
  addPatient(QStringLiteral("pa"), A);
  queue(QStringLiteral("patients"), QStringLiteral("pa"), payloadOf(A));
  // Taken before the wipe, since other tests in the same process may have moved the number on.
  const qint64 generation = LocalDataGeneration::instance().currentGeneration();
  FlakyPreferences refusing(store_.prefs());
  // An unnamed file gives the wipe something to record in the preferences, so that the refused
  // write is reached while the tables are still full.
  writeFile(QStringLiteral("radiographs/lonely.png"));
  refusing.refuseWrites = true;
  auto c = context();
  c.prefs = &refusing;
  EXPECT_ANY_THROW(test::waitFor(wipeLocalClinicData(c, A, B)));
  // After the failure the number must be the old one and no change may be marked as running, since
  // the data on the device is still the same.
  EXPECT_EQ(LocalDataGeneration::instance().currentGeneration(), generation);
  EXPECT_FALSE(LocalDataGeneration::instance().changing());
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM patients")), 1);
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM outbox_entries")), 1);
  EXPECT_TRUE(exists(QStringLiteral("radiographs/lonely.png")));
}

TEST_F(LocalDataWipeTest, ClearAllTablesWithoutARealClinicEmptiesEverything) {
  addPatient(QStringLiteral("pb"), B);
  queue(QStringLiteral("patients"), QStringLiteral("pb"), payloadOf(B));
  // An empty id and a "pending:" placeholder both mean that there is no clinic whose rows should
  // stay, so B's rows go as well.
  for (const QString& none : {QString(), QStringLiteral("pending:x")}) {
    const ClearedTables cleared = test::waitFor(LocalDataWipe::clearAllTables(*db_, none));
    // The list counts tables visited, not tables that had rows: the second round finds everything
    // empty and still reports the full number.
    EXPECT_EQ(cleared.tables.size(), int(clinicDataSchema().tables.size())) << "every table is walked";
    EXPECT_EQ(cleared.tables.first(), QStringLiteral("clinic_settings"));
  }
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM patients")), 0);
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM outbox_entries")), 0);
}

TEST_F(LocalDataWipeTest, ChangesToDropSkipAuditAndAlertRowsAndTheNewClinicsRows) {
  queue(QStringLiteral("audit_log"), QStringLiteral("1"), payloadOf(A));
  queue(QStringLiteral("alerts"), QStringLiteral("2"), payloadOf(A));
  queue(QStringLiteral("alert_receipts"), QStringLiteral("3"), payloadOf(A));
  queue(QStringLiteral("patients"), QStringLiteral("4"), payloadOf(B));
  // Rows 5 and 6 name no clinic, one for lack of a payload and one because its JSON is an array.
  // They cannot be shown to belong to B, so they are listed with A's row 7.
  queue(QStringLiteral("patients"), QStringLiteral("5"), std::nullopt);
  queue(QStringLiteral("patients"), QStringLiteral("6"), QStringLiteral("[1]"));
  queue(QStringLiteral("patients"), QStringLiteral("7"), payloadOf(A));
  QStringList ids;
  for (const auto& r : test::waitFor(LocalDataWipe::changesToDrop(*db_, B))) ids.append(r.rowId);
  EXPECT_EQ(ids, (QStringList{"5", "6", "7"}));
  ids.clear();
  // With a placeholder as the new clinic no row counts as its own, so row 4 of B joins the list.
  // Rows 1 to 3 stay out because of their table.
  for (const auto& r : test::waitFor(LocalDataWipe::changesToDrop(*db_, QStringLiteral("pending:1"))))
    ids.append(r.rowId);
  EXPECT_EQ(ids, (QStringList{"4", "5", "6", "7"}));
}

TEST_F(LocalDataWipeTest, ForeignOwnerReadsTablesThenTheOutbox) {
  EXPECT_EQ(test::waitFor(LocalDataWipe::foreignOwner(*db_, B)), std::nullopt) << "an empty device";
  // The steps build on each other, so their order matters. A checkpoint alone shows that some
  // clinic has synced here but not which one, hence the "(unknown)" answer.
  write([](Connection& c) { addCheckpoint(c, QStringLiteral("patients")); });
  EXPECT_EQ(test::waitFor(LocalDataWipe::foreignOwner(*db_, B)), QStringLiteral("(unknown)"));
  queue(QStringLiteral("patients"), QStringLiteral("1"), payloadOf(B));
  EXPECT_EQ(test::waitFor(LocalDataWipe::foreignOwner(*db_, B)), std::nullopt) << "rows of the clinic itself";
  // A placeholder clinic is not a foreign owner, so this row changes nothing.
  addPatient(QStringLiteral("pending"), QStringLiteral("pending:x"));
  EXPECT_EQ(test::waitFor(LocalDataWipe::foreignOwner(*db_, B)), std::nullopt);
  // The outbox still names B at this point, but the tables are read first and A's settings row
  // decides.
  write([](Connection& c) { addSettings(c, A, QStringLiteral("A")); });
  EXPECT_EQ(test::waitFor(LocalDataWipe::foreignOwner(*db_, B)), A) << "the settings row names its clinic by id";

  // Only a string holding a real clinic id is an answer. A placeholder, a number, broken JSON and
  // a missing payload all give no clinic and must not throw.
  EXPECT_EQ(LocalDataWipe::payloadClinic(QStringLiteral(R"({"clinic_id":"c"})")), QStringLiteral("c"));
  EXPECT_EQ(LocalDataWipe::payloadClinic(QStringLiteral(R"({"clinic_id":"pending:c"})")), std::nullopt);
  EXPECT_EQ(LocalDataWipe::payloadClinic(QStringLiteral(R"({"clinic_id":5})")), std::nullopt);
  EXPECT_EQ(LocalDataWipe::payloadClinic(QStringLiteral("{")), std::nullopt);
  EXPECT_EQ(LocalDataWipe::payloadClinic(std::nullopt), std::nullopt);
}

TEST_F(LocalDataWipeTest, ClinicPrefsAndShareFiles) {
  for (const QString& key : LocalDataWipe::clinicPrefKeys()) store_.prefs().setString(key, QStringLiteral("x"));
  // A setting of the device, not of a clinic, so it has to survive the clearing.
  store_.prefs().setString(QStringLiteral("app_locale"), QStringLiteral("fa"));
  test::waitFor(LocalDataWipe::clearClinicPrefs(store_.prefs()));
  for (const QString& key : LocalDataWipe::clinicPrefKeys()) EXPECT_FALSE(store_.reopen().contains(key));
  EXPECT_TRUE(store_.reopen().contains(QStringLiteral("app_locale")));

  // A missing folder is not an error: the result is false because there was nothing to remove.
  EXPECT_FALSE(test::waitFor(LocalDataWipe::removeShareFiles(dir_.filePath(QStringLiteral("missing")))));
  // Paths given to writeFile start in the support folder, and the share folder lies beside it,
  // hence the step up.
  writeFile(QStringLiteral("../share/a/b.pdf"));
  EXPECT_TRUE(test::waitFor(LocalDataWipe::removeShareFiles(dir_.filePath(QStringLiteral("share")))));
  EXPECT_FALSE(QFileInfo::exists(dir_.filePath(QStringLiteral("share"))));
}

}  // namespace
}  // namespace qiv::test

namespace qiv::test {
namespace {

// The owner, bound as the registry binds it, wipes through the real driver.
TEST_F(LocalDataWipeTest, OwnerBoundToTheDriverWipesAndRecordsTheNewOwner) {
  addPatient(QStringLiteral("pa"), A);
  // No owner is recorded yet, so the reader has to find A from the patient row before a verdict
  // can be reached.
  LocalDataOwner owner(store_.prefs(), unclaimedOwnerReader(*db_), localDataWipeAction(context()));
  EXPECT_EQ(test::waitFor(owner.ensureFor(B)), LocalDataVerdict::wipe);
  // B is on record once ensureFor has finished, so the wipe need not be decided again for the same
  // clinic.
  EXPECT_EQ(owner.owner(), B);
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM patients")), 0);
  EXPECT_EQ(syncStops, 1);
}

}  // namespace
}  // namespace qiv::test

namespace qiv::test {
namespace {

TEST_F(LocalDataWipeTest, AClearThatFailsRollsEveryTableBackAndARetryKeepsTheRowsAgain) {
  addPatient(QStringLiteral("pa"), A);
  addRadiograph(QStringLiteral("ra"), A, std::nullopt);
  queue(QStringLiteral("patients"), QStringLiteral("pa"), payloadOf(A));
  write([](Connection& c) {
    // A row trigger fires only when a row is deleted, so the table needs this row for the clear to
    // fail.
    c.insert(PathologyCasesCompanion::insert(QStringLiteral("pc"), QStringLiteral("pa"), A, t0(), t0()));
    // Radiographs and patients are cleared before this table, then rolled back.
    c.executeScript(
        QStringLiteral("CREATE TRIGGER keep_cases BEFORE DELETE ON pathology_cases "
                       "BEGIN SELECT RAISE(ABORT, 'cases are locked'); END;"));
  });
  EXPECT_ANY_THROW(test::waitFor(wipeLocalClinicData(context(), A, B)));
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM radiographs")), 1)
      << "tables cleared before the failure come back";
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM outbox_entries")), 1);
  // The quarantine is a separate store outside the database transaction, so its copy stays
  // although the tables were rolled back.
  EXPECT_EQ(test::waitFor(quarantine_.readLines(support_, A, Quarantine::kOutboxFile)).size(), 1);

  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM patients")), 1);
  // The trigger has to go first, or the retry would fail at the same table.
  write([](Connection& c) { c.executeScript(QStringLiteral("DROP TRIGGER keep_cases;")); });
  test::waitFor(wipeLocalClinicData(context(), A, B));
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM patients")), 0);
  // One line from the failed run and one from the retry make two: appending does not look for
  // duplicates, so a reader of the quarantine must expect repeated rows.
  EXPECT_EQ(test::waitFor(quarantine_.readLines(support_, A, Quarantine::kOutboxFile)).size(), 2)
      << "the retry keeps the same unsent row a second time";
}

}  // namespace
}  // namespace qiv::test
