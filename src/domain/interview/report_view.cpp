/*
 * Derives what a report view shows from an interview, its turns and its items: the report's state,
 * what it lacks, its interpretation and the lists for the visit. The results are worked out from
 * the arguments on each call, so nothing has to be called first. reportStateOf and reportOwed both
 * rest on closedWithoutReport and on whether the assistant ran, and must stay in step. The payload
 * helpers turn missing fields into empty texts or lists, and withoutCites cleans the texts meant
 * for reading while id lists bypass it.
 */
#include "domain/interview/report_view.h"

#include "core/utils/json_as_text.h"
#include "domain/interview/assistant_turn_rules.h"
#include "domain/interview/interview_records.h"
#include "domain/interview/patient_report.h"

#include <QRegularExpression>
#include <algorithm>
#include <chrono>
#include <limits>

namespace qiv {
namespace {

QString analysisText(const Json& object, const char* key) {
  if (!object.is_object() || !object.contains(key)) return {};
  return jsonAsText(object.at(key));
}

// Each element's text form that is not blank, as written.
QList<QString> analysisTexts(const Json& object, const char* key) {
  QList<QString> out;
  if (!object.is_object() || !object.contains(key) || !object.at(key).is_array()) return out;
  for (const Json& element : object.at(key)) {
    const QString text = jsonAsText(element);
    if (!text.trimmed().isEmpty()) out.append(text);
  }
  return out;
}

// Blankness is tested again after cleaning: an element that is just "(f3)" passes analysisTexts
// but is dropped here.
QList<QString> reportSentences(const Json& object, const char* key) {
  QList<QString> out;
  for (const QString& text : analysisTexts(object, key)) {
    const QString clean = withoutCites(text);
    if (!clean.isEmpty()) out.append(clean);
  }
  return out;
}

bool hasReportFlag(const Interview& interview, const char* flag) {
  return interview.flags.count(QString::fromLatin1(flag)) > 0;
}

std::optional<ReportPart> reportPartNamed(const QString& name) {
  if (name == u"facts") return ReportPart::facts;
  if (name == u"interpretation") return ReportPart::interpretation;
  if (name == u"visit") return ReportPart::visit;
  return std::nullopt;
}

// Either sign is enough. The dot in a prefix matters: "med.dose" counts without a category, while
// "medium" does not.
bool isSafetyChange(const InterviewItem& item) {
  static const QList<QString> categories = {QStringLiteral("medical"), QStringLiteral("medication"),
                                            QStringLiteral("allergy"), QStringLiteral("pregnancy")};
  static const QList<QString> prefixes = {QStringLiteral("med."), QStringLiteral("cond."), QStringLiteral("allergy."),
                                          QStringLiteral("preg.")};
  if (item.category && categories.contains(*item.category)) return true;
  return std::any_of(prefixes.begin(), prefixes.end(), [&](const QString& p) { return item.attr.startsWith(p); });
}

}  // namespace

QString reportStateName(ReportState state) {
  switch (state) {
    case ReportState::live: return QStringLiteral("live");
    case ReportState::building: return QStringLiteral("building");
    case ReportState::stuck: return QStringLiteral("stuck");
    case ReportState::ready: return QStringLiteral("ready");
    case ReportState::baseOnly: return QStringLiteral("baseOnly");
  }
  return QStringLiteral("live");
}

bool closedWithoutReport(const Interview& interview) {
  return hasReportFlag(interview, "visit_cancelled") || hasReportFlag(interview, "replaced");
}

ReportState reportStateOf(const Interview& interview, const DateTime& now, const std::vector<InterviewTurn>& turns) {
  if (!interview.endedAt) return ReportState::live;
  // Checked before the flags and the build state, so an interview without an assistant run is
  // baseOnly even when its visit was cancelled.
  if (!AssistantTurnRules::assistantRan(turns)) return ReportState::baseOnly;
  // Closing counts only while no build state is set; a report that is already done stays ready
  // after a cancellation.
  if (!interview.structureState && closedWithoutReport(interview)) return ReportState::stuck;
  if (interview.structureState == u"done") return ReportState::ready;
  if (interview.structureState == u"failed") return ReportState::stuck;
  // An unset state and any state not named above wait on the same clock. With an end at 10:00:00
  // the report is still building at 10:10:00 and stuck at 10:10:01.
  if (now.difference(*interview.endedAt) > std::chrono::seconds(600)) return ReportState::stuck;
  return ReportState::building;
}

// Time plays no part here, so a report that reportStateOf calls stuck after ten minutes can still
// be owed.
bool reportOwed(const Interview& interview, const std::vector<InterviewTurn>& turns) {
  return interview.endedAt && hasReportFlag(interview, "ask_report") && !interview.structureState &&
         !interview.isTombstoned() && !closedWithoutReport(interview) && AssistantTurnRules::assistantRan(turns);
}

ReportGaps reportGapsOf(const Interview& interview, const std::vector<InterviewTurn>& turns) {
  const std::vector<InterviewTurn> sorted = turnsBySeq(turns);
  const auto later = [&](std::size_t from, auto&& test) {
    return std::any_of(sorted.begin() + static_cast<std::ptrdiff_t>(from) + 1, sorted.end(), test);
  };
  ReportGaps gaps;
  std::optional<std::size_t> current;
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    const InterviewTurn& turn = sorted[i];
    // The last turn of the run named by structureRunId wins. Without a run id `current` stays
    // unset, even if structure turns exist.
    if (turn.kind == TurnKind::structure && interview.structureRunId &&
        analysisText(turn.payload, "run_id") == *interview.structureRunId)
      current = i;
    if (turn.kind != TurnKind::event) continue;
    const QString event = jsonString(turn.payload, "event");
    const QString code = analysisText(turn.payload, "code");
    if (event == u"assistant_unavailable") {
      gaps.stop = ReportStop{code, false};
    } else if (event == u"ai_refused") {
      const qint64 round = jsonInt(turn.payload, "round");
      // A refusal stops nothing if a page of a higher round follows. After a refusal in round 2, a
      // page of round 3 lifts it, but one of round 2 does not; a page without a round reads as the
      // smallest qint64 and so cannot lift it either.
      const bool askedOn = later(i, [&](const InterviewTurn& t) {
        return t.kind == TurnKind::page && jsonInt(t.payload, "round", std::numeric_limits<qint64>::min()) > round;
      });
      if (!askedOn) gaps.stop = ReportStop{code, false};
    } else if (event == u"structure_failed") {
      // Any later structure turn cancels the failure, whichever run it belongs to. A stop set by
      // an earlier event is left in place.
      if (!later(i, [](const InterviewTurn& t) { return t.kind == TurnKind::structure; }))
        gaps.stop = ReportStop{code, true};
    }
  }
  // Without a current report there are no missing parts or late answers to count, but a stop found
  // above is still returned.
  if (!current) return gaps;
  const InterviewTurn& built = sorted[*current];
  if (built.payload.contains("partial") && built.payload.at("partial").is_array()) {
    for (const Json& name : built.payload.at("partial"))
      if (const auto part = reportPartNamed(jsonAsText(name))) gaps.missing.insert(*part);
  }
  // Counting starts after the current report. With that report at index 5 and late answers at 4, 6
  // and 7, the count is 2; a rebuild that becomes current at 8 brings it back to 0.
  for (std::size_t i = *current + 1; i < sorted.size(); ++i) {
    const InterviewTurn& t = sorted[i];
    const bool answering =
        t.kind == TurnKind::answers || t.kind == TurnKind::correction || t.kind == TurnKind::readback;
    if (answering && t.payload.is_object() && t.payload.value("late", Json()) == Json(true)) ++gaps.lateAnswers;
  }
  return gaps;
}

// Goes by status alone; whether an analysis cited the id is not checked.
std::set<QString> staleCitations(const std::vector<InterviewItem>& items) {
  std::set<QString> ids;
  for (const InterviewItem& item : items) {
    if (item.status == ItemStatus::corrected || item.status == ItemStatus::rejected ||
        item.status == ItemStatus::resolved)
      ids.insert(item.id);
  }
  return ids;
}

std::optional<PatientReport> patientReportOf(const Interview& interview) {
  if (!interview.patientReport) return std::nullopt;
  return PatientReport::fromJson(*interview.patientReport);
}

// Titles are compared after trimming and keep the order of their first appearance in `turns`.
QList<QString> formCutPages(const std::vector<InterviewTurn>& turns) {
  QList<QString> titles;
  for (const InterviewTurn& turn : turns) {
    if (turn.kind != TurnKind::event || jsonString(turn.payload, "event") != u"urgency") continue;
    if (!turn.payload.contains("cut") || !turn.payload.at("cut").is_array()) continue;
    for (const Json& page : turn.payload.at("cut")) {
      if (!page.is_object()) continue;
      const QString title = analysisText(page, "title").trimmed();
      if (!title.isEmpty() && !titles.contains(title)) titles.append(title);
    }
  }
  return titles;
}

std::vector<NotAskedEntry> notAsked(const std::vector<InterviewTurn>& turns) {
  // Searching from the back finds the last read-back in the order given. Unlike reportGapsOf, this
  // does not sort, so the caller must pass the turns in order.
  const auto shown = std::find_if(turns.rbegin(), turns.rend(), [](const InterviewTurn& t) {
    return t.kind == TurnKind::readback && jsonString(t.payload, "phase") == u"shown";
  });
  std::vector<NotAskedEntry> out;
  if (shown == turns.rend() || !shown->payload.contains("owed_left") || !shown->payload.at("owed_left").is_array())
    return out;
  for (const Json& owed : shown->payload.at("owed_left")) {
    // An entry that is not an object becomes the attr as a whole, with an empty text.
    if (owed.is_object()) out.push_back({analysisText(owed, "attr"), analysisText(owed, "text")});
    else out.push_back({jsonAsText(owed), QString()});
  }
  return out;
}

std::vector<InterviewItem> onlyYouCanAsk(const std::vector<InterviewItem>& items) {
  std::vector<InterviewItem> out;
  // An item leaves this list as soon as its status moves on from unreviewed.
  std::copy_if(items.begin(), items.end(), std::back_inserter(out), [](const InterviewItem& item) {
    return item.kind == InterviewItemKind::fact &&
           (item.polarity == Polarity::inPerson || item.polarity == Polarity::declined) &&
           item.status == ItemStatus::unreviewed;
  });
  return out;
}

std::vector<InterviewItem> sinceLastTime(const std::vector<InterviewItem>& items) {
  std::vector<InterviewItem> out;
  std::copy_if(items.begin(), items.end(), std::back_inserter(out), [](const InterviewItem& item) {
    // This "resolved" is a novelty, separate from ItemStatus::resolved; of the statuses, only
    // rejected keeps a change out.
    const bool changed = item.novelty == u"new" || item.novelty == u"changed" || item.novelty == u"resolved";
    return item.kind == InterviewItemKind::fact && changed && item.status != ItemStatus::rejected;
  });
  // Rank comes before weight: a medication change of weight 1 precedes another change of weight 5.
  // Equal items keep their input order.
  std::stable_sort(out.begin(), out.end(), [](const InterviewItem& a, const InterviewItem& b) {
    const int rankA = isSafetyChange(a) ? 0 : 1;
    const int rankB = isSafetyChange(b) ? 0 : 1;
    if (rankA != rankB) return rankA < rankB;
    return a.weight > b.weight;
  });
  return out;
}

QString withoutCites(const QString& text) {
  // One citation: f or c with one to three digits, or "prev:" and a name. The outer group keeps
  // the alternation together when it is joined into the larger pattern.
  static const QString kCite = QStringLiteral(R"((?:[fFcC]\d{1,3}|prev:[\w.]+))");
  // The bracket must hold nothing but citations and separators, so "(f3-f5)" goes while "(see f3)"
  // and a bare "f3" stay.
  static const QRegularExpression kCiteGroup(QStringLiteral(R"(\s*[(（]\s*)") + kCite +
                                             QStringLiteral(R"((?:(?:\s*(?:[,،;]|and|و|تا|to|with|-|–)\s*))") + kCite +
                                             QStringLiteral(R"()*\s*[)）])"));
  static const QRegularExpression kSpaceBeforeMark(QStringLiteral(R"(\s+([.,،;:]))"));
  static const QRegularExpression kSpaces(QStringLiteral(R"(\s{2,})"));
  QString out = text;
  // Citations go first, since removing them can leave the gaps that the next two steps close.
  // "Pain (f3, c12) ." becomes "Pain ." and then "Pain.". The last step also turns a run of line
  // breaks into one space.
  out.remove(kCiteGroup);
  out.replace(kSpaceBeforeMark, QStringLiteral("\\1"));
  out.replace(kSpaces, QStringLiteral(" "));
  return out.trimmed();
}

std::optional<ReportInterpretation> ReportInterpretation::fromJson(const std::optional<Json>& json) {
  if (!json || !json->is_object()) return std::nullopt;
  const Json& o = *json;
  ReportInterpretation r;
  r.problem = withoutCites(analysisText(o, "problem"));
  // Tested after cleaning, so a problem made up of citations alone discards the whole
  // interpretation.
  if (r.problem.isEmpty()) return std::nullopt;
  r.qualifiers = reportSentences(o, "qualifiers");
  r.limits = reportSentences(o, "limits");
  r.talkTips = reportSentences(o, "talk_tips");
  r.explanation = withoutCites(analysisText(o, "explanation"));
  if (o.contains("combinations") && o.at("combinations").is_array()) {
    for (const Json& c : o.at("combinations")) {
      if (!c.is_object()) continue;
      // The values are matched to the struct's fields by position. Swapping two texts would still
      // compile, so a change to the field order in the header must be made here and in the ledger
      // below.
      r.combinations.append({analysisTexts(c, "cites"), withoutCites(analysisText(c, "tested_by")),
                             withoutCites(analysisText(c, "text"))});
    }
  }
  if (o.contains("ledger") && o.at("ledger").is_array()) {
    for (const Json& l : o.at("ledger")) {
      if (!l.is_object()) continue;
      r.ledger.append({analysisTexts(l, "against"), analysisTexts(l, "for"),
                       withoutCites(analysisText(l, "possibility")), withoutCites(analysisText(l, "would_settle"))});
    }
  }
  r.flags = analysisTexts(o, "flags");
  return r;
}

}  // namespace qiv
