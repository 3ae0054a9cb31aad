/*
 * Turns the worker's state text into a capture stage by exact, case-sensitive comparison, so
 * "Opening" or an empty text counts as waiting.
 */
#include "domain/capture/sensor_capture_stage.h"

namespace qiv {

SensorCaptureStage sensorCaptureStageOf(const QString& workerState) {
  if (workerState == u"opening") return SensorCaptureStage::opening;
  if (workerState == u"transferring") return SensorCaptureStage::transferring;
  if (workerState == u"dialog") return SensorCaptureStage::vendorWindow;
  return SensorCaptureStage::waiting;
}

}  // namespace qiv
