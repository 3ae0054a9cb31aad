// The outbox store over the app's own schema: many upserts queued at once are
// the rows one append at a time would write, and the counts asked after every
// queued write read the index of persons' rows, never the payloads.

#include "data/sync/outbox_store.h"
#include "data/local/app_database.h"
#include "data/local/connection.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/store_unit.h"
#include "support/test_store_key.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

namespace qiv::test {
namespace {

class OutboxStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    const QString path = dir_.filePath(QStringLiteral("app.db"));
    db_ = std::make_unique<AppDatabase>([path]() -> QCoro::Task<ConnectionSetup> {
      co_return ConnectionSetup{path, testStoreKey()};
    });
  }
  template <typename F>
  auto run(F work) {
    return onStore(*db_, std::move(work));
  }

  QTemporaryDir dir_;
  std::unique_ptr<AppDatabase> db_;
};

const DateTime kAt = DateTime::utc(2026, 12, 17, 9, 30, 15);

TEST_F(OutboxStoreTest, ManyUpsertsAtOnceAreTheRowsOfOneAppendEach) {
  // More rows than one statement takes, with texts that need care in SQL and JSON.
  std::vector<OutboxStore::Upsert> rows;
  for (int i = 0; i < 450; ++i)
    rows.push_back({i % 2 ? QStringLiteral("audit_log") : QStringLiteral("patients"), QStringLiteral("r-%1").arg(i),
                    QStringLiteral(R"({"id":"r-%1","name":"O'Neil \"سارا\" %1"})").arg(i)});
  const auto [together, oneByOne] = run([&rows](Connection& c) {
    OutboxStore store(c);
    store.appendUpserts(rows, kAt);
    for (const auto& row : rows) store.append(row.remoteTable, row.rowId, QStringLiteral("upsert"), row.payload, kAt);
    const auto all = store.take();
    return std::pair(std::vector(all.begin(), all.begin() + 450), std::vector(all.begin() + 450, all.end()));
  });
  ASSERT_EQ(together.size(), rows.size());
  ASSERT_EQ(oneByOne.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(together[i].remoteTable, rows[i].remoteTable) << "queue order is the given order";
    EXPECT_EQ(together[i].rowId, rows[i].rowId);
    OutboxEntry same = oneByOne[i];
    same.id = together[i].id;
    EXPECT_EQ(together[i], same);
  }
  // Stored as the same kinds of values, not only read back alike.
  const auto kinds = run([](Connection& c) {
    return c.select(
        QStringLiteral("SELECT DISTINCT typeof(remote_table), typeof(row_id), typeof(operation), "
                       "typeof(payload), typeof(created_at), attempts, typeof(last_error) "
                       "FROM outbox_entries"));
  });
  ASSERT_EQ(kinds.size(), 1u);
  EXPECT_EQ(kinds.at(0, u"typeof(payload)").toText(), QStringLiteral("text"));
  run([](Connection& c) {
    OutboxStore(c).appendUpserts({}, kAt);
    return 0;
  });
}

TEST_F(OutboxStoreTest, CountsReadTheIndexOfPersonsRowsAlone) {
  const auto plans = run([](Connection& c) {
    QStringList details;
    for (const char* question : {"SELECT count(*), min(created_at) FROM outbox_entries WHERE attempts > ? AND ",
                                 "SELECT count(*) FROM outbox_entries WHERE attempts <= ? AND "}) {
      c.query(QStringLiteral("EXPLAIN QUERY PLAN ") + QLatin1String(question) + QLatin1String(kOutboxPersonsRows),
              {OutboxStore::kParkedAt}, [&details](const ResultRow& r) {
                // The table's reading step (the list of excluded tables is a step of its own).
                const QString detail = r.text(r.columnCount() - 1);
                if (detail.contains(u"outbox_entries")) details << detail;
              });
    }
    return details;
  });
  ASSERT_EQ(plans.size(), 2) << plans.join(u'\n').toStdString();
  for (const QString& plan : plans)
    EXPECT_TRUE(plan.contains(u"COVERING INDEX outbox_entries_persons")) << plan.toStdString();

  // And they still count what they counted: persons' rows, pending or parked.
  const auto counts = run([](Connection& c) {
    OutboxStore store(c);
    store.appendUpserts({{QStringLiteral("patients"), QStringLiteral("p1"), QStringLiteral("{}")},
                         {QStringLiteral("audit_log"), QStringLiteral("a1"), QStringLiteral("{}")},
                         {QStringLiteral("alerts"), QStringLiteral("x1"), QStringLiteral("{}")},
                         {QStringLiteral("patients"), QStringLiteral("p2"), QStringLiteral("{}")}},
                        kAt);
    store.recordRefusal(store.take().back().id, OutboxStore::kParkedAt, QStringLiteral("refused"));
    return store.counts();
  });
  EXPECT_EQ(counts.pending, 1);
  EXPECT_EQ(counts.parked, 1);
  ASSERT_TRUE(counts.oldestPending);
  EXPECT_EQ(counts.oldestPending->secondsSinceEpoch(), kAt.secondsSinceEpoch());
}

}  // namespace
}  // namespace qiv::test
