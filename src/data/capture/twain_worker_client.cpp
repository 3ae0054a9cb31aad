/*
 * Runs scanner commands as coroutines over one child process: request() makes sure the process is
 * up, files a completer under a new id in pending_ and writes the command. Output comes back
 * through readOutput(), which cuts it into lines, and takeLine(), which completes the matching
 * entry. Failures of the process meet in workerGone(), which gives up process_ and ends the open
 * requests, so a request is answered by a reply, its time limit or the loss of the worker. Since
 * the client can be deleted during a wait, coroutines check a QPointer before they touch a member
 * again.
 */
#include "data/capture/twain_worker_client.h"

#include "core/errors/app_exception.h"
#include "core/utils/app_logger.h"
#include "core/utils/worker_run.h"
#include "data/sync/sync_timers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace qiv {

namespace {

const QString kTag = QStringLiteral("TwainWorker");

// A line of the worker's that goes into the log, cut so that a flood of
// driver output stays readable.
QString cutForLog(const QString& line) {
  // A line of 200 characters is logged as its first 160 and the ellipsis.
  constexpr int kLogged = 160;
  return line.size() > kLogged ? line.left(kLogged) + QStringLiteral("…") : line;
}

// Only these two codes make runCapture() try again; "timeout" and "crash" are final there. An
// absent code equals neither.
bool isWorkerLoss(const std::optional<QString>& code) {
  return code == u"worker_unavailable" || code == u"worker_gone";
}

}  // namespace

// What has come of one of the worker's output streams since its last line feed.
struct TwainWorkerClient::Output {
  QByteArray partial;
  bool overlong = false;  // the rest of an over-long line is skipped up to its line feed
};

TwainWorkerClient::TwainWorkerClient(std::shared_ptr<SyncTimers> timers, QObject* parent)
    : QObject(parent), timers_(timers ? std::move(timers) : std::make_shared<QtSyncTimers>()) {}

TwainWorkerClient::~TwainWorkerClient() {
  // Every wait ends (its flow resumes from the event loop and finds the
  // client gone); the worker goes with the client.
  if (readyWaiter_) readyWaiter_->complete(false);
  for (auto& [id, reply] : pending_)
    reply.complete(WorkerEvent::error(QStringLiteral("worker_gone"), QStringLiteral("worker exited")));
  for (auto& wait : pauses_) wait.complete(false);
  if (process_) {
    // The handlers are cut off first, so that nothing the dying process emits runs into a client
    // under destruction.
    process_->disconnect(this);
    process_->kill();
    process_->waitForFinished(3000);
  }
}

QString TwainWorkerClient::workerExePath() const {
  const QString configured = qEnvironmentVariable("QIV_TWAIN_WORKER");
  if (!configured.isEmpty()) return configured;
#ifdef Q_OS_WIN
  const QString program = QStringLiteral("qiv_twain_worker.exe");
#else
  const QString program = QStringLiteral("qiv_twain_worker");
#endif
  return QDir(QCoreApplication::applicationDirPath()).filePath(program);
}

bool TwainWorkerClient::isSupported() const {
  const QFileInfo program(workerExePath());
  return program.exists() && program.isFile();
}

std::unique_ptr<SyncTimer> TwainWorkerClient::startTimer(std::chrono::milliseconds delay, std::function<void()> fire) {
  QPointer<TwainWorkerClient> self(this);
  // The callbacks passed in use the client's members, so they run only while it lives.
  return timers_->start(delay, false, [self, fire = std::move(fire)] {
    if (self) fire();
  });
}

QCoro::Task<> TwainWorkerClient::pause(std::chrono::milliseconds delay) {
  QPointer<TwainWorkerClient> self(this);
  Completer<bool> done;
  // Copies of a completer share one state: through the one in the list the destructor can end this
  // wait early.
  pauses_.push_back(done);
  const auto timer = timers_->start(delay, false, [done] { done.complete(true); });
  co_await done.future();
  if (!self) co_return;
  std::erase_if(pauses_, [&](const Completer<bool>& wait) { return wait.isCompleted(); });
}

QCoro::Task<bool> TwainWorkerClient::ensureRunning() {
  if (process_) co_return true;
  if (!isSupported()) co_return false;
  QPointer<TwainWorkerClient> self(this);
  readyWaiter_ = std::make_unique<Completer<bool>>();
  const Completer<bool> ready = *readyWaiter_;
  // Shared with the error handler, which stays connected after this coroutine has ended.
  const auto spawnFailed = std::make_shared<bool>(false);
  // Each worker starts with its own noise allowance and empty buffers, so half a line left by the
  // last one is not joined to the first line of the next.
  noiseLogged_ = 0;
  stdout_ = std::make_unique<Output>();
  stderr_ = std::make_unique<Output>();

  auto* process = new QProcess(this);
  process->setProgram(workerExePath());
  process->setProcessChannelMode(QProcess::SeparateChannels);
  connect(process, &QProcess::readyReadStandardOutput, this, [this, process] { readOutput(process, false); });
  connect(process, &QProcess::readyReadStandardError, this, [this, process] { readOutput(process, true); });
  connect(process, &QProcess::readChannelFinished, this, [this, process] {
    // The standard output ended: what was read before it still counts.
    if (process != process_) return;
    readOutput(process, false);
    // Reading may already have ended this worker through a listener, so the process is compared
    // once more.
    if (process == process_) workerGone(QStringLiteral("stdout closed"));
  });
  // Logged whenever it ends, also after the client let it go.
  connect(process, &QProcess::finished, process,
          [](int exitCode) { AppLogger::warning(kTag, QStringLiteral("worker exited with code %1").arg(exitCode)); });
  connect(process, &QProcess::finished, this, [this, process](int exitCode) { processExited(process, exitCode); });
  connect(process, &QProcess::errorOccurred, this, [this, process, spawnFailed](QProcess::ProcessError error) {
    if (process != process_) return;
    if (error == QProcess::FailedToStart) {
      AppLogger::info(kTag, QStringLiteral("spawn failed: %1").arg(process->errorString()));
      lastStartProblem_ = QStringLiteral("spawn failed: %1").arg(process->errorString());
      *spawnFailed = true;
      workerGone();
    } else if (error == QProcess::WriteError) {
      AppLogger::info(kTag, QStringLiteral("send failed: %1").arg(process->errorString()));
      workerGone();
    } else if (error == QProcess::ReadError) {
      AppLogger::warning(kTag, QStringLiteral("stdout stream error: %1").arg(process->errorString()));
      workerGone(QStringLiteral("stdout error"));
    }
  });
  // Set before start(): a failed start can be reported from inside that call, and the handlers
  // ignore a process other than process_.
  process_ = process;
  // Directly, with the app's environment and no shell between.
  process->start(QIODevice::ReadWrite);

  const auto limit = startTimer(kReadyWait, [ready] { ready.complete(false); });
  const bool isReady = (co_await ready.future()).value_or(false);
  if (!self) co_return false;
  // Only a completed waiter is dropped. Before this flow resumed, another request may have begun a
  // new start with a waiter of its own.
  if (readyWaiter_ && readyWaiter_->isCompleted()) readyWaiter_.reset();
  if (isReady) {
    lastStartProblem_.reset();
    co_return true;
  }
  // A failed start has stored its own reason and given up the process already. Otherwise a process
  // still held is killed here, so that the next request starts a new one instead of writing to one
  // that never got ready.
  if (!*spawnFailed) {
    lastStartProblem_ =
        QStringLiteral("no ready handshake within 10s (antivirus scanning/blocking the exe is the common cause)");
    if (process_ == process) killWorker();
  }
  co_return false;
}

void TwainWorkerClient::readOutput(QProcess* process, bool standardError) {
  if (process != process_) return;
  Output& output = standardError ? *stderr_ : *stdout_;
  const QByteArray chunk = standardError ? process->readAllStandardError() : process->readAllStandardOutput();
  qsizetype start = 0;
  // Chunks end anywhere. For "ab\ncd" the loop takes "ab" and keeps "cd" in partial; a following
  // "e\n" then gives the line "cde".
  while (start < chunk.size()) {
    const qsizetype end = chunk.indexOf('\n', start);
    if (end < 0) {
      if (!output.overlong) {
        output.partial.append(chunk.constData() + start, chunk.size() - start);
        if (output.partial.size() > kMaxLineBytes) {
          // Bounded: a line that never ends would take the app's memory.
          logNoise(QString::fromUtf8(output.partial.left(kMaxLineBytes)));
          output.partial.clear();
          output.partial.squeeze();
          output.overlong = true;
        }
      }
      break;
    }
    QByteArray line;
    // The end of a line already marked over-long leaves `line` empty, so it is not logged a second
    // time below. A line that passes the limit only with this last piece is logged there for the
    // first time.
    if (!output.overlong) {
      line = output.partial;
      line.append(chunk.constData() + start, end - start);
    }
    const bool skipped = output.overlong || line.size() > kMaxLineBytes;
    output.partial.clear();
    output.overlong = false;
    start = end + 1;
    if (skipped) {
      if (!line.isEmpty()) logNoise(QString::fromUtf8(line.left(kMaxLineBytes)));
      continue;
    }
    // Decoded only once the line is whole, since a chunk may end in the middle of a UTF-8
    // character.
    const QString text = QString::fromUtf8(line);
    if (standardError) {
      const QString trimmed = text.trimmed();
      if (!trimmed.isEmpty()) AppLogger::info(kTag, QStringLiteral("stderr: %1").arg(cutForLog(trimmed)));
    } else {
      takeLine(process, text);
    }
    // A listener may have ended this worker.
    if (process != process_) return;
  }
}

void TwainWorkerClient::logNoise(const QString& line) {
  const QString trimmed = line.trimmed();
  if (trimmed.isEmpty() || noiseLogged_ >= kNoiseLinesLogged) return;
  ++noiseLogged_;
  AppLogger::info(kTag, QStringLiteral("stdout noise (ignored): %1").arg(cutForLog(trimmed)));
}

void TwainWorkerClient::takeLine(QProcess*, const QString& line) {
  const auto event = decodeWorkerEvent(line);
  if (!event) {
    logNoise(line);
    return;
  }
  if (event->event == u"ready") {
    if (readyWaiter_) readyWaiter_->complete(true);
    return;
  }
  // State lines return before the id lookup, so a request stays pending however many stages are
  // reported. "info" goes to the log alone and does not reach the stage listener.
  if (event->event == u"state") {
    const auto state = event->state();
    if (state == u"info") {
      AppLogger::info(kTag, QStringLiteral("info: %1").arg(event->detail().value_or(QString())));
    } else {
      AppLogger::info(kTag, QStringLiteral("stage: %1").arg(state.value_or(QString())));
      if (state && stageListener_) stageListener_(*state);
    }
    return;
  }
  if (!event->id) return;
  const auto waiting = pending_.find(*event->id);
  // The request has timed out or has been answered before; the entry is erased with the first
  // reply, so a second one with the same id ends here.
  if (waiting == pending_.end()) return;
  const Completer<WorkerEvent> reply = waiting->second;
  pending_.erase(waiting);
  reply.complete(*event);
}

// Usually the end of the standard output ends the session first. This is the fallback for when
// that signal does not come within the 2 seconds of grace, for example because another process
// still holds the pipe open.
void TwainWorkerClient::processExited(QProcess* process, int exitCode) {
  if (process != process_) return;
  // Its last lines may still be on their way; it counts as gone a little later.
  exitGrace_ = startTimer(kExitGrace, [this, process, exitCode] {
    if (process == process_) workerGone(QStringLiteral("exit %1").arg(exitCode));
  });
}

void TwainWorkerClient::send(const QString& line) {
  if (!process_) return;
  QByteArray bytes = line.toUtf8();
  bytes.append('\n');
  // A short or failed write leaves the worker with half a command, so the whole session is given
  // up. request() has filed its entry by then and gets "worker_gone" as its reply.
  if (process_->write(bytes) != bytes.size()) {
    AppLogger::info(kTag, QStringLiteral("send failed: %1").arg(process_->errorString()));
    workerGone();
    return;
  }
  Q_EMIT commandSent(line);
}

// Ends the open requests at once rather than when the exit is noticed.
void TwainWorkerClient::killWorker() {
  if (process_) process_->kill();
  workerGone();
}

void TwainWorkerClient::workerGone(const QString& reason) {
  AppLogger::warning(kTag, QStringLiteral("worker session ended (%1)").arg(reason));
  // process_ is emptied before anything else, so that the handlers' comparisons fail from here on
  // and the next request starts a new worker. Deletion is left to the event loop, because this can
  // run inside one of the process's own signals.
  if (QProcess* process = std::exchange(process_, nullptr)) {
    process->disconnect(this);
    if (process->state() == QProcess::NotRunning) {
      process->deleteLater();
    } else {
      // The process itself is the context here, so this connection does not depend on the client's
      // handlers, which were just cut.
      connect(process, &QProcess::finished, process, &QObject::deleteLater);
      process->kill();
    }
  }
  exitGrace_.reset();
  if (readyWaiter_) readyWaiter_->complete(false);
  // Taken out of the member first: requests filed from now on belong to the next worker and must
  // not be failed with these.
  auto waiting = std::exchange(pending_, {});
  for (auto& [id, reply] : waiting)
    reply.complete(WorkerEvent::error(QStringLiteral("worker_gone"), QStringLiteral("worker exited")));
}

QCoro::Task<WorkerEvent> TwainWorkerClient::request(QString cmd, RequestArgs args) {
  QPointer<TwainWorkerClient> self(this);
  const bool running = co_await ensureRunning();
  if (!self || !running)
    co_return WorkerEvent::error(QStringLiteral("worker_unavailable"), QStringLiteral("no worker"));
  const int id = nextRequestId_++;
  const Completer<WorkerEvent> reply;
  // Filed before sending, so that a reply or a failed write finds the entry.
  pending_.emplace(id, reply);
  send(encodeWorkerCommand(cmd, {id, args.source, args.out, args.timeoutMs, args.showUi, args.xfer}));
  const bool killOnTimeout = args.killOnTimeout;
  const auto limit = startTimer(args.timeout, [this, id, killOnTimeout] {
    const auto waiting = pending_.find(id);
    if (waiting == pending_.end()) return;
    const Completer<WorkerEvent> late = waiting->second;
    // Erased before the kill below, so that workerGone() does not find it and the caller sees
    // "timeout". For a capture this means that it is not tried again.
    pending_.erase(waiting);
    // A reply that comes after this finds no request and is dropped.
    late.complete(WorkerEvent::error(QStringLiteral("timeout"), QStringLiteral("worker request timed out")));
    if (killOnTimeout) killWorker();
  });
  co_return (co_await reply.future())
      .value_or(WorkerEvent::error(QStringLiteral("worker_gone"), QStringLiteral("worker exited")));
}

QCoro::Task<SourceEnumeration> TwainWorkerClient::enumerateSources() {
  if (!isSupported()) co_return SourceEnumeration{};
  if (captureRunning_) co_return SourceEnumeration{false, cachedNames_, std::nullopt};
  QPointer<TwainWorkerClient> self(this);
  const WorkerEvent reply = co_await request(QStringLiteral("list"), {});
  if (!self) co_return SourceEnumeration{true, {}, QStringLiteral("worker_gone")};
  // A failed list leaves both caches as they were, so the names of the last good list stay
  // available.
  if (reply.event != u"sources") {
    const QString why = reply.code().value_or(reply.event);
    AppLogger::info(kTag, QStringLiteral("list failed: %1").arg(why));
    co_return SourceEnumeration{true, {}, why};
  }
  cachedDetails_ = reply.sourceDetails();
  cachedNames_ = reply.sources();
  co_return SourceEnumeration{false, cachedNames_, std::nullopt};
}

QCoro::Task<WorkerSourceSelection> TwainWorkerClient::selectSource() {
  if (!isSupported()) co_return WorkerSourceSelection{};
  RequestArgs args;
  // A person has to answer the chooser, so it gets 300 seconds instead of the usual 15.
  args.timeout = kSelectWait;
  const WorkerEvent reply = co_await request(QStringLiteral("select"), args);
  // An error, a timeout or a lost worker looks the same to the caller as a chooser that was
  // neither shown nor answered.
  if (reply.event != u"selected") co_return WorkerSourceSelection{};
  co_return WorkerSourceSelection{reply.ok(), reply.flag("shown")};
}

QCoro::Task<std::optional<WorkerCaptureResult>> TwainWorkerClient::capture(std::function<void(const QString&)> onStage,
                                                                           std::optional<QString> source) {
  lastErrorCode_.reset();
  if (!isSupported()) {
    lastErrorCode_ = QStringLiteral("worker_unavailable");
    co_return std::nullopt;
  }
  if (captureRunning_) {
    lastErrorCode_ = QStringLiteral("busy");
    co_return std::nullopt;
  }
  // Set before the first wait, so that a second capture started meanwhile is turned away as
  // "busy".
  captureRunning_ = true;
  // Ends the capture whatever way it leaves, a thrown error included.
  struct Running {
    QPointer<TwainWorkerClient> client;
    ~Running() {
      if (!client) return;
      client->captureRunning_ = false;
      client->stageListener_ = {};
    }
  } running{this};
  // The worker's file goes into a folder of the capture's own, removed with it.
  QTemporaryDir folder(QDir(QDir::tempPath()).filePath(QLatin1String(kCaptureFolderPattern)));
  if (!folder.isValid())
    throw AppException(QStringLiteral("could not create the capture folder: %1").arg(folder.errorString()));
  const QString outPath = QDir(folder.path()).filePath(QStringLiteral("capture.png"));
  stageListener_ = std::move(onStage);
  // Awaited here rather than handed on: the folder lives in this coroutine and must last until
  // runCapture() has read the file. It is destroyed before `running`, so the files are gone when
  // captureRunning_ turns false.
  co_return co_await runCapture(std::move(source), outPath, QDir::toNativeSeparators(outPath));
}

// The limits are staggered: the worker gives up after 180 seconds, a cancel is sent after 195, and
// the request times out after 225 and kills the worker. The cancel timer starts before the worker
// does, the request's only once it is ready; with a start of 10 seconds the kill comes 235 seconds
// after the beginning.
QCoro::Task<std::optional<WorkerCaptureResult>> TwainWorkerClient::runCapture(std::optional<QString> source,
                                                                              QString outPath, QString wirePath) {
  QPointer<TwainWorkerClient> self(this);
  RequestArgs args;
  args.source = source;
  args.out = wirePath;
  args.timeoutMs = kWorkerCaptureMs;
  // Unset counts as yes, and so does any value but exactly "0".
  args.showUi = qEnvironmentVariable("QIV_TWAIN_SHOW_UI") != u"0";
  if (nextCaptureNative_) {
    args.xfer = QStringLiteral("native");
    AppLogger::info(kTag, QStringLiteral("capture: using native transfer (after a crash)"));
  }
  args.timeout = kCaptureReplyWait;
  args.killOnTimeout = true;

  auto cancelTimer = startTimer(kCaptureCancelAfter, [this] { cancelCapture(); });
  WorkerEvent reply = co_await request(QStringLiteral("capture"), args);
  if (!self) co_return std::nullopt;
  // Dropped so that the first attempt's limit cannot cancel the retry. If the worker died at 190
  // seconds, the retry would begin at 193 and be cancelled at 195.
  cancelTimer.reset();
  if (reply.event == u"error" && isWorkerLoss(reply.code())) {
    const QString firstCode = *reply.code();
    AppLogger::info(kTag, QStringLiteral("capture failed with %1, retrying once").arg(firstCode));
    co_await pause(kRetryPause);
    if (!self) co_return std::nullopt;
    cancelTimer = startTimer(kCaptureCancelAfter, [this] { cancelCapture(); });
    reply = co_await request(QStringLiteral("capture"), args);
    if (!self) co_return std::nullopt;
    cancelTimer.reset();
    // The caller learns the first cause: "worker_gone" followed by "worker_unavailable" is
    // reported as "worker_gone". Other errors of the retry, such as "crash", stand as they are.
    if (reply.event != u"captured" && isWorkerLoss(reply.code()))
      reply = WorkerEvent::error(firstCode, QStringLiteral("retry failed"));
  }

  if (reply.event == u"captured") {
    // Cleared by success only. After a crash, further failures keep asking for the native
    // transfer.
    nextCaptureNative_ = false;
    // Only the file this capture asked for: a reply naming another file of
    // the computer is not taken as a film.
    if (const auto named = reply.path();
        named && QFileInfo(*named).absoluteFilePath() != QFileInfo(outPath).absoluteFilePath()) {
      AppLogger::info(kTag, QStringLiteral("captured reply names another file (ignored): %1").arg(*named));
    }
    if (!QFile::exists(outPath)) {
      lastErrorCode_ = QStringLiteral("write_failed");
      co_return std::nullopt;
    }
    // Hundreds of megabytes are read on a worker: the screens keep their frames meanwhile.
    struct Read {
      std::optional<QByteArray> bytes;
      qint64 size = 0;
    };
    // The path is copied into the job, which touches no member, as the client may go while it
    // runs.
    const Read read = co_await runOnWorker([outPath] {
      QFile file(outPath);
      Read out{std::nullopt, file.size()};
      // The size is checked before reading, so a file over 257 MiB (269484032 bytes) is never
      // loaded; one of exactly that size still is. The size goes back in either case, to tell the
      // two errors apart.
      if (out.size > kMaxImageBytes || !file.open(QIODevice::ReadOnly)) return out;
      QByteArray bytes = file.readAll();
      if (file.error() == QFileDevice::NoError) out.bytes = std::move(bytes);
      return out;
    });
    if (!self) co_return std::nullopt;
    if (!read.bytes) {
      AppLogger::info(kTag, QStringLiteral("capture file unreadable or over the size limit (%1 bytes)").arg(read.size));
      lastErrorCode_ = read.size > kMaxImageBytes ? QStringLiteral("image_too_large") : QStringLiteral("no_image");
      co_return std::nullopt;
    }
    co_return WorkerCaptureResult{*read.bytes};
  }

  // A reply that is not "captured" and has no code is reported as "no_image".
  lastErrorCode_ = reply.code().value_or(QStringLiteral("no_image"));
  if (lastErrorCode_ == u"crash") {
    lastCrash_ = reply.message().value_or(QString());
    // Takes effect with the next call of capture(); a crash is not retried within this one.
    nextCaptureNative_ = true;
    AppLogger::error(kTag, QStringLiteral("broker crashed: %1").arg(*lastCrash_));
  }
  co_return std::nullopt;
}

// Sends no id and waits for nothing: the running capture still ends through its own pending entry.
void TwainWorkerClient::cancelCapture() {
  if (process_) send(encodeWorkerCommand(QStringLiteral("cancel")));
}

QString TwainWorkerClient::engineDiagnostics() const {
  // Both values go into one arg() call, so a "%2" within the path is not taken for a placeholder.
  QString line = QStringLiteral("engine: %1 (present: %2)")
                     .arg(workerExePath(), isSupported() ? QStringLiteral("yes") : QStringLiteral("NO"));
  // The start problem goes away with the next worker that gets ready, while the last crash stays
  // listed for as long as the client lives.
  if (lastStartProblem_) line += QStringLiteral(" — ") + *lastStartProblem_;
  if (lastCrash_) line += QStringLiteral(" — last crash: ") + *lastCrash_;
  if (nextCaptureNative_) line += QStringLiteral(" — next capture: native transfer");
  return line;
}

}  // namespace qiv
