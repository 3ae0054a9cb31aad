#pragma once

#include "data/local/table.h"

#include <QStringList>
#include <functional>
#include <vector>

namespace qiv {

class Connection;

// One index, created by "CREATE INDEX IF NOT EXISTS <name> ON <table> (<columns>)", of the rows
// that match `where` when one is given (a query uses such an index only when its own WHERE holds
// that same condition).
struct IndexInfo {
  const char* name;
  const char* table;
  const char* columns;  // "column" or "column, column"
  const char* where = nullptr;
  QString createStatement() const;
};

// The actions that creation and upgrade steps are made of. Each can run again
// over a store that an interrupted upgrade left half done.
class Migrator {
 public:
  explicit Migrator(Connection& connection) : connection_(connection) {}
  void createTable(const TableInfo& table);
  void createIndex(const IndexInfo& index);
  void createIndexes(const std::vector<IndexInfo>& indexes);
  // Adds the column's current definition unless the table already has it.
  void addColumnIfMissing(const TableInfo& table, const char* column);
  void execute(const QString& sql);
  // Forgets the pull checkpoints of these streams, so their next pull starts over.
  void resetPull(const QStringList& remoteTables);
  Connection& connection() { return connection_; }

 private:
  Connection& connection_;
};

// Runs when the stored version is below `threshold`.
struct MigrationStep {
  int threshold;
  std::function<void(Migrator&)> run;
};

// The schema of a store: its version, the registry of its tables (in the order
// of creation, of the local wipe and of the export) and indexes, and the
// ladder of upgrade steps in ascending thresholds.
struct Schema {
  int version = 1;
  std::vector<const TableInfo*> tables;
  std::vector<IndexInfo> indexes;
  std::vector<MigrationStep> steps;

  const TableInfo* table(QStringView sqlName) const;
};

// Brings the store to the schema's version: creates a new store, upgrades an
// older one step by step, runs the maintenance statements, stores the version.
// A store of a newer version is refused and left as it is.
void migrate(Connection& connection, const Schema& schema);

}  // namespace qiv
