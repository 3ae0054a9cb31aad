/*
 * Groups queued changes into batches and decides which of them have to wait. A payload stays as
 * its JSON text with the places of its members noted, so comparing columns needs just the keys,
 * and stamping copies bytes around the new value. The planner pulls one change at a time into an
 * open batch and carries the one that does not fit over to the next call. The functions after it
 * judge single changes or the queue: a signature behind earlier lines of its record, an audit
 * entry of another author, a signed record's count.
 */
#include "data/sync/outbox_batching.h"

#include "core/utils/json_scan.h"

#include <QHash>
#include <algorithm>
#include <utility>

namespace qiv {
namespace {

// The same keys, in any order. Payloads of one write mostly list them in the
// same order, which is checked first and costs no search.
bool sameColumns(const std::optional<PushPayload>& a, const std::optional<PushPayload>& b) {
  const size_t n = a ? a->keys().size() : 0;
  if (n != (b ? b->keys().size() : 0)) return false;
  if (n == 0) return true;
  const auto& y = b->keys();
  // Payloads read one after another on a thread can share one key list, so comparing the addresses
  // often settles it.
  if (&a->keys() == &y || a->keys() == y) return true;
  // One direction is enough: the sizes are equal and neither list repeats a key.
  for (const std::string& key : y)
    if (!a->hasKey(key)) return false;
  return true;
}

// A JSON string's text (quotes included) as the parser decodes it.
std::string decoded(std::string_view quoted) {
  if (quoted.find('\\') == std::string_view::npos) return std::string(quoted.substr(1, quoted.size() - 2));
  return Json::parse(quoted).get<std::string>();
}

bool joins(const std::vector<PushItem>& batch, const QSet<QString>& ids, const PushItem& item) {
  if (batch.empty() || int(batch.size()) >= kPushBatchLimit) return false;
  // Comparing with the first item is enough, since each later one was itself matched against it.
  const PushItem& first = batch.front();
  if (first.remoteTable != item.remoteTable || first.operation != item.operation) return false;
  // Two changes of one row never share a batch; the later one goes in a batch after it.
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

std::optional<PushPayload> upsertPayloadOf(const std::optional<QString>& payload) {
  // A missing payload reads as an object without columns, whereas text that is no JSON object
  // gives none.
  return PushPayload::read(payload.value_or(QStringLiteral("{}")));
}

std::optional<PushPayload> PushPayload::read(const QString& text) {
  return ofText(QStringView(text).trimmed().toUtf8());
}

std::optional<PushPayload> PushPayload::ofText(QByteArray utf8) {
  // The keys of the payload read last on this thread: the rows of one write
  // list the same keys, which are then neither copied nor checked for a
  // repeat again.
  static thread_local std::shared_ptr<const std::vector<std::string>> lastKeys;
  PushPayload out;
  const char* const begin = utf8.constData();
  std::vector<std::string> keys;
  bool asLast = lastKeys != nullptr;
  bool twice = false;
  if (asLast) out.members_.reserve(lastKeys->size());
  // Checked as the parser reads JSON, in the one pass that finds the members.
  const bool object = readJsonObjectText(std::string_view(begin, size_t(utf8.size())), [&](const JsonTextMember& m) {
    const size_t i = out.members_.size();
    // Offsets into the text, not pointers, so they hold wherever the bytes are moved. The key's
    // offset is that of its opening quote.
    out.members_.push_back(Member{m.key.data() - begin, m.value.data() - begin, qsizetype(m.value.size())});
    // Once a key repeats, the text is rewritten and read again below, so the other keys need no
    // look.
    if (twice) return;
    const std::string_view name = m.key.substr(1, m.key.size() - 2);
    // The same key in the same place as in the last payload.
    if (asLast && !m.keyEscaped && i < lastKeys->size() && name == (*lastKeys)[i]) return;
    if (asLast) {
      asLast = false;
      // The first key that departs from the last list copies those matched before it. With id,
      // name, status last time and id, status now, the departure is at i = 1: `keys` becomes id,
      // and status is added next.
      keys.assign(lastKeys->begin(), lastKeys->begin() + qsizetype(i));
    }
    std::string key = m.keyEscaped ? decoded(m.key) : std::string(name);
    if (std::find(keys.begin(), keys.end(), key) != keys.end()) twice = true;
    else keys.push_back(std::move(key));
  });
  if (!object) return std::nullopt;
  if (twice) {
    // A key twice: the object the parser makes of it (the first place, the last value) is what goes.
    const Json parsed = Json::parse(utf8.cbegin(), utf8.cend());
    // This calls itself once at most: the parsed object holds each key once, so the second reading
    // finds no repeat.
    return ofText(QByteArray::fromStdString(parsed.dump(-1, ' ', false, Json::error_handler_t::replace)));
  }
  if (asLast && out.members_.size() == lastKeys->size()) {
    out.keys_ = lastKeys;
  } else {
    // Still matching but shorter: the payload's keys are the beginning of the last list. After id,
    // name, status, a payload of id, name takes the first two as a new list.
    if (asLast) keys.assign(lastKeys->begin(), lastKeys->begin() + qsizetype(out.members_.size()));
    out.keys_ = lastKeys = std::make_shared<const std::vector<std::string>>(std::move(keys));
  }
  out.utf8_ = std::move(utf8);
  return out;
}

std::optional<size_t> PushPayload::indexOf(std::string_view key) const {
  const std::vector<std::string>& keys = *keys_;
  for (size_t i = 0; i < keys.size(); ++i)
    if (keys[i] == key) return i;
  return std::nullopt;
}

bool PushPayload::hasKey(std::string_view key) const { return indexOf(key).has_value(); }

std::optional<QString> PushPayload::text(std::string_view key) const {
  const auto i = indexOf(key);
  if (!i) return std::nullopt;
  const Member& m = members_[*i];
  const std::string_view value(utf8_.constData() + m.valueAt, size_t(m.valueSize));
  // A number, null, object or array has no text here and answers none, as a missing key does.
  if (value.empty() || value.front() != '"') return std::nullopt;
  if (value.find('\\') == std::string_view::npos)
    return QString::fromUtf8(value.data() + 1, qsizetype(value.size()) - 2);
  return QString::fromStdString(decoded(value));
}

// Writes the members in their own order without parsing them. `stamp` goes in as it is, so it must
// already be JSON, quotes included: {"id":"a","updated_at":"x"} stamped with "y" gives
// {"id":"a","updated_at":"y"}. A payload without "updated_at" gets no stamp.
void PushPayload::appendStamped(QByteArray& out, std::string_view stamp) const {
  out += '{';
  for (size_t i = 0; i < members_.size(); ++i) {
    const Member& m = members_[i];
    if (i > 0) out += ',';
    if ((*keys_)[i] == "updated_at") {
      out.append(utf8_.constData() + m.at, m.valueAt - m.at);
      out.append(stamp.data(), qsizetype(stamp.size()));
    } else {
      out.append(utf8_.constData() + m.at, m.valueAt + m.valueSize - m.at);
    }
  }
  out += '}';
}

int pushLaneOf(const QString& remoteTable) {
  for (const std::string_view table : kFirstPushLaneTables)
    if (remoteTable == QLatin1StringView(table.data(), qsizetype(table.size()))) return 1;
  if (remoteTable == u"audit_log") return 3;
  return 2;
}

PushPlanner::PushPlanner(int count, std::function<std::optional<PushItem>(int)> item, bool final)
    : count_(count), final_(final), item_(std::move(item)) {}

// The position, the open batch and a carried change stay, so planning goes on where it stopped.
void PushPlanner::know(int count, bool final) {
  count_ = count;
  final_ = final;
}

std::optional<PushItem> PushPlanner::pull() {
  // The carried change was pulled before whatever comes next, so handing it out first keeps the
  // order.
  if (carried_) return std::exchange(carried_, std::nullopt);
  while (at_ < count_) {
    if (auto item = item_(at_++)) return item;
  }
  return std::nullopt;
}

std::optional<PushBatch> PushPlanner::close() {
  // The ids belong to the batch that leaves; kept, they would split the next batch for rows it
  // does not hold.
  openIds_.clear();
  return PushBatch{std::exchange(open_, {})};
}

std::optional<PushBatch> PushPlanner::next() {
  wantsMore_ = false;
  // A full batch goes without reading the change after it.
  while (int(open_.size()) < kPushBatchLimit) {
    auto item = pull();
    if (!item) {
      if (!final_) {
        // None with `wantsMore_` set is not the end: the open batch is kept, and it can still grow
        // after know().
        wantsMore_ = true;
        return std::nullopt;
      }
      break;
    }
    // A change of another table, operation or column set, or a row already in
    // the batch, opens the next one. Tables never share a lane, so neither do batches.
    if (!open_.empty() && !joins(open_, openIds_, *item)) {
      carried_ = std::move(item);
      return close();
    }
    openIds_.insert(item->rowId);
    open_.push_back(std::move(*item));
  }
  if (open_.empty()) return std::nullopt;
  return close();
}

std::vector<PushBatch> planPushBatches(std::vector<PushItem> items) {
  // The sort must be stable: within a lane the changes keep their given order, so a row's earlier
  // change still goes before its later one.
  std::stable_sort(items.begin(), items.end(), [](const PushItem& a, const PushItem& b) {
    return pushLaneOf(a.remoteTable) < pushLaneOf(b.remoteTable);
  });
  // Moving out of `items` works because the planner asks for each index once.
  PushPlanner planner(int(items.size()), [&items](int i) { return std::optional<PushItem>(std::move(items[i])); });
  std::vector<PushBatch> out;
  while (auto batch = planner.next()) out.push_back(std::move(*batch));
  return out;
}

// Answers the outbox ids that have to wait. With a line of the record at 4, its signing at 7 and
// another line at 9, 7 and 9 are held and 4 is free. Once 4 has left the queue, nothing comes
// before 7 and both are released.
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
  // Judged after the whole queue is gathered, so the order of `rows` does not matter, just their
  // ids.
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

bool awaitsItsAuthor(const QString& remoteTable, const QString& operation, const std::optional<PushPayload>& payload,
                     const std::optional<QString>& signedInUserId) {
  if (remoteTable != u"audit_log" || operation != u"upsert") return false;
  if (!payload) return false;
  const auto author = payload->text("user_id");
  // An entry naming no author waits too, and with nobody signed in a named author never matches.
  return !author || author != signedInUserId;
}

// None means the payload can stay as it is: it is not signed, or its count is right already. A
// signed payload with "entry_count" 2 and a `count` of 3 comes back as a copy holding 3; a missing
// or non-numeric count is replaced likewise.
std::optional<Json> signatureRecounted(const Json& payload, int count) {
  if (!payload.is_object() || textOf(payload, "status") != QStringLiteral("signed")) return std::nullopt;
  auto it = payload.find("entry_count");
  if (it != payload.end() && it->is_number() && it->get<double>() == double(count)) return std::nullopt;
  Json copy = payload;
  copy["entry_count"] = count;
  return copy;
}

}  // namespace qiv
