#include "data/local/connection.h"
#include "data/local/database.h"
#include "data/local/watched_query.h"
#include "support/store_unit.h"
#include "support/test_store_key.h"
#include "support/test_time.h"
#include "test_tables.h"

#include <gtest/gtest.h>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qiv::test {
namespace {

class TableLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    db_ = std::make_unique<Database>(fixedKeyOpener(dir_.filePath("t.db"), testStoreKey()), testSchema());
  }
  template <typename F>
  auto run(F work) {
    return onStore(*db_, std::move(work));
  }
  ItemRow item(const QString& id) {
    return ItemRow{.id = id, .clinicId = "c1", .title = "Title", .updatedAt = DateTime::local(2024, 5, 1, 10, 15, 30)};
  }

  QTemporaryDir dir_;
  std::unique_ptr<Database> db_;
};

TEST_F(TableLayerTest, CreateStatementFollowsTheDeclaration) {
  EXPECT_EQ(CountersTable::info().createStatement(),
            "CREATE TABLE IF NOT EXISTS \"counters\" (\"id\" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
            "\"name\" TEXT NOT NULL, \"value\" INTEGER NOT NULL DEFAULT 0);");
  const QString items = ItemsTable::info().createStatement();
  EXPECT_TRUE(
      items.startsWith("CREATE TABLE IF NOT EXISTS \"items\" (\"id\" TEXT NOT NULL, \"clinic_id\" TEXT NOT NULL, "
                       "\"title\" TEXT NULL, "));
  EXPECT_TRUE(items.contains("\"status\" TEXT NOT NULL DEFAULT 'active', "));
  EXPECT_TRUE(items.contains("\"flagged\" INTEGER NOT NULL DEFAULT 0 CHECK (\"flagged\" IN (0, 1)), "));
  EXPECT_TRUE(items.contains("\"price\" REAL NULL, "));
  EXPECT_TRUE(items.contains("\"payload\" BLOB NULL, "));
  EXPECT_TRUE(items.endsWith(", PRIMARY KEY (\"id\"));"));
}

TEST_F(TableLayerTest, ValidationListsFailuresInColumnOrder) {
  // Insert without clinic_id and updated_at: both reported, one per line, in column order.
  const ItemsCompanion change{.id = "a", .title = "x"};
  const auto report = ItemsTable::validateIntegrity(change, true);
  ASSERT_EQ(report.size(), 2);
  EXPECT_EQ(report[0].field, "clinicId");
  EXPECT_EQ(report[0].failure, "This value was required, but isn't present");
  EXPECT_EQ(report[1].field, "updatedAt");
  // An update needs no required column.
  EXPECT_TRUE(ItemsTable::validateIntegrity(ItemsCompanion{.title = "y"}, false).isEmpty());
  // Converter columns are never checked; defaults make a column optional.
  EXPECT_TRUE(
      ItemsTable::validateIntegrity(ItemsCompanion{.id = "a", .clinicId = "c", .updatedAt = DateTime::now()}, true)
          .isEmpty());

  try {
    run([change](Connection& c) { c.insert(change); });
    FAIL() << "the insert should be refused";
  } catch (const InvalidDataException& e) {
    // The table, the fields and the verdicts; never a value of the row, in the text or the log.
    const QStringList lines = e.text().split('\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "Sorry, items cannot be used for that because: ");
    EXPECT_EQ(lines[1], QString::fromUtf8("\u2022 clinicId: This value was required, but isn't present"));
    EXPECT_EQ(lines[2], QString::fromUtf8("\u2022 updatedAt: This value was required, but isn't present"));
    EXPECT_FALSE(e.text().contains("x")) << "the title's value";
    EXPECT_EQ(e.logText(), e.text());
  }
  EXPECT_EQ(run([](Connection& c) { return c.scalar("SELECT count(*) FROM items").toInteger(); }), 0);
}

TEST_F(TableLayerTest, PresentNullInNotNullColumnIsRefusedOnInsertAndUpdate) {
  // Absent columns take their defaults.
  run([](Connection& c) { c.insert(ItemsCompanion{.id = "a", .clinicId = "c1", .updatedAt = DateTime::now()}); });
  for (bool inserting : {true, false}) {
    ItemsCompanion change{.id = "a", .clinicId = "c1", .status = std::nullopt, .updatedAt = DateTime::now()};
    const auto report = ItemsTable::validateIntegrity(change, inserting);
    ASSERT_EQ(report.size(), 1) << inserting;
    EXPECT_EQ(report[0].field, "status");
    EXPECT_EQ(report[0].failure,
              "This column is not nullable and doesn't have a default value. Null fields thus can't be inserted.");
  }
  EXPECT_THROW(run([](Connection& c) { c.update(ItemsCompanion{.id = "a", .status = std::nullopt}); }),
               InvalidDataException);
  EXPECT_EQ(run([](Connection& c) { return c.selectOne<ItemsTable>("WHERE id = ?", {"a"})->status; }), "active");
}

TEST_F(TableLayerTest, InsertOrUpdateKeepsStoredValueForNullFieldAndClearsOnPresentNull) {
  run([this](Connection& c) {
    auto row = item("a");
    row.note = "keep me";
    row.price = 12.5;
    c.insertOrUpdate(row);  // no row yet: inserted
  });
  run([this](Connection& c) {
    auto row = item("a");
    row.title = "New title";  // note and price are null in the row: stored values stay
    c.insertOrUpdate(row);
  });
  auto stored = run([](Connection& c) { return c.selectRows<ItemsTable>(); });
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].title, "New title");
  EXPECT_EQ(stored[0].note, "keep me");
  EXPECT_EQ(stored[0].price, 12.5);

  // A change set with a present null clears the column; absent ones stay.
  run([](Connection& c) {
    c.insertOrUpdate(ItemsCompanion{.id = "a", .clinicId = "c1", .note = std::nullopt, .updatedAt = DateTime::now()});
  });
  stored = run([](Connection& c) { return c.selectRows<ItemsTable>(); });
  EXPECT_EQ(stored[0].note, std::nullopt);
  EXPECT_EQ(stored[0].price, 12.5);
  EXPECT_EQ(stored[0].title, "New title");

  // A plain insert of an existing key fails and changes nothing.
  EXPECT_THROW(run([this](Connection& c) { c.insert(item("a")); }), SqliteException);
  // Insert-or-ignore leaves the stored row.
  run([this](Connection& c) {
    auto row = item("a");
    row.title = "ignored";
    c.insert(row, InsertMode::orIgnore);
  });
  EXPECT_EQ(run([](Connection& c) { return c.selectOne<ItemsTable>("WHERE id = 'a'")->title; }), "New title");
}

// A row written again as the store holds it is no change: nothing is written
// and no watcher hears of it; any one column that differs is written and
// told, whichever form of insertOrUpdate writes it. A new row is inserted.
TEST_F(TableLayerTest, InsertOrUpdateOfTheStoredRowChangesNothingAndOneDifferingColumnIsAChange) {
  const auto stored = [this] {
    ItemRow row = item("a");
    row.note = "kept";
    row.price = 12.5;
    row.payload = QByteArray("\x01\x02", 2);
    return row;
  };
  struct Case {
    const char* what;
    std::function<void(ItemRow&)> change;
    bool changes;
  };
  const Case cases[] = {
      {"the same row", [](ItemRow&) {}, false},
      {"the title", [](ItemRow& r) { r.title = "Other"; }, true},
      {"the flag", [](ItemRow& r) { r.flagged = true; }, true},
      {"the stamp", [](ItemRow& r) { r.updatedAt = r.updatedAt.add(std::chrono::seconds(1)); }, true},
      {"the bytes", [](ItemRow& r) { r.payload = QByteArray("\x01\x03", 2); }, true},
      {"a null to a value", [](ItemRow& r) { r.dueOn = DateTime::local(2024, 6, 1); }, true},
  };
  QSignalSpy spy(db_.get(), &Database::tablesChanged);
  for (const bool knownStored : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (knownStored ? ", known stored" : ""));
      run([&](Connection& conn) {
        conn.deleteWhere<ItemsTable>({});
        conn.insert(stored());
      });
      spy.clear();
      ItemRow next = stored();
      c.change(next);
      run([&](Connection& conn) {
        if (knownStored) conn.insertOrUpdate(next, true);
        else conn.insertOrUpdate(next);
      });
      EXPECT_EQ(spy.count(), c.changes ? 1 : 0);
      EXPECT_EQ(run([](Connection& conn) { return conn.selectRows<ItemsTable>(); }), std::vector<ItemRow>{next});
    }
  }
  // A present null clears a value: a change.
  spy.clear();
  run([](Connection& c) {
    c.insertOrUpdate(ItemsCompanion{
        .id = "a", .clinicId = "c1", .price = std::nullopt, .updatedAt = DateTime::local(2024, 5, 1, 10, 15, 30)});
  });
  EXPECT_EQ(spy.count(), 1);
  EXPECT_EQ(run([](Connection& c) { return c.selectOne<ItemsTable>("WHERE id = 'a'")->price; }), std::nullopt);
  // A row not stored is inserted.
  spy.clear();
  run([this](Connection& c) { c.insertOrUpdate(item("b")); });
  EXPECT_EQ(spy.count(), 1);
  EXPECT_EQ(run([](Connection& c) { return c.selectRows<ItemsTable>("ORDER BY id").size(); }), 2u);
}

// A transaction that commits without waiting for the disk writes or rolls
// back as any other, and leaves every later commit synced again.
TEST_F(TableLayerTest, AnUnsyncedTransactionCommitsOrRollsBackAndLeavesCommitsSynced) {
  struct Case {
    const char* what;
    bool fails;
  };
  const auto synchronous = [this] {
    return run([](Connection& c) { return c.scalar("PRAGMA synchronous").toInteger(); });
  };
  ASSERT_EQ(synchronous(), 2) << "the store commits synced (FULL)";
  for (const Case& k : std::vector<Case>{{"committed", false}, {"rolled back", true}}) {
    SCOPED_TRACE(k.what);
    run([](Connection& c) { c.deleteWhere<ItemsTable>("id = 'u'"); });
    qint64 seen = -1;
    const auto write = [this, &k, &seen](Connection& c) {
      c.unsyncedTransaction([&](Connection& t) {
        t.insert(item("u"));
        seen = t.scalar("PRAGMA synchronous").toInteger();
        if (k.fails) throw AppException("refused");
      });
    };
    if (k.fails) EXPECT_THROW(run(write), AppException);
    else run(write);
    EXPECT_EQ(seen, 1) << "NORMAL inside";
    EXPECT_EQ(synchronous(), 2);
    EXPECT_EQ(run([](Connection& c) { return c.scalar("SELECT count(*) FROM items WHERE id = 'u'").toInteger(); }),
              k.fails ? 0 : 1);
  }
}

// Text goes to SQLite as UTF-8 the layer encodes for the statement's use;
// what is stored must be exactly QString::toUtf8 of the value, through every
// write path, with several texts in one row and one longer than the buffer
// kept on the stack.
TEST_F(TableLayerTest, TextIsStoredAsItsUtf8ThroughEveryWritePath) {
  const QString persian = QStringLiteral("داده‌های بیمار را به‌روزرسانی می‌کند");
  const QString longText = QString(QStringLiteral("ریشه-canal 🦷 ")).repeated(400);
  const std::vector<std::pair<const char*, QString>> texts = {
      {"empty", QString(QLatin1String(""))},
      {"ascii", QStringLiteral("Lotus Dental")},
      {"persian with half-spaces", persian},
      {"outside the basic plane", QStringLiteral("tooth 🦷 ۱۲")},
      {"lone surrogate", QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b")},
      {"longer than the stack buffer", longText},
  };
  const QByteArray blob("\0\1\2 bytes", 10);
  const auto storedBytes = [this](const QString& column) {
    return run([column](Connection& c) {
      return c.select("SELECT typeof(" + column + "), CAST(" + column + " AS BLOB) FROM items WHERE id = 'a'");
    });
  };
  enum class Path { insert, updateOfExisting, updateWhere };
  for (const Path path : {Path::insert, Path::updateOfExisting, Path::updateWhere}) {
    for (const auto& [name, text] : texts) {
      SCOPED_TRACE(std::string(name) + " by path " + std::to_string(int(path)));
      run([](Connection& c) { c.execute("DELETE FROM items"); });
      // Another text of the other column first, so a value left bound would show.
      ItemRow row = item("a");
      row.title = QStringLiteral("earlier ") + persian;
      row.note = text;
      row.entryText = text + QStringLiteral(" again");
      row.payload = blob;
      run([&](Connection& c) {
        if (path != Path::insert) c.insert(item("a"));
        if (path == Path::updateWhere) {
          c.updateWhere(
              ItemsCompanion{.title = row.title, .note = row.note, .payload = row.payload, .entryText = row.entryText},
              "id = ?", {"a"});
        } else {
          c.insertOrUpdate(row);
        }
      });
      const SqlRows note = storedBytes("note");
      ASSERT_EQ(note.size(), 1u);
      EXPECT_EQ(note.rows[0][0].toText(), "text");
      EXPECT_EQ(note.rows[0][1].toBytes(), text.toUtf8());
      EXPECT_EQ(storedBytes("entry_text").rows[0][1].toBytes(), (text + QStringLiteral(" again")).toUtf8());
      EXPECT_EQ(storedBytes("title").rows[0][1].toBytes(), row.title->toUtf8());
      EXPECT_EQ(storedBytes("payload").rows[0][1].toBytes(), blob);
      const auto read = run([](Connection& c) { return c.selectOne<ItemsTable>("WHERE id = 'a'"); });
      ASSERT_TRUE(read);
      EXPECT_EQ(read->note, QString::fromUtf8(text.toUtf8()));
    }
  }
}

TEST_F(TableLayerTest, DateTimesAreStoredAsWholeSecondsAndReadLocal) {
  const DateTime written = DateTime::local(2024, 5, 1, 10, 15, 30, 750);
  const DateTime utc = DateTime::utc(2024, 5, 1, 6, 45, 30);
  run([&](Connection& c) {
    auto a = item("a");
    a.updatedAt = written;
    c.insert(a);
    auto b = item("b");
    b.updatedAt = utc;
    c.insert(b);
  });
  const auto rows = run([](Connection& c) { return c.selectRows<ItemsTable>("ORDER BY id"); });
  EXPECT_EQ(rows[0].updatedAt, DateTime::local(2024, 5, 1, 10, 15, 30));
  EXPECT_FALSE(rows[1].updatedAt.isUtc());
  EXPECT_TRUE(rows[1].updatedAt.isAtSameMomentAs(utc));
  EXPECT_EQ(run([](Connection& c) { return c.scalar("SELECT updated_at FROM items WHERE id = 'a'"); }),
            SqlValue(written.secondsSinceEpoch()));
  // Before the epoch, seconds are truncated toward zero.
  EXPECT_EQ(ColumnTraits<DateTime>::toSql(DateTime::fromMillisecondsSinceEpoch(-1500, true)), SqlValue(qint64(-1)));
}

TEST_F(TableLayerTest, BooleansAreCheckedOnWriteAndReadLeniently) {
  run([this](Connection& c) { c.insert(item("a")); });
  EXPECT_THROW(run([](Connection& c) { c.execute("UPDATE items SET flagged = 2"); }), SqliteException);
  // A value that got in some other way still reads: any non-zero is true.
  run([](Connection& c) {
    c.executeScript(
        "CREATE TABLE loose (id TEXT NOT NULL, flagged INTEGER NOT NULL, PRIMARY KEY (id));"
        "INSERT INTO loose VALUES ('x', 2), ('y', 0);");
  });
  const auto flags = run([](Connection& c) {
    std::vector<bool> out;
    c.query("SELECT flagged FROM loose ORDER BY id", {},
            [&](const ResultRow& r) { out.push_back(ColumnTraits<bool>::read(r, 0)); });
    return out;
  });
  EXPECT_EQ(flags, (std::vector<bool>{true, false}));
}

TEST_F(TableLayerTest, MapReadsPrefixedColumnsAndRefusesNullInNotNullColumn) {
  run([this](Connection& c) {
    c.insert(item("a"));
    auto b = item("b");
    b.title = "Second";
    c.insert(b);
  });
  const auto pairs = run([](Connection& c) {
    std::vector<std::pair<ItemRow, ItemRow>> out;
    c.query(
        "SELECT x.id AS \"x.id\", x.clinic_id AS \"x.clinic_id\", x.title AS \"x.title\", x.count AS \"x.count\", "
        "x.status AS \"x.status\", x.flagged AS \"x.flagged\", x.updated_at AS \"x.updated_at\", y.* "
        "FROM items x JOIN items y ON y.id <> x.id ORDER BY x.id",
        {}, [&](const ResultRow& r) { out.emplace_back(ItemsTable::map(r, u"x"), ItemsTable::map(r)); });
    return out;
  });
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[0].first.id, "a");
  EXPECT_EQ(pairs[0].first.title, "Title");
  EXPECT_EQ(pairs[0].second.id, "b");
  EXPECT_EQ(pairs[0].second.title, "Second");

  EXPECT_THROW(run([](Connection& c) {
                 c.query("SELECT 'a' AS id, NULL AS clinic_id, 0 AS updated_at", {},
                         [](const ResultRow& r) { ItemsTable::map(r); });
               }),
               AppException);
}

TEST_F(TableLayerTest, JsonFormsEqualityHashAndText) {
  auto row = item("a");
  row.price = 2.0;
  row.entryText = "said";
  row.payload = QByteArray("\x01\xff", 2);
  const Json standard = row.toJson();
  EXPECT_EQ(standard.begin().key(), "id");
  EXPECT_EQ(standard["updatedAt"], row.updatedAt.millisecondsSinceEpoch());
  EXPECT_TRUE(standard["note"].is_null());
  EXPECT_EQ(standard["text"], "said");  // the column's own JSON key
  EXPECT_EQ(standard["payload"], Json::array({1, 255}));
  EXPECT_EQ(standard["flagged"], false);
  const Json wire = row.toJson(JsonForm::wire);
  EXPECT_EQ(wire["updatedAt"], DateTime::local(2024, 5, 1, 10, 15, 30).toUtc().toIso8601String().toStdString());
  EXPECT_TRUE(QString::fromStdString(wire["updatedAt"].get<std::string>()).endsWith(".000Z"));
  EXPECT_EQ(ItemRow::fromJson(wire), row);

  auto other = row;
  EXPECT_EQ(other, row);
  EXPECT_EQ(qHash(other), qHash(row));
  other.updatedAt = other.updatedAt.toUtc();  // same instant, other flag
  EXPECT_NE(other, row);
  other = row;
  other.price = std::nan("");
  EXPECT_NE(other, other);

  const QString text = row.toString();
  EXPECT_TRUE(text.startsWith("ItemRow(id: a, clinicId: c1, title: Title, note: null, count: 0, price: 2.0, "));
  EXPECT_TRUE(text.contains("updatedAt: 2024-05-01 10:15:30.000, "));
  EXPECT_TRUE(text.endsWith("entryText: said)"));
  const QString change = ItemsCompanion{.id = "a", .note = std::nullopt}.toString();
  EXPECT_TRUE(change.startsWith(
      "ItemsCompanion(id: Value(a), clinicId: Value.absent(), title: Value.absent(), note: Value(null)"));
  EXPECT_TRUE(change.endsWith("rowid: Value.absent())"));
  EXPECT_FALSE(CountersCompanion{}.toString().contains("rowid"));
}

TEST_F(TableLayerTest, CalendarDayColumnsKeepTheDay) {
  run([this](Connection& c) {
    auto row = item("a");
    row.dueOn = DateTime::local(2024, 3, 20, 17, 40);
    c.insert(row);
    // As if a time-zone change moved the stored midnight back to 23:30 of the day before.
    c.insert(ItemsCompanion{.id = "b", .clinicId = "c", .updatedAt = DateTime::now()});
    c.execute("UPDATE items SET due_on = ? WHERE id = 'b'", {DateTime::local(2024, 3, 19, 23, 30).secondsSinceEpoch()});
  });
  const auto rows = run([](Connection& c) { return c.selectRows<ItemsTable>("ORDER BY id"); });
  EXPECT_EQ(rows[0].dueOn, DateTime::local(2024, 3, 20));
  EXPECT_EQ(rows[1].dueOn, DateTime::local(2024, 3, 20));
  EXPECT_EQ(run([](Connection& c) { return c.scalar("SELECT due_on FROM items WHERE id = 'a'"); }),
            SqlValue(DateTime::local(2024, 3, 20).secondsSinceEpoch()));
}

TEST_F(TableLayerTest, ExpressionValuesAndAutoIncrementKeys) {
  const auto ids = run([](Connection& c) {
    const qint64 first = c.insert(CountersCompanion{.name = "a"});
    const qint64 second = c.insert(CountersCompanion{.name = "b", .value = 5});
    c.updateWhere(CountersCompanion{.value = Value<qint64>::sql({"\"value\" - ?", {SqlValue(2)}})}, "name = ?", {"b"});
    return std::pair(first, second);
  });
  EXPECT_EQ(ids.second, ids.first + 1);
  const auto rows = run([](Connection& c) { return c.selectRows<CountersTable>("ORDER BY id"); });
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (Counter{.id = ids.first, .name = "a", .value = 0}));
  EXPECT_EQ(rows[1].value, 3);
}

TEST_F(TableLayerTest, TablesChangedAfterCommitOnly) {
  QSignalSpy spy(db_.get(), &Database::tablesChanged);
  run([this](Connection& c) { c.insert(item("a")); });
  ASSERT_EQ(spy.count(), 1);  // delivered before the awaiting code resumes
  EXPECT_EQ(spy.takeFirst().at(0).value<QSet<QString>>(), QSet<QString>{"items"});

  EXPECT_THROW(test::waitFor(db_->transaction([this](Connection& c) {
                 c.insert(item("b"));
                 c.insert(CountersCompanion{.name = "x"});
                 throw AppException("stop");
               })),
               AppException);
  EXPECT_EQ(spy.count(), 0);
  EXPECT_EQ(run([](Connection& c) { return c.scalar("SELECT count(*) FROM items").toInteger(); }), 1);
  EXPECT_EQ(spy.count(), 0);  // reads change nothing

  test::waitFor(db_->transaction([this](Connection& c) {
    c.insert(item("b"));
    c.insert(CountersCompanion{.name = "x"});
    c.deleteWhere<ItemsTable>({});
  }));
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.takeFirst().at(0).value<QSet<QString>>(), (QSet<QString>{"items", "counters"}));

  TableWatch watch(*db_, {"counters"});
  QSignalSpy watched(&watch, &TableWatch::changed);
  run([this](Connection& c) { c.insert(item("c")); });
  EXPECT_EQ(watched.count(), 0);
  run([](Connection& c) { c.insert(CountersCompanion{.name = "y"}); });
  EXPECT_EQ(watched.count(), 1);
}

}  // namespace
}  // namespace qiv::test

namespace qiv::test {
namespace {

TEST_F(TableLayerTest, StatementCacheStaysBounded) {
  const auto counts = run([this](Connection& c) {
    c.insert(item("a"));
    std::vector<int> sizes;
    // A query whose row callback runs hundreds of other queries keeps working.
    c.query("SELECT id FROM items", {}, [&](const ResultRow&) {
      for (int i = 0; i < 3 * Connection::kStatementCacheLimit; ++i)
        EXPECT_EQ(c.scalar(QStringLiteral("SELECT %1 FROM items").arg(i)).toInteger(), i);
      sizes.push_back(c.cachedStatementCount());
    });
    c.insert(item("b"));
    return std::pair(sizes, c.selectRows<ItemsTable>().size());
  });
  ASSERT_EQ(counts.first.size(), 1u);
  EXPECT_LE(counts.first[0], Connection::kStatementCacheLimit);
  EXPECT_EQ(counts.second, 2u);
}

TEST_F(TableLayerTest, WirePayloadAndPulledRowsFollowTheDeclaration) {
  const VisitRow visit{.id = "v1",
                       .clinicId = "c1",
                       .catalogJson = "{\"a\":1}",
                       .draftPath = "/tmp/draft.png",
                       .seats = 2,
                       .seenAt = std::nullopt,
                       .updatedAt = DateTime::utc(2026, 3, 1, 8, 30)};
  // Wire names, no local-only column, instants in UTC, in column order.
  const Json wire = visit.toWire();
  std::vector<std::string> keys;
  for (const auto& [key, value] : wire.items()) keys.push_back(key);
  EXPECT_EQ(keys,
            (std::vector<std::string>{"id", "clinic_id", "catalog", "seats", "seen_at", "updated_at", "deleted"}));
  EXPECT_EQ(wire["catalog"], "{\"a\":1}");
  EXPECT_TRUE(wire["seen_at"].is_null());
  EXPECT_EQ(wire["updated_at"], "2026-03-01T08:30:00.000Z");

  static const Schema visits{.version = 1, .tables = {&VisitsTable::info()}, .indexes = {}, .steps = {}};
  Database db(fixedKeyOpener(dir_.filePath("wire.db"), testStoreKey()), visits);
  test::onStore(db, [visit](Connection& c) { c.insert(visit); });
  const auto stored = [&db] {
    return *test::onStore(db, [](Connection& c) { return c.selectOne<VisitsTable>("WHERE id = 'v1'"); });
  };

  // A pulled row: what it names replaces the stored values; what it lacks and
  // the local-only column stay; a null where the column takes none is absent.
  Json pulled = wire;
  pulled["catalog"] = "{\"b\":2}";
  pulled["draft_path"] = "/elsewhere.png";
  pulled["seen_at"] = "2026-03-02T09:00:00Z";
  pulled.erase("seats");
  pulled["deleted"] = nullptr;
  pulled["server_only"] = "ignored";
  test::onStore(db, [pulled](Connection& c) { c.insertOrUpdate(VisitsCompanion::fromWire(pulled)); });
  VisitRow after = stored();
  EXPECT_EQ(after.catalogJson, "{\"b\":2}");
  EXPECT_EQ(after.draftPath, "/tmp/draft.png");
  EXPECT_EQ(after.seats, 2);
  EXPECT_FALSE(after.deleted);
  ASSERT_TRUE(after.seenAt);
  EXPECT_TRUE(after.seenAt->isAtSameMomentAs(DateTime::utc(2026, 3, 2, 9)));
  // A present null clears a nullable column.
  pulled["seen_at"] = nullptr;
  test::onStore(db, [pulled](Connection& c) { c.insertOrUpdate(VisitsCompanion::fromWire(pulled)); });
  EXPECT_FALSE(stored().seenAt);

  // A value its column cannot take refuses the row, naming table and column
  // only; nothing is made up in its place and nothing is written.
  struct Bad {
    const char* key;
    Json value;
    const char* column;
  };
  const std::vector<Bad> bad = {{"updated_at", "not a date", "updated_at"},
                                {"seen_at", "soon", "seen_at"},
                                {"seats", "two", "seats"},
                                {"seats", 1e30, "seats"},
                                {"seats", -1e300, "seats"},
                                {"catalog", 12, "catalog_json"},
                                {"deleted", "yes", "deleted"}};
  for (const Bad& b : bad) {
    Json row = wire;
    row[b.key] = b.value;
    try {
      VisitsCompanion::fromWire(row);
      ADD_FAILURE() << b.key << " was read";
    } catch (const WireValueException& e) {
      EXPECT_EQ(e.table(), "visits");
      EXPECT_EQ(e.column(), b.column);
      EXPECT_FALSE(e.text().contains("not a date") || e.text().contains("soon") || e.text().contains("two"));
    }
  }
  // A pulled row without a required column cannot be inserted.
  Json partial = Json{{"id", "v2"}, {"updated_at", "2026-03-01T08:30:00.000Z"}};
  EXPECT_THROW(test::onStore(db, [partial](Connection& c) { c.insert(VisitsCompanion::fromWire(partial)); }),
               InvalidDataException);
  test::waitFor(db.close());
}

TEST_F(TableLayerTest, WatchedQueryFollowsItsTables) {
  WatchedQuery<qint64> count(*db_, {"items"},
                             [](Connection& c) { return c.scalar("SELECT count(*) FROM items").toInteger(); });
  QSignalSpy updated(&count, &ValueWatchBase::updated);
  ASSERT_TRUE(updated.wait(safetyNetMs(30000)));
  EXPECT_EQ(count.value(), 0);
  // Three writes in a row: the value catches up without a run per write being required.
  for (const char* id : {"a", "b", "c"}) db_->run([this, id](Connection& c) { c.insert(item(id)); });
  while (count.value() != 3) ASSERT_TRUE(updated.wait(safetyNetMs(30000)));
  run([](Connection&) {});  // a rerun still in flight finishes before this unit
  const int runs = updated.count();
  run([](Connection& c) { c.insert(CountersCompanion{.name = "other table"}); });
  QCoreApplication::processEvents();
  EXPECT_EQ(updated.count(), runs);
}

TEST_F(TableLayerTest, AWatchedQueryTellsAFailedReadAndGoesOn) {
  auto failing = std::make_shared<bool>(true);
  WatchedQuery<qint64> count(*db_, {"items"}, [failing](Connection& c) {
    if (*failing) c.scalar("SELECT count(*) FROM no_such_table");
    return c.scalar("SELECT count(*) FROM items").toInteger();
  });
  QSignalSpy failed(&count, &ValueWatchBase::failed);
  QSignalSpy updated(&count, &ValueWatchBase::updated);
  ASSERT_TRUE(failed.wait(safetyNetMs(30000)));
  EXPECT_FALSE(count.value());
  const auto error = failed.first().first().value<std::exception_ptr>();
  EXPECT_THROW(std::rethrow_exception(error), std::exception);
  // A later change brings the value.
  *failing = false;
  run([this](Connection& c) { c.insert(item("a")); });
  ASSERT_TRUE(updated.wait(safetyNetMs(30000)));
  EXPECT_EQ(count.value(), 1);
}

// Units posted while the store's thread is held by a running one, and what
// ran while it was held.
class StoreLaneTest : public TableLayerTest {
 protected:
  // Holds the store's thread with a unit of `lane` until release(): what is
  // posted to that thread meanwhile queues. Returns once the unit runs.
  void hold(DbLane lane = DbLane::inOrder) {
    auto running = std::make_shared<std::promise<void>>();
    auto runs = running->get_future();
    held_ = db_->run(lane, [gate = gate_.get_future().share(), running](Connection&) {
      running->set_value();
      gate.wait_for(safetyNet(std::chrono::seconds(30)));
    });
    runs.wait_for(safetyNet(std::chrono::seconds(30)));
  }
  void release() {
    gate_.set_value();
    test::waitFor(std::move(*held_));
  }
  // A read that notes its name when it runs (read after the units are back).
  auto noting(const char* name, qint64* seen = nullptr) {
    return [this, name, seen](Connection& c) {
      {
        const std::lock_guard lock(ranMutex_);
        ran_.push_back(name);
      }
      if (seen) *seen = c.scalar("SELECT count(*) FROM items").toInteger();
    };
  }

  std::promise<void> gate_;
  std::optional<QCoro::Task<>> held_;
  std::mutex ranMutex_;  // the store's thread and its reader both note
  std::vector<std::string> ran_;
};

// A list's read does not wait for a long pass running on the store's thread
// (the follow-up pass at a start): it runs on the store's reader meanwhile.
TEST_F(StoreLaneTest, AScreensReadRunsWhileABackgroundPassHoldsTheStoresThread) {
  run([this](Connection& c) { c.insert(item("a")); });
  hold(DbLane::background);
  auto queued = db_->run(DbLane::background, noting("alerts"));
  qint64 listed = -1;
  test::waitFor(db_->run(DbLane::screen, noting("list", &listed)));
  EXPECT_EQ(listed, 1);
  EXPECT_EQ(ran_, std::vector<std::string>{"list"});  // the pass and the read queued behind it still wait
  release();
  test::waitFor(std::move(queued));
  EXPECT_EQ(ran_, (std::vector<std::string>{"list", "alerts"}));
}

TEST_F(StoreLaneTest, AScreensReadSeesTheWritePostedBeforeItAndCannotWriteItself) {
  hold(DbLane::background);
  auto save = db_->run([this](Connection& c) {
    noting("save")(c);
    c.insert(item("a"));
  });
  qint64 listed = -1;
  auto list = db_->run(DbLane::screen, noting("list", &listed));
  release();
  test::waitFor(std::move(save));
  test::waitFor(std::move(list));
  EXPECT_EQ(ran_, (std::vector<std::string>{"save", "list"}));
  EXPECT_EQ(listed, 1);  // the saved row, never the store before the save

  // A write sent as a read of either lane fails and leaves nothing; the next in-order write goes in.
  for (const DbLane lane : {DbLane::screen, DbLane::background}) {
    EXPECT_ANY_THROW(test::waitFor(db_->run(lane, [this](Connection& c) { c.insert(item("stray")); })));
    EXPECT_EQ(run([](Connection& c) { return c.scalar("SELECT count(*) FROM items WHERE id = 'stray'").toInteger(); }),
              0);
  }
  run([this](Connection& c) { c.insert(item("b")); });
  EXPECT_EQ(run([](Connection& c) { return c.scalar("SELECT count(*) FROM items").toInteger(); }), 2);
}

// A read of several statements sees one committed state: a write committed
// between its statements is not half seen.
TEST_F(StoreLaneTest, AScreensReadSeesOneStateOfTheStoreThroughout) {
  run([this](Connection& c) { c.insert(item("a")); });
  std::promise<void> counted, written;
  auto writtenBack = written.get_future().share();
  qint64 first = -1, second = -1;
  auto list = db_->run(DbLane::screen, [&, writtenBack](Connection& c) {
    first = c.scalar("SELECT count(*) FROM items").toInteger();
    counted.set_value();
    writtenBack.wait_for(safetyNet(std::chrono::seconds(30)));
    second = c.scalar("SELECT count(*) FROM items").toInteger();
  });
  counted.get_future().wait_for(safetyNet(std::chrono::seconds(30)));
  run([this](Connection& c) { c.insert(item("b")); });
  written.set_value();
  test::waitFor(std::move(list));
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);
  EXPECT_EQ(test::waitFor(db_->run(DbLane::screen,
                                   [](Connection& c) { return c.scalar("SELECT count(*) FROM items").toInteger(); })),
            2);
}

// A store without a file of its own has no reader: its screens' reads queue
// on its thread, ahead of the background reads queued before them.
TEST_F(StoreLaneTest, WithoutAReaderAScreensReadGoesAheadOfQueuedBackgroundReadsButNotOfAnythingPostedInOrder) {
  db_ = std::make_unique<Database>([]() -> QCoro::Task<ConnectionSetup> { co_return ConnectionSetup{}; }, testSchema());
  struct Case {
    const char* name;
    std::vector<std::pair<DbLane, const char*>> posted;
    std::vector<std::string> ran;
  };
  const std::vector<Case> cases{
      {"background reads queued before a screen's read",
       {{DbLane::background, "alerts"}, {DbLane::background, "follow-ups"}, {DbLane::screen, "list"}},
       {"list", "alerts", "follow-ups"}},
      {"an in-order unit between them holds the screen's read behind both",
       {{DbLane::background, "alerts"}, {DbLane::inOrder, "save"}, {DbLane::screen, "list"}},
       {"alerts", "save", "list"}},
      {"screen reads keep their own order, ahead of the background",
       {{DbLane::background, "alerts"}, {DbLane::screen, "roster"}, {DbLane::screen, "tags"}},
       {"roster", "tags", "alerts"}},
      {"a background read posted after a screen's read runs after it",
       {{DbLane::screen, "list"}, {DbLane::background, "alerts"}, {DbLane::inOrder, "save"}},
       {"list", "alerts", "save"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gate_ = {};
    ran_.clear();
    hold();
    std::vector<QCoro::Task<>> units;
    for (const auto& [lane, name] : c.posted) units.push_back(db_->run(lane, noting(name)));
    release();
    for (auto& unit : units) test::waitFor(std::move(unit));
    EXPECT_EQ(ran_, c.ran);
  }
}

}  // namespace
}  // namespace qiv::test
