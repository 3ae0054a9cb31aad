/*
 * Renames keys between the local and the wire form, leaving the values as they are. Incoming rows
 * have their keys converted first and checked against the allowed local names after, so unknown
 * columns drop out. Outgoing rows pass through snakeKeys.
 */
#include "data/local/drift_wire.h"

namespace qiv {

QString DriftWire::snake(QStringView name) {
  QString out;
  out.reserve(name.size() + 4);
  for (QChar c : name) {
    if (c >= u'A' && c <= u'Z') {
      out += u'_';
      out += c.toLower();
    } else {
      out += c;
    }
  }
  return out;
}

QString DriftWire::camel(QStringView name) {
  QString out;
  out.reserve(name.size());
  for (qsizetype i = 0; i < name.size(); ++i) {
    const QChar c = name[i];
    // An underscore with no letter a-z or digit after it is kept: "a__b" becomes "a_B", and a
    // trailing one stays.
    if (c == u'_' && i + 1 < name.size()) {
      const QChar next = name[i + 1];
      if ((next >= u'a' && next <= u'z') || (next >= u'0' && next <= u'9')) {
        // A digit has no upper case, so "line_2" gives "line2", which snake() does not turn back.
        out += next.toUpper();
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

Json DriftWire::snakeKeys(const Json& object) {
  Json out = Json::object();
  for (auto it = object.begin(); it != object.end(); ++it)
    out[snake(QString::fromStdString(it.key())).toStdString()] = it.value();
  return out;
}

Json DriftWire::fromWire(const Json& wireRow, const QStringList& allowedFields) {
  Json out = Json::object();
  if (!wireRow.is_object()) return out;
  for (auto it = wireRow.begin(); it != wireRow.end(); ++it) {
    const QString local = camel(QString::fromStdString(it.key()));
    if (allowedFields.contains(local)) out[local.toStdString()] = it.value();
  }
  return out;
}

QStringList DriftWire::localFields(const TableInfo& table) {
  QStringList out;
  for (const auto& c : table.columns()) out << camel(c.name());
  return out;
}

}  // namespace qiv
