// New films reaching an open radiology page, through its state holder as
// the page runs it (the real store, film folder, receiver and watcher):
// - a panoramic unit's batch: storescu sends 40 16-bit 3000 x 2000 films
//   (12 MB each) in one association to the shared receiver, timed until the
//   40th record is saved; against DCMTK's storescp receiving the same batch
//   into a folder, in alternate rounds. Goals: at most 1.5x storescp's time,
//   and each record saved at most 250 ms after its file was announced;
// - a sensor's software dropping 1,000 PNG films at once into the watched
//   folder; against a plain loop reading each file and storing its file and
//   record. Goals: each saved exactly once and whole, the last at most 3 s
//   after the last write, and per file at most 1.3x the plain loop.
#include "core/utils/app_support_dir.h"
#include "data/capture/dicom/dicom_scp_server.h"
#include "data/capture/hot_folder_watcher.h"
#include "data/imaging/offline_radiograph_repository.h"
#include "data/imaging/radiograph_storage.h"
#include "data/settings/radiology_prefs.h"
#include "presentation/features/radiology/radiology_cubit.h"
#include "presentation/features/radiology/radiology_intake_hub.h"

#include "bench_films.h"
#include "bench_goal.h"
#include "bench_patients.h"
#include "support/backend/run_task.h"
#include "support/temp_preferences.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUuid>
#include <cstring>
#include <thread>

namespace {

using namespace qiv;
using test::runTask;

constexpr int kPushedFilms = 40;
constexpr int kDroppedFilms = 1000;
const QString kPatient = QStringLiteral("p-bench");

// The device's dentist, with the page's patient, its films and its page.
struct IntakeBenchDevice : bench::BenchDevice {
  QTemporaryDir support;
  test::TempPreferences prefStore;
  std::unique_ptr<RadiologyPrefs> prefs;
  std::unique_ptr<OfflineRadiographRepository> films;
  RadiologyIntakeHub hub;
  std::unique_ptr<HotFolderWatcher> watcher;

  IntakeBenchDevice() {
    AppSupportDir::setResolver([path = support.path()] { return path; });
    session.role = UserRole::dentist;
    session.isProvider = true;
    session.bumpRevision();
    prefs = std::make_unique<RadiologyPrefs>(prefStore.prefs(), [](const QString& p) { return p; });
    films = std::make_unique<OfflineRadiographRepository>(*db, *engine, session, *permissions);
    watcher = std::make_unique<HotFolderWatcher>(prefs.get());
    Patient p = bench::benchPatientAt(0, QStringLiteral("p"));
    p.id = kPatient;
    runTask(patients->savePatient(p, false));
  }
  ~IntakeBenchDevice() {
    watcher.reset();
    stop();
    films.reset();
    AppSupportDir::resetResolver();
  }
  std::unique_ptr<RadiologyCubit> page() {
    RadiologyDeps deps{*films,
                       *prefs,
                       hub,
                       [](QString) -> QCoro::Task<std::optional<FilmWriteRefused>> { co_return std::nullopt; },
                       patients.get(),
                       nullptr,
                       watcher.get(),
                       [](const QString& folder, const QString& ae, int port) {
                         return std::make_unique<DicomScpServer>(folder, ae, port, DicomScpLimits{},
                                                                 QHostAddress(QHostAddress::LocalHost));
                       }};
    auto cubit = std::make_unique<RadiologyCubit>(kPatient, std::move(deps));
    runTask(cubit->resumeIntake());
    return cubit;
  }
  void dropFilms() {
    run([](Connection& c) {
      c.execute(QStringLiteral("DELETE FROM radiographs"));
      return 0;
    });
    clearOutbox();
    QDir(RadiographStorage::folder()).removeRecursively();
  }
};

int spareLocalPort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();
}

void pushedBatchToAnOpenPage() {
  const QString storescu = QStandardPaths::findExecutable(QStringLiteral("storescu"));
  const QString storescp = QStandardPaths::findExecutable(QStringLiteral("storescp"));
  if (storescu.isEmpty() || storescp.isEmpty()) {
    bench::report({QStringLiteral("DICOM pushes to an open page"), QStringLiteral("-"), QStringLiteral("-"),
                   QStringLiteral("-"), QStringLiteral("DCMTK's storescu and storescp installed"), false});
    return;
  }
  IntakeBenchDevice device;
  QTemporaryDir dir;
  const QStringList sent =
      bench::writeSixteenBitFilmBatch(dir.path(), kPushedFilms, QStringLiteral("2.25.5678"), kPatient.toLatin1());

  device.prefs->setDicomPort(0);
  device.prefs->setDicomListenerEnabled(true);
  std::unique_ptr<RadiologyCubit> page = device.page();
  page->load();
  bench::spinUntil([&] { return page->state().dicomListening && !page->state().loading; }, 30000);
  DicomScpServer* receiver = device.hub.sharedDicom();
  if (!receiver || !receiver->boundPort()) {
    bench::report({QStringLiteral("DICOM pushes to an open page"), QStringLiteral("-"), QStringLiteral("-"),
                   QStringLiteral("-"), QStringLiteral("the shared receiver listening"), false});
    return;
  }
  // Announced and saved, in order: the page takes its pushes one at a time.
  QElapsedTimer clock;
  clock.start();
  QList<qint64> announcedAt, savedAt;
  QObject::connect(receiver, &DicomScpServer::imageReceived, [&] { announcedAt << clock.nsecsElapsed(); });
  QObject::connect(page.get(), &RadiologyCubit::stateChanged, [&](const RadiologyState& s) {
    while (savedAt.size() < s.items.size()) savedAt << clock.nsecsElapsed();
  });

  const QString theirs = dir.filePath(QStringLiteral("theirs"));
  QDir().mkpath(theirs);
  const int theirPort = spareLocalPort();
  QProcess scp;
  scp.start(storescp, {QStringLiteral("-od"), theirs, QString::number(theirPort)});
  scp.waitForStarted(test::safetyNetMs(30000));
  const auto send = [&](int port, const QString& called) {
    QProcess scu;
    scu.setProcessChannelMode(QProcess::MergedChannels);
    scu.start(storescu,
              QStringList{QStringLiteral("-aec"), called, QStringLiteral("127.0.0.1"), QString::number(port)} + sent);
    bench::spinUntil([&] { return scu.state() == QProcess::NotRunning; }, 600000);
    return scu.exitCode() == 0;
  };
  bool whole = true;
  double worstLag = 0;
  int pushes = 0;  // the first is the warm round, not counted
  const auto paired = bench::interleave(
      3,
      [&] {
        announcedAt.clear();
        savedAt.clear();
        whole = send(*receiver->boundPort(), QStringLiteral("QIV_SCP")) && whole;
        whole = bench::spinUntil([&] { return savedAt.size() >= kPushedFilms; }, 600000) && whole;
        const bool counted = ++pushes > 1;
        for (int i = 0; counted && i < kPushedFilms && i < announcedAt.size(); ++i)
          worstLag = std::max(worstLag, (savedAt[i] - announcedAt[i]) / 1e9);
      },
      [&] { whole = send(theirPort, QStringLiteral("ANY-SCP")) && whole; },
      [&] {
        page->load();
        device.dropFilms();
        QDir(RadiographStorage::incomingFolder()).removeRecursively();
        QDir(theirs).removeRecursively();
        QDir().mkpath(theirs);
        bench::spinUntil([&] { return page->state().items.isEmpty(); }, 30000);
      });
  scp.kill();
  scp.waitForFinished(test::safetyNetMs(30000));
  runTask(page->close());
  bench::report({QStringLiteral("DICOM pushes: 40 films (480 MB) saved on an open page, against storescp"),
                 bench::millis(paired.subject), bench::millis(paired.baseline), bench::ratioText(paired.ratio),
                 QStringLiteral("<= 1.5x storescp's time"), whole && paired.ratio.median <= 1.5});
  bench::report({QStringLiteral("DICOM pushes: a record saved after its file was announced (worst)"),
                 QStringLiteral("%1 ms").arg(worstLag * 1e3, 0, 'f', 1), QStringLiteral("-"), QStringLiteral("-"),
                 QStringLiteral("<= 250 ms"), whole && worstLag <= 0.25});
}
QIV_BENCH_GOAL(pushedBatchToAnOpenPage);

// A film of its own: its index written in its top rows as black and white
// blocks, so no two of the batch have the same pixels or bytes.
QByteArray droppedFilm(int index) {
  QImage image(320, 240, QImage::Format_Grayscale8);
  image.fill(64 + index % 128);
  for (int y = 0; y < 8; ++y) {
    uchar* row = image.scanLine(y);
    for (int bit = 0; bit < 16; ++bit) std::memset(row + bit * 20, (index >> bit) & 1 ? 255 : 0, 20);
  }
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG", 100);
  return out;
}

void batchDroppedIntoTheWatchedFolder() {
  IntakeBenchDevice device;
  QTemporaryDir exports;
  std::vector<QByteArray> contents;
  for (int i = 0; i < kDroppedFilms; ++i) contents.push_back(droppedFilm(i));
  std::unique_ptr<RadiologyCubit> page = device.page();
  page->load();
  if (!runTask(page->startWatching(exports.path(), RadiographType::periapical))) {
    bench::report({QStringLiteral("watched-folder batch"), QStringLiteral("-"), QStringLiteral("-"),
                   QStringLiteral("-"), QStringLiteral("the folder watched"), false});
    return;
  }
  QElapsedTimer clock;
  clock.start();
  qint64 firstDelivery = -1, lastSaved = 0;
  QObject::connect(device.watcher.get(), &HotFolderWatcher::delivered, [&] {
    if (firstDelivery < 0) firstDelivery = clock.nsecsElapsed();
  });
  // Written at once by another thread, as the sensor's software does.
  std::thread writer([&] {
    for (int i = 0; i < kDroppedFilms; ++i) {
      QFile f(QDir(exports.path()).filePath(QStringLiteral("exp%1.png").arg(i, 4, 10, QLatin1Char('0'))));
      f.open(QIODevice::WriteOnly);
      f.write(contents[size_t(i)]);
    }
  });
  writer.join();
  const qint64 lastWrite = clock.nsecsElapsed();
  QObject::connect(page.get(), &RadiologyCubit::stateChanged, [&](const RadiologyState& s) {
    if (s.items.size() >= kDroppedFilms && !lastSaved) lastSaved = clock.nsecsElapsed();
  });
  const bool all = bench::spinUntil([&] { return lastSaved > 0; }, 600000);
  // Give any second delivery time to show itself.
  bench::spinUntil([] { return false; }, 2000);
  const QList<Radiograph> saved = runTask(device.films->getRadiographsForPatient(kPatient));
  // Whole: the bytes of one of the films written, each counted once.
  const QSet<QByteArray> written(contents.begin(), contents.end());
  QSet<QByteArray> seen;
  int wholeFiles = 0;
  for (const Radiograph& film : saved) {
    QFile f(film.localPath.value_or(QString()));
    if (!f.open(QIODevice::ReadOnly)) continue;
    const QByteArray bytes = f.readAll();
    if (written.contains(bytes) && !seen.contains(bytes) && QImage::fromData(bytes).width() == 320) ++wholeFiles;
    seen.insert(bytes);
  }
  const double lag = (lastSaved - lastWrite) / 1e9;
  const double subjectPerFile = (lastSaved - std::max<qint64>(firstDelivery, 0)) / 1e9 / kDroppedFilms;
  runTask(page->close());

  // The plain loop over the same files: read, write the film's file and its record.
  device.dropFilms();
  QElapsedTimer loop;
  loop.start();
  for (int i = 0; i < kDroppedFilms; ++i) {
    QFile f(QDir(exports.path()).filePath(QStringLiteral("exp%1.png").arg(i, 4, 10, QLatin1Char('0'))));
    f.open(QIODevice::ReadOnly);
    const QByteArray bytes = f.readAll();
    Radiograph film;
    film.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    film.patientId = kPatient;
    film.type = RadiographType::periapical;
    film.source = QStringLiteral("folder");
    film.captureDate = DateTime::now();
    film.localPath = RadiographStorage().saveBytes(bytes, QStringLiteral("png"));
    runTask(device.films->saveRadiograph(film));
  }
  const double baselinePerFile = loop.nsecsElapsed() / 1e9 / kDroppedFilms;
  const double ratio = baselinePerFile > 0 ? subjectPerFile / baselinePerFile : 0;
  const bool exactlyOnce = saved.size() == kDroppedFilms && seen.size() == kDroppedFilms;
  bench::report({QStringLiteral("watched folder: 1,000 films saved, each exactly once and whole"),
                 QStringLiteral("%1 saved, %2 distinct, %3 whole").arg(saved.size()).arg(seen.size()).arg(wholeFiles),
                 QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("1,000 of each"),
                 all && exactlyOnce && wholeFiles == kDroppedFilms});
  bench::report({QStringLiteral("watched folder: the last film saved after the last write"),
                 QStringLiteral("%1 ms").arg(lag * 1e3, 0, 'f', 0), QStringLiteral("-"), QStringLiteral("-"),
                 QStringLiteral("<= 3 s"), all && lag <= 3.0});
  bench::report({QStringLiteral("watched folder: per film, against a plain read-and-store loop"),
                 QStringLiteral("%1 ms").arg(subjectPerFile * 1e3, 0, 'f', 2),
                 QStringLiteral("%1 ms").arg(baselinePerFile * 1e3, 0, 'f', 2),
                 QStringLiteral("%1x").arg(ratio, 0, 'f', 2), QStringLiteral("<= 1.3x"), all && ratio <= 1.3});
}
QIV_BENCH_GOAL(batchDroppedIntoTheWatchedFolder);

}  // namespace
