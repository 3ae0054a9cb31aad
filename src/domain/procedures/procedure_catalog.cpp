/*
 * Builds the immutable catalog from the clinic's settings text and rewrites that text when fees or
 * own procedures change. Reading runs from fromSettingsJson through tolerant per-value helpers to
 * make, which indexes the codes; look-ups then read one shared Data. The rewrites never touch a
 * catalog: they parse the text, replace a single key and return new text, which counts only once a
 * catalog is built from it. The free functions at the end choose the picker's frequent row from a
 * list and usage counts.
 */
#include "domain/procedures/procedure_catalog.h"

#include "core/utils/json.h"
#include "core/utils/search_text.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace qiv {
namespace {

const char kFees[] = "fees";
const char kCustom[] = "custom";

// A value in text form: a text as it is, nothing as empty, anything else as
// its JSON spelling (a code typed as 1234 still names procedure "1234").
QString catalogTextOf(const Json* value) {
  if (!value || value->is_null()) return {};
  if (value->is_string()) return QString::fromStdString(value->get<std::string>());
  return toJsonText(*value);
}

// The result points into `object`, so it holds only while that object lives and is not changed. A
// key present with a JSON null gives a non-null pointer; callers check the value's kind
// themselves.
const Json* catalogMember(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// A fee as stored: a number, or a text that reads as one.
std::optional<Money> feeOf(const Json& value) {
  double fee = 0;
  if (value.is_number()) {
    fee = value.get<double>();
  } else if (value.is_string()) {
    bool ok = false;
    fee = QString::fromStdString(value.get<std::string>()).toDouble(&ok);
    if (!ok) return std::nullopt;
  } else {
    return std::nullopt;
  }
  return Money::tryFromReal(fee);
}

// Unlike a fee, a length given as text is not read: "45" gives 30, while the number 44.5 gives 45.
int minutesOf(const Json* value) {
  if (!value || !value->is_number()) return 30;
  const double m = value->get<double>();
  if (!std::isfinite(m)) return 30;
  // std::round takes halves away from zero; the clamp keeps the cast defined.
  return int(std::clamp(std::round(m), double(INT_MIN), double(INT_MAX)));
}

std::optional<DentalProcedure> customOf(const Json& entry) {
  if (!entry.is_object()) return std::nullopt;
  const QString code = catalogTextOf(catalogMember(entry, "code"));
  const QString name = catalogTextOf(catalogMember(entry, "name"));
  // Code and name are both required; an entry lacking either is dropped whole, while a missing
  // `tooth` or `minutes` falls back to a default.
  if (code.isEmpty() || name.isEmpty()) return std::nullopt;
  const Json* tooth = catalogMember(entry, "tooth");
  // The single settings name fills both language fields. Only a JSON true makes the procedure
  // tooth-specific; 1 or "true" do not.
  return DentalProcedure{code,
                         ProcedureCategory::adjunct,
                         name,
                         name,
                         tooth && tooth->is_boolean() && tooth->get<bool>(),
                         minutesOf(catalogMember(entry, "minutes")),
                         true};
}

// A fee as the settings text keeps it: 1500 rather than 1500.0.
Json wireNumber(Money fee) {
  const qint64 units = fee.units();
  // An amount with no fraction and below 1e15 wholes is written as a JSON integer; anything else
  // goes out as a floating-point number.
  if (units % Money::kUnitsPerWhole == 0 && std::abs(units / Money::kUnitsPerWhole) < qint64(1e15))
    return Json(units / Money::kUnitsPerWhole);
  return Json(fee.toReal());
}

bool sameJson(const Json& a, const Json& b) {
  if (a.is_object() && b.is_object()) {
    // With equal sizes, finding each key of `a` in `b` is enough; no second pass from `b` is
    // needed.
    if (a.size() != b.size()) return false;
    for (auto it = a.begin(); it != a.end(); ++it) {
      const auto other = b.find(it.key());
      if (other == b.end() || !sameJson(it.value(), *other)) return false;
    }
    return true;
  }
  if (a.is_array() && b.is_array()) {
    if (a.size() != b.size()) return false;
    // Arrays compare position by position, so reordered custom procedures count as a change.
    for (size_t i = 0; i < a.size(); ++i)
      if (!sameJson(a[i], b[i])) return false;
    return true;
  }
  return a == b;  // numbers by value, whatever their kind
}

}  // namespace

ProcedureCatalog::ProcedureCatalog() : ProcedureCatalog(builtIn()) {}

// Built on first use and then shared. It must go through make: the default constructor copies this
// catalog, so calling that here would recurse.
const ProcedureCatalog& ProcedureCatalog::builtIn() {
  static const ProcedureCatalog catalog = make({}, {});
  return catalog;
}

ProcedureCatalog ProcedureCatalog::make(QList<DentalProcedure> custom, QMap<QString, Money> fees) {
  auto d = std::make_shared<Data>();
  d->procedures = builtInProcedures();
  d->procedures.append(custom);
  d->fees = std::move(fees);
  // Inserting an existing key replaces its position, so the last procedure of a code wins. With 64
  // built-ins at 0 to 63, a first own procedure reusing "D2391" moves that code to 64.
  for (qsizetype i = 0; i < d->procedures.size(); ++i) d->index.insert(d->procedures[i].code, i);
  return ProcedureCatalog(std::move(d));
}

ProcedureCatalog ProcedureCatalog::fromSettingsJson(const QString& json) {
  const std::optional<Json> parsed = tryParseJson(json);
  if (!parsed || !parsed->is_object()) return builtIn();
  QMap<QString, Money> fees;
  QList<DentalProcedure> custom;
  if (const Json* f = catalogMember(*parsed, kFees); f && f->is_object()) {
    for (auto it = f->begin(); it != f->end(); ++it) {
      const std::optional<Money> fee = feeOf(it.value());
      // Zero, negative and unreadable fees are left out, which lets feeFor answer none instead of
      // 0. The code need not belong to a known procedure.
      if (fee && *fee > Money()) fees.insert(QString::fromStdString(it.key()), *fee);
    }
  }
  if (const Json* list = catalogMember(*parsed, kCustom); list && list->is_array()) {
    for (const Json& entry : *list)
      if (auto procedure = customOf(entry)) custom.append(*procedure);
  }
  return make(std::move(custom), std::move(fees));
}

std::optional<DentalProcedure> ProcedureCatalog::byCode(const QString& code) const {
  const auto it = d_->index.constFind(code);
  if (it == d_->index.constEnd()) return std::nullopt;
  // Positions cannot go stale, because Data is const once make has handed it over.
  return d_->procedures.at(*it);
}

std::optional<Money> ProcedureCatalog::feeFor(const QString& code) const {
  const auto it = d_->fees.constFind(code);
  if (it == d_->fees.constEnd()) return std::nullopt;
  return *it;
}

QString ProcedureCatalog::displayName(const QString& code, bool fa, const QString& stored) const {
  // The catalog's current name wins over `stored`, so a renamed own procedure shows its new name.
  if (const auto it = d_->index.constFind(code); it != d_->index.constEnd()) return d_->procedures.at(*it).name(fa);
  return stored.isEmpty() ? code : stored;
}

int ProcedureCatalog::minutesFor(const QString& code) const {
  const auto it = d_->index.constFind(code);
  return it == d_->index.constEnd() ? 30 : d_->procedures.at(*it).minutes;
}

QList<DentalProcedure> ProcedureCatalog::search(const QString& query, std::optional<ProcedureCategory> category) const {
  const QString folded = normalizeSearchText(query);
  QList<DentalProcedure> out;
  // Walks the list, not the index, so a built-in and an own procedure sharing a code can both be
  // found.
  for (const DentalProcedure& p : d_->procedures) {
    if (category && p.category != *category) continue;
    if (folded.isEmpty() || normalizeSearchText(p.nameEn).contains(folded) ||
        normalizeSearchText(p.nameFa).contains(folded) || normalizeSearchText(p.code).contains(folded))
      out.append(p);
  }
  return out;
}

QString ProcedureCatalog::withFee(const QString& json, const QString& code, std::optional<Money> fee) {
  Json root = jsonObjectOrEmpty(json);
  const Json* current = catalogMember(root, kFees);
  // Works on a copy, since `current` points into `root`. A `fees` value that is not an object is
  // replaced by a new one when a fee is set.
  Json fees = current && current->is_object() ? *current : Json::object();
  const std::string key = code.toStdString();
  if (fee && *fee > Money()) {
    fees[key] = wireNumber(*fee);
  } else {
    // Nothing to remove: returning here avoids adding an empty `fees` key to a text that had none.
    if (!fees.contains(key)) return toJsonText(root);
    fees.erase(key);
  }
  root[kFees] = std::move(fees);
  return toJsonText(root);
}

QString ProcedureCatalog::withCustom(const QString& json, const DentalProcedure& procedure) {
  Json root = jsonObjectOrEmpty(json);
  const Json* current = catalogMember(root, kCustom);
  Json list = current && current->is_array() ? *current : Json::array();
  // Just these four keys are written; the English name serves as the one name, and category and
  // Persian name are not kept.
  const Json fresh = {{"code", procedure.code},
                      {"name", procedure.nameEn},
                      {"tooth", procedure.toothSpecific},
                      {"minutes", procedure.minutes}};
  bool matched = false;
  for (Json& entry : list) {
    // Comparing in text form lets an entry whose code was stored as the number 1234 match "1234";
    // the update then stores that code as text.
    if (!entry.is_object() || catalogTextOf(catalogMember(entry, "code")) != procedure.code) continue;
    // Merged key by key, so extra keys in the entry survive the update.
    for (auto it = fresh.begin(); it != fresh.end(); ++it) entry[it.key()] = it.value();
    matched = true;
    break;
  }
  if (!matched) list.push_back(fresh);
  root[kCustom] = std::move(list);
  return toJsonText(root);
}

QString ProcedureCatalog::withoutCustom(const QString& json, const QString& code) {
  Json root = jsonObjectOrEmpty(json);
  const Json* current = catalogMember(root, kCustom);
  if (!current || !current->is_array()) return toJsonText(root);
  Json kept = Json::array();
  // Entries that are not objects have no code to match and are kept as they are.
  for (const Json& entry : *current)
    if (!entry.is_object() || catalogTextOf(catalogMember(entry, "code")) != code) kept.push_back(entry);
  root[kCustom] = std::move(kept);
  return toJsonText(root);
}

bool ProcedureCatalog::sameSettingsJson(const QString& a, const QString& b) {
  return sameJson(jsonObjectOrEmpty(a), jsonObjectOrEmpty(b));
}

QList<DentalProcedure> rankFrequent(const QList<DentalProcedure>& procedures, const QHash<QString, int>& usageCounts,
                                    const QSet<ProcedureCategory>& categories) {
  constexpr qsizetype kLimit = 8;
  QList<DentalProcedure> used;
  // A code missing from the counts reads as 0 and is left out here, though the top-up below may
  // still add it.
  for (const DentalProcedure& p : procedures)
    if (usageCounts.value(p.code) > 0) used.append(p);
  std::stable_sort(used.begin(), used.end(), [&](const DentalProcedure& a, const DentalProcedure& b) {
    return usageCounts.value(a.code) > usageCounts.value(b.code);
  });
  if (used.size() > kLimit) used.resize(kLimit);
  if (used.size() == kLimit || categories.isEmpty()) return used;
  // Tracks the codes already shown so that the top-up repeats none. With 3 used procedures it adds
  // up to 5 from the preferred categories.
  QSet<QString> kept;
  for (const DentalProcedure& p : used) kept.insert(p.code);
  for (const DentalProcedure& p : procedures) {
    if (used.size() == kLimit) break;
    if (!categories.contains(p.category) || kept.contains(p.code)) continue;
    used.append(p);
    kept.insert(p.code);
  }
  return used;
}

QSet<ProcedureCategory> procedureCategoriesByName(const QStringList& names) {
  QSet<ProcedureCategory> out;
  // Going through the known categories means unknown names are ignored; no match gives an empty
  // set, which makes rankFrequent skip its top-up.
  for (const ProcedureCategory c : procedureCategories())
    if (names.contains(code(c))) out.insert(c);
  return out;
}

}  // namespace qiv
