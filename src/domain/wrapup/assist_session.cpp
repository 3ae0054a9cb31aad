/*
 * Rebuilds the assist session from stored runs and notes, and writes the notes that answer it.
 * assistSession reads the usable assist runs in sequence order into rounds, linking a repeated
 * request to the chain of its first asking; AssistSession then answers questions about chains,
 * answers and phases. Chain ids tie the two sides together: tapLine stores one in the note, and
 * answersOf finds the note by it. The model's output is read leniently, so missing or ill-typed
 * parts become empty values.
 */
#include "domain/wrapup/assist_session.h"

#include "core/utils/json_as_text.h"
#include "domain/entities/visit_record.h"
#include "domain/wrapup/visit_narrative.h"
#include "domain/wrapup/wrapup_ids.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace qiv {

namespace {

// A missing or null value is the empty text; any other its text form, trimmed.
QString field(const Json& object, const char* key) {
  if (!object.is_object()) return {};
  const auto it = object.find(key);
  return it == object.end() || it->is_null() ? QString() : jsonAsText(*it).trimmed();
}

// Gives copies of the objects in the array and passes over other entries. A missing or wrong value
// gives an empty list, so callers can loop without checking.
QList<Json> objectsOf(const Json& object, const char* key) {
  QList<Json> out;
  if (!object.is_object()) return out;
  const auto it = object.find(key);
  if (it == object.end() || !it->is_array()) return out;
  for (const Json& entry : *it)
    if (entry.is_object()) out.append(entry);
  return out;
}

// The run id is stored on the path itself, so a path that filled() carries into a later round
// still names the run that produced it.
AssistPath pathOf(const Json& p, const QString& runId) {
  AssistPath path{field(p, "id"),     runId, field(p, "problem"), field(p, "claim"), field(p, "status"),
                  field(p, "change"), {}};
  for (const Json& e : objectsOf(p, "evidence"))
    path.evidence.append({field(e, "side"), field(e, "cite"), field(e, "quote"), field(e, "text")});
  return path;
}

QList<int> teethOf(const Json& request) {
  QList<int> teeth;
  const auto it = request.find("teeth");
  if (it == request.end() || !it->is_array()) return teeth;
  // Tooth numbers have two digits at most; anything else is no tooth.
  for (const Json& t : *it)
    if (const std::optional<qint64> n = jsonNumberAsInt(t); n && *n >= 0 && *n < 100) teeth.append(int(*n));
  return teeth;
}

// chainOf maps the short refs of earlier requests to their chains and must already hold the rounds
// before this one.
AssistRound roundOf(const VisitWrapupRun& run, const QHash<QString, QString>& chainOf) {
  AssistRound round;
  round.runId = run.id;
  round.seq = run.seq;
  round.finishedAt = run.finishedAt;
  round.partial = run.status == u"partial";
  const Json& out = run.output;
  const auto reasoning = out.is_object() ? out.find("case_reasoning") : out.end();
  // Falls back to an empty object when the reasoning is missing or of another type, so the lookups
  // below need no further checks.
  const Json caseReasoning =
      out.is_object() && reasoning != out.end() && reasoning->is_object() ? *reasoning : Json::object();
  // Blank headline lines are dropped; the others are kept as written, without trimming.
  if (const auto h = caseReasoning.find("headline"); h != caseReasoning.end() && h->is_array())
    for (const Json& line : *h)
      if (line.is_string() && !QString::fromStdString(line.get<std::string>()).trimmed().isEmpty())
        round.headline.append(QString::fromStdString(line.get<std::string>()));
  for (const Json& p : objectsOf(caseReasoning, "paths")) round.paths.append(pathOf(p, run.id));
  round.answer = field(out, "answer");
  for (const Json& f : objectsOf(out, "red_flags"))
    round.redFlags.append({field(f, "cite"), field(f, "quote"), field(f, "text")});
  for (const Json& r : objectsOf(out, "requests")) {
    AssistRequest request;
    // The model's request ids are unique only within its own output, so the run id goes in front:
    // "q1" of run "r1" becomes "r1/q1", distinct from "q1" of the next run.
    request.id = run.id + u'/' + field(r, "id");
    // An empty or unknown repeat_of falls back to the request's own id, which starts a new chain.
    request.chainId = chainOf.value(field(r, "repeat_of"), request.id);
    request.kind = field(r, "kind");
    request.text = field(r, "text");
    request.problem = field(r, "problem");
    request.why = field(r, "why");
    request.level = field(r, "level");
    if (request.level.isEmpty()) request.level = QStringLiteral("normal");
    request.about = field(r, "about");
    request.teeth = teethOf(r);
    for (const Json& o : objectsOf(r, "options"))
      request.options.append({field(o, "id"), field(o, "label"), field(o, "key")});
    round.requests.append(std::move(request));
  }
  for (const Json& ph : objectsOf(out, "phases")) {
    const QString problem = field(ph, "problem");
    if (problem.isEmpty()) continue;
    // A list of pairs keeps the order in which problems were named. If one is named twice, the
    // later phase wins but the first place stays.
    const auto known = std::find_if(round.phases.begin(), round.phases.end(),
                                    [&](const auto& entry) { return entry.first == problem; });
    if (known != round.phases.end()) known->second = field(ph, "phase");
    else round.phases.append({problem, field(ph, "phase")});
  }
  round.visitSoFar = field(out, "visit_so_far");
  return round;
}

// A partial round shows what it lacks from the round before it.
AssistRound filled(AssistRound round, const AssistRound& previous) {
  if (round.headline.isEmpty()) round.headline = previous.headline;
  if (round.answer.isEmpty()) round.answer = previous.answer;
  if (round.redFlags.isEmpty()) round.redFlags = previous.redFlags;
  // Paths are filled by problem: one path here hides all the earlier paths of that problem, while
  // a problem not mentioned brings back all of its own. Requests, phases and the visit text are
  // not filled.
  QSet<QString> covered;
  for (const AssistPath& p : round.paths) covered.insert(p.problem);
  for (const AssistPath& p : previous.paths)
    if (!covered.contains(p.problem)) round.paths.append(p);
  return round;
}

// The replies that settle a request for good. Others, such as code:not_now or code:later_result,
// count as answers but leave it unclosed.
bool isClosingKey(const QString& key) {
  return key == u"code:not_needed" || key == u"code:done" || key == u"code:confirm" || key == u"code:correct";
}

bool allPhases(const AssistRound* round, QStringView phase) {
  // The check for an empty list matters, since all_of is true on one and a round without phases
  // would pass as finished.
  if (!round || round->phases.isEmpty()) return false;
  return std::all_of(round->phases.begin(), round->phases.end(), [&](const auto& p) { return p.second == phase; });
}

}  // namespace

// Builds one entry per chain, holding its latest wording at the place where it was first asked. If
// round one asks A and B and round two repeats A, the list is A in its new form, then B. The
// stored positions stay valid because entries are only appended or replaced.
AssistSession::AssistSession(QList<AssistRound> rounds, QList<VisitNote> notes)
    : rounds_(std::move(rounds)), notes_(std::move(notes)) {
  QHash<QString, qsizetype> placeOf;
  for (const AssistRound& round : rounds_) {
    for (const AssistRequest& request : round.requests) {
      if (const auto it = placeOf.constFind(request.chainId); it != placeOf.constEnd()) {
        chains_[*it] = request;
      } else {
        placeOf.insert(request.chainId, chains_.size());
        chains_.append(request);
      }
    }
  }
}

QList<VisitNote> AssistSession::answersOf(const QString& chainId) const {
  QList<VisitNote> out;
  for (const VisitNote& note : notes_)
    if (note.kind == VisitNoteKind::answer && note.requestId == chainId) out.append(note);
  // Oldest first; a stable sort leaves notes written at the same moment in their given order.
  std::stable_sort(out.begin(), out.end(),
                   [](const VisitNote& a, const VisitNote& b) { return a.writtenAt < b.writtenAt; });
  return out;
}

// The signer's latest answer outranks those of others, even newer ones: a signer's at 10:00 beats
// a staff answer at 10:05. Without one from the signer, the newest counts.
std::optional<VisitNote> AssistSession::answerOf(const QString& chainId) const {
  const QList<VisitNote> answers = answersOf(chainId);
  if (answers.isEmpty()) return std::nullopt;
  for (auto it = answers.crbegin(); it != answers.crend(); ++it)
    if (it->bySigner) return *it;
  return answers.last();
}

// Judged by the chosen answer alone, so a staff reply of "not needed" does not close a request the
// signer answered otherwise.
bool AssistSession::isClosed(const QString& chainId) const {
  const std::optional<VisitNote> answer = answerOf(chainId);
  return answer && isClosingKey(answer->answerKey);
}

QList<AssistRequest> AssistSession::shown() const {
  if (rounds_.isEmpty()) return {};
  QList<AssistRequest> open;
  QSet<QString> openChains;
  for (const AssistRequest& request : rounds_.last().requests) {
    if (isClosed(request.chainId)) continue;
    open.append(request);
    openChains.insert(request.chainId);
  }
  QList<AssistRequest> carried;
  // A safety request that nobody answered stays on show even if the last round no longer asks it,
  // and is placed first. Any answer, closing or not, ends this carrying over.
  for (const AssistRequest& request : chains_)
    if (request.level == u"safety" && !openChains.contains(request.chainId) && answersOf(request.chainId).isEmpty())
      carried.append(request);
  return carried + open;
}

// Problems of the last round's paths come first, then those found only in the shown requests, each
// once.
QList<QString> AssistSession::problems() const {
  QList<QString> out;
  if (rounds_.isEmpty()) return out;
  for (const AssistPath& path : rounds_.last().paths)
    if (!out.contains(path.problem)) out.append(path.problem);
  for (const AssistRequest& request : shown())
    if (!out.contains(request.problem)) out.append(request.problem);
  return out;
}

bool AssistSession::finished() const { return allPhases(last(), u"done"); }

bool AssistSession::inTreatment() const { return allPhases(last(), u"treatment"); }

std::optional<VisitNote> AssistSession::previousAnswerOf(const QString& chainId) const {
  const std::optional<VisitNote> chosen = answerOf(chainId);
  if (!chosen) return std::nullopt;
  const QList<VisitNote> answers = answersOf(chainId);
  // Looks for the newest answer by someone other than the author of the chosen one. It may be
  // later in time than the chosen answer, when the signer's older one outranks it.
  for (auto it = answers.crbegin(); it != answers.crend(); ++it)
    if (it->id != chosen->id && it->createdBy != chosen->createdBy) return *it;
  return std::nullopt;
}

AssistSession assistSession(const QList<VisitWrapupRun>& runs, const QList<VisitNote>& notes) {
  QList<const VisitWrapupRun*> kept;
  for (const VisitWrapupRun& run : runs)
    if (run.stage == WrapupStage::assist && run.isUsable() && run.contractKnown()) kept.append(&run);
  // Rounds must be read in sequence, because both the repeat links and the filling of partial
  // rounds look back at earlier ones. The pointers refer into runs, so nothing is copied for the
  // sort.
  std::stable_sort(kept.begin(), kept.end(), [](const auto* a, const auto* b) { return a->seq < b->seq; });
  QList<AssistRound> rounds;
  QHash<QString, QString> chainOf;
  for (const VisitWrapupRun* run : kept) {
    AssistRound round = roundOf(*run, chainOf);
    // The round before has itself been filled, so content passes through several partial rounds in
    // a row.
    if (round.partial && !rounds.isEmpty()) round = filled(std::move(round), rounds.last());
    for (const AssistRequest& request : round.requests) {
      // Both refs lead to the same chain. If "r2/q1" repeats "r1/q1", a third round may cite
      // either and still lands in the chain "r1/q1".
      chainOf.insert(shortRef(QStringLiteral("req:"), request.chainId), request.chainId);
      chainOf.insert(shortRef(QStringLiteral("req:"), request.id), request.chainId);
    }
    rounds.append(std::move(round));
  }
  return AssistSession(std::move(rounds), liveNotes(notes));
}

// The general replies on offer, in display order. Confirm and correct need something the request
// is about, the next ones depend on its kind, and code:not_needed is offered for every request.
QList<QString> codeOptionsFor(const AssistRequest& request) {
  QList<QString> codes;
  if (!request.about.isEmpty()) codes << QStringLiteral("code:confirm") << QStringLiteral("code:correct");
  if (request.kind == u"treatment_step") codes << QStringLiteral("code:done");
  if (request.kind == u"image" || request.kind == u"test")
    codes << QStringLiteral("code:not_now") << QStringLiteral("code:later_result");
  if (request.kind == u"question") codes << QStringLiteral("code:ask_next");
  codes << QStringLiteral("code:not_needed");
  return codes;
}

bool assistSessionOpen(const std::optional<DateTime>& nextVisitStart, const DateTime& now, const VisitRecord& record) {
  if (record.isSigned()) return false;
  // Without a next visit the session stays open until signing; otherwise it ends at the very
  // moment that visit starts.
  return !nextVisitStart || now < *nextVisitStart;
}

// Puts the question before the answer, although the parameters come the other way round: "Yes" and
// "Pain on biting?" give "The AI asked: Pain on biting? — answer: Yes".
QString aiExchangeLine(const QString& answer, const QString& question, bool fa, bool claim) {
  const QString lead = claim ? (fa ? QStringLiteral("برداشت هوش مصنوعی") : QStringLiteral("The AI's reading"))
                             : (fa ? QStringLiteral("هوش مصنوعی پرسید") : QStringLiteral("The AI asked"));
  return lead + QStringLiteral(": ") + question.trimmed() + QStringLiteral(" — ") +
         (fa ? QStringLiteral("پاسخ") : QStringLiteral("answer")) + QStringLiteral(": ") + answer.trimmed();
}

namespace {

// The fields shared by both kinds of note. It starts as not from the signer, so answerOf ranks it
// below a signer's answer and a row made from it is only proposed.
VisitNote answerNote(const DateTime& now, const QString& userId, const QString& id, const QString& key,
                     const VisitRecord& record) {
  VisitNote note;
  note.id = id;
  note.patientId = record.patientId;
  note.recordId = record.id;
  note.writtenAt = now;
  note.answerKey = key;
  note.bySigner = false;
  note.createdBy = userId;
  note.createdAt = now;
  note.updatedAt = now;
  return note;
}

}  // namespace

VisitNote tapLine(const DateTime& now, const QString& userId, bool fa, const QString& id, const QString& key,
                  const QString& label, const AssistRequest& request, const VisitRecord& record) {
  VisitNote note = answerNote(now, userId, id, key, record);
  note.kind = VisitNoteKind::answer;
  note.body = aiExchangeLine(label, request.text, fa);
  // The chain's id, not the request's own, so the answer still counts when a later round repeats
  // the question.
  note.requestId = request.chainId;
  note.teeth = request.teeth;
  return note;
}

VisitNote pathLine(const DateTime& now, const QString& userId, bool fa, const QString& id, const QString& key,
                   const QString& label, const AssistPath& path, const VisitRecord& record, const QString& detail) {
  VisitNote note = answerNote(now, userId, id, key, record);
  // A message and not an answer, so answersOf passes over it; the "path:" prefix in requestId
  // shows what it replies to.
  note.kind = VisitNoteKind::message;
  const QString said = detail.trimmed().isEmpty() ? label : label + QStringLiteral(" — ") + detail.trimmed();
  note.body = aiExchangeLine(said, path.claim, fa, true);
  note.requestId = QStringLiteral("path:") + path.id;
  return note;
}

// True only if at least one piece of evidence has a cite and every cite points to the interview,
// its hypotheses or its flags. Evidence without a cite is ignored, so a path with none at all
// gives false.
bool fromInterviewOnly(const AssistPath& path) {
  bool any = false;
  for (const AssistEvidence& e : path.evidence) {
    if (e.cite.isEmpty()) continue;
    any = true;
    if (!e.cite.startsWith(u"iv:") && !e.cite.startsWith(u"hyp:") && !e.cite.startsWith(u"flag:")) return false;
  }
  return any;
}

}  // namespace qiv
