/*
 * Joins two ways of reaching imaging sources, the in-process bridge and the worker, into one list
 * and sends each capture to one of them. Enumerating fills the route table, which a capture with a
 * named source then reads. The host in use is kept for the length of a capture so that a cancel
 * knows where to go. The service may be destroyed during an await, so members are touched
 * afterwards only once a guarded pointer is found still set.
 */
#include "data/capture/sensor_capture_service.h"

#include "data/capture/twain_bridge.h"
#include "data/capture/twain_worker_client.h"

#include <QPointer>
#include <QSet>

namespace qiv {

SensorCaptureService::SensorCaptureService(TwainBridge& bridge, TwainWorkerClient& worker, QObject* parent)
    : QObject(parent), bridge_(bridge), worker_(worker) {}

QCoro::Task<bool> SensorCaptureService::isAvailable() {
  // The sources are listed only when the bridge says no; one source from either side is then
  // enough.
  if (co_await bridge_.isAvailable()) co_return true;
  co_return !(co_await listSources()).isEmpty();
}

QCoro::Task<QStringList> SensorCaptureService::listSources() { co_return (co_await enumerateSources()).sources; }

QCoro::Task<SourceEnumeration> SensorCaptureService::enumerateSources() {
  QPointer<SensorCaptureService> self(this);
  const QStringList inProc = co_await bridge_.listSources();
  if (!self) co_return SourceEnumeration{};
  const SourceEnumeration fromWorker = co_await worker_.enumerateSources();
  if (!self) co_return SourceEnumeration{};
  // Stored even when the worker failed, so the bridge's sources can still be routed and are
  // returned along with the error.
  routes_ = mergeCaptureSources(inProc, fromWorker.sources);
  if (fromWorker.failed) co_return SourceEnumeration{true, routes_.names(), fromWorker.error};
  co_return SourceEnumeration{false, routes_.names(), std::nullopt};
}

QCoro::Task<QList<TwainSourceDetail>> SensorCaptureService::listSourceDetails() {
  // The worker's details come first, so they win when both sides report the same name.
  QList<TwainSourceDetail> all = worker_.cachedSourceDetails();
  all += co_await bridge_.listSourceDetails();
  QList<TwainSourceDetail> unique;
  QSet<QString> seen;
  for (auto& detail : all) {
    if (seen.contains(detail.name)) continue;
    // The name must be recorded before the detail is moved from.
    seen.insert(detail.name);
    unique << std::move(detail);
  }
  co_return unique;
}

QCoro::Task<bool> SensorCaptureService::selectSource() {
  if (worker_.isSupported()) {
    const WorkerSourceSelection chosen = co_await worker_.selectSource();
    if (chosen.picked) co_return true;
    // A chooser that was shown and closed without a pick is an answer. Only when the worker showed
    // none does the bridge get to show its own.
    if (chosen.shown) co_return false;
  }
  co_return co_await bridge_.selectSource();
}

QCoro::Task<std::optional<QByteArray>> SensorCaptureService::captureWithProgress(
    std::function<void(SensorCaptureStage)> onStage, std::optional<QString> source) {
  QPointer<SensorCaptureService> self(this);
  lastErrorCode_.reset();
  // The side ends with the capture, a thrown error included.
  struct Active {
    QPointer<SensorCaptureService> service;
    ~Active() {
      // Runs on each early return as well, and does nothing once the service is gone.
      if (service) service->activeHost_.reset();
    }
  } active{this};

  bool toWorker = false;
  if (source && !source->isEmpty()) {
    // A name not yet in the table, as before the first listing, triggers one enumeration before
    // the host is looked up.
    if (!routes_.contains(*source)) {
      co_await listSources();
      if (!self) co_return std::nullopt;
    }
    toWorker = routes_.hostOf(*source) == CaptureHost::worker;
  } else {
    // Without a plug-in the worker opens the TWAIN manager's default source,
    // the one its chooser set.
    toWorker = !(co_await bridge_.isAvailable());
    if (!self) co_return std::nullopt;
  }

  if (toWorker) {
    activeHost_ = CaptureHost::worker;
    auto stages = [onStage = std::move(onStage)](const QString& state) {
      if (onStage) onStage(sensorCaptureStageOf(state));
    };
    const auto result = co_await worker_.capture(std::move(stages), source);
    if (!self) co_return std::nullopt;
    // Copied before the result is tested, so the reason is there when no image came.
    lastErrorCode_ = worker_.lastErrorCode();
    if (!result) co_return std::nullopt;
    co_return result->bytes;
  }

  activeHost_ = CaptureHost::inProc;
  auto bytes = co_await bridge_.capture(source);
  if (!self) co_return std::nullopt;
  // The bridge's result carries no reason, so a missing image gets this fixed code.
  if (!bytes) lastErrorCode_ = QStringLiteral("no_image");
  co_return bytes;
}

void SensorCaptureService::cancelCapture() {
  // An in-process capture is left to run, and a call before the host is chosen or after the end
  // does nothing.
  if (activeHost_ == CaptureHost::worker) worker_.cancelCapture();
}

QString SensorCaptureService::engineDiagnostics() const { return worker_.engineDiagnostics(); }

}  // namespace qiv
