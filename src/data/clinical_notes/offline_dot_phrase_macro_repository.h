#pragma once

#include "core/utils/json.h"
#include "domain/clinical_notes/dot_phrases.h"

#include <memory>
#include <optional>

namespace qiv {

class ClinicSession;
class Connection;
class Permissions;
class Database;
class SyncContract;
struct DotPhraseMacroRow;

// The clinic's dot-phrase macros in the local store (`dot_phrase_macros`),
// replicated through sync. Building it registers the table's pull handler.
// Each write commits its row, outbox entry and audit entry together. A
// macro is clinical text every dentist of the clinic may expand, so writing
// one takes the right to write the chart.
class OfflineDotPhraseMacroRepository : public DotPhraseMacroRepository {
 public:
  OfflineDotPhraseMacroRepository(Database& db, SyncContract& sync, ClinicSession& session);
  ~OfflineDotPhraseMacroRepository() override;

  QCoro::Task<QList<DotPhraseMacro>> getAll() override;
  std::unique_ptr<ValueWatch<QList<DotPhraseMacro>>> watchAll() override;
  QCoro::Task<> save(DotPhraseMacro macro) override;
  QCoro::Task<> saveEdit(DotPhraseMacro edited, DotPhraseMacro opened) override;
  QCoro::Task<> remove(QString id) override;
  QCoro::Task<bool> restore(QString id) override;

  // A pulled row, on the database thread inside the page's transaction.
  static void applyRemote(Connection& c, const Json& row);
  static DotPhraseMacro toEntity(const DotPhraseMacroRow& row);

 private:
  Database& db_;
  SyncContract& sync_;
  ClinicSession& session_;
  // The session's member, read at each write.
  std::unique_ptr<Permissions> permissions_;

  // Throws ChartWriteRefused(noPermission) unless the member may write the chart.
  void requireChartWrite() const;
  QCoro::Task<> write(DotPhraseMacro macro, std::optional<DotPhraseMacro> opened);
};

}  // namespace qiv
