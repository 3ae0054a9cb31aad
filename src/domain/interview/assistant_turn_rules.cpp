/*
 * Replays an interview's stored turns to tell whether the assistant started, whether it showed
 * anything, and which answers stand on its pages. aiStarted depends on the order the caller
 * passes, while assistantAnswersOf sorts a copy itself through turnsBySeq. There, one pass gathers
 * the pages and a second applies answers and corrections to a single running list.
 */
#include "domain/interview/assistant_turn_rules.h"

#include <algorithm>
#include <map>

namespace qiv {
namespace {

bool carriesRound(const Json& payload) { return payload.is_object() && payload.contains("round"); }

// Turns only JsonShapeError into none, so one malformed page or answer is passed over; other
// exceptions still reach the caller.
template <typename T, typename Read>
std::optional<T> readOrNone(Read&& read) {
  try {
    return read();
  } catch (const JsonShapeError&) {
    return std::nullopt;
  }
}

}  // namespace

std::vector<InterviewTurn> turnsBySeq(std::vector<InterviewTurn> turns) {
  std::stable_sort(turns.begin(), turns.end(), [](const InterviewTurn& a, const InterviewTurn& b) {
    if (a.seq != b.seq) return a.seq < b.seq;
    return a.createdAt < b.createdAt;
  });
  return turns;
}

bool AssistantTurnRules::aiShown(const InterviewTurn& turn) {
  switch (turn.kind) {
    case TurnKind::fallbackPage: return true;
    case TurnKind::page: {
      // A payload that is no object gets its own end(), so it reads as having no round. Round 0 or
      // a round stored as text does not count here, whereas carriesRound only asks for the key.
      const auto round = turn.payload.is_object() ? turn.payload.find("round") : turn.payload.end();
      const bool assistantRound = round != turn.payload.end() && round->is_number() && round->get<double>() > 0;
      return assistantRound && jsonString(turn.payload, "origin") != u"own";
    }
    case TurnKind::readback: return jsonString(turn.payload, "phase") != u"answered";
    default: return false;
  }
}

bool AssistantTurnRules::aiStarted(const std::vector<InterviewTurn>& turns) {
  bool started = false;
  bool shown = false;
  for (const InterviewTurn& turn : turns) {
    if (turn.kind == TurnKind::event) {
      const QString event = jsonString(turn.payload, "event");
      // Order decides: ai_start and then a form-only consent gives false, but ai_start, a shown
      // page and then that consent gives true. A later ai_start sets it again.
      if (event == u"ai_start") started = true;
      else if (event == u"consent" && turn.payload.value("form_only", Json()) == Json(true) && !shown) started = false;
    }
    if (aiShown(turn)) shown = true;
  }
  return started;
}

bool AssistantTurnRules::assistantRan(const std::vector<InterviewTurn>& turns) {
  return aiStarted(turns) && std::any_of(turns.begin(), turns.end(), aiShown);
}

std::vector<AssistantAnswer> AssistantTurnRules::assistantAnswersOf(const std::vector<InterviewTurn>& turns) {
  const std::vector<InterviewTurn> sorted = turnsBySeq(turns);
  std::map<QString, InterviewPage> pages;
  for (const InterviewTurn& turn : sorted) {
    if (!(turn.kind == TurnKind::page && carriesRound(turn.payload)) && turn.kind != TurnKind::fallbackPage) continue;
    auto page = readOrNone<InterviewPage>([&] { return InterviewPage::fromJson(turn.payload); });
    if (page) pages.emplace(page->id, std::move(*page));  // the first page of an id wins
  }
  // In the order the answers were put.
  std::vector<AssistantAnswer> answers;
  // Looks up by the question's id, not the answer's q, since a correction may bring an answer with
  // a q of its own.
  const auto find = [&](const QString& q) {
    return std::find_if(answers.begin(), answers.end(), [&](const AssistantAnswer& a) { return a.question.id == q; });
  };
  for (const InterviewTurn& turn : sorted) {
    if (turn.kind == TurnKind::answers && carriesRound(turn.payload)) {
      const auto page = pages.find(jsonString(turn.payload, "page"));
      if (page == pages.end()) continue;
      std::map<QString, InterviewQuestion> questions;
      for (InterviewQuestion& q : page->second.allQuestions()) questions.emplace(q.id, std::move(q));
      // The page's earlier answers go before the new list is read, so a question left out of a
      // second submission ends up with no answer, and the resubmitted ones move to the end.
      std::erase_if(answers, [&](const AssistantAnswer& a) { return questions.count(a.question.id) > 0; });
      const auto list = turn.payload.find("answers");
      if (list == turn.payload.end() || !list->is_array()) continue;
      for (const Json& element : *list) {
        if (!element.is_object()) continue;
        auto answer = readOrNone<InterviewAnswer>([&] { return InterviewAnswer::fromJson(element); });
        if (!answer || answer->isEmpty()) continue;
        const auto question = questions.find(answer->q);
        if (question == questions.end()) continue;
        // A second answer to one question in the same turn keeps the first's place.
        if (auto same = find(answer->q); same != answers.end()) same->answer = std::move(*answer);
        else answers.push_back({std::move(*answer), question->second});
      }
    } else if (turn.kind == TurnKind::correction) {
      // A correction changes only an answer that stands at this point: one for an unanswered
      // question is dropped, and a later answers turn of the same page wipes it.
      const auto entry = find(jsonString(turn.payload, "q"));
      const auto given = turn.payload.is_object() ? turn.payload.find("answer") : turn.payload.end();
      if (entry == answers.end() || given == turn.payload.end() || !given->is_object()) continue;
      if (auto answer = readOrNone<InterviewAnswer>([&] { return InterviewAnswer::fromJson(*given); }))
        entry->answer = std::move(*answer);
    }
  }
  return answers;
}

}  // namespace qiv
