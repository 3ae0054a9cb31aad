// Realtime change notices: the clinic's broadcast channel, or table change
// streams once broadcast joins keep failing (and always on a lab seat).

#include "backend/backend_client.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "data/sync/pulled_rows.h"
#include "data/sync/sync_engine.h"

#include <QPointer>

namespace qiv {

RealtimeTransport SyncEngine::transport() const {
  if (hooks_.labSeat()) return RealtimeTransport::postgresChanges;
  return realtime_.broadcast ? RealtimeTransport::broadcast : RealtimeTransport::postgresChanges;
}

Micros SyncEngine::realtimeRetryDelay(int failures) {
  const int n = std::clamp(failures, 0, 5);
  return std::chrono::seconds(std::min(2 << n, 60));
}

void SyncEngine::ensureLive() {
  if (!started_) return;
  if (channelSeatStale()) {
    onSeatMaybeChanged();
    return;
  }
  if (realtime_.joining) return;
  if (realtime_.channel && snapshot().live) return;
  rebuildRealtime();
}

void SyncEngine::rebuildRealtime() {
  if (!started_) return;
  realtime_.retry.reset();
  setLive(false);
  if (RealtimeChannel* old = realtime_.channel) {
    realtime_.channel = nullptr;
    backend_.realtime().removeChannel(old);
  }
  realtime_.joining = true;
  const QString clinic = clinicId();
  realtime_.channelSeat = hooks_.labSeat();
  const bool broadcast = transport() == RealtimeTransport::broadcast && realClinic(clinic);

  RealtimeChannelConfig config;
  RealtimeChannel* channel = nullptr;
  if (broadcast) {
    config.isPrivate = true;
    config.broadcastAck = false;
    config.broadcastSelf = false;
    channel = backend_.realtime().channel(broadcastTopic(clinic), config);
    connect(channel, &RealtimeChannel::broadcastReceived, this, [this](const Json& message) {
      startDetached(onBroadcast(message), kTag, QStringLiteral("realtime notice"));
    });
  } else {
    ++realtime_.channelSerial;
    for (const auto& handler : scopedHandlers(hooks_.labSeat())) {
      RealtimeChannelConfig::TableChange change;
      change.table = handler->remoteTable();
      config.tableChanges.append(change);
    }
    channel = backend_.realtime().channel(QStringLiteral("db-changes-%1").arg(realtime_.channelSerial), config);
    connect(channel, &RealtimeChannel::tableChangeReceived, this, [this](const Json& change) {
      startDetached(onTableChange(change), kTag, QStringLiteral("realtime change"));
    });
  }
  connect(channel, &RealtimeChannel::statusChanged, this,
          [this, channel, broadcast](RealtimeChannelStatus status, const QString& detail) {
            // Reports of a replaced channel are dropped.
            if (realtime_.channel != channel) return;
            onRealtimeStatus(channel, status, broadcast, detail);
          });
  realtime_.channel = channel;
  channel->subscribe();
}

void SyncEngine::onRealtimeStatus(RealtimeChannel*, RealtimeChannelStatus status, bool broadcast,
                                  const QString& error) {
  if (!started_) return;
  realtime_.joining = false;
  if (status == RealtimeChannelStatus::subscribed) {
    realtime_.failures = 0;
    realtime_.broadcastFailures = 0;
    realtime_.retry.reset();
    const bool wasLive = snapshot().live;
    if (!wasLive) {
      const int n = int(handlers_.size());
      AppLogger::info(kTag, broadcast ? QStringLiteral("realtime live (broadcast, %1 tables)").arg(n)
                                      : QStringLiteral("realtime live (%1 tables)").arg(n));
    }
    setLive(true);
    // Catch up on what the channel missed while it was down.
    if (!wasLive && snapshot().lastSyncedAt) startDetached(syncNow(), kTag, QStringLiteral("sync"));
    return;
  }
  const bool wasLive = snapshot().live;
  setLive(false);
  // The server closes a channel it let in only when the member's right to it
  // ended (her session, her membership): a read asks it now, whose refusal
  // ends the session on this desk, rather than the next cycle minutes later
  // with the clinic's data still on the screen.
  if (status == RealtimeChannelStatus::closed && wasLive && snapshot().phase != SyncPhase::offline)
    startDetached(syncNow(), kTag, QStringLiteral("sync after the channel closed"));
  // A refusal or a close the server sent while this desk counts itself
  // offline: the link is back (its socket is open), and the channel may have
  // been refused because her session or membership ended meanwhile. A cycle
  // runs now, past its backoff, so that desk learns within moments of the
  // link's return rather than at a retry minutes off.
  else if (status != RealtimeChannelStatus::timedOut && backend_.realtime().isConnected() &&
           (snapshot().phase == SyncPhase::offline || snapshot().phase == SyncPhase::error) && !running_)
    startDetached(syncNow(), kTag, QStringLiteral("sync after the server answered the channel"));
  // A lost channel is the engine's own request failing: the server is asked at
  // once, so that one gone shows offline now rather than at the next cycle.
  if (status != RealtimeChannelStatus::closed && snapshot().phase != SyncPhase::offline && !running_)
    startDetached(checkAfterNoConnection(connectivitySerial_), kTag, QStringLiteral("connection check"));
  if (broadcast && status != RealtimeChannelStatus::closed) {
    ++realtime_.broadcastFailures;
    if (realtime_.broadcastFailures >= 2) {
      realtime_.broadcast = false;
      AppLogger::info(kTag, QStringLiteral("broadcast join failed %1× (%2) — falling back to postgres_changes for this "
                                           "session")
                                .arg(realtime_.broadcastFailures)
                                .arg(error));
    }
  }
  scheduleRealtimeRetry(error);
}

void SyncEngine::scheduleRealtimeRetry(const QString& error) {
  if (!started_ || (realtime_.retry && realtime_.retry->isActive())) return;
  const Micros delay = realtimeRetryDelay(realtime_.failures);
  ++realtime_.failures;
  AppLogger::info(kTag, QStringLiteral("realtime channel down (%1) — rebuild in %2s")
                            .arg(error.isEmpty() ? QStringLiteral("closed") : error)
                            .arg(std::chrono::duration_cast<std::chrono::seconds>(delay).count()));
  realtime_.retry = timers_->start(std::chrono::duration_cast<std::chrono::milliseconds>(delay), false,
                                   [this] { rebuildRealtime(); });
}

void SyncEngine::stopRealtime() {
  realtime_.retry.reset();
  realtime_.joining = false;
  realtime_.failures = 0;
  if (RealtimeChannel* old = realtime_.channel) {
    realtime_.channel = nullptr;
    backend_.realtime().removeChannel(old);
  }
}

std::optional<BroadcastChange> parseBroadcastChange(const Json& message) {
  if (!message.is_object()) return std::nullopt;
  const Json p = message.contains("payload") && message["payload"].is_object() ? message["payload"] : message;
  const auto table = p.find("table");
  if (table == p.end() || !table->is_string() || table->get<std::string>().empty()) return std::nullopt;
  Json op;
  if (p.contains("operation") && !p["operation"].is_null()) op = p["operation"];
  else if (message.contains("event") && !message["event"].is_null()) op = message["event"];
  if (op.is_null()) return std::nullopt;
  BroadcastChange change;
  change.table = QString::fromStdString(table->get<std::string>());
  change.operation =
      (op.is_string() ? QString::fromStdString(op.get<std::string>()) : QString::fromStdString(op.dump())).toUpper();
  change.record = p.contains("record") && p["record"].is_object() ? p["record"] : Json::object();
  change.oldRecord = p.contains("old_record") && p["old_record"].is_object() ? p["old_record"] : Json::object();
  return change;
}

QCoro::Task<> SyncEngine::onBroadcast(Json message) {
  const auto change = parseBroadcastChange(message);
  if (!change) co_return;
  co_await applyRealtimeEvent(change->operation == u"DELETE", change->record, change->oldRecord, change->table);
}

QCoro::Task<> SyncEngine::onTableChange(Json change) {
  const Json data = change.contains("data") && change["data"].is_object() ? change["data"] : change;
  const auto table = wireText(data, "table");
  if (!table) co_return;
  const QString type = wireText(data, "type").value_or(wireText(data, "eventType").value_or(QString())).toUpper();
  const Json record = data.contains("record") && data["record"].is_object() ? data["record"] : Json::object();
  const Json old = data.contains("old_record") && data["old_record"].is_object() ? data["old_record"] : Json::object();
  co_await applyRealtimeEvent(type == u"DELETE", record, old, *table);
}

QCoro::Task<> SyncEngine::applyRealtimeEvent(bool isDelete, Json record, Json oldRecord, QString table) {
  QPointer<SyncEngine> self(this);
  const bool lab = hooks_.labSeat();
  if (!pullTableInScope(table, lab)) co_return;
  auto handler = handlers_.value(table);
  if (!handler) co_return;
  const int epoch = epoch_;
  const QString key = pullCheckpointKey(table, lab);
  try {
    if (lab) co_await markLabScoped(table);
    if (!self) co_return;
    if (isDelete) {
      const auto id = wireText(oldRecord, "id");
      if (id) {
        // The deleted row's clinic goes with the notice, so one of another clinic is dropped.
        Json tombstone = Json::object();
        tombstone["id"] = *id;
        tombstone["__deleted"] = true;
        const char* owner = clinicKeyOf(table);
        if (const auto clinic = wireText(oldRecord, owner); clinic && std::string_view(owner) != "id")
          tombstone[owner] = *clinic;
        co_await applyPage(handler, {std::move(tombstone)}, key, QStringLiteral("realtime"));
      }
    } else if (!record.empty()) {
      co_await applyPage(handler, {std::move(record)}, key, QStringLiteral("realtime"));
      if (self && lab && table == u"lab_cases") co_await fillLabSeatPatients(epoch);
    }
    // What the channel brought is this device's latest pull, once a full one has run.
    if (self && epoch == epoch_ && snapshot().lastSyncedAt) {
      SyncSnapshot next = snapshot();
      next.lastPulledAt = deviceNow();
      publish(std::move(next));
    }
  } catch (const std::exception& e) {
    if (self) AppLogger::info(kTag, QStringLiteral("realtime apply failed: ") + errorLogText(e));
  }
}

bool SyncEngine::channelSeatStale() const {
  return realtime_.channel && realtime_.channelSeat && *realtime_.channelSeat != hooks_.labSeat();
}

void SyncEngine::onSeatMaybeChanged() {
  if (!started_ || !channelSeatStale()) return;
  const bool lab = hooks_.labSeat();
  AppLogger::info(kTag, QStringLiteral("seat changed (lab: %1) — rebuilding the live channel")
                            .arg(lab ? QStringLiteral("true") : QStringLiteral("false")));
  setLive(false);
  rebuildRealtime();
  auto settle = [](QPointer<SyncEngine> self, bool lab) -> QCoro::Task<> {
    if (!self) co_return;
    if (self->onSeatSettle) {
      try {
        co_await self->onSeatSettle(lab);
      } catch (const std::exception& e) {
        AppLogger::info(kTag, QStringLiteral("seat settle skipped: ") + errorLogText(e));
      }
    }
    if (self) co_await self->syncNow();
  };
  startDetached(settle(QPointer<SyncEngine>(this), lab), kTag, QStringLiteral("seat settle"));
}

}  // namespace qiv
