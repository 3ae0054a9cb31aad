/*
 * Loads the checks book from JSON and serves it: finding a check, wording its question, listing
 * its answers and proposing checks for the work done. tryParse builds the whole book or returns
 * none; the other methods only read it. Checks refer to scales by name, and groups and rx refer to
 * checks by id. suggestedChecks follows those ids, while question and options turn a chosen check
 * into what the patient sees.
 */
#include "domain/interview/next_checks.h"

#include <array>

namespace qiv {
namespace {

// Lets a missing or wrongly typed "label", "ask", "where" or "more" end up as empty text.
QString memberText(const Json& object, const char* key) {
  if (!object.is_object()) return {};
  return jsonString(object, key);
}

// The ids are not compared with the loaded checks here; suggestedChecks passes over those it
// cannot find.
std::vector<QString> checkIdsOf(const Json& list) {
  std::vector<QString> out;
  if (!list.is_array()) return out;
  for (const Json& v : list) out.push_back(jsonTextForm(&v));
  return out;
}

}  // namespace

std::optional<NextChecksBook> NextChecksBook::tryParse(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  const auto decoded = tryParseJson(*text);
  if (!decoded || !decoded->is_object() || jsonString(*decoded, "id") != u"next_checks") return std::nullopt;
  const Json& top = *decoded;
  try {
    NextChecksBook book;
    // Scales must be read before checks, because a check whose scale is not yet in the map is
    // dropped.
    if (const auto scales = top.find("scales"); scales != top.end() && scales->is_object())
      for (const auto& [name, list] : scales->items()) {
        // The entry is created before the list is examined, so a scale with a malformed list still
        // exists, without options, and checks that use it are kept.
        auto& options = book.scales[QString::fromStdString(name)];
        if (!list.is_array()) continue;
        for (const Json& o : list)
          if (o.is_object()) options.push_back({jsonString(o, "id"), jsonString(o, "fa"), jsonString(o, "en")});
      }
    // A missing or null "checks" gives a book without checks, but another non-array value rejects
    // the whole book.
    if (const auto checks = top.find("checks"); checks != top.end() && !checks->is_null()) {
      if (!checks->is_array()) return std::nullopt;
      for (const Json& c : *checks) {
        if (!c.is_object()) continue;
        NextCheck check;
        check.id = jsonString(c, "id");
        check.scale = jsonString(c, "scale");
        if (check.id.isEmpty() || !book.scales.count(check.scale)) continue;
        // Only a JSON true counts; the number 1 or the text "true" leaves the check not about
        // teeth.
        check.tooth = c.value("tooth", Json()) == Json(true);
        const Json label = c.value("label", Json());
        const Json ask = c.value("ask", Json());
        check.labelFa = memberText(label, "fa");
        check.labelEn = memberText(label, "en");
        check.askFa = memberText(ask, "fa");
        check.askEn = memberText(ask, "en");
        check.hint = jsonString(c, "hint");
        book.checks.push_back(std::move(check));
      }
    }
    book.file = CatalogFileInfo::fromJson(top);
    if (const auto groups = top.find("groups"); groups != top.end() && groups->is_object())
      for (const auto& [name, list] : groups->items()) book.groups[QString::fromStdString(name)] = checkIdsOf(list);
    book.rx = checkIdsOf(top.value("rx", Json()));
    const Json where = top.value("where", Json());
    const Json more = top.value("more", Json());
    book.whereFa = memberText(where, "fa");
    book.whereEn = memberText(where, "en");
    book.moreFa = memberText(more, "fa");
    book.moreEn = memberText(more, "en");
    return book;
  } catch (const std::exception&) {
    return std::nullopt;  // a head value of the wrong kind, or the like
  }
}

// With duplicate ids the first one wins. The pointer leads into the checks vector, so it must not
// outlive the book or a change to that vector.
const NextCheck* NextChecksBook::check(const QString& id) const {
  for (const NextCheck& c : checks)
    if (c.id == id) return &c;
  return nullptr;
}

namespace {

QString regionText(bool upper, bool right, bool front, bool fa) {
  if (fa)
    return QStringLiteral("دندان ") + (upper ? QStringLiteral("بالا") : QStringLiteral("پایین")) + u' ' +
           (right ? QStringLiteral("سمت راست") : QStringLiteral("سمت چپ")) + QStringLiteral(" (") +
           (front ? QStringLiteral("جلو") : QStringLiteral("عقب")) + u')';
  return QString(upper ? "upper" : "lower") + u' ' + (right ? "right" : "left") + u' ' + (front ? "front" : "back") +
         QStringLiteral(" tooth");
}

}  // namespace

// Sixteen texts, made once: a long record names a region for hundreds of lines.
QString NextChecksBook::toothRegion(int tooth, bool fa) {
  // The bits of the index mean upper (8), right (4), front (2) and Persian (1). The return line
  // packs them the same way, so the two must change together.
  static const std::array<QString, 16> texts = [] {
    std::array<QString, 16> t;
    for (int i = 0; i < 16; ++i) t[size_t(i)] = regionText(i & 8, i & 4, i & 2, i & 1);
    return t;
  }();
  // The tens digit is the quadrant, 1 to 4 for permanent and 5 to 8 for primary teeth, and sides
  // are the patient's own. Tooth 11 in English gives 8 + 4 + 2 = 14, "upper right front tooth";
  // tooth 36 gives 0, "lower left back tooth".
  const int quadrant = tooth / 10;
  const int unit = tooth % 10;
  const bool upper = quadrant == 1 || quadrant == 2 || quadrant == 5 || quadrant == 6;
  const bool right = quadrant == 1 || quadrant == 4 || quadrant == 5 || quadrant == 8;
  // Units 1 to 3 are the incisors and the canine.
  const bool front = unit <= 3;
  return texts[size_t((upper ? 8 : 0) | (right ? 4 : 0) | (front ? 2 : 0) | (fa ? 1 : 0))];
}

QString NextChecksBook::where(const std::vector<int>& teeth, bool fa) const {
  QStringList regions;
  for (int tooth : teeth) {
    const QString region = toothRegion(tooth, fa);
    // Teeth that share a region name it once: 16, 17 and 36 read "your upper right back tooth and
    // lower left back tooth".
    if (!regions.contains(region)) regions << region;
  }
  if (regions.isEmpty()) return fa ? whereFa : whereEn;
  return fa ? regions.join(QStringLiteral(" و ")) : QStringLiteral("your ") + regions.join(QStringLiteral(" and "));
}

QString NextChecksBook::question(const NextCheck& check, bool fa, const std::vector<int>& teeth) const {
  QString text = fa ? check.askFa : check.askEn;
  // For a check not about teeth the list is emptied on purpose, so where() falls back to the
  // book's own words even if teeth were passed.
  return text.replace(QStringLiteral("{where}"), where(check.tooth ? teeth : std::vector<int>{}, fa));
}

std::vector<InterviewOption> NextChecksBook::options(const NextCheck& check, bool fa) const {
  std::vector<InterviewOption> out;
  const auto scale = scales.find(check.scale);
  if (scale == scales.end()) return out;
  for (const NextCheckOption& o : scale->second) out.push_back({o.id, fa ? o.fa : o.en, false});
  return out;
}

std::vector<CheckPick> NextChecksBook::suggestedChecks(bool withRx, const std::set<QString>& asked,
                                                       const std::vector<CheckWork>& work) const {
  // The vector keeps the order of first mention, while the set merges and sorts the teeth.
  std::vector<std::pair<QString, std::set<int>>> picked;
  const auto add = [&](const QString& id, const std::vector<int>& teeth) {
    // Unknown ids are turned away here, which is why the lookup in the output loop can be
    // dereferenced without a test.
    if (asked.count(id) || !check(id)) return;
    auto entry = std::find_if(picked.begin(), picked.end(), [&](const auto& p) { return p.first == id; });
    if (entry == picked.end()) entry = picked.insert(picked.end(), {id, {}});
    entry->second.insert(teeth.begin(), teeth.end());
  };
  // If two works lead to the same check, one with tooth 16 and the other with 14, it is picked
  // once with teeth 14 and 16.
  for (const CheckWork& w : work)
    if (const auto group = groups.find(w.group); group != groups.end())
      for (const QString& id : group->second) add(id, w.teeth);
  // Prescription checks are added after those for the work, so they are the first to fall to the
  // limit.
  if (withRx)
    for (const QString& id : rx) add(id, {});
  std::vector<CheckPick> out;
  for (const auto& [id, teeth] : picked) {
    if (int(out.size()) == kMaxSuggested) break;
    const NextCheck& c = *check(id);
    out.push_back({c, c.tooth ? std::vector<int>(teeth.begin(), teeth.end()) : std::vector<int>{}});
  }
  return out;
}

}  // namespace qiv
