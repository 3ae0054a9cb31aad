/*
 * Rebuilds an interview's transcript in one pass over its turns. qaTranscript sorts pointers to
 * them, then lets a turn append an entry to `out` or amend a page already there, so a page has to
 * come before its answers and corrections. `pages` and `shownOrder` lead later turns back to their
 * page, and `pendingNote` carries a note forward to a page. turnText and carries read payload
 * fields so that an absent one and a null one look the same.
 */
#include "domain/interview/qa_transcript.h"

#include "domain/interview/interview_records.h"

#include <algorithm>

namespace qiv {

namespace {

// A value that is not a string comes back as its JSON text, so a numeric q of 7 is looked up and
// stored as "7".
QString turnText(const Json& payload, const char* key) {
  if (!payload.is_object() || !payload.contains(key)) return QString();
  const Json& value = payload[key];
  if (value.is_string()) return QString::fromStdString(value.get<std::string>());
  if (value.is_null()) return QString();
  return QString::fromStdString(value.dump());
}

bool carries(const Json& payload, const char* key) {
  return payload.is_object() && payload.contains(key) && !payload[key].is_null();
}

}  // namespace

bool isTranscriptEvent(const QString& name) {
  static const QList<QString> kept = {
      QStringLiteral("urgency"),        QStringLiteral("fallback_shown"),        QStringLiteral("early_finish_bounced"),
      QStringLiteral("code_readback"),  QStringLiteral("staff_wrap_up"),         QStringLiteral("staff_end"),
      QStringLiteral("patient_stop"),   QStringLiteral("assistant_unreachable"), QStringLiteral("model_error"),
      QStringLiteral("forbidden_word"), QStringLiteral("own_words_told")};
  return kept.contains(name);
}

std::vector<QaEntry> qaTranscript(const std::vector<InterviewTurn>& turns) {
  std::vector<const InterviewTurn*> sorted;
  sorted.reserve(turns.size());
  for (const InterviewTurn& t : turns) sorted.push_back(&t);
  // Turns with equal seq and time keep the order they came in.
  std::stable_sort(sorted.begin(), sorted.end(), [](const InterviewTurn* a, const InterviewTurn* b) {
    if (a->seq != b->seq) return a->seq < b->seq;
    return a->createdAt < b->createdAt;
  });

  std::vector<QaEntry> out;
  // Positions are kept, not pointers, because `out` may move its elements as it grows.
  std::map<QString, size_t> pages;  // page id to its place in `out`
  std::vector<QString> shownOrder;
  std::optional<Json> pendingNote;
  for (const InterviewTurn* turn : sorted) {
    const Json& p = turn->payload;
    switch (turn->kind) {
      case TurnKind::note: pendingNote = p; break;
      case TurnKind::page:
      case TurnKind::fallbackPage: {
        InterviewPage page;
        // A payload that fromJson rejects skips this turn alone; a waiting note stays pending.
        try {
          page = InterviewPage::fromJson(p);
        } catch (const std::exception&) {
          break;
        }
        if (pages.contains(page.id)) break;
        QaPage entry;
        entry.at = turn->createdAt;
        // The order decides: a fallback turn is "fallback" whatever its payload says, and a page
        // without a round is "base" even if it names an origin. With a round, origin "own" gives
        // "own" and anything else, a missing origin included, gives "ai".
        entry.origin = turn->kind == TurnKind::fallbackPage ? QStringLiteral("fallback")
                       : !carries(p, "round")               ? QStringLiteral("base")
                       : turnText(p, "origin") == u"own"    ? QStringLiteral("own")
                                                            : QStringLiteral("ai");
        if (entry.origin == u"ai") entry.note = pendingNote;
        // Cleared for pages of the other origins too, so a note cannot pass over an added page to
        // reach a later one.
        pendingNote.reset();
        entry.page = std::move(page);
        // out.size() is the position emplace_back gives the entry below. The id is read from
        // entry.page because `page` has been moved from.
        pages[entry.page.id] = out.size();
        shownOrder.push_back(entry.page.id);
        out.emplace_back(std::move(entry));
        break;
      }
      case TurnKind::answers: {
        const auto found = pages.find(turnText(p, "page"));
        // Answers to a page not shown by this point are dropped.
        if (found == pages.end()) break;
        QaPage& page = std::get<QaPage>(out[found->second]);
        // A base-form submission replaces all earlier answers of its page.
        if (!carries(p, "round")) page.answers.clear();
        if (p.is_object() && p.contains("answers") && p["answers"].is_array())
          for (const Json& answer : p["answers"])
            if (answer.is_object()) page.answers[turnText(answer, "q")] = answer;
        break;
      }
      case TurnKind::correction: {
        const QString q = turnText(p, "q");
        const Json answer = p.is_object() && p.contains("answer") ? p["answer"] : Json();
        std::optional<InterviewQuestion> question;
        // Each shown page that asked q gets the correction, and the event takes the question from
        // the last of them. If none asked it, the event is still added, without a question.
        for (const QString& id : shownOrder) {
          QaPage& page = std::get<QaPage>(out[pages[id]]);
          for (const InterviewQuestion& asked : page.page.allQuestions())
            if (asked.id == q) {
              page.corrections[q] = answer.is_object() ? answer : Json::object();
              question = asked;
            }
        }
        Json data = p.is_object() ? p : Json::object();
        if (question) data["question"] = question->toJson();
        out.emplace_back(QaEvent{turn->createdAt, QStringLiteral("correction"), std::move(data)});
        break;
      }
      case TurnKind::event: {
        const QString name = turnText(p, "event");
        if (isTranscriptEvent(name)) out.emplace_back(QaEvent{turn->createdAt, name, p});
        break;
      }
      case TurnKind::readback: {
        if (turnText(p, "phase") != u"answered") break;
        QaReadback readback;
        readback.at = turn->createdAt;
        if (p.contains("lines") && p["lines"].is_array())
          for (const Json& line : p["lines"]) {
            if (!line.is_object()) continue;
            QaReadbackLine l;
            l.text = turnText(line, "text");
            // A line is ok unless the payload says false outright, and removed only when it says
            // true, so a missing flag leaves the default.
            l.ok = !(line.contains("ok") && line["ok"] == Json(false));
            l.removed = line.contains("removed") && line["removed"] == Json(true);
            if (carries(line, "correction")) l.correction = turnText(line, "correction");
            readback.lines.append(l);
          }
        readback.extra = turnText(p, "extra");
        readback.added = turnText(p, "add");
        out.emplace_back(std::move(readback));
        break;
      }
      default: break;
    }
  }
  return out;
}

}  // namespace qiv
