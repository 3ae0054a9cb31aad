#include "domain/follow_ups/follow_up_vocabulary.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace qiv {

QString FollowUpStatus::normalize(const std::optional<QString>& status) {
  static const QStringList known = {QStringLiteral("open"), QStringLiteral("waiting"), QStringLiteral("done"),
                                    QStringLiteral("closed"), QStringLiteral("expired")};
  return status && known.contains(*status) ? *status : QStringLiteral("open");
}

bool FollowUpStatus::isTerminal(const std::optional<QString>& status) {
  return status && (*status == u"done" || *status == u"closed" || *status == u"expired");
}

int FollowUpPriority::clamp(std::optional<qint64> value) {
  if (!value || *value < 0) return 0;
  return *value > 2 ? 2 : int(*value);
}

Json decodeFollowUpReason(const QString& text) { return jsonObjectOrEmpty(text); }

namespace {
Json sortedJson(const Json& value) {
  if (value.is_object()) {
    std::vector<std::string> keys;
    for (auto it = value.begin(); it != value.end(); ++it) keys.push_back(it.key());
    // Ordinal comparison of the texts' UTF-16 units, as the stored form is compared elsewhere.
    std::sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) {
      return QString::fromStdString(a) < QString::fromStdString(b);
    });
    Json out = Json::object();
    for (const std::string& k : keys) out[k] = sortedJson(value.at(k));
    return out;
  }
  if (value.is_array()) {
    Json out = Json::array();
    for (const Json& element : value) out.push_back(sortedJson(element));
    return out;
  }
  return value;
}
}  // namespace

QString canonicalReason(const Json& value) { return toJsonText(sortedJson(value)); }

// Whether the two write the same canonical text, told without writing
// either: a steady pass of the engine compares every stored reason with its
// draft's. Objects match whatever their keys' order, lists in order; whole
// numbers by value whether signed or not, but never a fraction's number
// (written with its point); fractions by their exact value and sign.
bool sameReason(const Json& a, const Json& b) {
  using Type = Json::value_t;
  if (a.is_number_integer() && b.is_number_integer()) {
    if (a.is_number_unsigned() == b.is_number_unsigned()) return a == b;
    const Json& signedOne = a.is_number_unsigned() ? b : a;
    const Json& unsignedOne = a.is_number_unsigned() ? a : b;
    const auto value = signedOne.get<std::int64_t>();
    return value >= 0 && std::uint64_t(value) == unsignedOne.get<std::uint64_t>();
  }
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case Type::number_float: {
      const double x = a.get<double>(), y = b.get<double>();
      return x == y && std::signbit(x) == std::signbit(y);
    }
    case Type::object:
      if (a.size() != b.size()) return false;
      for (auto it = a.begin(); it != a.end(); ++it) {
        const auto other = b.find(it.key());
        if (other == b.end() || !sameReason(*it, *other)) return false;
      }
      return true;
    case Type::array:
      if (a.size() != b.size()) return false;
      for (std::size_t i = 0; i < a.size(); ++i)
        if (!sameReason(a[i], b[i])) return false;
      return true;
    case Type::null:
    case Type::boolean:
    case Type::string: return a == b;
    default: return canonicalReason(a) == canonicalReason(b);
  }
}

}  // namespace qiv
