#include "data/sync/outbox_batching.h"

#include <QHash>
#include <algorithm>
#include <utility>

namespace qiv {
namespace {

size_t columnCount(const std::optional<Json>& payload) { return payload && payload->is_object() ? payload->size() : 0; }

// The same keys, in any order. Payloads of one write mostly list them in the
// same order, which is checked first and costs no search.
bool sameColumns(const std::optional<Json>& a, const std::optional<Json>& b) {
  const size_t n = columnCount(a);
  if (n != columnCount(b)) return false;
  if (n == 0) return true;
  bool inOrder = true;
  for (auto x = a->begin(), y = b->begin(); inOrder && x != a->end(); ++x, ++y) inOrder = x.key() == y.key();
  if (inOrder) return true;
  for (auto y = b->begin(); y != b->end(); ++y)
    if (!a->contains(y.key())) return false;
  return true;
}

bool joins(const std::vector<PushItem>& batch, const QSet<QString>& ids, const PushItem& item) {
  if (batch.empty() || int(batch.size()) >= kPushBatchLimit) return false;
  const PushItem& first = batch.front();
  if (first.remoteTable != item.remoteTable || first.operation != item.operation) return false;
  if (ids.contains(item.rowId)) return false;
  return item.operation != u"upsert" || sameColumns(first.payload, item.payload);
}

std::optional<QString> textOf(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return QString::fromStdString(it->get<std::string>());
}

}  // namespace

std::optional<Json> decodePayloadObject(const std::optional<QString>& payload) {
  if (!payload || payload->isEmpty()) return std::nullopt;
  auto json = tryParseJson(*payload);
  if (!json || !json->is_object()) return std::nullopt;
  return json;
}

std::optional<Json> upsertPayloadOf(const std::optional<QString>& payload) {
  auto json = tryParseJson(payload.value_or(QStringLiteral("{}")));
  if (!json || !json->is_object()) return std::nullopt;
  return json;
}

int pushLaneOf(const QString& remoteTable) {
  if (remoteTable == u"account_deletion_requests" || remoteTable == u"support_tickets" ||
      remoteTable == u"support_messages")
    return 1;
  if (remoteTable == u"audit_log") return 3;
  return 2;
}

PushPlanner::PushPlanner(int count, std::function<std::optional<PushItem>(int)> item)
    : count_(count), item_(std::move(item)) {}

std::optional<PushItem> PushPlanner::pull() {
  if (carried_) return std::exchange(carried_, std::nullopt);
  while (at_ < count_) {
    if (auto item = item_(at_++)) return item;
  }
  return std::nullopt;
}

std::optional<PushBatch> PushPlanner::next() {
  std::vector<PushItem> batch;
  QSet<QString> ids;
  while (auto item = pull()) {
    // A change of another table, operation or column set, or a row already in
    // the batch, opens the next one. Tables never share a lane, so neither do batches.
    if (!batch.empty() && !joins(batch, ids, *item)) {
      carried_ = std::move(item);
      break;
    }
    ids.insert(item->rowId);
    batch.push_back(std::move(*item));
  }
  if (batch.empty()) return std::nullopt;
  return PushBatch{std::move(batch)};
}

std::vector<PushBatch> planPushBatches(std::vector<PushItem> items) {
  std::stable_sort(items.begin(), items.end(), [](const PushItem& a, const PushItem& b) {
    return pushLaneOf(a.remoteTable) < pushLaneOf(b.remoteTable);
  });
  PushPlanner planner(int(items.size()), [&items](int i) { return std::optional<PushItem>(std::move(items[i])); });
  std::vector<PushBatch> out;
  while (auto batch = planner.next()) out.push_back(std::move(*batch));
  return out;
}

QSet<qint64> signBarrierHolds(const std::vector<BarrierRow>& rows) {
  std::vector<std::pair<qint64, QString>> signedRecords;
  QHash<QString, std::vector<qint64>> children;
  for (const BarrierRow& row : rows) {
    if (row.operation != u"upsert") continue;
    const bool record = row.remoteTable == u"visit_records";
    const bool child = row.remoteTable == u"clinical_entries" || row.remoteTable == u"visit_notes";
    if (!record && !child) continue;
    auto payload = decodePayloadObject(row.payload);
    if (!payload) continue;
    if (record) {
      auto id = textOf(*payload, "id");
      if (id && textOf(*payload, "status") == QStringLiteral("signed")) signedRecords.push_back({row.id, *id});
    } else if (auto recordId = textOf(*payload, "record_id")) {
      children[*recordId].push_back(row.id);
    }
  }
  QSet<qint64> held;
  for (const auto& [outboxId, recordId] : signedRecords) {
    const auto it = children.constFind(recordId);
    if (it == children.constEnd()) continue;
    bool earlierChild = false;
    for (qint64 child : *it) earlierChild = earlierChild || child < outboxId;
    if (!earlierChild) continue;
    held.insert(outboxId);
    for (qint64 child : *it) {
      if (child > outboxId) held.insert(child);
    }
  }
  return held;
}

bool awaitsItsAuthor(const QString& remoteTable, const QString& operation, const std::optional<Json>& payload,
                     const std::optional<QString>& signedInUserId) {
  if (remoteTable != u"audit_log" || operation != u"upsert") return false;
  if (!payload || !payload->is_object()) return false;
  const auto author = textOf(*payload, "user_id");
  return !author || author != signedInUserId;
}

std::optional<Json> signatureRecounted(const Json& payload, int count) {
  if (!payload.is_object() || textOf(payload, "status") != QStringLiteral("signed")) return std::nullopt;
  auto it = payload.find("entry_count");
  if (it != payload.end() && it->is_number() && it->get<double>() == double(count)) return std::nullopt;
  Json copy = payload;
  copy["entry_count"] = count;
  return copy;
}

}  // namespace qiv
