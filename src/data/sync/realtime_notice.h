#pragma once

#include "core/utils/json.h"

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

namespace qiv {

class SyncTimer;
class RealtimeChannel;

// One change notice of the clinic's broadcast channel.
struct BroadcastChange {
  QString table;
  QString operation;  // upper case
  Json record = Json::object();
  Json oldRecord = Json::object();
};

// The notice a broadcast message carries; none without a table or an operation.
std::optional<BroadcastChange> parseBroadcastChange(const Json& message);

// The realtime channel of the engine.
struct SyncRealtimeState {
  RealtimeChannel* channel = nullptr;
  std::optional<bool> channelSeat;
  bool joining = false;
  bool broadcast = true;  // transport: false once broadcast joins kept failing
  int broadcastFailures = 0;
  int failures = 0;
  std::unique_ptr<SyncTimer> retry;
  int channelSerial = 0;
};

}  // namespace qiv
