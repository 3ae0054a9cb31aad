#include "domain/imaging/tooth_list.h"

#include "core/utils/digits.h"
#include "domain/entities/clinical_entry.h"

#include <QRegularExpression>

namespace qiv {

std::optional<int> toothTokenToFdi(const QString& token) {
  QString t = latinDigits(token.trimmed());
  t.remove(u'#');
  t = t.toUpper();
  if (t.isEmpty()) return std::nullopt;
  bool ok = false;
  const qint64 n = t.toLongLong(&ok);
  if (!ok || !isFdiTooth(n)) return std::nullopt;
  return int(n);
}

QList<int> parseToothList(const std::optional<QString>& text) {
  QList<int> teeth;
  if (!text) return teeth;
  static const QRegularExpression separators(QStringLiteral("[,،;؛\\s]+"));
  for (const QString& piece : text->split(separators, Qt::SkipEmptyParts)) {
    const auto tooth = toothTokenToFdi(piece);
    if (tooth && !teeth.contains(*tooth)) teeth.append(*tooth);
  }
  return teeth;
}

}  // namespace qiv
