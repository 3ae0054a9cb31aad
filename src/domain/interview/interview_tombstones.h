#pragma once

// What an erasure at the patient's request leaves behind, read back: when an
// interview was erased, which answer an "item_tombstone" event erased, and the
// turn payloads with an erased answer taken out. Pure; the store and the
// local backend apply them to their rows.

#include "core/utils/date_time.h"
#include "core/utils/json.h"
#include "domain/interview/interview_records.h"

#include <QString>
#include <optional>
#include <vector>

namespace qiv {

// That an interview was erased at the patient's request, and when.
struct TombstoneInfo {
  DateTime deletedAt;
  bool operator==(const TombstoneInfo&) const = default;
};

// The content of an "item_tombstone" event: the erased item, and the turn and
// question its answer came from when the event names them.
struct ItemTombstone {
  QString item;
  std::optional<QString> turn;
  std::optional<QString> question;
  bool operator==(const ItemTombstone&) const = default;
};

// None unless the interview is flagged "tombstone"; else the time of its
// first tombstone event turn, or the interview's last change without one.
std::optional<TombstoneInfo> tombstoneOf(const Interview& interview, const std::vector<InterviewTurn>& turns);

// The erased item an event turn announces; `kind` is the turn's stored code.
std::optional<ItemTombstone> itemTombstoneOf(const QString& kind, const Json& payload);

// Whether the answer's "q" is the question or one of its follow-ups
// ("q.1" belongs to "q", "q1" does not).
bool answerBelongsTo(const Json& q, const QString& question);

// The payload without the answers to the question and its follow-ups: taken
// from "answers", a correction's "answer", and a read-back's "extra", "add"
// or line corrections. An empty question changes nothing.
Json scrubAnswerPayload(const QString& kind, const Json& payload, const QString& question);

// The tombstone event turn itself ({"event": "tombstone"}), which an erasure keeps.
bool isTombstoneEvent(const QString& kind, const Json& payload);

}  // namespace qiv
