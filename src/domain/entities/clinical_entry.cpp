/*
 * Decodes and encodes the JSON columns of clinical entries and problems: teeth, subjects,
 * attributes and text lists. The list decoders skip elements they cannot use and give an empty
 * list for unreadable input, while ClinicalSubject::fromJson can throw on a misshapen text field.
 * The text overloads parse first and then hand over to the Json ones, so both follow the same
 * rules.
 */
#include "domain/entities/clinical_entry.h"

#include <QHashFunctions>
#include <cmath>

namespace qiv {

// Splits the number into its tens and units: 36 is quadrant 3, unit 6 and passes, while 49 and 56
// fail because their units exceed 8 and 5.
bool isFdiTooth(qint64 number) {
  const qint64 quadrant = number / 10, unit = number % 10;
  if (number < 11 || number > 85) return false;
  if (quadrant >= 1 && quadrant <= 4) return unit >= 1 && unit <= 8;
  if (quadrant >= 5 && quadrant <= 8) return unit >= 1 && unit <= 5;
  return false;
}

// A JSON text held in a JSON string (a column copied as it stands) reads as
// the value it holds.
static Json unwrapText(const Json& value) {
  // Unwraps one level only. Text that does not parse becomes a null value, which the callers'
  // is_array tests turn into an empty list.
  if (!value.is_string()) return value;
  return tryParseJson(QString::fromStdString(value.get<std::string>())).value_or(Json());
}

// Keeps the order of first appearance: [11, "11", 99, " 21 "] gives 11 and 21.
QList<int> ClinicalSubject::decodeTeeth(const Json& input) {
  QList<int> teeth;
  const Json value = unwrapText(input);
  if (!value.is_array()) return teeth;
  for (const Json& element : value) {
    std::optional<qint64> number;
    if (element.is_number()) {
      number = jsonNumberAsInt(element);
    } else {
      const QString text = element.is_string() ? QString::fromStdString(element.get<std::string>())
                                               : QString::fromStdString(element.dump());
      bool ok = false;
      const qint64 parsed = text.trimmed().toLongLong(&ok);
      if (ok) number = parsed;
    }
    // The tooth test runs on the 64-bit number before the cast, so a huge value cannot be narrowed
    // into a valid-looking tooth.
    if (number && isFdiTooth(*number) && !teeth.contains(int(*number))) teeth.append(int(*number));
  }
  return teeth;
}

QList<int> ClinicalSubject::decodeTeeth(const QString& text) {
  return decodeTeeth(tryParseJson(text).value_or(Json()));
}

// Writes the list as given, without checking it; no teeth give "[]".
QString ClinicalSubject::encodeTeeth(const QList<int>& teeth) {
  Json array = Json::array();
  for (int t : teeth) array.push_back(t);
  return toJsonText(array);
}

ClinicalSubject ClinicalSubject::fromJson(const Json& value) {
  if (!value.is_object()) return {};
  ClinicalSubject s;
  s.type = fromCode<SubjectType>(shapeText(value, "type"));
  if (auto it = value.find("teeth"); it != value.end()) s.teeth = decodeTeeth(*it);
  s.site = shapeText(value, "site", QString());
  s.side = fromCode<SubjectSide>(shapeText(value, "side"));
  return s;
}

// Here the teeth are a real array, not a text as from encodeTeeth; decodeTeeth reads both forms.
Json ClinicalSubject::toJson() const {
  Json j = Json::object();
  j["type"] = code(type);
  Json t = Json::array();
  for (int tooth : teeth) t.push_back(tooth);
  j["teeth"] = std::move(t);
  j["site"] = site;
  j["side"] = code(side);
  return j;
}

// Covers the same four fields as the defaulted ==, so equal subjects hash alike. The order of the
// teeth counts in both.
size_t qHash(const ClinicalSubject& s, size_t seed) {
  return qHashMulti(seed, int(s.type), s.site, int(s.side), qHashRange(s.teeth.begin(), s.teeth.end()));
}

Json EntryAttr::toJson() const {
  Json j = Json::object();
  j["k"] = k;
  j["v"] = v;
  return j;
}

// An element needs a text "k" to be kept; repeated keys all stay, in order.
QList<EntryAttr> EntryAttr::decodeList(const Json& input) {
  QList<EntryAttr> list;
  const Json value = unwrapText(input);
  if (!value.is_array()) return list;
  for (const Json& element : value) {
    if (!element.is_object()) continue;
    auto k = element.find("k");
    if (k == element.end() || !k->is_string()) continue;
    QString v;
    // A missing or null "v" leaves the value empty; without the null test it would become the text
    // "null". A number 3 becomes "3".
    if (auto it = element.find("v"); it != element.end() && !it->is_null())
      v = it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString::fromStdString(it->dump());
    list.append({QString::fromStdString(k->get<std::string>()), v});
  }
  return list;
}

QList<EntryAttr> EntryAttr::decodeList(const QString& text) { return decodeList(tryParseJson(text).value_or(Json())); }

QString EntryAttr::encodeList(const QList<EntryAttr>& list) {
  Json array = Json::array();
  for (const EntryAttr& a : list) array.push_back(a.toJson());
  return toJsonText(array);
}

// Takes texts only and does not trim them, so a single space is kept and a number is dropped.
QList<QString> decodeStringList(const QString& text) {
  QList<QString> list;
  for (const Json& element : jsonArrayOrEmpty(text))
    if (element.is_string() && !element.get<std::string>().empty())
      list.append(QString::fromStdString(element.get<std::string>()));
  return list;
}

QString encodeStringList(const QList<QString>& list) {
  Json array = Json::array();
  for (const QString& s : list) array.push_back(s);
  return toJsonText(array);
}

QString problemStatusLabel(ProblemStatus status, bool persian) {
  switch (status) {
    case ProblemStatus::monitoring: return persian ? QStringLiteral("زیر نظر") : QStringLiteral("Monitoring");
    case ProblemStatus::resolved: return persian ? QStringLiteral("حل‌شده") : QStringLiteral("Resolved");
    // Leaves the switch for the final return, which also serves a value outside the enum.
    case ProblemStatus::active: break;
  }
  return persian ? QStringLiteral("فعال") : QStringLiteral("Active");
}

// With "plan:", the link "plan:42" gives "42". A link that is just the prefix gives an empty text,
// which differs from no match.
std::optional<QString> ClinicalEntry::linked(QStringView prefix) const {
  for (const QString& link : links)
    if (link.startsWith(prefix)) return link.mid(prefix.size());
  return std::nullopt;
}

// An absent key and an empty value look the same to the caller.
QString ClinicalEntry::attrValue(QStringView key) const {
  for (const EntryAttr& a : attrs)
    if (a.k == key) return a.v;
  return {};
}

}  // namespace qiv
