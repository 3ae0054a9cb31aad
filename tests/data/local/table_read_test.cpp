// Reading a row through the table layer tells NULL from the values SQLite
// reads NULL as: an empty text, a zero, false, the epoch and a zero real are
// values; NULL in a column that may not be NULL refuses the row, and NULL in
// one that may be is none.

#include "data/local/connection.h"
#include "data/local/database.h"
#include "support/store_unit.h"
#include "support/test_store_key.h"
#include "test_tables.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

namespace qiv::test {
namespace {

struct ReadCase {
  const char* name;
  // The select list of one row of items, every column that may not be NULL named.
  const char* columns;
  // None: the row is refused.
  std::optional<ItemRow> expected;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

ItemRow readItem(QString id, QString clinic, qint64 count, QString status, bool flagged, qint64 seconds) {
  return ItemRow{.id = std::move(id),
                 .clinicId = std::move(clinic),
                 .count = count,
                 .status = std::move(status),
                 .flagged = flagged,
                 .updatedAt = DateTime::fromMicrosecondsSinceEpoch(seconds * 1000000, false)};
}

// The row of the cases that read every column.
ItemRow everyColumnItem() {
  ItemRow row = readItem("a", "c1", 7, "active", true, 1700000000);
  row.title = QStringLiteral("T");
  row.note = QStringLiteral("N");
  row.price = 2.5;
  row.entryText = QStringLiteral("E");
  return row;
}

class TableReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(TableReadTest, NullIsToldFromTheValuesItReadsAs) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  Database db(fixedKeyOpener(dir.filePath("t.db"), testStoreKey()), testSchema());
  const QString sql = QStringLiteral("SELECT ") + QLatin1String(GetParam().columns);
  std::optional<ItemRow> read;
  bool refused = false;
  try {
    read = test::onStore(db, [sql](Connection& c) {
      std::optional<ItemRow> row;
      c.query(sql, {}, [&row](const ResultRow& r) { row = ItemsTable::map(r); });
      return row;
    });
  } catch (const AppException&) {
    refused = true;
  }
  if (!GetParam().expected) {
    EXPECT_TRUE(refused) << "read as " << (read ? read->toString().toStdString() : std::string("nothing"));
    return;
  }
  ASSERT_FALSE(refused);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(*read, *GetParam().expected) << read->toString().toStdString();
}

constexpr const char* kReadValues =
    "'a' AS id, 'c1' AS clinic_id, 7 AS count, 'active' AS status, 1 AS flagged, 1700000000 AS updated_at";

INSTANTIATE_TEST_SUITE_P(
    Columns, TableReadTest,
    ::testing::Values(
        ReadCase{"Values", kReadValues, readItem("a", "c1", 7, "active", true, 1700000000)},
        ReadCase{"EmptyTextsZeroFalseAndTheEpochAreValues",
                 "'' AS id, '' AS clinic_id, 0 AS count, '' AS status, 0 AS flagged, 0 AS updated_at",
                 readItem("", "", 0, "", false, 0)},
        ReadCase{"AZeroRealAndEmptyOptionalTextAreValues",
                 "'a' AS id, 'c1' AS clinic_id, 7 AS count, 'active' AS status, 1 AS flagged, 1700000000 AS "
                 "updated_at, 0.0 AS price, '' AS note",
                 [] {
                   ItemRow row = readItem("a", "c1", 7, "active", true, 1700000000);
                   row.price = 0.0;
                   row.note = QString();
                   return row;
                 }()},
        ReadCase{"NullInOptionalColumnsIsNone",
                 "'a' AS id, 'c1' AS clinic_id, 7 AS count, 'active' AS status, 1 AS flagged, 1700000000 AS "
                 "updated_at, NULL AS price, NULL AS note, NULL AS due_on, NULL AS payload",
                 readItem("a", "c1", 7, "active", true, 1700000000)},
        ReadCase{"NullKey",
                 "NULL AS id, 'c1' AS clinic_id, 7 AS count, 'active' AS status, 1 AS flagged, 1 AS updated_at",
                 std::nullopt},
        ReadCase{"NullText", "'a' AS id, 'c1' AS clinic_id, 7 AS count, NULL AS status, 1 AS flagged, 1 AS updated_at",
                 std::nullopt},
        ReadCase{"NullInteger",
                 "'a' AS id, 'c1' AS clinic_id, NULL AS count, 'active' AS status, 1 AS flagged, 1 AS "
                 "updated_at",
                 std::nullopt},
        ReadCase{"NullFlag",
                 "'a' AS id, 'c1' AS clinic_id, 7 AS count, 'active' AS status, NULL AS flagged, 1 AS "
                 "updated_at",
                 std::nullopt},
        ReadCase{"NullInstant",
                 "'a' AS id, 'c1' AS clinic_id, 7 AS count, 'active' AS status, 1 AS flagged, NULL AS "
                 "updated_at",
                 std::nullopt},
        // Every column: in the table's order (as "SELECT *" reads them), in
        // another, and as many as the table's with one named otherwise.
        ReadCase{"EveryColumnInTheTablesOrder",
                 "'a' AS id, 'c1' AS clinic_id, 'T' AS title, 'N' AS note, 7 AS count, 2.5 AS price, 'active' AS "
                 "status, 1 AS flagged, 1700000000 AS updated_at, NULL AS due_on, NULL AS payload, 'E' AS entry_text",
                 everyColumnItem()},
        ReadCase{
            "EveryColumnInAnotherOrder",
            "'E' AS entry_text, NULL AS payload, NULL AS due_on, 1700000000 AS updated_at, 1 AS flagged, "
            "'active' AS status, 2.5 AS price, 7 AS count, 'N' AS note, 'T' AS title, 'c1' AS clinic_id, 'a' AS id",
            everyColumnItem()},
        ReadCase{"AsManyColumnsWithOneNamedOtherwise",
                 "'a' AS id, 'c1' AS clinic_id, 'T' AS title, 'N' AS notes, 7 AS count, 2.5 AS price, 'active' AS "
                 "status, 1 AS flagged, 1700000000 AS updated_at, NULL AS due_on, NULL AS payload, 'E' AS entry_text",
                 [] {
                   ItemRow row = everyColumnItem();
                   row.note.reset();  // its column is named otherwise
                   return row;
                 }()},
        ReadCase{"AColumnThatMayNotBeNullAbsent",
                 "'a' AS id, 'c1' AS clinic_id, 7 AS count, 'active' AS status, 1 AS flagged", std::nullopt}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qiv::test
