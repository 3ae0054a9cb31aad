#include "core/errors/app_error_kind.h"
#include "core/errors/backend_errors.h"
#include "core/utils/sync_date.h"
#include "data/access/permissions.h"
#include "data/local/app_database.h"
#include "data/local/connection.h"
#include "data/local/tables/clinic_settings_table.h"
#include "data/local/tables/outbox_entries_table.h"
#include "data/session/clinic_config.h"
#include "data/session/clinic_session.h"
#include "data/settings/offline_clinic_settings_repository.h"
#include "data/sync/outbox_store.h"
#include "data/sync/sync_engine.h"
#include "domain/access/access_refused.h"
#include "support/backend/backend_fixture.h"
#include "support/clinic_data_schema.h"
#include "support/qstring_printer.h"
#include "support/store_unit.h"

#include <gtest/gtest.h>
#include <QTest>

namespace qiv::test {
namespace {

using namespace std::chrono_literals;

// One device of the clinic: the real encrypted store, a sync engine that never
// sends while a test runs, and a signed-in client of the local backend.
class ClinicSettingsRepositoryTest : public BackendFixture {
 protected:
  // The order follows the references: the engine needs the store and the client, and the
  // repository needs these and the permissions. The session is an owner's by default, so a test
  // about refusals has to take rights away first.
  void SetUp() override {
    BackendFixture::SetUp();
    clinicId_ = owner_.clinicId;
    db_ = std::make_unique<AppDatabase>(fixedKeyStore(dir_.filePath("app.db")));
    client_ = &signedInClient(owner_);
    SyncEngineHooks hooks;
    hooks.clinicId = [this] { return clinicId_; };
    hooks.userId = [this] { return owner_.userId; };
    // An hour of gathering keeps queued writes in the outbox far longer than a test lasts. With a
    // short time they could be sent before a test has looked at them.
    hooks.pushGather = std::chrono::hours(1);
    engine_ = std::make_unique<SyncEngine>(*db_, *client_, hooks);
    session_.clinicId = clinicId_;
    session_.userId = owner_.userId;
    session_.role = UserRole::owner;
    session_.isOwner = true;
    session_.status = MemberStatus::active;
    permissions_ = std::make_unique<Permissions>(session_);
    repo_ = std::make_unique<OfflineClinicSettingsRepository>(*db_, *engine_, *client_, permissions_.get(), &config_);
  }
  // The engine is disposed while the store is still open. The repository goes before the engine it
  // refers to, and the store is closed when nothing here uses it any more.
  void TearDown() override {
    runTask(engine_->dispose());
    repo_.reset();
    engine_.reset();
    runTask(db_->close());
    BackendFixture::TearDown();
  }
  template <typename F>
  auto run(F work) {
    return onStore(*db_, std::move(work));
  }
  // Hands the row straight to applyRemote on the store, without asking the server, so each test
  // decides exactly what arrives and in which order.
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
    // The ids are written over whatever the payload holds, so a test names only the columns it is
    // about.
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

  // The clinic's queued settings payloads, in queue order.
  std::vector<Json> queuedPayloads() {
    return run([](Connection& c) {
      std::vector<Json> out;
      for (const auto& e : c.selectRows<OutboxEntriesTable>("WHERE remote_table = 'clinic_settings' ORDER BY id"))
        out.push_back(Json::parse(e.payload.value_or(QString()).toStdString()));
      return out;
    });
  }
  ClinicSettings defaults() const {
    ClinicSettings s;
    s.clinicId = clinicId_;
    return s;
  }
  ClinicSettings save(const ClinicSettings& next, const std::optional<ClinicSettings>& base) {
    return runTask(repo_->save(next, base));
  }

  // Members are destroyed in reverse order, so repo_ goes before config_, and permissions_ before
  // the session_ it was built on.
  QString clinicId_;
  std::unique_ptr<AppDatabase> db_;
  // Not owned here: it points at the client that signedInClient returned by reference.
  BackendClient* client_ = nullptr;
  std::unique_ptr<SyncEngine> engine_;
  ClinicSession session_;
  std::unique_ptr<Permissions> permissions_;
  ClinicConfig config_;
  std::unique_ptr<OfflineClinicSettingsRepository> repo_;
};

TEST_F(ClinicSettingsRepositoryTest, APulledRowReplacesEveryColumnAndIsReadAsTheClinicsSettings) {
  EXPECT_EQ(runTask(repo_->get(clinicId_)), std::nullopt);
  auto watch = repo_->watch(clinicId_);
  // The watch holds an optional inside an optional. The outer one is empty until the first read is
  // done, and the inner one is empty when the clinic has no row.
  ASSERT_TRUE(waitUntil([&] { return watch->value().has_value(); }));
  EXPECT_EQ(*watch->value(), std::nullopt);

  Json row = pulledRow("2026-03-01T10:00:00.000Z");
  row["clinic_name"] = "Lotus Dental";
  row["currency_symbol"] = "﷼";
  // A fractional hour is cut, not rounded: 9.7 is read as 9.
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
  // The pulled row replaces the stored one as a whole. Columns it does not name, such as the
  // booking switch and the procedure catalogue, fall back to their defaults too and do not keep
  // their earlier values.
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
  // Without a stamp the row cannot be compared with the stored one, so it is left out.
  Json unstamped = Json{{"id", clinicId_}, {"clinic_name", "No stamp"}};
  pull(unstamped);
  EXPECT_EQ(stored()->clinicName, "Kept");

  // While an edit of this device waits, a deletion leaves the local row alone.
  queue(Json{{"clinic_name", "Mine"}});
  // A deletion carries no stamp. What decides is the outbox: the queued edit protects the row
  // here, and the same deletion goes through once the outbox is empty.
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
  // In a queued entry 0 means waiting and a negative number means refused. The expected flags are,
  // in order, switch waits, name waits, name refused. A write counts only if it matches the row:
  // with "lotus" in the row, a queued "rose" is an older name and sets nothing. After a refusal, a
  // second write of the same name at 0 does not clear the refused flag. A queued null matches a
  // row without a name.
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
  // Taken only after both writes have shown up, so announcements from building the state are not
  // mistaken for new ones.
  const int before = announced;

  // Another outbox change that leaves the state as it was is not announced.
  runTask(engine_->enqueueUpsert("patients", "p1", Json{{"id", "p1"}, {"clinic_id", clinicId_}}));
  // Something that must not happen cannot be waited for, so the test gives a wrong announcement
  // 100 ms to arrive.
  QTest::qWait(100);
  EXPECT_EQ(announced, before);

  // The server refuses the name (the switch's write still waits).
  refuseAll();
  // refuseAll marks both queued rows, yet the first flag stays true: a refused switch write still
  // counts as waiting. Only the name moves from waiting to refused.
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
  // This name is taken, so an answer in time would be false. Getting nothing shows that a late
  // answer is not passed on as either yes or no.
  standIn_->addFault(
      {.path = "/rest/v1/rpc/is_booking_slug_available", .action = StandInFault::Action::delay, .delayMs = 1500});
  // The held-back answer is never waited for: the server's timer goes with it at the end.
  EXPECT_EQ(runTask(repo_->bookingSlugAvailable("rose-dental")), std::nullopt);
}

TEST_F(ClinicSettingsRepositoryTest, TheServerRefusesALinkNameAnotherClinicHolds) {
  standIn_->putRow(
      "clinic_settings",
      Json{{"id", "other-clinic"}, {"public_booking_slug", "rose-dental"}, {"updated_at", "2026-03-01T10:00:00.000Z"}});
  UpsertOptions merge;
  // The other clinic holds "rose-dental" and this write asks for "Rose-Dental", so the server has
  // to compare names without regard to case.
  const auto failure = failureOf(client_->rest().upsert(
      "clinic_settings", Json{{"id", clinicId_}, {"clinic_id", clinicId_}, {"public_booking_slug", "Rose-Dental"}},
      merge));
  ASSERT_TRUE(failure);
  // An exception of another type is not caught here and fails the test, so the code is checked on
  // a server refusal only.
  try {
    std::rethrow_exception(failure);
  } catch (const RestApiException& e) {
    EXPECT_EQ(e.code(), "23505");
  }
  // The same write with a free name goes through, which ties the refusal above to the name alone.
  runTask(client_->rest().upsert(
      "clinic_settings", Json{{"id", clinicId_}, {"clinic_id", clinicId_}, {"public_booking_slug", "lotus"}}, merge));
  EXPECT_EQ(standIn_->row("clinic_settings", clinicId_)->value("public_booking_slug", Json()), "lotus");
}

TEST_F(ClinicSettingsRepositoryTest, APulledRowGetsThisDevicesUnsentWritesReplayedOverIt) {
  Json row = pulledRow("2026-03-01T10:00:00.000Z");
  row["tooth_status_colors"] = R"({"COMPLETED":"#111111"})";
  row["working_days_csv"] = "1,2,3";
  pull(row);
  // This device recolours PLANNED and adds Saturday; the write waits in the outbox.
  ClinicSettings base = *runTask(repo_->get(clinicId_));
  ClinicSettings next = base;
  next.toothStatusColors["PLANNED"] = "#222222";
  next.workingDays << 6;
  // The save changes two columns against its base, so the queued write carries the colours and the
  // working days but no clinic name.
  save(next, base);

  // Another device's row arrives, older than this device's save: it is
  // stored with the pulled stamp and this device's write on top.
  Json theirs = pulledRow("2026-03-02T10:00:00.000Z");
  theirs["tooth_status_colors"] = R"({"COMPLETED":"#333333"})";
  theirs["working_days_csv"] = "1,2,3,4";
  theirs["clinic_name"] = "Theirs";
  pull(theirs);
  auto after = runTask(repo_->get(clinicId_));
  ASSERT_TRUE(after);
  EXPECT_EQ(after->clinicName, "Theirs");
  // Colours merge by key: COMPLETED comes from the pulled row, PLANNED from the waiting write.
  EXPECT_EQ(after->toothStatusColors, (QMap<QString, QString>{{"COMPLETED", "#333333"}, {"PLANNED", "#222222"}}));
  // The waiting write means "add 6", not "set 1,2,3,6". Replayed over 1,2,3,4 it gives 1,2,3,4,6,
  // and the other device's 4 survives.
  EXPECT_EQ(after->workingDays, (QList<int>{1, 2, 3, 4, 6}));
  // The row keeps the server's stamp even after the replay. With the stamp of the local save,
  // later rows from other devices could look older and be left out.
  EXPECT_EQ(stored()->updatedAt, *SyncDate::parse(QStringLiteral("2026-03-02T10:00:00.000Z")));

  // A parked write is no longer sent, so it is not replayed either.
  run([](Connection& c) {
    for (const auto& e : c.selectRows<OutboxEntriesTable>("WHERE remote_table = 'clinic_settings'"))
      OutboxStore(c).recordRefusal(e.id, OutboxStore::kParkedAt, QStringLiteral("42501"));
  });
  Json later = theirs;
  // The stamp moves on by a day, so the row counts as newer than the stored one and is applied.
  later["updated_at"] = "2026-03-03T10:00:00.000Z";
  pull(later);
  // PLANNED is gone, because the parked write that carried it is no longer laid over the pulled
  // row.
  EXPECT_EQ(runTask(repo_->get(clinicId_))->toothStatusColors, (QMap<QString, QString>{{"COMPLETED", "#333333"}}));
  // Nor does a row without a readable stamp get in.
  Json unstamped = later;
  unstamped.erase("updated_at");
  unstamped["clinic_name"] = "No stamp";
  pull(unstamped);
  EXPECT_EQ(stored()->clinicName, "Theirs");
}

TEST_F(ClinicSettingsRepositoryTest, SavesWaitForTheRowAndWriteOnlyWhatChanged) {
  ClinicSettings named = defaults();
  named.clinicName = "Lotus";
  // Before the first pull of the settings nothing may be written.
  EXPECT_THROW(runTask(repo_->baseForWrite(clinicId_)), SettingsNotReadyException);
  EXPECT_THROW(save(named, std::nullopt), SettingsNotReadyException);
  EXPECT_EQ(stored(), std::nullopt);
  EXPECT_TRUE(queuedPayloads().empty());

  // The first pull found none: edits start from the defaults, and the first
  // save makes the row and sends only what differs from them.
  config_.markSettingsAbsent();
  EXPECT_EQ(runTask(repo_->baseForWrite(clinicId_)), defaults());
  const ClinicSettings saved = save(named, std::nullopt);
  EXPECT_EQ(saved.clinicName, "Lotus");
  EXPECT_EQ(saved.currencySymbol, "$");
  auto payloads = queuedPayloads();
  ASSERT_EQ(payloads.size(), 1u);
  // The four keys are the two ids, the stamp and the one changed column. The default currency is
  // in the saved result but is not sent.
  EXPECT_EQ(payloads[0].size(), 4u);
  EXPECT_EQ(payloads[0]["id"], Json(clinicId_));
  EXPECT_EQ(payloads[0]["clinic_id"], Json(clinicId_));
  EXPECT_EQ(payloads[0]["clinic_name"], "Lotus");
  // The store keeps whole seconds.
  EXPECT_EQ(SyncDate::parse(payloads[0]["updated_at"])->secondsSinceEpoch(), stored()->updatedAt.secondsSinceEpoch());

  // Now that a row exists a save needs the base it was edited from.
  EXPECT_THROW(save(named, std::nullopt), SettingsNotReadyException);
  // Saving what is stored writes and queues nothing.
  const auto stamp = stored()->updatedAt;
  // Base and next are equal, so there is no difference to write. The row keeps its stamp and the
  // queue keeps its single entry.
  EXPECT_EQ(save(saved, saved), saved);
  EXPECT_EQ(queuedPayloads().size(), 1u);
  EXPECT_EQ(stored()->updatedAt, stamp);
}

TEST_F(ClinicSettingsRepositoryTest, TheLinkNameTravelsInARowOfItsOwnAndOnlyTheLastOneWaits) {
  config_.markSettingsAbsent();
  ClinicSettings base = defaults();
  ClinicSettings next = base;
  next.clinicName = "Lotus";
  next.publicBookingSlug = "lotus";
  base = save(next, base);
  auto payloads = queuedPayloads();
  // One save makes two queued writes, so a refused link name does not hold back the other columns.
  ASSERT_EQ(payloads.size(), 2u);
  EXPECT_FALSE(payloads[0].contains("public_booking_slug"));
  EXPECT_EQ(payloads[0]["clinic_name"], "Lotus");
  EXPECT_EQ(payloads[1].size(), 4u);
  EXPECT_EQ(payloads[1]["public_booking_slug"], "lotus");

  // The server refuses it; two more names follow: only the last slug row waits.
  refuseAll();
  for (const char* slug : {"lotus-dental", "lotus-smile"}) {
    next = base;
    next.publicBookingSlug = QString::fromUtf8(slug);
    // Each result becomes the base of the next save, so every round changes the name and nothing
    // else.
    base = save(next, base);
  }
  payloads = queuedPayloads();
  // Three names were saved, but only the last is still queued, and the refused first one is gone
  // as well. The clinic name's write stays, though it was refused too.
  ASSERT_EQ(payloads.size(), 2u);
  EXPECT_EQ(payloads[0]["clinic_name"], "Lotus");
  EXPECT_EQ(payloads[1]["public_booking_slug"], "lotus-smile");
  EXPECT_EQ(stored()->publicBookingSlug, QString("lotus-smile"));
}

TEST_F(ClinicSettingsRepositoryTest, SavesRunInCallOrderEachMergedOverTheOneBefore) {
  Json row = pulledRow("2026-03-01T10:00:00.000Z");
  row["working_days_csv"] = "1,2,3";
  pull(row);
  const ClinicSettings base = *runTask(repo_->get(clinicId_));
  ClinicSettings first = base;
  first.toothStatusColors["PLANNED"] = "#111111";
  first.workingDays = {1, 2};
  first.clinicName = "First";
  ClinicSettings second = base;
  second.toothStatusColors["COMPLETED"] = "#222222";
  second.workingDays = {1, 2, 3, 5};
  second.clinicName = "Second";
  // Both edited from the same base and asked for before either ran.
  auto a = repo_->save(first, base);
  auto b = repo_->save(second, base);
  const ClinicSettings afterFirst = runTask(std::move(a));
  const ClinicSettings afterSecond = runTask(std::move(b));
  EXPECT_EQ(afterFirst.clinicName, "First");
  // Both saves changed the clinic name, so the later one wins. Fields that only one of them
  // changed keep that change.
  EXPECT_EQ(afterSecond.clinicName, "Second");
  EXPECT_EQ(afterSecond.toothStatusColors, (QMap<QString, QString>{{"COMPLETED", "#222222"}, {"PLANNED", "#111111"}}));
  // From the base 1,2,3 the first save removes 3 and the second adds 5. The 3 in the second list
  // was already in its base, so it is no change and does not come back: 1,2,5.
  EXPECT_EQ(afterSecond.workingDays, (QList<int>{1, 2, 5}));
  EXPECT_EQ(runTask(repo_->get(clinicId_)), afterSecond);
}

TEST_F(ClinicSettingsRepositoryTest, OnlyAMemberWhoMayChangeTheSettingsSavesThemAndOnlyForTheirClinic) {
  config_.markSettingsAbsent();
  ClinicSettings named = defaults();
  named.clinicName = "Lotus";
  ClinicSettings other = named;
  other.clinicId = "another-clinic";
  // The session is still an owner's here. The refusal comes from the clinic id, which is not the
  // session's.
  EXPECT_THROW(save(other, std::nullopt), AccessRefused);

  // Permissions was built before this change and still refuses, so it has to read the session at
  // the time of the check and not keep a copy from its construction.
  session_.isOwner = false;
  session_.role = UserRole::receptionist;
  EXPECT_THROW(save(named, std::nullopt), AccessRefused);
  EXPECT_EQ(stored(), std::nullopt);
  EXPECT_TRUE(queuedPayloads().empty());

  // Without a Permissions object nothing can vouch for the user, so the repository refuses the
  // save even with the owner role set back.
  OfflineClinicSettingsRepository unchecked(*db_, *engine_, *client_, nullptr, &config_);
  session_.role = UserRole::owner;
  EXPECT_THROW(runTask(unchecked.save(named, std::nullopt)), AccessRefused);
  EXPECT_EQ(stored(), std::nullopt);
}

TEST_F(ClinicSettingsRepositoryTest, PatchRunsTheChangeOnceOnTheBaseAndPassesItsRefusalOut) {
  // There is no row and no mark that settings are absent, so the patch fails before there is a
  // base to change.
  EXPECT_THROW(runTask(patchClinicSettings(*repo_, clinicId_, [](ClinicSettings s) { return s; })),
               SettingsNotReadyException);
  pull(pulledRow("2026-03-01T10:00:00.000Z"));
  int calls = 0;
  const ClinicSettings saved = runTask(patchClinicSettings(*repo_, clinicId_, [&calls](ClinicSettings s) {
    ++calls;
    s.reminderLeadDays = 3;
    return s;
  }));
  // The change may have side effects, as the counter shows, so it must not be run a second time.
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(saved.reminderLeadDays, 3);
  EXPECT_EQ(runTask(repo_->get(clinicId_)), saved);

  // A type known only to this test: catching it outside proves that the callback's exception comes
  // through unchanged and is not wrapped.
  struct Refusal : std::runtime_error {
    Refusal() : std::runtime_error("no") {}
  };
  const auto before = queuedPayloads().size();
  EXPECT_THROW(
      runTask(patchClinicSettings(*repo_, clinicId_, [](ClinicSettings) -> ClinicSettings { throw Refusal(); })),
      Refusal);
  // The change threw before anything was saved, so the outbox is as long as it was before.
  EXPECT_EQ(queuedPayloads().size(), before);
}

TEST_F(ClinicSettingsRepositoryTest, TheTimeZoneIsFilledOnlyWhereNoneIsSetAndWhileAllowed) {
  // Already finished when awaited, so the fill goes straight on to its own checks.
  auto done = []() -> QCoro::Task<> { co_return; };
  auto fill = [&](bool allowed, QString zone) {
    return runTask(fillClinicTimezone(
        clinicId_, done(), *repo_, [allowed] { return allowed; }, [zone] { return zone; }));
  };
  // No row: nothing to fill.
  EXPECT_EQ(fill(true, "Asia/Tehran"), std::nullopt);
  Json row = pulledRow("2026-03-01T10:00:00.000Z");
  // A zone made only of spaces counts as not set, so it can still be filled.
  row["default_timezone"] = "  ";
  pull(row);
  // Without permission nothing is written, even though a zone is offered and the row lacks one.
  EXPECT_EQ(fill(false, "Asia/Tehran"), std::nullopt);
  EXPECT_EQ(fill(true, ""), std::nullopt);
  EXPECT_TRUE(queuedPayloads().empty());
  const auto filled = fill(true, "Asia/Tehran");
  ASSERT_TRUE(filled);
  EXPECT_EQ(filled->defaultTimezone, QString("Asia/Tehran"));
  // A zone is set now: nothing more is written.
  EXPECT_EQ(fill(true, "Europe/Berlin"), std::nullopt);
  EXPECT_EQ(queuedPayloads().size(), 1u);
  EXPECT_EQ(queuedPayloads()[0]["default_timezone"], "Asia/Tehran");
}

}  // namespace
}  // namespace qiv::test
