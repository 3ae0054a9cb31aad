#pragma once

// One device of the clinic for the reminder tests: the real encrypted store,
// the signed-in member's rights, a sync engine that never sends while a test
// runs, the reminder repository and alarms that are only recorded.

#include "backend/backend_client.h"
#include "data/access/permissions.h"
#include "data/local/app_database.h"
#include "data/local/connection.h"
#include "data/local/tables/outbox_entries_table.h"
#include "data/local/tables/reminders_table.h"
#include "data/reminders/offline_reminder_repository.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_clock.h"
#include "data/sync/sync_engine.h"
#include "domain/patients/household_sources.h"
#include "support/backend/run_task.h"
#include "support/clinic_data_schema.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QStringList>
#include <QTemporaryDir>

namespace qiv::test {

// Records the alarms it is asked to arm and cancel, in order.
class RecordedAlarms : public ReminderNotifications {
 public:
  QCoro::Task<> cancel(int notificationId) override {
    calls.append(QStringLiteral("cancel %1").arg(notificationId));
    co_return;
  }
  QCoro::Task<> schedule(Reminder reminder) override {
    calls.append(QStringLiteral("schedule ") + reminder.id);
    scheduled.append(reminder);
    co_return;
  }
  QStringList calls;
  QList<Reminder> scheduled;
};

class ReminderStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    SyncClock::setOffset(std::nullopt);
    db_ = std::make_unique<AppDatabase>(fixedKeyStore(dir_.filePath("app.db")));
    session_.clinicId = QStringLiteral("c1");
    session_.userId = QStringLiteral("u1");
    session_.role = UserRole::receptionist;
    session_.status = MemberStatus::active;
    session_.scopeKnown = true;
    permissions_ = std::make_unique<Permissions>(session_);
    BackendConfig config;
    config.baseUrl = QStringLiteral("http://127.0.0.1:9");
    config.anonKey = QStringLiteral("test");
    client_ = std::make_unique<BackendClient>(config, nullptr);
    SyncEngineHooks hooks;
    hooks.clinicId = [this] { return session_.clinicId; };
    hooks.userId = [this] { return session_.userId; };
    hooks.pushGather = std::chrono::hours(1);
    engine_ = std::make_unique<SyncEngine>(*db_, *client_, hooks);
    repo_ = std::make_unique<OfflineReminderRepository>(*db_, *engine_, session_, *permissions_, &alarms_);
  }
  void TearDown() override {
    runTask(engine_->dispose());
    repo_.reset();
    engine_.reset();
    runTask(db_->close());
  }
  template <typename F>
  auto run(F work) {
    return runTask(db_->run(std::move(work)));
  }
  std::optional<ReminderRow> row(const QString& id) {
    return run([id](Connection& c) { return c.selectOne<RemindersTable>("WHERE id = ?", {id}); });
  }
  // The queued payloads of a table, oldest first.
  std::vector<Json> queued(const QString& table = QStringLiteral("reminders")) {
    return run([table](Connection& c) {
      std::vector<Json> out;
      for (const auto& r : c.selectRows<OutboxEntriesTable>("WHERE remote_table = ? ORDER BY id", {table}))
        out.push_back(tryParseJson(r.payload.value_or(QString())).value_or(Json()));
      return out;
    });
  }
  int outboxCount() {
    return int(run([](Connection& c) { return c.scalar("SELECT COUNT(*) FROM outbox_entries").toInteger(); }));
  }
  void clearOutbox() {
    run([](Connection& c) { c.execute("DELETE FROM outbox_entries"); });
  }
  // Applies pulled rows as the sync engine does, then lets the alarms follow.
  void pull(const Json& row) {
    runTask(engine_->applyPulledPage(QStringLiteral("reminders"), {row}));
    // The alarms are looked at on the event loop, from a read queued behind the page.
    QCoreApplication::processEvents();
    run([](Connection&) {});
    QCoreApplication::processEvents();
  }
  static Reminder reminder(const QString& id, const DateTime& due, const QString& channel = "notification") {
    Reminder r;
    r.id = id;
    r.patientId = QStringLiteral("p1");
    r.type = ReminderType::custom;
    r.title = QStringLiteral("Call back");
    r.dueDate = due;
    r.channel = channel;
    return r;
  }
  static QStringList keys(const Json& payload) {
    QStringList out;
    for (const auto& item : payload.items()) out.append(QString::fromStdString(item.key()));
    return out;
  }

  const DateTime nine = DateTime::utc(2030, 5, 6, 9, 0).toLocal();  // as the store reads instants back
  QTemporaryDir dir_;
  std::unique_ptr<AppDatabase> db_;
  ClinicSession session_;
  std::unique_ptr<Permissions> permissions_;
  std::unique_ptr<BackendClient> client_;
  std::unique_ptr<SyncEngine> engine_;
  RecordedAlarms alarms_;
  std::unique_ptr<OfflineReminderRepository> repo_;
};

}  // namespace qiv::test
