// The setup wizard's test capture as its screen shows it: from the bytes of a
// 16-bit 3000 x 2000 PNG in hand to the film drawn on the test step (decoded
// to its preview off the event loop, then scaled into the film's box there),
// against QImage decoding the same bytes and converting them to RGBA in the
// same run. Goal: <= 100 ms, and no turn of the event loop longer than 16 ms
// meanwhile. A poll tick of the driver step against the worker program (the
// fake worker listing 64 sources) holds no turn longer than 16 ms either.
#include "core/utils/detached_task.h"
#include "data/capture/dicom/dicom_scp_server.h"
#include "data/capture/hot_folder_discovery.h"
#include "data/capture/hot_folder_watcher.h"
#include "data/capture/known_folder_files.h"
#include "data/capture/sensor_capture_service.h"
#include "data/capture/twain_bridge.h"
#include "data/capture/twain_worker_client.h"
#include "data/capture/usb_device_probe.h"
#include "data/settings/radiology_prefs.h"
#include "presentation/features/radiology/setup/sensor_setup_page.h"
#include "presentation/features/radiology/setup/sensor_setup_steps.h"

#include "bench_goal.h"
#include "presentation/radiology/setup/setup_devices_fake.h"
#include "support/backend/run_task.h"
#include "support/temp_preferences.h"

#include <QBuffer>

#include <QImage>
#include <QImageWriter>
#include <random>

namespace {

using namespace qiv;

constexpr int kFilmWidth = 3000, kFilmHeight = 2000;

QByteArray sixteenBitFilm() {
  QImage film(kFilmWidth, kFilmHeight, QImage::Format_Grayscale16);
  std::mt19937 noise(7);
  for (int y = 0; y < kFilmHeight; ++y) {
    auto* row = reinterpret_cast<quint16*>(film.scanLine(y));
    for (int x = 0; x < kFilmWidth; ++x) row[x] = quint16(((x * 13 + y * 7) & 0x3fff) + (noise() & 0xff));
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "PNG");
  writer.setCompression(1);
  writer.write(film);
  return bytes;
}

void testFilmShownFromItsBytes() {
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  const QByteArray png = sixteenBitFilm();

  test::TempPreferences temp;
  RadiologyPrefs prefs(temp.prefs(), &KnownFolderFiles::nameKeyOfPath);
  test::ScriptedSetupDevices* devices = nullptr;
  SensorSetupPageDeps deps;
  deps.holder = [&] {
    auto scripted = std::make_unique<test::ScriptedSetupDevices>();
    devices = scripted.get();
    devices->listings = {test::listed({QStringLiteral("Sensor A")})};
    devices->captureResult = png;
    SensorSetupDeps d;
    d.devices = std::move(scripted);
    d.prefs = &prefs;
    d.watcher = std::make_unique<HotFolderWatcher>();
    return d;
  };
  auto* page = new SensorSetupPage(std::move(deps));
  page->resize(760, 900);
  page->show();
  SensorSetupCubit* cubit = page->cubit();
  test::runTask(cubit->chooseKind(SetupConnectionKind::usbSensor));
  test::runTask(cubit->chooseBrand(std::nullopt));
  cubit->continueToTest();
  bench::spinUntil([] { return true; }, 100);
  SetupTestFilm* film = page->findChild<SetupTestFilm*>();

  bool whole = film != nullptr;
  const auto capture = [&] {
    const RasterPtr shown = cubit->state().testPreview;
    const int loadsAt = film->loads();
    startDetached(cubit->runTestCapture(), QStringLiteral("bench"), QStringLiteral("test capture"));
    whole = bench::spinUntil(
                [&] {
                  const RasterPtr now = cubit->state().testPreview;
                  // A new film set (the old one was cleared first), and its image made.
                  return now && now != shown && film->loads() > loadsAt && !film->fitted().isNull();
                },
                30000) &&
            whole;
    // The film kept is the sensor's bytes as they came; only the preview is smaller.
    whole = whole && cubit->state().testBytes == png &&
            cubit->state().testPreview->width() == SensorSetupCubit::kPreviewSide &&
            film->fitted().height() == film->height() - 1;
  };
  QSize baselineSize;
  const auto paired = bench::interleave(
      12, capture, [&] { baselineSize = QImage::fromData(png).convertToFormat(QImage::Format_RGBA8888).size(); });
  const double gap = bench::longestLoopGap(capture);
  whole = whole && baselineSize == QSize(kFilmWidth, kFilmHeight);
  bench::report({QStringLiteral("setup wizard test film, 16-bit 3000 x 2000 PNG bytes to the image shown"),
                 bench::millis(paired.subject),
                 bench::millis(paired.baseline) + QStringLiteral(" QImage decode + RGBA"),
                 bench::ratioText(paired.ratio), QStringLiteral("<= 100 ms"), whole && paired.subject.median <= 0.100});
  bench::report({QStringLiteral("setup wizard test film: longest event-loop turn meanwhile"),
                 QStringLiteral("%1 ms").arg(gap * 1000, 0, 'f', 1), QStringLiteral("-"), QStringLiteral("-"),
                 QStringLiteral("<= 16 ms"), whole && gap <= 0.016});
  delete page;
  bench::spinUntil([] { return false; }, 200);
}
QIV_BENCH_GOAL(testFilmShownFromItsBytes);

void pollTickAgainstTheWorker() {
  QByteArray scenario = R"({"sources":[)";
  for (int i = 1; i <= 64; ++i)
    scenario += (i > 1 ? "," : "") + QByteArray(R"({"name":"Imaging Source )") + QByteArray::number(i) + "\"}";
  scenario += "]}";
  qputenv("QIV_TWAIN_WORKER", QIV_TWAIN_WORKER_FAKE_PROGRAM);
  qputenv("QIV_TWAIN_FAKE_SCENARIO", scenario);
  NullTwainBridge bridge;
  TwainWorkerClient worker;
  SensorCaptureService service(bridge, worker);
  UsbDeviceProbe usb;
  HotFolderDiscovery discovery;
  test::TempPreferences temp;
  RadiologyPrefs prefs(temp.prefs(), &KnownFolderFiles::nameKeyOfPath);
  SensorSetupDeps d;
  d.devices = std::make_unique<ServiceSensorSetupDevices>(
      service, worker, usb, discovery,
      [](const QString& f, const QString& ae, int port) { return std::make_unique<DicomScpServer>(f, ae, port); });
  d.prefs = &prefs;
  d.watcher = std::make_unique<HotFolderWatcher>();
  auto* cubit = new SensorSetupCubit(std::move(d));
  // The worker is running and has listed once before the timed ticks.
  test::runTask(cubit->chooseKind(SetupConnectionKind::usbSensor), std::chrono::seconds(60));
  test::runTask(cubit->rescan(), std::chrono::seconds(60));
  double longest = 0;
  bool listed = true;
  for (int i = 0; i < 10; ++i) {
    longest =
        std::max(longest, bench::longestLoopGap([&] { test::runTask(cubit->rescan(), std::chrono::seconds(60)); }));
    listed = listed && cubit->state().sources.size() == 64;
  }
  bench::report({QStringLiteral("setup wizard driver poll tick, worker listing 64 sources: longest event-loop turn"),
                 QStringLiteral("%1 ms").arg(longest * 1000, 0, 'f', 1), QStringLiteral("-"), QStringLiteral("-"),
                 QStringLiteral("<= 16 ms"), listed && longest <= 0.016});
  test::runTask(cubit->close(), std::chrono::seconds(30));
  delete cubit;
}
QIV_BENCH_GOAL(pollTickAgainstTheWorker);

}  // namespace
