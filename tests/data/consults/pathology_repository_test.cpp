// Pathology consults on the real encrypted store: pulled rows (a row without
// its creation time skipped, an older one ignored, the stored sections read
// when the answer does not), the deletion with its queued change and the
// removal of the case's kept pictures, the guard on picture paths, and a
// round trip between two devices through the local backend.

#include "support/chart_store_fixture.h"
#include "support/synced_device.h"

#include "core/utils/app_support_dir.h"
#include "core/utils/sync_date.h"
#include "data/consults/consult_image_store.h"
#include "data/consults/offline_pathology_repository.h"
#include "data/local/tables/pathology_cases_table.h"
#include "data/sync/sync_clock.h"
#include "domain/access/access_refused.h"
#include "domain/entities/entity_json.h"

#include <QDir>
#include <QFile>

namespace qiv::test {
namespace {

Json pathologyRow(const QString& id, const QString& updatedAt, const Json& images = nullptr) {
  return Json{{"id", id},
              {"patient_id", "patient-1"},
              {"clinical_note", "White patch, left cheek"},
              {"reason_for_study", "Mucosal lesion"},
              {"patient_age", "54"},
              {"patient_sex", "F"},
              {"result_text", "not a consult"},
              {"findings", "Homogeneous white plaque"},
              {"impression", "Frictional keratosis"},
              {"differential_json", "[\"Leukoplakia\",\"Lichen planus\"]"},
              {"recommendations", "Review in two weeks"},
              {"images_json", images},
              {"clinic_id", "clinic-1"},
              {"created_at", "2024-03-01T09:00:00.000Z"},
              {"updated_at", updatedAt},
              {"deleted", false}};
}

QString writeFile(const QString& path) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("img");
  return path;
}

class PathologyStore : public ChartStoreFixture {
 protected:
  void SetUp() override {
    ChartStoreFixture::SetUp();
    support_ = dir_.filePath(QStringLiteral("support"));
    QDir().mkpath(support_);
    AppSupportDir::setResolver([path = support_] { return path; });
    cases_ = std::make_unique<OfflinePathologyRepository>(*db_, *engine_, session_, *permissions_);
  }
  void TearDown() override {
    closeStore();
    cases_.reset();
    ChartStoreFixture::TearDown();
  }
  std::optional<PathologyCaseRow> stored(const QString& id) {
    return runTask(db_->run(
        [id](Connection& c) { return c.selectOne<PathologyCasesTable>(QStringLiteral("WHERE id = ?"), {id}); }));
  }
  void pull(const Json& row) { pullRow(QStringLiteral("pathology_cases"), row); }

  QString support_;
  std::unique_ptr<OfflinePathologyRepository> cases_;
};

TEST_F(PathologyStore, PulledCases) {
  const Json images = toJsonText(Json::array({Json{{"file_path", "https://files.test/b.jpg"}, {"sort_order", 2}},
                                              Json{{"file_path", "https://files.test/a.jpg"},
                                                   {"type", "Panoramic"},
                                                   {"caption", "Left side"},
                                                   {"sort_order", 1}}}));
  pull(pathologyRow(QStringLiteral("pc1"), QStringLiteral("2024-03-01T09:00:00.000Z"), images));
  const auto consult = runTask(cases_->getCase(QStringLiteral("pc1")));
  ASSERT_TRUE(consult);
  EXPECT_EQ(consult->imagePaths, QList<QString>({"https://files.test/a.jpg", "https://files.test/b.jpg"}));
  EXPECT_EQ(consult->images.at(1).type, "Other");  // no type given
  EXPECT_EQ(SyncDate::toIso(consult->createdAt), "2024-03-01T09:00:00.000Z");
  // The answer does not read: the sections stored beside it make the report.
  ASSERT_TRUE(consult->report);
  EXPECT_EQ(consult->report->impression, "Frictional keratosis");
  EXPECT_EQ(consult->report->differential, QList<QString>({"Leukoplakia", "Lichen planus"}));

  // An older copy is ignored; a newer one is taken whole.
  Json older = pathologyRow(QStringLiteral("pc1"), QStringLiteral("2024-02-01T09:00:00.000Z"));
  older["impression"] = "Stale";
  pull(older);
  EXPECT_EQ(stored("pc1")->impression, "Frictional keratosis");
  Json newer = pathologyRow(QStringLiteral("pc1"), QStringLiteral("2024-03-02T09:00:00.000Z"));
  newer.erase("findings");
  newer["result_text"] = "## Findings\nPlaque\n\n## Recommendations\nBiopsy";
  pull(newer);
  EXPECT_FALSE(stored("pc1")->findings);  // a missing column is null
  EXPECT_FALSE(stored("pc1")->imagesJson);
  EXPECT_EQ(runTask(cases_->getCase(QStringLiteral("pc1")))->report->recommendations, "Biopsy");

  // Without a readable creation time a row is skipped, never dated now.
  for (const Json& stamp : {Json(nullptr), Json("yesterday")}) {
    Json undated = pathologyRow(QStringLiteral("pc2"), QStringLiteral("2024-03-01T09:00:00.000Z"));
    undated["created_at"] = stamp;
    pull(undated);
    EXPECT_FALSE(stored("pc2"));
  }

  // Reads: live cases only, newest first.
  Json later = pathologyRow(QStringLiteral("pc3"), QStringLiteral("2024-04-01T09:00:00.000Z"));
  later["created_at"] = "2024-04-01T09:00:00.000Z";
  pull(later);
  Json gone = pathologyRow(QStringLiteral("pc4"), QStringLiteral("2024-04-01T09:00:00.000Z"));
  gone["deleted"] = true;
  pull(gone);
  QStringList ids;
  for (const PathologyCase& c : runTask(cases_->getCasesForPatient(QStringLiteral("patient-1")))) ids << c.id;
  EXPECT_EQ(ids, QStringList({"pc3", "pc1"}));
  EXPECT_EQ(runTask(cases_->getRecentCases()).size(), 2);
  EXPECT_FALSE(runTask(cases_->getCase(QStringLiteral("pc4"))));

  // A deletion notice removes the row.
  pull(Json{{"id", "pc3"}, {"__deleted", true}});
  EXPECT_FALSE(stored("pc3"));
}

TEST_F(PathologyStore, OnlyTheFolderOwnPicturesCountAsKept) {
  const QString folder = ConsultImageStore::folder();
  const QString kept = ConsultImageStore::keep("img", QStringLiteral("JPG"));
  EXPECT_TRUE(kept.endsWith(QStringLiteral(".jpg")));
  EXPECT_TRUE(QFile::exists(kept));
  EXPECT_TRUE(ConsultImageStore::keep("img", QString()).endsWith(QStringLiteral(".bin")));
  const QString name = QFileInfo(kept).fileName();
  QDir().mkpath(folder + QStringLiteral("/sub"));
  QFile::link(support_ + QStringLiteral("/documents"),
              folder + QStringLiteral("/0c0e6b2a-1111-4222-8333-444455556666.png"));
  const struct {
    QString path;
    bool kept;
  } cases[] = {
      {kept, true},
      {folder + QStringLiteral("/notes.png"), false},                  // not a name this device gives
      {folder + QStringLiteral("/sub/") + name, false},                // a subfolder
      {folder + QStringLiteral("/../consult_images/") + name, false},  // another spelling
      {folder + QStringLiteral("//") + name, false},
      {support_ + QStringLiteral("/documents/") + name, false},                       // another folder
      {folder + QStringLiteral("/0c0e6b2a-1111-4222-8333-444455556666.png"), false},  // a link
      {QStringLiteral("https://files.test/") + name, false},
      {name, false},  // relative
      {QString(), false},
  };
  for (const auto& c : cases) EXPECT_EQ(ConsultImageStore::isKeptImage(c.path), c.kept) << c.path.toStdString();
}

TEST_F(PathologyStore, ADeleteQueuesTheCaseAndRemovesOnlyItsKeptPictures) {
  const QString kept = ConsultImageStore::keep("img", QStringLiteral("png"));
  const QString stranger = writeFile(ConsultImageStore::folder() + QStringLiteral("/notes.png"));
  const QString document = writeFile(support_ + QStringLiteral("/documents/scan.png"));
  const QString climbing = ConsultImageStore::folder() + QStringLiteral("/../documents/scan.png");
  Json images = Json::array();
  int order = 0;
  for (const QString& p : {kept, stranger, document, climbing})
    images.push_back(Json{{"file_path", p}, {"type", "clinical"}, {"caption", nullptr}, {"sort_order", order++}});
  pull(pathologyRow(QStringLiteral("pc1"), QStringLiteral("2024-03-01T09:00:00.000Z"), toJsonText(images)));

  // Without the chart right the case and its pictures stay.
  signInAs(UserRole::receptionist);
  const auto refused = failureOf(cases_->deleteCase(QStringLiteral("pc1")));
  ASSERT_TRUE(refused);
  EXPECT_THROW(std::rethrow_exception(refused), AccessRefused);
  EXPECT_TRUE(QFile::exists(kept));
  EXPECT_EQ(outboxCount(), 0);

  signInAs(UserRole::dentist);
  runTask(cases_->deleteCase(QStringLiteral("pc1")));
  EXPECT_TRUE(stored("pc1")->deleted);
  EXPECT_EQ(stored("pc1")->impression, "Frictional keratosis");  // nothing else changes
  const auto sent = queued(QStringLiteral("pathology_cases"));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent.at(0).size(), 16u);
  EXPECT_TRUE(sent.at(0)["deleted"].get<bool>());
  EXPECT_FALSE(QFile::exists(kept));
  for (const QString& p : {stranger, document}) EXPECT_TRUE(QFile::exists(p)) << p.toStdString();
  // Deleted already, or unknown: nothing more is queued.
  runTask(cases_->deleteCase(QStringLiteral("pc1")));
  runTask(cases_->deleteCase(QStringLiteral("missing")));
  EXPECT_EQ(queued(QStringLiteral("pathology_cases")).size(), 1u);
}

// A device with the pathology store.
class PathologyDevice : public SyncedDevice {
 public:
  PathologyDevice(const QString& storePath, BackendStandIn& standIn, const BackendStandIn::Account& member,
                  UserRole role)
      : SyncedDevice(storePath, standIn, member, role) {
    session.isProvider = true;
    session.capabilities.insert(QStringLiteral("clinicalChartWrite"), true);
    session.bumpRevision();
    cases = std::make_unique<OfflinePathologyRepository>(*db, *engine, session, *permissions);
  }
  ~PathologyDevice() override {
    stop();
    cases.reset();
  }
  std::unique_ptr<OfflinePathologyRepository> cases;
};

class PathologyTwoDevicesTest : public SyncedDeviceFixture<PathologyDevice> {};

TEST_F(PathologyTwoDevicesTest, ACaseTravelsToTheOtherDeviceAndItsDeletionComesBack) {
  const auto dentist = standIn_->addMember(owner_.clinicId, QStringLiteral("dentist@clinic.test"),
                                           QStringLiteral("dentist-pass-1"), QStringLiteral("dentist"));
  auto other = newDevice(QStringLiteral("dentist"), dentist, UserRole::dentist);
  const DateTime at = SyncClock::now().truncatedToSeconds();
  PathologyCaseRow row{.id = QStringLiteral("pc1"),
                       .patientId = QStringLiteral("patient-1"),
                       .clinicalNote = QStringLiteral("Swelling"),
                       .reasonForStudy = std::nullopt,
                       .patientAge = std::nullopt,
                       .patientSex = std::nullopt,
                       .resultText = std::nullopt,
                       .findings = std::nullopt,
                       .impression = QStringLiteral("Periapical abscess"),
                       .differentialJson = std::nullopt,
                       .recommendations = std::nullopt,
                       .imagesJson = std::nullopt,
                       .clinicId = owner_.clinicId,
                       .createdAt = at,
                       .updatedAt = at,
                       .deleted = false};
  runTask(device_->engine->enqueueUpsert(QStringLiteral("pathology_cases"), row.id, row.toWire(),
                                         [row](Connection& c) { c.insert(row); }));
  device_->sync();
  other->sync();
  const auto there = runTask(other->cases->getCasesForPatient(QStringLiteral("patient-1")));
  ASSERT_EQ(there.size(), 1);
  EXPECT_EQ(there.at(0).clinicalNote, "Swelling");
  EXPECT_EQ(there.at(0).report->impression, "Periapical abscess");
  EXPECT_EQ(there.at(0).createdAt, at);

  runTask(other->cases->deleteCase(QStringLiteral("pc1")));
  other->sync();
  device_->sync();
  EXPECT_FALSE(runTask(device_->cases->getCase(QStringLiteral("pc1"))));
  EXPECT_EQ(device_->outboxCount(), 0);
}

}  // namespace
}  // namespace qiv::test
