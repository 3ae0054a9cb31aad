#pragma once

// A sync engine over a real encrypted store and a signed-in client of the
// backend stand-in on 127.0.0.1, its timers in virtual time, with one small
// notes table kept through it; and the language and theme the screens need.

#include "backend/backend_client.h"
#include "data/local/database.h"
#include "data/local/table.h"
#include "data/sync/sync_engine.h"
#include "support/backend/local_backend.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/sync/virtual_timers.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>
#include <memory>

class QWidget;

namespace qiv::test {

#define QIV_SYNC_STATUS_NOTES_COLUMNS(C)       \
  C(QString, id, "id", col.key())              \
  C(QString, clinicId, "clinic_id", col)       \
  C(QString, title, "title", col)              \
  C(std::optional<QString>, body, "body", col) \
  C(DateTime, updatedAt, "updated_at", col)    \
  C(bool, deleted, "deleted", col.def(false))
QIV_DECLARE_TABLE(StatusNotesTable, "notes", StatusNoteRow, StatusNotesCompanion, QIV_SYNC_STATUS_NOTES_COLUMNS)

// Screens in a language: the default locale and the layout direction.
void useLanguage(const QString& code);
QString shotsDir();
void saveShot(QWidget* widget, const QString& name);

class SyncStatusFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Waits (real time, bounded) until the engine is idle.
  void settle();
  void advance(Micros by);
  // Writes the note and queues it as the member `user` is signed in.
  void save(const QString& id, const QString& title);
  std::vector<OutboxEntry> outbox();
  qint64 outboxIdOf(const QString& rowId);
  // Sets attempts and last_error of every queued row of the note.
  void mark(const QString& rowId, qint64 attempts, const std::optional<QString>& lastError);
  std::optional<StatusNoteRow> local(const QString& id);

  QTemporaryDir dir_;
  std::unique_ptr<BackendStandIn> standIn_;
  BackendStandIn::Account owner_;
  std::unique_ptr<BackendClient> client_;
  std::unique_ptr<Database> db_;
  std::shared_ptr<VirtualTimers> timers_;
  std::map<QString, QString> prefs_;
  QString user_;
  std::unique_ptr<SyncEngine> engine_;
};

template <typename T>
T await(QCoro::Task<T>&& task) {
  return runTask(std::move(task));
}
inline void await(QCoro::Task<>&& task) { runTask(std::move(task)); }

}  // namespace qiv::test
