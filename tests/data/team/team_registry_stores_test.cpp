// The role, provider and device stores on the real encrypted store: pulled
// rows with their defaults, the role matrix in the session, provider order,
// the device registry and this install's id.

#include "support/chart_store_fixture.h"

#include "core/security/secure_storage.h"
#include "core/utils/app_logger.h"
#include "data/local/tables/clinic_roles_table.h"
#include "data/local/tables/devices_table.h"
#include "data/local/tables/outbox_entries_table.h"
#include "data/local/tables/providers_table.h"
#include "data/team/device_id.h"
#include "data/team/offline_clinic_role_repository.h"
#include "data/team/offline_device_repository.h"
#include "data/team/offline_provider_repository.h"
#include "domain/access/access_refused.h"
#include "support/store_unit.h"

#include <QCoro/QCoroSignal>
#include <QUuid>

namespace qiv::test {
namespace {

// Role row ids are built from this value, and some checks below spell out "clinic-1" and
// "clinic-1:dentist", so a new value must be changed there too.
const QString kRegistryClinic = QStringLiteral("clinic-1");
// Baseline stamp for pulled rows. The role matrix test needs it to lie between 2024-01-01, its
// older copy, and 2024-04-01, its newer one.
const char* const kRegistryStamp = "2024-03-01T10:00:00Z";

// Builds the three repositories on one store, session and engine. Rows go in through the engine as
// pulled pages and are checked either in the tables or through a repository, so a test covers both
// the merge and the reading side.
class RegistryStores : public ChartStoreFixture {
 protected:
  void SetUp() override {
    ChartStoreFixture::SetUp();
    roles_ = std::make_unique<OfflineClinicRoleRepository>(*db_, session_, *engine_);
    providers_ = std::make_unique<OfflineProviderRepository>(*db_, session_, *engine_);
    // Stands in for the install id lookup and counts its runs, so a test can tell a remembered id
    // from one asked for again.
    devices_ = std::make_unique<OfflineDeviceRepository>(*db_, session_, *engine_, [this]() -> QCoro::Task<QString> {
      ++idLookups_;
      co_return QStringLiteral("install-1");
    });
  }
  void TearDown() override {
    // The repositories were built on the base fixture's store, session and engine, so they are
    // destroyed before the base tears those down.
    roles_.reset();
    providers_.reset();
    devices_.reset();
    ChartStoreFixture::TearDown();
  }
  // Waits for the page to be applied, so the next statement can read the tables. Work that
  // listeners do afterwards may still be pending, hence the waitUntil calls in the session test.
  void pull(const QString& table, std::vector<Json> rows) { runTask(engine_->applyPulledPage(table, std::move(rows))); }
  // The id joins clinic and role, such as "clinic-1:dentist", so pulling the same role again
  // addresses the same row.
  static Json roleRow(const QString& role, const Json& permissions, const char* at = kRegistryStamp) {
    Json row{{"id", kRegistryClinic + u':' + role}, {"clinic_id", kRegistryClinic}, {"role", role}, {"updated_at", at}};
    // A null value leaves the key out altogether, which is how a test pulls a row that has no
    // permissions.
    if (!permissions.is_null()) row["permissions"] = permissions;
    return row;
  }
  static Json providerRow(const QString& id, const QString& name, const QString& title = {}) {
    Json row{{"id", id}, {"clinic_id", kRegistryClinic}, {"name", name}, {"updated_at", kRegistryStamp}};
    if (!title.isEmpty()) row["title"] = title;
    return row;
  }
  // Reads the table directly, past the repositories, so rows that a list would hide, such as
  // deleted ones, are still found. The result is empty when no row has the id.
  template <typename Table>
  std::optional<typename Table::Row> stored(const QString& id) {
    return onStore(*db_, [id](Connection& c) { return c.selectOne<Table>(QStringLiteral("WHERE id = ?"), {id}); });
  }
  QStringList providerNames(const QList<Provider>& list) {
    QStringList out;
    for (const Provider& p : list) out << p.displayName();
    return out;
  }

  std::unique_ptr<OfflineClinicRoleRepository> roles_;
  std::unique_ptr<OfflineProviderRepository> providers_;
  std::unique_ptr<OfflineDeviceRepository> devices_;
  int idLookups_ = 0;
};

TEST_F(RegistryStores, RoleRowsKeepOnlyBooleanOverrides) {
  struct Case {
    const char* role;
    Json permissions;
    QString stored;
  };
  // Objects are filtered to their boolean entries, so the number 3 under auditRead is dropped.
  // Non-empty text is stored untouched even if it is not JSON. Empty text, a missing key and an
  // array all become an empty object.
  const std::vector<Case> cases = {
      {"dentist", Json{{"rxSign", false}, {"auditRead", 3}}, "{\"rxSign\":false}"},
      {"manager", Json("not json"), "not json"},
      {"assistant", Json(""), "{}"},
      {"lab", Json(), "{}"},
      {"receptionist", Json::array({true}), "{}"},
  };
  for (const Case& c : cases) {
    pull(ClinicRoleRepository::kRemoteTable, {roleRow(QString::fromLatin1(c.role), c.permissions)});
    const auto row = stored<ClinicRolesTable>(kRegistryClinic + u':' + QString::fromLatin1(c.role));
    ASSERT_TRUE(row) << c.role;
    EXPECT_EQ(row->permissionsJson, c.stored) << c.role;
    EXPECT_TRUE(row->isBuiltin) << c.role;
  }
  // The captured pointer lives in the lambda object, not in the coroutine. The lambda is a
  // temporary that lasts until the end of this full expression, so runTask has to finish the
  // coroutine inside it.
  EXPECT_TRUE(runTask([this]() -> QCoro::Task<bool> {
    auto watch = roles_->watchRoles();
    // The value is dereferenced on the next line, so the first update has to arrive before that.
    co_await qCoro(watch.get(), &ValueWatchBase::updated);
    co_return watch->value()->size() == 5;
  }()));
}

TEST_F(RegistryStores, TheSessionHoldsTheMatrixOfTheMembersRoleAndFollowsItsChanges) {
  pull(ClinicRoleRepository::kRemoteTable, {roleRow(QStringLiteral("dentist"), Json{{"rxSign", false}}),
                                            roleRow(QStringLiteral("manager"), Json{{"auditRead", false}})});
  runTask(roles_->primeSession());
  runTask(roles_->primeSession());  // twice: still one listening
  ASSERT_TRUE(session_.roleMatrix);
  EXPECT_EQ(session_.roleMatrix->value(QStringLiteral("rxSign")), false);

  // The member's role changes: the manager's row is picked.
  session_.role = UserRole::manager;
  // The role is a plain field, so setting it tells nobody. The bump comes after the assignment so
  // that whoever reacts to it reads the new role.
  session_.bumpRevision();
  ASSERT_TRUE(waitUntil([this] { return session_.roleMatrix && session_.roleMatrix->contains("auditRead"); }));

  // An older copy is ignored; a newer one is applied.
  pull(ClinicRoleRepository::kRemoteTable,
       {roleRow(QStringLiteral("manager"), Json{{"auditRead", true}}, "2024-01-01T00:00:00Z")});
  pull(ClinicRoleRepository::kRemoteTable,
       {roleRow(QStringLiteral("manager"), Json{{"reportsAll", false}}, "2024-04-01T00:00:00Z")});
  // Waiting for reportsAll proves the April copy arrived. That auditRead is then gone shows that a
  // newer row replaces the whole matrix and is not merged key by key.
  ASSERT_TRUE(waitUntil([this] { return session_.roleMatrix && session_.roleMatrix->contains("reportsAll"); }));
  EXPECT_FALSE(session_.roleMatrix->contains(QStringLiteral("auditRead")));

  // A role without a row: none, the built-in defaults apply.
  session_.role = UserRole::receptionist;
  session_.bumpRevision();
  ASSERT_TRUE(waitUntil([this] { return !session_.roleMatrix; }));

  // A realtime delete of the member's role row clears the matrix.
  session_.role = UserRole::dentist;
  session_.bumpRevision();
  // The matrix must be seen filled first. Otherwise the wait after the delete could succeed at
  // once on the empty state left by the receptionist.
  ASSERT_TRUE(waitUntil([this] { return session_.roleMatrix.has_value(); }));
  pull(ClinicRoleRepository::kRemoteTable, {Json{{"id", "clinic-1:dentist"}, {"__deleted", true}}});
  ASSERT_TRUE(waitUntil([this] { return !session_.roleMatrix; }));
}

TEST_F(RegistryStores, ProvidersComeInNameOrderWithTheirDefaults) {
  Json inactive = providerRow(QStringLiteral("p3"), QStringLiteral("Bahram"));
  inactive["active"] = false;
  Json gone = providerRow(QStringLiteral("p4"), QStringLiteral("Ziba"));
  gone["deleted"] = true;
  Json colored = providerRow(QStringLiteral("p2"), QStringLiteral("Sara"), QStringLiteral("DDS"));
  // 4278190335 is 0xFF0000FF, above the signed 32-bit limit of 2147483647, so the colour has to
  // travel as a wider or unsigned number.
  colored["color_value"] = 4278190335LL;
  pull(ProviderRepository::kRemoteTable,
       {providerRow(QStringLiteral("p1"), QStringLiteral("مریم"), QStringLiteral("دندان‌پزشک")), colored,
        inactive, gone, providerRow(QStringLiteral("p0"), QStringLiteral("Sara"), QStringLiteral("DDS"))});
  // Same display name: the ids decide. A Persian title follows "، ".
  const QList<Provider> all = runTask(providers_->getProviders());
  // p1 is pulled first but listed last, because its Persian name sorts after the Latin ones. The
  // deleted p4 is left out, while the inactive p3 stays.
  EXPECT_EQ(providerNames(all),
            (QStringList{"Bahram", "Sara, DDS", "Sara, DDS", QString::fromUtf8("مریم، دندان‌پزشک")}));
  // p2 was pulled before p0, so arrival order cannot explain this result.
  EXPECT_EQ(all[1].id, QStringLiteral("p0"));
  EXPECT_EQ(all[2].colorValue, 4278190335u);
  // Five rows were pulled. Without the deleted p4 there are four, and asking for active ones only
  // also drops p3, which leaves three.
  EXPECT_EQ(runTask(providers_->getProviders(true)).size(), 3);
  EXPECT_EQ(providerNames(runTask(providers_->getProviders())).size(), 4);
  const auto withDeleted = runTask([this]() -> QCoro::Task<qsizetype> {
    // Here the flag asks for deleted providers too, unlike the flag of getProviders, which limits
    // the list to active ones.
    auto watch = providers_->watchProviders(true);
    co_await qCoro(watch.get(), &ValueWatchBase::updated);
    co_return watch->value()->size();
  }());
  EXPECT_EQ(withDeleted, 5);

  // Without `active` and `name`: active, with an empty name.
  pull(ProviderRepository::kRemoteTable,
       {Json{{"id", "p5"}, {"clinic_id", kRegistryClinic}, {"updated_at", kRegistryStamp}}});
  const auto bare = stored<ProvidersTable>(QStringLiteral("p5"));
  ASSERT_TRUE(bare);
  EXPECT_TRUE(bare->active);
  EXPECT_EQ(bare->name, QString());

  // A colour that is no whole number fails the row; the store is unchanged.
  Json badColor = providerRow(QStringLiteral("p6"), QStringLiteral("Nima"));
  badColor["color_value"] = "red";
  pull(ProviderRepository::kRemoteTable, {badColor});
  EXPECT_FALSE(stored<ProvidersTable>(QStringLiteral("p6")));
}

TEST_F(RegistryStores, APulledProviderNeverOverwritesAnUnsentLocalEdit) {
  pull(ProviderRepository::kRemoteTable, {providerRow(QStringLiteral("p1"), QStringLiteral("Sara"))});
  ProviderRow edited = *stored<ProvidersTable>(QStringLiteral("p1"));
  edited.name = QStringLiteral("Sara K.");
  // The wire form is queued together with the local write, which leaves the edit waiting to be
  // sent when the pulls below arrive.
  runTask(engine_->enqueueUpsert(ProviderRepository::kRemoteTable, QStringLiteral("p1"), edited.toWire(),
                                 [edited](Connection& c) { c.insertOrUpdate(edited); }));
  Json newer = providerRow(QStringLiteral("p1"), QStringLiteral("Server name"));
  // A stamp far ahead of the local row rules out age as the reason the pulled copy loses. Only the
  // waiting edit can hold it back, and it holds back the realtime delete as well.
  newer["updated_at"] = "2030-01-01T00:00:00Z";
  pull(ProviderRepository::kRemoteTable, {newer});
  pull(ProviderRepository::kRemoteTable, {Json{{"id", "p1"}, {"__deleted", true}}});
  const auto row = stored<ProvidersTable>(QStringLiteral("p1"));
  ASSERT_TRUE(row);
  EXPECT_EQ(row->name, QStringLiteral("Sara K."));
}

TEST_F(RegistryStores, DeviceRowsAreStoredWithDefaultsAndRemovedWhenDeleted) {
  Json bare{{"id", "d1"}, {"clinic_id", kRegistryClinic}, {"updated_at", kRegistryStamp}};
  Json full{{"id", "d2"},
            {"clinic_id", kRegistryClinic},
            {"user_id", "user-dentist"},
            {"device_id", "install-1"},
            {"platform", "linux"},
            {"app_version", "1.0.0+1"},
            {"revoked", true},
            {"blocked", "true"},  // only the bool true counts
            {"display_name", "Front desk"},
            {"approved_at", "2024-03-01T09:00:00Z"},
            {"last_asn", 12.7},
            {"last_ip_hash", "9f2c"},
            {"refresh_token_families", 3.9},
            {"updated_at", kRegistryStamp}};
  pull(DeviceRepository::kRemoteTable, {bare, full});
  const auto d1 = stored<DevicesTable>(QStringLiteral("d1"));
  ASSERT_TRUE(d1);
  EXPECT_EQ(d1->userId, QString());
  EXPECT_EQ(d1->deviceId, QString());
  EXPECT_EQ(d1->platform, QString());
  EXPECT_EQ(d1->refreshTokenFamilies, 0);
  // Missing optional columns stay empty and do not become zero or empty text, unlike the token
  // family count above.
  EXPECT_FALSE(d1->lastAsn);
  EXPECT_FALSE(d1->lastIpHash);
  const auto d2 = stored<DevicesTable>(QStringLiteral("d2"));
  ASSERT_TRUE(d2);
  EXPECT_TRUE(d2->revoked);
  EXPECT_FALSE(d2->blocked);
  EXPECT_EQ(d2->displayName, QStringLiteral("Front desk"));
  // Fractions are cut off, not rounded: 12.7 becomes 12 here, and 3.9 becomes 3 below.
  EXPECT_EQ(d2->lastAsn, 12);
  EXPECT_EQ(d2->lastIpHash, QStringLiteral("9f2c"));
  EXPECT_EQ(d2->refreshTokenFamilies, 3);

  // A text column of another kind fails the row.
  Json wrongKind = bare;
  wrongKind["id"] = "d3";
  wrongKind["platform"] = 7;
  // Both bad rows are copies of one that was stored without trouble, so the single changed value
  // must be what fails each. Text is refused for a number column even when it reads as a number,
  // as "12" does.
  Json wordAsn = bare;
  wordAsn["id"] = "d4";
  wordAsn["last_asn"] = "12";
  pull(DeviceRepository::kRemoteTable, {wrongKind, wordAsn});
  EXPECT_FALSE(stored<DevicesTable>(QStringLiteral("d3")));
  EXPECT_FALSE(stored<DevicesTable>(QStringLiteral("d4")));

  // A soft deletion removes the row.
  Json deleted = full;
  // The stamp equals that of the stored row, so a deletion does not need a newer one to take
  // effect.
  deleted["deleted"] = true;
  pull(DeviceRepository::kRemoteTable, {deleted});
  EXPECT_FALSE(stored<DevicesTable>(QStringLiteral("d2")));
  const auto listed = runTask([this]() -> QCoro::Task<qsizetype> {
    auto watch = devices_->watchClinicDevices();
    co_await qCoro(watch.get(), &ValueWatchBase::updated);
    co_return watch->value()->size();
  }());
  // Only d1 is left: d2 was just removed, and d3 and d4 were never stored.
  EXPECT_EQ(listed, 1);
}

TEST_F(RegistryStores, OwnDeviceRowIsThisInstallsRowOfTheSignedInUser) {
  struct Case {
    const char* name;
    QString deviceId, userId;
    bool own;
  };
  const std::vector<Case> cases = {
      {"this install", "install-1", "user-dentist", true},
      {"another install", "install-2", "user-dentist", false},
      {"empty device id", "", "user-dentist", false},
      {"another user", "install-1", "user-other", false},
  };
  // Both the device id and the user have to match. One repository answers all four cases, which
  // the lookup count below relies on.
  for (const Case& c : cases) EXPECT_EQ(runTask(devices_->isOwnDeviceRow(c.deviceId, c.userId)), c.own) << c.name;
  EXPECT_EQ(idLookups_, 1) << "the id is asked once";
  // With nobody signed in, even the pair that counted as own a moment ago no longer does.
  session_.userId.reset();
  EXPECT_FALSE(runTask(devices_->isOwnDeviceRow(QStringLiteral("install-1"), QStringLiteral("user-dentist"))));
}

// Secure storage that fails every read and write.
class BrokenSecureStorage : public SecureStorage {
 public:
  QCoro::Task<std::optional<QString>> read(QString) override {
    throw std::runtime_error("no keyring");
    // Never reached, but a co_return is what makes this function a coroutine. The exception is
    // therefore kept in the task and thrown where it is awaited, not at the call itself.
    co_return std::nullopt;
  }
  QCoro::Task<> write(QString, QString) override {
    throw std::runtime_error("no keyring");
    co_return;
  }
  QCoro::Task<> remove(QString) override { co_return; }
};

TEST(DeviceIdTest, OneStableIdAcrossStartsAndOnePerRunWithoutSecureStorage) {
  // The id is remembered for the whole process, so each part of this test starts by forgetting
  // what an earlier part or test left behind.
  DeviceId::resetForTesting();
  InMemorySecureStorage storage;
  const QString first = runTask(DeviceId::get(storage));
  // Parsing gives a null id for text that is not a UUID, so this checks the format too.
  EXPECT_FALSE(QUuid::fromString(first).isNull());
  EXPECT_EQ(runTask(storage.read(DeviceId::kStorageKey)), first);
  DeviceId::resetForTesting();  // a later start
  // The remembered copy is gone, so the same id can only have come back from storage.
  EXPECT_EQ(runTask(DeviceId::get(storage)), first);

  DeviceId::resetForTesting();
  BrokenSecureStorage broken;
  const QString ephemeral = runTask(DeviceId::get(broken));
  EXPECT_FALSE(ephemeral.isEmpty());
  // Nothing could be saved, so the id must have been kept in memory for the rest of the run.
  EXPECT_EQ(runTask(DeviceId::get(broken)), ephemeral);
  // Keeps the temporary id from leaking into later tests of the same process.
  DeviceId::resetForTesting();
}

}  // namespace
}  // namespace qiv::test

namespace qiv::test {
namespace {

// The server's answer to a changed cell lands only where no newer copy did,
// and keeps the row's time stamp so the server's own row wins at the next pull.
TEST_F(RegistryStores, TheAnsweredMatrixIsWrittenOnlyOverTheCopyTheCallStartedFrom) {
  // The answer carries only a role, so the clinic half of the row id has to come from the session.
  session_.clinicId = kRegistryClinic;
  const QString dentist = kRegistryClinic + QStringLiteral(":dentist");

  // No row yet: inserted at the epoch, the text kept as answered.
  runTask(roles_->writeReturnedMatrix(QStringLiteral("dentist"), Json("{\"rxSign\":false}"), std::nullopt));
  auto row = stored<ClinicRolesTable>(dentist);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->permissionsJson, u"{\"rxSign\":false}");
  // Time zero is older than the stamp of a real pulled row, so the next pull replaces this text.
  // The pull of the dentist row further down depends on that.
  EXPECT_EQ(row->updatedAt.millisecondsSinceEpoch(), 0);
  EXPECT_TRUE(row->isBuiltin);

  // A pulled row landed before the insert: the insert gives way.
  pull(ClinicRoleRepository::kRemoteTable, {roleRow(QStringLiteral("manager"), Json{{"auditRead", false}})});
  // The missing last argument says no row was there when the call began. A manager row exists by
  // now, so the answer must not touch it.
  runTask(roles_->writeReturnedMatrix(QStringLiteral("manager"), Json(""), std::nullopt));
  EXPECT_EQ(stored<ClinicRolesTable>(kRegistryClinic + QStringLiteral(":manager"))->permissionsJson,
            u"{\"auditRead\":false}");

  // Over the copy read before the call: rewritten, its stamp kept; a map keeps its booleans.
  pull(ClinicRoleRepository::kRemoteTable, {roleRow(QStringLiteral("dentist"), Json{{"rxSign", false}})});
  // This snapshot is what a caller would have read before asking the server. It is used again at
  // the end, when the store has moved on.
  const auto before = stored<ClinicRolesTable>(dentist);
  runTask(roles_->writeReturnedMatrix(QStringLiteral("dentist"), Json{{"rxSign", false}, {"auditRead", true}, {"x", 1}},
                                      before));
  row = stored<ClinicRolesTable>(dentist);
  // The number under x is dropped, and the keys keep the order they were given in, so this text
  // comparison depends on that order.
  EXPECT_EQ(row->permissionsJson, u"{\"rxSign\":false,\"auditRead\":true}");
  EXPECT_EQ(row->updatedAt, before->updatedAt);

  // A newer copy landed while the call ran: the older answer is dropped and said so.
  pull(ClinicRoleRepository::kRemoteTable,
       {roleRow(QStringLiteral("dentist"), Json{{"imagingDelete", true}}, "2024-03-02T10:00:00Z")});
  // The snapshot is stamped 1 March but the stored row now says 2 March, so the answer belongs to
  // a copy that has been replaced.
  runTask(roles_->writeReturnedMatrix(QStringLiteral("dentist"), Json(""), before));
  EXPECT_EQ(stored<ClinicRolesTable>(dentist)->permissionsJson, u"{\"imagingDelete\":true}");
  const QStringList lines = AppLogger::recentLines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& line) {
    return line.contains(QStringLiteral("matrix answer for dentist skipped: a newer copy landed first"));
  }));
}

}  // namespace
}  // namespace qiv::test

namespace qiv::test {
namespace {

// Returns the payloads in the order they were queued. A missing or unreadable payload becomes a
// null value and is not skipped, so counts and positions still match the queue entries.
std::vector<Json> registryQueued(AppDatabase& db, const QString& table) {
  return onStore(db, [table](Connection& c) {
    std::vector<Json> out;
    for (const auto& row :
         c.selectRows<OutboxEntriesTable>(QStringLiteral("WHERE remote_table = ? ORDER BY id"), {table}))
      out.push_back(tryParseJson(row.payload.value_or(QString())).value_or(Json()));
    return out;
  });
}

// Provider writes belong to whoever manages the team: checked inside the
// write, and a deletion undone by saving again.
TEST_F(RegistryStores, AProviderIsDeletedAndSavedAgainByATeamManagerOnly) {
  // Unlike the fixture's repository, this one is given the permissions object, which the refusal
  // below depends on.
  OfflineProviderRepository providers(*db_, session_, *engine_, permissions_.get());
  const Provider sara{QStringLiteral("prov-s"), QStringLiteral("Sara Ahmadi"), QStringLiteral("DDS"), 0xFF00838F, true};

  signInAs(UserRole::receptionist);
  // The refusal leaves the task as an exception. The two checks after it show that neither the
  // table nor the queue was touched before it was thrown.
  EXPECT_THROW(runTask(providers.saveProvider(sara)), AccessRefused);
  EXPECT_FALSE(stored<ProvidersTable>(sara.id)) << "nothing is written";
  EXPECT_TRUE(registryQueued(*db_, ProviderRepository::kRemoteTable).empty());

  signInAs(UserRole::owner);
  runTask(providers.saveProvider(sara));
  runTask(providers.deleteProvider(sara.id));
  EXPECT_TRUE(runTask(providers.getProviders()).isEmpty());
  // Saving the same id again brings the deleted provider back, with no separate restore step.
  runTask(providers.saveProvider(sara));
  runTask(providers.deleteProvider(QStringLiteral("unknown")));
  const std::vector<Json> queued = registryQueued(*db_, ProviderRepository::kRemoteTable);
  ASSERT_EQ(queued.size(), 3u) << "one upsert per write; an unknown id queues nothing";
  // The fallback is the opposite of the expected value here and on the next line, so a payload
  // without the deleted key fails the check.
  EXPECT_EQ(queued[1].value("deleted", false), true);
  EXPECT_EQ(queued[2].value("deleted", true), false);
  EXPECT_EQ(queued[2].value("color_value", Json()), Json(0xFF00838Fu)) << "an earlier shade is kept as stored";
  EXPECT_EQ(queued[2].value("clinic_id", std::string()), "clinic-1");
  // The whole provider is compared, so deleting and saving again must have lost none of the
  // compared fields.
  EXPECT_EQ(runTask(providers.getProviders()), QList<Provider>{sara});
}

}  // namespace
}  // namespace qiv::test
