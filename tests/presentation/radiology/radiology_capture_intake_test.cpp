// What the user brings in by hand, through the page's holder: a TWAIN
// capture from the scripted worker program, the failure codes of a capture,
// files and pictures from the dialogs, mounts filled slot after slot, and the
// once-a-minute limit on showing a failed automatic reading.

#include "radiology_cubit_fixture.h"

#include "data/capture/sensor_capture_service.h"
#include "data/capture/twain_bridge.h"
#include "data/capture/twain_worker_client.h"
#include "data/capture/usb_device_probe.h"
#include "data/imaging/offline_radiograph_mount_repository.h"
#include "domain/imaging/radiograph_ai.h"
#include "support/sync/virtual_timers.h"
#include "support/twain_fake_worker.h"

namespace qiv::test {
namespace {

using namespace std::chrono_literals;

// One row of the table. The test turns an empty string on either side into nullopt, since a row
// written in plain C strings cannot hold an optional.
struct CaptureCodeCase {
  const char* lastError;  // none when empty
  const char* shown;      // none when empty
};

class CaptureCodeTest : public ::testing::TestWithParam<CaptureCodeCase> {};

TEST_P(CaptureCodeTest, ACaptureWithoutAnImageShowsItsCode) {
  const CaptureCodeCase& c = GetParam();
  // The first character decides: a terminator at once gives nullopt, any other character the whole
  // text. The pointer is read without a null check, so a row must hold a string, never nullptr.
  const std::optional<QString> last =
      *c.lastError ? std::optional<QString>(QString::fromLatin1(c.lastError)) : std::nullopt;
  const std::optional<QString> shown = *c.shown ? std::optional<QString>(QString::fromLatin1(c.shown)) : std::nullopt;
  EXPECT_EQ(captureFailureCode(last), shown);
}

// "no_image", "crash" and "worker_unavailable" share one shown code, while "timeout" keeps its
// own. A new worker code that users should tell apart needs a row here.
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
  // The call is recorded before the scripted failure is thrown, so a dialog that fails still
  // counts in opened. The same files are returned on each call until a test changes them.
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
  // One entry per call, in call order: the label of the first filter, and the folder the dialog
  // was asked to start in.
  QList<std::pair<QString, std::optional<QString>>> opened;
};

// Camera and gallery get the same answer, because the source is ignored. A set failCode wins over
// picked, so a test must clear it before a pick can succeed.
class ScriptedPicker final : public ImagePicker {
 public:
  std::optional<QString> pickImage(ImagePickSource) override {
    if (!failCode.isEmpty()) throw ImagePickerException(failCode, QStringLiteral("refused"));
    return picked;
  }
  // The path is noted and the file stays on disk, so a test can check which copy the page gave
  // back.
  void deletePickerCopy(const QString& path) override { removed << path; }
  QString failCode;
  std::optional<QString> picked;
  QStringList removed;
};

// A reading service that is there and fails as the test says.
class FailingReader final : public RadiographAiService {
 public:
  bool isAvailable() const override { return true; }
  // The co_return is never reached, but it makes this function a coroutine: the exception is then
  // kept in the task and reaches whoever awaits it, as a real failed request would. The call is
  // counted before the throw, so failed readings are counted too.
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
  // The base must run first: the mount repository is built from the store, engine and permissions
  // that it sets up.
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
  // The services are read when the page opens, so capture_ and ai_ must be set before this call.
  // The dialogs and picker are handed over by address, so an open page sees later changes to their
  // scripts. The base fixture owns the page and closes it in TearDown.
  RadiologyCubit& page() {
    return openWith([this](RadiologyDeps& d) {
      d.dialogs = &dialogs_;
      d.picker = &picker_;
      d.mounts = mounts_.get();
      d.capture = capture_.get();
      d.ai = ai_;
    });
  }
  // Reads the store rather than the page's state, so the checks see what was really saved.
  QList<Radiograph> films() { return runTask(films_->getRadiographsForPatient(QStringLiteral("patient-1"))); }
  // Saves straight through the repository, without the page. The counter keeps ids apart within a
  // test: mount-1, then mount-2. The template id is not checked here, which lets a test save one
  // that no template has.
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
  // The mount must exist: the result of getMount is dereferenced unchecked.
  QMap<int, QString> slotsOf(const QString& mountId) { return runTask(mounts_->getMount(mountId))->slotMap; }

  QTemporaryDir files_;
  ScriptedDialogs dialogs_;
  ScriptedPicker picker_;
  std::unique_ptr<OfflineRadiographMountRepository> mounts_;
  std::unique_ptr<SensorCaptureService> capture_;
  // Null gives the page no reading service. The pointer does not own; the test that sets it keeps
  // the reader.
  RadiographAiService* ai_ = nullptr;
  int mountsMade_ = 0;
};

// The worker program's scripted sources; the host has no plug-in.
class RadiologyDeviceTest : public RadiologyCaptureTest {
 protected:
  // GTEST_SKIP returns from SetUp and keeps the test body from running, so capture_ stays null
  // only where no test uses it.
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
  // Set before the capture, whose film is expected below to be calibrated from the sensor.
  ASSERT_TRUE(radiologyPrefs_.setSensorPixelPitchMicrons(25.0));
  RadiologyCubit& p = page();
  QList<SensorCaptureStage> stages;
  QObject::connect(&p, &RadiologyCubit::stateChanged, [&](const RadiologyState& s) {
    // The stage is gone from the state once the capture ends, so it is gathered on the way.
    // Several state changes can carry the same stage; comparing with the last one records a run of
    // equal stages once.
    if (s.captureStage && (stages.isEmpty() || stages.last() != *s.captureStage)) stages << *s.captureStage;
  });
  runTask(p.probeDevice());
  EXPECT_TRUE(p.state().deviceAvailable);
  EXPECT_EQ(p.state().twainSources, (QStringList{QStringLiteral("B"), QStringLiteral("A")}));
  // The script names a default source, yet with two sources and none remembered the user must
  // still choose.
  EXPECT_TRUE(p.state().needsTwainChoice());

  p.chooseTwainSource(QStringLiteral("B"));
  // The choice is written to the preferences as well as the state.
  EXPECT_EQ(radiologyPrefs_.lastTwainSource(), QStringLiteral("B"));
  EXPECT_FALSE(p.state().needsTwainChoice());
  runTask(p.captureFromDevice(RadiographType::bitewing));
  EXPECT_FALSE(p.state().busy);
  EXPECT_FALSE(p.state().captureStage);
  EXPECT_FALSE(p.state().error);
  EXPECT_TRUE(stages.contains(SensorCaptureStage::transferring));
  const QList<Radiograph> taken = films();
  ASSERT_EQ(taken.size(), 1);
  // A device capture is stored with the source "folder", unlike a picked gallery picture, which is
  // stored as "import".
  EXPECT_EQ(taken[0].source, QStringLiteral("folder"));
  EXPECT_EQ(taken[0].type, RadiographType::bitewing);
  EXPECT_EQ(taken[0].calibrationSource, QStringLiteral("sensor"));
}

TEST_F(RadiologyDeviceTest, ACancelledCaptureShowsNothingAndAVanishedSourceIsReplacedByTheOnlyOne) {
  // With no events scripted, the capture reaches the vendor window and stays there, which gives
  // the test time to act while it runs.
  FakeWorkerScenario fake(QStringLiteral(R"({"sources":[{"name":"B","events":[],"closeOnWmClose":false}]})"));
  // The remembered name is not among the sources. As just one source is present, the probe takes
  // it without asking and writes "B" over the old preference.
  ASSERT_TRUE(radiologyPrefs_.setLastTwainSource(QStringLiteral("Gone Sensor")));
  RadiologyCubit& p = page();
  runTask(p.probeDevice());
  EXPECT_EQ(p.state().activeTwainSource, QStringLiteral("B"));
  EXPECT_EQ(radiologyPrefs_.lastTwainSource(), QStringLiteral("B"));

  bool ended = false;
  // The capture must run beside the test, so it is not awaited here. Page and flag are parameters,
  // not captures: captures would live in the temporary lambda, which is gone at the end of this
  // statement while the coroutine is still suspended.
  [](RadiologyCubit& c, bool& done) -> QCoro::Task<> {
    co_await c.captureFromDevice(RadiographType::periapical);
    done = true;
  }(p, ended);
  // The second capture and the cancel below must both meet a running one, so wait until it is in
  // the vendor window.
  ASSERT_TRUE(waitUntil([&] { return p.state().captureStage == SensorCaptureStage::vendorWindow; }));
  // A second capture does not start while one runs.
  runTask(p.captureFromDevice(RadiographType::periapical));
  p.cancelDeviceCapture();
  // The flag is set after captureFromDevice has returned, so the checks that follow see the state
  // it leaves behind.
  ASSERT_TRUE(waitUntil([&] { return ended; }));
  EXPECT_FALSE(p.state().error);
  EXPECT_FALSE(p.state().busy);
  EXPECT_FALSE(p.state().captureStage);
  EXPECT_TRUE(films().isEmpty());
}

TEST_F(RadiologyCaptureTest, ThreeFilesWithAHeicInTheMiddleSaveTheOthersAndNameIt) {
  // The length is passed explicitly because the bytes contain zeros, at which a plain C string
  // would end. The literal is split after \x18 because the f that follows is a hex digit and would
  // be read as part of the escape.
  dialogs_.files = {write(QStringLiteral("one.png"), intakePng(10, 10)),
                    write(QStringLiteral("photo.heic"), QByteArray("\0\0\0\x18"
                                                                   "ftypheic\0\0\0\0mif1heic",
                                                                   24) +
                                                            QByteArray(200, '\0')),
                    write(QStringLiteral("three.png"), intakePng(12, 12))};
  RadiologyCubit& p = page();
  runTask(p.importFiles(RadiographType::periapical));
  // The refused file does not end the import: the one after it is still saved, and the error names
  // the file left out.
  EXPECT_EQ(films().size(), 2);
  EXPECT_EQ(p.state().error, QStringLiteral("image_heic"));
  EXPECT_EQ(p.state().errorDetail, QStringLiteral("photo.heic"));
  EXPECT_FALSE(p.state().busy);
  ASSERT_EQ(dialogs_.opened.size(), 1);
  EXPECT_EQ(dialogs_.opened[0].first, QStringLiteral("images"));
  // The user's own files stay where they are.
  for (const QString& path : dialogs_.files) EXPECT_TRUE(QFile::exists(path));

  // A dialog that cannot open is reported as a code instead of an exception, and that code
  // replaces image_heic from the import before.
  dialogs_.fails = true;
  runTask(p.importFiles(RadiographType::periapical));
  EXPECT_EQ(p.state().error, QStringLiteral("picker_failed"));
}

TEST_F(RadiologyCaptureTest, TheDicomDialogStartsInTheReceiversFolderOnlyWhenItIsOnOrAPushWaits) {
  RadiologyCubit& p = page();
  const QString incoming = RadiographStorage().incomingDicomDirectory();
  // The scripted dialog returns no files, so each import ends after asking; what matters is the
  // folder it asked for. The three calls cover listener off, listener on, and listener off with a
  // push waiting.
  runTask(p.importDicom());
  ASSERT_TRUE(radiologyPrefs_.setDicomListenerEnabled(true));
  runTask(p.importDicom());
  ASSERT_TRUE(radiologyPrefs_.setDicomListenerEnabled(false));
  PendingArrival push;
  // No such file is written: the waiting arrival in the hub is enough to change the starting
  // folder.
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
  // One page serves all the cases, so each failure must replace the code the last one left.
  for (const auto& c : cases) {
    picker_.failCode = QString::fromLatin1(c.failure);
    runTask(p.captureFromCamera(RadiographType::other));
    EXPECT_EQ(p.state().error, QString::fromLatin1(c.shown)) << c.failure;
  }
  picker_.failCode.clear();
  picker_.picked = write(QStringLiteral("IMG_1.png"), intakePng(9, 9));
  // The last failure's code is still in the state; without this the check below could not tell it
  // from an error of the successful pick.
  p.clearError();
  runTask(p.pickFromGallery(RadiographType::other));
  EXPECT_FALSE(p.state().error);
  // Exactly one path: the copy is removed once, and the failed attempts before it removed nothing.
  EXPECT_EQ(picker_.removed, QStringList{*picker_.picked});
  ASSERT_EQ(films().size(), 1);
  EXPECT_EQ(films()[0].source, QStringLiteral("import"));
}

TEST_F(RadiologyCaptureTest, ASequenceFillsTheFreeLayoutInOrderSkipsWhenAskedAndNeverTakesOneSlotTwice) {
  RadiologyCubit& p = page();
  p.load();
  // An unknown template id does not stop the sequence: it falls back to the free layout with four
  // slots.
  const RadiographMount m = mount(QStringLiteral("no-such-template"));
  ASSERT_TRUE(runTask(p.startCaptureSequence(m.id)));
  ASSERT_TRUE(p.state().sequence);
  EXPECT_EQ(p.state().sequence->mountTemplate.id, QStringLiteral("free4"));
  EXPECT_EQ(p.state().sequence->title, QStringLiteral("Free layout (2×2)"));
  EXPECT_EQ(p.state().sequence->total(), 4);

  // The indexes are read from the template and sorted instead of being assumed to run from 0.
  // Below, order[0] is the lowest slot and order[3] the highest.
  QList<int> order;
  for (const MountSlot& slot : p.state().sequence->mountTemplate.slotList) order << slot.index;
  std::sort(order.begin(), order.end());
  ASSERT_EQ(order.size(), 4);
  // Each edge length gives a picture with different content. The task is returned unawaited, so a
  // caller can have two captures under way.
  const auto take = [&](int edge) {
    return p.ingest(intakePng(edge, edge), QStringLiteral(".png"), CaptureOrigin::file, RadiographType::other);
  };

  // Two films saved side by side: each gets a slot of its own, in slot order.
  auto first = take(10);
  // A QCoro task starts when it is called, so both captures have begun before either is awaited.
  // If each picked its slot from the same old map, one film would replace the other.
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
  // QMap keeps its keys sorted, so they compare directly with order. The missing order[2] is the
  // skipped slot.
  EXPECT_EQ(slots.keys(), (QList<int>{order[0], order[1], order[3]}));

  // A film deleted from its slot frees it for the next capture.
  const QString removed = slots.value(order[0]);
  runTask(films_->deleteRadiograph(removed));
  // The film was deleted through the repository, not the page, so the page learns of it later.
  // Capturing before liveIds has dropped the id could find the slot still taken.
  ASSERT_TRUE(
      waitUntil([&] { return p.state().sequence->liveIds && !p.state().sequence->liveIds->contains(removed); }));
  runTask(take(13));
  slots = slotsOf(m.id);
  EXPECT_NE(slots.value(order[0]), removed);
  // Slots one, two and four hold films; the skipped third does not count as filled.
  EXPECT_EQ(p.state().sequence->filled(), 3);

  // Nothing free but the skipped slot: the film is saved and no slot is overwritten.
  EXPECT_EQ(runTask(take(14)).outcome, IngestOutcome::saved);
  // The whole map is compared, which shows both that no film was replaced and that the skipped
  // slot stayed empty.
  EXPECT_EQ(slotsOf(m.id), slots);

  p.stopCaptureSequence();
  EXPECT_FALSE(p.state().sequence);
  // The fixture's check reads blocker_ at each call, so a refusal set after the page opened still
  // takes effect.
  blocker_ = FilmWriteRefused(FilmWriteRefusal::noPermission);
  EXPECT_FALSE(runTask(p.startCaptureSequence(m.id)));
}

TEST_F(RadiologyCaptureTest, ATemplatesSlotTagsItsFilmAndAMountWithoutANameIsCalledAfterItsTemplate) {
  const MountTemplate& layout = builtInMountTemplates().first();
  // The expected title below is the English name, so the language must not be Persian.
  ASSERT_TRUE(radiologyPrefs_.isFa() == false);
  RadiologyCubit& p = page();
  // A name made of blanks counts as no name.
  const RadiographMount m = mount(layout.id, QStringLiteral("  "));
  ASSERT_TRUE(runTask(p.startCaptureSequence(m.id)));
  EXPECT_EQ(p.state().sequence->title, layout.nameEn);
  runTask(p.ingest(intakePng(10, 10), QStringLiteral(".png"), CaptureOrigin::file, RadiographType::other));
  // One film was taken in, so the first key is its slot. firstKey must not be called on an empty
  // map.
  const MountSlot* slot = p.state().sequence->mountTemplate.slotAt(slotsOf(m.id).firstKey());
  ASSERT_TRUE(slot);
  const Radiograph film = films()[0];
  // The film came in as other; the type of the slot it landed in takes over.
  EXPECT_EQ(film.type, slot->type == RadiographType::other ? RadiographType::other : slot->type);
  if (!slot->teeth.isEmpty()) EXPECT_EQ(film.toothNumbers, slot->teethText());
}

TEST_F(RadiologyCaptureTest, OneKindOfReadingFailureShowsAtMostOnceAMinute) {
  FailingReader reader;
  ai_ = &reader;
  ASSERT_TRUE(radiologyPrefs_.setAutoAnalyzeOnImport(true));
  // Fixes the time the limit is measured against: 9:00:00 at the first failure.
  ClockOverride clock(DateTime::local(2026, 3, 1, 9, 0));
  RadiologyCubit& p = page();
  int expected = 0;
  const auto importOne = [&](int edge) {
    ++expected;
    runTask(p.ingest(intakePng(edge, edge), QStringLiteral(".png"), CaptureOrigin::file, RadiographType::other));
    // The reading goes on after ingest has returned, so wait for the call and for the counter to
    // fall to zero. This also proves that each film is sent to the reader, even when its failure
    // is not shown.
    EXPECT_TRUE(waitUntil([&] { return reader.calls == expected && p.state().autoAnalyzing == 0; }));
  };
  importOne(10);
  ASSERT_TRUE(waitUntil([&] { return p.state().autoAnalyzeError.has_value(); }));
  EXPECT_EQ(p.state().autoAnalyzeError->kind, AiErrorKind::offline);
  p.clearAutoAnalyzeError();

  // 30 seconds after the notice, the same kind of failure stays hidden, though the user has
  // cleared the first.
  clock.set(DateTime::local(2026, 3, 1, 9, 0, 30));
  importOne(11);
  EXPECT_FALSE(p.state().autoAnalyzeError);

  // The clock has not moved, yet this failure shows: the minute is kept for each kind separately.
  reader.kind = AiErrorKind::rateLimited;
  importOne(12);
  ASSERT_TRUE(waitUntil([&] { return p.state().autoAnalyzeError.has_value(); }));
  EXPECT_EQ(p.state().autoAnalyzeError->kind, AiErrorKind::rateLimited);
  p.clearAutoAnalyzeError();

  reader.kind = AiErrorKind::offline;
  // 61 seconds after the first offline notice but 31 after the hidden one. That it shows proves a
  // hidden failure does not start the minute again.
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

// A server that says it has no model ("ai_off") is not asked again for every
// film: automatic reading rests for the time the notice states, on every
// page, and reads again once it is over. Other failures rest nothing (the
// test above reads each film).
TEST_F(RadiologyCaptureTest, AServerWithoutAModelRestsAutomaticReadingForTheStatedTime) {
  FailingReader reader;
  reader.kind = AiErrorKind::serverOff;
  ai_ = &reader;
  ASSERT_TRUE(radiologyPrefs_.setAutoAnalyzeOnImport(true));
  ClockOverride clock(DateTime::local(2026, 3, 1, 9, 0));
  RadiologyCubit& p = page();
  // Unlike its namesake in the test above, this one does not wait for the reader, because a film
  // taken in during the rest must cause no call.
  const auto importOne = [&](int edge) {
    runTask(p.ingest(intakePng(edge, edge), QStringLiteral(".png"), CaptureOrigin::file, RadiographType::other));
  };
  importOne(10);
  ASSERT_TRUE(waitUntil([&] { return reader.calls == 1 && p.state().autoAnalyzing == 0; }));
  ASSERT_TRUE(p.state().autoAnalyzeError);
  EXPECT_EQ(p.state().autoAnalyzeError->kind, AiErrorKind::serverOff);
  p.clearAutoAnalyzeError();

  // One second short of the 30 minutes counted from the failure at 9:00:00.
  clock.set(DateTime::local(2026, 3, 1, 9, 29, 59));
  importOne(11);
  EXPECT_EQ(films().size(), 2) << "the film is kept all the same";
  // Past the rest, the next film is read: had the one before been, this one would be its second call.
  clock.set(DateTime::local(2026, 3, 1, 9, 30, 0));
  importOne(12);
  // Waits for at least two calls, not exactly two, so that an unwanted third shows up in the check
  // below instead of as a timeout.
  ASSERT_TRUE(waitUntil([&] { return reader.calls >= 2 && p.state().autoAnalyzing == 0; }));
  settleEvents();
  EXPECT_EQ(reader.calls, 2) << "a film was sent while the reading rested";
  EXPECT_EQ(films().size(), 3);
}

// The USB devices a test plugs in and out, as PowerShell lists them to the probe.
struct PluggedUsb {
  QStringList vendorProducts;  // "0547&PID_2009"
  // Counts listings begun, not ended: it rises before a held listing waits, which lets a test see
  // that one is under way.
  int lists = 0;
  std::optional<Completer<bool>> held;  // a listing waits for it
  // The runner points back at this object, so it must stay in place for as long as a probe uses
  // the runner.
  ProcessRunner runner() {
    return [this](QString, QStringList arguments, std::chrono::milliseconds, qsizetype) -> QCoro::Task<ProcessRun> {
      ++lists;
      if (held) co_await held->future();
      QStringList instances;
      for (const QString& ids : vendorProducts)
        instances << QStringLiteral("USB\\VID_") + ids + QStringLiteral("\\5&1");
      // The last argument tells the two queries apart: one wants bare instance ids, one per line,
      // the other a JSON array. "0547&PID_2009" is listed as USB\VID_0547&PID_2009\5&1.
      if (arguments.last().contains(u"ExpandProperty")) co_return ProcessRun{0, instances.join(u'\n').toUtf8()};
      QStringList json;
      // A backslash starts an escape in JSON, so those in the instance id are doubled.
      for (const QString& instance : instances)
        json << QStringLiteral(R"({"InstanceId":"%1","FriendlyName":"Device"})")
                    .arg(QString(instance).replace(u'\\', QStringLiteral("\\\\")));
      co_return ProcessRun{0, (u'[' + json.join(u',') + u']').toUtf8()};
    };
  }
};

// The hint for a newly plugged USB device, polled every 6 virtual seconds
// from the page's opening: shown for a new vendor and product pair only,
// never again once dismissed, and not at all once a folder is watched.
TEST_F(RadiologyCaptureTest, APluggedUsbDeviceShowsTheHintUntilDismissedOrAFolderIsWatched) {
  enum class Act { wait, dismiss, dismissWhileListing, watch };
  // One step: present is plugged in first, then act is done, then virtual time moves on by wait.
  // hint and polling are what must hold afterwards.
  struct UsbStep {
    Act act;
    QStringList present;
    std::chrono::milliseconds wait;
    bool hint;
    bool polling;
  };
  struct UsbCase {
    const char* name;
    QStringList atOpen;
    std::vector<UsbStep> steps;
  };
  const QString a = QStringLiteral("0547&PID_2009"), b = QStringLiteral("046D&PID_C52B"),
                c = QStringLiteral("1234&PID_0001");
  // Devices are compared with the last listing, not with all ever seen: in the second case b is
  // missing for two polls and shows the hint on its return. Dismissing stops the timer at once,
  // while watching a folder leaves it running until the next poll, hence polling is still true
  // after the watch step's 0 ms.
  const std::vector<UsbCase> cases = {
      {"a device plugged in shows the hint at the next poll",
       {a},
       {{Act::wait, {a, b}, 5999ms, false, true}, {Act::wait, {a, b}, 1ms, true, true}}},
      {"a device unplugged, or listed again, is nothing new",
       {a, b},
       {{Act::wait, {a}, 6s, false, true}, {Act::wait, {a}, 6s, false, true}, {Act::wait, {b, a}, 6s, true, true}}},
      {"once dismissed, no later device shows it",
       {a},
       {{Act::wait, {a, b}, 6s, true, true},
        {Act::dismiss, {a, b}, 0ms, false, false},
        {Act::wait, {a, b, c}, 12s, false, false}}},
      {"dismissed while a poll lists the devices",
       {a},
       {{Act::dismissWhileListing, {a, b}, 6s, false, false}, {Act::wait, {a, b, c}, 12s, false, false}}},
      {"a watched folder stops the polling",
       {a},
       {{Act::watch, {a}, 0ms, false, true},
        {Act::wait, {a, b}, 6s, false, false},
        {Act::wait, {a, b, c}, 12s, false, false}}},
  };
  QTemporaryDir exports;
  for (const UsbCase& k : cases) {
    SCOPED_TRACE(k.name);
    PluggedUsb plugged{k.atOpen, 0, std::nullopt};
    UsbDeviceProbe probe(plugged.runner(), QStringLiteral("C:/Windows"));
    const auto timers = std::make_shared<VirtualTimers>(DateTime::now());
    // A fresh watcher for each case, so a folder watched in one cannot silence the hint in the
    // next.
    watcher_ = std::make_unique<HotFolderWatcher>(&radiologyPrefs_);
    RadiologyCubit& p = openWith([&](RadiologyDeps& d) {
      d.usb = &probe;
      d.timers = timers;
      d.watcher = watcher_.get();
    });
    runTask(p.startUsbDetection());
    // The devices in atOpen are the starting point; one timer now waits for the first poll.
    ASSERT_EQ(timers->activeTimers(), 1);
    for (const UsbStep& step : k.steps) {
      plugged.vendorProducts = step.present;
      if (step.act == Act::dismiss) p.dismissUsbHint();
      if (step.act == Act::watch) ASSERT_TRUE(runTask(p.startWatching(exports.path(), RadiographType::periapical)));
      // Taken before time moves, so that a new listing can be told from earlier ones.
      const int before = plugged.lists;
      // The hold must be in place before the timer fires, or the poll would finish before it could
      // be dismissed halfway.
      if (step.act == Act::dismissWhileListing) plugged.held = Completer<bool>();
      timers->advance(step.wait);
      if (step.act == Act::dismissWhileListing) {
        ASSERT_TRUE(waitUntil([&] { return plugged.lists > before; }));
        p.dismissUsbHint();
        // Released after the dismissal, so the listing returns with b as a new device and must
        // still not show the hint. The hold is then dropped, so later listings run straight
        // through.
        plugged.held->complete(true);
        plugged.held.reset();
      }
      // Each poll that fell due has listed the devices and ended.
      if (timers->activeTimers() > 0 && step.wait >= 6s) ASSERT_TRUE(waitUntil([&] { return plugged.lists > before; }));
      // A counted listing has only begun; its result still has to reach the state.
      settleEvents();
      EXPECT_EQ(p.state().usbDeviceDetected, step.hint);
      EXPECT_EQ(timers->activeTimers(), step.polling ? 1 : 0);
    }
    // The page holds pointers to the probe and watcher of this round, so it is closed before they
    // go.
    runTask(p.close());
    runTask(watcher_->stop());
  }
}

// One dialog takes at most 500 files in, in their order; the rest are left
// out and logged.
TEST_F(RadiologyCaptureTest, OneDialogTakesAtMostFiveHundredFiles) {
  // The two pictures differ in size, so their bytes tell which of them was saved.
  const QByteArray lastTaken = intakePng(12, 12);
  const QByteArray beyond = intakePng(13, 13);
  struct BudgetCase {
    int chosen;
    bool beyondSaved;
  };
  // With 500 files, last.png is number 499 and beyond.png number 500, so both are taken. With 501
  // they move to 500 and 501, and the second falls outside.
  for (const BudgetCase c : {BudgetCase{500, true}, BudgetCase{501, false}}) {
    SCOPED_TRACE(c.chosen);
    AppLogger::resetForTesting();
    // Removes the films of the previous round, which would otherwise be found among this round's.
    runTask(db_->run([](Connection& conn) {
      conn.execute(QStringLiteral("DELETE FROM radiographs"));
      return 0;
    }));
    // Files that are gone cost a read each; the last two are films.
    QStringList chosen;
    for (int i = 0; i < c.chosen - 2; ++i) chosen << QDir(files_.path()).filePath(QStringLiteral("gone%1.png").arg(i));
    chosen << write(QStringLiteral("last.png"), lastTaken) << write(QStringLiteral("beyond.png"), beyond);
    dialogs_.files = chosen;
    RadiologyCubit& p = page();
    runTask(p.importFiles(RadiographType::bitewing));
    EXPECT_FALSE(p.state().busy);
    QSet<QByteArray> saved;
    // The stored files are compared by content, since the store gives them paths of its own.
    for (const Radiograph& film : films()) {
      QFile file(film.localPath.value_or(QString()));
      if (file.open(QIODevice::ReadOnly)) saved << file.readAll();
    }
    EXPECT_TRUE(saved.contains(lastTaken));
    EXPECT_EQ(saved.contains(beyond), c.beyondSaved);
    EXPECT_EQ(logHas(QStringLiteral("501 files chosen; the first 500 are taken in")), !c.beyondSaved);
    runTask(p.close());
  }
}

// The report's capture log: only the lines of TWAIN, radiology, sensors and
// capture, the last 60 of them, oldest first.
TEST_F(RadiologyCaptureTest, TheDiagnosticsKeepTheLastSixtyCaptureLines) {
  struct LogCase {
    int captureLines;
    int otherLines;
  };
  const QString tags[] = {QStringLiteral("Twain"), QStringLiteral("Radiology"), QStringLiteral("Sensor"),
                          QStringLiteral("Setup")};
  // 59, 60 and 61 stand on either side of the limit; the first case has log lines, but none that
  // belong in the report.
  for (const LogCase c : {LogCase{0, 5}, LogCase{59, 3}, LogCase{60, 0}, LogCase{61, 2}, LogCase{130, 40}}) {
    SCOPED_TRACE(c.captureLines);
    AppLogger::resetForTesting();
    QStringList expected;
    for (int i = 0, other = 0; i < c.captureLines || other < c.otherLines;) {
      if (other < c.otherLines && (i >= c.captureLines || i % 3 == 1)) {
        AppLogger::info(QStringLiteral("Billing"), QStringLiteral("paid %1").arg(other++));
        continue;
      }
      // The fourth kind names capture in its text only.
      const QString& tag = tags[i % 4];
      // Every fourth line is tagged Setup and reads "capture 3", "capture 7" and so on; it must be
      // kept for its text, as its tag alone would not qualify.
      const QString text =
          QStringLiteral("%1 %2").arg(tag == u"Setup" ? QStringLiteral("capture") : QStringLiteral("line")).arg(i);
      AppLogger::info(tag, text);
      expected << text;
      ++i;
    }
    RadiologyCubit& p = page();
    const QString report = runTask(p.collectDiagnostics());
    EXPECT_FALSE(p.state().busy);
    const qsizetype section = report.indexOf(QStringLiteral("[Recent capture log]"));
    ASSERT_GE(section, 0);
    // The section is read to the end of the report, and mid(1) drops its heading, leaving the log
    // lines.
    QStringList shown = report.mid(section).split(u'\n', Qt::SkipEmptyParts).mid(1);
    if (c.captureLines == 0) {
      EXPECT_EQ(shown, QStringList{QStringLiteral("  (nothing logged yet)")});
      continue;
    }
    // With 61 lines this drops the first one; with 59 the difference is -1, which max turns into 0
    // so that nothing is dropped.
    const QStringList kept = expected.mid(std::max<qsizetype>(0, expected.size() - 60));
    ASSERT_EQ(shown.size(), kept.size());
    // Comparing the ends leaves the report free to put something before each text, while the order
    // is still checked.
    for (qsizetype i = 0; i < kept.size(); ++i)
      EXPECT_TRUE(shown[i].endsWith(kept[i])) << shown[i].toStdString() << " / " << kept[i].toStdString();
    runTask(p.close());
  }
}

}  // namespace
}  // namespace qiv::test
