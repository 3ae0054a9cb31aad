#include "domain/insurance/filed_content.h"

#include "core/utils/json.h"

#include <QCryptographicHash>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <string_view>

namespace qiv {
namespace {

// One spelling of a value whatever wrote it: a whole number has no
// fraction, an object's keys go in order and a key without a value counts as
// missing, and a missing value, null and the empty text are one.
QString canonical(const Json& value) {
  if (value.is_null()) return {};
  if (value.is_string()) return QString::fromStdString(Json(value.get<std::string>()).dump());
  if (value.is_number()) {
    const double v = value.get<double>();
    if (std::isfinite(v) && v == std::trunc(v) && std::abs(v) < 9e15) return QString::number(qint64(v));
    return QString::fromStdString(Json(v).dump());
  }
  if (value.is_array()) {
    QStringList items;
    for (const Json& item : value) items.append(canonical(item));
    return QStringLiteral("[") + items.join(u',') + QStringLiteral("]");
  }
  if (value.is_object()) {
    QStringList members;
    for (auto it = value.begin(); it != value.end(); ++it)
      if (!it.value().is_null())
        members.append(QString::fromStdString(Json(it.key()).dump()) + u':' + canonical(it.value()));
    std::sort(members.begin(), members.end());
    return QStringLiteral("{") + members.join(u',') + QStringLiteral("}");
  }
  return QString::fromStdString(value.dump());
}

// A column that holds a JSON list as its text reads as its list.
QString columnText(const Json& row, const char* column) {
  const auto it = row.find(column);
  if (it == row.end() || it->is_null()) return {};
  if (it->is_string()) {
    const QString text = it->get<QString>();
    if (text.isEmpty()) return {};
    if (std::string_view(column) == "procedures_list")
      if (const std::optional<Json> parsed = tryParseJson(text)) return canonical(*parsed);
  }
  return canonical(*it);
}

}  // namespace

QString filedContentDigest(const InsuranceClaim& claim) {
  const Json row = claim.toJson();
  QCryptographicHash hash(QCryptographicHash::Sha256);
  for (const char* column : kFiledClaimColumns) {
    // Unit and record separators: no text of a value holds them as a boundary.
    hash.addData(QByteArray(column));
    hash.addData(QByteArrayView("\x1f", 1));
    hash.addData(columnText(row, column).toUtf8());
    hash.addData(QByteArrayView("\x1e", 1));
  }
  return QString::fromLatin1(hash.result().toHex());
}

}  // namespace qiv
