// The local backend's store: what it answered survives a crash, a store of
// the JSON-file era moves in once, and a table read in (updated_at, id) pages
// comes back in that order, rows without a stamp last, and the server's
// stamps go forward whatever its clock does.

#include "local_backend/standin_store.h"
#include "backend/backend_client.h"
#include "backend/rest_query.h"
#include "core/utils/sync_date.h"
#include "support/backend/backend_fixture.h"
#include "support/qstring_printer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

namespace qiv::test {
namespace {

using StandInStoreTest = BackendFixture;

Json patient(const QString& id, const QString& clinicId, const Json& updatedAt) {
  return Json{{"id", id}, {"clinic_id", clinicId}, {"full_name", id}, {"updated_at", updatedAt}};
}

QStringList idsOf(const QList<Json>& rows) {
  QStringList ids;
  for (const Json& row : rows) ids.append(jsonString(row, "id"));
  return ids;
}

TEST_F(StandInStoreTest, WhatWasAnsweredSurvivesACrash) {
  BackendClient& client = signedInClient(owner_);
  runTask(client.rest().upsert(QStringLiteral("patients"),
                               patient(QStringLiteral("p1"), owner_.clinicId, "2024-05-01T08:00:00Z")));
  // Removed by the server itself (a client takes a patient off by `deleted`).
  standIn_->deleteRow(QStringLiteral("patients"), QStringLiteral("p1"));
  runTask(client.rest().upsert(QStringLiteral("patients"),
                               patient(QStringLiteral("p2"), owner_.clinicId, "2024-05-01T09:00:00Z")));
  const Json before = runTask(client.rest().rpc(
      QStringLiteral("sync_pull"), Json{{"p_cursors", {{"patients", {{"since", "0"}}}}}, {"p_limit", 500}}));

  // The files as they are on disk while the backend still runs: what a crash
  // leaves (the shared-memory index is rebuilt from the log).
  QTemporaryDir crashed;
  for (const QString& name : QDir(dir_.path() + QStringLiteral("/standin")).entryList(QDir::Files)) {
    if (name.endsWith(QLatin1String("-shm"))) continue;
    ASSERT_TRUE(QFile::copy(dir_.path() + QStringLiteral("/standin/") + name, crashed.filePath(name)));
  }
  BackendStandIn restarted(crashed.path());
  ASSERT_TRUE(restarted.start());
  EXPECT_EQ(restarted.anonKey(), standIn_->anonKey());
  EXPECT_EQ(idsOf(restarted.rows(QStringLiteral("patients"))), QStringList{QStringLiteral("p2")});

  BackendConfig moved = config();
  moved.baseUrl = restarted.baseUrl();
  BackendClient& again = newClient(moved);
  runTask(again.auth().signInWithPassword(owner_.email, owner_.password));
  const Json after = runTask(again.rest().rpc(QStringLiteral("sync_pull"),
                                              Json{{"p_cursors", {{"patients", {{"since", "0"}}}}}, {"p_limit", 500}}));
  EXPECT_EQ(after["tables"]["patients"], before["tables"]["patients"]) << "the same feed, tombstone included";

  // New changes continue the sequence: after the old cursor comes only the new one.
  restarted.putRow(QStringLiteral("patients"), patient(QStringLiteral("p3"), owner_.clinicId, "2024-05-01T07:00:00Z"));
  const Json next = runTask(
      again.rest().rpc(QStringLiteral("sync_pull"),
                       Json{{"p_cursors", {{"patients", before["tables"]["patients"]["cursor"]}}}, {"p_limit", 500}}));
  ASSERT_EQ(next["tables"]["patients"]["rows"].size(), 1u);
  EXPECT_EQ(jsonString(next["tables"]["patients"]["rows"][0], "id"), QStringLiteral("p3"));
}

TEST(StandInLegacyStore, AJsonFileStoreMovesInOnceAndItsSequenceGoesOn) {
  QTemporaryDir dir;
  const QString legacy = dir.filePath(QStringLiteral("standin_store.json"));
  {
    QFile file(legacy);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Rows keyed by id, their change order in "seq": b changed before a.
    file.write(R"({"secret": "s3cret", "anon_key": "legacy-key", "seq": 9, "users": [],
      "tables": {"patients": {
        "rows": [{"seq": 8, "row": {"id": "a", "clinic_id": "c1", "updated_at": "2024-05-01T08:00:00Z"}},
                 {"seq": 3, "row": {"id": "b", "clinic_id": "c1", "updated_at": "2024-05-01 09:00:00+00"}}],
        "tombstones": [{"id": "gone", "seq": 9, "clinic_id": "c1"}]}}})");
  }
  {
    BackendStandIn backend(dir.path());
    ASSERT_TRUE(backend.start());
    EXPECT_EQ(backend.anonKey(), QStringLiteral("legacy-key"));
    EXPECT_EQ(idsOf(backend.rows(QStringLiteral("patients"))), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
    EXPECT_EQ(jsonString(*backend.row(QStringLiteral("patients"), QStringLiteral("b")), "updated_at"),
              QStringLiteral("2024-05-01T09:00:00.000000+00:00"));
    backend.putRow(QStringLiteral("patients"), patient(QStringLiteral("c"), QStringLiteral("c1"), Json()));
    EXPECT_EQ(idsOf(backend.rows(QStringLiteral("patients"))),
              (QStringList{QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("c")}));
  }
  EXPECT_FALSE(QFile::exists(legacy));
  EXPECT_TRUE(QFile::exists(legacy + QStringLiteral(".imported")));

  // The next start reads the SQLite store alone.
  BackendStandIn again(dir.path());
  ASSERT_TRUE(again.start());
  EXPECT_EQ(again.anonKey(), QStringLiteral("legacy-key"));
  EXPECT_EQ(idsOf(again.rows(QStringLiteral("patients"))),
            (QStringList{QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("c")}));
}

TEST_F(StandInStoreTest, KeysetPagesComeInUpdatedAtThenIdOrderWithoutAStampLast) {
  const QString t1 = QStringLiteral("2024-05-01T08:00:00.000000+00:00");
  const QString t2 = QStringLiteral("2024-05-01T09:00:00.000000+00:00");
  // Written out of order; two share a stamp; one has none.
  standIn_->putRow(QStringLiteral("patients"), patient(QStringLiteral("e"), owner_.clinicId, Json()));
  standIn_->putRow(QStringLiteral("patients"), patient(QStringLiteral("d"), owner_.clinicId, t2));
  standIn_->putRow(QStringLiteral("patients"), patient(QStringLiteral("c"), owner_.clinicId, t1));
  standIn_->putRow(QStringLiteral("patients"), patient(QStringLiteral("a"), owner_.clinicId, t1));
  standIn_->putRow(QStringLiteral("patients"), patient(QStringLiteral("b"), QStringLiteral("other-clinic"), t1));
  BackendClient& client = signedInClient(owner_);

  const auto page = [&](const std::optional<std::pair<QString, QString>>& after, int limit) {
    RestQuery query(QStringLiteral("patients"));
    query.select();
    if (after)
      query.orFilter(QStringLiteral("updated_at.gt.%1,and(updated_at.eq.%1,id.gt.%2)")
                         .arg(quoteFilterValue(after->first), quoteFilterValue(after->second)));
    query.order(QStringLiteral("updated_at")).order(QStringLiteral("id")).limit(limit);
    QStringList ids;
    for (const Json& row : runTask(client.rest().select(query))) ids.append(jsonString(row, "id"));
    return ids;
  };
  EXPECT_EQ(page(std::nullopt, 10), (QStringList{"a", "c", "d", "e"}));
  EXPECT_EQ(page(std::nullopt, 2), (QStringList{"a", "c"}));
  EXPECT_EQ(page(std::pair(t1, QStringLiteral("a")), 2), (QStringList{"c", "d"}));
  EXPECT_EQ(page(std::pair(t1, QStringLiteral("c")), 2), (QStringList{"d"}));
  // From a lower bound on the stamp.
  RestQuery since(QStringLiteral("patients"));
  since.select().gte(QStringLiteral("updated_at"), t2).order(QStringLiteral("updated_at")).order(QStringLiteral("id"));
  QStringList ids;
  for (const Json& row : runTask(client.rest().select(since))) ids.append(jsonString(row, "id"));
  EXPECT_EQ(ids, QStringList{QStringLiteral("d")});
}

// The server's own clock set back (a machine whose time was corrected, a
// zone change gone wrong) never sends its stamps back: a desk that pulled up
// to the last stamp reads every write made after it, a new row as well as an
// edit, of the row stamped last or of another, however far back the clock went.
TEST_F(StandInStoreTest, TheServersStampsGoForwardWhenItsClockIsSetBack) {
  BackendClient& client = signedInClient(owner_);
  const auto stampOf = [this](const QString& id) {
    const std::optional<Json> row = standIn_->row(QStringLiteral("patients"), id);
    return row ? jsonString(*row, "updated_at") : QString();
  };
  const auto micros = [](const QString& stamp) {
    return SyncDate::parse(Json(stamp.toStdString()))->microsecondsSinceEpoch();
  };
  const auto write = [&](const QString& id, const QString& name) {
    Json row = patient(id, owner_.clinicId, Json());
    row.erase("updated_at");
    row["full_name"] = name;
    // An edit names what it changes, over what it read.
    if (const std::optional<Json> held = standIn_->row(QStringLiteral("patients"), id)) {
      row["changed_columns"] = Json::array({"full_name"});
      row["changed_from"] = Json{{"full_name", held->value("full_name", Json())}};
    }
    runTask(client.rest().upsert(QStringLiteral("patients"), row));
  };
  const auto pulledAfter = [&](const QString& stamp) {
    RestQuery query(QStringLiteral("patients"));
    query.select().gt(QStringLiteral("updated_at"), stamp);
    QStringList ids;
    for (const Json& row : runTask(client.rest().select(query))) ids.append(jsonString(row, "id"));
    return ids;
  };
  const auto putBack = qScopeGuard([this] { standIn_->setClockOffsetSeconds(0); });
  write(QStringLiteral("p1"), QStringLiteral("Sara"));
  write(QStringLiteral("p2"), QStringLiteral("Reza"));
  const struct {
    const char* name;
    qint64 clockSeconds;  // the server's clock against the machine's
    const char* id;
  } cases[] = {
      {"an hour back: a new row", -3600, "p3"},
      {"an hour back: an edit of the row stamped last", -3600, "p3"},
      {"an hour back: an edit of a row stamped before", -3600, "p1"},
      {"a day back: a new row", -86400, "p4"},
      {"a day back: an edit of a row stamped an hour back", -86400, "p3"},
      {"back to its time: an edit", 0, "p2"},
  };
  QString last = stampOf(QStringLiteral("p2"));
  int turn = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    standIn_->setClockOffsetSeconds(c.clockSeconds);
    const QString id = QString::fromLatin1(c.id);
    write(id, QStringLiteral("Name %1").arg(++turn));
    ASSERT_EQ(jsonString(*standIn_->row(QStringLiteral("patients"), id), "full_name"),
              QStringLiteral("Name %1").arg(turn));
    const QString stamp = stampOf(id);
    EXPECT_GT(micros(stamp), micros(last)) << stamp.toStdString() << " after " << last.toStdString();
    EXPECT_EQ(pulledAfter(last), QStringList{id}) << "a desk that pulled up to the last stamp reads the write";
    last = stamp;
  }
}

// Writes that never pause: the checkpointer moves the log into the file as
// it grows, on a connection of its own, and the log starts over within its
// bound (the file of 20,000 rows of 4 KB is 80 MB; a log that were never
// moved would be as large).
TEST(StandInStoreLog, TheCheckpointerMovesTheLogAndItStaysBounded) {
  QTemporaryDir dir;
  local_backend::StandInStore store;
  ASSERT_TRUE(store.open(dir.filePath(QStringLiteral("store.db"))));
  const QString log = dir.filePath(QStringLiteral("store.db-wal"));
  const QByteArray body = "{\"notes\":\"" + QByteArray(4000, 'n') + "\"}";
  qint64 largest = 0;
  for (int i = 1; i <= 20000; ++i) {
    store.put(QStringLiteral("patients"), QString::number(i), i, QStringLiteral("c"), std::nullopt, body);
    if (i % 100 == 0) largest = std::max(largest, QFileInfo(log).size());
  }
  EXPECT_TRUE(waitUntil([&] { return store.pagesCheckpointed() > 0; })) << "the checkpointer moved no page";
  EXPECT_LT(largest, 64LL * 1024 * 1024);
}

}  // namespace
}  // namespace qiv::test
