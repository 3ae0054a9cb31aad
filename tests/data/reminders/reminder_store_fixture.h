#pragma once

// One device of the clinic for the reminder tests: the real encrypted store,
// the signed-in member's rights, a sync engine that never sends while a test
// runs, the reminder repository and alarms that are only recorded.

#include "data/local/connection.h"
#include "data/local/tables/reminders_table.h"
#include "data/reminders/offline_reminder_repository.h"
#include "domain/patients/household_sources.h"
#include "support/backend/run_task.h"
#include "support/clinic_data_schema.h"
#include "support/offline_store_fixture.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QStringList>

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

class ReminderStoreTest : public OfflineStoreTest {
 protected:
  void SetUp() override {
    openStore();
    repo_ = std::make_unique<OfflineReminderRepository>(*db_, *engine_, session_, *permissions_, &alarms_);
  }
  void TearDown() override {
    stopEngine();
    repo_.reset();
    closeStore();
  }
  std::optional<ReminderRow> row(const QString& id) {
    return run([id](Connection& c) { return c.selectOne<RemindersTable>("WHERE id = ?", {id}); });
  }
  using OfflineStoreTest::queued;
  std::vector<Json> queued() { return queued(QStringLiteral("reminders")); }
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

  const DateTime nine = DateTime::utc(2030, 5, 6, 9, 0).toLocal();  // as the store reads instants back
  RecordedAlarms alarms_;
  std::unique_ptr<OfflineReminderRepository> repo_;
};

}  // namespace qiv::test
