#include "data/analytics/analytics_sql.h"

namespace qiv::analytics_sql {

qsizetype SharedTexts::numberOf(QByteArrayView utf8) {
  // Looked up over the row's own bytes; copied only when new.
  const auto found = numbers_.constFind(QByteArray::fromRawData(utf8.data(), utf8.size()));
  if (found != numbers_.cend()) return *found;
  const qsizetype number = texts_.size();
  QByteArray owned(utf8.data(), utf8.size());
  numbers_.insert(owned, number);
  bytes_.append(std::move(owned));
  texts_.append(QString::fromUtf8(utf8));
  return number;
}

QString placeholders(qsizetype n) {
  QString out;
  out.reserve(n * 2);
  for (qsizetype i = 0; i < n; ++i) out += i ? QStringLiteral(",?") : QStringLiteral("?");
  return out;
}

void inSlices(const QStringList& ids, const std::function<void(const QStringList& slice)>& each) {
  for (qsizetype at = 0; at < ids.size(); at += kIdsPerQuery) each(ids.mid(at, kIdsPerQuery));
}

QString notDemo(const QString& column) {
  // substr, not LIKE: the prefix is case-sensitive.
  return QStringLiteral("(%1 IS NULL OR substr(%1, 1, 5) <> 'demo-')").arg(column);
}

}  // namespace qiv::analytics_sql
