#pragma once

#include <QCoro/QCoroTask>

namespace qiv {

class Database;
class LedgerRepository;

// Sample billing rows ("seed-" ids) that older data may hold and that
// inflate the dashboard's totals. Nothing here writes such rows; this only
// takes them out, each through the ledger's own soft delete.
class SampleDataService {
 public:
  SampleDataService(Database& db, LedgerRepository& ledger) : db_(db), ledger_(ledger) {}

  QCoro::Task<int> sampleLedgerCount();
  // Deletes each in turn; how many there were.
  QCoro::Task<int> clearSampleLedger();

 private:
  Database& db_;
  LedgerRepository& ledger_;
};

}  // namespace qiv
