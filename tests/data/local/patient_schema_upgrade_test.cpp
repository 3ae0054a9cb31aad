/*
 * Tests the upgrade of encrypted stores from schema versions 2, 72 and 93 to the current one. A
 * test first runs a stored SQL script through a plain Connection, which leaves old.db at its old
 * version; opening the same file through AppDatabase then performs the upgrade. StoreShape
 * captures the layout and row counts, PatientFile the typed rows, and both are plain values that
 * outlive the connection they were read from. The parameterized test compares an upgraded store
 * with a newly created one, while the others check the exact values expected from one starting
 * version.
 */
#include "data/local/app_database.h"
#include "data/local/connection.h"
#include "data/local/tables/clinical_entries_table.h"
#include "data/local/tables/clinical_notes_table.h"
#include "data/local/tables/clinical_problems_table.h"
#include "data/local/tables/clinical_records_table.h"
#include "data/local/tables/consents_table.h"
#include "data/local/tables/families_table.h"
#include "data/local/tables/patient_alerts_table.h"
#include "data/local/tables/patient_contact_prefs_table.h"
#include "data/local/tables/patient_coverages_table.h"
#include "data/local/tables/patient_documents_table.h"
#include "data/local/tables/patient_tags_table.h"
#include "data/local/tables/patients_table.h"
#include "data/local/tables/perio_exams_table.h"
#include "data/local/tables/perio_measurements_table.h"
#include "data/local/tables/visit_notes_table.h"
#include "data/local/tables/visit_records_table.h"
#include "support/qstring_printer.h"
#include "support/store_unit.h"
#include "support/test_paths.h"
#include "support/test_store_key.h"
#include "test_tables.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>

namespace qiv::test {
namespace {

// Stores written by earlier versions of the app, kept as the scripts that make them.
QString storeScript(int version) {
  // The version becomes part of the file name, so 72 reads store_v72.sql. A version added to the
  // tests needs a script of that name.
  QFile file((qiv::test::testSourceDir() + QStringLiteral("/support/fixtures/schema/store_v%1.sql")).arg(version));
  // An unreadable file gives an empty string here; writeOldStore turns that into a test failure
  // that names the version.
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

// What a store holds, table by table: the columns (name, type, NOT NULL,
// default), the indexes and the number of rows.
struct StoreShape {
  // Each column is one string of its four properties joined by spaces, so a nullable integer
  // column removed_at starts "removed_at INTEGER 0". A set is used because ALTER TABLE appends new
  // columns at the end: an upgraded table may hold the same columns in another order than a new
  // one.
  QMap<QString, QSet<QString>> columns;
  QSet<QString> indexes;
  QMap<QString, qint64> rows;
};

// Reads the layout from SQLite's own catalogue and not from the table declarations, so it works on
// a store of whatever version. Names starting with sqlite_ are left out, as SQLite creates those
// tables and automatic indexes itself.
StoreShape shapeOf(Connection& c) {
  StoreShape shape;
  for (const auto& t :
       c.select("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'").rows) {
    const QString table = t[0].toText();
    // SQL parameters cannot stand for a table name, so the name from the catalogue is joined into
    // the text. In the result, fields 1 to 4 are name, type, NOT NULL flag and default; field 0 is
    // the column's position, which is left out of the comparison.
    for (const auto& r : c.select("PRAGMA table_info(" + table + ")").rows)
      shape.columns[table].insert(r[1].toText() + u' ' + r[2].toText() + u' ' + r[3].toText() + u' ' + r[4].toText());
    // An empty table is still entered, with a count of 0.
    shape.rows[table] = c.scalar("SELECT count(*) FROM " + table).toInteger();
  }
  for (const auto& r :
       c.select("SELECT name FROM sqlite_master WHERE type = 'index' AND name NOT LIKE 'sqlite_%'").rows)
    shape.indexes.insert(r[0].toText());
  return shape;
}

// Every row of every table of the patient's file, read through the current declarations.
struct PatientFile {
  std::vector<PatientRow> patients;
  std::vector<FamilyRow> families;
  std::vector<PatientTagRow> tags;
  std::vector<PatientAlertRow> alerts;
  std::vector<PatientContactPrefsRow> contactPrefs;
  std::vector<PatientCoverageRow> coverages;
  std::vector<PatientDocumentRow> documents;
  std::vector<ConsentRow> consents;
  std::vector<ClinicalRecordRow> findings;
  std::vector<ClinicalNoteRow> notes;
  std::vector<PerioExamRow> exams;
  std::vector<PerioMeasurementRow> measurements;
  std::vector<VisitRecordRow> visits;
  std::vector<VisitNoteRow> visitNotes;
  std::vector<ClinicalEntryRow> entries;
  std::vector<ClinicalProblemRow> problems;
  // The remote_table keys that still have a row in sync_checkpoints, sorted by name.
  QStringList checkpoints;
  // Compares all fields, checkpoints included, and the vectors in order, so two files are equal
  // only if their rows were read in the same order.
  friend bool operator==(const PatientFile&, const PatientFile&) = default;
};

// The tail is SQL added to the query of all sixteen tables, so it may name only columns that they
// all have, such as id. The default order is what lets the tests address rows by index, as in
// patients[0].
PatientFile readFile(Connection& c, const QString& tail = QStringLiteral("ORDER BY id")) {
  PatientFile f;
  f.patients = c.selectRows<PatientsTable>(tail);
  f.families = c.selectRows<FamiliesTable>(tail);
  f.tags = c.selectRows<PatientTagsTable>(tail);
  f.alerts = c.selectRows<PatientAlertsTable>(tail);
  f.contactPrefs = c.selectRows<PatientContactPrefsTableTable>(tail);
  f.coverages = c.selectRows<PatientCoveragesTable>(tail);
  f.documents = c.selectRows<PatientDocumentsTable>(tail);
  f.consents = c.selectRows<ConsentsTable>(tail);
  f.findings = c.selectRows<ClinicalRecordsTable>(tail);
  f.notes = c.selectRows<ClinicalNotesTable>(tail);
  f.exams = c.selectRows<PerioExamsTable>(tail);
  f.measurements = c.selectRows<PerioMeasurementsTable>(tail);
  f.visits = c.selectRows<VisitRecordsTable>(tail);
  f.visitNotes = c.selectRows<VisitNotesTable>(tail);
  f.entries = c.selectRows<ClinicalEntriesTable>(tail);
  f.problems = c.selectRows<ClinicalProblemsTable>(tail);
  // The tail does not apply here: the checkpoints are read whole even when the rows are filtered.
  for (const auto& r : c.select("SELECT remote_table FROM sync_checkpoints ORDER BY remote_table").rows)
    f.checkpoints << r[0].toText();
  return f;
}

// One row of each table through its insert form, read back: an upgraded store
// must give every row the defaults a new store gives it.
PatientFile insertMinimalRows(Connection& c) {
  // One id shared by all sixteen tables lets a single WHERE clause find the new rows again, apart
  // from those the old store already held.
  const QString id = QStringLiteral("minimal");
  // A fixed time, because the rows from two stores are compared for equality and the current time
  // would differ between the two calls.
  const DateTime at = DateTime::local(2024, 5, 1, 10, 15, 30);
  // The insert forms take only the values listed here; the columns not named are the ones whose
  // defaults the comparison is about. Parents such as p1 are not inserted, so an enforced foreign
  // key to patients would make these inserts fail in a new store, where that table starts empty.
  c.insert(PatientsCompanion::insert(id, "Sara", "Ahmadi", "c1", at, at));
  c.insert(FamiliesCompanion::insert(id, at, "c1", at));
  c.insert(PatientTagsCompanion::insert(id, "p1", "VIP", at, "c1", at));
  c.insert(PatientAlertsCompanion::insert(id, "p1", "Latex", at, "c1", at));
  c.insert(PatientContactPrefsTableCompanion::insert(id, "p1", at, "c1", at));
  c.insert(PatientCoveragesCompanion::insert(id, "p1", "tamin", "c1", at));
  c.insert(PatientDocumentsCompanion::insert(id, "p1", at, "c1", at));
  c.insert(ConsentsCompanion::insert(id, "p1", "Extraction", "I agree.", at, "c1", at));
  c.insert(ClinicalRecordsCompanion::insert(id, "p1", 16, "O", "caries", at, "c1", at));
  c.insert(ClinicalNotesCompanion::insert(id, "p1", at, "c1", at));
  c.insert(PerioExamsCompanion::insert(id, "p1", at, "c1", at));
  c.insert(PerioMeasurementsCompanion::insert(id, "e1", 16, "[0,0,0,0,0,0]", "[]", "[]", "c1", at));
  c.insert(VisitRecordsCompanion::insert(id, "p1", at, at, "c1", at));
  c.insert(VisitNotesCompanion::insert(id, "p1", "vr1", "narrative", at, at, "c1", at));
  c.insert(ClinicalEntriesCompanion::insert(id, "p1", "vr1", "doctorSaid", at, "c1", at));
  c.insert(ClinicalProblemsCompanion::insert(id, "p1", at, "c1", at));
  PatientFile rows = readFile(c, QStringLiteral("WHERE id = 'minimal'"));
  rows.checkpoints.clear();  // what an old store had pulled is no concern here
  return rows;
}

// Both times are given as epoch milliseconds, so they name the same instant in whatever time zone
// the tests run. They must match the times in the SQL scripts.
const DateTime recorded = DateTime::fromMillisecondsSinceEpoch(1709283600000);  // 2024-03-01 09:00 UTC
const DateTime changed = DateTime::fromMillisecondsSinceEpoch(1709655600000);   // 2024-03-05 16:20 UTC

// Opens an older store with the app: it climbs the ladder to the current
// version, keeps every row, and ends with the tables, columns and indexes of a
// new store.
class PatientSchemaUpgradeTest : public ::testing::TestWithParam<int> {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no store is written without a
  // valid directory.
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

  // Creates old.db without AppDatabase, so no upgrade runs yet, and returns its shape for a later
  // comparison. The script has to set the user version itself; the check below fails if it does
  // not. EXPECT is used because GoogleTest's ASSERT macros work only in functions that return
  // void.
  StoreShape writeOldStore(int version) {
    const QString script = storeScript(version);
    EXPECT_FALSE(script.isEmpty()) << "fixture of version " << version;
    auto c = Connection::open(dir_.filePath("old.db"), testStoreKey());
    c->executeScript(script);
    EXPECT_EQ(c->userVersion(), version);
    return shapeOf(*c);
  }
  // Opening is what triggers the upgrade, or the creation of the store if the file does not exist
  // yet. The database object ends with this call, so the results are returned as values and the
  // file can be opened again afterwards.
  std::pair<StoreShape, PatientFile> openWithApp(const QString& name) {
    AppDatabase db(fixedKeyOpener(dir_.filePath(name), testStoreKey()));
    return test::onStore(db, [](Connection& c) { return std::pair(shapeOf(c), readFile(c)); });
  }
  // Meant to run once per file, since the inserted ids are fixed and a second call would repeat
  // them.
  PatientFile insertWithApp(const QString& name) {
    AppDatabase db(fixedKeyOpener(dir_.filePath(name), testStoreKey()));
    return test::onStore(db, [](Connection& c) { return insertMinimalRows(c); });
  }

  // GoogleTest builds a new fixture object for each test, so each one starts with an empty
  // directory, which is deleted with its stores at the end.
  QTemporaryDir dir_;
};

// The order matters: the old shape is taken before the app touches the file, and the shapes are
// compared before insertWithApp adds rows that would change the counts.
TEST_P(PatientSchemaUpgradeTest, ClimbsToTheNewStoreKeepingEveryRow) {
  const StoreShape before = writeOldStore(GetParam());
  const auto [upgraded, file] = openWithApp("old.db");
  const auto [fresh, empty] = openWithApp("new.db");

  EXPECT_EQ(Connection::open(dir_.filePath("old.db"), testStoreKey())->userVersion(), AppDatabase::schemaVersion);
  // Compares the table names in both directions. The loop below walks only the new store's tables
  // and would not notice an extra table in the upgraded one.
  EXPECT_EQ(QSet<QString>(upgraded.columns.keyBegin(), upgraded.columns.keyEnd()),
            QSet<QString>(fresh.columns.keyBegin(), fresh.columns.keyEnd()));
  // value() gives an empty set for an absent table, so a difference is reported under the table's
  // name and the loop goes on.
  for (auto it = fresh.columns.begin(); it != fresh.columns.end(); ++it)
    EXPECT_EQ(upgraded.columns.value(it.key()), it.value()) << it.key().toStdString();
  EXPECT_EQ(upgraded.indexes, fresh.indexes);
  // Walks the tables of the old store, since only those had rows to keep.
  for (auto it = before.rows.begin(); it != before.rows.end(); ++it) {
    if (it.key() == QLatin1String("sync_checkpoints")) continue;  // the ladder forgets some pulls on purpose
    EXPECT_EQ(upgraded.rows.value(it.key()), it.value()) << it.key().toStdString();
  }
  EXPECT_TRUE(empty.patients.empty());

  const PatientFile upgradedRows = insertWithApp("old.db");
  const PatientFile newRows = insertWithApp("new.db");
  EXPECT_TRUE(upgradedRows == newRows);
  // Two results without rows would also be equal, so this proves that the comparison above had
  // something to compare: one row from each of 16 tables.
  EXPECT_EQ(newRows.patients.size() + newRows.families.size() + newRows.tags.size() + newRows.alerts.size() +
                newRows.contactPrefs.size() + newRows.coverages.size() + newRows.documents.size() +
                newRows.consents.size() + newRows.findings.size() + newRows.notes.size() + newRows.exams.size() +
                newRows.measurements.size() + newRows.visits.size() + newRows.visitNotes.size() +
                newRows.entries.size() + newRows.problems.size(),
            16u);
  // Equality alone would pass if both stores shared a wrong default, so a few defaults are pinned
  // to their actual values.
  EXPECT_EQ(upgradedRows.patients.at(0).status, "active");
  EXPECT_FALSE(upgradedRows.patients.at(0).noAiAssistant);
  EXPECT_EQ(upgradedRows.measurements.at(0).recessionSitesJson, "[0,0,0,0,0,0]");
  EXPECT_EQ(upgradedRows.visits.at(0).digest, "");
}

// The generator names the runs Version2, Version72 and Version93. GoogleTest requires these
// suffixes to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(OlderStores, PatientSchemaUpgradeTest, ::testing::Values(2, 72, 93),
                         [](const auto& info) { return "Version" + std::to_string(info.param); });

// The fixture is parameterized, but a TEST_F has no parameter: GetParam() must not be called here,
// so the version is passed directly.
TEST_F(PatientSchemaUpgradeTest, VersionTwoGainsColumnsWithTheirDefaults) {
  writeOldStore(2);
  const PatientFile f = openWithApp("old.db").second;
  // ASSERT stops the test on a wrong count, before the indexing below could read past the end.
  ASSERT_EQ(f.patients.size(), 2u);
  EXPECT_EQ(f.patients[0].medicalHistoryNotes, "penicillin");
  EXPECT_EQ(f.patients[0].status, "active");
  EXPECT_FALSE(f.patients[0].noAiAssistant);
  EXPECT_EQ(f.patients[0].fileNumber, std::nullopt);
  EXPECT_TRUE(f.patients[1].deleted);
  ASSERT_EQ(f.measurements.size(), 1u);
  EXPECT_EQ(f.measurements[0].recessionSitesJson, "[0,0,0,0,0,0]");
  // Data the old store already held, next to the added recession column above, which gets its
  // default.
  EXPECT_EQ(f.measurements[0].probingDepthsJson, "[3,2,4,0,0,0]");
  EXPECT_EQ(f.measurements[0].mobility, 1);
  EXPECT_EQ(f.measurements[0].furcation, std::nullopt);
  ASSERT_EQ(f.exams.size(), 1u);
  EXPECT_EQ(f.exams[0].createdBy, std::nullopt);
  ASSERT_EQ(f.findings.size(), 2u);
  EXPECT_EQ(f.findings[0].establishedAt, changed);  // completed, changed after it was charted
  EXPECT_EQ(f.findings[1].establishedAt, std::nullopt);
  EXPECT_EQ(f.findings[1].removedAt, std::nullopt);
  // The pull of "patients" starts over; the lab-scoped key and other tables keep theirs.
  EXPECT_EQ(f.checkpoints, (QStringList{"clinical_records", "lab:patients"}));
}

// Covers the fill of established_at: the rows completed, complete and done take the time of their
// last change, the other three stay null.
TEST_F(PatientSchemaUpgradeTest, VersionSeventyTwoFillsEstablishedTimesOfCompletedWork) {
  writeOldStore(72);
  const PatientFile f = openWithApp("old.db").second;
  QMap<QString, std::optional<DateTime>> established;
  for (const auto& r : f.findings) established.insert(r.id, r.establishedAt);
  const QMap<QString, std::optional<DateTime>> expected{{"completed", changed},      {"complete", changed},
                                                        {"done", changed},           {"in-progress", std::nullopt},
                                                        {"same-time", std::nullopt}, {"other-word", std::nullopt}};
  // Comparing whole maps also catches a finding that was lost or added, which checks of single ids
  // would not.
  EXPECT_EQ(established, expected);
  for (const auto& r : f.findings) EXPECT_EQ(r.removedAt, std::nullopt) << r.id.toStdString();

  ASSERT_EQ(f.patients.size(), 2u);
  EXPECT_EQ(f.patients[0].status, "archived");
  EXPECT_EQ(f.patients[0].emergencyContactPhone, "09120000002");
  EXPECT_EQ(f.patients[0].createdBy, std::nullopt);
  ASSERT_EQ(f.consents.size(), 1u);
  EXPECT_EQ(f.consents[0].signaturePath, "/data/sig.png");
  EXPECT_EQ(f.consents[0].signedAt, changed);
  EXPECT_EQ(f.consents[0].createdBy, std::nullopt);
  ASSERT_EQ(f.documents.size(), 1u);
  EXPECT_EQ(f.documents[0].localPath, "/data/ref.pdf");
  EXPECT_EQ(f.documents[0].createdBy, std::nullopt);
  ASSERT_EQ(f.coverages.size(), 1u);
  EXPECT_TRUE(f.coverages[0].coversFamily);
  // 1000.5 has an exact binary form, so comparing for equality is sound here.
  EXPECT_EQ(f.coverages[0].annualCeiling, 1000.5);
  EXPECT_EQ(f.coverages[0].payerNameFa, "تامین");
  ASSERT_EQ(f.measurements.size(), 1u);
  // The -1 differs from the default of six zeros, so this shows that stored values were kept and
  // not replaced by the default.
  EXPECT_EQ(f.measurements[0].recessionSitesJson, "[0,0,0,0,0,-1]");
  // at() throws on an empty vector, which GoogleTest reports as a failure, so these single-row
  // checks need no count first.
  EXPECT_EQ(f.families.at(0).headOfHouseholdPatientId, "p1");
  EXPECT_EQ(f.tags.at(0).color, "#42A5F5");
  EXPECT_EQ(f.alerts.at(0).severity, "critical");
  EXPECT_EQ(f.notes.at(0).plan, "RCT");
  EXPECT_TRUE(f.contactPrefs.empty() && f.visits.empty() && f.visitNotes.empty());
  // Patients, consents and documents gained columns that the backend fills:
  // their pulls start over; the others keep their place.
  EXPECT_EQ(f.checkpoints, (QStringList{"clinical_records", "families", "lab:patients"}));
}

// An upgrade that stopped after adding the chart's new columns runs again on
// the next open: the fill leaves a time that is already set as it is.
TEST_F(PatientSchemaUpgradeTest, InterruptedUpgradeRunsAgainWithoutOverwriting) {
  // The script below changes columns but not the user version, so the app still finds version 72
  // and climbs from there. SQLite rejects adding a column that exists, so the upgrade has to cope
  // with both columns being present already.
  writeOldStore(72);
  {
    // The block closes this connection before the app opens the same file.
    auto c = Connection::open(dir_.filePath("old.db"), testStoreKey());
    c->executeScript(
        "ALTER TABLE clinical_records ADD COLUMN \"removed_at\" INTEGER NULL;"
        "ALTER TABLE clinical_records ADD COLUMN \"established_at\" INTEGER NULL;"
        "UPDATE clinical_records SET established_at = date_recorded WHERE id = 'complete';");
  }
  const PatientFile f = openWithApp("old.db").second;
  QMap<QString, std::optional<DateTime>> established;
  for (const auto& r : f.findings) established.insert(r.id, r.establishedAt);
  // The row was preset to its recording time, which differs from the time the fill would write.
  // Had the fill overwritten it, the value here would be that of "changed".
  EXPECT_EQ(established.value("complete"), recorded);
  // This row was still null when the upgrade ran again, so it is filled as usual: the second run
  // completes what the first left undone.
  EXPECT_EQ(established.value("completed"), changed);
  EXPECT_EQ(Connection::open(dir_.filePath("old.db"), testStoreKey())->userVersion(), AppDatabase::schemaVersion);
}

// Starts from a store that already has visits, entries and problems, so most checks here are that
// their values survive; only the digest columns and the visit notes are new.
TEST_F(PatientSchemaUpgradeTest, VersionNinetyThreeGainsVisitNotesAndDigests) {
  writeOldStore(93);
  const PatientFile f = openWithApp("old.db").second;
  ASSERT_EQ(f.visits.size(), 2u);
  for (const auto& v : f.visits) {
    EXPECT_EQ(v.digest, "");
    EXPECT_EQ(v.digestSource, "");
  }
  EXPECT_EQ(f.visits[0].status, "signed");
  EXPECT_EQ(f.visits[0].recallMonths, 6);
  EXPECT_TRUE(f.visits[0].late);
  EXPECT_EQ(f.visits[1].kind, "between");
  EXPECT_EQ(f.visits[1].updatedAt, DateTime::fromMillisecondsSinceEpoch(0));  // a draft never sent keeps the epoch
  EXPECT_EQ(f.visits[1].signedAt, std::nullopt);
  ASSERT_EQ(f.entries.size(), 1u);
  EXPECT_EQ(f.entries[0].entryText, "Composite filling");
  EXPECT_EQ(f.entries[0].linksJson, "[\"plan:l1\"]");
  EXPECT_EQ(f.entries[0].problemId, "cp1");
  ASSERT_EQ(f.problems.size(), 1u);
  EXPECT_EQ(f.problems[0].resolvedAt, changed);
  ASSERT_EQ(f.contactPrefs.size(), 1u);
  EXPECT_TRUE(f.contactPrefs[0].remindersOff && f.contactPrefs[0].marketingOptIn);
  EXPECT_EQ(f.contactPrefs[0].language, "fa");
  EXPECT_EQ(f.findings.at(0).establishedAt, recorded);  // already set: the fill of older stores does not run
  EXPECT_TRUE(f.visitNotes.empty());
  // Both pulls keep their place, "patients" included, although upgrades from versions 2 and 72
  // make that one start over.
  EXPECT_EQ(f.checkpoints, (QStringList{"patients", "visit_records"}));
}

}  // namespace
}  // namespace qiv::test
