// The DICOM receiver as the app makes it: from the composition root's
// factory, writing into the app's own incoming folder, with a real sender.

#include "core/di/service_registry.h"
#include "core/utils/app_support_dir.h"
#include "data/capture/dicom/dicom_scp_server.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/test_paths.h"
#include "support/test_time.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>

namespace qiv::test {
namespace {

using namespace std::chrono_literals;

TEST(DicomReceiverAppTest, FilmsSentToTheAppsReceiverLandInItsIncomingFolder) {
  if (QStandardPaths::findExecutable(QStringLiteral("storescu")).isEmpty() ||
      QStandardPaths::findExecutable(QStringLiteral("dcmftest")).isEmpty()) {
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
  for (const auto& signal : announced) {
    const QString path = signal.at(0).toString();
    EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(incoming).absoluteFilePath());
    EXPECT_EQ(QProcess::execute(QStringLiteral("dcmftest"), {path}), 0) << path.toStdString();
  }
  runTask(receiver->dispose(), safetyNet(10s));
  EXPECT_FALSE(receiver->boundPort().has_value());
}

}  // namespace
}  // namespace qiv::test
