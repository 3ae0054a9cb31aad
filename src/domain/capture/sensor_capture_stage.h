#pragma once

#include "core/utils/code_enum.h"

#include <QString>

namespace qiv {

// Who serves a TWAIN source: the desktop host's in-process plug-in or the
// 32-bit worker program.
enum class CaptureHost { inProc, worker };

template <>
struct EnumCodes<CaptureHost> {
  using E = CaptureHost;
  static constexpr std::string_view type = "CaptureHost";
  static constexpr CodeEntry<E> entries[] = {QIV_CODE(inProc, "inProc"), QIV_CODE(worker, "worker")};
};

// How far a capture has come, as the user is shown it.
enum class SensorCaptureStage { opening, waiting, transferring, vendorWindow };

template <>
struct EnumCodes<SensorCaptureStage> {
  using E = SensorCaptureStage;
  static constexpr std::string_view type = "SensorCaptureStage";
  static constexpr CodeEntry<E> entries[] = {QIV_CODE(opening, "opening"), QIV_CODE(waiting, "waiting"),
                                             QIV_CODE(transferring, "transferring"),
                                             QIV_CODE(vendorWindow, "vendorWindow")};
};

// The stage a worker's "state" text stands for: "dialog" is the sensor
// maker's own window; a text this build does not know is still waiting.
SensorCaptureStage sensorCaptureStageOf(const QString& workerState);

}  // namespace qiv
