/*
 * Builds the wrap-up catalog from named JSON files and answers lookups in it. parse turns each
 * text into a JSON object and fromJson passes the profiles, care and vocabulary files to their
 * readers; a file of another name counts only towards the version and the signed state. Reading is
 * lenient, with a missing or mistyped text read as empty, but a body that is not an object, or a
 * text list that is not a list, throws WrapupCatalogError. Lookups return pointers into the
 * catalog's own lists, so they hold only while it lives unchanged.
 */
#include "domain/wrapup/wrapup_catalog.h"

#include "domain/interview/catalog_file_info.h"

#include <QStringList>
#include <algorithm>

namespace qiv {
namespace {

QString text(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<QString>() : QString();
}

// Reads one language of a nested pair such as "title": {"fa": ..., "en": ...}.
QString pairText(const Json& object, const char* key, const char* lang) {
  const auto it = object.find(key);
  return it != object.end() && it->is_object() ? text(*it, lang) : QString();
}

// Only the JSON value true counts; the text "true" or the number 1 reads as false.
bool flag(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && *it == Json(true);
}

// The object entries of a list; anything else reads as none.
std::vector<const Json*> objects(const Json& object, const char* key) {
  // The pointers lead into `object`, which must stay alive and unchanged while they are used.
  std::vector<const Json*> out;
  const auto it = object.find(key);
  if (it == object.end() || !it->is_array()) return out;
  for (const Json& entry : *it)
    if (entry.is_object()) out.push_back(&entry);
  return out;
}

// An absent key is an empty list, but a key holding anything other than a list, null included,
// throws. Entries that are not strings are kept as their JSON text, so 12 becomes "12".
QList<QString> texts(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end()) return {};
  if (!it->is_array()) throw WrapupCatalogError(std::string("wrap-up catalog: \"") + key + "\" is not a list");
  QList<QString> out;
  for (const Json& entry : *it) out.append(entry.is_string() ? entry.get<QString>() : toJsonText(entry));
  return out;
}

// A later entry with the same id replaces the earlier one in its place: a, b, then a new a leaves
// the new a first and b second.
template <typename T>
void putById(QList<T>& list, T value) {
  auto it = std::find_if(list.begin(), list.end(), [&](const T& e) { return e.id == value.id; });
  if (it == list.end()) list.append(std::move(value));
  else *it = std::move(value);
}

template <typename T>
const T* findById(const QList<T>& list, const QString& id) {
  auto it = std::find_if(list.begin(), list.end(), [&](const T& e) { return e.id == id; });
  return it == list.end() ? nullptr : &*it;
}

WrapupLabel label(const Json& o) { return {text(o, "id"), text(o, "fa"), text(o, "en")}; }

QList<WrapupLabel> labelsById(const Json& file, const char* key) {
  QList<WrapupLabel> out;
  for (const Json* o : objects(file, key)) putById(out, label(*o));
  return out;
}

// A version may be text or a number: "3" and 3 both give 3, and a file without one counts as 0.
QString versionText(const Json& file) {
  const auto it = file.find("version");
  if (it == file.end()) return QStringLiteral("0");
  return it->is_string() ? it->get<QString>() : toJsonText(*it);
}

// Both marks are needed: the status "signed" alone, without a text in signedBy, leaves the file
// unsigned.
bool isSigned(const Json& file) {
  const auto status = file.find("status");
  const auto by = file.find("signedBy");
  return status != file.end() && *status == Json("signed") && by != file.end() && by->is_string();
}

void readProfiles(WrapupCatalog& c, const Json& f) {
  for (const Json* o : objects(f, "profiles")) {
    WrapupProfile p{.id = text(*o, "id"),
                    .titleFa = pairText(*o, "title", "fa"),
                    .titleEn = pairText(*o, "title", "en"),
                    .hintFa = pairText(*o, "hint", "fa"),
                    .hintEn = pairText(*o, "hint", "en"),
                    .quick = texts(*o, "quick")};
    for (const Json* t : objects(*o, "topics")) {
      p.topics.append(
          {text(*t, "id"), text(*t, "fa"), text(*t, "en"), pairText(*t, "opener", "fa"), pairText(*t, "opener", "en")});
    }
    putById(c.profiles, std::move(p));
  }
  for (const Json* o : objects(f, "quickOutcomes")) {
    WrapupQuickDef q;
    // Assigns just the label part (id, fa, en) of the derived type; the other fields are filled in
    // below.
    static_cast<WrapupLabel&>(q) = label(*o);
    q.buildsFa = pairText(*o, "builds", "fa");
    q.buildsEn = pairText(*o, "builds", "en");
    q.detailFa = pairText(*o, "detail", "fa");
    q.detailEn = pairText(*o, "detail", "en");
    putById(c.quickOutcomes, std::move(q));
  }
  for (const Json* o : objects(f, "notDoneReasons")) {
    WrapupReason r;
    static_cast<WrapupLabel&>(r) = label(*o);
    r.narrativeOnly = flag(*o, "narrativeOnly");
    // Reasons and between-sources are appended as they come, so repeated ids stay, unlike profiles
    // and quick outcomes.
    c.notDoneReasons.append(std::move(r));
  }
  for (const Json* o : objects(f, "betweenSources")) c.betweenSources.append(label(*o));
}

void readCare(WrapupCatalog& c, const Json& f) {
  for (const Json* o : objects(f, "groups")) {
    WrapupCareGroup g{.id = text(*o, "id"),
                      .codes = texts(*o, "codes"),
                      .categories = texts(*o, "categories"),
                      .titleFa = pairText(*o, "title", "fa"),
                      .titleEn = pairText(*o, "title", "en"),
                      .consent = flag(*o, "consent"),
                      .result = flag(*o, "result")};
    for (const Json* l : objects(*o, "lines"))
      g.lines.append({text(*l, "id"), text(*l, "kind"), text(*l, "fa"), text(*l, "en")});
    // Groups keep the file's order, which matters because groupFor returns the first match.
    c.careGroups.append(std::move(g));
  }
}

void readVocabulary(WrapupCatalog& c, const Json& f) {
  c.kinds = labelsById(f, "kinds");
  c.attrKeys = labelsById(f, "attrKeys");
  c.sites = labelsById(f, "sites");
  c.tests = labelsById(f, "tests");
  for (const Json* o : objects(f, "diagnoses")) {
    WrapupDiagnosis d;
    static_cast<WrapupLabel&>(d) = label(*o);
    d.chart = text(*o, "chart");
    putById(c.diagnoses, std::move(d));
  }
}

}  // namespace

// An unknown id falls back to the profile "other"; the result is null only when the catalog lacks
// that one as well, so callers must still check.
const WrapupProfile* WrapupCatalog::profile(const QString& id) const {
  if (const auto* p = findById(profiles, id)) return p;
  return findById(profiles, QStringLiteral("other"));
}

const WrapupQuickDef* WrapupCatalog::quickOutcome(const QString& id) const { return findById(quickOutcomes, id); }

const WrapupDiagnosis* WrapupCatalog::diagnosis(const QString& id) const { return findById(diagnoses, id); }

// The care file has to be signed, unless the setting for unreviewed rulebooks lets it be used
// anyway.
bool WrapupCatalog::careUsableInRelease() const {
  return signedFiles.count(QStringLiteral("care")) > 0 || unreviewedRulebook() == UnreviewedRulebook::used;
}

// An exact code beats a category wherever the groups stand: if the first group lists the
// procedure's category and the second its code, the second is returned. That is why the codes of
// all groups are tried before any category. Null means no group matches.
const WrapupCareGroup* WrapupCatalog::groupFor(const QString& code,
                                               const std::optional<ProcedureCategory>& category) const {
  for (const WrapupCareGroup& g : careGroups)
    if (g.codes.contains(code)) return &g;
  if (!category) return nullptr;
  // The qualifier is needed because the parameter `code` hides the function of that name.
  const QString name = qiv::code(*category);
  for (const WrapupCareGroup& g : careGroups)
    if (g.categories.contains(name)) return &g;
  return nullptr;
}

// Sorting by name makes the version independent of the order the files are passed in: profiles at
// 2 and care at 3 give "care3.profiles2" either way.
WrapupCatalog WrapupCatalog::fromJson(const QList<std::pair<QString, Json>>& files) {
  WrapupCatalog c;
  QList<std::pair<QString, Json>> sorted = files;
  std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  QStringList versions;
  for (const auto& [name, file] : sorted) {
    versions.append(name + versionText(file));
    if (isSigned(file)) c.signedFiles.insert(name);
    if (name == u"profiles") readProfiles(c, file);
    else if (name == u"care") readCare(c, file);
    else if (name == u"vocabulary") readVocabulary(c, file);
  }
  c.version = versions.join(u'.');
  // An empty catalog does not count as signed, though it has no unsigned file.
  c.allSigned = !sorted.isEmpty() && qsizetype(c.signedFiles.size()) == sorted.size();
  return c;
}

// One bad file fails the whole catalog, and the error names it; no partly read catalog is
// returned.
WrapupCatalog WrapupCatalog::parse(const QList<std::pair<QString, QString>>& texts) {
  QList<std::pair<QString, Json>> files;
  for (const auto& [name, body] : texts) {
    auto json = tryParseJson(body);
    if (!json || !json->is_object())
      throw WrapupCatalogError("wrap-up catalog: " + name.toStdString() + ".json is not a JSON object");
    files.append({name, std::move(*json)});
  }
  return fromJson(files);
}

// Folds line kinds into three sheet groups: "call" joins "warning_sign", and any kind not named
// here becomes an instruction, so no line is left without a group.
QString careSheetKind(const QString& kind) {
  if (kind == u"call" || kind == u"warning_sign") return QStringLiteral("warning_sign");
  if (kind == u"expectation") return QStringLiteral("expectation");
  return QStringLiteral("instruction");
}

// Goes through careSheetKind, so lines of one group share a heading; the last return is reached by
// the warning signs alone.
QString careLineHeading(const QString& kind, bool fa) {
  const QString group = careSheetKind(kind);
  if (group == u"instruction") return fa ? QStringLiteral("چه کنید") : QStringLiteral("What to do");
  if (group == u"expectation") return fa ? QStringLiteral("چه انتظاری داشته باشید") : QStringLiteral("What to expect");
  return fa ? QStringLiteral("کی با مطب تماس بگیرید") : QStringLiteral("When to call the clinic");
}

}  // namespace qiv
