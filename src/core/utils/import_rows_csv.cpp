/*
 * Turns rows set aside by an import into CSV text, its bytes and a file name. Each cell, header
 * and reason included, goes through importCsvField, which first disarms formulas and then quotes.
 * importRowsCsv gives the text that importCsvBytes can then encode.
 */
#include "core/utils/import_rows_csv.h"

#include "core/utils/text_helpers.h"

#include <QRegularExpression>

namespace qiv {
namespace {

// A phone or signed number, or ="0042" (the idiom that keeps leading zeros).
bool safeFormulaish(const QString& text) {
  // After the sign come only digits, blanks, brackets and dots, so "+98 (21) 555" stays as it is
  // but "-2+3" counts as a formula.
  static const QRegularExpression signedNumber(QStringLiteral(R"(^[+-][\d\s().]*$)"));
  static const QRegularExpression quotedDigits(QStringLiteral(R"(^="[\d+\s-]*"$)"));
  return signedNumber.match(text).hasMatch() || quotedDigits.match(text).hasMatch();
}

bool formulaStart(QChar c) { return c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\t' || c == u'\r'; }

QString defused(const QString& text) {
  if (text.isEmpty() || safeFormulaish(text) || !formulaStart(text.front())) return text;
  return u'\'' + text;
}

bool needsQuotes(const QString& text) {
  if (text.isEmpty()) return false;
  return text.contains(u'"') || text.contains(u',') || text.contains(u'\r') || text.contains(u'\n') ||
         text.front().isSpace() || text.back().isSpace();
}

QString csvLine(const QStringList& fields) {
  QStringList encoded;
  encoded.reserve(fields.size());
  for (const QString& f : fields) encoded.append(importCsvField(f));
  return encoded.join(u',') + QStringLiteral("\r\n");
}

}  // namespace

QString importCsvField(const QString& text) {
  // Defusing comes before quoting because it looks at the text's own first character, and the
  // apostrophe must land inside the quotes: =A1,B1 becomes "'=A1,B1".
  QString out = defused(text);
  if (!needsQuotes(out)) return out;
  // Inner quotes are doubled before the outer pair is added, so ="0042" is written as "=""0042""".
  out.replace(u'"', QStringLiteral("\"\""));
  return u'"' + out + u'"';
}

QString importRowsCsv(const QStringList& header, const QList<ImportCsvRow>& rows, bool fa) {
  QString out = csvLine(QStringList(header) << (fa ? QStringLiteral("علت") : QStringLiteral("Reason")));
  for (const ImportCsvRow& row : rows) {
    QStringList fields = row.cells;
    while (fields.size() < header.size()) fields.append(QString());
    fields.append(row.reason);
    out += csvLine(fields);
  }
  return out;
}

QByteArray importCsvBytes(const QString& text) { return QByteArray("\xEF\xBB\xBF") + text.toUtf8(); }

QString importProblemRowsFileName(const QString& sourceName) {
  QString name = withoutBidiControls(sourceName).trimmed();
  const qsizetype dot = name.lastIndexOf(u'.');
  // Only the last extension goes: "a.b.xlsx" gives "a.b-rows.csv". A dot in first place is not
  // taken as an extension, which would leave no name.
  if (dot > 0) name.truncate(dot);
  QString kept;
  for (const QChar c : name) {
    static const QString bad = QStringLiteral("\\/:*?\"<>|");
    if (c.unicode() < 0x20 || bad.contains(c)) continue;
    kept += c;
  }
  kept = kept.trimmed();
  return (kept.isEmpty() ? QStringLiteral("patients") : kept) + QStringLiteral("-rows.csv");
}

}  // namespace qiv
