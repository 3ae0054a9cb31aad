#include "domain/interview/report_view.h"

#include "core/utils/json_as_text.h"
#include "domain/interview/assistant_turn_rules.h"
#include "domain/interview/interview_records.h"

#include <QRegularExpression>
#include <chrono>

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
  if (!AssistantTurnRules::assistantRan(turns)) return ReportState::baseOnly;
  if (!interview.structureState && closedWithoutReport(interview)) return ReportState::stuck;
  if (interview.structureState == u"done") return ReportState::ready;
  if (interview.structureState == u"failed") return ReportState::stuck;
  if (now.difference(*interview.endedAt) > std::chrono::seconds(600)) return ReportState::stuck;
  return ReportState::building;
}

QString withoutCites(const QString& text) {
  static const QString kCite = QStringLiteral(R"((?:[fFcC]\d{1,3}|prev:[\w.]+))");
  static const QRegularExpression kCiteGroup(QStringLiteral(R"(\s*[(（]\s*)") + kCite +
                                             QStringLiteral(R"((?:(?:\s*(?:[,،;]|and|و|تا|to|with|-|–)\s*))") + kCite +
                                             QStringLiteral(R"()*\s*[)）])"));
  static const QRegularExpression kSpaceBeforeMark(QStringLiteral(R"(\s+([.,،;:]))"));
  static const QRegularExpression kSpaces(QStringLiteral(R"(\s{2,})"));
  QString out = text;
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
  if (r.problem.isEmpty()) return std::nullopt;
  r.qualifiers = reportSentences(o, "qualifiers");
  r.limits = reportSentences(o, "limits");
  r.talkTips = reportSentences(o, "talk_tips");
  r.explanation = withoutCites(analysisText(o, "explanation"));
  if (o.contains("combinations") && o.at("combinations").is_array()) {
    for (const Json& c : o.at("combinations")) {
      if (!c.is_object()) continue;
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
