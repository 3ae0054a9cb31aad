#pragma once

#include "core/utils/json.h"

#include <QSet>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qiv {

// A queued upsert's payload as its batch sends it: the object's text as
// stored, in UTF-8, and where its top-level members lie, found without
// building the object. A batch's body is these texts put together, each with
// the push time as its "updated_at".
class PushPayload {
 public:
  // The object of the text; nothing when the text is no JSON object (as
  // tryParseJson would read it).
  static std::optional<PushPayload> read(const QString& text);

  // The columns the upsert writes: the object's keys, in order. Payloads
  // read one after another with the same keys share one list.
  const std::vector<std::string>& keys() const { return *keys_; }
  bool hasKey(std::string_view key) const;
  // A top-level text member; nothing when absent or not a text.
  std::optional<QString> text(std::string_view key) const;
  qsizetype textSize() const { return utf8_.size(); }
  // Appends the object with "updated_at", when it has one, set to `stamp` (a JSON value as text).
  void appendStamped(QByteArray& out, std::string_view stamp) const;

 private:
  // Where a member lies in the text: from its key, and its value.
  struct Member {
    qsizetype at = 0;
    qsizetype valueAt = 0;
    qsizetype valueSize = 0;
  };
  static std::optional<PushPayload> ofText(QByteArray utf8);
  std::optional<size_t> indexOf(std::string_view key) const;

  QByteArray utf8_;
  std::shared_ptr<const std::vector<std::string>> keys_;
  std::vector<Member> members_;
};

// One queued change as the push plans it.
struct PushItem {
  qint64 id = 0;
  QString remoteTable;
  QString operation;
  QString rowId;
  // An upsert's payload, read once when planned and sent as it stands;
  // nothing for other operations or a payload that is no object.
  std::optional<PushPayload> payload;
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

// The tables of the first lane; the outbox's page reads name them too.
inline constexpr std::array<std::string_view, 3> kFirstPushLaneTables{"account_deletion_requests", "support_tickets",
                                                                      "support_messages"};
// The lane of a table's changes: 1 support and deletion requests, 2 the
// clinic's records, 3 audit entries. Lanes go out in that order.
int pushLaneOf(const QString& remoteTable);

// Plans batches one at a time, in lane and queue order: batches of one table,
// operation and column set. The queued changes come in already in lane order,
// and each is made into its item only when the batch being planned reaches it,
// so a batch can be on its way while later payloads are still unread. The
// changes may become known a page at a time: a batch is never cut at a page's
// edge, it waits for the next page instead.
class PushPlanner {
 public:
  // `item(i)` is the i-th change's item, or nothing when it waits this push.
  // Changes 0..count-1 are known; `final`: no more will come.
  PushPlanner(int count, std::function<std::optional<PushItem>(int)> item, bool final = true);

  // Changes 0..count-1 are known now; `final`: no more will come.
  void know(int count, bool final);
  // The next batch; nothing when every change is planned, or when the batch
  // being planned needs changes not known yet (then `wantsMore`).
  std::optional<PushBatch> next();
  bool wantsMore() const { return wantsMore_; }
  // Changes read so far.
  int position() const { return at_; }

 private:
  std::optional<PushItem> pull();
  std::optional<PushBatch> close();

  int count_ = 0;
  int at_ = 0;
  bool final_ = true;
  bool wantsMore_ = false;
  std::function<std::optional<PushItem>(int)> item_;
  // The item that closed the previous batch: it opens the next one.
  std::optional<PushItem> carried_;
  // The batch being planned, kept while it waits for changes.
  std::vector<PushItem> open_;
  QSet<QString> openIds_;
};

// Every batch at once (see PushPlanner), from items in queue order.
std::vector<PushBatch> planPushBatches(std::vector<PushItem> items);

// The outbox ids a signed visit record holds back: the signed record waits
// while entries or notes of its record queued before the signing are unsent,
// and entries and notes queued after it wait with it.
QSet<qint64> signBarrierHolds(const std::vector<BarrierRow>& rows);

// An audit entry written under another member waits until that member signs
// in here again.
bool awaitsItsAuthor(const QString& remoteTable, const QString& operation, const std::optional<PushPayload>& payload,
                     const std::optional<QString>& signedInUserId);

// A signed record's payload with "entry_count" set to `count` when it differs.
std::optional<Json> signatureRecounted(const Json& payload, int count);

// The payload text as a JSON object; nothing for null, blank, malformed or non-object text.
std::optional<Json> decodePayloadObject(const std::optional<QString>& payload);
// An upsert's payload text as it is sent: null reads as "{}"; nothing when it is no JSON object.
std::optional<PushPayload> upsertPayloadOf(const std::optional<QString>& payload);

}  // namespace qiv
