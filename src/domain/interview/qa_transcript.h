#pragma once

// What one interview showed the patient and what the patient answered,
// rebuilt from its append-only turns: every page at its first showing with
// its answers and later corrections, the engine's working note on its own
// pages, what happened along the way, and the answered read-back.

#include "core/utils/date_time.h"
#include "core/utils/json.h"
#include "domain/interview/interview_page.h"

#include <QList>
#include <QString>
#include <map>
#include <optional>
#include <variant>
#include <vector>

namespace qiv {

struct InterviewTurn;

struct QaPage {
  DateTime at;
  InterviewPage page;
  std::map<QString, Json> answers;      // by question id
  std::map<QString, Json> corrections;  // by question id; an empty map when the correction carried none
  QString origin;                       // "base", "own", "ai" or "fallback"
  std::optional<Json> note;             // the engine's working note, on its own pages
};

struct QaEvent {
  DateTime at;
  QString event;  // an event's name, or "correction"
  Json data = Json::object();
};

struct QaReadbackLine {
  QString text;
  bool ok = true;
  bool removed = false;
  std::optional<QString> correction;
};

struct QaReadback {
  DateTime at;
  QList<QaReadbackLine> lines;
  QString extra;  // the patient's "anything else"
  QString added;  // what the patient added
};

using QaEntry = std::variant<QaPage, QaEvent, QaReadback>;

// The events the transcript keeps, by name; every other event is left out.
bool isTranscriptEvent(const QString& name);

// In the order the entries were met, the turns taken by sequence number,
// then by time. Pure: the turns are neither changed nor kept.
std::vector<QaEntry> qaTranscript(const std::vector<InterviewTurn>& turns);

}  // namespace qiv
