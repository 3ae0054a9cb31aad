// Consult submissions through the local backend: the clinic's model behind
// its AI proxy (a fake model service of the test's own), the clinic's
// storage, and the device's encrypted store. Two pathology passes merged,
// an unreadable first pass answered by the second, a refusal that stops at
// the first pass, pictures kept on the device when storage fails and sent by
// the later pass, the path guard of that pass, and the etiology case's one
// pass with its history and no pictures; a deleted case's uploaded pictures
// leave storage, through the device's queue when the backend is away.

#include "support/model/fake_model_service.h"
#include "support/synced_device.h"

#include "core/utils/app_logger.h"
#include "core/utils/app_support_dir.h"
#include "core/utils/json.h"
#include "data/ai/ai_proxy_client.h"
#include "data/ai/zuvu_ai_datasource.h"
#include "data/consults/consult_image_store.h"
#include "data/consults/offline_etiology_repository.h"
#include "data/consults/offline_pathology_repository.h"
#include "data/imaging/r2_storage_datasource.h"
#include "data/imaging/storage_removals.h"
#include "data/local/tables/etiology_cases_table.h"
#include "data/local/tables/pathology_cases_table.h"
#include "data/local/tables/storage_removals_table.h"
#include "data/sync/sync_clock.h"
#include "data/sync/sync_timers.h"
#include "domain/access/access_refused.h"
#include "domain/ai/ai_consult.h"
#include "domain/ai/ai_error.h"
#include "domain/consults/pathology_image_info.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QRegularExpression>
#include <QUuid>

namespace qiv::test {
namespace {

const Json kConsult = {{"findings", "a white plaque, buccal mucosa"},
                       {"diagnosis", "frictional keratosis"},
                       {"confidence", "likely"},
                       {"differential", Json::array({"leukoplakia"})},
                       {"redFlags", Json::array()},
                       {"recommendations", Json::array({"review in two weeks"})}};

// A device whose consult stores ask the clinic's model and use its storage.
class ConsultDevice : public SyncedDevice {
 public:
  ConsultDevice(const QString& storePath, BackendStandIn& standIn, const BackendStandIn::Account& member, UserRole role)
      : SyncedDevice(storePath, standIn, member, role),
        proxy(aiProxyFunctionCall(client->functions(), AiProxyClient::kTimeout), std::make_shared<QtSyncTimers>()),
        ai(proxy, [] { return false; }),
        storage(*client) {
    session.isProvider = true;
    session.capabilities.insert(QStringLiteral("clinicalChartWrite"), true);
    session.bumpRevision();
    pathology = std::make_unique<OfflinePathologyRepository>(*db, *engine, session, *permissions, &ai, &storage);
    etiology = std::make_unique<OfflineEtiologyRepository>(*db, *engine, session, *permissions, &ai, &storage);
  }
  ~ConsultDevice() override {
    stop();
    pathology.reset();
    etiology.reset();
  }
  AiProxyClient proxy;
  ZuvuAiDatasource ai;
  R2StorageDatasource storage;
  std::unique_ptr<OfflinePathologyRepository> pathology;
  std::unique_ptr<OfflineEtiologyRepository> etiology;
};

class ConsultSubmission : public SyncedDeviceFixture<ConsultDevice> {
 protected:
  void SetUp() override {
    SyncedDeviceFixture::SetUp();
    support_ = dir_.filePath(QStringLiteral("support"));
    QDir().mkpath(support_);
    AppSupportDir::setResolver([path = support_] { return path; });
    ASSERT_TRUE(model_.start());
    standIn_->setModelService(model_.config());
  }
  QString picture(const QString& name, int width) {
    QImage image(width, width / 2, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QString path = dir_.filePath(name);
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
  }
  std::optional<PathologyCaseRow> pathologyRow(const QString& id) {
    return device_->run(
        [id](Connection& c) { return c.selectOne<PathologyCasesTable>(QStringLiteral("WHERE id = ?"), {id}); });
  }
  std::optional<EtiologyCaseRow> etiologyRow(const QString& id) {
    return device_->run(
        [id](Connection& c) { return c.selectOne<EtiologyCasesTable>(QStringLiteral("WHERE id = ?"), {id}); });
  }
  QString failureText(const std::exception_ptr& error) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      return errorText(e);
    }
    return {};
  }
  std::vector<StorageRemovalRow> removals() {
    return device_->run(
        [](Connection& c) { return c.selectRows<StorageRemovalsTable>(QStringLiteral("ORDER BY url")); });
  }
  int removeDue() {
    return runTask(StorageRemovals::removeDue(*device_->db, device_->storage, QStringLiteral("test")));
  }
  void failStorage() {
    standIn_->addFault(StandInFault{.path = QStringLiteral("/functions/v1/generate-r2-upload-url"), .times = -1});
  }

  QString support_;
  FakeModelService model_;
};

TEST_F(ConsultSubmission, TwoPassesAreMergedAndThePicturesGoToTheClinicsStorage) {
  PathologyCaseInput input;
  input.patientId = QStringLiteral("patient-1");
  input.imagePaths = {picture(QStringLiteral("a.png"), 2400), dir_.filePath(QStringLiteral("missing.png")),
                      picture(QStringLiteral("c.png"), 300)};
  input.clinicalNote = QStringLiteral("White patch, left cheek");
  input.reasonForStudy = QStringLiteral("Mucosal lesion");
  input.medications = QStringLiteral("Metformin");  // sent only
  model_.push(FakeModelReply::fenced(kConsult));
  // The second pass names the same entity less surely, with more to rule out
  // and a referral.
  Json second = kConsult;
  second["diagnosis"] = "Frictional keratosis";
  second["confidence"] = "possible";
  second["findings"] = "a plaque";
  second["differential"] = Json::array({"leukoplakia", "lichen planus"});
  second["recommendations"] = Json::array({"stop cheek biting"});
  second["refer"] = true;
  model_.push(FakeModelReply::json(second));
  const QString marker = QStringLiteral("consult starts ") + QUuid::createUuid().toString();
  AppLogger::info(QStringLiteral("test"), marker);
  const PathologyCase consult = runTask(device_->pathology->submitCase(input));

  ASSERT_EQ(model_.requests().size(), 2);
  // The two passes are one user action, each in its pass.
  {
    const QStringList lines = AppLogger::recentLines();
    qsizetype from = -1;
    for (qsizetype i = 0; i < lines.size(); ++i)
      if (lines[i].contains(marker)) from = i;
    static const QRegularExpression passLine(QStringLiteral("consult pass (\\d) of (act_[0-9a-z]+_[0-9a-z]+)"));
    QMap<int, QString> actionOfPass;
    for (qsizetype i = from + 1; i < lines.size(); ++i)
      if (const QRegularExpressionMatch m = passLine.match(lines[i]); m.hasMatch())
        actionOfPass.insert(m.captured(1).toInt(), m.captured(2));
    ASSERT_EQ(actionOfPass.keys(), (QList<int>{0, 1}));
    EXPECT_EQ(actionOfPass[0], actionOfPass[1]);
  }
  for (const FakeModelRequest& request : model_.requests()) {
    EXPECT_EQ(request.imageTypes(), QStringList({"image/jpeg", "image/jpeg"}));  // shrunk and re-encoded
    EXPECT_TRUE(request.prompt().contains(QStringLiteral("Radiographic")));
    EXPECT_TRUE(request.prompt().contains(QStringLiteral("Metformin")));
  }
  // Both passes read: the stored answer is their consensus, the first pass's
  // diagnosis and findings at the lower confidence, the lists united.
  const std::optional<AiConsultData> merged = tryParseCompleteAiConsult(consult.resultText.value_or(QString()));
  ASSERT_TRUE(merged) << consult.resultText.value_or(QString()).toStdString();
  EXPECT_EQ(merged->diagnosis, QStringLiteral("frictional keratosis"));
  EXPECT_EQ(merged->confidence, QStringLiteral("possible"));
  EXPECT_EQ(merged->findings, QStringLiteral("a white plaque, buccal mucosa"));
  EXPECT_EQ(merged->differential, (QStringList{QStringLiteral("leukoplakia"), QStringLiteral("lichen planus")}));
  EXPECT_EQ(merged->recommendations,
            (QStringList{QStringLiteral("review in two weeks"), QStringLiteral("stop cheek biting")}));
  EXPECT_TRUE(merged->redFlags.isEmpty());
  EXPECT_EQ(merged->refer, true);
  ASSERT_TRUE(consult.report);
  EXPECT_EQ(consult.report->impression, "frictional keratosis");
  ASSERT_EQ(consult.images.size(), 2);
  EXPECT_EQ(consult.images[0].type, "radiographic");
  EXPECT_EQ(consult.images[1].type, "clinical");
  EXPECT_EQ(consult.images[1].sortOrder, 2);
  for (const PathologyImageInfo& image : consult.images) {
    ASSERT_TRUE(image.isUploaded()) << image.filePath.toStdString();
    const QImage stored = QImage::fromData(standIn_->storedObject(image.filePath));
    EXPECT_LE(std::max(stored.width(), stored.height()), 1024);
  }
  const auto row = pathologyRow(consult.id);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->clinicId, owner_.clinicId);
  EXPECT_EQ(row->impression, "frictional keratosis");
  EXPECT_TRUE(row->differentialJson);
  const auto sent = device_->queued(QStringLiteral("pathology_cases"));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].size(), 16u);
  EXPECT_EQ(runTask(device_->pathology->getCase(consult.id)), consult);
  EXPECT_TRUE(QDir(ConsultImageStore::folder()).entryList(QDir::Files).isEmpty());
}

TEST_F(ConsultSubmission, TheSecondPassAnswersForAnUnreadableFirstAndARefusalStopsAtTheFirst) {
  PathologyCaseInput input;
  input.patientId = QStringLiteral("patient-1");
  input.images = {PathologyImageDescriptor{picture(QStringLiteral("b.png"), 200), QStringLiteral("Periapical"),
                                           std::nullopt, QStringLiteral("  "), 1},
                  PathologyImageDescriptor{picture(QStringLiteral("a.png"), 200), QStringLiteral("Clinical photo"),
                                           std::nullopt, QStringLiteral(" lower lip "), 0}};
  model_.push(FakeModelReply::text(QStringLiteral("I cannot say much about this.")));
  model_.push(FakeModelReply::prose(kConsult));
  const PathologyCase consult = runTask(device_->pathology->submitCase(input));
  ASSERT_EQ(model_.requests().size(), 2);
  // Sent and stored by sort order; a blank caption labels by the type alone.
  EXPECT_TRUE(model_.requests()[0].prompt().contains(QStringLiteral("Clinical photo: lower lip")));
  ASSERT_EQ(consult.images.size(), 2);
  EXPECT_EQ(consult.images[0].type, "Clinical photo");
  EXPECT_EQ(consult.images[0].caption, " lower lip ");
  EXPECT_EQ(consult.images[1].type, "Periapical");
  // Only the second pass read: its own answer is stored as it came.
  EXPECT_TRUE(consult.resultText->startsWith(QStringLiteral("Here is my assessment")));
  EXPECT_EQ(consult.report->diagnosis, "frictional keratosis");

  // A refusal other than an unreadable answer is not asked again; nothing is stored.
  model_.push(FakeModelReply::failure(403, QStringLiteral("API key not valid"), QStringLiteral("PERMISSION_DENIED")));
  const int asked = model_.requests().size();
  const auto refused = failureOf(device_->pathology->submitCase(input));
  ASSERT_TRUE(refused);
  EXPECT_EQ(model_.requests().size(), asked + 1);
  EXPECT_NE(aiErrorKindOf(refused), AiErrorKind::unknown);
  // Neither pass readable: the first pass's failure.
  model_.push(FakeModelReply::text(QStringLiteral("no idea")));
  model_.push(FakeModelReply::blank());
  EXPECT_EQ(failureText(failureOf(device_->pathology->submitCase(input))),
            "The AI answer could not be read. Please try again.");
  EXPECT_EQ(device_->queued(QStringLiteral("pathology_cases")).size(), 1u);

  // No picture to be had: the model is not asked.
  PathologyCaseInput none;
  none.patientId = QStringLiteral("patient-1");
  none.imagePaths = {dir_.filePath(QStringLiteral("gone.png"))};
  EXPECT_EQ(failureText(failureOf(device_->pathology->submitCase(none))), "No readable images to analyze.");
  // Without the chart right neither.
  device_->session.capabilities.insert(QStringLiteral("clinicalChartWrite"), false);
  device_->session.bumpRevision();
  const auto noRight = failureOf(device_->pathology->submitCase(input));
  EXPECT_THROW(std::rethrow_exception(noRight), AccessRefused);
  EXPECT_EQ(model_.pending(), 0);
  EXPECT_EQ(device_->queued(QStringLiteral("pathology_cases")).size(), 1u);
}

TEST_F(ConsultSubmission, PicturesWaitOnTheDeviceWhileStorageFailsAndTheLaterPassSendsThem) {
  PathologyCaseInput input;
  input.patientId = QStringLiteral("patient-1");
  input.imagePaths = {picture(QStringLiteral("a.png"), 400), picture(QStringLiteral("b.png"), 400)};
  failStorage();
  model_.push(FakeModelReply::json(kConsult));
  model_.push(FakeModelReply::json(kConsult));
  const PathologyCase consult = runTask(device_->pathology->submitCase(input));
  ASSERT_EQ(consult.images.size(), 2);
  for (const PathologyImageInfo& image : consult.images) {
    EXPECT_TRUE(PathologyImageInfo::isLocalConsultImage(image.filePath)) << image.filePath.toStdString();
    EXPECT_TRUE(image.filePath.endsWith(QStringLiteral(".jpeg")));
    EXPECT_TRUE(QFile::exists(image.filePath));
  }
  // The submission did not start the pass, and a pass while storage still fails moves nothing.
  EXPECT_EQ(runTask(device_->pathology->retryPendingImageUploads()), 0);
  EXPECT_EQ(pathologyRow(consult.id)->imagesJson, PathologyImageInfo::encodeList(consult.images));

  // A picture another device names outside the kept ones is never read.
  const QString document = dir_.filePath(QStringLiteral("a.png"));
  EtiologyCaseRow foreign{.id = QStringLiteral("ec-foreign"),
                          .patientId = QStringLiteral("patient-1"),
                          .presentingComplaint = QStringLiteral("Pain"),
                          .historyJson = std::nullopt,
                          .medicalHistory = std::nullopt,
                          .medications = std::nullopt,
                          .allergies = std::nullopt,
                          .resultText = std::nullopt,
                          .imagesJson = toJsonText(Json::array({Json{{"file_path", document}, {"type", "clinical"}}})),
                          .clinicId = owner_.clinicId,
                          .createdAt = consult.createdAt,
                          .updatedAt = consult.createdAt,
                          .deleted = false};
  device_->run([foreign](Connection& c) { c.insert(foreign); });

  standIn_->clearFaults();
  EXPECT_EQ(runTask(device_->pathology->retryPendingImageUploads()), 2);
  EXPECT_EQ(runTask(device_->etiology->retryPendingImageUploads()), 0);
  const PathologyCase after = *runTask(device_->pathology->getCase(consult.id));
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(after.images[i].isUploaded());
    EXPECT_EQ(after.images[i].type, consult.images[i].type);
    EXPECT_FALSE(QFile::exists(consult.images[i].filePath));  // sent: no copy stays on the device
  }
  EXPECT_TRUE(QFile::exists(document));
  EXPECT_EQ(etiologyRow(QStringLiteral("ec-foreign"))->imagesJson, foreign.imagesJson);
  // The submission and each URL are queued.
  EXPECT_EQ(device_->queued(QStringLiteral("pathology_cases")).size(), 3u);
  EXPECT_FALSE(runTask(device_->pathology->saveImageUrl(consult.id, QStringLiteral("/nowhere.jpeg"),
                                                        QStringLiteral("https://x.test/y.jpeg"))));
}

TEST_F(ConsultSubmission, ADeletedCasesPicturesLeaveStorageOnceTheBackendAnswersAndNotBefore) {
  const QString removal = QStringLiteral("/functions/v1/delete-r2-object");
  PathologyCaseInput input;
  input.patientId = QStringLiteral("patient-1");
  input.imagePaths = {picture(QStringLiteral("a.png"), 400), picture(QStringLiteral("b.png"), 400)};
  model_.push(FakeModelReply::json(kConsult));
  model_.push(FakeModelReply::json(kConsult));
  const PathologyCase consult = runTask(device_->pathology->submitCase(input));
  QStringList urls;
  for (const PathologyImageInfo& image : consult.images) {
    ASSERT_TRUE(image.isUploaded());
    ASSERT_FALSE(standIn_->storedObject(image.filePath).isEmpty());
    urls << image.filePath;
  }
  ASSERT_EQ(urls.size(), 2);
  urls.sort();

  // Deleted while the backend cannot be reached: the deletion stands, the
  // pictures stay in storage and wait in the queue; a pass meanwhile counts
  // no try.
  standIn_->addFault(StandInFault{.path = removal, .times = -1, .action = StandInFault::Action::drop});
  runTask(device_->pathology->deleteCase(consult.id));
  EXPECT_TRUE(pathologyRow(consult.id)->deleted);
  EXPECT_EQ(removeDue(), 0);
  QStringList waiting;
  for (const StorageRemovalRow& row : removals()) {
    waiting << row.url;
    EXPECT_EQ(row.tries, 0);
    EXPECT_FALSE(row.retryAt);
  }
  EXPECT_EQ(waiting, urls);
  for (const QString& url : urls) EXPECT_FALSE(standIn_->storedObject(url).isEmpty());

  // Reachable again: the next pass removes them and empties the queue.
  standIn_->clearFaults();
  EXPECT_EQ(removeDue(), 2);
  for (const QString& url : urls) EXPECT_TRUE(standIn_->storedObject(url).isEmpty());
  EXPECT_TRUE(removals().empty());

  // An object the backend no longer has (404) leaves the queue as removed.
  device_->run([&urls](Connection& c) { StorageRemovals::queue(c, {urls.at(0)}); });
  EXPECT_EQ(removeDue(), 1);
  EXPECT_TRUE(removals().empty());

  // A refusal counts a try and waits before the next; the last try gives
  // the object up, once.
  standIn_->addFault(StandInFault{.path = removal, .times = -1, .status = 500});
  device_->run([&urls](Connection& c) { StorageRemovals::queue(c, {urls.at(1)}); });
  EXPECT_EQ(removeDue(), 0);
  ASSERT_EQ(removals().size(), 1u);
  EXPECT_EQ(removals().at(0).tries, 1);
  ASSERT_TRUE(removals().at(0).retryAt);
  EXPECT_TRUE(SyncClock::now().isBefore(*removals().at(0).retryAt));
  const int asked = standIn_->requestCount(removal);
  EXPECT_EQ(removeDue(), 0);
  EXPECT_EQ(standIn_->requestCount(removal), asked);  // not due yet: not asked
  device_->run([](Connection& c) {
    c.execute(QStringLiteral("UPDATE storage_removals SET tries = ?, retry_at = NULL"),
              {qint64(StorageRemovals::kMaxTries - 1)});
  });
  EXPECT_EQ(removeDue(), 0);
  EXPECT_GT(standIn_->requestCount(removal), asked);
  EXPECT_TRUE(removals().empty());
}

TEST_F(ConsultSubmission, AnEtiologyCaseIsAskedOnceWithItsHistoryAndKeepsExtraImageKeys) {
  EtiologyCaseInput input;
  input.patientId = QStringLiteral("patient-1");
  input.presentingComplaint = QStringLiteral("Pain on biting, lower left");
  input.history = EtiologyHistory{.onset = QStringLiteral("two weeks ago")};
  input.allergies = QStringLiteral("Penicillin");
  input.notes = QStringLiteral("Grinds at night");
  model_.push(
      FakeModelReply::text(QStringLiteral("## Most likely cause\nCracked tooth 36\n\n## Next steps\n1. Bite test")));
  // An answer with sections is no consult object: it is not taken as one.
  const auto unreadable = failureOf(device_->etiology->submitCase(input));
  EXPECT_EQ(failureText(unreadable), "The AI answer could not be read. Please try again.");
  EXPECT_TRUE(device_->queued(QStringLiteral("etiology_cases")).empty());

  model_.push(FakeModelReply::json(kConsult));
  const EtiologyCase consult = runTask(device_->etiology->submitCase(input));
  ASSERT_EQ(model_.requests().size(), 2);
  EXPECT_TRUE(model_.requests()[1].imageTypes().isEmpty());
  EXPECT_TRUE(model_.requests()[1].prompt().contains(QStringLiteral("Grinds at night")));
  EXPECT_EQ(consult.report->likelyCause, "frictional keratosis");
  const auto row = etiologyRow(consult.id);
  ASSERT_TRUE(row);
  EXPECT_FALSE(row->imagesJson);
  EXPECT_EQ(*tryParseJson(*row->historyJson),
            (Json{{"onset", "two weeks ago"}, {"duration", nullptr}, {"severity", nullptr}, {"character", nullptr}}));
  const auto sent = device_->queued(QStringLiteral("etiology_cases"));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].size(), 13u);

  // One byte list short: every picture is read from its path; stored typed by its place.
  input.imagePaths = {picture(QStringLiteral("x.png"), 300), picture(QStringLiteral("y.png"), 300)};
  input.imageBytes = {QByteArray("not a picture")};
  failStorage();
  model_.push(FakeModelReply::json(kConsult));
  const EtiologyCase withImages = runTask(device_->etiology->submitCase(input));
  EXPECT_EQ(model_.requests().last().imageTypes(), QStringList({"image/jpeg", "image/jpeg"}));
  const Json images = *tryParseJson(*etiologyRow(withImages.id)->imagesJson);
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[0]["type"], "radiographic");
  EXPECT_EQ(images[1]["type"], "clinical");
  // Extra keys of an image object survive the URL.
  Json extra = images;
  extra[0]["taken_on"] = "2024-03-01";
  device_->exec(QStringLiteral("UPDATE etiology_cases SET images_json = ? WHERE id = ?"),
                {toJsonText(extra), withImages.id});
  standIn_->clearFaults();
  EXPECT_EQ(runTask(device_->etiology->retryPendingImageUploads()), 2);
  const Json uploaded = *tryParseJson(*etiologyRow(withImages.id)->imagesJson);
  EXPECT_EQ(uploaded[0]["taken_on"], "2024-03-01");
  EXPECT_TRUE(QString::fromStdString(uploaded[1]["file_path"].get<std::string>()).startsWith(QStringLiteral("http")));
}

}  // namespace
}  // namespace qiv::test
