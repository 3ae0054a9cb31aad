#include "domain/follow_ups/follow_up_vocabulary.h"

#include <algorithm>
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

bool sameReason(const Json& a, const Json& b) { return canonicalReason(a) == canonicalReason(b); }

}  // namespace qiv
