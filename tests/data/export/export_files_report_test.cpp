// The export's report of its files: "files.json" byte for byte, and the
// summary that "clinic-data.json" carries.

#include "data/export/export_files_report.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

// The indented text is compared byte for byte, so key order, spacing and the absence of a final
// newline are all fixed here. Both lists stay as empty arrays, and the summary writes its four
// reasons even when each is 0.
TEST(ExportFilesReportTest, AnEmptyReportListsNothingAndCountsEveryReasonAsZero) {
  const ExportFilesReport report;
  EXPECT_EQ(report.toManifestBytes(), QByteArray("{\n  \"files\": [],\n  \"missing\": []\n}"));
  EXPECT_EQ(report.toSummaryJson().dump(),
            R"({"manifest":"files.json","included":0,"from_device":0,"from_cloud":0,)"
            R"("missing":{"offline":0,"not_found":0,"only_on_another_device":0,"failed":0}})");
}

TEST(ExportFilesReportTest, EntriesKeepTheirKeyOrderAndWriteOptionalKeysOnlyWhenThere) {
  ExportFilesReport report;
  // Index 0 and an empty column are left out of the JSON, so this entry gets neither an "index"
  // nor a "column" key. The flag after the path picks "from": true gives "device", false gives
  // "cloud".
  report.include({{"radiograph", "radiographs", "r1", QStringLiteral("p1"), 0, {}, {}},
                  "files/patients/p1/radiographs/r1.dcm",
                  true,
                  2048});
  // The second file of the same row: its index is written as 1, while its path ends in -2.
  report.include({{"radiograph", "radiographs", "r1", QStringLiteral("p1"), 1, {}, {}},
                  "files/patients/p1/radiographs/r1-2.png",
                  false,
                  10});
  // A file without a patient keeps its "patient_id" key with null, unlike the optional keys, which
  // vanish.
  report.include({{"logo", "clinic_settings", "c1", std::nullopt, 0, QStringLiteral("logo_url"), {}},
                  "files/clinic/logo.png",
                  true,
                  7});
  // A missing file has no path, source or size to report; its entry ends with the reason instead.
  report.miss({"document", "patient_documents", "d1", QStringLiteral("p2"), 0, {}, QStringLiteral("نامه ارجاع.pdf")},
              ExportFileMissing::onAnotherDevice);
  // Two misses of one row that differ only in their index stay two entries and count twice under
  // "offline".
  report.miss({"photo", "clinical_records", "c9", QStringLiteral("p2"), 2, {}, {}}, ExportFileMissing::offline);
  report.miss({"photo", "clinical_records", "c9", QStringLiteral("p2"), 3, {}, {}}, ExportFileMissing::offline);

  EXPECT_EQ(
      report.toManifestJson().dump(),
      R"({"files":[)"
      R"({"path":"files/patients/p1/radiographs/r1.dcm","kind":"radiograph","table":"radiographs",)"
      R"("row_id":"r1","patient_id":"p1","from":"device","bytes":2048},)"
      R"({"path":"files/patients/p1/radiographs/r1-2.png","kind":"radiograph","table":"radiographs",)"
      R"("row_id":"r1","patient_id":"p1","index":1,"from":"cloud","bytes":10},)"
      R"({"path":"files/clinic/logo.png","kind":"logo","table":"clinic_settings","row_id":"c1",)"
      R"("patient_id":null,"column":"logo_url","from":"device","bytes":7}],)"
      R"("missing":[)"
      R"({"kind":"document","table":"patient_documents","row_id":"d1","patient_id":"p2",)"
      R"("file_name":"نامه ارجاع.pdf","missing":"only_on_another_device"},)"
      R"({"kind":"photo","table":"clinical_records","row_id":"c9","patient_id":"p2","index":2,"missing":"offline"},)"
      R"({"kind":"photo","table":"clinical_records","row_id":"c9","patient_id":"p2","index":3,"missing":"offline"}]})");
  // The counts agree with the lists: 2 from the device and 1 from the cloud make the 3 included,
  // and 2 offline and 1 on another device make the 3 missing.
  EXPECT_EQ(report.toSummaryJson().dump(),
            R"({"manifest":"files.json","included":3,"from_device":2,"from_cloud":1,)"
            R"("missing":{"offline":2,"not_found":0,"only_on_another_device":1,"failed":0}})");
  EXPECT_EQ(report.missingFor(ExportFileMissing::offline), 2);
  EXPECT_EQ(report.missingFor(ExportFileMissing::notFound), 0);
  // The manifest's text is UTF-8, indented with two spaces.
  const QByteArray bytes = report.toManifestBytes();
  EXPECT_TRUE(bytes.startsWith("{\n  \"files\": [\n    {\n      \"path\": "));
  EXPECT_TRUE(QString::fromUtf8(bytes).contains(QStringLiteral("نامه ارجاع.pdf")));
}

}  // namespace
}  // namespace qiv
