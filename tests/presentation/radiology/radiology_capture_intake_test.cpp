// What the user brings in by hand, through the page's holder: a TWAIN
// capture from the scripted worker program, the failure codes of a capture,
// files and pictures from the dialogs, mounts filled slot after slot, and the
// once-a-minute limit on showing a failed automatic reading.

#include "radiology_cubit_fixture.h"

#include "data/capture/sensor_capture_service.h"
#include "data/capture/twain_bridge.h"
#include "data/capture/twain_worker_client.h"
#include "data/imaging/offline_radiograph_mount_repository.h"
#include "domain/imaging/radiograph_ai.h"
#include "support/twain_fake_worker.h"

namespace qiv::test {
namespace {

using namespace std::chrono_literals;

struct CaptureCodeCase {
  const char* lastError;  // none when empty
  const char* shown;      // none when empty
};

class CaptureCodeTest : public ::testing::TestWithParam<CaptureCodeCase> {};

TEST_P(CaptureCodeTest, ACaptureWithoutAnImageShowsItsCode) {
  const CaptureCodeCase& c = GetParam();
  const std::optional<QString> last =
      *c.lastError ? std::optional<QString>(QString::fromLatin1(c.lastError)) : std::nullopt;
  const std::optional<QString> shown = *c.shown ? std::optional<QString>(QString::fromLatin1(c.shown)) : std::nullopt;
  EXPECT_EQ(captureFailureCode(last), shown);
}

INSTANTIATE_TEST_SUITE_P(Codes, CaptureCodeTest,
                         ::testing::Values(CaptureCodeCase{"cancelled", ""},
                                           CaptureCodeCase{"timeout", "capture_timeout"},
                                           CaptureCodeCase{"no_image", "device_unavailable"},
                                           CaptureCodeCase{"crash", "device_unavailable"},
                                           CaptureCodeCase{"worker_unavailable", "device_unavailable"},
                                           CaptureCodeCase{"", "device_unavailable"}));

// The user's answers to the dialogs, as a test scripts them.
class ScriptedDialogs final : public FileDialogs {
 public:
  QStringList openFiles(const QList<FileDialogFilter>& filters,
                        const std::optional<QString>& initialDirectory) override {
    opened.append({filters.isEmpty() ? QString() : filters[0].label, initialDirectory});
    if (fails) throw AppException(QStringLiteral("the dialog could not open"));
    return files;
  }
  std::optional<QString> pickFolder() override { return std::nullopt; }
  std::optional<QString> saveFile(const QString&) override { return std::nullopt; }
  QStringList files;
  bool fails = false;
  QList<std::pair<QString, std::optional<QString>>> opened;
};

class ScriptedPicker final : public ImagePicker {
 public:
  std::optional<QString> pickImage(ImagePickSource) override {
    if (!failCode.isEmpty()) throw ImagePickerException(failCode, QStringLiteral("refused"));
    return picked;
  }
  void deletePickerCopy(const QString& path) override { removed << path; }
  QString failCode;
  std::optional<QString> picked;
  QStringList removed;
};

// A reading service that is there and fails as the test says.
class FailingReader final : public RadiographAiService {
 public:
  bool isAvailable() const override { return true; }
  QCoro::Task<QList<AiFinding>> analyze(QByteArray, QString, std::optional<QString>) override {
    ++calls;
    throw AiAnalysisException(kind, QStringLiteral("the reader failed"));
    co_return {};
  }
  AiErrorKind kind = AiErrorKind::offline;
  int calls = 0;
};

class RadiologyCaptureTest : public RadiologyCubitTest {
 protected:
  void SetUp() override {
    RadiologyCubitTest::SetUp();
    mounts_ = std::make_unique<OfflineRadiographMountRepository>(*db_, *engine_, session_, *permissions_);
  }
  QString write(const QString& name, const QByteArray& bytes) {
    const QString path = QDir(files_.path()).filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
  }
  RadiologyCubit& page() {
    return openWith([this](RadiologyDeps& d) {
      d.dialogs = &dialogs_;
      d.picker = &picker_;
      d.mounts = mounts_.get();
      d.capture = capture_.get();
      d.ai = ai_;
    });
  }
  QList<Radiograph> films() { return runTask(films_->getRadiographsForPatient(QStringLiteral("patient-1"))); }
  RadiographMount mount(const QString& templateId, const std::optional<QString>& name = std::nullopt,
                        QMap<int, QString> slots = {}) {
    RadiographMount m;
    m.id = QStringLiteral("mount-") + QString::number(++mountsMade_);
    m.patientId = QStringLiteral("patient-1");
    m.templateId = templateId;
    m.name = name;
    m.slotMap = std::move(slots);
    m.createdAt = m.updatedAt = DateTime::now();
    runTask(mounts_->saveMount(m));
    return m;
  }
  QMap<int, QString> slotsOf(const QString& mountId) { return runTask(mounts_->getMount(mountId))->slotMap; }

  QTemporaryDir files_;
  ScriptedDialogs dialogs_;
  ScriptedPicker picker_;
  std::unique_ptr<OfflineRadiographMountRepository> mounts_;
  std::unique_ptr<SensorCaptureService> capture_;
  RadiographAiService* ai_ = nullptr;
  int mountsMade_ = 0;
};

// The worker program's scripted sources; the host has no plug-in.
class RadiologyDeviceTest : public RadiologyCaptureTest {
 protected:
  void SetUp() override {
    RadiologyCaptureTest::SetUp();
    if (twainFakeWorkerProgram().isEmpty()) GTEST_SKIP() << "the scripted worker was not built";
    capture_ = std::make_unique<SensorCaptureService>(bridge_, worker_);
  }
  NullTwainBridge bridge_;
  TwainWorkerClient worker_;
};

TEST_F(RadiologyDeviceTest, TwoSourcesNeedAChoiceAndTheChosenOnesCaptureIsASensorFilm) {
  FakeWorkerScenario fake(QStringLiteral(R"({"sources":[{"name":"B","window":false},{"name":"A","window":false}],)"
                                         R"("defaultSource":0})"));
  ASSERT_TRUE(radiologyPrefs_.setSensorPixelPitchMicrons(25.0));
  RadiologyCubit& p = page();
  QList<SensorCaptureStage> stages;
  QObject::connect(&p, &RadiologyCubit::stateChanged, [&](const RadiologyState& s) {
    if (s.captureStage && (stages.isEmpty() || stages.last() != *s.captureStage)) stages << *s.captureStage;
  });
  runTask(p.probeDevice());
  EXPECT_TRUE(p.state().deviceAvailable);
  EXPECT_EQ(p.state().twainSources, (QStringList{QStringLiteral("B"), QStringLiteral("A")}));
  EXPECT_TRUE(p.state().needsTwainChoice());

  p.chooseTwainSource(QStringLiteral("B"));
  EXPECT_EQ(radiologyPrefs_.lastTwainSource(), QStringLiteral("B"));
  EXPECT_FALSE(p.state().needsTwainChoice());
  runTask(p.captureFromDevice(RadiographType::bitewing));
  EXPECT_FALSE(p.state().busy);
  EXPECT_FALSE(p.state().captureStage);
  EXPECT_FALSE(p.state().error);
  EXPECT_TRUE(stages.contains(SensorCaptureStage::transferring));
  const QList<Radiograph> taken = films();
  ASSERT_EQ(taken.size(), 1);
  EXPECT_EQ(taken[0].source, QStringLiteral("folder"));
  EXPECT_EQ(taken[0].type, RadiographType::bitewing);
  EXPECT_EQ(taken[0].calibrationSource, QStringLiteral("sensor"));
}

TEST_F(RadiologyDeviceTest, ACancelledCaptureShowsNothingAndAVanishedSourceIsReplacedByTheOnlyOne) {
  FakeWorkerScenario fake(QStringLiteral(R"({"sources":[{"name":"B","events":[],"closeOnWmClose":false}]})"));
  ASSERT_TRUE(radiologyPrefs_.setLastTwainSource(QStringLiteral("Gone Sensor")));
  RadiologyCubit& p = page();
  runTask(p.probeDevice());
  EXPECT_EQ(p.state().activeTwainSource, QStringLiteral("B"));
  EXPECT_EQ(radiologyPrefs_.lastTwainSource(), QStringLiteral("B"));

  bool ended = false;
  [](RadiologyCubit& c, bool& done) -> QCoro::Task<> {
    co_await c.captureFromDevice(RadiographType::periapical);
    done = true;
  }(p, ended);
  ASSERT_TRUE(waitUntil([&] { return p.state().captureStage == SensorCaptureStage::vendorWindow; }));
  // A second capture does not start while one runs.
  runTask(p.captureFromDevice(RadiographType::periapical));
  p.cancelDeviceCapture();
  ASSERT_TRUE(waitUntil([&] { return ended; }));
  EXPECT_FALSE(p.state().error);
  EXPECT_FALSE(p.state().busy);
  EXPECT_FALSE(p.state().captureStage);
  EXPECT_TRUE(films().isEmpty());
}

TEST_F(RadiologyCaptureTest, ThreeFilesWithAHeicInTheMiddleSaveTheOthersAndNameIt) {
  dialogs_.files = {write(QStringLiteral("one.png"), intakePng(10, 10)),
                    write(QStringLiteral("photo.heic"), QByteArray("\0\0\0\x18"
                                                                   "ftypheic\0\0\0\0mif1heic",
                                                                   24) +
                                                            QByteArray(200, '\0')),
                    write(QStringLiteral("three.png"), intakePng(12, 12))};
  RadiologyCubit& p = page();
  runTask(p.importFiles(RadiographType::periapical));
  EXPECT_EQ(films().size(), 2);
  EXPECT_EQ(p.state().error, QStringLiteral("image_heic"));
  EXPECT_EQ(p.state().errorDetail, QStringLiteral("photo.heic"));
  EXPECT_FALSE(p.state().busy);
  ASSERT_EQ(dialogs_.opened.size(), 1);
  EXPECT_EQ(dialogs_.opened[0].first, QStringLiteral("images"));
  // The user's own files stay where they are.
  for (const QString& path : dialogs_.files) EXPECT_TRUE(QFile::exists(path));

  dialogs_.fails = true;
  runTask(p.importFiles(RadiographType::periapical));
  EXPECT_EQ(p.state().error, QStringLiteral("picker_failed"));
}

TEST_F(RadiologyCaptureTest, TheDicomDialogStartsInTheReceiversFolderOnlyWhenItIsOnOrAPushWaits) {
  RadiologyCubit& p = page();
  const QString incoming = RadiographStorage().incomingDicomDirectory();
  runTask(p.importDicom());
  ASSERT_TRUE(radiologyPrefs_.setDicomListenerEnabled(true));
  runTask(p.importDicom());
  ASSERT_TRUE(radiologyPrefs_.setDicomListenerEnabled(false));
  PendingArrival push;
  push.sourcePath = QDir(incoming).filePath(QStringLiteral("x.dcm"));
  push.origin = CaptureOrigin::dicomPush;
  hub_.stash(push);
  runTask(p.importDicom());
  ASSERT_EQ(dialogs_.opened.size(), 3);
  EXPECT_EQ(dialogs_.opened[0].second, std::nullopt);
  EXPECT_EQ(dialogs_.opened[1].second, incoming);
  EXPECT_EQ(dialogs_.opened[2].second, incoming);
  EXPECT_EQ(dialogs_.opened[0].first, QStringLiteral("DICOM"));
}

TEST_F(RadiologyCaptureTest, PickerFailuresShowTheirCodesAndAPickedCopyIsRemoved) {
  const struct {
    const char* failure;
    const char* shown;
  } cases[] = {{"no_available_camera", "camera_unavailable"},
               {"camera_access_denied", "permission_denied"},
               {"photo_access_restricted", "permission_denied"},
               {"something_else", "picker_failed"}};
  RadiologyCubit& p = page();
  for (const auto& c : cases) {
    picker_.failCode = QString::fromLatin1(c.failure);
    runTask(p.captureFromCamera(RadiographType::other));
    EXPECT_EQ(p.state().error, QString::fromLatin1(c.shown)) << c.failure;
  }
  picker_.failCode.clear();
  picker_.picked = write(QStringLiteral("IMG_1.png"), intakePng(9, 9));
  p.clearError();
  runTask(p.pickFromGallery(RadiographType::other));
  EXPECT_FALSE(p.state().error);
  EXPECT_EQ(picker_.removed, QStringList{*picker_.picked});
  ASSERT_EQ(films().size(), 1);
  EXPECT_EQ(films()[0].source, QStringLiteral("import"));
}

TEST_F(RadiologyCaptureTest, ASequenceFillsTheFreeLayoutInOrderSkipsWhenAskedAndNeverTakesOneSlotTwice) {
  RadiologyCubit& p = page();
  p.load();
  const RadiographMount m = mount(QStringLiteral("no-such-template"));
  ASSERT_TRUE(runTask(p.startCaptureSequence(m.id)));
  ASSERT_TRUE(p.state().sequence);
  EXPECT_EQ(p.state().sequence->mountTemplate.id, QStringLiteral("free4"));
  EXPECT_EQ(p.state().sequence->title, QStringLiteral("Free layout (2×2)"));
  EXPECT_EQ(p.state().sequence->total(), 4);

  QList<int> order;
  for (const MountSlot& slot : p.state().sequence->mountTemplate.slotList) order << slot.index;
  std::sort(order.begin(), order.end());
  ASSERT_EQ(order.size(), 4);
  const auto take = [&](int edge) {
    return p.ingest(intakePng(edge, edge), QStringLiteral(".png"), CaptureOrigin::file, RadiographType::other);
  };

  // Two films saved side by side: each gets a slot of its own, in slot order.
  auto first = take(10);
  auto second = take(11);
  EXPECT_EQ(runTask(std::move(first)).outcome, IngestOutcome::saved);
  EXPECT_EQ(runTask(std::move(second)).outcome, IngestOutcome::saved);
  QMap<int, QString> slots = slotsOf(m.id);
  EXPECT_EQ(slots.keys(), (QList<int>{order[0], order[1]}));
  EXPECT_NE(slots.value(order[0]), slots.value(order[1]));

  // The third slot skipped: the next film goes to the fourth.
  p.skipSequenceSlot();
  runTask(take(12));
  slots = slotsOf(m.id);
  EXPECT_EQ(slots.keys(), (QList<int>{order[0], order[1], order[3]}));

  // A film deleted from its slot frees it for the next capture.
  const QString removed = slots.value(order[0]);
  runTask(films_->deleteRadiograph(removed));
  ASSERT_TRUE(
      waitUntil([&] { return p.state().sequence->liveIds && !p.state().sequence->liveIds->contains(removed); }));
  runTask(take(13));
  slots = slotsOf(m.id);
  EXPECT_NE(slots.value(order[0]), removed);
  EXPECT_EQ(p.state().sequence->filled(), 3);

  // Nothing free but the skipped slot: the film is saved and no slot is overwritten.
  EXPECT_EQ(runTask(take(14)).outcome, IngestOutcome::saved);
  EXPECT_EQ(slotsOf(m.id), slots);

  p.stopCaptureSequence();
  EXPECT_FALSE(p.state().sequence);
  blocker_ = FilmWriteRefused(FilmWriteRefusal::noPermission);
  EXPECT_FALSE(runTask(p.startCaptureSequence(m.id)));
}

TEST_F(RadiologyCaptureTest, ATemplatesSlotTagsItsFilmAndAMountWithoutANameIsCalledAfterItsTemplate) {
  const MountTemplate& layout = builtInMountTemplates().first();
  ASSERT_TRUE(radiologyPrefs_.isFa() == false);
  RadiologyCubit& p = page();
  const RadiographMount m = mount(layout.id, QStringLiteral("  "));
  ASSERT_TRUE(runTask(p.startCaptureSequence(m.id)));
  EXPECT_EQ(p.state().sequence->title, layout.nameEn);
  runTask(p.ingest(intakePng(10, 10), QStringLiteral(".png"), CaptureOrigin::file, RadiographType::other));
  const MountSlot* slot = p.state().sequence->mountTemplate.slotAt(slotsOf(m.id).firstKey());
  ASSERT_TRUE(slot);
  const Radiograph film = films()[0];
  EXPECT_EQ(film.type, slot->type == RadiographType::other ? RadiographType::other : slot->type);
  if (!slot->teeth.isEmpty()) EXPECT_EQ(film.toothNumbers, slot->teethText());
}

TEST_F(RadiologyCaptureTest, OneKindOfReadingFailureShowsAtMostOnceAMinute) {
  FailingReader reader;
  ai_ = &reader;
  ASSERT_TRUE(radiologyPrefs_.setAutoAnalyzeOnImport(true));
  ClockOverride clock(DateTime::local(2026, 3, 1, 9, 0));
  RadiologyCubit& p = page();
  int expected = 0;
  const auto importOne = [&](int edge) {
    ++expected;
    runTask(p.ingest(intakePng(edge, edge), QStringLiteral(".png"), CaptureOrigin::file, RadiographType::other));
    EXPECT_TRUE(waitUntil([&] { return reader.calls == expected && p.state().autoAnalyzing == 0; }));
  };
  importOne(10);
  ASSERT_TRUE(waitUntil([&] { return p.state().autoAnalyzeError.has_value(); }));
  EXPECT_EQ(p.state().autoAnalyzeError->kind, AiErrorKind::offline);
  p.clearAutoAnalyzeError();

  clock.set(DateTime::local(2026, 3, 1, 9, 0, 30));
  importOne(11);
  EXPECT_FALSE(p.state().autoAnalyzeError);

  reader.kind = AiErrorKind::rateLimited;
  importOne(12);
  ASSERT_TRUE(waitUntil([&] { return p.state().autoAnalyzeError.has_value(); }));
  EXPECT_EQ(p.state().autoAnalyzeError->kind, AiErrorKind::rateLimited);
  p.clearAutoAnalyzeError();

  reader.kind = AiErrorKind::offline;
  clock.set(DateTime::local(2026, 3, 1, 9, 1, 1));
  importOne(13);
  ASSERT_TRUE(waitUntil([&] { return p.state().autoAnalyzeError.has_value(); }));
  EXPECT_EQ(p.state().autoAnalyzing, 0);
  // A DICOM film is read by its own software, never here.
  const int calls = reader.calls;
  runTask(p.ingest(intakeDicom(), QStringLiteral(".dcm"), CaptureOrigin::dicomFile, RadiographType::other));
  runTask(p.close());
  EXPECT_EQ(reader.calls, calls);
}

}  // namespace
}  // namespace qiv::test
