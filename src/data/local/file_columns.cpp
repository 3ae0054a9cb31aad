/*
 * Holds a fixed list of path and URL columns and builds the text of an SQL condition; it runs no
 * query itself.
 */
#include "data/local/file_columns.h"

#include "data/local/table.h"

namespace qiv {

QList<FileColumns> pathUrlFileColumns() {
  return {
      {QStringLiteral("local_path"), QStringLiteral("radiographs"), QStringLiteral("remote_url")},
      {QStringLiteral("local_path"), QStringLiteral("patient_documents"), QStringLiteral("remote_url")},
      {QStringLiteral("signature_path"), QStringLiteral("consents"), QStringLiteral("signature_url")},
      {QStringLiteral("signature_path"), QStringLiteral("intake_forms"), QStringLiteral("signature_url")},
      {QStringLiteral("signature_path"), QStringLiteral("form_submissions"), QStringLiteral("signature_url")},
  };
}

QString notDemo(const QString& column) {
  const QString c = quoteIdentifier(column);
  // NULL needs its own test, since NULL <> 'demo-' is not true in SQL; 'demo-7' is left out and
  // 'demo' is kept.
  return QStringLiteral("(%1 IS NULL OR substr(%1, 1, 5) <> 'demo-')").arg(c);
}

}  // namespace qiv
