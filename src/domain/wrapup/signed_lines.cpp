#include "domain/wrapup/signed_lines.h"

#include <QCryptographicHash>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace qiv {
namespace {

// What a line says: the columns a reader of the record sees. Stamps, authors
// and bookkeeping are left out, so a line reads the same on every desk and on
// the server. Columns that hold a JSON list are read as their list, so a
// spacing another writer gave one does not count.
struct LineColumns {
  const char* table;
  std::vector<const char*> text;
  std::vector<const char*> lists;
};

const LineColumns kNoteColumns{kVisitNoteLines, {"kind", "body"}, {"teeth_json", "replaces_json"}};
const LineColumns kEntryColumns{kEntryLines,
                                {"section", "kind", "status", "subject_type", "site", "side", "text", "progress"},
                                {"teeth_json", "attrs_json"}};

bool removed(const Json& row) {
  const auto it = row.find("deleted");
  if (it == row.end()) return false;
  if (it->is_boolean()) return it->get<bool>();
  if (it->is_number()) return it->get<double>() != 0;
  return false;
}

// One spelling of a value whatever wrote it: a missing column, null and the
// empty text are one; a whole number has no fraction.
QString plain(const Json& row, const char* column) {
  const auto it = row.find(column);
  if (it == row.end() || it->is_null()) return {};
  if (it->is_string()) return it->get<QString>();
  if (it->is_boolean()) return it->get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
  if (it->is_number()) {
    const double v = it->get<double>();
    if (std::isfinite(v) && v == std::trunc(v) && std::abs(v) < 9e15) return QString::number(qint64(v));
    return QString::fromStdString(it->dump());
  }
  return toJsonText(*it);
}

QString listed(const Json& row, const char* column) {
  const QString text = plain(row, column);
  if (text.isEmpty()) return QStringLiteral("[]");
  const std::optional<Json> parsed = tryParseJson(text);
  return parsed ? toJsonText(*parsed) : text;
}

QString lineOf(const Json& row, const LineColumns& columns) {
  // Unit and record separators: no text of a line holds them as a boundary.
  QStringList parts{QString::fromLatin1(columns.table), plain(row, "id")};
  for (const char* column : columns.text) parts.append(plain(row, column));
  for (const char* column : columns.lists) parts.append(listed(row, column));
  return parts.join(QChar(0x1f));
}

}  // namespace

SignedLines signedLinesOf(const std::vector<Json>& notes, const std::vector<Json>& entries) {
  QStringList lines;
  for (const Json& row : notes)
    if (row.is_object() && !removed(row)) lines.append(lineOf(row, kNoteColumns));
  for (const Json& row : entries)
    if (row.is_object() && !removed(row)) lines.append(lineOf(row, kEntryColumns));
  std::sort(lines.begin(), lines.end());
  QCryptographicHash hash(QCryptographicHash::Sha256);
  for (const QString& line : lines) {
    hash.addData(line.toUtf8());
    hash.addData(QByteArrayView("\x1e", 1));
  }
  return SignedLines{int(lines.size()), QString::fromLatin1(hash.result().toHex())};
}

}  // namespace qiv
