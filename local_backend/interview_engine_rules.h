#pragma once

// The rules of the local backend's interviewing engine, apart from its
// store: given the interview's row, what the engine kept of it so far and
// one request of "interview-session", what it answers, what it keeps now
// and which turns it writes. Deterministic and model-free (README.md, "The
// interviewing engine").

#include "core/utils/json.h"
#include "domain/interview/interview_page.h"

#include <QString>
#include <optional>
#include <set>
#include <vector>

namespace qiv::local_backend {

// One turn the engine writes into the interview's log.
struct EngineTurnWrite {
  QString kind;  // "page", "readback", "patient_report", "event"
  QString role;  // "assistant" or "system"
  Json payload;
};

struct EngineOutcome {
  int status = 200;
  Json answer = Json::object();  // the function's answer: {"reply": …} or {"error": …}
  Json state;                    // what the engine keeps after the request
  std::vector<EngineTurnWrite> turns;
  std::optional<Json> patientReport;  // to store on the interview row
  // The interview ends with this request, for this reason ("covered",
  // "budget", "patient", "staff"): the engine's report, or a stop.
  std::optional<QString> endReason;
};

// The pages the engine may serve, opening page first; `fa`: in Persian.
// `answered` are the topics (attributes) the clinic's own form already took
// an answer to: the questions they cover are left out, and a page left with
// none is not served.
std::vector<InterviewPage> engineCatalog(bool fa, const std::set<QString>& answered = {});
// The page allowance of the interview row's "budget_json" ("maxPages", 1 to 4; 4 without one).
int engineBudget(const Json& interviewRow);
// Persian unless the row's context snapshot says English.
bool engineInPersian(const Json& interviewRow);

// One action of "interview-session" ("structure" aside, which reads the
// stored turns). `state` is what the engine kept of the interview (null: it
// has not started); `answered` as for engineCatalog.
EngineOutcome runEngineAction(const Json& interviewRow, const Json& state, const Json& body,
                              const std::set<QString>& answered = {});
// The topics the clinic's own form took an answer to, from the interview's
// turns: its pages (those without a round) and the answers given on them.
std::set<QString> formAnsweredAttrs(const std::vector<Json>& turnRows);

// An answer in the patient's words ("Yes", "Pain, Swelling", "7"); empty
// when it says nothing.
QString engineAnswerInWords(const InterviewQuestion& question, const InterviewAnswer& answer, bool fa);

// What a structuring run files of an interview: each answered question of
// the pages shown, as {"q", "attr", "value" (the answer), "text" (the
// answer in the patient's words), "asked" (the question), "polarity",
// "redFlag", "turn" (the page's turn id)}. `pages` are {"turn": id, "page":
// page JSON}; `answers` the answer objects in the order given (a later one
// to the same question wins).
std::vector<Json> engineFacts(const std::vector<Json>& pages, const std::vector<Json>& answers, bool fa);

}  // namespace qiv::local_backend
