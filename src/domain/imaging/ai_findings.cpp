#include "domain/imaging/ai_findings.h"

#include "core/utils/json.h"

#include <cmath>

namespace qiv {

namespace {

std::optional<QString> textAt(const Json& o, const char* key) {
  const auto it = o.find(key);
  if (it == o.end() || !it->is_string()) return std::nullopt;
  return QString::fromStdString(it->get<std::string>());
}

std::optional<double> numberAt(const Json& o, const char* key) {
  const auto it = o.find(key);
  if (it == o.end() || !it->is_number()) return std::nullopt;
  const double v = it->get<double>();
  return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

NRect asRect(const AiBox& b) { return {b.x, b.y, b.w, b.h}; }
AiBox asBox(const NRect& r) { return {r.x, r.y, r.width, r.height}; }

QList<AiFinding> mapped(const QList<AiFinding>& findings, const ViewGeometry& geometry, bool toView) {
  if (geometry == ViewGeometry{}) return findings;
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
    if (!condition || condition->trimmed().isEmpty()) continue;
    f.condition = *condition;
    f.tooth = int(numberAt(o, "tooth").value_or(0));
    f.surface = textAt(o, "surface").value_or(QString());
    f.confidence = numberAt(o, "confidence");
    f.severity = textAt(o, "severity");
    f.note = textAt(o, "note").value_or(QString());
    if (const auto b = o.find("box"); b != o.end() && b->is_object()) {
      const auto x = numberAt(*b, "x"), y = numberAt(*b, "y"), w = numberAt(*b, "w"), h = numberAt(*b, "h");
      if (x && y && w && h) f.box = AiBox{*x, *y, *w, *h};
    }
    f.votes = int(numberAt(o, "votes").value_or(0));
    f.passes = int(numberAt(o, "passes").value_or(0));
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
