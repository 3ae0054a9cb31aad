// Pathology and etiology consults on the real encrypted store: pulled rows (a
// row without its creation time skipped, an older one ignored, the stored
// sections read when the answer does not), the deletion with its queued
// change and the removal of the case's kept pictures, the guard on picture
// paths, and a round trip between two devices through the local backend.

#include "support/chart_store_fixture.h"
#include "support/store_work_back.h"
#include "support/synced_device.h"

#include "core/utils/app_support_dir.h"
#include "core/utils/sync_date.h"
#include "data/consults/consult_image_store.h"
#include "data/consults/offline_etiology_repository.h"
#include "data/consults/offline_pathology_repository.h"
#include "data/local/tables/etiology_cases_table.h"
#include "data/local/tables/pathology_cases_table.h"
#include "data/sync/sync_clock.h"
#include "domain/access/access_refused.h"
#include "domain/consults/pathology_image_info.h"
#include "domain/entities/entity_json.h"
#include "support/store_unit.h"

#include <QDir>
#include <QFile>

namespace qiv::test {
namespace {

// Drives the pathology and etiology repositories against a real store by pulling JSON rows,
// running repository calls to completion, then comparing the returned case with the stored row,
// the outbox and the picture files on disk. The row builders give a complete row per table, and a
// test changes a copy of it before the pull. Both store fixtures point the support folder at a
// temporary directory, because picture paths are judged and removed relative to it. Tests that
// delete sign in first as a role without the right and then as a dentist. The two-device tests
// hand a case from one store to another, so the order of their sync calls matters.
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

// Unlike the pathology builder, the answer here carries readable headings, so the report comes
// from result_text. Allergies are an explicit null, while tests erase a key to cover a column that
// is absent altogether.
Json etiologyRow(const QString& id, const QString& updatedAt, const Json& images = nullptr) {
  return Json{{"id", id},
              {"patient_id", "patient-1"},
              {"presenting_complaint", "Pain on biting, lower left"},
              {"history_json", R"({"onset":"2 weeks","duration":null,"severity":"7","character":"sharp"})"},
              {"medical_history", "Type 2 diabetes"},
              {"medications", "Metformin"},
              {"allergies", nullptr},
              {"result_text", "## Most likely cause\nCracked tooth 36\n\n## Next steps\n1. Bite test\n2. Crown"},
              {"images_json", images},
              {"clinic_id", "clinic-1"},
              {"created_at", "2024-03-01T09:00:00.000Z"},
              {"updated_at", updatedAt},
              {"deleted", false}};
}

// Creates the parent folder first, since QFile::open does not make directories. The check is an
// EXPECT because an ASSERT cannot be used in a function that returns a value. The bytes are
// flushed when f is destroyed on return, so the file is complete for the caller.
QString writeFile(const QString& path) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("img");
  return path;
}

// Holds both repositories on one store, so a test can delete or list one kind of case and check
// that the other is untouched.
class PathologyStore : public ChartStoreFixture {
 protected:
  void SetUp() override {
    ChartStoreFixture::SetUp();
    support_ = dir_.filePath(QStringLiteral("support"));
    QDir().mkpath(support_);
    // The resolver captures its own copy of the path, so it does not depend on the fixture's
    // lifetime. It has to be set before a test asks for the picture folder or keeps a picture.
    AppSupportDir::setResolver([path = support_] { return path; });
    // The repositories are built from what the base SetUp created, so they cannot be made before
    // it has run.
    cases_ = std::make_unique<OfflinePathologyRepository>(*db_, *engine_, session_, *permissions_);
    etiology_ = std::make_unique<OfflineEtiologyRepository>(*db_, *engine_, session_, *permissions_);
  }
  // The store is closed while the repositories still exist, and they are released before the base
  // fixture takes down what they were built from.
  void TearDown() override {
    closeStore();
    cases_.reset();
    etiology_.reset();
    ChartStoreFixture::TearDown();
  }
  // Reads the table directly instead of going through the repository. That shows a row flagged as
  // deleted, which getCase hides, and gives an empty optional when no row exists at all.
  std::optional<PathologyCaseRow> stored(const QString& id) {
    return onStore(
        *db_, [id](Connection& c) { return c.selectOne<PathologyCasesTable>(QStringLiteral("WHERE id = ?"), {id}); });
  }
  std::optional<EtiologyCaseRow> storedEtiology(const QString& id) {
    return onStore(
        *db_, [id](Connection& c) { return c.selectOne<EtiologyCasesTable>(QStringLiteral("WHERE id = ?"), {id}); });
  }
  void pull(const Json& row) { pullRow(QStringLiteral("pathology_cases"), row); }

  QString support_;
  std::unique_ptr<OfflinePathologyRepository> cases_;
  std::unique_ptr<OfflineEtiologyRepository> etiology_;
};

// Inherits the pathology fixture so that both repositories are at hand, and changes only the table
// that pulled rows go to.
class EtiologyStore : public PathologyStore {
 protected:
  // This hides the base pull rather than overriding it, as neither is virtual. Tests of this
  // fixture reach etiology_cases, but a call made through PathologyStore would still go to
  // pathology_cases.
  void pull(const Json& row) { pullRow(QStringLiteral("etiology_cases"), row); }
};

TEST_F(PathologyStore, PulledCases) {
  // images_json is a text column, so the array is turned into JSON text rather than nested. The
  // picture with sort_order 2 is listed first on purpose: getting a.jpg before b.jpg shows that
  // the order comes from sort_order and not from the array.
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
  // The differential is stored as JSON text and must come back as a list in its written order.
  EXPECT_EQ(consult->report->differential, QList<QString>({"Leukoplakia", "Lichen planus"}));

  // An older copy is ignored; a newer one is taken whole.
  Json older = pathologyRow(QStringLiteral("pc1"), QStringLiteral("2024-02-01T09:00:00.000Z"));
  // The changed impression makes a wrongly accepted copy visible. Its stamp of 1 February is
  // before the stored 1 March, so the row must stay as it was.
  older["impression"] = "Stale";
  pull(older);
  EXPECT_EQ(stored("pc1")->impression, "Frictional keratosis");
  Json newer = pathologyRow(QStringLiteral("pc1"), QStringLiteral("2024-03-02T09:00:00.000Z"));
  // The key is removed rather than set to null. The builder's default also leaves images_json
  // null, so taking the row whole must clear both the findings and the two pictures stored
  // earlier.
  newer.erase("findings");
  newer["result_text"] = "## Findings\nPlaque\n\n## Recommendations\nBiopsy";
  pull(newer);
  EXPECT_FALSE(stored("pc1")->findings);  // a missing column is null
  EXPECT_FALSE(stored("pc1")->imagesJson);
  // The answer now has readable headings, so its text wins over the column: the row still stores
  // "Review in two weeks", yet the report says "Biopsy".
  EXPECT_EQ(runTask(cases_->getCase(QStringLiteral("pc1")))->report->recommendations, "Biopsy");

  // Without a readable creation time a row is skipped, never dated now.
  for (const Json& stamp : {Json(nullptr), Json("yesterday")}) {
    // The id pc2 has not been pulled before, so an empty lookup can only mean that the row was
    // skipped. One pass has no time at all, the other a text that is not a date.
    Json undated = pathologyRow(QStringLiteral("pc2"), QStringLiteral("2024-03-01T09:00:00.000Z"));
    undated["created_at"] = stamp;
    pull(undated);
    EXPECT_FALSE(stored("pc2"));
  }

  // Reads: live cases only, newest first.
  Json later = pathologyRow(QStringLiteral("pc3"), QStringLiteral("2024-04-01T09:00:00.000Z"));
  // The builder fixes creation at 1 March. Moving it to 1 April as well puts pc3 ahead of pc1 on
  // both stamps.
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
  // The notice carries only an id and the marker, and the row disappears from the table. A row
  // pulled with deleted set to true, or deleted through the repository, is instead flagged.
  EXPECT_FALSE(stored("pc3"));
}

// The refused paths mostly stay close to an accepted one, so that a looser check, such as
// comparing the start of the path or only the file name, would fail at least one entry.
TEST_F(PathologyStore, OnlyTheFolderOwnPicturesCountAsKept) {
  const QString folder = ConsultImageStore::folder();
  // The extension is given in capitals and must come back in lower case. An empty one falls back
  // to .bin, so a kept file still has an extension.
  const QString kept = ConsultImageStore::keep("img", QStringLiteral("JPG"));
  EXPECT_TRUE(kept.endsWith(QStringLiteral(".jpg")));
  EXPECT_TRUE(QFile::exists(kept));
  EXPECT_TRUE(ConsultImageStore::keep("img", QString()).endsWith(QStringLiteral(".bin")));
  // Reusing a name the store really gave means that the entries built from it can be refused only
  // for where they point or how they are spelled.
  const QString name = QFileInfo(kept).fileName();
  QDir().mkpath(folder + QStringLiteral("/sub"));
  QFile::link(support_ + QStringLiteral("/documents"),
              folder + QStringLiteral("/0c0e6b2a-1111-4222-8333-444455556666.png"));
  // The bool is the expected answer. In the first entry, kept is the local path, not this member.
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
  for (const auto& c : cases)
    EXPECT_EQ(PathologyImageInfo::isLocalConsultImage(c.path), c.kept) << c.path.toStdString();
}

// One case names four pictures: a kept one, a file in the same folder under a name the store did
// not give, a document outside it, and a path that climbs out to that document. Only the first may
// be removed.
TEST_F(PathologyStore, ADeleteQueuesTheCaseAndRemovesOnlyItsKeptPictures) {
  const QString kept = ConsultImageStore::keep("img", QStringLiteral("png"));
  const QString stranger = writeFile(ConsultImageStore::folder() + QStringLiteral("/notes.png"));
  const QString document = writeFile(support_ + QStringLiteral("/documents/scan.png"));
  // This path begins with the picture folder, so a plain prefix test would accept it, and deleting
  // it would remove the document.
  const QString climbing = ConsultImageStore::folder() + QStringLiteral("/../documents/scan.png");
  Json images = Json::array();
  int order = 0;
  for (const QString& p : {kept, stranger, document, climbing})
    images.push_back(Json{{"file_path", p}, {"type", "clinical"}, {"caption", nullptr}, {"sort_order", order++}});
  pull(pathologyRow(QStringLiteral("pc1"), QStringLiteral("2024-03-01T09:00:00.000Z"), toJsonText(images)));

  // Without the chart right the case and its pictures stay.
  signInAs(UserRole::receptionist);
  // failureOf hands back the exception instead of letting it end the test, and rethrowing it
  // checks its type. The case must be refused for lack of access, not fail for some other reason.
  const auto refused = failureOf(cases_->deleteCase(QStringLiteral("pc1")));
  ASSERT_TRUE(refused);
  EXPECT_THROW(std::rethrow_exception(refused), AccessRefused);
  EXPECT_TRUE(QFile::exists(kept));
  // Zero also shows that the pull before it queued nothing: only local changes go to the outbox.
  EXPECT_EQ(outboxCount(), 0);

  signInAs(UserRole::dentist);
  runTask(cases_->deleteCase(QStringLiteral("pc1")));
  // The row remains, flagged as deleted, so the removal can still be sent to other devices.
  EXPECT_TRUE(stored("pc1")->deleted);
  EXPECT_EQ(stored("pc1")->impression, "Frictional keratosis");  // nothing else changes
  const auto sent = queued(QStringLiteral("pathology_cases"));
  ASSERT_EQ(sent.size(), 1u);
  // The whole row, naming the removal alone over the case as it was held.
  EXPECT_EQ(sent.at(0).size(), 18u);
  // The pulled row has 16 keys and the queued one 18, changed_columns being one of the additions.
  // A new column in the table changes the expected size too.
  EXPECT_EQ(sent.at(0)["changed_columns"], Json::array({"deleted"}));
  EXPECT_TRUE(sent.at(0)["deleted"].get<bool>());
  // The queued stamp must equal the stored one and differ from the pulled one. Since copies with
  // an older stamp are ignored, a deletion that kept the old time could not be told from the copy
  // it replaces.
  EXPECT_EQ(sent.at(0)["updated_at"], SyncDate::toIso(stored("pc1")->updatedAt).toStdString());
  EXPECT_NE(stored("pc1")->updatedAt, SyncDate::parse(Json("2024-03-01T09:00:00.000Z")));
  EXPECT_TRUE(runTask(cases_->getCasesForPatient(QStringLiteral("patient-1"))).isEmpty());
  EXPECT_TRUE(runTask(cases_->getCasesForPatient(QStringLiteral("nobody"))).isEmpty());
  // Checked without waiting, so deleteCase has to finish removing the picture before its task
  // completes. A removal caused by a pull is waited for instead.
  EXPECT_FALSE(QFile::exists(kept));
  for (const QString& p : {stranger, document}) EXPECT_TRUE(QFile::exists(p)) << p.toStdString();
  // Deleted already, or unknown: nothing more is queued.
  runTask(cases_->deleteCase(QStringLiteral("pc1")));
  runTask(cases_->deleteCase(QStringLiteral("missing")));
  EXPECT_EQ(queued(QStringLiteral("pathology_cases")).size(), 1u);
}

TEST_F(EtiologyStore, PulledCases) {
  pull(etiologyRow(QStringLiteral("ec1"), QStringLiteral("2024-03-01T09:00:00.000Z")));
  const auto consult = runTask(etiology_->getCase(QStringLiteral("ec1")));
  ASSERT_TRUE(consult);
  EXPECT_EQ(consult->presentingComplaint, "Pain on biting, lower left");
  EXPECT_EQ(consult->medications, "Metformin");
  EXPECT_FALSE(consult->allergies);
  ASSERT_TRUE(consult->report);
  EXPECT_EQ(consult->report->likelyCause, "Cracked tooth 36");
  // The numbered lines "1. Bite test" and "2. Crown" become two list items without their numbers.
  EXPECT_EQ(consult->report->nextSteps, QList<QString>({"Bite test", "Crown"}));

  // An older copy is ignored; a newer one is taken whole, missing texts null
  // (the complaint empty) and an answer without sections giving no report.
  Json older = etiologyRow(QStringLiteral("ec1"), QStringLiteral("2024-02-01T09:00:00.000Z"));
  older["medications"] = "Stale";
  pull(older);
  EXPECT_EQ(storedEtiology("ec1")->medications, "Metformin");
  Json newer = etiologyRow(QStringLiteral("ec1"), QStringLiteral("2024-03-02T09:00:00.000Z"));
  newer.erase("presenting_complaint");
  newer.erase("medications");
  newer["result_text"] = "Most likely a crack.";
  pull(newer);
  EXPECT_EQ(storedEtiology("ec1")->presentingComplaint, "");
  EXPECT_FALSE(storedEtiology("ec1")->medications);
  const auto plain = runTask(etiology_->getCase(QStringLiteral("ec1")));
  // The text of the answer is kept even when no report can be made from it, so the case can still
  // show what was said.
  EXPECT_EQ(plain->resultText, "Most likely a crack.");
  EXPECT_FALSE(plain->report);

  // Without a readable creation time a row is skipped, never dated now.
  Json undated = etiologyRow(QStringLiteral("ec2"), QStringLiteral("2024-03-01T09:00:00.000Z"));
  // Here the key is absent, where the pathology test uses a null and an unreadable text. All three
  // must lead to a skipped row.
  undated.erase("created_at");
  pull(undated);
  EXPECT_FALSE(storedEtiology("ec2"));

  Json later = etiologyRow(QStringLiteral("ec3"), QStringLiteral("2024-04-01T09:00:00.000Z"));
  later["created_at"] = "2024-04-01T09:00:00.000Z";
  pull(later);
  QStringList ids;
  for (const EtiologyCase& c : runTask(etiology_->getCasesForPatient(QStringLiteral("patient-1")))) ids << c.id;
  EXPECT_EQ(ids, QStringList({"ec3", "ec1"}));
  // The two kinds keep to their own tables.
  EXPECT_TRUE(runTask(cases_->getRecentCases()).isEmpty());
  // The two are ec3 and ec1: ec2 was never stored. The same store gives no pathology cases, so
  // neither list reads the other's table.
  EXPECT_EQ(runTask(etiology_->getRecentCases()).size(), 2);
  pull(Json{{"id", "ec3"}, {"__deleted", true}});
  EXPECT_FALSE(storedEtiology("ec3"));
}

// These pictures leave out caption and sort_order, and one is a web address, so the removal has to
// cope with sparse entries and with paths that are not local files.
TEST_F(EtiologyStore, ADeleteQueuesTheCaseAndRemovesItsKeptPictures) {
  const QString kept = ConsultImageStore::keep("img", QStringLiteral("jpg"));
  const QString document = writeFile(support_ + QStringLiteral("/documents/scan.png"));
  Json images = Json::array({Json{{"file_path", kept}, {"type", "radiographic"}},
                             Json{{"file_path", document}, {"type", "clinical"}},
                             Json{{"file_path", "https://files.test/c.jpg"}, {"type", "clinical"}}});
  pull(etiologyRow(QStringLiteral("ec1"), QStringLiteral("2024-03-01T09:00:00.000Z"), toJsonText(images)));
  signInAs(UserRole::receptionist);
  EXPECT_TRUE(failureOf(etiology_->deleteCase(QStringLiteral("ec1"))));
  EXPECT_TRUE(QFile::exists(kept));

  signInAs(UserRole::dentist);
  runTask(etiology_->deleteCase(QStringLiteral("ec1")));
  EXPECT_TRUE(storedEtiology("ec1")->deleted);
  const auto sent = queued(QStringLiteral("etiology_cases"));
  ASSERT_EQ(sent.size(), 1u);
  // The etiology row has 13 keys, and the queued one again has two more. The complaint travels
  // unchanged although only deleted is named as changed.
  EXPECT_EQ(sent.at(0).size(), 15u);
  EXPECT_EQ(sent.at(0)["changed_columns"], Json::array({"deleted"}));
  EXPECT_EQ(sent.at(0)["presenting_complaint"], "Pain on biting, lower left");
  EXPECT_TRUE(sent.at(0)["deleted"].get<bool>());
  EXPECT_FALSE(QFile::exists(kept));
  EXPECT_TRUE(QFile::exists(document));
  EXPECT_TRUE(queued(QStringLiteral("pathology_cases")).empty());
}

// Covers three outcomes of a pull: a notice that drops the row, a newer row flagged as deleted,
// and an older one that is ignored. Only the first two may cost a case its pictures.
TEST_F(EtiologyStore, ACaseAPullTakesAwayLosesItsKeptPicturesOnceTheChangeIsStored) {
  const QString kept = ConsultImageStore::keep("img", QStringLiteral("jpg"));
  const QString soft = ConsultImageStore::keep("img", QStringLiteral("jpg"));
  const QString stays = ConsultImageStore::keep("img", QStringLiteral("jpg"));
  const auto imagesOf = [](const QString& path) {
    return toJsonText(Json::array({Json{{"file_path", path}, {"type", "clinical"}}}));
  };
  pull(etiologyRow(QStringLiteral("ec1"), QStringLiteral("2024-03-01T09:00:00.000Z"), imagesOf(kept)));
  pull(etiologyRow(QStringLiteral("ec2"), QStringLiteral("2024-03-01T09:00:00.000Z"), imagesOf(soft)));
  pull(etiologyRow(QStringLiteral("ec3"), QStringLiteral("2024-03-01T09:00:00.000Z"), imagesOf(stays)));
  // A deletion notice, and a deletion made elsewhere whose row names other pictures.
  pull(Json{{"id", "ec1"}, {"__deleted", true}});
  // The incoming row names only a web picture, so the file to remove has to be taken from the row
  // held before the change. Reading the new row alone would leave the kept file behind.
  Json deleted = etiologyRow(QStringLiteral("ec2"), QStringLiteral("2024-03-02T09:00:00.000Z"),
                             toJsonText(Json::array({Json{{"file_path", "https://files.test/e.jpg"}}})));
  deleted["deleted"] = true;
  pull(deleted);
  // An older deletion that the store does not take leaves the pictures.
  Json stale = etiologyRow(QStringLiteral("ec3"), QStringLiteral("2024-02-01T09:00:00.000Z"), imagesOf(stays));
  stale["deleted"] = true;
  pull(stale);
  // The removal follows the pull in the background, so its effect is polled for.
  EXPECT_TRUE(waitUntil([&] { return !QFile::exists(kept) && !QFile::exists(soft); }));
  // Waiting for the store's remaining work comes before the check on the third picture. Otherwise
  // that check could pass merely because a wrong removal had not run yet.
  ASSERT_TRUE(waitForStoreWorkBack(*db_));
  EXPECT_TRUE(QFile::exists(stays));
  EXPECT_FALSE(storedEtiology("ec3")->deleted);
}

// A device with both consult stores.
class PathologyDevice : public SyncedDevice {
 public:
  PathologyDevice(const QString& storePath, BackendStandIn& standIn, const BackendStandIn::Account& member,
                  UserRole role)
      : SyncedDevice(storePath, standIn, member, role) {
    // The provider flag and the chart capability are set whatever role is passed in, and the
    // repositories are built only after the session is complete.
    session.isProvider = true;
    session.capabilities.insert(QStringLiteral("clinicalChartWrite"), true);
    session.bumpRevision();
    cases = std::make_unique<OfflinePathologyRepository>(*db, *engine, session, *permissions);
    etiology = std::make_unique<OfflineEtiologyRepository>(*db, *engine, session, *permissions);
  }
  // This body runs before the base destructor, so the database and the engine still exist while
  // the device is stopped and the repositories are released.
  ~PathologyDevice() override {
    stop();
    cases.reset();
    etiology.reset();
  }
  std::unique_ptr<OfflinePathologyRepository> cases;
  std::unique_ptr<OfflineEtiologyRepository> etiology;
};

// Typing the fixture on PathologyDevice makes the repositories reachable on both device_ and the
// result of newDevice.
class PathologyTwoDevicesTest : public SyncedDeviceFixture<PathologyDevice> {};

TEST_F(PathologyTwoDevicesTest, ACaseTravelsToTheOtherDeviceAndItsDeletionComesBack) {
  const auto dentist = standIn_->addMember(owner_.clinicId, QStringLiteral("dentist@clinic.test"),
                                           QStringLiteral("dentist-pass-1"), QStringLiteral("dentist"));
  auto other = newDevice(QStringLiteral("dentist"), dentist, UserRole::dentist);
  // Whole seconds survive the trip through ISO text, which carries milliseconds, so createdAt can
  // be compared for exact equality on the other device.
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
  // One call receives both the wire form to send and the callback that inserts the row locally.
  // The callback holds its own copy of the row.
  runTask(device_->engine->enqueueUpsert(QStringLiteral("pathology_cases"), row.id, row.toWire(),
                                         [row](Connection& c) { c.insert(row); }));
  // The writer syncs first to send the case, and the other device then fetches it. Swapped, the
  // second device would find nothing to list.
  device_->sync();
  other->sync();
  const auto there = runTask(other->cases->getCasesForPatient(QStringLiteral("patient-1")));
  ASSERT_EQ(there.size(), 1);
  EXPECT_EQ(there.at(0).clinicalNote, "Swelling");
  // There is no answer text in this row, so the impression column alone is enough to make a
  // report.
  EXPECT_EQ(there.at(0).report->impression, "Periapical abscess");
  EXPECT_EQ(there.at(0).createdAt, at);

  // This device still keeps a picture of the case.
  AppSupportDir::setResolver([path = dir_.filePath(QStringLiteral("owner-support"))] { return path; });
  const QString kept = ConsultImageStore::keep("img", QStringLiteral("jpg"));
  // Written straight into the table, so nothing is queued and updated_at stays as it was. The
  // other device never learns of the picture, and only this device's own row can lead to its
  // removal.
  device_->exec(QStringLiteral("UPDATE pathology_cases SET images_json = ? WHERE id = 'pc1'"),
                {toJsonText(Json::array({Json{{"file_path", kept}, {"type", "radiographic"}}}))});

  runTask(other->cases->deleteCase(QStringLiteral("pc1")));
  other->sync();
  device_->sync();
  EXPECT_FALSE(runTask(device_->cases->getCase(QStringLiteral("pc1"))));
  // The deletion arrived by pull, so the file goes some time after sync and has to be waited for.
  EXPECT_TRUE(waitUntil([&] { return !QFile::exists(kept); }));
  // A deletion that came from the backend must not be queued again, or the devices would keep
  // sending it to each other.
  EXPECT_EQ(device_->outboxCount(), 0);
}

TEST_F(PathologyTwoDevicesTest, AnEtiologyCaseTravelsToTheOtherDeviceAndItsDeletionComesBack) {
  const auto dentist = standIn_->addMember(owner_.clinicId, QStringLiteral("dentist@clinic.test"),
                                           QStringLiteral("dentist-pass-1"), QStringLiteral("dentist"));
  auto other = newDevice(QStringLiteral("dentist"), dentist, UserRole::dentist);
  const DateTime at = SyncClock::now().truncatedToSeconds();
  EtiologyCaseRow row{
      .id = QStringLiteral("ec1"),
      .patientId = QStringLiteral("patient-1"),
      .presentingComplaint = QStringLiteral("Sensitivity to cold"),
      .historyJson = QStringLiteral(R"({"onset":"a month","duration":null,"severity":null,"character":null})"),
      .medicalHistory = std::nullopt,
      .medications = std::nullopt,
      .allergies = QStringLiteral("Penicillin"),
      .resultText = QStringLiteral("## Most likely cause\nDentine hypersensitivity"),
      .imagesJson = std::nullopt,
      .clinicId = owner_.clinicId,
      .createdAt = at,
      .updatedAt = at,
      .deleted = false};
  runTask(device_->engine->enqueueUpsert(QStringLiteral("etiology_cases"), row.id, row.toWire(),
                                         [row](Connection& c) { c.insert(row); }));
  device_->sync();
  other->sync();
  const auto there = runTask(other->etiology->getCasesForPatient(QStringLiteral("patient-1")));
  ASSERT_EQ(there.size(), 1);
  EXPECT_EQ(there.at(0).allergies, "Penicillin");
  // The history is compared as text, so its keys, their order and the explicit nulls must all
  // arrive unchanged.
  EXPECT_EQ(there.at(0).historyJson, row.historyJson);
  // The answer has the cause heading but no next steps, and one recognised section is enough for a
  // report.
  EXPECT_EQ(there.at(0).report->likelyCause, "Dentine hypersensitivity");
  EXPECT_EQ(there.at(0).createdAt, at);

  // Deleted on the device that received the case, not the one that wrote it, so the change has to
  // travel back: other sends it, then device_ fetches it and hides its own copy.
  runTask(other->etiology->deleteCase(QStringLiteral("ec1")));
  other->sync();
  device_->sync();
  EXPECT_FALSE(runTask(device_->etiology->getCase(QStringLiteral("ec1"))));
  EXPECT_EQ(device_->outboxCount(), 0);
}

}  // namespace
}  // namespace qiv::test
