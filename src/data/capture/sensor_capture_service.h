#pragma once

#include "domain/capture/capture_source_merge.h"
#include "domain/capture/sensor_capture_stage.h"
#include "domain/capture/twain_source.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <functional>
#include <optional>

namespace qiv {

class TwainBridge;
class TwainWorkerClient;

// The app's one way to TWAIN sources: the in-process plug-in's and the
// worker program's sources as one list, each choice, capture and cancel
// routed to the side that serves the source. The radiology workspace, the
// setup wizard and the diagnostics report use it.
class SensorCaptureService : public QObject {
  Q_OBJECT
 public:
  SensorCaptureService(TwainBridge& bridge, TwainWorkerClient& worker, QObject* parent = nullptr);

  // The plug-in reaches a TWAIN manager, or some source is listed.
  QCoro::Task<bool> isAvailable();
  QCoro::Task<QStringList> listSources();
  // Both sides' sources; replaces the routes. A failed worker list still
  // gives the plug-in's names, with the worker's failure.
  QCoro::Task<SourceEnumeration> enumerateSources();
  // The worker's details of its last list, then the plug-in's; one per name.
  QCoro::Task<QList<TwainSourceDetail>> listSourceDetails();
  // Opens a TWAIN chooser: the worker's when it has one to show, else the
  // plug-in's. True when a source was picked.
  QCoro::Task<bool> selectSource();
  // The image's PNG bytes, or none; then lastErrorCode says why.
  QCoro::Task<std::optional<QByteArray>> captureWithProgress(std::function<void(SensorCaptureStage)> onStage,
                                                             std::optional<QString> source = std::nullopt);
  // Asks a running capture to stop; only a worker capture can be stopped.
  void cancelCapture();

  QString engineDiagnostics() const;
  const std::optional<QString>& lastErrorCode() const { return lastErrorCode_; }
  const CaptureSourceRoutes& sourceRoutes() const { return routes_; }
  const std::optional<CaptureHost>& activeHost() const { return activeHost_; }
  TwainWorkerClient& workerClient() const { return worker_; }

 private:
  TwainBridge& bridge_;
  TwainWorkerClient& worker_;
  CaptureSourceRoutes routes_;
  std::optional<QString> lastErrorCode_;
  std::optional<CaptureHost> activeHost_;
};

}  // namespace qiv
