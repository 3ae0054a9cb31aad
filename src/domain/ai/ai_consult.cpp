/*
 * Turns a model's answer text into AiConsultData, encodes it back to JSON, merges two opinions and
 * holds the instructions that ask for this shape. Text passes through modelAnswerObject, which
 * isolates and checks one JSON object, then recordOf, which reads the fields under several
 * spellings. One parser accepts partial answers, the other only complete ones. The merge relies on
 * sameClinicalEntity to tell agreement from disagreement. Field names in the instructions, in
 * recordOf and in encodeAiConsult must stay in step.
 */
#include "domain/ai/ai_consult.h"

#include "domain/ai/model_answer.h"

#include "core/utils/json.h"
#include "core/utils/json_scan.h"
#include "core/utils/text_helpers.h"

#include <QRegularExpression>
#include <QSet>

namespace qiv {

std::optional<ModelAnswerObject> modelAnswerObject(const QString& answer, size_t maxDepth) {
  // The limit applies to the raw answer, before trimming, so an oversized one never reaches the
  // regular expression or the parser.
  if (answer.size() > kAiAnswerMaxChars) return std::nullopt;
  QString text = answer.trimmed();
  if (text.isEmpty()) return std::nullopt;
  // The lazy group stops at the first closing fence, so only the first fenced block is read.
  // Without a closing fence nothing matches and the whole text goes on to the extraction.
  static const QRegularExpression fence(QStringLiteral("```(?:json)?\\s*([\\s\\S]*?)```"));
  if (const QRegularExpressionMatch m = fence.match(text); m.hasMatch()) text = m.captured(1).trimmed();
  const std::optional<QString> cut = extractBalancedJsonObject(text);
  if (!cut) return std::nullopt;
  const QByteArray utf8 = cut->toUtf8();
  // Nesting depth is checked before parsing, so an answer nested beyond maxDepth is refused
  // without building a tree. The view points into utf8, which must therefore stay a named
  // variable.
  if (!isJsonTextWithin(std::string_view(utf8.constData(), size_t(utf8.size())), maxDepth)) return std::nullopt;
  std::optional<Json> parsed = tryParseJson(*cut);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const qsizetype start = text.indexOf(u'{');
  // closedInText holds only if the extracted object stands verbatim in the text from its first
  // brace on. An object that differs from the text, say by an added closing brace, gives false.
  return ModelAnswerObject{std::move(*parsed), QStringView(text).mid(start).startsWith(*cut)};
}

namespace {

// A missing, non-string or blank value does not end the search: {"diagnosis": "", "likelyCause":
// "Pulpitis"} gives "Pulpitis". An empty string is never returned.
std::optional<QString> textField(const Json& object, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) continue;
    const QString value = QString::fromStdString(it->get<std::string>()).trimmed();
    if (!value.isEmpty()) return value;
  }
  return std::nullopt;
}

// The pointer refers into the object and is valid only while that object lives. An empty array
// counts as found, so a later spelling is not tried.
const Json* arrayField(const Json& object, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const auto it = object.find(key);
    if (it != object.end() && it->is_array()) return &*it;
  }
  return nullptr;
}

QStringList listField(const Json& object, std::initializer_list<const char*> keys) {
  QStringList out;
  const Json* array = arrayField(object, keys);
  if (!array) return out;
  for (const Json& item : *array) {
    // Nulls and blank strings are dropped, but other non-string items survive as JSON text, so the
    // number 3 becomes "3".
    if (item.is_null()) continue;
    const QString text =
        (item.is_string() ? QString::fromStdString(item.get<std::string>()) : toJsonText(item)).trimmed();
    if (!text.isEmpty()) out.append(text);
  }
  return out;
}

// Accepts booleans and the words true, yes, false and no in any case. Anything else, such as 1 or
// "maybe", moves on to the next key. An empty result means not stated, which is distinct from no.
std::optional<bool> flagField(const Json& object, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const auto it = object.find(key);
    if (it == object.end()) continue;
    if (it->is_boolean()) return it->get<bool>();
    if (!it->is_string()) continue;
    const QString word = QString::fromStdString(it->get<std::string>()).trimmed().toLower();
    if (word == u"true" || word == u"yes") return true;
    if (word == u"false" || word == u"no") return false;
  }
  return std::nullopt;
}

// Shared by recordOf and the completeness check, so a spelling accepted by one is accepted by the
// other.
constexpr std::initializer_list<const char*> kRedFlagKeys{"redFlags", "red_flags"};
constexpr std::initializer_list<const char*> kRecommendationKeys{"recommendations", "nextSteps", "next_steps"};

AiConsultData recordOf(const Json& o) {
  AiConsultData d;
  d.findings = textField(o, {"findings"});
  d.diagnosis = textField(o, {"diagnosis", "likelyCause", "likely_cause"});
  d.confidence = textField(o, {"confidence"});
  d.differential = listField(o, {"differential", "differentialDiagnosis"});
  d.redFlags = listField(o, kRedFlagKeys);
  d.recommendations = listField(o, kRecommendationKeys);
  d.biopsyRecommended = flagField(o, {"biopsyRecommended", "biopsy_recommended"});
  d.refer = flagField(o, {"refer", "referral", "referralRecommended"});
  d.limitations = textField(o, {"limitations"});
  return d;
}

bool present(const std::optional<QString>& text) { return text && !text->isEmpty(); }

// "uncertain", an unknown word and a missing value all rank lowest.
int confidenceRank(const std::optional<QString>& value) {
  if (!value) return 0;
  const QString v = value->trimmed().toLower();
  if (v == u"likely") return 2;
  if (v == u"possible") return 1;
  return 0;
}

// Splits on everything but letters and digits of any script, so the Persian half-space also
// separates words. "Pulpitis, tooth 16" gives pulpitis, tooth and 16; one-character pieces are
// dropped and repeats count once.
QSet<QString> wordsOf(const QString& text) {
  static const QRegularExpression separators(QStringLiteral("[^\\p{L}\\p{N}]+"),
                                             QRegularExpression::UseUnicodePropertiesOption);
  QSet<QString> words;
  for (const QString& w : text.toLower().split(separators, Qt::SkipEmptyParts))
    if (w.size() >= 2) words.insert(w);
  return words;
}

// Keeps the first list's order and items, then adds the extras that match nothing so far. Since
// each extra is compared with the growing result, duplicates within the second list collapse too.
QStringList unite(const QStringList& first, const QStringList& extra) {
  QStringList out = first;
  for (const QString& raw : extra) {
    const QString item = raw.trimmed();
    if (item.isEmpty()) continue;
    qsizetype match = -1;
    for (qsizetype i = 0; i < out.size() && match < 0; ++i)
      if (sameClinicalEntity(out[i], item)) match = i;
    if (match < 0) {
      out.append(item);
    } else {
      // A later pass that marks the same entity as potentially malignant keeps the mark.
      const auto marked = [](const QString& s) { return s.toLower().contains(u"potentially malignant"); };
      // Replacing in place keeps the rank. "Leukoplakia" followed by "Leukoplakia (potentially
      // malignant)" ends as one entry with the mark, because the shorter entry's single word is
      // shared.
      if (marked(item) && !marked(out[match])) out[match] = item;
    }
  }
  return out;
}

// A yes from either side wins. Otherwise a stated no beats silence, so the result is empty only
// when both are.
std::optional<bool> eitherYes(const std::optional<bool>& a, const std::optional<bool>& b) {
  if (a == true || b == true) return true;
  return a ? a : b;
}

QString instruction(const QStringList& lines) { return lines.join(u'\n'); }

}  // namespace

// Confidence and the two flags do not count: an answer with only "confidence" and "refer" has no
// content, and both parsers reject it.
bool AiConsultData::hasAny() const {
  return present(findings) || present(diagnosis) || !differential.isEmpty() || !redFlags.isEmpty() ||
         !recommendations.isEmpty() || present(limitations);
}

std::optional<AiConsultData> tryParseAiConsultJson(const QString& text) {
  const std::optional<ModelAnswerObject> read = modelAnswerObject(text);
  if (!read) return std::nullopt;
  AiConsultData data = recordOf(read->object);
  if (!data.hasAny()) return std::nullopt;
  return data;
}

std::optional<AiConsultData> tryParseCompleteAiConsult(const QString& text) {
  const std::optional<ModelAnswerObject> read = modelAnswerObject(text);
  if (!read || !read->closedInText) return std::nullopt;
  // Checked on the JSON itself because recordOf turns a missing list and an empty one into the
  // same empty list. An answer that never addressed red flags would otherwise read as having none;
  // [] is enough to pass.
  if (!arrayField(read->object, kRedFlagKeys) || !arrayField(read->object, kRecommendationKeys)) return std::nullopt;
  AiConsultData data = recordOf(read->object);
  if (!data.hasAny()) return std::nullopt;
  return data;
}

// Absent texts and flags are omitted, but lists are written even when empty, so the arrays
// required by tryParseCompleteAiConsult are present when the text is read back.
QString encodeAiConsult(const AiConsultData& d) {
  Json o = Json::object();
  const auto text = [&o](const char* key, const std::optional<QString>& value) {
    if (value) o[key] = value->toStdString();
  };
  const auto list = [&o](const char* key, const QStringList& items) {
    Json array = Json::array();
    for (const QString& item : items) array.push_back(item.toStdString());
    o[key] = std::move(array);
  };
  text("findings", d.findings);
  text("diagnosis", d.diagnosis);
  text("confidence", d.confidence);
  list("differential", d.differential);
  list("redFlags", d.redFlags);
  list("recommendations", d.recommendations);
  if (d.biopsyRecommended) o["biopsyRecommended"] = *d.biopsyRecommended;
  if (d.refer) o["refer"] = *d.refer;
  text("limitations", d.limitations);
  return toJsonText(o);
}

// Not symmetric: where only one value can stay, the first opinion's is taken and the second fills
// gaps.
AiConsultData mergeConsultConsensus(const AiConsultData& first, const AiConsultData& second) {
  // False as well when either diagnosis is missing, so one unconfirmed opinion ends as
  // "uncertain".
  const bool same = sameClinicalEntity(first.diagnosis, second.diagnosis);
  AiConsultData m;
  m.diagnosis = first.diagnosis ? first.diagnosis : second.diagnosis;
  // Agreement takes the more cautious confidence: likely (2) with possible (1) gives possible, and
  // a tie keeps the first wording.
  if (same)
    m.confidence =
        confidenceRank(second.confidence) < confidenceRank(first.confidence) ? second.confidence : first.confidence;
  else m.confidence = QStringLiteral("uncertain");
  m.differential = unite(first.differential, second.differential);
  // A disagreement keeps the second opinion as an alternative.
  if (!same && present(second.diagnosis)) m.differential = unite(m.differential, {*second.diagnosis});
  m.findings = first.findings ? first.findings : second.findings;
  m.limitations = first.limitations ? first.limitations : second.limitations;
  m.redFlags = unite(first.redFlags, second.redFlags);
  m.recommendations = unite(first.recommendations, second.recommendations);
  // A biopsy or referral asked for by one opinion survives the other's no.
  m.biopsyRecommended = eitherYes(first.biopsyRecommended, second.biopsyRecommended);
  m.refer = eitherYes(first.refer, second.refer);
  return m;
}

bool sameClinicalEntity(const std::optional<QString>& a, const std::optional<QString>& b) {
  if (!a || !b) return false;
  // Comes before the word comparison so that equal names match even when they yield no words, such
  // as a single letter.
  if (a->trimmed().toLower() == b->trimmed().toLower()) return true;
  const QSet<QString> wa = wordsOf(*a);
  const QSet<QString> wb = wordsOf(*b);
  // Also keeps the division below from having a zero divisor.
  if (wa.isEmpty() || wb.isEmpty()) return false;
  const QSet<QString>& smaller = wa.size() <= wb.size() ? wa : wb;
  const QSet<QString>& larger = wa.size() <= wb.size() ? wb : wa;
  qsizetype shared = 0;
  for (const QString& w : smaller)
    if (larger.contains(w)) ++shared;
  // The share is taken of the smaller set, so extra detail on one side does not count against a
  // match. "Oral lichen planus" and "lichen planus" share 2 of 2 and match; "periapical abscess"
  // and "periapical granuloma" share 1 of 2, which is 0.5, and do not.
  return double(shared) / double(smaller.size()) >= 0.6;
}

namespace {

// The confidence value has to stay in English because confidenceRank compares English words; a
// translated one would rank lowest.
const QString kAnswerShapeFa = QStringLiteral(
    "فقط با یک شیء JSON با فیلدهای زیر و بدون هیچ متن دیگری پاسخ دهید؛ نام فیلدها و مقدار «confidence» به "
    "انگلیسی بماند و همهٔ مقادیر متنی دیگر به فارسی باشد.");
const QString kJsonOnly =
    QStringLiteral("Respond ONLY with a single JSON object (no prose, no markdown fences) with these fields:");
// Speaks of chart lines "above", so the prompt builders must place the facts before the
// instructions.
const QString kBackgroundOnly = QStringLiteral(
    "Any chart lines given above (existing work, charted findings, planned treatment) are BACKGROUND ONLY — they "
    "are never a list of things to find. Report a feature only if it is present in the image or history itself.");
// These are the words confidenceRank and the merge work with; a new level needs a rank there as
// well.
const QString kConfidence =
    QStringLiteral(R"x("confidence": string — exactly one of "likely", "possible", "uncertain".)x");
const QString kRecommendations = QStringLiteral(R"x("recommendations": array of strings — specific next steps.)x");
const QString kBiopsy =
    QStringLiteral(R"x("biopsyRecommended": boolean — true when a biopsy is among the recommendations.)x");
const QString kLimitations = QStringLiteral(R"x("limitations": string — what limits this assessment.)x");

}  // namespace

// The phrase "(potentially malignant)" requested for the differential is the one unite searches
// for when merging, so the wording must match. Asking for [] when there are no red flags lets the
// completeness check tell none from not answered.
QString pathologyInstructionFa() {
  return instruction({
      QStringLiteral(
          "شما مشاور آسیب‌شناسی دهان و دندان هستید و تصاویر پیوست را همراه با اطلاعات بالینی "
          "ارزیابی می‌کنید."),
      kAnswerShapeFa,
      kJsonOnly,
      kBackgroundOnly,
      QStringLiteral(
          R"x("findings": string — fill this first; every other field follows from it. Only what is visible in this image (site, number of lesions, size, shape, colour, surface, border). State the count explicitly (an ulcer is a single break of the epithelium; vesicles are several fluid-filled blisters). Never name vesicles, blisters, induration or a crust you did not see; write "not assessable" for what the image does not resolve instead of inferring it from the history.)x"),
      QStringLiteral(R"x("diagnosis": string — one line: the single most likely diagnosis.)x"),
      kConfidence,
      QStringLiteral(
          R"x("differential": array of strings — ranked alternatives; append "(potentially malignant)" to every entry that is.)x"),
      QStringLiteral(R"x("redFlags": array of strings — features suggesting malignancy or urgency; [] when none.)x"),
      kRecommendations,
      kBiopsy,
      QStringLiteral(R"x("refer": boolean — true when timely specialist referral is warranted.)x"),
      kLimitations,
      QStringLiteral(
          "برای هر ضایعه‌ای که به بدخیمی مشکوک، سفت، بدون بهبود یا پایدار است، نمونه‌برداری و "
          "ارجاع به‌موقع به متخصص را صریحاً در «recommendations» بنویسید؛ برای ضایعهٔ آشکارا "
          "خوش‌خیم یا واکنشی، بیمار را مطمئن کنید و از درمان بیش از اندازه بپرهیزید."),
  });
}

// Asks for the same fields as the pathology instruction, so one parser and one merge serve both
// consults; only the role, the field guidance and the closing rule differ.
QString etiologyInstructionFa() {
  return instruction({
      QStringLiteral(
          "شما پزشک باتجربهٔ طب دهان هستید و از روی اطلاعات (و تصاویر، اگر باشد) ارزیابی متمرکزی "
          "از علت می‌دهید و گسترده فکر می‌کنید: علت‌های دندانی (پالپی، اطراف ریشه، پریودنتال، "
          "ترک دندان) و در جای خود علت‌های غیردندانی یا سیستمیک (درد ارجاعی از جمله قلبی، "
          "نورالژی‌ها مانند تری‌ژمینال، سینوس یا فک، اختلال گیجگاهی‌فکی، غدد بزاقی، مخاطی و "
          "نوروپاتیک)."),
      kAnswerShapeFa,
      kJsonOnly,
      kBackgroundOnly,
      QStringLiteral(
          R"x("findings": string — fill this first; every other field follows from it. What in the history or images drives the reasoning.)x"),
      QStringLiteral(R"x("diagnosis": string — one line: the single best explanation of the cause.)x"),
      kConfidence,
      QStringLiteral(R"x("differential": array of strings — ranked alternatives, each with a one-line rationale.)x"),
      QStringLiteral(
          R"x("redFlags": array of strings — anything needing urgent care or a medical referral; [] when none.)x"),
      kRecommendations,
      kBiopsy,
      QStringLiteral(R"x("refer": boolean — true when the cause is likely non-dental or needs a specialist.)x"),
      kLimitations,
      QStringLiteral(
          "هرگز برای دندان‌های سالم و زنده درمان برگشت‌ناپذیر پیشنهاد نکنید."),
  });
}

}  // namespace qiv
