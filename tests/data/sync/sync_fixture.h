#pragma once

// A sync engine over a real encrypted store and a signed-in client of the
// backend stand-in on 127.0.0.1, with timers and clocks in virtual time, and
// one small repository that keeps its table through the engine.

#include "backend/backend_client.h"
#include "data/local/database.h"
#include "data/local/table.h"
#include "data/sync/sync_engine.h"
#include "support/backend/local_backend.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/sync/virtual_timers.h"

#include <gtest/gtest.h>
#include <QMap>
#include <QTemporaryDir>
#include <map>
#include <memory>

namespace qiv::test {

#define QIV_SYNC_TEST_NOTES_COLUMNS(C)         \
  C(QString, id, "id", col.key())              \
  C(QString, clinicId, "clinic_id", col)       \
  C(QString, title, "title", col)              \
  C(std::optional<QString>, body, "body", col) \
  C(DateTime, updatedAt, "updated_at", col)    \
  C(bool, deleted, "deleted", col.def(false))
QIV_DECLARE_TABLE(TestNotesTable, "notes", TestNoteRow, TestNotesCompanion, QIV_SYNC_TEST_NOTES_COLUMNS)

// The outbox, the audit log, the notes table, and the app's payment request
// and insurance claim tables (for tests of rows the server has rules for).
const Schema& syncTestSchema();

// The notes repository: the contract every feature repository follows, seeing
// sync only through it.
class NotesRepository {
 public:
  NotesRepository(Database& db, SyncContract& sync);
  // Writes the note locally and queues it, in one transaction.
  QCoro::Task<> save(TestNoteRow note, GenerationStamp job = {});
  QCoro::Task<std::optional<TestNoteRow>> find(QString id);
  static Json wire(const TestNoteRow& note);

 private:
  Database& db_;
  SyncContract& sync_;
};

class SyncFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A new engine over the same store and client.
  std::unique_ptr<SyncEngine> makeEngine();
  // Waits (real time, bounded) until the engine is idle and nothing is queued to run.
  void settle(SyncEngine& engine);
  void settle() { settle(*engine_); }
  // Moves virtual time, letting each timer's work finish.
  void advance(Micros by);

  TestNoteRow note(const QString& id, const QString& title = QStringLiteral("Note")) const;
  // Saves a note through the repository and waits for it.
  void save(const TestNoteRow& note);
  std::vector<OutboxEntry> outbox();
  int serverRows(const QString& table) const { return int(standIn_->rows(table).size()); }
  QStringList logSince(int mark) const;
  static int logMark();

  QTemporaryDir dir_;
  std::unique_ptr<BackendStandIn> standIn_;
  BackendStandIn::Account owner_;
  std::unique_ptr<BackendClient> client_;
  std::unique_ptr<Database> db_;
  std::shared_ptr<VirtualTimers> timers_;
  std::map<QString, QString> prefs_;
  SyncEngineHooks hooks_;
  std::unique_ptr<SyncEngine> engine_;
  std::unique_ptr<NotesRepository> notes_;
};

// Waits for a task in a nested event loop and rethrows its failure.
template <typename T>
T await(QCoro::Task<T>&& task) {
  return runTask(std::move(task));
}
inline void await(QCoro::Task<>&& task) { runTask(std::move(task)); }

}  // namespace qiv::test
