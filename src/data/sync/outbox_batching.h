#pragma once

#include "core/utils/json.h"

#include <QSet>
#include <QString>
#include <optional>
#include <vector>

namespace qiv {

// One queued change as the push plans it.
struct PushItem {
  qint64 id = 0;
  QString remoteTable;
  QString operation;
  QString rowId;
  // The payload's keys for an upsert; empty for other operations.
  QSet<QString> payloadKeys;
  // The payload parsed once when planned, sent as it stands: an upsert's
  // object; nothing for other operations or a payload that is no object.
  std::optional<Json> payload;
};

// One planned request: 1 to 200 items of one table and one operation, no row
// twice, and for upserts one column set.
struct PushBatch {
  std::vector<PushItem> items;
};

// Outcomes of one push.
struct PushTally {
  int landed = 0;
  int heldClinic = 0;
  int heldRow = 0;
  int failed = 0;
  int attempted() const { return landed + heldClinic + heldRow + failed; }
};

// The sign barrier's view of a queued change.
struct BarrierRow {
  qint64 id = 0;
  QString remoteTable;
  QString operation;
  std::optional<QString> payload;
};

inline constexpr int kPushBatchLimit = 200;

// Lanes: support and deletion requests first, audit entries last, queue order
// within each lane; batches of one table, operation and column set.
std::vector<PushBatch> planPushBatches(std::vector<PushItem> items);

// The outbox ids a signed visit record holds back: the signed record waits
// while entries or notes of its record queued before the signing are unsent,
// and entries and notes queued after it wait with it.
QSet<qint64> signBarrierHolds(const std::vector<BarrierRow>& rows);

// An audit entry written under another member waits until that member signs
// in here again.
bool awaitsItsAuthor(const QString& remoteTable, const QString& operation, const std::optional<Json>& payload,
                     const std::optional<QString>& signedInUserId);

// A signed record's payload with "entry_count" set to `count` when it differs.
std::optional<Json> signatureRecounted(const Json& payload, int count);

// The payload text as a JSON object; nothing for null, blank, malformed or non-object text.
std::optional<Json> decodePayloadObject(const std::optional<QString>& payload);
// An upsert's payload text as it is sent: null reads as "{}"; nothing when it is no JSON object.
std::optional<Json> upsertPayloadOf(const std::optional<QString>& payload);
// The keys of a JSON object.
QSet<QString> payloadKeysOf(const Json& object);

}  // namespace qiv
