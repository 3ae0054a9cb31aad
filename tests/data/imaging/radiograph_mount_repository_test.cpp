// Mounts on the real encrypted store: whole-row writes with their queued
// change and audit entry, the imaging write right, pulled rows (defaults, a
// queued change of this device holding a newer pull back), and the watches.

#include "support/chart_store_fixture.h"

#include "core/utils/sync_date.h"
#include "data/imaging/offline_radiograph_mount_repository.h"
#include "data/local/tables/radiograph_mounts_table.h"
#include "data/sync/pulled_rows.h"
#include "domain/access/access_refused.h"
#include "domain/entities/entity_json.h"
#include "support/store_unit.h"

namespace qiv::test {
namespace {

// Runs the mount repository against a real store and checks it from three sides: the table row,
// the queued changes and the audit count. Local writes go through the repository, while rows from
// other devices enter through the sync handler, so both paths meet in the same table and outbox.
// Because a queued change blocks a pulled row for the same mount, tests that save first must empty
// the outbox before a pull can land. Watches are then expected to follow either path.
class MountStore : public ChartStoreFixture {
 protected:
  void SetUp() override {
    ChartStoreFixture::SetUp();
    mounts_ = std::make_unique<OfflineRadiographMountRepository>(*db_, *engine_, session_, *permissions_);
  }
  // The repository is built on the fixture's store, engine and permissions, so it is released
  // before the base teardown runs.
  void TearDown() override {
    closeStore();
    mounts_.reset();
    ChartStoreFixture::TearDown();
  }
  static RadiographMount mount(const QString& id, DateTime createdAt = DateTime::utc(2024, 2, 1, 9, 0)) {
    RadiographMount m;
    m.id = id;
    m.patientId = QStringLiteral("patient-1");
    m.templateId = QStringLiteral("bw4");
    m.name = QStringLiteral("Bitewings");
    // Slot 2 is entered before slot 1, yet the queued text is expected with 1 first, so the order
    // of entry must not show in the payload.
    m.slotMap = {{2, QStringLiteral("film-b")}, {1, QStringLiteral("film-a")}};
    m.createdAt = createdAt;
    return m;
  }
  // Reads the table directly, so it also returns rows marked deleted, which getMount hides.
  std::optional<RadiographMountRow> stored(const QString& id) {
    return onStore(
        *db_, [id](Connection& c) { return c.selectOne<RadiographMountsTable>(QStringLiteral("WHERE id = ?"), {id}); });
  }
  // Applies one row inside a transaction through the engine's own handler, with the same check for
  // a queued change.
  void pull(const Json& row) {
    runTask(db_->transaction([this, row](Connection& c) {
      applyUnlessPending(c, *engine_->handlerFor(QStringLiteral("radiograph_mounts")), row);
    }));
  }
  std::vector<Json> pushed() { return queued(QStringLiteral("radiograph_mounts")); }

  std::unique_ptr<OfflineRadiographMountRepository> mounts_;
};

TEST_F(MountStore, ASaveQueuesTheWholeMountAndADeleteQueuesItAgainEachTime) {
  runTask(mounts_->saveMount(mount("m1")));
  ASSERT_EQ(pushed().size(), 1u);
  EXPECT_EQ(auditCount(), 1);
  const Json payload = pushed().at(0);
  QStringList keys;
  for (auto it = payload.begin(); it != payload.end(); ++it) keys << QString::fromStdString(it.key());
  // List equality depends on order, so an added, missing or moved key fails here.
  EXPECT_EQ(keys, QStringList({"id", "patient_id", "template_id", "name", "slots", "created_at", "clinic_id",
                               "updated_at", "deleted"}));
  EXPECT_EQ(jsonString(payload, "slots"), "{\"1\":\"film-a\",\"2\":\"film-b\"}");  // the text itself
  EXPECT_EQ(jsonString(payload, "created_at"), "2024-02-01T09:00:00.000Z");
  EXPECT_EQ(runTask(mounts_->getMount(QStringLiteral("m1")))->slotMap, mount("m1").slotMap);

  runTask(mounts_->deleteMount(QStringLiteral("m1")));
  // Moves the first delete's stamp back to around 1970, so the check against 2001 can only pass if
  // the second delete stamps the row again.
  sql(QStringLiteral("UPDATE radiograph_mounts SET updated_at = 1000"));
  runTask(mounts_->deleteMount(QStringLiteral("m1")));
  EXPECT_TRUE(stored("m1")->deleted);
  EXPECT_GT(stored("m1")->updatedAt, DateTime::utc(2001, 1, 1));
  // One save and two deletes make three entries: deleting an already deleted mount still queues,
  // while an unknown id adds nothing.
  EXPECT_EQ(pushed().size(), 3u);
  EXPECT_TRUE(pushed().back()["deleted"].get<bool>());
  runTask(mounts_->deleteMount(QStringLiteral("missing")));
  EXPECT_EQ(pushed().size(), 3u);
  EXPECT_FALSE(runTask(mounts_->getMount(QStringLiteral("m1"))));
}

TEST_F(MountStore, WritingAMountNeedsTheImagingWriteRightForItsPatient) {
  runTask(mounts_->saveMount(mount("m1")));
  // The baseline already holds the entry for m1; four refused writes, two for each role, must
  // leave it unchanged.
  const int outbox = outboxCount();
  for (UserRole role : {UserRole::receptionist, UserRole::lab}) {
    signInAs(role);
    for (auto error :
         {failureOf(mounts_->saveMount(mount("m2"))), failureOf(mounts_->deleteMount(QStringLiteral("m1")))}) {
      ASSERT_TRUE(error);
      EXPECT_THROW(std::rethrow_exception(error), AccessRefused);
    }
  }
  EXPECT_EQ(outboxCount(), outbox);
  EXPECT_FALSE(stored("m2"));
  EXPECT_FALSE(stored("m1")->deleted);
}

TEST_F(MountStore, PulledMounts) {
  // A row without its template and slots takes the free layout and no slots.
  pull(Json{{"id", "m9"},
            {"patient_id", "patient-1"},
            {"name", nullptr},
            {"created_at", "2024-02-02T09:00:00.000Z"},
            {"clinic_id", "clinic-1"},
            {"updated_at", "2024-02-02T09:00:00.000Z"},
            {"deleted", false}});
  ASSERT_TRUE(stored("m9"));
  EXPECT_EQ(stored("m9")->templateId, "free4");
  EXPECT_EQ(stored("m9")->slots, "{}");
  // Unreadable slots are kept as they came, and read as none.
  Json damaged = OfflineRadiographMountRepository::payloadOf(*stored("m9"));
  damaged["slots"] = "{oops";
  // One day later than the stored row, because an older stamp would not replace it.
  damaged["updated_at"] = "2024-02-03T09:00:00.000Z";
  pull(damaged);
  EXPECT_EQ(stored("m9")->slots, "{oops");
  EXPECT_TRUE(runTask(mounts_->getMount(QStringLiteral("m9")))->slotMap.isEmpty());
  // Without a creation time a row is skipped, never dated now.
  Json undated = damaged;
  // A fresh id is needed: under m9 the row stored earlier would be found and the skip would not
  // show.
  undated["id"] = "m10";
  undated.erase("created_at");
  pull(undated);
  EXPECT_FALSE(stored("m10"));

  // A queued change here holds back even a newer pulled row.
  runTask(mounts_->saveMount(mount("m1")));
  Json newer = OfflineRadiographMountRepository::payloadOf(*stored("m1"));
  newer["name"] = "from elsewhere";
  // The far future stamp beats the local save, so only the queued change can hold this row back.
  newer["updated_at"] = "2031-01-01T00:00:00.000Z";
  pull(newer);
  EXPECT_EQ(stored("m1")->name, "Bitewings");
  // With the outbox empty, the identical row now applies.
  sql(QStringLiteral("DELETE FROM outbox_entries"));
  pull(newer);
  EXPECT_EQ(stored("m1")->name, "from elsewhere");
  newer["name"] = "older";
  // Nothing is queued now, so it is the stamp of 2030 against the stored 2031 that rejects this
  // row.
  newer["updated_at"] = "2030-01-01T00:00:00.000Z";
  pull(newer);
  EXPECT_EQ(stored("m1")->name, "from elsewhere");
}

TEST_F(MountStore, WatchesFollowTheMountsNewestFirstAndLetDeletedOnesGo) {
  // Saved oldest first, so finding "new" at the front shows sorting by creation time and not by
  // insertion.
  runTask(mounts_->saveMount(mount("old", DateTime::utc(2023, 5, 1))));
  runTask(mounts_->saveMount(mount("new", DateTime::utc(2024, 5, 1))));
  auto list = mounts_->watchMountsForPatient(QStringLiteral("patient-1"));
  auto one = mounts_->watchMount(QStringLiteral("old"));
  // Watches deliver later, so both need a first value before they are dereferenced below.
  ASSERT_TRUE(waitUntil([&] { return list->value() && list->value()->rows.size() == 2 && one->value(); }));
  EXPECT_EQ(list->value()->rows.at(0).id, "new");
  ASSERT_TRUE(one->value()->mount);
  EXPECT_EQ(one->value()->mount->name, "Bitewings");

  // Deleted on another device: the watch of that mount says it is gone.
  sql(QStringLiteral("DELETE FROM outbox_entries"));
  Json gone = OfflineRadiographMountRepository::payloadOf(*stored("old"));
  gone["deleted"] = true;
  gone["updated_at"] = "2031-01-01T00:00:00.000Z";
  pull(gone);
  // The watch still holds a value; only the mount inside it becomes empty.
  ASSERT_TRUE(waitUntil([&] { return !one->value()->mount; }));
  ASSERT_TRUE(waitUntil([&] { return list->value()->rows.size() == 1; }));
  EXPECT_EQ(runTask(mounts_->getMountsForPatient(QStringLiteral("patient-1"))).size(), 1);
  // Unlike deleted set to true, which keeps a marked row, this form removes the row itself.
  pull(Json{{"id", "new"}, {"__deleted", true}});
  EXPECT_FALSE(stored("new"));
}

}  // namespace
}  // namespace qiv::test
