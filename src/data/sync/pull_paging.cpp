#include "data/sync/pull_paging.h"

#include "backend/rest_client.h"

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

RowsById::RowsById(QString table, QStringList ids, QString columns)
    : table_(std::move(table)), ids_(std::move(ids)), columns_(std::move(columns)) {}

QCoro::Task<std::optional<Json>> RowsById::next(RestClient& rest, CallOptions options) {
  if (asking_.isEmpty()) {
    if (from_ >= ids_.size()) co_return std::nullopt;
    asking_ = ids_.mid(from_, kIdsPerRead);
    from_ += kIdsPerRead;
  }
  RestQuery query(table_);
  query.select(columns_).in(QStringLiteral("id"), asking_);
  RestClient::Page page = co_await rest.selectPage(std::move(query), std::move(options));
  if (!page.rows.is_array()) page.rows = Json::array();
  if (!page.partial) {
    asking_.clear();
    co_return std::move(page.rows);
  }
  // Cut short: what it holds is answered; the rest is asked for again. A
  // short page that answers for none of them (a row past what the server
  // sends at all) ends the slice rather than ask for ever.
  QSet<QString> answered;
  for (const Json& row : page.rows)
    if (auto id = wireText(row, "id")) answered.insert(*id);
  const qsizetype before = asking_.size();
  asking_.removeIf([&answered](const QString& id) { return answered.contains(id); });
  if (asking_.size() == before) asking_.clear();
  co_return std::move(page.rows);
}

}  // namespace qiv
