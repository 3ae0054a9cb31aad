/*
 * Turns typed tooth lists into FDI numbers and reports the pieces that name no tooth. Text is cut
 * by one shared splitter and each piece goes through toothTokenToFdi, so parsing, the stored form
 * and the list of invalid pieces agree on what counts as a tooth. The Universal labels come from a
 * table built on first use and then kept.
 */
#include "domain/imaging/tooth_list.h"

#include "core/utils/digits.h"
#include "domain/charting/dental_constants.h"
#include "domain/entities/clinical_entry.h"

#include <QHash>
#include <QRegularExpression>

namespace qiv {

namespace {

// Upper-cased Universal label to FDI number, over every tooth from 11 to 85.
const QHash<QString, int>& universalTeeth() {
  static const QHash<QString, int> table = [] {
    QHash<QString, int> t;
    // The range has gaps: numbers such as 19 or 50 are no FDI teeth and get no label.
    for (int fdi = 11; fdi <= 85; ++fdi)
      if (isFdiTooth(fdi)) t.insert(DentalConstants::toothLabel(fdi, ToothNumberingSystem::universal).toUpper(), fdi);
    return t;
  }();
  return table;
}

}  // namespace

std::optional<int> toothTokenToFdi(const QString& token, ToothNumberingSystem system) {
  QString t = latinDigits(token.trimmed());
  t.remove(u'#');
  t = t.toUpper();
  if (t.isEmpty()) return std::nullopt;
  if (system == ToothNumberingSystem::universal) {
    // The token is upper-cased like the keys, so "a" finds 55 just as "A" does, and "1" finds 18.
    const auto it = universalTeeth().constFind(t);
    return it == universalTeeth().constEnd() ? std::nullopt : std::optional<int>(*it);
  }
  bool ok = false;
  const qint64 n = t.toLongLong(&ok);
  if (!ok || !isFdiTooth(n)) return std::nullopt;
  return int(n);
}

namespace {

// Unicode's spaces too (a no-break space pasted from a report): without the
// option, \s matches only the ASCII ones.
QStringList toothPieces(const QString& text) {
  static const QRegularExpression separators(QStringLiteral("[,،;؛\\s]+"),
                                             QRegularExpression::UseUnicodePropertiesOption);
  return text.split(separators, Qt::SkipEmptyParts);
}

}  // namespace

QList<int> parseToothList(const std::optional<QString>& text, ToothNumberingSystem system) {
  QList<int> teeth;
  if (!text) return teeth;
  for (const QString& piece : toothPieces(*text)) {
    const auto tooth = toothTokenToFdi(piece, system);
    if (tooth && !teeth.contains(*tooth)) teeth.append(*tooth);
  }
  return teeth;
}

// "1, 2, 1" typed in the Universal system becomes "18, 17". The result must be read back as FDI,
// since the same digits name other teeth in the Universal system.
std::optional<QString> normalizeToothList(const std::optional<QString>& text, ToothNumberingSystem system) {
  const QList<int> teeth = parseToothList(text, system);
  if (teeth.isEmpty()) return std::nullopt;
  QStringList parts;
  for (int t : teeth) parts << QString::number(t);
  return parts.join(QStringLiteral(", "));
}

QStringList invalidToothTokens(const std::optional<QString>& text, ToothNumberingSystem system) {
  QStringList invalid;
  if (!text) return invalid;
  for (const QString& piece : toothPieces(*text)) {
    const QString token = piece.trimmed();
    if (!token.isEmpty() && !toothTokenToFdi(token, system)) invalid.append(token);
  }
  return invalid;
}

}  // namespace qiv
