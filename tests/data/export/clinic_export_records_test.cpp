// What the clinic export takes from the store: the records of
// "clinic-data.json" with every row it leaves out (deleted, another clinic's,
// demo data, measurements of a deleted exam, others' audit rows without the
// right), and the files the records name with their places in the archive
// and the extensions their first bytes or names give.

#include "data/export/clinic_data_export_service.h"
#include "data/export/clinic_export_files.h"

#include "data/local/app_database.h"
#include "data/local/connection.h"
#include "data/local/schema.h"
#include "support/offline_store_fixture.h"

#include <gtest/gtest.h>
#include <QStringList>

namespace qiv {
namespace {

// Writes a row with the given columns; every other column that must have a
// value gets the blank of its kind.
void putRow(Connection& c, const QString& table, const QList<QPair<QString, SqlValue>>& values) {
  // The columns come from the app's own schema, so a test names the values it cares about and the
  // row still goes in when a table gains another required column.
  const TableInfo* info = AppDatabase::appSchema().table(table);
  // Ends this function, not the calling test: the failure is recorded and the caller goes on
  // without the row.
  ASSERT_NE(info, nullptr) << table.toStdString();
  QStringList names;
  SqlParams params;
  QSet<QString> given;
  for (const auto& [name, value] : values) {
    names << quoteIdentifier(name);
    params.push_back(value);
    // Kept unquoted, since the schema loop below compares plain column names.
    given.insert(name);
  }
  for (const ColumnInfo& column : info->columns()) {
    // Columns that may be left out are left out, so they get the database's own default or NULL.
    if (given.contains(column.name()) || !column.requiredOnInsert()) continue;
    names << quoteIdentifier(column.name());
    // Text gets an empty string and every other kind a zero. Names and parameters must grow
    // together, because the values are bound by position.
    params.push_back(column.kind == ColumnKind::text ? SqlValue(QString()) : SqlValue(0));
  }
  QStringList marks;
  // One mark for each column, so three columns give "?,?,?".
  for (qsizetype i = 0; i < names.size(); ++i) marks << QStringLiteral("?");
  c.execute(
      QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(info->quotedName(), names.join(u','), marks.join(u',')),
      params);
}

// Keeps the order of the rows, so a comparison checks the order too. Every row must have a text
// "id".
QStringList idsOf(const Json& rows) {
  QStringList out;
  for (const Json& row : rows) out << QString::fromStdString(row["id"].get<std::string>());
  return out;
}

class ClinicExportRecordsTest : public test::OfflineStoreTest {
 protected:
  void SetUp() override { openStore(); }
  void TearDown() override {
    // The engine is stopped first, so that it is no longer at work when the store is closed.
    stopEngine();
    closeStore();
  }

  // Builds the records afresh at each call, with fixed facts but for the audit right and the user.
  // A test can thus compare the same store as seen by different readers.
  Json bundle(bool wholeAudit, std::optional<QString> user = QStringLiteral("u1")) {
    ExportBundleFacts facts;
    facts.appVersion = QStringLiteral("1.2.3");
    facts.clinicId = QStringLiteral("c1");
    // The 120 milliseconds are there to show that the written time keeps them: "09:30:05.120Z".
    facts.exportedAt = DateTime::utc(2025, 3, 1, 9, 30, 5, 120);
    facts.mayReadWholeAudit = wholeAudit;
    facts.userId = std::move(user);
    return test::runTask(ClinicDataExportService::buildBundle(*db_, facts));
  }
};

TEST_F(ClinicExportRecordsTest, TheRecordsLeaveOutDeletedForeignAndDemoRowsAndTheCountsAgree) {
  run([](Connection& c) {
    // One patient row with just the columns that decide whether it is exported. A null family is
    // stored as SQL NULL and not as an empty id.
    const auto patient = [&c](const char* id, const char* clinic, bool deleted, const char* family) {
      putRow(c, "patients",
             {{"id", id},
              {"clinic_id", clinic},
              {"first_name", "A"},
              {"last_name", "B"},
              {"deleted", deleted},
              {"family_id", family ? SqlValue(family) : SqlValue()}});
    };
    // A real patient in a family with a demo id. This keeps "demo-fam-shared" in the export, while
    // "demo-fam-alone", whose one member is a demo patient, is left out.
    patient("p1", "c1", false, "demo-fam-shared");
    patient("p2", "c1", true, nullptr);
    patient("p3", "c2", false, nullptr);
    patient("demo-x", "c1", false, "demo-fam-alone");
    putRow(c, "families", {{"id", "demo-fam-shared"}, {"clinic_id", "c1"}, {"account_balance", 12.5}});
    putRow(c, "families", {{"id", "demo-fam-alone"}, {"clinic_id", "c1"}});
    // A family without any patient stays, as its id is not a demo one.
    putRow(c, "families", {{"id", "f-real"}, {"clinic_id", "c1"}, {"account_balance", 40.0}});
    putRow(c, "appointments", {{"id", "a1"}, {"clinic_id", "c1"}, {"patient_id", "p1"}});
    // Nothing in the appointment's own id marks it as demo data. It must go because of its
    // patient.
    putRow(c, "appointments", {{"id", "a2"}, {"clinic_id", "c1"}, {"patient_id", "demo-x"}});
    putRow(c, "perio_exams", {{"id", "e1"}, {"clinic_id", "c1"}, {"patient_id", "p1"}});
    putRow(c, "perio_exams", {{"id", "e2"}, {"clinic_id", "c1"}, {"patient_id", "p1"}, {"deleted", true}});
    putRow(c, "perio_measurements", {{"id", "m1"}, {"clinic_id", "c1"}, {"exam_id", "e1"}});
    // The measurement is not deleted itself, but its exam e2 is. A filter on the row's own flag
    // alone would let it through.
    putRow(c, "perio_measurements", {{"id", "m2"}, {"clinic_id", "c1"}, {"exam_id", "e2"}});
    putRow(c, "audit_log", {{"id", "l1"}, {"clinic_id", "c1"}, {"user_id", "u1"}});
    putRow(c, "audit_log", {{"id", "l2"}, {"clinic_id", "c1"}, {"user_id", "u2"}});
  });

  const Json doc = bundle(false);
  EXPECT_EQ(doc["schema"], "qiv.clinic-export/v1");
  EXPECT_EQ(doc["exported_at"], "2025-03-01T09:30:05.120Z");
  EXPECT_EQ(doc["contents"], "records_only");
  // The key is added by withFiles, so a bundle of records alone must not have it.
  EXPECT_FALSE(doc.contains("files"));
  EXPECT_EQ(idsOf(doc["tables"]["patients"]), QStringList{"p1"});
  EXPECT_EQ(idsOf(doc["tables"]["families"]), (QStringList{"demo-fam-shared", "f-real"}));
  // Both exported families were stored with a balance, 12.5 and 40, so the field is missing
  // because it is dropped and not because it was empty.
  for (const Json& family : doc["tables"]["families"]) EXPECT_FALSE(family.contains("accountBalance"));
  EXPECT_EQ(idsOf(doc["tables"]["appointments"]), QStringList{"a1"});
  EXPECT_EQ(idsOf(doc["tables"]["perio_measurements"]), QStringList{"m1"});
  EXPECT_EQ(idsOf(doc["tables"]["audit_log"]), QStringList{"l1"});
  // The same store read with the right to the whole audit: the other user's row l2 appears as
  // well.
  EXPECT_EQ(idsOf(bundle(true)["tables"]["audit_log"]), (QStringList{"l1", "l2"}));
  // Without the right and without a user there are no own rows to show, so the table is empty, not
  // unfiltered.
  EXPECT_TRUE(bundle(false, std::nullopt)["tables"]["audit_log"].empty());
  // Every exported table has its key, empty or not, and counts match the arrays.
  EXPECT_EQ(doc["tables"].size(), 53u);
  EXPECT_EQ(doc["counts"]["clinical_notes"], 0);
  for (const auto& [name, rows] : doc["tables"].items()) EXPECT_EQ(doc["counts"][name], rows.size()) << name;
  EXPECT_FALSE(doc["tables"].contains("outbox_entries"));
  EXPECT_FALSE(doc["tables"].contains("clinic_members"));
  // The row's own field names and kinds: booleans, instants in milliseconds.
  const Json& row = doc["tables"]["patients"][0];
  // The field names are those of the row type, so the column "clinic_id" comes out as "clinicId".
  EXPECT_EQ(row["clinicId"], "c1");
  // A JSON false does not equal a JSON 0, so this also fails if the stored number leaks through.
  EXPECT_EQ(row["deleted"], false);
  EXPECT_TRUE(row["createdAt"].is_number_integer());
}

TEST_F(ClinicExportRecordsTest, BeforeTheFirstSyncOrWithChangesWaitingTheStateSaysNotAllSynced) {
  ExportSyncState state;
  // No sync time yet, so even zero waiting changes do not count as synced.
  EXPECT_FALSE(state.allChangesSynced());
  state.lastSyncedAt = DateTime::utc(2025, 1, 1);
  EXPECT_TRUE(state.allChangesSynced());
  // The sync time is still set, so this one waiting change alone turns the answer back to false.
  state.unsyncedChanges = 1;
  EXPECT_FALSE(state.allChangesSynced());
  const Json json = state.toJson();
  // The fields keep the order they are written in. Sorted by name, "all_changes_synced" would come
  // first.
  EXPECT_EQ(json.begin().key(), "last_synced_at");
  // The key is written with null when the value is not known, so a reader need not tell a missing
  // key from an unknown value.
  EXPECT_EQ(json["server_changes_through"], nullptr);
  EXPECT_EQ(json["all_changes_synced"], false);
  const Json files = ClinicDataExportService::withFiles(
      Json{{"contents", "records_only"}, {"contents_note", "x"}, {"tables", {}}}, Json::object());
  // The files go last, behind the tables, and "contents" is replaced in its place.
  EXPECT_EQ(files.back(), Json::object());
  EXPECT_EQ(files["contents"], "records_and_files");
}

TEST(ClinicExportSniff, LeadingBytesGiveTheExtensionOnlyWhenTheWholeSignatureIsThere) {
  // The DICOM mark stands behind a preamble of 128 bytes, so at least 132 bytes are needed. The
  // case cut to 130 ends after "DI" and must give nothing.
  const QByteArray dicom = QByteArray(128, '\0') + "DICM";
  // Heads with zero bytes need their length spelled out, or they would end at the first zero. Six
  // of the eight PNG bytes are enough, while two JPEG bytes are not. "RIFF" alone decides nothing,
  // since sound files share it: the word at offset 8 has to be "WEBP".
  const struct {
    QByteArray head;
    std::optional<QString> extension;
  } cases[] = {
      {QByteArray("\x89PNG\r\n", 6), "png"},
      {QByteArray("\xFF\xD8\xFF\xE1", 4), "jpg"},
      {QByteArray("\xFF\xD8", 2), std::nullopt},
      {"%PDF-1.7", "pdf"},
      {dicom, "dcm"},
      {dicom.left(130), std::nullopt},
      {QByteArray("II*\0", 4), "tif"},
      {QByteArray("MM\0*", 4), "tif"},
      {"GIF89a", "gif"},
      {"BM", "bmp"},
      {QByteArray("RIFF\x10\0\0\0WEBPVP8 ", 16), "webp"},
      {QByteArray("RIFF\x10\0\0\0WAVEfmt ", 16), std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ClinicExportFiles::sniffExtension(c.head), c.extension) << c.head.toHex().toStdString();
}

TEST(ClinicExportSniff, WithoutASignatureTheNamesDecideInTheirOrder) {
  ExportFile f;
  // The name gives "tiff" as written, only in lower case. It is not turned into the "tif" that the
  // leading bytes would give.
  f.localPath = QStringLiteral("C:\\films\\scan.TIFF");
  EXPECT_EQ(ClinicExportFiles::extensionOf(f, "nothing known"), "tiff");
  // A known signature beats the name, so a JPEG saved as ".TIFF" gets "jpg".
  EXPECT_EQ(ClinicExportFiles::extensionOf(f, QByteArray("\xFF\xD8\xFF", 3)), "jpg");
  // Nine letters are too many for an extension, so the local path is passed over and the link
  // decides.
  f.localPath = QStringLiteral("/data/scan.abcdefghi");
  // The query holds a dot as well. It must be cut off first, or "1.2" would give the extension
  // "2".
  f.url = QStringLiteral("https://host/o/clinic/film.webp?sig=1.2");
  EXPECT_EQ(ClinicExportFiles::extensionOf(f, ""), "webp");
  f.url = QStringLiteral("https://host/o/clinic/film");
  f.fileName = QStringLiteral("referral.PDF");
  EXPECT_EQ(ClinicExportFiles::extensionOf(f, ""), "pdf");
  // A name that is just a dot and a word has no extension. With no source left, the file becomes
  // "bin".
  f.fileName = QStringLiteral(".hidden");
  EXPECT_EQ(ClinicExportFiles::extensionOf(f, ""), "bin");
}

TEST(ClinicExportSniff, PlacesInTheArchiveAreMadeOfSafeSegments) {
  // The leading space goes, the inner space becomes an underscore, and the dot with the letters
  // behind it becomes a single one.
  EXPECT_EQ(ExportFile::safeSegment(u" p 1.حسن "), "p_1_");
  // Dots and slashes are both replaced, so an id cannot add folders or climb out of its own.
  EXPECT_EQ(ExportFile::safeSegment(u"../.."), "_");
  // An empty id still gives one character, which keeps the path free of empty segments.
  EXPECT_EQ(ExportFile::safeSegment(u""), "_");
  ExportFile f;
  f.kind = ExportFileKind::prescription;
  f.rowId = QStringLiteral("rx 1");
  // The index counts from 0 but the name from 1, so index 1 gives "rx_1-2". The patient id is left
  // empty and shows as "_".
  f.index = 1;
  EXPECT_EQ(f.zipPath(QStringLiteral(".PNG")), "files/patients/_/prescriptions/rx_1-2.png");
  ExportFile logo;
  logo.kind = ExportFileKind::clinic;
  // A clinic file is named after its column: "document_logo_url" loses "_url" and gets a hyphen.
  // The overlong extension falls back to "bin".
  logo.column = QStringLiteral("document_logo_url");
  EXPECT_EQ(logo.zipPath(QStringLiteral("toolongextension")), "files/clinic/document-logo.bin");
  // The blank path keeps its place as an empty string. Dropping it would shift the images behind
  // it and change their names in the archive.
  EXPECT_EQ(ClinicExportFiles::consultImagePaths(
                QStringLiteral(R"([{"file_path":"  "},{"file_path":"D:\\x.png"},3,{"other":1}])")),
            (QStringList{"", "D:\\x.png", ""}));
  // An object where a list is expected gives no images and no error.
  EXPECT_TRUE(ClinicExportFiles::consultImagePaths(QStringLiteral("{\"a\":1}")).isEmpty());
}

TEST_F(ClinicExportRecordsTest, TheFilesOfLiveRecordsAreCollectedSortedByKindPatientRowAndIndex) {
  run([](Connection& c) {
    // Has a local path and a link but must come out as one file with both, so the link is there
    // when the path cannot be used. It is put in first with patient p2, and the sorting has to
    // move it behind p1.
    putRow(c, "radiographs",
           {{"id", "r-both"},
            {"clinic_id", "c1"},
            {"patient_id", "p2"},
            {"local_path", "/a/x.png"},
            {"remote_url", "https://h/o/x.png"}});
    putRow(c, "radiographs",
           {{"id", "r-local"}, {"clinic_id", "c1"}, {"patient_id", "p1"}, {"local_path", "/a/y.png"}});
    // An empty path and no link: there is nothing to fetch, so the row yields no file.
    putRow(c, "radiographs", {{"id", "r-none"}, {"clinic_id", "c1"}, {"patient_id", "p1"}, {"local_path", ""}});
    putRow(c, "radiographs",
           {{"id", "r-gone"}, {"clinic_id", "c1"}, {"patient_id", "p1"}, {"local_path", "/z"}, {"deleted", true}});
    putRow(c, "radiographs", {{"id", "r-demo"}, {"clinic_id", "c1"}, {"patient_id", "demo-p"}, {"local_path", "/d"}});
    putRow(c, "radiographs", {{"id", "r-other"}, {"clinic_id", "c2"}, {"patient_id", "p1"}, {"local_path", "/o"}});
    putRow(c, "patient_documents",
           {{"id", "d1"},
            {"clinic_id", "c1"},
            {"patient_id", "p1"},
            {"remote_url", "https://h/o/d"},
            {"file_name", "letter.pdf"}});
    // The patient row itself is the source of a photo, and the key takes the place of a link.
    putRow(c, "patients", {{"id", "p1"}, {"clinic_id", "c1"}, {"photo_key", "c1/photo-key"}});
    // The first image has no path, so the second is the one file of this case. It keeps index 1
    // and is named "pc1-2".
    putRow(c, "pathology_cases",
           {{"id", "pc1"},
            {"clinic_id", "c1"},
            {"patient_id", "p1"},
            {"images_json", R"([{"file_path":""},{"file_path":"https://h/o/lesion.png"}])"}});
    // The clinic's own row carries the clinic's id as its "id".
    putRow(c, "clinic_settings", {{"id", "c1"}, {"logo_url", "https://h/o/logo.png"}});
  });
  const QList<ExportFile> files = test::runTask(ClinicExportFiles::collect(*db_, QStringLiteral("c1")));
  QStringList seen;
  // The same extension for all, so the comparison is about places and order and not about
  // sniffing.
  for (const ExportFile& f : files) seen << f.zipPath(QStringLiteral("x"));
  EXPECT_EQ(seen, (QStringList{"files/patients/p1/radiographs/r-local.x", "files/patients/p2/radiographs/r-both.x",
                               "files/patients/p1/documents/d1.x", "files/patients/p1/photos/p1.x",
                               "files/patients/p1/consults/pc1-2.x", "files/clinic/logo.x"}));
  // Stops the test here if a file is lost, since the lines below index into the list.
  ASSERT_EQ(files.size(), 6);
  EXPECT_EQ(files[1].localPath, "/a/x.png");
  EXPECT_EQ(files[1].url, "https://h/o/x.png");
  EXPECT_EQ(files[2].fileName, "letter.pdf");
  EXPECT_EQ(files[3].url, "c1/photo-key");
  EXPECT_EQ(files[4].url, "https://h/o/lesion.png");
  EXPECT_EQ(files[4].index, 1);
  EXPECT_EQ(files[5].column, "logo_url");
}

}  // namespace
}  // namespace qiv
