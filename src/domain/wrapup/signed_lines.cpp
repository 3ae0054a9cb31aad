/*
 * Turns a record's note and entry rows into a count and one SHA-256 digest that come out the same
 * whatever order or spelling the rows arrive in. Each live row becomes one text line through
 * lineOf, which takes the spelling of each covered column from plain. The finished lines are
 * sorted and then hashed, so a change to any spelling rule here changes the digests of rows that
 * did not change.
 */
#include "domain/wrapup/signed_lines.h"

#include "core/utils/date_time.h"
#include "domain/entities/signed_content.h"

#include <QCryptographicHash>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace qiv {
namespace {

// A missing, null or text value counts as not removed; a number counts as removed unless it is
// zero.
bool removed(const Json& row) {
  const auto it = row.find("deleted");
  if (it == row.end()) return false;
  if (it->is_boolean()) return it->get<bool>();
  if (it->is_number()) return it->get<double>() != 0;
  return false;
}

// A value with its objects' members in one order, whatever order a writer gave them.
Json ordered(const Json& value) {
  // Arrays keep their order, since it is part of the value; {"b":1,"a":2} becomes {"a":2,"b":1} at
  // every depth.
  if (value.is_array()) {
    Json out = Json::array();
    for (const Json& item : value) out.push_back(ordered(item));
    return out;
  }
  if (!value.is_object()) return value;
  std::vector<std::string> keys;
  for (auto it = value.begin(); it != value.end(); ++it) keys.push_back(it.key());
  std::sort(keys.begin(), keys.end());
  Json out = Json::object();
  for (const std::string& key : keys) out[key] = ordered(value.at(key));
  return out;
}

// The length test comes first and keeps the fixed positions in range; a bare date of ten
// characters stays text.
bool looksLikeInstant(const QString& text) {
  return text.size() >= 19 && text.at(4) == u'-' && text.at(7) == u'-' && text.at(10) == u'T' && text.at(0).isDigit() &&
         text.at(13) == u':';
}

// One spelling of a value whatever wrote it; the empty text for no value.
QString plain(const std::string& column, const Json& value) {
  if (value.is_null()) return {};
  if (value.is_boolean()) return value.get<bool>() ? QStringLiteral("true") : QString();
  if (value.is_number()) {
    const double v = value.get<double>();
    if (v == 0) return {};
    // 3 and 3.0 both give "3". Below 9e15 a double still holds whole numbers exactly and the cast
    // fits.
    if (std::isfinite(v) && v == std::trunc(v) && std::abs(v) < 9e15) return QString::number(qint64(v));
    return QString::fromStdString(value.dump());
  }
  if (value.is_array() || value.is_object()) return value.empty() ? QString() : toJsonText(ordered(value));
  const QString text = value.get<QString>();
  if (text.isEmpty()) return {};
  const bool listColumn = column.size() > 5 && column.compare(column.size() - 5, 5, "_json") == 0;
  if (listColumn) {
    // The parsed value is no longer text, so the second pass through plain ends; "[]" and "null"
    // become empty, while text that parses to a bare number is kept as written.
    const std::optional<Json> parsed = tryParseJson(text);
    if (parsed && (parsed->is_array() || parsed->is_object() || parsed->is_null()))
      return plain(column, parsed->is_null() ? Json() : *parsed);
    return text;
  }
  if (looksLikeInstant(text))
    if (const std::optional<DateTime> at = DateTime::tryParse(text)) return QString::number(at->secondsSinceEpoch());
  return text;
}

QString lineOf(const Json& row, const SignedLineTable& declared) {
  std::vector<std::string> keys;
  for (auto it = row.begin(); it != row.end(); ++it)
    if (it.key() != "id" && declared.covers(it.key())) keys.push_back(it.key());
  std::sort(keys.begin(), keys.end());
  // Unit and record separators: no text of a line holds them as a boundary.
  QStringList parts{QString::fromLatin1(declared.table), plain("id", row.value("id", Json()))};
  for (const std::string& key : keys) {
    // An empty spelling is left out, so a row with a null column matches one without that column.
    const QString value = plain(key, row.at(key));
    if (!value.isEmpty()) parts.append(QString::fromStdString(key) + u'=' + value);
  }
  return parts.join(QChar(0x1f));
}

// An unknown name falls back to the first declared table; visit_records must be declared with at
// least one.
const SignedLineTable& linesOf(const char* table) {
  const SignedTable* record = signedTableOf(u"visit_records");
  for (const SignedLineTable& lines : record->lines)
    if (qstrcmp(lines.table, table) == 0) return lines;
  return record->lines.front();
}

}  // namespace

SignedLines signedLinesOf(const std::vector<Json>& notes, const std::vector<Json>& entries) {
  const SignedLineTable& noteLines = linesOf(kVisitNoteLines);
  const SignedLineTable& entryLines = linesOf(kEntryLines);
  QStringList lines;
  for (const Json& row : notes)
    if (row.is_object() && !removed(row)) lines.append(lineOf(row, noteLines));
  for (const Json& row : entries)
    if (row.is_object() && !removed(row)) lines.append(lineOf(row, entryLines));
  std::sort(lines.begin(), lines.end());
  QCryptographicHash hash(QCryptographicHash::Sha256);
  for (const QString& line : lines) {
    hash.addData(line.toUtf8());
    // The closing separator keeps the lines "ab", "c" from hashing like "a", "bc".
    hash.addData(QByteArrayView("\x1e", 1));
  }
  return SignedLines{int(lines.size()), QString::fromLatin1(hash.result().toHex()), SignedLines::kForm};
}

}  // namespace qiv
