/*
 * Turns the stored answer of a pathology or etiology consult into a report, and picks the headline
 * for a case. Each parser trims the text, gives none for a blank one, then tries the shared
 * consult JSON. Only when that fails does it cut the text into "##" sections and assign each by
 * words found in its lower-cased heading, so the order of those tests decides where a heading with
 * two matching words goes. The headline functions read a report parsed earlier and fall back on
 * the raw answer.
 */
#include "domain/consults/consult_report_parsing.h"

#include "domain/ai/ai_consult.h"
#include "domain/entities/consult_case.h"

#include <QRegularExpression>

namespace qiv {
namespace {

struct Section {
  QString name;
  QString body;
};

// The "##" sections in order of first appearance; a repeated name keeps its
// place and takes the later body. Text before the first heading is no section's.
QList<Section> sectionsOf(const QString& text) {
  // Only two "#" are required, so a deeper "###" heading opens a section too; the extra "#" stays
  // in the name, which the substring tests in the parsers tolerate.
  static const QRegularExpression heading(QStringLiteral("^##\\s*(.+)$"), QRegularExpression::MultilineOption);
  QList<Section> out;
  QRegularExpressionMatchIterator it = heading.globalMatch(text);
  QList<QRegularExpressionMatch> matches;
  while (it.hasNext()) matches.append(it.next());
  for (qsizetype i = 0; i < matches.size(); ++i) {
    const QString name = matches[i].captured(1).trimmed();
    const qsizetype from = matches[i].capturedEnd(0);
    // A body runs up to the next heading, or to the end of the text for the last one.
    const qsizetype to = i + 1 < matches.size() ? matches[i + 1].capturedStart(0) : text.size();
    const QString body = text.mid(from, to - from).trimmed();
    auto known = std::find_if(out.begin(), out.end(), [&](const Section& s) { return s.name == name; });
    if (known != out.end()) known->body = body;
    else out.append({name, body});
  }
  return out;
}

// One item per non-blank line. The line is trimmed first because the markers are anchored to its
// start, so an indented "  - Fibroma" still gives "Fibroma". A line without a marker is kept
// whole.
QStringList listOf(const QString& body, const QRegularExpression& marker) {
  QStringList out;
  for (QString line : body.split(u'\n')) {
    line = line.trimmed();
    if (line.isEmpty()) continue;
    out.append(line.remove(marker));
  }
  return out;
}

const QRegularExpression& bulletOnly() {
  static const QRegularExpression re(QStringLiteral("^[\\-\\*\\x{2022}]\\s*"));
  return re;
}

// Also strips "1." and "2)", so "2) Pulp test" becomes "Pulp test"; with bulletOnly() the number
// would stay in the item.
const QRegularExpression& bulletOrNumber() {
  static const QRegularExpression re(QStringLiteral("^[\\-\\*\\x{2022}]\\s*|^\\d+[\\.\\)]\\s*"));
  return re;
}

// Drops an item only if the whole of it is this phrase, in any letter case, so that the phrase
// does not show up as a red flag.
QStringList withoutNoneIdentified(QStringList items) {
  items.removeIf([](const QString& item) { return item.compare(u"none identified", Qt::CaseInsensitive) == 0; });
  return items;
}

bool hasText(const std::optional<QString>& text) { return text && !text->trimmed().isEmpty(); }

}  // namespace

std::optional<PathologyReport> parsePathologyReport(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  if (const std::optional<AiConsultData> consult = tryParseAiConsultJson(trimmed)) {
    PathologyReport r;
    r.findings = consult->findings;
    r.diagnosis = consult->diagnosis;
    // The JSON has no impression of its own; the diagnosis fills both fields.
    r.impression = consult->diagnosis;
    r.confidence = consult->confidence;
    r.differential = consult->differential;
    r.redFlags = consult->redFlags;
    // Recommendations are one text in this report, so the list is joined by line; an empty list
    // leaves the field unset.
    if (!consult->recommendations.isEmpty()) r.recommendations = consult->recommendations.join(u'\n');
    r.biopsyRecommended = consult->biopsyRecommended;
    r.refer = consult->refer;
    r.limitations = consult->limitations;
    return r;
  }
  PathologyReport r;
  bool any = false;
  for (const Section& s : sectionsOf(trimmed)) {
    // Skipped so that a bare heading leaves its field unset rather than set to an empty text.
    if (s.body.isEmpty()) continue;
    const QString name = s.name.toLower();
    const auto has = [&name](const char* word) { return name.contains(QLatin1String(word)); };
    // The first match wins, so "differential" must be tested before "diagnosis": "Differential
    // Diagnosis" contains both and would otherwise replace the diagnosis. When two headings lead
    // to the same field, the later section replaces the earlier.
    if (has("finding")) r.findings = s.body;
    else if (has("differential")) r.differential = listOf(s.body, bulletOnly());
    else if (has("diagnosis") || has("likely cause")) r.diagnosis = s.body;
    else if (has("impression")) r.impression = s.body;
    else if (has("red flag")) r.redFlags = withoutNoneIdentified(listOf(s.body, bulletOnly()));
    else if (has("recommendation") || has("next step")) r.recommendations = s.body;
    else if (has("limitation")) r.limitations = s.body;
    else continue;
    any = true;
  }
  if (any && !r.impression) r.impression = r.diagnosis;
  return r;
}

std::optional<EtiologyReport> parseEtiologyReport(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  if (const std::optional<AiConsultData> consult = tryParseAiConsultJson(trimmed)) {
    EtiologyReport r;
    r.findings = consult->findings;
    r.likelyCause = consult->diagnosis;
    r.confidence = consult->confidence;
    r.differential = consult->differential;
    r.redFlags = consult->redFlags;
    r.nextSteps = consult->recommendations;
    r.refer = consult->refer;
    r.limitations = consult->limitations;
    return r;
  }
  EtiologyReport r;
  for (const Section& s : sectionsOf(trimmed)) {
    if (s.body.isEmpty()) continue;
    const QString name = s.name.toLower();
    const auto has = [&name](const char* word) { return name.contains(QLatin1String(word)); };
    // Tested before "diagnosis" for the same reason as in the pathology parser. The lists here may
    // be numbered, hence the wider marker.
    if (has("differential")) r.differential = listOf(s.body, bulletOrNumber());
    else if (has("likely cause") || has("diagnosis")) r.likelyCause = s.body;
    else if (has("red flag") || has("urgency")) r.redFlags = withoutNoneIdentified(listOf(s.body, bulletOrNumber()));
    else if (has("next step") || has("recommend")) r.nextSteps = listOf(s.body, bulletOrNumber());
    else if (has("limitation")) r.limitations = s.body;
  }
  // Applies to the Markdown route alone; a JSON answer has already been returned, whatever it
  // holds.
  if (!r.hasStructuredContent()) return std::nullopt;
  return r;
}

// Takes the first field with more than white space, diagnosis before impression before findings,
// and only then the raw answer.
QString pathologyHeadline(const PathologyCase& consult) {
  if (consult.report)
    for (const std::optional<QString>* field :
         {&consult.report->diagnosis, &consult.report->impression, &consult.report->findings})
      if (hasText(*field)) return (*field)->trimmed();
  const QString text = consult.resultText.value_or(QString()).trimmed();
  // An opening brace or code fence is enough to reject the text, even if the JSON behind it is cut
  // short and would not parse.
  if (text.isEmpty() || text.startsWith(u'{') || text.startsWith(QStringLiteral("```"))) return {};
  // Catches an answer the consult parser can read although it starts with neither.
  if (tryParseAiConsultJson(text)) return {};
  return text;
}

QString etiologyHeadline(const EtiologyCase& consult) {
  if (consult.report)
    for (const std::optional<QString>* field : {&consult.report->likelyCause, &consult.report->findings})
      if (hasText(*field)) return (*field)->trimmed();
  const QString text = consult.resultText.value_or(QString()).trimmed();
  if (text.isEmpty() || text.startsWith(u'{') || text.startsWith(QStringLiteral("```"))) return {};
  return text;
}

}  // namespace qiv
