// Two devices of one clinic and the local backend, each with its own
// encrypted store: a change of some columns of a follow-up on one device
// never takes away what the other device changed of other columns, on the
// server or on either device, even when the second device had not pulled the
// first one's change.

#include "data/follow_ups/offline_follow_up_repository.h"
#include "data/local/connection.h"
#include "data/local/tables/follow_ups_table.h"
#include "support/qstring_printer.h"
#include "support/synced_device.h"

namespace qiv::test {
namespace {

class FollowUpDevice : public SyncedDevice {
 public:
  FollowUpDevice(const QString& storePath, BackendStandIn& standIn, const BackendStandIn::Account& member,
                 UserRole role)
      : SyncedDevice(storePath, standIn, member, role) {
    repo = std::make_unique<OfflineFollowUpRepository>(*db, *engine, session, permissions.get());
  }
  ~FollowUpDevice() override {
    stop();
    repo.reset();
  }
  std::optional<FollowUpRow> followUp(const QString& id) {
    return run([id](Connection& c) { return c.selectOne<FollowUpsTable>(QStringLiteral("WHERE id = ?"), {id}); });
  }

  std::unique_ptr<OfflineFollowUpRepository> repo;
};

using FollowUpTwoDevicesTest = SyncedDeviceFixture<FollowUpDevice>;

// What the second device changes, having not pulled the first one's assignment.
struct LateChange {
  const char* name;
  std::function<QCoro::Task<>(OfflineFollowUpRepository&, const QString& id)> change;
  const char* column;  // the wire column it changes
  Json value;          // and the value it leaves there
};

TEST_F(FollowUpTwoDevicesTest, AnAssignmentSurvivesAnotherDevicesLaterChangeOfOtherColumns) {
  const auto desk = standIn_->addMember(owner_.clinicId, QStringLiteral("desk@clinic.test"),
                                        QStringLiteral("desk-pass-1"), QStringLiteral("receptionist"));
  const auto dentist = standIn_->addMember(owner_.clinicId, QStringLiteral("dentist@clinic.test"),
                                           QStringLiteral("dentist-pass-1"), QStringLiteral("dentist"));
  auto b = newDevice(QStringLiteral("desk"), desk, UserRole::receptionist);
  const std::vector<LateChange> changes = {
      {"a staff note",
       [](OfflineFollowUpRepository& r, const QString& id) { return r.setNote(id, QStringLiteral("left a message")); },
       "note", Json("left a message")},
      {"the priority", [](OfflineFollowUpRepository& r, const QString& id) { return r.markUrgent(id, std::nullopt); },
       "priority", Json(2)},
  };
  for (const LateChange& late : changes) {
    SCOPED_TRACE(late.name);
    const FollowUp made = runTask(device_->repo->addManual(DateTime::now().add(std::chrono::hours(72)),
                                                           QStringLiteral("recall call"), std::nullopt, std::nullopt));
    device_->sync();
    b->sync();
    ASSERT_TRUE(b->followUp(made.id));

    runTask(device_->repo->assign(made.id, dentist.userId, std::nullopt));
    device_->sync();
    runTask(late.change(*b->repo, made.id));
    b->sync();
    device_->sync();

    const std::optional<Json> server = standIn_->row(QStringLiteral("follow_ups"), made.id);
    ASSERT_TRUE(server);
    EXPECT_EQ(server->value("assignee_id", Json()), Json(dentist.userId.toStdString()));
    EXPECT_EQ(server->value(late.column, Json()), late.value);
    for (FollowUpDevice* device : {device_.get(), b.get()}) {
      const auto row = device->followUp(made.id);
      ASSERT_TRUE(row);
      EXPECT_EQ(row->assigneeId, std::optional(dentist.userId))
          << "on " << device->session.userId.value_or(QString()).toStdString();
      EXPECT_EQ(OfflineFollowUpRepository::payloadOf(*row).value(late.column, Json()), late.value)
          << "on " << device->session.userId.value_or(QString()).toStdString();
      EXPECT_EQ(device->outboxCount(), 0);
    }
  }
}

}  // namespace
}  // namespace qiv::test
