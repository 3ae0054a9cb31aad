#pragma once

#include "core/utils/date_time.h"
#include "core/utils/json.h"
#include "data/sync/outbox_batching.h"
#include "data/sync/sync_snapshot.h"

#include <QHash>
#include <QString>
#include <exception>
#include <optional>

namespace qiv {

// The result of pushing one queued change.
enum class PushOutcome {
  landed,      // the server took it; the outbox row is gone
  heldRow,     // refused for its own content; it counts down toward parking
  heldClinic,  // refused for a reason that blames the writer or the clinic
  waits,       // the server lacks the table; untouched
  failed,      // neither a refusal nor a passing fault; it counts up
};

// A row refused with "42501" during a push, counted down at its end when
// other rows of its table landed.
struct ScopeRefusal {
  int attempts = 0;
  qint64 id = 0;
  QString table;
};

// Rows of these tables never overwrite a server row of the same id.
bool ignoresDuplicates(const QString& remoteTable);
bool keepsExisting(const QString& remoteTable, const QString& operation);
// The payload with "updated_at" set to the push time, when it has that key.
Json stampedForPush(const Json& payload, const DateTime& at);
// The same in place, with the push time as its wire text (one text serves a whole batch).
void stampForPush(Json& payload, const Json& atText);

// Refusal tests of a failed request.
bool isRejection(const std::exception& error);
bool isRowValidation(const std::exception& error);
bool isScopeRefusal(const std::exception& error);
// The server holds a newer copy of the row than the write ("PT409"): the
// device takes the server's row instead of sending its own again.
bool isStaleWrite(const std::exception& error);
// A stale write of a line under a record another device removed (a visit's
// record, a treatment plan): the line can stand nowhere the clinic sees it.
bool isLineUnderRemovedRecord(const std::exception& error);
// A whole row refused over a row the server holds ("unnamed_whole_row"): this
// device sends a row whole only where it holds none, so another device made
// the row under the same id first; the device takes the server's row, as
// after a stale refusal.
bool isUnnamedWholeRow(const std::exception& error);
bool refusesWholeRequest(const std::exception& error);
// What a refusal that holds a change says of its cause.
HeldCause heldCauseOf(const std::exception& error);
// One cause for changes held for `a` and for `b`: the one they share, else refused.
HeldCause heldTogether(HeldCause a, HeldCause b);
// The refusal code kept in a stored `last_error`, when the text is that of a
// backend refusal.
std::optional<QString> refusalCodeOf(const std::optional<QString>& lastError);
bool holdsWithItsTable(const std::optional<QString>& lastError, bool proven, bool tableLanded,
                       bool tableRefusedAsScope);

// Proofs that rows were refused on their own while other rows could land:
// such rows are held with their table instead of being sent alone again.
class HeldProof {
 public:
  static constexpr Micros window = std::chrono::hours(1);

  void beginPush() {
    ++serial_;
    landedThisPush_ = false;
  }
  void prove(qint64 outboxId, const DateTime& at, const QString& table) {
    proofs_.insert(outboxId, Proof{at, table, serial_, landedThisPush_});
  }
  void landed(const QString& table);
  bool isProven(qint64 outboxId, const DateTime& now) const;
  void remove(qint64 outboxId) { proofs_.remove(outboxId); }
  void clear() { proofs_.clear(); }
  int length() const { return int(proofs_.size()); }

 private:
  struct Proof {
    DateTime at;
    QString table;
    int serial;
    bool landedInItsPush;
  };
  QHash<qint64, Proof> proofs_;
  int serial_ = 0;
  bool landedThisPush_ = false;
};

// How long cycle pushes wait while everything sent is refused for the clinic:
// 1, 2, 4, 8, then 15 minutes.
Micros heldPushBackoff(int count);

class HeldPushBackoff {
 public:
  void afterPush(const PushTally& tally, const DateTime& now);
  bool waiting(const DateTime& now) const;
  void reset() {
    count_ = 0;
    until_.reset();
  }
  int count() const { return count_; }

 private:
  int count_ = 0;
  std::optional<DateTime> until_;
};

}  // namespace qiv
