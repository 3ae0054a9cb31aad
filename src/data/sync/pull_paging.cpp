#include "data/sync/pull_paging.h"

namespace qiv {

QString pullCheckpointKey(const QString& table, bool lab) { return lab ? QStringLiteral("lab:") + table : table; }

const QStringList& labScopeTables() {
  static const QStringList tables{QStringLiteral("lab_cases"), QStringLiteral("patients"),
                                  QStringLiteral("clinic_settings")};
  return tables;
}

bool pullTableInScope(const QString& table, bool lab) { return !lab || labScopeTables().contains(table); }

QString unappliedKey(const QString& checkpointKey) { return QStringLiteral("unapplied:") + checkpointKey; }

std::optional<QString> wireText(const Json& row, const char* key) {
  if (!row.is_object()) return std::nullopt;
  const auto it = row.find(key);
  if (it == row.end() || it->is_null()) return std::nullopt;
  if (it->is_string()) {
    // Read in place: a page asks each of its rows for its id several times.
    const std::string& text = it->get_ref<const std::string&>();
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
  }
  return QString::fromStdString(it->dump());
}

}  // namespace qiv
