#include "core/errors/backend_errors.h"
#include "core/utils/sync_date.h"
#include "data/local/app_database.h"
#include "data/local/connection.h"
#include "data/local/tables/clinic_settings_table.h"
#include "data/local/tables/outbox_entries_table.h"
#include "data/settings/offline_clinic_settings_repository.h"
#include "data/sync/outbox_store.h"
#include "data/sync/sync_engine.h"
#include "support/backend/backend_fixture.h"
#include "support/clinic_data_schema.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <QTest>

namespace qiv::test {
namespace {

using namespace std::chrono_literals;

// One device of the clinic: the real encrypted store, a sync engine that never
// sends while a test runs, and a signed-in client of the local backend.
class ClinicSettingsRepositoryTest : public BackendFixture {
 protected:
  void SetUp() override {
    BackendFixture::SetUp();
    clinicId_ = owner_.clinicId;
    db_ = std::make_unique<AppDatabase>(fixedKeyStore(dir_.filePath("app.db")));
    client_ = &signedInClient(owner_);
    SyncEngineHooks hooks;
    hooks.clinicId = [this] { return clinicId_; };
    hooks.userId = [this] { return owner_.userId; };
    hooks.pushGather = std::chrono::hours(1);
    engine_ = std::make_unique<SyncEngine>(*db_, *client_, hooks);
    repo_ = std::make_unique<OfflineClinicSettingsRepository>(*db_, *engine_, *client_);
  }
  void TearDown() override {
    runTask(engine_->dispose());
    repo_.reset();
    engine_.reset();
    runTask(db_->close());
    BackendFixture::TearDown();
  }
  template <typename F>
  auto run(F work) {
    return runTask(db_->run(std::move(work)));
  }
  void pull(const Json& row) {
    run([row](Connection& c) { OfflineClinicSettingsRepository::applyRemote(c, row); });
  }
  Json pulledRow(const QString& stamp) const {
    return Json{{"id", clinicId_}, {"clinic_id", clinicId_}, {"updated_at", stamp}};
  }
  std::optional<ClinicSettingsRow> stored() {
    const QString id = clinicId_;
    return run([id](Connection& c) { return c.selectOne<ClinicSettingsTableTable>("WHERE id = ?", {id}); });
  }
  // Queues an upsert of the settings row as a settings save would.
  void queue(Json payload) {
    payload["id"] = clinicId_;
    payload["clinic_id"] = clinicId_;
    runTask(engine_->enqueueUpsert(OfflineClinicSettingsRepository::kRemoteTable, clinicId_, payload));
  }
  void refuseAll() {
    run([](Connection& c) {
      for (const auto& e : c.selectRows<OutboxEntriesTable>("WHERE remote_table = 'clinic_settings'"))
        OutboxStore(c).recordRefusal(e.id, -1, QStringLiteral("23505"));
    });
  }
  void clearOutbox() {
    run([](Connection& c) { c.execute("DELETE FROM outbox_entries WHERE id > 0"); });
  }

  QString clinicId_;
  std::unique_ptr<AppDatabase> db_;
  BackendClient* client_ = nullptr;
  std::unique_ptr<SyncEngine> engine_;
  std::unique_ptr<OfflineClinicSettingsRepository> repo_;
};

TEST_F(ClinicSettingsRepositoryTest, APulledRowReplacesEveryColumnAndIsReadAsTheClinicsSettings) {
  EXPECT_EQ(runTask(repo_->get(clinicId_)), std::nullopt);
  auto watch = repo_->watch(clinicId_);
  ASSERT_TRUE(waitUntil([&] { return watch->value().has_value(); }));
  EXPECT_EQ(*watch->value(), std::nullopt);

  Json row = pulledRow("2026-03-01T10:00:00.000Z");
  row["clinic_name"] = "Lotus Dental";
  row["currency_symbol"] = "﷼";
  row["day_start_hour"] = 9.7;
  row["public_booking_enabled"] = true;
  row["public_booking_slug"] = "lotus";
  row["procedure_catalog"] = "{\"fees\":{}}";
  row["visit_status_colors"] = "{\"arrived\":\"#00AA00\"}";
  row["operatories_csv"] = "Chair 1, Chair 2";
  pull(row);
  ASSERT_TRUE(waitUntil([&] { return watch->value() && watch->value()->has_value(); }));
  const ClinicSettings s = **watch->value();
  EXPECT_EQ(s.clinicId, clinicId_);
  EXPECT_EQ(s.clinicName, "Lotus Dental");
  EXPECT_EQ(s.dayStartHour, 9);
  EXPECT_TRUE(s.publicBookingEnabled);
  EXPECT_EQ(s.publicBookingSlug, QString("lotus"));
  EXPECT_EQ(s.procedureCatalogJson, "{\"fees\":{}}");
  EXPECT_EQ(s.visitStatusColors.value("arrived"), "#00AA00");
  EXPECT_EQ(s.operatories, (QList<QString>{"Chair 1", "Chair 2"}));
  EXPECT_EQ(runTask(repo_->get(clinicId_)), s);

  // A later row without the currency and with a null slug: both go back to their defaults.
  Json next = pulledRow("2026-03-02T10:00:00.000Z");
  next["clinic_name"] = "Lotus";
  next["public_booking_slug"] = nullptr;
  next["currency_symbol"] = nullptr;
  pull(next);
  auto after = runTask(repo_->get(clinicId_));
  ASSERT_TRUE(after);
  EXPECT_EQ(after->clinicName, "Lotus");
  EXPECT_EQ(after->currencySymbol, "$");
  EXPECT_EQ(after->publicBookingSlug, std::nullopt);
  EXPECT_FALSE(after->publicBookingEnabled);
  EXPECT_EQ(after->procedureCatalogJson, "{}");
}

TEST_F(ClinicSettingsRepositoryTest, PulledRowsThatMustNotWinAreLeftOut) {
  Json row = pulledRow("2026-03-02T10:00:00.000Z");
  row["clinic_name"] = "Kept";
  pull(row);

  Json older = pulledRow("2026-03-01T10:00:00.000Z");
  older["clinic_name"] = "Older";
  pull(older);
  Json unstamped = Json{{"id", clinicId_}, {"clinic_name", "No stamp"}};
  pull(unstamped);
  EXPECT_EQ(stored()->clinicName, "Kept");

  // While an edit of this device waits, neither a newer row nor a deletion touches the local row.
  queue(Json{{"clinic_name", "Mine"}});
  Json newer = pulledRow("2026-03-03T10:00:00.000Z");
  newer["clinic_name"] = "Theirs";
  pull(newer);
  pull(Json{{"id", clinicId_}, {"__deleted", true}});
  EXPECT_EQ(stored()->clinicName, "Kept");

  clearOutbox();
  pull(Json{{"id", clinicId_}, {"__deleted", true}});
  EXPECT_EQ(stored(), std::nullopt);
}

TEST(BookingLinkSyncTest, QueuedWritesAgainstTheRowsSwitchAndName) {
  using Q = BookingLinkSync::Queued;
  struct Case {
    const char* what;
    bool enabled;
    std::optional<QString> slug;
    std::vector<Q> queued;
    BookingLinkSync expected;
  };
  const std::optional<QString> lotus = QString("lotus");
  const Case cases[] = {
      {"nothing queued", true, lotus, {}, {}},
      {"switch on waits", true, lotus, {{0, Json{{"public_booking_enabled", true}}}}, {true, false, false}},
      {"an older switch value", true, lotus, {{0, Json{{"public_booking_enabled", false}}}}, {}},
      {"name waits", true, lotus, {{0, Json{{"public_booking_slug", "lotus"}}}}, {false, true, false}},
      {"an older name", true, lotus, {{0, Json{{"public_booking_slug", "rose"}}}}, {}},
      {"name refused", true, lotus, {{-1, Json{{"public_booking_slug", "lotus"}}}}, {false, false, true}},
      {"refused and parked", true, lotus, {{-25, Json{{"public_booking_slug", "lotus"}}}}, {false, false, true}},
      {"refused, then sent again",
       true,
       lotus,
       {{-2, Json{{"public_booking_slug", "lotus"}}}, {0, Json{{"public_booking_slug", "lotus"}}}},
       {false, false, true}},
      {"cleared name waits", false, std::nullopt, {{0, Json{{"public_booking_slug", nullptr}}}}, {false, true, false}},
      {"undecodable payload", true, lotus, {{0, Json::object()}}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(BookingLinkSync::of(c.enabled, c.slug, c.queued), c.expected) << c.what;
}

TEST_F(ClinicSettingsRepositoryTest, TheBookingLinkStateFollowsTheOutboxAndIsAnnouncedOnlyWhenItChanges) {
  auto watch = repo_->watchBookingLinkSync(clinicId_);
  int announced = 0;
  QObject::connect(watch.get(), &ValueWatchBase::updated, [&] { ++announced; });
  ASSERT_TRUE(waitUntil([&] { return watch->value().has_value(); }));
  EXPECT_EQ(*watch->value(), BookingLinkSync{});

  // The row is switched on with a name, and both wait in the outbox.
  Json row = pulledRow("2026-03-01T10:00:00.000Z");
  row["public_booking_enabled"] = true;
  row["public_booking_slug"] = "lotus";
  pull(row);
  queue(Json{{"public_booking_enabled", true}});
  queue(Json{{"public_booking_slug", "lotus"}});
  ASSERT_TRUE(waitUntil([&] { return *watch->value() == BookingLinkSync{true, true, false}; }));
  const int before = announced;

  // Another outbox change that leaves the state as it was is not announced.
  runTask(engine_->enqueueUpsert("patients", "p1", Json{{"id", "p1"}, {"clinic_id", clinicId_}}));
  QTest::qWait(100);
  EXPECT_EQ(announced, before);

  // The server refuses the name (the switch's write still waits).
  refuseAll();
  ASSERT_TRUE(waitUntil([&] { return *watch->value() == BookingLinkSync{true, false, true}; }));
  clearOutbox();
  ASSERT_TRUE(waitUntil([&] { return *watch->value() == BookingLinkSync{}; }));
}

TEST_F(ClinicSettingsRepositoryTest, TheServerSaysWhetherAnotherClinicHoldsALinkName) {
  standIn_->putRow(
      "clinic_settings",
      Json{{"id", "other-clinic"}, {"public_booking_slug", "rose-dental"}, {"updated_at", "2026-03-01T10:00:00.000Z"}});
  standIn_->putRow(
      "clinic_settings",
      Json{{"id", clinicId_}, {"public_booking_slug", "lotus"}, {"updated_at", "2026-03-01T10:00:00.000Z"}});
  EXPECT_EQ(runTask(repo_->bookingSlugAvailable("rose-dental")), false);
  EXPECT_EQ(runTask(repo_->bookingSlugAvailable("lotus")), true) << "the clinic's own name is free for it";
  EXPECT_EQ(runTask(repo_->bookingSlugAvailable("tulip")), true);

  // A server that fails, or answers too late, gives no answer.
  repo_->setSlugQuestionLimit(300ms);
  standIn_->addFault({.path = "/rest/v1/rpc/is_booking_slug_available", .status = 500});
  EXPECT_EQ(runTask(repo_->bookingSlugAvailable("tulip")), std::nullopt);
  standIn_->addFault(
      {.path = "/rest/v1/rpc/is_booking_slug_available", .action = StandInFault::Action::delay, .delayMs = 1500});
  EXPECT_EQ(runTask(repo_->bookingSlugAvailable("rose-dental")), std::nullopt);
  QTest::qWait(1500);
}

TEST_F(ClinicSettingsRepositoryTest, TheServerRefusesALinkNameAnotherClinicHolds) {
  standIn_->putRow(
      "clinic_settings",
      Json{{"id", "other-clinic"}, {"public_booking_slug", "rose-dental"}, {"updated_at", "2026-03-01T10:00:00.000Z"}});
  UpsertOptions merge;
  const auto failure = failureOf(client_->rest().upsert(
      "clinic_settings", Json{{"id", clinicId_}, {"clinic_id", clinicId_}, {"public_booking_slug", "Rose-Dental"}},
      merge));
  ASSERT_TRUE(failure);
  try {
    std::rethrow_exception(failure);
  } catch (const RestApiException& e) {
    EXPECT_EQ(e.code(), "23505");
  }
  runTask(client_->rest().upsert(
      "clinic_settings", Json{{"id", clinicId_}, {"clinic_id", clinicId_}, {"public_booking_slug", "lotus"}}, merge));
  EXPECT_EQ(standIn_->row("clinic_settings", clinicId_)->value("public_booking_slug", Json()), "lotus");
}

}  // namespace
}  // namespace qiv::test
