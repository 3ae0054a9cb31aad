// A sensor capture as the radiology page asks for it: through the capture
// service and its worker client, the worker (the fake worker over a scripted
// 16-bit 3000 x 2000 source, a 12 MB PNG) already running, from the call to
// the image's bytes in hand; against the same capture command written to the
// same program over a bare QProcess, its reply awaited and its file read
// with QFile. Goal: the client costs at most a tenth more (its folder, the
// reply's matching and the read).
//
// Both sides give the worker the same history and the same commands: one
// list, then captures whose ids and file paths have the same lengths (the
// baseline's one folder is named as the client's are). The worker's memory
// for the image and its PNG (24 MB) is kept or handed back to the system
// after each capture as the small allocations around it fall, and those
// follow the lengths of the lines it reads and writes: an 11 bytes longer
// path spared the baseline's worker nearly 4,000 page faults a capture, 16 ms, a
// difference of the worker's, not of the client.
#include "data/capture/sensor_capture_service.h"
#include "data/capture/twain_bridge.h"
#include "data/capture/twain_worker_client.h"

#include "bench_goal.h"
#include "support/backend/run_task.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

using namespace qiv;

constexpr int kWidth = 3000, kHeight = 2000;

const QByteArray kScenario =
    R"({"sources":[{"name":"Sensor A","window":false,"image":{"width":3000,"height":2000,"bitsPerPixel":16}}]})";

// The baseline: the worker driven by hand, one line out and one line back.
class BareWorker {
 public:
  BareWorker() {
    process_.setProgram(QStringLiteral(QIV_TWAIN_WORKER_FAKE_PROGRAM));
    process_.start();
    readLineWith("\"ready\"");
    process_.write(encodeWorkerCommand(QStringLiteral("list"), {.id = ++id_}).toUtf8() + '\n');
    readLineWith("\"sources\"");
  }
  ~BareWorker() {
    process_.closeWriteChannel();
    process_.waitForFinished(test::safetyNetMs(10000));
  }
  QByteArray capture() {
    const QString out = QDir(folder_.path()).filePath(QStringLiteral("capture.png"));
    const QString line = encodeWorkerCommand(
        QStringLiteral("capture"),
        {.id = ++id_, .source = QStringLiteral("Sensor A"), .out = out, .timeoutMs = 180000, .showUi = true});
    process_.write(line.toUtf8() + '\n');
    readLineWith("\"captured\"");
    QFile file(out);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
  }

 private:
  void readLineWith(const char* part) {
    for (;;) {
      while (!process_.canReadLine())
        if (!process_.waitForReadyRead(test::safetyNetMs(30000))) return;
      if (process_.readLine().contains(part)) return;
    }
  }
  QProcess process_;
  QTemporaryDir folder_{QDir(QDir::tempPath()).filePath(QLatin1String(TwainWorkerClient::kCaptureFolderPattern))};
  int id_ = 0;
};

void captureThroughTheService() {
  qputenv("QIV_TWAIN_WORKER", QIV_TWAIN_WORKER_FAKE_PROGRAM);
  qputenv("QIV_TWAIN_FAKE_SCENARIO", kScenario);
  NullTwainBridge bridge;
  TwainWorkerClient worker;
  SensorCaptureService service(bridge, worker);
  // The worker is running and its source listed before the first timed call.
  const bool listed = test::runTask(service.listSources(), std::chrono::seconds(60)).size() == 1;
  BareWorker bare;

  qsizetype subjectBytes = 0, baselineBytes = 0;
  bool steady = true;
  const auto paired = bench::interleave(
      15,
      [&] {
        const auto bytes =
            test::runTask(service.captureWithProgress({}, QStringLiteral("Sensor A")), std::chrono::seconds(60));
        steady = steady && bytes && (subjectBytes == 0 || bytes->size() == subjectBytes);
        subjectBytes = bytes ? bytes->size() : 0;
      },
      [&] { baselineBytes = bare.capture().size(); });
  const bool whole =
      listed && steady && subjectBytes > qsizetype(kWidth) * kHeight * 2 && subjectBytes == baselineBytes;
  bench::report({QStringLiteral("sensor capture through the capture service, 16-bit 3000 x 2000 PNG (12 MB)"),
                 bench::millis(paired.subject),
                 bench::millis(paired.baseline) + QStringLiteral(" bare QProcess + QFile"),
                 bench::ratioText(paired.ratio), QStringLiteral("<= 1.1x"), whole && paired.ratio.median <= 1.1});
}
QIV_BENCH_GOAL(captureThroughTheService);

}  // namespace
