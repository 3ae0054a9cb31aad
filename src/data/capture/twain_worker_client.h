#pragma once

#include "core/utils/completer.h"
#include "data/capture/twain_worker_protocol.h"
#include "domain/capture/twain_source.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QProcess;

namespace qiv {

class SyncTimer;
class SyncTimers;

// The image a capture brought: the worker's PNG file, read whole.
struct WorkerCaptureResult {
  QByteArray bytes;
};

// What the worker's source chooser did.
struct WorkerSourceSelection {
  bool picked = false;
  bool shown = false;
  friend bool operator==(const WorkerSourceSelection&, const WorkerSourceSelection&) = default;
};

// The app's side of the 32-bit scanner worker `qiv_twain_worker`: starts it
// on first use (directly, never through a shell), waits for its ready line,
// sends one command per line with a request id and matches the replies by
// id, never by order. Every request has a time limit; a worker that died is
// started again by the next request, a capture it died under is tried once
// more, and after a crash the next capture asks for the native transfer.
// Each captured image comes as a PNG file in a temporary folder of the
// client's own, read once and removed with the folder.
//
// Everything runs on the event loop; timers and the clock come from
// `SyncTimers`, so tests run the minutes of limits in virtual time.
class TwainWorkerClient : public QObject {
  Q_OBJECT
 public:
  static constexpr std::chrono::seconds kCancelGrace{15};
  static constexpr std::chrono::seconds kKillGrace{30};
  static constexpr std::chrono::seconds kReadyWait{10};
  static constexpr std::chrono::seconds kRequestWait{15};
  static constexpr std::chrono::seconds kSelectWait{300};
  // The worker's own limit of one capture, sent with it.
  static constexpr int kWorkerCaptureMs = 180000;
  static constexpr std::chrono::seconds kCaptureCancelAfter = std::chrono::seconds(180) + kCancelGrace;
  static constexpr std::chrono::seconds kCaptureReplyWait = kCaptureCancelAfter + kKillGrace;
  static constexpr std::chrono::seconds kRetryPause{3};
  static constexpr std::chrono::seconds kExitGrace{2};
  // Output without a line feed longer than this is noise, not a line.
  static constexpr qsizetype kMaxLineBytes = qsizetype(1) << 20;
  // The worker writes no image of more than 256 MiB of pixels (a 32-bit
  // process holds them and their PNG at once); its file is a little larger.
  static constexpr qint64 kMaxImageBytes = qint64(257) << 20;
  static constexpr int kNoiseLinesLogged = 5;
  // The name of each capture's folder under the system's temporary folder.
  static constexpr const char* kCaptureFolderPattern = "qiv_twain_XXXXXX";

  // Timers and clock: none takes Qt's timers.
  explicit TwainWorkerClient(std::shared_ptr<SyncTimers> timers = {}, QObject* parent = nullptr);
  ~TwainWorkerClient() override;

  // QIV_TWAIN_WORKER when set and not empty, else the worker beside the
  // app's own executable.
  QString workerExePath() const;
  // Whether the worker program's file is there.
  bool isSupported() const;

  // The worker's sources. No worker program: none, and no failure. While a
  // capture runs, the names of the last list (the worker answers nothing
  // else until the capture ends).
  QCoro::Task<SourceEnumeration> enumerateSources();
  // Opens the TWAIN manager's chooser; a picked source becomes its default.
  QCoro::Task<WorkerSourceSelection> selectSource();
  // The captured image, or none; then lastErrorCode says why. `onStage` gets
  // the worker's stage texts ("opening", "waiting", "transferring", "dialog").
  // No source (or an empty name): the manager's default source.
  QCoro::Task<std::optional<WorkerCaptureResult>> capture(std::function<void(const QString&)> onStage,
                                                          std::optional<QString> source = std::nullopt);
  // Asks a running worker to end its capture; nothing without a worker.
  void cancelCapture();

  // "engine: <path> (present: yes|NO)" and what went wrong last, for support.
  QString engineDiagnostics() const;
  const std::optional<QString>& lastErrorCode() const { return lastErrorCode_; }
  const QList<TwainSourceDetail>& cachedSourceDetails() const { return cachedDetails_; }
  const QStringList& cachedSourceNames() const { return cachedNames_; }
  bool nextCaptureNative() const { return nextCaptureNative_; }
  bool captureRunning() const { return captureRunning_; }
  // Whether a worker process is held (starting or running).
  bool hasWorker() const { return process_ != nullptr; }

 Q_SIGNALS:
  // Each command line as written to the worker, without its line feed.
  void commandSent(const QString& line);

 private:
  struct RequestArgs {
    std::optional<QString> source;
    std::optional<QString> out;
    std::optional<int> timeoutMs;
    std::optional<bool> showUi;
    std::optional<QString> xfer;
    std::chrono::milliseconds timeout = kRequestWait;
    bool killOnTimeout = false;
  };
  struct Output;

  QCoro::Task<bool> ensureRunning();
  QCoro::Task<WorkerEvent> request(QString cmd, RequestArgs args);
  QCoro::Task<> pause(std::chrono::milliseconds delay);
  std::unique_ptr<SyncTimer> startTimer(std::chrono::milliseconds delay, std::function<void()> fire);
  void send(const QString& line);
  void readOutput(QProcess* process, bool standardError);
  void takeLine(QProcess* process, const QString& line);
  void logNoise(const QString& line);
  void processExited(QProcess* process, int exitCode);
  void killWorker();
  void workerGone(const QString& reason = QStringLiteral("gone"));
  QCoro::Task<std::optional<WorkerCaptureResult>> runCapture(std::optional<QString> source, QString outPath,
                                                             QString wirePath);

  std::shared_ptr<SyncTimers> timers_;
  QProcess* process_ = nullptr;
  std::unique_ptr<Output> stdout_;
  std::unique_ptr<Output> stderr_;
  int noiseLogged_ = 0;
  int nextRequestId_ = 1;
  std::map<int, Completer<WorkerEvent>> pending_;
  std::function<void(const QString&)> stageListener_;
  std::unique_ptr<Completer<bool>> readyWaiter_;
  bool captureRunning_ = false;
  std::optional<QString> lastStartProblem_;
  QList<TwainSourceDetail> cachedDetails_;
  QStringList cachedNames_;
  std::optional<QString> lastErrorCode_;
  bool nextCaptureNative_ = false;
  std::optional<QString> lastCrash_;
  std::unique_ptr<SyncTimer> exitGrace_;
  // Waits that end when the client goes, so that no flow waits for ever.
  std::vector<Completer<bool>> pauses_;
};

}  // namespace qiv
