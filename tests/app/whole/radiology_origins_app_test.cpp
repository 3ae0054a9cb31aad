// The automatic origins of films through the app's own wiring: the radiology
// page's holder from the composition root resumes the DICOM receiver and the
// folder watch its device preferences switch on; a real sender (storescu)
// pushes an object naming the patient, and a film lands in the watched
// folder. Each becomes a saved film whose record reaches the clinic's backend.

#include "core/di/service_registry.h"
#include "data/capture/dicom/dicom_scp_server.h"
#include "data/capture/hot_folder_watcher.h"
#include "data/settings/radiology_prefs.h"
#include "data/sync/sync_engine.h"
#include "domain/imaging/radiograph_repository.h"
#include "domain/patients/patient_repository.h"
#include "presentation/features/radiology/radiology_cubit.h"
#include "presentation/features/radiology/radiology_intake_hub.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/test_paths.h"
#include "support/test_time.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace qiv::test {
namespace {

using namespace std::chrono_literals;

QByteArray exportedFilm() {
  QImage image(200, 150, QImage::Format_Grayscale8);
  image.fill(90);
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return out;
}

int runDcmtk(const QString& tool, const QStringList& arguments) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(tool, arguments);
  if (!process.waitForFinished(int(safetyNet(60s).count()))) return -1;
  return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

TEST(RadiologyOriginsApp, APushedObjectAndAWatchedFolderFileBecomeSyncedFilms) {
  if (QStandardPaths::findExecutable(QStringLiteral("storescu")).isEmpty() ||
      QStandardPaths::findExecutable(QStringLiteral("dcmodify")).isEmpty())
    GTEST_SKIP() << "DCMTK's tools are not installed";
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("dentist")));
  ASSERT_TRUE(app.waitForSession());
  ServiceRegistry& registry = app.registry();
  QString patientId;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const Patient& p : runTask(registry.get<PatientRepository>().getAllPatients()))
      if (p.status == u"active" && patientId.isEmpty()) patientId = p.id;
    return !patientId.isEmpty();
  }));

  // The device's choices: the receiver on any free port, and the export folder watched.
  QTemporaryDir exports;
  RadiologyPrefs& prefs = registry.get<RadiologyPrefs>();
  ASSERT_TRUE(prefs.setDicomPort(0));
  ASSERT_TRUE(prefs.setDicomListenerEnabled(true));
  ASSERT_TRUE(prefs.setLastWatchedFolder(exports.path()));
  ASSERT_TRUE(prefs.setWatchFolderEnabled(true));

  std::unique_ptr<RadiologyCubit> page = registry.get<RadiologyCubitFactory>().make(patientId);
  page->load();
  runTask(page->resumeIntake());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->state().dicomListening && page->state().watchingPath; }));
  EXPECT_EQ(page->state().watchingPath, exports.path());
  const std::optional<int> port = page->state().dicomPort;
  ASSERT_TRUE(port);

  // The object names the patient by the record's own id.
  QTemporaryDir sends;
  const QString object = QDir(sends.path()).filePath(QStringLiteral("pano.dcm"));
  ASSERT_TRUE(QFile::copy(QDir(testSourceDir()).filePath(QStringLiteral("support/fixtures/dicom/native_u12_hb11.dcm")),
                          object));
  ASSERT_EQ(runDcmtk(QStringLiteral("dcmodify"),
                     {QStringLiteral("-nb"), QStringLiteral("-gin"), QStringLiteral("-i"),
                      QStringLiteral("(0010,0020)=") + patientId, QStringLiteral("-e"), QStringLiteral("(0010,0030)"),
                      QStringLiteral("-e"), QStringLiteral("(0010,0010)"), object}),
            0);
  ASSERT_EQ(runDcmtk(QStringLiteral("storescu"), {QStringLiteral("-aec"), QStringLiteral("QIV_SCP"),
                                                  QStringLiteral("127.0.0.1"), QString::number(*port), object}),
            0);
  {
    QFile dropped(QDir(exports.path()).filePath(QStringLiteral("bitewing.png")));
    ASSERT_TRUE(dropped.open(QIODevice::WriteOnly));
    dropped.write(exportedFilm());
  }

  RadiographRepository& films = registry.get<RadiographRepository>();
  QHash<QString, Radiograph> bySource;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const Radiograph& f : runTask(films.getRadiographsForPatient(patientId))) bySource.insert(f.source, f);
    return bySource.contains(QStringLiteral("dicom")) && bySource.contains(QStringLiteral("folder"));
  }));
  EXPECT_TRUE(page->state().heldDicom.isEmpty());
  EXPECT_EQ(bySource.value(QStringLiteral("dicom")).type, RadiographType::periapical);
  // Either way the stored film is readable by this account only.
  for (const Radiograph& film : bySource) {
    ASSERT_TRUE(film.localPath) << film.source.toStdString();
    EXPECT_EQ(QFileInfo(*film.localPath).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
              QFile::ReadOwner | QFile::WriteOwner)
        << film.source.toStdString();
  }

  SyncEngine& sync = registry.get<SyncEngine>();
  for (const Radiograph& film : bySource) {
    ASSERT_TRUE(AppHarness::waitUntil([&] {
      runTask(sync.syncNow());
      return app.backend().row(QStringLiteral("radiographs"), film.id).has_value();
    })) << film.source.toStdString();
  }

  // The last page gone, the watch stops but stays switched on; the receiver
  // runs on with the session.
  runTask(page->close());
  EXPECT_TRUE(registry.get<RadiologyIntakeHub>().sharedDicom());
  EXPECT_FALSE(registry.get<HotFolderWatcher>().folder());
  EXPECT_TRUE(prefs.dicomListenerEnabled());
  EXPECT_TRUE(prefs.watchFolderEnabled());
}

}  // namespace
}  // namespace qiv::test
