// The radiology page's state holder over the real store and real files:
// loading, automatic intake held until the member may write the patient's
// films, arrivals handed on when a page closes, the intake road's decisions
// for each origin and kind of bytes, and films kept in memory (then parked on
// disk) when their file or record cannot be written.

#include "radiology_cubit_fixture.h"

#include <QFileInfo>
#include <filesystem>
#include <random>
#include <semaphore>

namespace qiv::test {
namespace {

TEST_F(RadiologyCubitTest, LoadingShowsOnlyUntilTheFirstListAndALaterLoadKeepsTheFilms) {
  RadiologyCubit& page = open();
  page.load();
  EXPECT_TRUE(page.state().loading);
  ASSERT_TRUE(waitUntil([&] { return !page.state().loading; }));
  EXPECT_TRUE(page.state().items.isEmpty());

  ASSERT_EQ(runTask(page.ingest(intakePng(), QStringLiteral(".png"), CaptureOrigin::file, RadiographType::periapical))
                .outcome,
            IngestOutcome::saved);
  ASSERT_TRUE(waitUntil([&] { return page.state().items.size() == 1; }));
  page.load();
  EXPECT_FALSE(page.state().loading);
  EXPECT_EQ(page.state().items.size(), 1);
}

// The patient kept in the state is handed to every later caller; handing it
// out must leave the state's copy whole for the next one and for the page.
TEST_F(RadiologyCubitTest, ASavedFilmIsUploadedUnlessTheLocalDataChangedHandsMeanwhile) {
  IntakeObjectStore store;
  objects_ = &store;
  RadiologyCubit& page = open();
  ASSERT_EQ(
      runTask(page.ingest(intakePng(), QStringLiteral(".png"), CaptureOrigin::file, RadiographType::other)).outcome,
      IngestOutcome::saved);
  std::optional<Radiograph> film;
  ASSERT_TRUE(waitUntil([&] {
    const auto films = runTask(films_->getRadiographsForPatient(QStringLiteral("patient-1")));
    if (!films.isEmpty() && films[0].remoteUrl) film = films[0];
    return film.has_value();
  }));
  EXPECT_EQ(store.uploads, QStringList{QStringLiteral(".png")});

  // Another owner took the local data while the picture went up: the new
  // owner's store gets no address of the old owner's film.
  LocalDataGeneration& generations = LocalDataGeneration::instance();
  store.duringUpload = [&generations] { generations.settle(generations.bump()); };
  ASSERT_EQ(runTask(page.ingest(intakePng(64, 48), QStringLiteral(".png"), CaptureOrigin::file, RadiographType::other))
                .outcome,
            IngestOutcome::saved);
  runTask(page.close());
  EXPECT_EQ(store.uploads.size(), 2);
  int uploaded = 0;
  for (const Radiograph& f : runTask(films_->getRadiographsForPatient(QStringLiteral("patient-1"))))
    if (f.remoteUrl) ++uploaded;
  EXPECT_EQ(uploaded, 1);
}

TEST_F(RadiologyCubitTest, TheLastPageToCloseStopsTheWatchButLeavesItSwitchedOn) {
  QTemporaryDir exports;
  watcher_ = std::make_unique<HotFolderWatcher>();
  runTask(watcher_->start(exports.path(), [](QString, QByteArray) -> QCoro::Task<> { co_return; }));
  ASSERT_TRUE(radiologyPrefs_.setWatchFolderEnabled(true));
  RadiologyCubit& first = open(QStringLiteral("patient-12"));
  RadiologyCubit& second = open();
  runTask(second.resumeIntake());
  EXPECT_EQ(second.state().watchingPath, exports.path());

  runTask(second.close());
  EXPECT_EQ(watcher_->folder(), exports.path());
  runTask(first.close());
  EXPECT_FALSE(watcher_->folder());
  EXPECT_TRUE(radiologyPrefs_.watchFolderEnabled());
}

TEST_F(RadiologyCubitTest, AFilmDeletedOnThePageComesBackAsItWas) {
  RadiologyCubit& page = open();
  runTask(page.ingest(intakePng(), QStringLiteral(".png"), CaptureOrigin::file, RadiographType::bitewing));
  const Radiograph film = runTask(films_->getRadiographsForPatient(QStringLiteral("patient-1")))[0];
  runTask(page.deleteFilm(film));
  EXPECT_FALSE(runTask(films_->getRadiograph(film.id)));
  Radiograph stale = film;
  stale.type = RadiographType::other;  // the page's older copy
  runTask(page.restoreFilm(stale));
  const auto back = runTask(films_->getRadiograph(film.id));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->type, RadiographType::bitewing);
  EXPECT_EQ(back->localPath, film.localPath);
}

TEST_F(RadiologyCubitTest, ThePagesPatientStaysWholeAfterEveryCallerGotIt) {
  patients_ = std::make_unique<OfflinePatientRepository>(*db_, *engine_, session_, *permissions_);
  Patient p;
  p.id = QStringLiteral("patient-1");
  p.firstName = QStringLiteral("Sara");
  p.lastName = QStringLiteral("Karimi");
  p.dateOfBirth = DateTime::local(1990, 4, 1);
  p.createdAt = DateTime::fromMillisecondsSinceEpoch(DateTime::now().secondsSinceEpoch() * 1000);
  runTask(patients_->savePatient(p, false));

  RadiologyCubit& page = open();
  page.load();
  ASSERT_TRUE(waitUntil([&] { return page.state().patient.has_value(); }));
  for (int call = 0; call < 2; ++call) {
    const std::optional<Patient> got = runTask(page.openPatient());
    ASSERT_TRUE(got);
    EXPECT_EQ(got->firstName, QStringLiteral("Sara")) << "call " << call;
  }
  ASSERT_TRUE(page.state().patient);
  EXPECT_EQ(page.state().patient->firstName, QStringLiteral("Sara"));
  EXPECT_EQ(page.state().patient->lastName, QStringLiteral("Karimi"));
}

TEST_F(RadiologyCubitTest, AutomaticIntakeStartsSuspendedAndResumesOnlyWhenWritingIsAllowed) {
  hub_.stash(arrival(QStringLiteral("/in/a.png")));
  RadiologyCubit& page = open();
  EXPECT_TRUE(page.intakeSuspended());

  blocker_ = FilmWriteRefused(FilmWriteRefusal::noPermission);
  runTask(page.resumeIntake());
  EXPECT_TRUE(page.intakeSuspended());
  blocker_.reset();
  blockerFails_ = true;  // a check that failed refuses
  runTask(page.resumeIntake());
  EXPECT_TRUE(page.intakeSuspended());
  EXPECT_TRUE(page.state().pendingArrivals.isEmpty());
  EXPECT_EQ(hub_.unfiled().size(), 1);

  blockerFails_ = false;
  runTask(page.resumeIntake());
  EXPECT_FALSE(page.intakeSuspended());
  ASSERT_EQ(page.state().pendingArrivals.size(), 1);
  EXPECT_TRUE(hub_.unfiled().isEmpty());
}

TEST_F(RadiologyCubitTest, ClosingPassesWaitingArrivalsToTheTopPageUnlessItsPatientDeclinedThem) {
  RadiologyCubit& other = open(QStringLiteral("patient-12"));
  runTask(other.resumeIntake());
  RadiologyCubit& page = open();
  hub_.stash(arrival(QStringLiteral("/in/a.png")));
  hub_.stash(arrival(QStringLiteral("/in/b.png"), {QStringLiteral("patient-12")}));
  runTask(page.resumeIntake());
  ASSERT_EQ(page.state().pendingArrivals.size(), 2);
  EXPECT_TRUE(other.state().pendingArrivals.isEmpty());

  runTask(page.close());
  EXPECT_EQ(hub_.topPage(), &other);
  ASSERT_EQ(other.state().pendingArrivals.size(), 1);
  EXPECT_EQ(other.state().pendingArrivals[0].sourcePath, QStringLiteral("/in/a.png"));
  ASSERT_EQ(hub_.unfiled().size(), 1);
  EXPECT_EQ(hub_.unfiled()[0].sourcePath, QStringLiteral("/in/b.png"));

  // The last page gone, its arrivals wait for the next page.
  runTask(other.close());
  EXPECT_EQ(hub_.unfiled().size(), 2);
  EXPECT_EQ(hub_.topPage(), nullptr);
}

struct IntakeCase {
  const char* name;
  CaptureOrigin origin;
  QByteArray (*bytes)();
  const char* extension;
  IngestOutcome outcome;
  const char* code;    // the refusal's, or empty
  const char* source;  // of the saved film, or empty
  bool sensorCalibrated;
};

QByteArray garbage() { return QByteArray(400, 'x'); }
QByteArray png() { return intakePng(); }
QByteArray dicom() { return intakeDicom(); }
// The box header of a HEIC photo.
QByteArray heic() {
  QByteArray b(
      "\0\0\0\x18"
      "ftypheic\0\0\0\0mif1heic",
      24);
  b.append(QByteArray(200, '\0'));
  return b;
}

const IntakeCase kIntakeCases[] = {
    {"PickedPng", CaptureOrigin::file, png, ".png", IngestOutcome::saved, "", "import", false},
    {"GalleryPng", CaptureOrigin::gallery, png, ".png", IngestOutcome::saved, "", "import", false},
    {"CameraNeverSensorCalibrated", CaptureOrigin::camera, png, ".jpg", IngestOutcome::saved, "", "capture", false},
    {"DeviceSensorCalibrated", CaptureOrigin::device, png, ".png", IngestOutcome::saved, "", "folder", true},
    {"FolderSensorCalibrated", CaptureOrigin::folder, png, ".png", IngestOutcome::saved, "", "folder", true},
    {"HeicRefused", CaptureOrigin::file, heic, ".heic", IngestOutcome::refused, "image_heic", "", false},
    {"GarbageRefused", CaptureOrigin::gallery, garbage, ".png", IngestOutcome::refused, "image_unreadable", "", false},
    {"BadDcmInImageDialog", CaptureOrigin::file, garbage, ".dcm", IngestOutcome::refused, "dicom_no_image", "", false},
    {"BadDcmInDicomDialog", CaptureOrigin::dicomFile, garbage, ".dcm", IngestOutcome::refused, "not_dicom", "", false},
    {"BadDcmInFolder", CaptureOrigin::folder, garbage, ".dcm", IngestOutcome::refused, "not_dicom", "", false},
    {"BadPush", CaptureOrigin::dicomPush, garbage, ".dcm", IngestOutcome::refused, "dicom_no_image", "", false},
    // Under no extension, the DICOM magic sends it down the DICOM road.
    {"DicomWithoutExtension", CaptureOrigin::file, dicom, "", IngestOutcome::saved, "", "dicom", false},
    {"PickedDicomOfNobodyFiled", CaptureOrigin::dicomFile, dicom, ".dcm", IngestOutcome::saved, "", "dicom", false},
    // Nobody chose a pushed object that names nobody known: it waits for the user.
    {"PushedDicomOfNobodyHeld", CaptureOrigin::dicomPush, dicom, ".dcm", IngestOutcome::held, "", "", false},
};

class IntakeRoadTest : public RadiologyCubitTest, public ::testing::WithParamInterface<IntakeCase> {};

TEST_P(IntakeRoadTest, EachOriginAndKindOfBytesTakesItsRoad) {
  const IntakeCase& c = GetParam();
  ASSERT_TRUE(radiologyPrefs_.setSensorPixelPitchMicrons(20.0));
  RadiologyCubit& page = open();
  const IngestResult result = runTask(page.ingest(c.bytes(), QString::fromLatin1(c.extension), c.origin,
                                                  RadiographType::bitewing, {QStringLiteral("film.x")}));
  EXPECT_EQ(result.outcome, c.outcome);
  const auto films = runTask(films_->getRadiographsForPatient(QStringLiteral("patient-1")));
  if (c.outcome == IngestOutcome::refused) {
    EXPECT_EQ(result.code, QString::fromLatin1(c.code));
    EXPECT_EQ(result.detail, QStringLiteral("film.x"));
  }
  if (c.outcome != IngestOutcome::saved) {
    EXPECT_TRUE(films.isEmpty());
    EXPECT_EQ(filmFiles(), 0);
    EXPECT_EQ(page.state().heldDicom.size(), c.outcome == IngestOutcome::held ? 1 : 0);
    return;
  }
  ASSERT_EQ(films.size(), 1);
  const Radiograph& film = films[0];
  EXPECT_EQ(film.source, QString::fromLatin1(c.source));
  ASSERT_TRUE(film.localPath);
  EXPECT_TRUE(QFile::exists(*film.localPath));
  // A DICOM film takes its type from the modality (IO: periapical).
  EXPECT_EQ(film.type, film.source == u"dicom" ? RadiographType::periapical : RadiographType::bitewing);
  if (c.sensorCalibrated) {
    EXPECT_EQ(film.calibrationSource, QStringLiteral("sensor"));
    EXPECT_NEAR(film.pixelSpacingMm.value_or(0), 0.02, 1e-9);
  } else {
    EXPECT_FALSE(film.calibrationSource);
  }
}

INSTANTIATE_TEST_SUITE_P(Origins, IntakeRoadTest, ::testing::ValuesIn(kIntakeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A film the decoder cannot show, and one whose pixels end early, are filed
// (the file is the record) with the notice that names what cannot be shown.
TEST_F(RadiologyCubitTest, FilmsThatCannotBeShownAreFiledWithTheirNotice) {
  QByteArray oneBit = intakeDicom();
  // Bits Allocated 16 (0x10 0x00 after "US" and its length 2) becomes 1.
  const qsizetype bits = oneBit.indexOf(QByteArray("\x28\x00\x00\x01US\x02\x00\x10\x00", 10));
  ASSERT_GT(bits, 0);
  oneBit[bits + 8] = '\x01';
  const QByteArray whole = intakeDicom();
  const struct {
    const char* name;
    QByteArray bytes;
    QString detail;
  } cases[] = {
      {"cut short", whole.left(whole.size() - 20), QStringLiteral("damaged file: the pixel data ends early")},
      {"1-bit", oneBit, QStringLiteral("Explicit VR Little Endian, 1-bit samples")},
  };
  RadiologyCubit& page = open();
  int filed = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    page.clearError();
    const IngestResult result = runTask(page.ingest(c.bytes, QStringLiteral(".dcm"), CaptureOrigin::dicomFile,
                                                    RadiographType::bitewing, {QStringLiteral("film.dcm")}));
    EXPECT_EQ(result.outcome, IngestOutcome::saved);
    EXPECT_EQ(page.state().error, QStringLiteral("dicom_saved_undecodable"));
    EXPECT_EQ(page.state().errorDetail, c.detail);
    EXPECT_EQ(runTask(films_->getRadiographsForPatient(QStringLiteral("patient-1"))).size(), ++filed);
  }
}

TEST_F(RadiologyCubitTest, CaptureTimesInTheFutureBecomeNowAndTheEditAcceptsFiveMinutesAhead) {
  ClockOverride clock(DateTime::local(2024, 5, 1, 10, 0));
  RadiologyCubit& page = open();
  const DateTime past = DateTime::local(2024, 4, 2, 8, 0);
  runTask(page.ingest(intakePng(), QStringLiteral(".png"), CaptureOrigin::folder, RadiographType::other,
                      {.takenHint = past}));
  runTask(page.ingest(intakePng(), QStringLiteral(".png"), CaptureOrigin::folder, RadiographType::other,
                      {.takenHint = DateTime::local(2024, 5, 1, 10, 1)}));
  auto films = runTask(films_->getRadiographsForPatient(QStringLiteral("patient-1")));
  ASSERT_EQ(films.size(), 2);
  EXPECT_EQ(films[0].captureDate, DateTime::local(2024, 5, 1, 10, 0));
  EXPECT_EQ(films[1].captureDate, past);

  const Radiograph film = films[0];
  struct DateCase {
    DateTime date;
    bool accepted;
  };
  const DateCase dates[] = {
      {DateTime::local(2024, 5, 1, 10, 5), true},
      {DateTime::local(2024, 5, 1, 10, 5, 1), false},
      {DateTime::local(1899, 12, 31), false},
      {DateTime::local(1900, 1, 1), true},
  };
  for (const DateCase& d : dates) {
    page.clearError();
    EXPECT_EQ(runTask(page.setCaptureDate(film, d.date)), d.accepted) << d.date.toQDateTime().toString().toStdString();
    EXPECT_EQ(page.state().error, d.accepted ? std::nullopt : std::optional<QString>(QStringLiteral("date_invalid")));
  }
  Radiograph gone = film;
  gone.id = QStringLiteral("no-such-film");
  EXPECT_FALSE(runTask(page.setCaptureDate(gone, DateTime::local(2024, 1, 1))));
  EXPECT_EQ(page.state().error, QStringLiteral("film_gone"));
}

TEST_F(RadiologyCubitTest, ARefusedRecordKeepsTheFilmAndItsRetryWritesNoSecondFile) {
  // The store refuses the record (the member lost the right meanwhile): the
  // file is on disk, the film in memory.
  signInAs(UserRole::receptionist);
  RadiologyCubit& page = open();
  const IngestResult result =
      runTask(page.ingest(intakePng(), QStringLiteral(".png"), CaptureOrigin::file, RadiographType::other));
  EXPECT_EQ(result.outcome, IngestOutcome::unsaved);
  EXPECT_EQ(page.state().error, QStringLiteral("save_failed"));
  ASSERT_EQ(page.state().unsaved.size(), 1);
  const UnsavedCapture capture = page.state().unsaved[0];
  EXPECT_EQ(capture.reason, QStringLiteral("save_failed"));
  ASSERT_TRUE(capture.localPath);
  EXPECT_EQ(filmFiles(), 1);

  // Still refused: back under the same id.
  EXPECT_FALSE(runTask(page.retryUnsaved(capture)));
  ASSERT_EQ(page.state().unsaved.size(), 1);
  EXPECT_EQ(page.state().unsaved[0].unsavedId, capture.unsavedId);

  signInAs(UserRole::dentist);
  EXPECT_TRUE(runTask(page.retryUnsaved(page.state().unsaved[0])));
  EXPECT_TRUE(page.state().unsaved.isEmpty());
  EXPECT_FALSE(page.state().busy);
  EXPECT_EQ(filmFiles(), 1);
  const auto films = runTask(films_->getRadiographsForPatient(QStringLiteral("patient-1")));
  ASSERT_EQ(films.size(), 1);
  EXPECT_EQ(films[0].localPath, capture.localPath);
}

// Records queued while the run before them is stored are stored together,
// their files flushed first. One whose record the store refuses, or whose
// file went before its flush, fails alone: the others of its run are stored,
// in the order they came.
TEST_F(RadiologyCubitTest, AFailingRecordInARunFailsAloneAndTheOthersAreStoredInOrder) {
  const QString refuseCbct = QStringLiteral(
                                 "CREATE TRIGGER refuse_cbct BEFORE INSERT ON radiographs WHEN NEW.type = '%1' "
                                 "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END")
                                 .arg(code(RadiographType::cbct));
  enum class Fault { recordRefused, fileGone };
  struct RunCase {
    const char* name;
    Fault fault;
    const char* code;
    bool keepsFile;
  };
  const RunCase cases[] = {
      {"the store refuses its record", Fault::recordRefused, "save_failed", true},
      {"its file went before it was flushed", Fault::fileGone, "disk_write_failed", false},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.name);
    sql(refuseCbct);
    QDir(RadiographStorage::folder()).removeRecursively();
    const QString patient = QStringLiteral("patient-") + QString::number(int(c.fault) + 1);
    RadiologyCubit& page = open(patient);
    const RadiographType faulty = c.fault == Fault::recordRefused ? RadiographType::cbct : RadiographType::other;
    const RadiographType types[] = {RadiographType::periapical, RadiographType::bitewing, faulty,
                                    RadiographType::panoramic};
    // The store's thread held: the first record waits for it, and the three
    // after it queue behind as one run.
    std::binary_semaphore held(0);
    QCoro::Task<int> hold = db_->run([&held](Connection&) {
      held.acquire();
      return 0;
    });
    std::vector<QCoro::Task<IngestResult>> intakes;
    const std::vector<Completer<bool>> turns(4);
    // Each taken in once the one before is queued, as the arrivals' queue does.
    for (int i = 0; i < 4; ++i) {
      intakes.push_back(page.ingest(intakePng(40 + i), QStringLiteral(".png"), CaptureOrigin::file, types[i],
                                    {.turnEnded = turns[size_t(i)]}));
      ASSERT_TRUE(runTask(turns[size_t(i)].future()));
    }
    if (c.fault == Fault::fileGone)
      for (const QFileInfo& file : QDir(RadiographStorage::folder()).entryInfoList(QDir::Files)) {
        QFile f(file.filePath());
        if (f.open(QIODevice::ReadOnly) && f.readAll() == intakePng(42)) ASSERT_TRUE(QFile::remove(file.filePath()));
      }
    held.release();
    runTask(std::move(hold));

    std::vector<IngestOutcome> outcomes;
    for (auto& intake : intakes) outcomes.push_back(runTask(std::move(intake)).outcome);
    EXPECT_EQ(outcomes, (std::vector<IngestOutcome>{IngestOutcome::saved, IngestOutcome::saved, IngestOutcome::unsaved,
                                                    IngestOutcome::saved}));
    EXPECT_EQ(page.state().error, QString::fromLatin1(c.code));
    ASSERT_EQ(page.state().unsaved.size(), 1);
    EXPECT_EQ(page.state().unsaved[0].radiograph.type, faulty);
    EXPECT_EQ(page.state().unsaved[0].localPath.has_value(), c.keepsFile);
    QStringList order;
    for (const Json& row : queued(QStringLiteral("radiographs")))
      if (jsonString(row, "patient_id") == patient) order << jsonString(row, "type");
    EXPECT_EQ(order, (QStringList{code(RadiographType::periapical), code(RadiographType::bitewing),
                                  code(RadiographType::panoramic)}));
    // The film kept for a retry is stored whole once the fault is gone.
    sql(QStringLiteral("DROP TRIGGER refuse_cbct"));
    EXPECT_TRUE(runTask(page.retryUnsaved(page.state().unsaved[0])));
    const auto films = runTask(films_->getRadiographsForPatient(patient));
    ASSERT_EQ(films.size(), 4);
    for (const Radiograph& film : films) {
      QFile file(film.localPath.value_or(QString()));
      EXPECT_TRUE(file.open(QIODevice::ReadOnly) && QImage::fromData(file.readAll()).width() >= 40);
    }
  }
}

// A pushed object's file is on the disk before the receiver announces it:
// its film takes that file, and its record is stored only while the file
// is still there, alone failing when it went before the record's turn.
TEST_F(RadiologyCubitTest, APushedFilmsRecordPointsAtItsReceivedFileAndFailsAloneWhenThatFileWent) {
  RadiologyCubit& page = open();
  const QDir incoming(RadiographStorage().incomingDicomDirectory());
  const QByteArray bytes = intakeDicom();
  QStringList received;
  for (const char* name : {"kept.dcm", "gone.dcm"}) {
    received << incoming.filePath(QString::fromLatin1(name));
    QFile file(received.back());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
  }
  // The store's thread held, so both records wait for their turn.
  std::binary_semaphore held(0);
  QCoro::Task<int> hold = db_->run([&held](Connection&) {
    held.acquire();
    return 0;
  });
  std::vector<QCoro::Task<IngestResult>> intakes;
  const std::vector<Completer<bool>> turns(2);
  for (int i = 0; i < 2; ++i) {
    const QString& path = received[i];
    intakes.push_back(page.ingest(bytes, QStringLiteral(".dcm"), CaptureOrigin::dicomPush, RadiographType::other,
                                  {.name = QFileInfo(path).fileName(),
                                   .skipPatientCheck = true,
                                   .sourcePath = path,
                                   .stamp = HotFolderWatcher::statOf(path),
                                   .turnEnded = turns[size_t(i)]}));
    ASSERT_TRUE(runTask(turns[size_t(i)].future()));
  }
  // Each film holds its received file under a name of its own.
  QString keptFilm;
  for (const QFileInfo& film : QDir(RadiographStorage::folder()).entryInfoList(QDir::Files)) {
    const std::filesystem::path filmPath(film.filePath().toStdU16String());
    if (std::filesystem::equivalent(filmPath, std::filesystem::path(received[0].toStdU16String())))
      keptFilm = film.filePath();
    if (std::filesystem::equivalent(filmPath, std::filesystem::path(received[1].toStdU16String())))
      ASSERT_TRUE(QFile::remove(film.filePath()));
  }
  ASSERT_FALSE(keptFilm.isEmpty());
  held.release();
  runTask(std::move(hold));

  std::vector<IngestOutcome> outcomes;
  for (auto& intake : intakes) outcomes.push_back(runTask(std::move(intake)).outcome);
  EXPECT_EQ(outcomes, (std::vector<IngestOutcome>{IngestOutcome::saved, IngestOutcome::unsaved}));
  EXPECT_EQ(page.state().error, QStringLiteral("disk_write_failed"));
  ASSERT_EQ(page.state().unsaved.size(), 1);
  const auto films = runTask(films_->getRadiographsForPatient(QStringLiteral("patient-1")));
  ASSERT_EQ(films.size(), 1);
  EXPECT_EQ(films[0].localPath, keptFilm);
  QFile kept(keptFilm);
  EXPECT_TRUE(kept.open(QIODevice::ReadOnly) && kept.readAll() == bytes);
  // Filed, the received name is gone; the one not filed still waits.
  EXPECT_FALSE(QFile::exists(received[0]));
  EXPECT_TRUE(QFile::exists(received[1]));
}

TEST_F(RadiologyCubitTest, AFilmThatCouldNotBeWrittenIsParkedOnDiskWhenThePageCloses) {
  blockFilmFolder();
  RadiologyCubit& page = open();
  const QByteArray bytes = intakePng();
  EXPECT_EQ(runTask(page.ingest(bytes, QStringLiteral(".png"), CaptureOrigin::file, RadiographType::other)).outcome,
            IngestOutcome::unsaved);
  EXPECT_EQ(page.state().error, QStringLiteral("disk_write_failed"));
  ASSERT_EQ(page.state().unsaved.size(), 1);
  const QString unsavedId = page.state().unsaved[0].unsavedId;
  EXPECT_FALSE(page.state().unsaved[0].localPath);
  EXPECT_TRUE(runTask(films_->getRadiographsForPatient(QStringLiteral("patient-1"))).isEmpty());

  // The film folder still blocked: the bytes go to the temporary folder.
  runTask(page.close());
  const QString parked = QDir(QDir::tempPath()).filePath(QStringLiteral("qiv_unsaved_") + unsavedId + ".png");
  QFile file(parked);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), bytes);
  file.remove();
  EXPECT_TRUE(logHas(QStringLiteral("its bytes were written to")));
}

// Outside bytes of every shape (films cut short, bytes flipped, a DICOM
// marker planted in noise, noise alone) through each origin's road: the
// intake never fails another way than with one of its refusals, holds only
// DICOM, and a saved film is one whose file was written. The DICOM marker
// test agrees with its definition on every input. Deterministic seed.
TEST_F(RadiologyCubitTest, MutatedAndRandomBytesEndAsAFilmAHoldOrADefinedRefusal) {
  RadiologyCubit& page = open();
  runTask(page.resumeIntake());
  std::mt19937 random(104);
  const QList<QByteArray> seeds{intakePng(), intakeDicom()};
  const QSet<QString> refusals{QStringLiteral("not_dicom"), QStringLiteral("dicom_no_image"),
                               QStringLiteral("image_heic"), QStringLiteral("image_unreadable")};
  const CaptureOrigin origins[] = {CaptureOrigin::file, CaptureOrigin::folder, CaptureOrigin::dicomFile,
                                   CaptureOrigin::dicomPush};
  int saved = 0, refused = 0;
  for (int round = 0; round < 200; ++round) {
    QByteArray bytes;
    switch (round % 4) {
      case 0:  // a film cut short
        bytes = seeds[round / 4 % 2].left(qsizetype(random() % seeds[round / 4 % 2].size()));
        break;
      case 1: {  // a film with bytes flipped
        bytes = seeds[round / 4 % 2];
        for (int i = 0; i < 1 + int(random() % 8); ++i) bytes[qsizetype(random() % bytes.size())] = char(random());
        break;
      }
      case 2:  // the marker in noise
        bytes.resize(128 + qsizetype(random() % 400));
        for (char& c : bytes) c = char(random());
        if (bytes.size() >= 132) bytes.replace(128, 4, "DICM");
        break;
      default:  // noise
        bytes.resize(qsizetype(random() % 600));
        for (char& c : bytes) c = char(random());
    }
    EXPECT_EQ(HotFolderWatcher::hasDicomMagic(bytes), bytes.size() >= 132 && bytes.mid(128, 4) == "DICM");
    const CaptureOrigin origin = origins[random() % 4];
    const IngestResult result = runTask(page.ingest(bytes, QStringLiteral(".png"), origin, RadiographType::other));
    switch (result.outcome) {
      case IngestOutcome::saved: ++saved; break;
      case IngestOutcome::refused:
        ++refused;
        EXPECT_TRUE(result.code && refusals.contains(*result.code)) << "round " << round;
        break;
      case IngestOutcome::held:
        // DICOM by the road's own test (the name given is a picture's).
        EXPECT_TRUE(origin == CaptureOrigin::dicomPush || origin == CaptureOrigin::dicomFile ||
                    HotFolderWatcher::hasDicomMagic(bytes))
            << "round " << round;
        break;
      case IngestOutcome::unsaved: ADD_FAILURE() << "round " << round << " kept unsaved"; break;
    }
  }
  EXPECT_GT(refused, 0);
  EXPECT_GT(saved, 0);
  EXPECT_EQ(filmFiles(), saved);
  EXPECT_TRUE(page.state().unsaved.isEmpty());
}

}  // namespace
}  // namespace qiv::test
