/*
 * Builds the data packet of the assist session by laying its own sections over the general stage
 * packet. buildAssistPacket first folds runs and notes into one AssistSession, which supplies both
 * the notes that decide which teeth matter and the session section itself. The helpers in the
 * unnamed namespace each turn a part of the facts or the session into Json and change nothing they
 * are given. The name scrub must stay the last step, because the sections added here hold free
 * text too.
 */
#include "domain/wrapup/assist_packet.h"

#include "core/utils/digits.h"
#include "domain/entities/clinical_entry.h"
#include "domain/entities/visit_note.h"
#include "domain/entities/visit_record.h"
#include "domain/follow_ups/follow_up_catalog.h"
#include "domain/wrapup/assist_session.h"
#include "domain/wrapup/code_checks.h"
#include "domain/wrapup/packet_scrub.h"
#include "domain/wrapup/stage_packet.h"
#include "domain/wrapup/wrapup_facts.h"
#include "domain/wrapup/wrapup_ids.h"

#include <QRegularExpression>
#include <QSet>

namespace qiv {

namespace {

void addTeethNamedIn(const QString& text, QList<int>& teeth) {
  // FDI numbers only, whatever notation the clinic shows: 11-48 and 51-85.
  static const QRegularExpression tooth(QStringLiteral(R"((?<![0-9])([1-4][1-8]|[5-8][1-5])(?![0-9]))"));
  // Digits are converted before matching, since the pattern knows only 0-9. The look-arounds keep
  // longer numbers out: "36, 37" gives 36 and 37, while "136" and "365" give nothing, and neither
  // does "19", whose second digit is out of range.
  for (auto it = tooth.globalMatch(latinDigits(text)); it.hasNext();) {
    const int number = it.next().captured(1).toInt();
    if (!teeth.contains(number)) teeth.append(number);
  }
}

void addTooth(int number, QList<int>& teeth) {
  if (!teeth.contains(number)) teeth.append(number);
}

// Without a started interview this is an empty array, so the packet still has the key. Checks are
// left out here although teethInPlay reads their text, and all lines share the one answering day.
Json assistInterviewToday(const WrapupFacts& facts) {
  Json out = Json::array();
  if (!facts.aiStarted) return out;
  const QString speaker = facts.interviewSpeaker(facts.fa);
  const std::optional<QString> answered =
      facts.answeredOn ? std::optional<QString>(FollowUpCatalog::dayKey(*facts.answeredOn)) : std::nullopt;
  for (const WrapupInterviewFact& fact : facts.interviewFacts) {
    if (fact.isCheck) continue;
    // A confirmed fact is marked as reviewed in place of naming who spoke.
    out.push_back(packetLine(shortRef(QStringLiteral("iv:"), fact.id), facts.factLine(fact, facts.fa), answered,
                             fact.confirmed ? QStringLiteral("reviewed") : speaker));
  }
  return out;
}

// Keeps its three keys even when no interview was started; they are then empty.
Json interviewReport(const WrapupFacts& facts) {
  Json flags = Json::array();
  Json hypotheses = Json::array();
  if (facts.aiStarted) {
    // Counts only the facts that are red flags, so the refs run flag:1, flag:2 without gaps even
    // when the flagged facts are the second and the fifth.
    int n = 0;
    for (const WrapupInterviewFact& fact : facts.interviewFacts)
      if (fact.redFlag) flags.push_back(packetLine(QStringLiteral("flag:%1").arg(++n), fact.text));
    for (qsizetype i = 0; i < facts.reasoning.size(); ++i)
      hypotheses.push_back(packetLine(QStringLiteral("hyp:%1").arg(i + 1), facts.reasoning[i]));
  }
  Json report = Json::object();
  report["urgency"] = facts.aiStarted ? facts.urgency.toStdString() : std::string();
  report["red_flags"] = std::move(flags);
  report["hypotheses"] = std::move(hypotheses);
  return report;
}

// The set serves only for lookup: lines come in the order of the chart and film lists, not in the
// order the teeth were named. A film showing several teeth in play still gives one line.
Json teethLines(const WrapupFacts& facts, const QList<int>& inPlay) {
  const QSet<int> teeth(inPlay.begin(), inPlay.end());
  Json out = Json::array();
  for (const WrapupChartLine& chart : facts.chartAll)
    if (teeth.contains(chart.tooth))
      out.push_back(packetLine(shortRef(QStringLiteral("chart:"), chart.id),
                               QString::number(chart.tooth) + QStringLiteral(": ") + chart.condition +
                                   QStringLiteral(" (") + chart.status + u')'));
  for (const WrapupFilm& film : facts.filmsAll)
    if (std::any_of(film.teeth.begin(), film.teeth.end(), [&](int t) { return teeth.contains(t); }))
      out.push_back(packetLine(shortRef(QStringLiteral("film:"), film.id), filmLineText(film, facts.fa)));
  return out;
}

Json sessionOf(const AssistSession& session) {
  // Null before the first round; the case state is then empty and every note kept below is
  // labelled NEW.
  const AssistRound* last = session.last();
  Json caseState = Json::array();
  if (last)
    for (const AssistPath& path : last->paths)
      caseState.push_back(
          packetLine(QStringLiteral("path:") + path.id,
                     path.problem + QStringLiteral(" · ") + path.status + QStringLiteral(" · ") + path.claim));
  Json requests = Json::array();
  for (const AssistRequest& request : session.chains()) {
    const std::optional<VisitNote> answer = session.answerOf(request.chainId);
    QString text = u'[' + request.kind + QStringLiteral("] ") + request.text;
    if (answer) text += QStringLiteral(" → ") + answer->body;
    // CLOSED has to be tested first, because a closed request has an answer too and would
    // otherwise read as ANSWERED.
    const QString label = session.isClosed(request.chainId) ? QStringLiteral("CLOSED")
                          : answer                          ? QStringLiteral("ANSWERED")
                                                            : QStringLiteral("OPEN");
    requests.push_back(
        packetLine(shortRef(QStringLiteral("req:"), request.chainId), text, std::nullopt, std::nullopt, label));
  }
  Json notes = Json::array();
  for (const VisitNote& note : session.notes()) {
    if (note.kind == VisitNoteKind::digest || note.body.trimmed().isEmpty()) continue;
    // New to the assistant: written since its last finished round.
    const bool isNew = !last || !last->finishedAt || note.writtenAt > *last->finishedAt;
    notes.push_back(packetLine(shortRef(QStringLiteral("note:"), note.id), note.body, std::nullopt,
                               note.bySigner ? QStringLiteral("dentist") : QStringLiteral("staff"),
                               isNew ? std::optional<QString>(QStringLiteral("NEW")) : std::nullopt));
  }
  Json out = Json::object();
  // The number of the round about to be made: with two rounds behind it, this is 3.
  out["round"] = session.rounds().size() + 1;
  out["case_state"] = std::move(caseState);
  out["requests"] = std::move(requests);
  out["notes"] = std::move(notes);
  return out;
}

}  // namespace

// The order of the steps is the order of the result, as a tooth keeps the place where it first
// turned up. Only numbers read from text pass the tooth pattern; those from plan lines, notes and
// problems are taken as they are.
QList<int> teethInPlay(const WrapupFacts& facts, const QList<VisitNote>& notes) {
  QList<int> teeth;
  for (const WrapupInterviewFact& fact : facts.interviewFacts) addTeethNamedIn(fact.text, teeth);
  for (const auto* lines : {&facts.plannedToday, &facts.doneToday})
    for (const WrapupPlanLine& line : *lines)
      if (line.tooth) addTooth(*line.tooth, teeth);
  for (const VisitNote& note : notes) {
    for (int t : note.teeth) addTooth(t, teeth);
    addTeethNamedIn(note.body, teeth);
  }
  for (const ClinicalProblem& problem : facts.openProblems)
    for (int t : problem.subject.teeth) addTooth(t, teeth);
  return teeth;
}

Json buildAssistPacket(const WrapupCatalog& catalog, const WrapupFacts& facts, const QList<VisitNote>& notes,
                       const ProcedureCatalog& procedures, const VisitRecord& record, const QList<ClinicalEntry>& rows,
                       const QList<VisitWrapupRun>& runs, const QList<WrapupWarning>& warnings, WrapupStage stage) {
  const AssistSession session = assistSession(runs, notes);
  Json packet = buildStagePacket(catalog, facts, QString(), procedures, record, rows, runs, stage, {}, warnings);
  packet["interview_today"] = assistInterviewToday(facts);
  packet["interview_report"] = interviewReport(facts);
  // Uses the session's notes, not the ones passed in, so the teeth and the session section rest on
  // the same live notes.
  packet["teeth"] = teethLines(facts, teethInPlay(facts, session.notes()));
  packet["session"] = sessionOf(session);
  packet["narrative"] = "";
  return scrubPacketNames(std::move(packet), facts.names);
}

}  // namespace qiv
