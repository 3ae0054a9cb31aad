/*
 * Turns the raw JSON texts of the rulebook into one catalog and answers lookups on it in either
 * language. Parsing decodes and checks the core files first, since everything else reads from
 * them; a fault there throws, while the two page books are parsed last. The safety questions, base
 * form and profiles stay as JSON and are walked again on each query, so a value of the wrong kind
 * inside them can surface as JsonShapeError long after loading. Texts, trap rules and answer traps
 * are pulled into typed members once, during the load.
 */
#include "domain/interview/interview_catalog.h"

#include "domain/forms/intake_constants.h"

#include <algorithm>

namespace qiv {
namespace {

// Absent and null both read as the word "null", so an entry without an id is stored under the key
// "null" rather than rejected. Other non-strings keep their JSON spelling: the number 3 becomes
// "3".
QString textForm(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) return QStringLiteral("null");
  if (found->is_string()) return QString::fromStdString(found->get<std::string>());
  return QString::fromStdString(found->dump());
}

QString jsonKeyText(const Json& v) {
  if (v.is_string()) return QString::fromStdString(v.get<std::string>());
  return QString::fromStdString(v.dump());
}

SignedText signedTextOf(const Json& entry) {
  return {textForm(entry, "id"), textForm(entry, "fa"), textForm(entry, "en")};
}

// The id inside the file must equal the key it was supplied under, so two files handed over in
// each other's place fail here instead of being read as the wrong book.
Json decodeCoreFile(const std::map<QString, QString>& rawFiles, const char* id) {
  const QString name = QString::fromLatin1(id) + QStringLiteral(".json");
  const auto raw = rawFiles.find(QString::fromLatin1(id));
  if (raw == rawFiles.end())
    throw InterviewCatalogError(QStringLiteral("interview catalog: %1 missing").arg(name).toStdString());
  // With exceptions switched off, bad JSON comes back as a discarded value, which the next check
  // turns into an error naming the file.
  const Json decoded = Json::parse(raw->second.toStdString(), nullptr, false);
  if (decoded.is_discarded())
    throw InterviewCatalogError(QStringLiteral("interview catalog: %1 is not JSON").arg(name).toStdString());
  if (!decoded.is_object() || jsonString(decoded, "id") != QLatin1String(id))
    throw InterviewCatalogError(QStringLiteral("interview catalog: %1 malformed").arg(name).toStdString());
  return decoded;
}

// A present, non-null value that must be an object; absent reads as empty.
Json objectAt(const Json& object, const char* key) {
  // Only the value under the key is held to be an object; an `object` that is itself of another
  // kind reads as empty.
  const auto found = object.is_object() ? object.find(key) : object.end();
  if (found == object.end() || found->is_null()) return Json::object();
  if (!found->is_object()) throw JsonShapeError();
  return *found;
}

// The "urgent" markings of the safety questions and of their follow-ups, in
// catalog order; a marking names its answer and the trap rule it hits.
void collectAnswerTraps(const Json& question, std::vector<AnswerTrap>& out) {
  // Recursive: a question's own marking is added before those of its follow-ups, at any depth.
  // Follow-up entries without a "question" are skipped, but a "question" that is not an object
  // throws.
  if (!question.is_object()) throw JsonShapeError();
  const Json urgent = objectAt(question, "urgent");
  if (!urgent.empty()) {
    // A marking without "when" fires on "yes"; one without a rule throws, since it would have
    // nothing to hit.
    const QString when = shapeText(urgent, "when").value_or(QStringLiteral("yes"));
    const std::optional<QString> rule = shapeText(urgent, "rule");
    if (!rule) throw JsonShapeError();
    out.push_back({textForm(question, "id"), when, *rule});
  }
  if (const Json* followUps = shapeArray(question, "follow_ups"))
    for (const Json& f : *followUps)
      if (f.is_object() && f.contains("question")) collectAnswerTraps(f["question"], out);
}

}  // namespace

// The size test matters: {"fa": "x", "en": "y"} collapses to "y" in English, while an object
// holding a third key beside them stays an object and is walked member by member.
Json localizeCatalogJson(const Json& value, bool fa) {
  if (value.is_object()) {
    if (value.size() == 2 && value.contains("fa") && value.contains("en"))
      return jsonTextForm(&value[fa ? "fa" : "en"]).toStdString();
    Json out = Json::object();
    for (const auto& [key, v] : value.items()) out[key] = localizeCatalogJson(v, fa);
    return out;
  }
  if (value.is_array()) {
    Json out = Json::array();
    for (const Json& v : value) out.push_back(localizeCatalogJson(v, fa));
    return out;
  }
  return value;
}

std::optional<PageBook> PageBook::tryParse(const std::optional<QString>& raw) {
  if (!raw) return std::nullopt;
  const auto decoded = tryParseJson(*raw);
  if (!decoded || !decoded->is_object() || jsonString(*decoded, "id") != u"since_last") return std::nullopt;
  try {
    PageBook book;
    book.info = CatalogFileInfo::fromJson(*decoded);
    if (const Json* texts = shapeArray(*decoded, "texts"))
      for (const Json& entry : *texts)
        if (entry.is_object()) {
          SignedText t = signedTextOf(entry);
          // The id is read as the key before the assignment moves the entry's strings out, so
          // using `t` on both sides is sound.
          book.texts[t.id] = std::move(t);
        }
    return book;
  } catch (const std::exception&) {
    return std::nullopt;  // a broken book never fails the catalog
  }
}

QString PageBook::text(const QString& id, bool fa) const {
  const auto found = texts.find(id);
  if (found == texts.end()) return {};
  return fa ? found->second.fa : found->second.en;
}

InterviewCatalog InterviewCatalog::parse(const std::map<QString, QString>& rawFiles,
                                         const std::optional<QString>& nextChecksRaw,
                                         const std::optional<QString>& sinceLastRaw) {
  InterviewCatalog c;
  // These four are decoded ahead of the loop because their contents are needed below; the loop
  // reuses them and decodes only the remaining core files.
  c.baseForm = decodeCoreFile(rawFiles, "base_form");
  c.safetyCore = decodeCoreFile(rawFiles, "safety_core");
  const Json traps = decodeCoreFile(rawFiles, "traps");
  const Json texts = decodeCoreFile(rawFiles, "texts");
  try {
    for (const char* id : kCoreFiles) {
      const QString name = QString::fromLatin1(id);
      const Json head = name == u"base_form"     ? c.baseForm
                        : name == u"safety_core" ? c.safetyCore
                        : name == u"traps"       ? traps
                        : name == u"texts"       ? texts
                                                 : decodeCoreFile(rawFiles, id);
      if (name == u"profiles") c.profiles = head;
      // Pushed in the order of kCoreFiles, which versionTag relies on: another order would give a
      // different tag for the same files.
      c.files.push_back(CatalogFileInfo::fromJson(head));
    }
    c.trapRules = UrgencyTraps::trapRulesOf(traps);
    c.negation = TrapNegation::fromJson(traps.value("negation", Json()));
    if (const Json* questions = shapeArray(c.safetyCore, "questions"))
      for (const Json& q : *questions) collectAnswerTraps(q, c.answerTraps);
    if (const Json* skip = shapeArray(traps, "skipAttrs"))
      for (const Json& attr : *skip) c.skipAttrs.insert(jsonKeyText(attr));
    if (const Json* entries = shapeArray(texts, "texts"))
      for (const Json& entry : *entries) {
        if (!entry.is_object()) throw JsonShapeError();
        SignedText t = signedTextOf(entry);
        c.texts[t.id] = std::move(t);  // a later entry of an id replaces an earlier one
      }
  } catch (const JsonShapeError&) {
    // Shape errors from the helpers are translated here, so a caller meets the same error type as
    // for a missing or malformed file.
    throw InterviewCatalogError("interview catalog: a value of the wrong kind");
  }
  c.sinceLast = PageBook::tryParse(sinceLastRaw);
  c.nextChecks = NextChecksBook::tryParse(nextChecksRaw);
  return c;
}

QString InterviewCatalog::text(const QString& id, bool fa) const {
  const auto found = texts.find(id);
  if (found == texts.end()) return {};
  return fa ? found->second.fa : found->second.en;
}

// The presence of the variant decides, not its content: a ".phone" entry with an empty text still
// wins over the plain one.
QString InterviewCatalog::phoneText(const QString& id, bool fa) const {
  const QString phone = id + QStringLiteral(".phone");
  return texts.count(phone) ? text(phone, fa) : text(id, fa);
}

// True for an empty `files`, as all_of is on an empty range; parse either fills in all the core
// files or throws.
bool InterviewCatalog::allSigned() const {
  return std::all_of(files.begin(), files.end(),
                     [](const CatalogFileInfo& f) { return f.status == CatalogStatus::signedOff; });
}

bool InterviewCatalog::usable() const {
  return std::all_of(files.begin(), files.end(), [](const CatalogFileInfo& f) { return f.usable(); });
}

QString InterviewCatalog::versionTag() const {
  QStringList tags;
  for (const CatalogFileInfo& f : files) tags << f.tag();
  return tags.join(u',');
}

std::optional<NextChecksBook> InterviewCatalog::nextChecksFor() const {
  if (nextChecks && nextChecks->file.usable()) return nextChecks;
  return std::nullopt;
}

// A code listed in the table wins outright and the category is then not consulted, even when the
// code's entry is null. Procedures naming anesthesia and invasive, then invasive again, give
// every, anesthesia, invasive: first mention sets the order and repeats are dropped.
std::vector<ProcedureClass> InterviewCatalog::classesFor(const std::vector<PlannedProcedure>& procedures) const {
  const Json table = objectAt(safetyCore, "procedureClasses");
  // Kept as locals because `names` below points into them.
  const Json byCode = objectAt(table, "byCode");
  const Json byCategory = objectAt(table, "byCategory");
  std::vector<ProcedureClass> out{ProcedureClass::every};
  for (const PlannedProcedure& p : procedures) {
    const std::string code = p.code.toStdString();
    const Json* names = nullptr;
    if (byCode.contains(code)) names = &byCode[code];
    else if (p.category && byCategory.contains(p.category->toStdString()))
      names = &byCategory[p.category->toStdString()];
    if (!names || names->is_null()) continue;
    if (!names->is_array()) throw JsonShapeError();
    // Names that match no known class are passed over, not treated as errors.
    for (const Json& name : *names)
      if (const auto cls = tryFromCode<ProcedureClass>(jsonKeyText(name));
          cls && std::find(out.begin(), out.end(), *cls) == out.end())
        out.push_back(*cls);
  }
  return out;
}

std::vector<Json> InterviewCatalog::optionSet(const QString& name, bool fa) const {
  std::vector<Json> out;
  if (name == u"intake_conditions") {
    for (const MedicalCondition& m : IntakeConstants::conditions())
      out.push_back(Json{{"id", m.code.toStdString()}, {"label", (fa ? m.labelFa : m.labelEn).toStdString()}});
    out.push_back(Json{{"id", "none"}, {"label", fa ? "هیچ‌کدام" : "None of these"}, {"exclusive", true}});
    return out;
  }
  // An unknown set name yields an empty list, not an error.
  const Json sets = objectAt(baseForm, "optionSets");
  const auto set = sets.find(name.toStdString());
  if (set == sets.end()) return out;
  // Localized before the shape check, so each option's label is already plain text in the returned
  // objects.
  const Json localized = localizeCatalogJson(*set, fa);
  if (!localized.is_array()) throw JsonShapeError();
  for (const Json& option : localized) {
    if (!option.is_object()) throw JsonShapeError();
    out.push_back(option);
  }
  return out;
}

std::map<QString, QString> InterviewCatalog::profileTitles(bool fa) const {
  std::map<QString, QString> out;
  const Json* list = shapeArray(profiles, "profiles");
  if (!list) return out;
  for (const Json& p : *list) {
    if (!p.is_object()) continue;
    const QString id = textForm(p, "id");
    // The id stands in as title until a non-null text in the wanted language is found; the other
    // language is not tried.
    QString title = id;
    if (const auto t = p.find("title"); t != p.end() && !t->is_null()) {
      if (!t->is_object()) throw JsonShapeError();
      if (const auto lang = t->find(fa ? "fa" : "en"); lang != t->end() && !lang->is_null())
        title = jsonTextForm(&*lang);
    }
    out[id] = title;
  }
  return out;
}

}  // namespace qiv
