#include "data/sync/signing_side_rows.h"

#include "core/utils/app_logger.h"
#include "core/utils/json.h"
#include "data/local/connection.h"
#include "data/local/tables/signing_side_rows_table.h"
#include "data/sync/pull_paging.h"

#include <QHash>
#include <QStringList>
#include <atomic>

namespace qiv::signing_side_rows {
namespace {

const QString kTag = QStringLiteral("Signing");
std::atomic<int> takeBackCount{0};

// The earliest queued signature of each record (of one record, when named): its outbox id.
QHash<QString, qint64> signatures(Connection& c, const std::optional<QString>& recordId = std::nullopt) {
  QHash<QString, qint64> out;
  QString sql = QStringLiteral(
      "SELECT id, row_id, payload FROM outbox_entries WHERE remote_table = 'visit_records' AND operation = 'upsert'");
  SqlParams params;
  if (recordId) {
    sql += QStringLiteral(" AND row_id = ?");
    params.push_back(*recordId);
  }
  c.query(sql + QStringLiteral(" ORDER BY id"), params, [&out](const ResultRow& r) {
    const QString record = r.text(1);
    if (out.contains(record)) return;
    const std::optional<Json> payload = tryParseJson(r.text(2));
    if (!payload || !payload->is_object()) return;
    const auto status = payload->find("status");
    if (status != payload->end() && status->is_string() && status->get<std::string>() == "signed")
      out.insert(record, r.integer(0));
  });
  return out;
}

bool isLocalTable(Connection& c, const QString& table) {
  return !c.scalar(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"), {table}).isNull();
}

QString quoted(const QString& name) { return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"'; }

Json toJson(const SqlValue& v) {
  if (v.isNull()) return nullptr;
  if (v.isText()) return v.toText().toStdString();
  if (const auto* i = std::get_if<qint64>(&v.variant())) return *i;
  if (const auto* d = std::get_if<double>(&v.variant())) return *d;
  return Json{{"$bytes", QString::fromLatin1(std::get<QByteArray>(v.variant()).toBase64()).toStdString()}};
}

SqlValue fromJson(const Json& j) {
  if (j.is_null()) return {};
  if (j.is_string()) return QString::fromStdString(j.get<std::string>());
  if (j.is_number_integer()) return qint64(j.get<qint64>());
  if (j.is_number()) return j.get<double>();
  if (j.is_object() && j.contains("$bytes"))
    return QByteArray::fromBase64(QByteArray::fromStdString(j["$bytes"].get<std::string>()));
  return QString::fromStdString(j.dump());
}

// The local row as a column-to-value object; none when it is not stored.
std::optional<Json> rowAsJson(Connection& c, const QString& table, const QString& rowId) {
  std::optional<Json> out;
  c.query(QStringLiteral("SELECT * FROM ") + quoted(table) + QStringLiteral(" WHERE id = ?"), {rowId},
          [&out](const ResultRow& r) {
            Json row = Json::object();
            for (int i = 0; i < r.columnCount(); ++i) row[r.columnNames().at(i).toStdString()] = toJson(r.value(i));
            out = std::move(row);
          });
  return out;
}

void restore(Connection& c, const QString& table, const QString& rowId, const std::optional<QString>& before) {
  const std::optional<Json> row = before ? tryParseJson(*before) : std::nullopt;
  if (!row || !row->is_object()) {
    c.execute(QStringLiteral("DELETE FROM ") + quoted(table) + QStringLiteral(" WHERE id = ?"), {rowId});
    return;
  }
  QStringList columns, marks;
  SqlParams values;
  for (auto it = row->begin(); it != row->end(); ++it) {
    columns.append(quoted(QString::fromStdString(it.key())));
    marks.append(QStringLiteral("?"));
    values.push_back(fromJson(it.value()));
  }
  c.execute(QStringLiteral("INSERT OR REPLACE INTO ") + quoted(table) + u'(' + columns.join(u',') +
                QStringLiteral(") VALUES (") + marks.join(u',') + u')',
            values);
}

}  // namespace

bool isSideTable(const QString& remoteTable) {
  static const QSet<QString> visitOwn = {QStringLiteral("visit_records"),     QStringLiteral("clinical_entries"),
                                         QStringLiteral("clinical_problems"), QStringLiteral("visit_notes"),
                                         QStringLiteral("visit_wrapup_runs"), QStringLiteral("audit_log")};
  return !visitOwn.contains(remoteTable);
}

void note(Connection& c, const QString& recordId, const QString& remoteTable, const QString& rowId) {
  const QString id = recordId + u'\n' + remoteTable + u'\n' + rowId;
  if (!c.scalar(QStringLiteral("SELECT 1 FROM signing_side_rows WHERE id = ?"), {id}).isNull()) return;
  std::optional<QString> before;
  if (isLocalTable(c, remoteTable))
    if (const auto row = rowAsJson(c, remoteTable, rowId)) before = toJsonText(*row);
  c.insert(SigningSideRowRow{
      .id = id, .recordId = recordId, .remoteTable = remoteTable, .rowId = rowId, .beforeJson = before});
}

QSet<qint64> held(Connection& c) {
  QSet<qint64> out;
  // A store without the table (one made for a single feature) has no signings.
  if (!isLocalTable(c, QStringLiteral("signing_side_rows")) ||
      c.scalar(QStringLiteral("SELECT 1 FROM signing_side_rows LIMIT 1")).isNull())
    return out;
  const QHash<QString, qint64> queued = signatures(c);
  QStringList gone;
  c.query(QStringLiteral("SELECT DISTINCT record_id FROM signing_side_rows"), {}, [&](const ResultRow& r) {
    if (!queued.contains(r.text(0))) gone.append(r.text(0));
  });
  for (const QString& record : gone)
    c.execute(QStringLiteral("DELETE FROM signing_side_rows WHERE record_id = ?"), {record});
  c.query(QStringLiteral("SELECT o.id, s.record_id FROM outbox_entries o JOIN signing_side_rows s ON "
                         "s.remote_table = o.remote_table AND s.row_id = o.row_id"),
          {}, [&](const ResultRow& r) {
            const auto signature = queued.constFind(r.text(1));
            if (signature != queued.constEnd() && r.integer(0) > *signature) out.insert(r.integer(0));
          });
  return out;
}

int takeBack(Connection& c, const QString& recordId) {
  if (!isLocalTable(c, QStringLiteral("signing_side_rows"))) return 0;
  const std::vector<SigningSideRowRow> rows =
      c.selectRows<SigningSideRowsTable>(QStringLiteral("WHERE record_id = ?"), {recordId});
  const QHash<QString, qint64> queued = signatures(c, recordId);
  QHash<QString, QSet<QString>> refetch;
  int taken = 0;
  if (const auto found = queued.constFind(recordId); found != queued.constEnd()) {
    const qint64 signature = *found;
    for (const SigningSideRowRow& row : rows) {
      c.execute(QStringLiteral("DELETE FROM outbox_entries WHERE remote_table = ? AND row_id = ? AND id > ?"),
                {row.remoteTable, row.rowId, signature});
      if (isLocalTable(c, row.remoteTable)) restore(c, row.remoteTable, row.rowId, row.beforeJson);
      refetch[row.remoteTable].insert(row.rowId);
      ++taken;
    }
    for (auto it = refetch.cbegin(); it != refetch.cend(); ++it)
      addUnapplied(c, pullCheckpointKey(it.key(), false), it.value());
    ++takeBackCount;
  } else if (!rows.empty()) {
    // Without its signature queued the rows may have left already: the
    // server's copies stand, and are what the next pull brings.
    AppLogger::warning(kTag, QStringLiteral("a refused signing's writes were not queued behind it: left as they are"));
  }
  c.execute(QStringLiteral("DELETE FROM signing_side_rows WHERE record_id = ?"), {recordId});
  return taken;
}

int takeBacks() { return takeBackCount.load(); }

}  // namespace qiv::signing_side_rows
