#pragma once

#include "backend/backend_failure.h"
#include "core/utils/code_enum.h"
#include "core/utils/date_time.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <optional>

namespace qiv {

// What the engine does, or how its last cycle ended.
enum class SyncPhase { idle, syncing, offline, error };
// Why persons' changes are held back: the account may no longer make them
// (a right withdrawn), a value in them is one the server will not take, or
// another refusal, or several causes at once (refused).
// updateNeeded: the server signs nothing this release cannot name (a
// signature's content or lines, "QV426"); a newer app on this device can.
enum class HeldCause { none, refused, rightWithdrawn, valueRefused, updateNeeded };
// The result of discarding a queued change.
// notRestored: the server's copy could not be put in place here (no handler
// for the table, outside a lab seat's scope, or it failed to apply); nothing
// was removed.
enum class OutboxDiscard { discarded, gone, notRefused, unreachable, notRestored };
// How realtime notices arrive.
enum class RealtimeTransport { broadcast, postgresChanges };
// What the liveness tick asks for.
enum class FallbackAction { none, push, pull };

template <>
struct EnumCodes<SyncPhase> {
  using E = SyncPhase;
  static constexpr std::string_view type = "SyncPhase";
  static constexpr CodeEntry<E> entries[] = {QIV_CODE(idle, "idle"), QIV_CODE(syncing, "syncing"),
                                             QIV_CODE(offline, "offline"), QIV_CODE(error, "error")};
};
template <>
struct EnumCodes<HeldCause> {
  using E = HeldCause;
  static constexpr std::string_view type = "HeldCause";
  static constexpr CodeEntry<E> entries[] = {
      QIV_CODE(none, "none"), QIV_CODE(refused, "refused"), QIV_CODE(rightWithdrawn, "rightWithdrawn"),
      QIV_CODE(valueRefused, "valueRefused"), QIV_CODE(updateNeeded, "updateNeeded")};
};
template <>
struct EnumCodes<OutboxDiscard> {
  using E = OutboxDiscard;
  static constexpr std::string_view type = "OutboxDiscard";
  static constexpr CodeEntry<E> entries[] = {QIV_CODE(discarded, "discarded"), QIV_CODE(gone, "gone"),
                                             QIV_CODE(notRefused, "notRefused"), QIV_CODE(unreachable, "unreachable"),
                                             QIV_CODE(notRestored, "notRestored")};
};
template <>
struct EnumCodes<RealtimeTransport> {
  using E = RealtimeTransport;
  static constexpr std::string_view type = "RealtimeTransport";
  static constexpr CodeEntry<E> entries[] = {QIV_CODE(broadcast, "broadcast"),
                                             QIV_CODE(postgresChanges, "postgresChanges")};
};
template <>
struct EnumCodes<FallbackAction> {
  using E = FallbackAction;
  static constexpr std::string_view type = "FallbackAction";
  static constexpr CodeEntry<E> entries[] = {QIV_CODE(none, "none"), QIV_CODE(push, "push"), QIV_CODE(pull, "pull")};
};
template <>
struct EnumCodes<SyncErrorKind> {
  using E = SyncErrorKind;
  static constexpr std::string_view type = "SyncErrorKind";
  static constexpr CodeEntry<E> entries[] = {
      QIV_CODE(none, "none"), QIV_CODE(network, "network"), QIV_CODE(secureConnection, "secureConnection"),
      QIV_CODE(auth, "auth"), QIV_CODE(server, "server"),   QIV_CODE(unknown, "unknown")};
};

// Everything screens, other features and crash reports need to know about
// the sync engine, as one value. A new value is published for every change;
// fields are assigned on a copy (the clear helpers reset the groups that are
// always cleared together).
struct SyncSnapshot {
  SyncPhase phase = SyncPhase::idle;
  // The running cycle is one a person waits for (first sync, or a retry asked for).
  bool watched = false;
  // `created_at` of the oldest pending person's change.
  std::optional<DateTime> oldestPending;
  // Share of the tables pulled in the running cycle.
  std::optional<double> progress;
  int tablesDone = 0;
  int tablesTotal = 0;
  // Rows the server sent per table in the running cycle (its pages count
  // them as they arrive; the server tells no totals ahead).
  QMap<QString, int> rowsReceived;
  SyncErrorKind errorKind = SyncErrorKind::none;
  std::optional<QString> lastError;
  std::optional<DateTime> lastErrorAt;
  // Device clock minus server clock, from the last probe.
  std::optional<Micros> clockSkew;
  // Persons' changes waiting in the outbox (not parked).
  int pending = 0;
  // End of the last completed full cycle since the engine was started.
  std::optional<DateTime> lastSyncedAt;
  // Tables whose pull the server refused in the last pull, with the code.
  QMap<QString, QString> pullRefused;
  // End of the last completed full cycle, also from an earlier run.
  std::optional<DateTime> lastSyncedSaved;
  // When this device last took in the server's changes: the end of a full
  // cycle, or a change the live channel brought after one (a live desk pulls
  // whole only every few minutes). What the member is told as the last sync.
  std::optional<DateTime> lastPulledAt;
  bool live = false;
  int held = 0;
  HeldCause heldCause = HeldCause::none;
  int parked = 0;
  // Values changed here and on another device, waiting for the member's
  // choice (data/sync/both_changed.h).
  int bothChanged = 0;
  // Changes of this device the clinic's record did not keep, not yet seen
  // by the member (data/sync/take_backs.h).
  int takenBack = 0;
  int filesWaiting = 0;
  // The cloud storage refused the last file upload for lack of space; the
  // next upload that goes through clears it.
  bool storageFull = false;
  // Pulled rows that failed to apply here; the next pull fetches them again.
  int unapplied = 0;
  // Audit entries that could not be written with their change, since the
  // process started (the changes themselves were queued).
  int auditSkipped = 0;
  bool onBackupRoute = false;
  std::optional<DateTime> cycleStartedAt;
  int uploadDone = 0;
  int uploadTotal = 0;

  SyncSnapshot& clearProgress() {
    progress.reset();
    tablesDone = 0;
    tablesTotal = 0;
    rowsReceived.clear();
    return *this;
  }
  // A change saved now stays on this device for a while: offline, or held
  // back by a failed send. One queued on a working connection goes out in a
  // moment and does not.
  bool keepsChangesHere() const {
    return phase == SyncPhase::offline ||
           (phase != SyncPhase::syncing && pending > 0 && errorKind != SyncErrorKind::none);
  }
  int rowsReceivedTotal() const {
    int n = 0;
    for (int rows : rowsReceived) n += rows;
    return n;
  }
  SyncSnapshot& clearError() {
    errorKind = SyncErrorKind::none;
    lastError.reset();
    lastErrorAt.reset();
    return *this;
  }
  SyncSnapshot& clearUploads() {
    uploadDone = 0;
    uploadTotal = 0;
    return *this;
  }

  // The table has been pulled by a completed full cycle of this run and its
  // pull was not refused.
  bool hasPulled(const QString& table) const { return lastSyncedAt.has_value() && !pullRefused.contains(table); }

  friend bool operator==(const SyncSnapshot&, const SyncSnapshot&) = default;
};

// Holds the current snapshot and tells every listener about each new one,
// even one equal to the last.
class SyncStatus : public QObject {
  Q_OBJECT

 public:
  explicit SyncStatus(QObject* parent = nullptr) : QObject(parent) {}

  const SyncSnapshot& value() const { return value_; }
  void publish(SyncSnapshot snapshot) {
    value_ = std::move(snapshot);
    Q_EMIT changed(value_);
  }

 Q_SIGNALS:
  void changed(const qiv::SyncSnapshot& snapshot);

 private:
  SyncSnapshot value_;
};

}  // namespace qiv
