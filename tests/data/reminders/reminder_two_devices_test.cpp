// Two devices of one clinic and the local backend, each with its own
// encrypted store: a reminder's new title saved on one device stays when the
// other, not having pulled it, marks the reminder done, on the server and on
// both devices; two desks' choices on one reminder each touch only their own
// column, and of one column the later choice stands everywhere.

#include "core/errors/app_error_kind.h"
#include "data/local/connection.h"
#include "data/local/tables/reminders_table.h"
#include "data/reminders/offline_reminder_repository.h"
#include "data/sync/take_backs.h"
#include "support/qstring_printer.h"
#include "support/synced_device.h"

namespace qiv::test {
namespace {

class ReminderDevice : public SyncedDevice {
 public:
  ReminderDevice(const QString& storePath, BackendStandIn& standIn, const BackendStandIn::Account& member,
                 UserRole role)
      : SyncedDevice(storePath, standIn, member, role) {
    repo = std::make_unique<OfflineReminderRepository>(*db, *engine, session, *permissions, nullptr);
  }
  ~ReminderDevice() override {
    stop();
    repo.reset();
  }
  std::optional<ReminderRow> reminder(const QString& id) {
    return run([id](Connection& c) { return c.selectOne<RemindersTable>(QStringLiteral("WHERE id = ?"), {id}); });
  }

  std::unique_ptr<OfflineReminderRepository> repo;
};

using ReminderTwoDevicesTest = SyncedDeviceFixture<ReminderDevice>;

TEST_F(ReminderTwoDevicesTest, ANewTitleSurvivesAnotherDevicesLaterStatusChange) {
  const auto desk = standIn_->addMember(owner_.clinicId, QStringLiteral("desk@clinic.test"),
                                        QStringLiteral("desk-pass-1"), QStringLiteral("receptionist"));
  auto b = newDevice(QStringLiteral("desk"), desk, UserRole::receptionist);
  Reminder r;
  r.id = QStringLiteral("rm-1");
  r.title = QStringLiteral("Order gloves");
  r.dueDate = DateTime::now().add(std::chrono::hours(48)).truncatedToSeconds();
  runTask(device_->repo->saveReminder(r));
  device_->sync();
  b->sync();
  ASSERT_TRUE(b->reminder(r.id));

  r.title = QStringLiteral("Order gloves, size M");
  runTask(device_->repo->saveReminder(r));
  device_->sync();
  runTask(b->repo->updateStatus(r.id, QStringLiteral("done")));
  ASSERT_EQ(b->queued(QStringLiteral("reminders")).back().value("title", std::string()), "Order gloves")
      << "the status change carries the title this device still has";
  b->sync();
  device_->sync();

  const std::optional<Json> server = standIn_->row(QStringLiteral("reminders"), r.id);
  ASSERT_TRUE(server);
  EXPECT_EQ(server->value("title", std::string()), "Order gloves, size M");
  EXPECT_EQ(server->value("status", std::string()), "done");
  for (ReminderDevice* device : {device_.get(), b.get()}) {
    const auto row = device->reminder(r.id);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->title, QStringLiteral("Order gloves, size M"));
    EXPECT_EQ(row->status, QStringLiteral("done"));
    EXPECT_EQ(device->outboxCount(), 0);
  }
}

// Both desks' lists show the reminder pending; the first desk makes its
// choice, the second pulls it and then makes its own from its list's copy.
TEST_F(ReminderTwoDevicesTest, TwoDesksChoicesOnOneReminderSettleColumnByColumn) {
  auto b = newDevice(QStringLiteral("desk"), owner_);
  using Choice = std::function<QCoro::Task<>(OfflineReminderRepository&, QString id)>;
  const auto status = [](const char* to) -> Choice {
    return [to](OfflineReminderRepository& r, QString id) { return r.updateStatus(id, QString::fromLatin1(to)); };
  };
  const Choice remove = [](OfflineReminderRepository& r, QString id) { return r.deleteReminder(id); };
  struct Case {
    const char* name;
    Choice first, second;
    const char* status;
    bool deleted;
  };
  const Case cases[] = {
      {"done, then deleted from the other list", status("done"), remove, "done", true},
      {"deleted, then done from the other list", remove, status("done"), "pending", true},
      {"done, then dismissed from the other list", status("done"), status("dismissed"), "dismissed", false},
      {"dismissed, then done from the other list", status("dismissed"), status("done"), "done", false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reminder r;
    r.id = QStringLiteral("rm-choice-") + QString::number(++n);
    r.title = QStringLiteral("Call the lab");
    r.dueDate = DateTime::now().add(std::chrono::hours(24)).truncatedToSeconds();
    runTask(device_->repo->saveReminder(r));
    device_->sync();
    b->sync();
    runTask(c.first(*device_->repo, r.id));
    device_->sync();
    b->sync();
    runTask(c.second(*b->repo, r.id));
    b->sync();
    device_->sync();

    const std::optional<Json> server = standIn_->row(QStringLiteral("reminders"), r.id);
    ASSERT_TRUE(server);
    EXPECT_EQ(server->value("status", std::string()), c.status) << server->dump();
    EXPECT_EQ(server->value("deleted", false), c.deleted) << server->dump();
    for (ReminderDevice* device : {device_.get(), b.get()}) {
      const auto row = device->reminder(r.id);
      ASSERT_TRUE(row);
      EXPECT_EQ(row->status, QString::fromLatin1(c.status));
      EXPECT_EQ(row->deleted, c.deleted);
      EXPECT_EQ(row->title, QStringLiteral("Call the lab"));
      EXPECT_EQ(device->outboxCount(), 0);
    }
  }
}

// A member marks done, from her list, a reminder another desk removed: her
// desk had pulled the removal while the list still showed it, or had not yet.
// The reminder stays removed everywhere and she is told, either at her tap
// or, once the server refused it, by the changes not kept.
TEST_F(ReminderTwoDevicesTest, AChoiceOverAReminderRemovedElsewhereIsToldAndLeavesItRemoved) {
  auto b = newDevice(QStringLiteral("desk"), owner_);
  for (const bool pulled : {true, false}) {
    SCOPED_TRACE(pulled ? "the removal pulled while the list showed it" : "the removal not yet pulled");
    Reminder r;
    r.id = QStringLiteral("rm-gone-") + QString::number(int(pulled));
    r.title = QStringLiteral("Call the lab");
    r.dueDate = DateTime::now().add(std::chrono::hours(24)).truncatedToSeconds();
    runTask(device_->repo->saveReminder(r));
    device_->sync();
    b->sync();
    runTask(device_->repo->deleteReminder(r.id));
    device_->sync();
    if (pulled) b->sync();
    const int toldBefore = int(runTask(b->engine->takenBackChanges()).size());
    bool refusedAtTap = false;
    try {
      runTask(b->repo->updateStatusFrom(r.id, QStringLiteral("pending"), QStringLiteral("done")));
    } catch (const ChangedElsewhereRefused& e) {
      refusedAtTap = true;
      ASSERT_TRUE(e.clashOf(QStringLiteral("deleted")));
    }
    EXPECT_EQ(refusedAtTap, pulled);
    b->sync();
    device_->sync();

    const std::optional<Json> server = standIn_->row(QStringLiteral("reminders"), r.id);
    ASSERT_TRUE(server);
    EXPECT_EQ(server->value("deleted", false), true) << server->dump();
    EXPECT_EQ(server->value("status", std::string()), "pending") << server->dump();
    for (ReminderDevice* device : {device_.get(), b.get()}) {
      const auto row = device->reminder(r.id);
      ASSERT_TRUE(row);
      EXPECT_TRUE(row->deleted);
      EXPECT_EQ(device->outboxCount(), 0);
    }
    if (!pulled) EXPECT_EQ(int(runTask(b->engine->takenBackChanges()).size()), toldBefore + 1);
  }
}

}  // namespace
}  // namespace qiv::test
