// Capture from a TWAIN source as the app wires it: the capture service from
// the composition root, its worker the fake worker program named by
// QIV_TWAIN_WORKER.

#include "core/di/service_registry.h"
#include "data/capture/hot_folder_discovery.h"
#include "data/capture/sensor_capture_service.h"
#include "data/capture/twain_bridge.h"
#include "data/capture/usb_device_probe.h"
#include "domain/capture/sensor_repository.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/test_time.h"
#include "support/twain_fake_worker.h"

#include <gtest/gtest.h>
#include <QImage>

namespace qiv::test {
namespace {

using namespace std::chrono_literals;

TEST(SensorCaptureAppTest, TheAppsCaptureServiceListsTheWorkersSourcesAndCapturesAnImage) {
  if (twainFakeWorkerProgram().isEmpty()) GTEST_SKIP() << "the fake worker was not built";
  FakeWorkerScenario worker(QStringLiteral(
      R"({"sources":[{"name":"Sensor A","window":false,"image":{"width":64,"height":48,"bitsPerPixel":16}},)"
      R"({"name":"Scanner B"}]})"));
  AppHarness app;
  ASSERT_TRUE(app.start());
  auto& service = app.registry().get<SensorCaptureService>();
  EXPECT_TRUE(app.registry().isRegistered<SensorRepository>());
  EXPECT_FALSE(runTask(app.registry().get<TwainBridge>().isAvailable()));

  EXPECT_EQ(runTask(service.listSources(), safetyNet(20s)),
            (QStringList{QStringLiteral("Sensor A"), QStringLiteral("Scanner B")}));
  QList<SensorCaptureStage> stages;
  const auto bytes = runTask(
      service.captureWithProgress([&](SensorCaptureStage stage) { stages << stage; }, QStringLiteral("Sensor A")),
      safetyNet(20s));
  ASSERT_TRUE(bytes) << service.lastErrorCode().value_or(QString()).toStdString();
  const QImage image = QImage::fromData(*bytes, "PNG");
  EXPECT_EQ(image.size(), QSize(64, 48));
  EXPECT_EQ(image.format(), QImage::Format_Grayscale16);
  EXPECT_EQ(stages.first(), SensorCaptureStage::opening);
  EXPECT_EQ(stages.last(), SensorCaptureStage::transferring);
  EXPECT_EQ(service.engineDiagnostics(), QStringLiteral("engine: %1 (present: yes)").arg(twainFakeWorkerProgram()));
}

TEST(SensorCaptureAppTest, OnThisComputerTheAppsDeviceSearchesFindNothingQuietly) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  // No PowerShell and no Windows folders here: both searches are empty, not failures.
  EXPECT_TRUE(runTask(app.registry().get<UsbDeviceProbe>().list()).isEmpty());
  EXPECT_TRUE(runTask(app.registry().get<HotFolderDiscovery>().discover(), safetyNet(20s)).isEmpty());
}

}  // namespace
}  // namespace qiv::test
