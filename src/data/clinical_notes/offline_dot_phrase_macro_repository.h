#pragma once

#include "core/utils/json.h"
#include "domain/clinical_notes/dot_phrases.h"

namespace qiv {

class ClinicSession;
class Connection;
class Database;
class SyncContract;
struct DotPhraseMacroRow;

// The clinic's dot-phrase macros in the local store (`dot_phrase_macros`),
// replicated through sync. Building it registers the table's pull handler.
// Each write commits its row, outbox entry and audit entry together.
class OfflineDotPhraseMacroRepository : public DotPhraseMacroRepository {
 public:
  OfflineDotPhraseMacroRepository(Database& db, SyncContract& sync, ClinicSession& session);

  QCoro::Task<QList<DotPhraseMacro>> getAll() override;
  std::unique_ptr<ValueWatch<QList<DotPhraseMacro>>> watchAll() override;
  QCoro::Task<> save(DotPhraseMacro macro) override;
  QCoro::Task<> remove(QString id) override;

  // A pulled row, on the database thread inside the page's transaction.
  static void applyRemote(Connection& c, const Json& row);
  static DotPhraseMacro toEntity(const DotPhraseMacroRow& row);

 private:
  Database& db_;
  SyncContract& sync_;
  ClinicSession& session_;
};

}  // namespace qiv
