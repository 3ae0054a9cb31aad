// The DICOM receiver as the app makes it: from the composition root's
// factory, writing into the app's own incoming folder, with a real sender.

#include "app/startup/app_launch.h"
#include "core/di/service_registry.h"
#include "core/utils/app_support_dir.h"
#include "data/capture/dicom/dicom_scp_server.h"
#include "data/settings/radiology_prefs.h"
#include "presentation/features/radiology/radiology_intake_hub.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/dcmtk_dump.h"
#include "support/test_paths.h"
#include "support/test_time.h"

#include <gtest/gtest.h>
#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>

namespace qiv::test {
namespace {

using namespace std::chrono_literals;

TEST(DicomReceiverAppTest, FilmsSentToTheAppsReceiverLandInItsIncomingFolder) {
  if (QStandardPaths::findExecutable(QStringLiteral("storescu")).isEmpty() ||
      QStandardPaths::findExecutable(QStringLiteral("dcmdump")).isEmpty()) {
    GTEST_SKIP() << "DCMTK's tools are not installed";
  }
  AppHarness app;
  ASSERT_TRUE(app.start());
  const QString incoming = QDir(AppSupportDir::get()).filePath(QStringLiteral("dicom_incoming"));
  auto receiver = app.registry().get<DicomReceiverFactory>()(incoming, QStringLiteral("QIV_SCP"), 0);
  ASSERT_FALSE(receiver->boundPort().has_value());
  ASSERT_TRUE(runTask(receiver->start(), safetyNet(10s)));
  QSignalSpy announced(receiver.get(), &DicomScpServer::imageReceived);

  const QDir fixtures(QDir(testSourceDir()).filePath(QStringLiteral("support/fixtures/dicom")));
  QProcess storescu;
  storescu.setProcessChannelMode(QProcess::MergedChannels);
  storescu.start(QStringLiteral("storescu"),
                 {QStringLiteral("-aec"), QStringLiteral("QIV_SCP"), QStringLiteral("127.0.0.1"),
                  QString::number(*receiver->boundPort()), fixtures.filePath(QStringLiteral("native_u12_hb11.dcm")),
                  fixtures.filePath(QStringLiteral("bmp_persian_name.dcm"))});
  ASSERT_TRUE(storescu.waitForFinished(int(safetyNet(60s).count())));
  EXPECT_EQ(storescu.exitCode(), 0) << storescu.readAll().toStdString();
  ASSERT_TRUE(announced.size() >= 2 || AppHarness::waitUntil([&] { return announced.size() >= 2; }));
  ASSERT_EQ(announced.size(), 2);
  // What is in the folder is what was sent: every element, the pixels byte
  // for byte, under the syntax the two sides agreed on.
  const QStringList sent{fixtures.filePath(QStringLiteral("native_u12_hb11.dcm")),
                         fixtures.filePath(QStringLiteral("bmp_persian_name.dcm"))};
  QStringList paths;
  for (const auto& signal : announced) paths << signal.at(0).toString();
  EXPECT_EQ(QDir(incoming).entryList(QDir::Files, QDir::Name).size(), 2);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(paths[i].toStdString());
    EXPECT_EQ(QFileInfo(paths[i]).absolutePath(), QFileInfo(incoming).absoluteFilePath());
    const DcmtkDump original = dcmtkDump(sent[i], AppSupportDir::get());
    const DcmtkDump stored = dcmtkDump(paths[i], AppSupportDir::get());
    EXPECT_EQ(stored.exitCode, 0);
    EXPECT_EQ(stored.transferSyntax, original.transferSyntax);  // storescu's own first choice, which the app takes
    ASSERT_TRUE(original.elements.join(u'\n').contains(QStringLiteral("PixelData")));
    EXPECT_EQ(stored.elements, original.elements);
    ASSERT_EQ(stored.binaries.size(), original.binaries.size());
    for (qsizetype b = 0; b < original.binaries.size(); ++b) {
      EXPECT_EQ(QCryptographicHash::hash(stored.binaries[b], QCryptographicHash::Sha1).toHex(),
                QCryptographicHash::hash(original.binaries[b], QCryptographicHash::Sha1).toHex());
    }
  }
  runTask(receiver->dispose(), safetyNet(10s));
  EXPECT_FALSE(receiver->boundPort().has_value());
}

// On a device where the receiver is switched on, it listens from the sign-in,
// whatever page is open: a unit pushing while staff are on the home is
// answered, and its object waits in the intake. Closing the app stops the
// receiver before Qt's teardown: its port is free once the close has run.
TEST(DicomReceiverAppTest, ListensFromTheSignInWithTheHomeOpenAndStopsWhenTheAppCloses) {
  if (QStandardPaths::findExecutable(QStringLiteral("storescu")).isEmpty())
    GTEST_SKIP() << "DCMTK's tools are not installed";
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSession());
  {
    RadiologyPrefs& prefs = app.registry().get<RadiologyPrefs>();
    ASSERT_TRUE(prefs.setDicomPort(0));  // any free port
    ASSERT_TRUE(prefs.setDicomListenerEnabled(true));
  }
  ASSERT_TRUE(app.restart());
  ASSERT_TRUE(app.waitForSession());
  RadiologyIntakeHub& hub = app.registry().get<RadiologyIntakeHub>();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return hub.sharedDicom() && hub.sharedDicom()->boundPort(); }))
      << "the receiver does not listen with the home open";
  const int port = *hub.sharedDicom()->boundPort();
  EXPECT_TRUE(app.location().startsWith(QStringLiteral("/home"))) << app.location().toStdString();

  const QDir fixtures(QDir(testSourceDir()).filePath(QStringLiteral("support/fixtures/dicom")));
  QProcess storescu;
  storescu.setProcessChannelMode(QProcess::MergedChannels);
  storescu.start(QStringLiteral("storescu"),
                 {QStringLiteral("-aec"), QStringLiteral("QIV_SCP"), QStringLiteral("127.0.0.1"), QString::number(port),
                  fixtures.filePath(QStringLiteral("native_u12_hb11.dcm"))});
  ASSERT_TRUE(storescu.waitForFinished(int(safetyNet(60s).count())));
  EXPECT_EQ(storescu.exitCode(), 0) << storescu.readAll().toStdString();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return hub.unfiled().size() == 1; }));
  EXPECT_EQ(hub.unfiled().first().origin, CaptureOrigin::dicomPush);
  EXPECT_TRUE(QFile::exists(hub.unfiled().first().sourcePath));

  app.launch().closeDatabaseBeforeExit();
  EXPECT_FALSE(hub.sharedDicom());
  QTcpServer again;
  EXPECT_TRUE(again.listen(QHostAddress::AnyIPv4, quint16(port))) << "the receiver still holds its port";
}

}  // namespace
}  // namespace qiv::test
