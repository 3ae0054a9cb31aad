/*
 * Recognises the events an erasure leaves among an interview's turns and takes erased answers out
 * of turn payloads. The question named by itemTombstoneOf is the kind of value scrubAnswerPayload
 * expects, and answerBelongsTo decides there which answers go. Input is left untouched; the
 * scrubbed payload is a copy.
 */
#include "domain/interview/interview_tombstones.h"

namespace qiv {
namespace {

// Treats empty text like a missing key, so an ItemTombstone built below never carries an empty id.
std::optional<QString> nonEmptyText(const Json& payload, const char* key) {
  const auto text = jsonOptString(payload, key);
  if (!text || text->isEmpty()) return std::nullopt;
  return text;
}

}  // namespace

bool isTombstoneEvent(const QString& kind, const Json& payload) {
  return kind == u"event" && jsonString(payload, "event") == u"tombstone";
}

// The first match in list order wins, so turns must come oldest first for the earliest erasure
// time.
std::optional<TombstoneInfo> tombstoneOf(const Interview& interview, const std::vector<InterviewTurn>& turns) {
  if (!interview.isTombstoned()) return std::nullopt;
  for (const InterviewTurn& turn : turns)
    if (turn.kind == TurnKind::event && jsonString(turn.payload, "event") == u"tombstone")
      return TombstoneInfo{turn.createdAt};
  return TombstoneInfo{interview.updatedAt};
}

std::optional<ItemTombstone> itemTombstoneOf(const QString& kind, const Json& payload) {
  if (kind != u"event" || jsonString(payload, "event") != u"item_tombstone") return std::nullopt;
  auto item = nonEmptyText(payload, "item");
  if (!item) return std::nullopt;
  return ItemTombstone{*item, nonEmptyText(payload, "turn"), nonEmptyText(payload, "question")};
}

bool answerBelongsTo(const Json& q, const QString& question) {
  if (!q.is_string() || question.isEmpty()) return false;
  const QString id = QString::fromStdString(q.get<std::string>());
  return id == question || (id.startsWith(question) && id.size() > question.size() && id[question.size()] == u'.');
}

Json scrubAnswerPayload(const QString& kind, const Json& payload, const QString& question) {
  if (question.isEmpty() || !payload.is_object()) return payload;
  Json out = payload;
  // Runs for any kind of turn. Entries that are not objects or have no "q" are kept, as they
  // cannot be tied to the question.
  if (auto answers = out.find("answers"); answers != out.end() && answers->is_array()) {
    Json kept = Json::array();
    for (const Json& a : *answers)
      if (!(a.is_object() && a.contains("q") && answerBelongsTo(a["q"], question))) kept.push_back(a);
    *answers = std::move(kept);
  }
  // The "q" stays, so the turn still shows which question was corrected.
  if (kind == u"correction" && out.contains("answer") && out.contains("q") && answerBelongsTo(out["q"], question))
    out.erase("answer");
  // Here the question is the name of a read-back part. "extra" and "add" are blanked but keep
  // their keys, while "readback" drops the correction from the lines and leaves the lines
  // themselves.
  if (kind == u"readback") {
    if (question == u"extra" && out.contains("extra")) out["extra"] = "";
    if (question == u"add" && out.contains("add")) out["add"] = "";
    if (question == u"readback")
      if (auto lines = out.find("lines"); lines != out.end() && lines->is_array())
        for (Json& line : *lines)
          if (line.is_object()) line.erase("correction");
  }
  return out;
}

}  // namespace qiv
