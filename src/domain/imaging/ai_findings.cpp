/*
 * Turns the stored JSON text of a film's AI findings into structs, moves their boxes between film
 * and view coordinates, and words a severity for display. Decoding goes through small typed
 * readers that answer none for a missing or wrongly typed field, so the decoder alone decides
 * which gaps drop an item and which get a default. Both box directions share one mapping helper
 * that hands back a new list and leaves the caller's untouched.
 */
#include "domain/imaging/ai_findings.h"

#include "core/utils/json.h"

#include <cmath>
#include <limits>

namespace qiv {

namespace {

std::optional<QString> textAt(const Json& o, const char* key) {
  const auto it = o.find(key);
  if (it == o.end() || !it->is_string()) return std::nullopt;
  return QString::fromStdString(it->get<std::string>());
}

// A JSON number, or a text that reads as one once trimmed: models and older
// rows write "36" as often as 36.
std::optional<double> numberAt(const Json& o, const char* key) {
  const auto it = o.find(key);
  if (it == o.end()) return std::nullopt;
  double v = 0;
  if (it->is_number()) {
    v = it->get<double>();
  } else if (it->is_string()) {
    bool ok = false;
    v = QString::fromStdString(it->get<std::string>()).trimmed().toDouble(&ok);
    if (!ok) return std::nullopt;
  } else {
    return std::nullopt;
  }
  // Texts such as "inf" and "nan" parse successfully, so this check is what keeps them out; a NaN
  // would also slip past the range test in intAt, since both of its comparisons would be false.
  return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

// Truncated; none outside int's range, where the cast would be undefined.
std::optional<int> intAt(const Json& o, const char* key) {
  const auto v = numberAt(o, key);
  if (!v) return std::nullopt;
  // The fraction goes before the range test, so 36.9 reads as 36 and 2147483647.5 still fits as
  // 2147483647.
  const double t = std::trunc(*v);
  if (t < double(std::numeric_limits<int>::min()) || t > double(std::numeric_limits<int>::max())) return std::nullopt;
  return int(t);
}

NRect asRect(const AiBox& b) { return {b.x, b.y, b.w, b.h}; }
AiBox asBox(const NRect& r) { return {r.x, r.y, r.width, r.height}; }

QList<AiFinding> mapped(const QList<AiFinding>& findings, const ViewGeometry& geometry, bool toView) {
  if (geometry == ViewGeometry{}) return findings;
  // Count and order stay those of the input and a finding without a box passes through as it is,
  // so an index means the same finding before and after.
  QList<AiFinding> out = findings;
  for (AiFinding& f : out)
    if (f.box) f.box = asBox(toView ? geometry.rectToView(asRect(*f.box)) : geometry.rectToSource(asRect(*f.box)));
  return out;
}

}  // namespace

QList<AiFinding> decodeAiFindings(const std::optional<QString>& text) {
  QList<AiFinding> out;
  if (!text) return out;
  const Json root = jsonObjectOrEmpty(*text);
  const auto items = root.find("findings");
  if (items == root.end() || !items->is_array()) return out;
  for (const Json& o : *items) {
    if (!o.is_object()) continue;
    AiFinding f;
    const auto condition = textAt(o, "condition");
    // A code made only of blanks counts as missing; the trimming serves this test alone and the
    // text is kept as written.
    if (!condition || condition->trimmed().isEmpty()) continue;
    const auto tooth = intAt(o, "tooth");
    if (!tooth) continue;
    f.condition = *condition;
    f.tooth = *tooth;
    f.surface = textAt(o, "surface").value_or(QString());
    // Left optional, so that an unstated confidence stays distinct from a stated 0.
    f.confidence = numberAt(o, "confidence");
    f.severity = textAt(o, "severity");
    f.note = textAt(o, "note").value_or(QString());
    if (const auto b = o.find("box"); b != o.end() && b->is_object()) {
      const auto x = numberAt(*b, "x"), y = numberAt(*b, "y"), w = numberAt(*b, "w"), h = numberAt(*b, "h");
      // A box needs all four numbers; with one missing the finding is kept without a box.
      if (x && y && w && h) f.box = AiBox{*x, *y, *w, *h};
    }
    // Zero stands for uncounted reads, which aiFindingsPreselection relies on to tick such
    // findings.
    f.votes = intAt(o, "votes").value_or(0);
    f.passes = intAt(o, "passes").value_or(0);
    out << f;
  }
  return out;
}

QList<AiFinding> findingsToView(const QList<AiFinding>& findings, const ViewGeometry& geometry) {
  return mapped(findings, geometry, true);
}

QList<AiFinding> findingsToSource(const QList<AiFinding>& findings, const ViewGeometry& geometry) {
  return mapped(findings, geometry, false);
}

bool anyAiBox(const QList<AiFinding>& findings) {
  return std::any_of(findings.begin(), findings.end(), [](const AiFinding& f) { return f.box.has_value(); });
}

QString severityLabel(bool fa, const QString& severity) {
  const QString k = severity.trimmed().toLower();
  if (k == u"mild") return fa ? QStringLiteral("خفیف") : QStringLiteral("Mild");
  if (k == u"moderate") return fa ? QStringLiteral("متوسط") : QStringLiteral("Moderate");
  if (k == u"severe") return fa ? QStringLiteral("شدید") : QStringLiteral("Severe");
  return severity;
}

}  // namespace qiv
