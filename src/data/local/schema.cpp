#include "data/local/schema.h"

#include "data/local/connection.h"

namespace qiv {

QString IndexInfo::createStatement() const {
  QString sql = QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                    .arg(QLatin1String(name), QLatin1String(table), QLatin1String(columns));
  if (where) sql += QStringLiteral(" WHERE ") + QLatin1String(where);
  return sql;
}

void Migrator::createTable(const TableInfo& table) { connection_.executeScript(table.createStatement()); }

void Migrator::createIndex(const IndexInfo& index) { connection_.executeScript(index.createStatement()); }

void Migrator::createIndexes(const std::vector<IndexInfo>& indexes) {
  for (const auto& index : indexes) createIndex(index);
}

void Migrator::addColumnIfMissing(const TableInfo& table, const char* column) {
  const int at = table.columnIndex(QString::fromLatin1(column));
  if (at < 0) throw AppException(QStringLiteral("%1 has no column %2").arg(table.sqlName(), QLatin1String(column)));
  bool present = false;
  connection_.query(QStringLiteral("PRAGMA table_info(%1)").arg(table.sqlName()), {}, [&](const ResultRow& r) {
    if (r.value(u"name").toText() == QLatin1String(column)) present = true;
  });
  if (present) return;
  connection_.executeScript(QStringLiteral("ALTER TABLE ") + table.quotedName() + QStringLiteral(" ADD COLUMN ") +
                            table.columns()[size_t(at)].definition() + u';');
}

void Migrator::execute(const QString& sql) { connection_.executeScript(sql); }

void Migrator::resetPull(const QStringList& remoteTables) {
  if (remoteTables.isEmpty()) return;
  QStringList marks;
  SqlParams params;
  for (const auto& name : remoteTables) {
    marks << QStringLiteral("?");
    params.push_back(name);
  }
  connection_.execute(QStringLiteral("DELETE FROM \"sync_checkpoints\" WHERE \"remote_table\" IN (") +
                          marks.join(QStringLiteral(", ")) + u')',
                      params);
}

const TableInfo* Schema::table(QStringView sqlName) const {
  for (const auto* t : tables)
    if (t->sqlName() == sqlName) return t;
  return nullptr;
}

void migrate(Connection& connection, const Schema& schema) {
  const int stored = connection.userVersion();
  if (stored > schema.version) {
    throw DatabaseUnavailableException(std::make_exception_ptr(AppException(
        QStringLiteral("the local database was written by a newer version of the app (schema version %1; this "
                       "version reads up to %2). Update the app to open it.")
            .arg(stored)
            .arg(schema.version))));
  }
  Migrator migrator(connection);
  if (stored == 0) {
    // A new store is made in one transaction: one write to the disk, where
    // each statement wrote and waited for its own (a tenth of a second of a
    // first start), and never half made.
    connection.transaction([&](Connection&) {
      for (const auto* table : schema.tables) migrator.createTable(*table);
      migrator.createIndexes(schema.indexes);
      connection.setUserVersion(schema.version);
    });
  } else {
    if (stored != schema.version) {
      for (const auto& step : schema.steps)
        if (stored < step.threshold) step.run(migrator);
    }
    // Every index, on every open: an index added in a later release reaches
    // stores that are already at the schema's version ("IF NOT EXISTS" makes
    // this free when it is there).
    migrator.createIndexes(schema.indexes);
  }
  // Keeps the planner's statistics current; failures are of no consequence.
  try {
    connection.executeScript(QStringLiteral("PRAGMA analysis_limit = 400"));
    connection.executeScript(QStringLiteral("PRAGMA optimize = 0x10002"));
  } catch (const std::exception&) {
  }
  if (stored != 0 && stored != schema.version) connection.setUserVersion(schema.version);
}

}  // namespace qiv
