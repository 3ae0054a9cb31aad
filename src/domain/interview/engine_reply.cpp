/*
 * Turns the engine's JSON answer into one of the six reply structs, or throws MalformedEngineReply
 * when a checked member has the wrong type. engineReplyFromJson unwraps the "reply" object, reads
 * the urgency first and then picks the kind by "step". The small readers before it settle, member
 * by member, whether a missing value, a null or another type falls back to a default or is
 * malformed. No state is kept between calls.
 */
#include "domain/interview/engine_reply.h"

#include <algorithm>

namespace qiv {

namespace {

// The pointer leads into the caller's object and must not outlive it. A JSON null comes back as a
// pointer to a null value, not as nullptr, so each caller can treat null and missing differently.
const Json* replyMember(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// An object member, or an empty object when it is missing; anything else is malformed.
Json replyObjectMember(const Json& object, const char* key) {
  const Json* v = replyMember(object, key);
  // Only a missing member gets the empty object; an explicit null is no object and throws below.
  if (!v) return Json::object();
  if (!v->is_object()) throw MalformedEngineReply(QStringLiteral("\"%1\" is no object").arg(QLatin1String(key)));
  return *v;
}

// Text or null; missing reads as null.
std::optional<QString> replyTextOrNull(const Json& object, const char* key) {
  const Json* v = replyMember(object, key);
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_string()) throw MalformedEngineReply(QStringLiteral("\"%1\" is no text").arg(QLatin1String(key)));
  return QString::fromStdString(v->get<std::string>());
}

// A whole or fractional number, cut toward zero; a number outside the
// integer's range is as malformed as a value of another kind.
std::optional<qint64> replyWholeNumber(const Json& object, const char* key) {
  const Json* v = replyMember(object, key);
  if (!v) return std::nullopt;
  // Null is no number and throws here, while replyTextOrNull takes it as no value.
  if (!v->is_number()) throw MalformedEngineReply(QStringLiteral("\"%1\" is no number").arg(QLatin1String(key)));
  const auto n = jsonNumberAsInt(*v);
  if (!n) throw MalformedEngineReply(QStringLiteral("\"%1\" is out of range").arg(QLatin1String(key)));
  return n;
}

// Only a JSON true counts: 1, "true", null and a missing member read as false without throwing.
bool replyIsTrue(const Json& object, const char* key) {
  const Json* v = replyMember(object, key);
  return v && v->is_boolean() && v->get<bool>();
}

// A member in its text form; missing and null read as empty.
QString replyTextForm(const Json& object, const char* key) {
  const Json* v = replyMember(object, key);
  return v && !v->is_null() ? jsonTextForm(v) : QString();
}

EngineChips chipsOf(const Json& reply) {
  const Json* v = replyMember(reply, "chips");
  if (!v || v->is_null()) return {};
  if (!v->is_object()) throw MalformedEngineReply(QStringLiteral("\"chips\" is no object"));
  // Filled by position, so the order has to follow the fields of EngineChips.
  return EngineChips{replyIsTrue(*v, "problem"), replyIsTrue(*v, "medical"), replyIsTrue(*v, "closing")};
}

std::vector<ReadbackLine> linesOf(const Json& reply) {
  std::vector<ReadbackLine> lines;
  const Json* v = replyMember(reply, "lines");
  if (!v) return lines;
  // Unlike "chips", a null is malformed here; only a missing member means no lines.
  if (!v->is_array()) throw MalformedEngineReply(QStringLiteral("\"lines\" is no array"));
  for (const Json& line : *v) {
    // One bad entry rejects the whole reply, so a read-back never comes out with a line silently
    // dropped.
    if (!line.is_object()) throw MalformedEngineReply(QStringLiteral("a read-back line is no object"));
    lines.push_back(ReadbackLine{replyTextForm(line, "text"), replyIsTrue(line, "confirmed")});
  }
  return lines;
}

}  // namespace

MalformedEngineReply::MalformedEngineReply(const QString& what)
    : AppException(QStringLiteral("Malformed engine reply: ") + what) {}

std::vector<PageBlock> EngineChips::done() const {
  std::vector<PageBlock> out;
  if (problem) out.push_back(PageBlock::problem);
  if (medical) out.push_back(PageBlock::medical);
  if (closing) out.push_back(PageBlock::closing);
  return out;
}

EngineReply engineReplyFromJson(const Json& answer) {
  if (!answer.is_object()) throw MalformedEngineReply(QStringLiteral("the answer is no object"));
  const Json reply = replyObjectMember(answer, "reply");
  const std::optional<QString> urgencyCode = replyTextOrNull(reply, "urgency");
  // Read before the step is looked at, so every kind carries it and an urgency of another type
  // fails every reply.
  const UrgencyTier urgency = fromCode<UrgencyTier>(urgencyCode);
  // Checked on every kind, though only ended replies carry it.
  replyTextOrNull(reply, "reason");
  const Json* stepValue = replyMember(reply, "step");
  // A step that is missing or no text becomes the empty string, matches no branch and reads as
  // ended instead of throwing.
  const QString step =
      stepValue && stepValue->is_string() ? QString::fromStdString(stepValue->get<std::string>()) : QString();

  if (step == u"page") {
    const Json* page = replyMember(reply, "page");
    if (!page || !page->is_object()) throw MalformedEngineReply(QStringLiteral("a page reply without its page"));
    EnginePage out;
    out.urgency = urgency;
    out.round = replyWholeNumber(reply, "round").value_or(1);
    // Reading the page can fail with the project's shape error or with the JSON library's own;
    // both become the one exception the caller has to handle.
    try {
      out.page = InterviewPage::fromJson(*page);
    } catch (const JsonShapeError&) {
      throw MalformedEngineReply(QStringLiteral("the page breaks the page form"));
    } catch (const nlohmann::json::exception&) {
      throw MalformedEngineReply(QStringLiteral("the page breaks the page form"));
    }
    out.chips = chipsOf(reply);
    out.fallback = replyIsTrue(reply, "fallback");
    return out;
  }
  if (step == u"readback") {
    EngineReadback out;
    out.urgency = urgency;
    out.lines = linesOf(reply);
    out.intro = replyTextForm(reply, "intro");
    out.askMore = replyTextForm(reply, "askMore");
    return out;
  }
  if (step == u"emergency") return EngineEmergency{urgency, replyTextOrNull(reply, "firstAid")};
  if (step == u"report") {
    const Json report = replyObjectMember(reply, "report");
    return EngineReport{urgency, PatientReport::fromJson(report)};
  }
  if (step == u"working") {
    // The wait is held between 1000 and 15000 ms: 200 becomes 1000, 60000 becomes 15000, and a
    // missing value gives 4000.
    const qint64 ms = replyWholeNumber(reply, "retryInMs").value_or(EngineWorking::kDefaultRetry.count());
    const qint64 clamped = std::clamp<qint64>(ms, EngineWorking::kMinRetry.count(), EngineWorking::kMaxRetry.count());
    return EngineWorking{urgency, std::chrono::milliseconds(clamped)};
  }
  // Reached by every step not matched above, an unknown one included.
  return EngineEnded{urgency};
}

UrgencyTier engineReplyUrgency(const EngineReply& reply) {
  // Works on every alternative because each has an urgency member; a new kind without one would
  // not compile.
  return std::visit([](const auto& r) { return r.urgency; }, reply);
}

}  // namespace qiv
