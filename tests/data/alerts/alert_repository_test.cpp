// The clinic's alerts and members' receipts on the real encrypted store: what
// each write stores and queues, the purge of an alert with its receipts in
// one unit, the receipts of an alert's current raising, and pulled rows
// (deletions, missing keys, older copies, pending local changes).

#include "support/chart_store_fixture.h"

#include "core/utils/clock.h"
#include "core/utils/sync_date.h"
#include "data/alerts/offline_alert_repository.h"
#include "data/local/tables/alert_receipts_table.h"
#include "data/local/tables/alerts_table.h"
#include "support/store_unit.h"

namespace qiv::test {
namespace {

using std::chrono::minutes;
using std::chrono::seconds;
// Ages in the purge test are whole multiples of this, such as 31 * kAlertDay, counted back from
// the overridden clock.
const Micros kAlertDay = std::chrono::hours(24);

// Runs the repository against the fixture's database, sync engine and session. The helpers read
// the tables and the outbox directly instead of through the repository, so a test can see deleted
// flags and queued payloads that getAlerts() would not show.
class AlertStore : public ChartStoreFixture {
 protected:
  // The base runs first because db_ and engine_ are dereferenced here. The clock_ member is
  // constructed before SetUp, so the overridden time already holds while the store is being
  // prepared.
  void SetUp() override {
    ChartStoreFixture::SetUp();
    alerts_ = std::make_unique<OfflineAlertRepository>(*db_, *engine_, session_);
  }
  // Reverse order of SetUp: the repository goes before the store and engine it was built on.
  void TearDown() override {
    alerts_.reset();
    ChartStoreFixture::TearDown();
  }
  // The id is derived from the dedupe key, so two calls with the same key address one row. Saving
  // alertOf("k", later) therefore raises clinic-1:k again instead of adding a second alert. The
  // patient is left unset, which the payload check expects to see as null.
  static Alert alertOf(const QString& dedupe, const DateTime& raised, Json args = Json::object()) {
    Alert a;
    a.id = QStringLiteral("clinic-1:") + dedupe;
    a.kind = AlertKind::urgentRequest;
    a.dedupeKey = dedupe;
    a.entityId = QStringLiteral("r-1");
    a.label = QStringLiteral("Walk-in");
    a.args = std::move(args);
    a.raisedAt = raised;
    return a;
  }
  // The query does not filter on the deleted flag, so a purged alert still comes back with deleted
  // set. An empty result means that there is no row at all.
  std::optional<AlertRow> storedAlertRow(const QString& id) {
    return onStore(*db_,
                   [id](Connection& c) { return c.selectOne<AlertRowsTable>(QStringLiteral("WHERE id = ?"), {id}); });
  }
  // Receipts made by the repository have the alert's id and the user's id joined by a colon as
  // their id, for example clinic-1:old:u-1.
  std::optional<AlertReceiptRow> storedReceiptRow(const QString& id) {
    return onStore(
        *db_, [id](Connection& c) { return c.selectOne<AlertReceiptsTable>(QStringLiteral("WHERE id = ?"), {id}); });
  }
  // The queued payloads of a table, oldest first.
  std::vector<Json> queuedOf(const char* table) {
    // Entries pile up during a test unless it deletes them, so the sizes checked later are running
    // totals or are compared with a size taken beforehand.
    const QString t = QString::fromLatin1(table);
    const auto texts = onStore(*db_, [t](Connection& c) {
      QStringList out;
      c.query(QStringLiteral("SELECT payload FROM outbox_entries WHERE remote_table = ? ORDER BY id"), {t},
              [&out](const ResultRow& r) { out << r.text(0); });
      return out;
    });
    std::vector<Json> out;
    for (const auto& text : texts) out.push_back(Json::parse(text.toStdString()));
    return out;
  }
  // Goes through the engine as a page of one row, so the engine's checks apply as well as the
  // repository's.
  void pullAlert(const Json& row) { runTask(engine_->applyPulledPage(QStringLiteral("alerts"), {row})); }
  // Past the sync engine's own checks, as a realtime notice could arrive.
  void applyDirect(const Json& row) {
    // The last argument is the signed-in clinic. It fills in a missing clinic_id, and a row that
    // names another clinic is not stored.
    onStore(*db_, [row](Connection& c) { OfflineAlertRepository::applyRemote(c, row, QStringLiteral("clinic-1")); });
  }
  void pullReceipt(const Json& row) { runTask(engine_->applyPulledPage(QStringLiteral("alert_receipts"), {row})); }
  QStringList idsOf(const QList<Alert>& list) {
    QStringList out;
    for (const Alert& a : list) out << a.id;
    return out;
  }

  // Time stands at 09:30 UTC until a test advances or sets it, which lets stamps be compared for
  // equality instead of within a tolerance.
  ClockOverride clock_{DateTime::utc(2024, 5, 1, 9, 30)};
  std::unique_ptr<OfflineAlertRepository> alerts_;
};

TEST_F(AlertStore, ASaveStoresAndQueuesTheWholeRowAndReplacesEveryColumn) {
  const DateTime raised = DateTime::utc(2024, 5, 1, 9, 0);
  runTask(alerts_->save(alertOf("urgent_request:r-1", raised, Json{{"reason", "pain"}})));
  auto queued = queuedOf("alerts");
  ASSERT_EQ(queued.size(), 1u);
  // Keys are compared as an ordered list, so a column that is missing, added or in another
  // position fails here even if every value is right.
  std::vector<std::string> keys;
  for (auto it = queued[0].begin(); it != queued[0].end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "kind", "dedupe_key", "entity_id", "patient_id", "label", "args_json",
                                            "raised_at", "resolved_at", "clinic_id", "updated_at", "deleted"}));
  EXPECT_EQ(queued[0]["kind"], "urgent_request");
  // The arguments travel as JSON text inside a string column, not as a nested object, so the
  // comparison is with the exact text.
  EXPECT_EQ(queued[0]["args_json"], R"({"reason":"pain"})");
  EXPECT_TRUE(queued[0]["resolved_at"].is_null());
  EXPECT_TRUE(queued[0]["patient_id"].is_null());
  EXPECT_EQ(queued[0]["clinic_id"], "clinic-1");
  EXPECT_EQ(queuedOf("audit_log").size(), 0u);  // alerts are bookkeeping, not people's changes

  // Resolved, purged, then saved again: every column is the saved alert's.
  runTask(alerts_->resolve(QStringLiteral("clinic-1:urgent_request:r-1"), raised.add(minutes(5))));
  // Setting the flag by SQL leaves the resolved time in place and bypasses the repository. The
  // next save then has both a resolved time and a deleted flag to overwrite.
  onStore(*db_, [](Connection& c) { c.executeScript(QStringLiteral("UPDATE alerts SET deleted = 1")); });
  Alert again = alertOf("urgent_request:r-1", raised, Json{{"reason", "swelling"}});
  // The stored row still has r-1 here. Clearing the field shows that a save writes an unset
  // optional as null and does not keep the old value.
  again.entityId.reset();
  runTask(alerts_->save(again));
  const auto row = storedAlertRow(QStringLiteral("clinic-1:urgent_request:r-1"));
  ASSERT_TRUE(row);
  EXPECT_FALSE(row->deleted);
  EXPECT_EQ(row->resolvedAt, std::nullopt);
  EXPECT_EQ(row->entityId, std::nullopt);
  EXPECT_EQ(row->argsJson, R"({"reason":"swelling"})");
}

// The first resolution wins: 09:01 stays although a second call gives 09:09. The queue holds two
// entries, the save and that first resolution, so neither the repeat nor the unknown id is sent.
TEST_F(AlertStore, AResolveHappensOnceAndAnUnknownIdDoesNothing) {
  const DateTime raised = DateTime::utc(2024, 5, 1, 9, 0);
  runTask(alerts_->save(alertOf("k", raised)));
  const QString id = QStringLiteral("clinic-1:k");
  runTask(alerts_->resolve(id, raised.add(minutes(1))));
  runTask(alerts_->resolve(id, raised.add(minutes(9))));
  runTask(alerts_->resolve(QStringLiteral("nope"), raised));
  EXPECT_EQ(storedAlertRow(id)->resolvedAt, raised.add(minutes(1)).toLocal());
  EXPECT_EQ(queuedOf("alerts").size(), 2u);
  EXPECT_FALSE(storedAlertRow(QStringLiteral("nope")));
}

TEST_F(AlertStore, ManyAlertsAreSavedAndResolvedTogetherOnlyWhereOpen) {
  const DateTime raised = DateTime::utc(2024, 5, 1, 9, 0);
  runTask(alerts_->saveAll({alertOf("a", raised), alertOf("b", raised, Json{{"n", 2}}), alertOf("c", raised)}));
  EXPECT_EQ(queuedOf("alerts").size(), 3u);
  EXPECT_EQ(storedAlertRow(QStringLiteral("clinic-1:b"))->argsJson, R"({"n":2})");
  runTask(alerts_->resolve(QStringLiteral("clinic-1:c"), raised.add(minutes(1))));
  // One call mixes an open alert, one already resolved and an id with no row. Only the open one
  // may change: c keeps 09:01 and does not take 09:05.
  runTask(alerts_->resolveAll({"clinic-1:a", "clinic-1:c", "clinic-1:none"}, raised.add(minutes(5))));
  EXPECT_EQ(storedAlertRow(QStringLiteral("clinic-1:a"))->resolvedAt, raised.add(minutes(5)).toLocal());
  EXPECT_EQ(storedAlertRow(QStringLiteral("clinic-1:c"))->resolvedAt, raised.add(minutes(1)).toLocal());
  EXPECT_FALSE(storedAlertRow(QStringLiteral("clinic-1:b"))->resolvedAt);
  // Three saves, c's own resolution and a's make five. The empty lists below must leave that total
  // as it is.
  EXPECT_EQ(queuedOf("alerts").size(), 5u);  // a's resolution only, besides c's own
  runTask(alerts_->saveAll({}));
  runTask(alerts_->resolveAll({}, raised));
  EXPECT_EQ(queuedOf("alerts").size(), 5u);
}

// A purge measures age from the resolution, not from the raising. All three alerts were raised 40
// days ago, but with a cutoff of 30 days only the one resolved 31 days ago goes. The one resolved
// 29 days ago and the one never resolved stay.
TEST_F(AlertStore, APurgeDeletesOldResolvedAlertsWithTheirReceiptsInOneUnit) {
  const DateTime now = Clock::now();
  for (const char* key : {"old", "recent", "open"}) runTask(alerts_->save(alertOf(key, now.subtract(40 * kAlertDay))));
  runTask(alerts_->resolve(QStringLiteral("clinic-1:old"), now.subtract(31 * kAlertDay)));
  runTask(alerts_->resolve(QStringLiteral("clinic-1:recent"), now.subtract(29 * kAlertDay)));
  // Two members act on the old alert, one by reading and one by dismissing, so it has two receipts
  // and the purge must find both. The receipt on the recent alert shows that other alerts'
  // receipts are left alone.
  runTask(alerts_->markRead({QStringLiteral("clinic-1:old")}, QStringLiteral("u-1")));
  runTask(alerts_->dismiss(QStringLiteral("clinic-1:old"), QStringLiteral("u-2")));
  runTask(alerts_->markRead({QStringLiteral("clinic-1:recent")}, QStringLiteral("u-1")));
  const size_t alertsBefore = queuedOf("alerts").size(), receiptsBefore = queuedOf("alert_receipts").size();

  EXPECT_EQ(runTask(alerts_->purgeResolvedBefore(now.subtract(30 * kAlertDay))), 1);
  // The purge is soft: rows stay in the table with the flag set, and each flagged row is queued,
  // here one alert and two receipts, so that the deletion syncs.
  EXPECT_TRUE(storedAlertRow(QStringLiteral("clinic-1:old"))->deleted);
  EXPECT_TRUE(storedReceiptRow(QStringLiteral("clinic-1:old:u-1"))->deleted);
  EXPECT_TRUE(storedReceiptRow(QStringLiteral("clinic-1:old:u-2"))->deleted);
  EXPECT_FALSE(storedAlertRow(QStringLiteral("clinic-1:recent"))->deleted);
  EXPECT_FALSE(storedReceiptRow(QStringLiteral("clinic-1:recent:u-1"))->deleted);
  EXPECT_FALSE(storedAlertRow(QStringLiteral("clinic-1:open"))->deleted);
  EXPECT_EQ(queuedOf("alerts").size(), alertsBefore + 1);
  EXPECT_EQ(queuedOf("alert_receipts").size(), receiptsBefore + 2);
  EXPECT_EQ(queuedOf("alerts").back()["deleted"], true);
  // Nothing left to purge.
  EXPECT_EQ(runTask(alerts_->purgeResolvedBefore(now.subtract(30 * kAlertDay))), 0);
  // A resolved alert is still listed and a purged one is not. The two left share one raise time,
  // so that time cannot be what decides their order.
  EXPECT_EQ(idsOf(runTask(alerts_->getAlerts())), (QStringList{"clinic-1:open", "clinic-1:recent"}));
}

TEST_F(AlertStore, BadArgsReadAsNoneAndUnknownKindsStayInvisible) {
  // Arguments must be a JSON object. A valid array, blank text and text that does not parse all
  // give an empty object, not an error, so one bad row cannot stop a list from being read.
  EXPECT_EQ(decodeAlertArgs(QStringLiteral("[1,2]")), Json::object());
  EXPECT_EQ(decodeAlertArgs(QStringLiteral("   ")), Json::object());
  EXPECT_EQ(decodeAlertArgs(QStringLiteral("{broken")), Json::object());
  EXPECT_EQ(decodeAlertArgs(QStringLiteral(R"({"count":3})")), (Json{{"count", 3}}));

  auto watch = alerts_->watchAlerts();
  runTask(alerts_->save(alertOf("a", DateTime::utc(2024, 5, 1, 9))));
  sql(QStringLiteral("UPDATE alerts SET args_json = '[1]'"));
  // This row is in the table and belongs to the clinic, but its kind is unknown. It must be left
  // out of both the list and the watch without making either fail.
  sql(
      QStringLiteral("INSERT INTO alerts (id, kind, dedupe_key, raised_at, clinic_id, updated_at) "
                     "VALUES ('x', 'from_a_later_build', 'x', 1, 'clinic-1', 1)"));
  const auto all = runTask(alerts_->getAlerts());
  ASSERT_EQ(all.size(), 1);
  EXPECT_EQ(all[0].args, Json::object());
  // The watch has no value until its first read arrives, so the optional is tested before its
  // size. Later values also arrive asynchronously, hence the wait.
  ASSERT_TRUE(waitUntil([&] { return watch->value() && watch->value()->size() == 1; }));
  EXPECT_EQ(watch->value()->front().id, "clinic-1:a");
  // The watch shows open alerts only.
  runTask(alerts_->resolve(QStringLiteral("clinic-1:a"), Clock::now()));
  ASSERT_TRUE(waitUntil([&] { return watch->value() && watch->value()->empty(); }));
}

// A read counts for the current raising if it came after the raise time or at most 120 s before
// it. Whether it counts shows in the queue: markRead writes a receipt only when no counting read
// is stored.
TEST_F(AlertStore, ReceiptsCountForTheAlertsCurrentRaising) {
  const QString id = QStringLiteral("clinic-1:k"), user = QStringLiteral("u-1");
  const QString receiptId = id + QStringLiteral(":u-1");
  const DateTime raised = Clock::now();
  runTask(alerts_->save(alertOf("k", raised)));
  clock_.advance(minutes(10));
  runTask(alerts_->markRead({id}, user));
  const DateTime firstRead = Clock::now().toLocal();
  EXPECT_EQ(storedReceiptRow(receiptId)->readAt, firstRead);
  clock_.advance(minutes(1));
  runTask(alerts_->markRead({id}, user));  // read in this raising: nothing written
  EXPECT_EQ(queuedOf("alert_receipts").size(), 1u);

  // Raised again later: a read from before the raising no longer counts,
  // unless it came at most 120 s before it.
  struct Case {
    // How long before the new raise time the stored read was made.
    Micros readBeforeRaise;
    // True if that read still covers the new raising, so that marking the alert read again writes
    // nothing.
    bool counts;
  };
  // First case: read at 09:40, raised again at 09:41, marked at 09:42, and the 60 s gap keeps the
  // old read. Second case: still read at 09:40, raised again at 09:43, marked at 09:44, and the
  // 180 s gap makes markRead store 09:44.
  for (const Case& c : {Case{seconds(60), true}, Case{minutes(3), false}}) {
    const DateTime reRaised = storedReceiptRow(receiptId)->readAt->add(c.readBeforeRaise);
    runTask(alerts_->save(alertOf("k", reRaised)));
    const size_t before = queuedOf("alert_receipts").size();
    clock_.set(reRaised.add(minutes(1)));
    runTask(alerts_->markRead({id}, user));
    EXPECT_EQ(queuedOf("alert_receipts").size(), before + (c.counts ? 0u : 1u));
  }

  // Dismissing keeps a read of this raising and sets both on an unread alert.
  const DateTime readAt = *storedReceiptRow(receiptId)->readAt;
  clock_.advance(minutes(2));
  // The stored read is from 09:44 and the clock is now at 09:46. The dismissal gets 09:46 while
  // the read time stays, since it belongs to this raising.
  runTask(alerts_->dismiss(id, user));
  EXPECT_EQ(storedReceiptRow(receiptId)->readAt, readAt);
  EXPECT_EQ(storedReceiptRow(receiptId)->dismissedAt, Clock::now().toLocal());
  // Undoing a dismissal clears only the dismissed time, so the alert does not become unread again.
  runTask(alerts_->undismiss(id, user));
  EXPECT_EQ(storedReceiptRow(receiptId)->readAt, readAt);
  EXPECT_EQ(storedReceiptRow(receiptId)->dismissedAt, std::nullopt);
  // This user has no receipt yet, so the dismissal creates one and stamps both times with the same
  // moment.
  runTask(alerts_->dismiss(id, QStringLiteral("u-2")));
  const auto other = storedReceiptRow(id + QStringLiteral(":u-2"));
  EXPECT_EQ(other->readAt, Clock::now().toLocal());
  EXPECT_EQ(other->dismissedAt, Clock::now().toLocal());
  runTask(alerts_->undismiss(id, QStringLiteral("u-3")));  // no receipt: nothing
  EXPECT_FALSE(storedReceiptRow(id + QStringLiteral(":u-3")));

  const size_t before = queuedOf("alert_receipts").size();
  // Receipts are kept per user, so with an empty user id none of the three writes may queue
  // anything.
  runTask(alerts_->markRead({id}, QString()));
  runTask(alerts_->dismiss(id, QString()));
  runTask(alerts_->undismiss(id, QString()));
  EXPECT_EQ(queuedOf("alert_receipts").size(), before);

  // The alert also has a receipt from u-2, so a size of one shows that the watch is limited to the
  // user asked for.
  auto watch = alerts_->watchReceipts(user);
  ASSERT_TRUE(waitUntil([&] { return watch->value() && watch->value()->size() == 1; }));
  EXPECT_EQ(watch->value()->front().id(), receiptId);
}

TEST_F(AlertStore, PulledRowsFollowTheServersStampsAndFillWhatTheyLack) {
  const QString id = QStringLiteral("clinic-1:k");
  // Base row for the copies below, each of which changes only the keys its case is about.
  Json pulled = {{"id", id.toStdString()},
                 {"kind", "low_stock"},
                 {"dedupe_key", "k"},
                 {"label", "Gloves"},
                 {"args_json", R"({"quantity":0})"},
                 {"raised_at", "2024-05-01T08:00:00Z"},
                 {"resolved_at", nullptr},
                 {"clinic_id", "clinic-1"},
                 {"updated_at", "2024-05-01T08:00:00Z"},
                 {"deleted", false}};
  pullAlert(pulled);
  auto row = storedAlertRow(id);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->raisedAt, DateTime::utc(2024, 5, 1, 8).toLocal());
  EXPECT_EQ(row->label, "Gloves");

  // A copy older than the one taken is ignored; a newer one with an unreadable raise time keeps the stored one.
  Json older = pulled;
  older["label"] = "stale";
  older["updated_at"] = "2024-04-01T08:00:00Z";
  pullAlert(older);
  EXPECT_EQ(storedAlertRow(id)->label, "Gloves");
  Json newer = pulled;
  newer["updated_at"] = "2024-05-01T09:00:00Z";
  newer["raised_at"] = "not a time";
  // The resolved time shows that this row was really applied. Without it, an unchanged raise time
  // could also mean that the whole row had been ignored.
  newer["resolved_at"] = "2024-05-01T09:00:00Z";
  pullAlert(newer);
  row = storedAlertRow(id);
  EXPECT_EQ(row->raisedAt, DateTime::utc(2024, 5, 1, 8).toLocal());
  EXPECT_EQ(row->resolvedAt, DateTime::utc(2024, 5, 1, 9).toLocal());

  // Keys missing: the defaults, the device's time for the raise, the signed-in clinic.
  const Json bare = {{"id", "clinic-1:bare"}, {"clinic_id", "clinic-1"}, {"updated_at", "2024-05-01T09:00:00Z"}};
  // With no dedupe_key the row's id is used instead, and the raise time becomes 09:30 from the
  // overridden clock.
  applyDirect(bare);
  row = storedAlertRow(QStringLiteral("clinic-1:bare"));
  ASSERT_TRUE(row);
  EXPECT_EQ(row->kind, "");
  EXPECT_EQ(row->dedupeKey, "clinic-1:bare");
  EXPECT_EQ(row->argsJson, "{}");
  EXPECT_EQ(row->raisedAt, Clock::now().toLocal());
  EXPECT_FALSE(row->deleted);
  Json noClinic = bare;
  noClinic["id"] = "clinic-1:noclinic";
  noClinic.erase("clinic_id");
  applyDirect(noClinic);
  EXPECT_EQ(storedAlertRow(QStringLiteral("clinic-1:noclinic"))->clinicId, "clinic-1");
  Json foreign = bare;
  foreign["id"] = "clinic-2:x";
  foreign["clinic_id"] = "clinic-2";
  applyDirect(foreign);
  EXPECT_FALSE(storedAlertRow(QStringLiteral("clinic-2:x")));
  // Without updated_at there is nothing to order the row by, and a pull through the engine does
  // not store it.
  Json unstamped = bare;
  unstamped["id"] = "clinic-1:unstamped";
  unstamped.erase("updated_at");
  pullAlert(unstamped);
  EXPECT_FALSE(storedAlertRow(QStringLiteral("clinic-1:unstamped")));

  // A queued local change wins over a pulled row; a deletion removes the row.
  runTask(alerts_->save(alertOf("k", Clock::now())));
  // This stamp is far ahead of the local row's, so only the queued local save can be what keeps
  // the label.
  newer["updated_at"] = "2030-01-01T00:00:00Z";
  newer["label"] = "pulled";
  pullAlert(newer);
  EXPECT_EQ(storedAlertRow(id)->label, "Walk-in");
  // Once it is sent, the server's copy replaces it, though this device's
  // clock stamped the local row after it.
  sql(QStringLiteral("DELETE FROM outbox_entries"));
  Json served = pulled;
  // 09:15 is later than 09:00, the last server stamp taken, but earlier than the local row's
  // 09:30. Comparing it with the local stamp would wrongly drop the server's copy.
  served["updated_at"] = "2024-05-01T09:15:00Z";
  served["label"] = "served";
  // Checks the premise: if the local stamp were not the later one, the next step would prove
  // nothing.
  ASSERT_TRUE(storedAlertRow(id)->updatedAt.isAfter(*SyncDate::parse(served["updated_at"])));
  pullAlert(served);
  EXPECT_EQ(storedAlertRow(id)->label, "served");
  // A deletion notice carries only the id and the marker, with no stamp, and removes the row
  // itself. A row with deleted set to true would stay in the table.
  pullAlert(Json{{"id", "clinic-1:bare"}, {"__deleted", true}});
  EXPECT_FALSE(storedAlertRow(QStringLiteral("clinic-1:bare")));

  // The missing alert_id is stored as empty text and the missing dismissed_at as no time, so an
  // incomplete receipt is kept.
  pullReceipt(Json{{"id", "r-1"},
                   {"user_id", "u-1"},
                   {"clinic_id", "clinic-1"},
                   {"updated_at", "2024-05-01T09:00:00Z"},
                   {"read_at", "2024-05-01T09:00:00Z"}});
  const auto receipt = storedReceiptRow(QStringLiteral("r-1"));
  ASSERT_TRUE(receipt);
  EXPECT_EQ(receipt->alertId, "");
  EXPECT_EQ(receipt->readAt, DateTime::utc(2024, 5, 1, 9).toLocal());
  EXPECT_EQ(receipt->dismissedAt, std::nullopt);
  pullReceipt(Json{{"id", "r-1"}, {"__deleted", true}});
  EXPECT_FALSE(storedReceiptRow(QStringLiteral("r-1")));
}

}  // namespace
}  // namespace qiv::test
