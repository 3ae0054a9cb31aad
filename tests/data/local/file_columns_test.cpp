/*
 * Checks the list of file path and URL columns, the SQL filter for demo rows, the conversion of
 * calendar days and the texts of two refusals. Only the filter needs a store, a temporary one
 * opened without a key.
 */
#include "data/local/file_columns.h"
#include "data/local/calendar_day.h"
#include "data/local/connection.h"
#include "data/local/database_errors.h"
#include "test_tables.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

namespace qiv::test {
namespace {

TEST(FileColumnsTest, PathUrlTablesInOrder) {
  const auto columns = pathUrlFileColumns();
  ASSERT_EQ(columns.size(), 5);
  // Each entry is compared at its index, so a changed order fails as well as a changed name.
  EXPECT_EQ(columns[0], (FileColumns{"local_path", "radiographs", "remote_url"}));
  EXPECT_EQ(columns[1], (FileColumns{"local_path", "patient_documents", "remote_url"}));
  EXPECT_EQ(columns[2], (FileColumns{"signature_path", "consents", "signature_url"}));
  EXPECT_EQ(columns[3], (FileColumns{"signature_path", "intake_forms", "signature_url"}));
  EXPECT_EQ(columns[4], (FileColumns{"signature_path", "form_submissions", "signature_url"}));
}

TEST(FileColumnsTest, NotDemoKeepsNullAndOrdinaryRows) {
  QTemporaryDir dir;
  auto c = Connection::open(dir.filePath("d.db"), {});
  c->executeScript(
      "CREATE TABLE t (id TEXT); INSERT INTO t VALUES (NULL), ('p-1'), ('demo-1'), ('demo-'), ('dem'), ('Demo-2');");
  // ifnull makes the kept NULL row visible in the list. The filter drops 'demo-1' and the bare
  // 'demo-', but 'dem' lacks the dash and 'Demo-2' differs in case, so both stay.
  QStringList kept;
  for (const auto& row : c->select("SELECT ifnull(id, 'null') FROM t WHERE " + notDemo("id")).rows)
    kept << row[0].toText();
  EXPECT_EQ(kept, (QStringList{"null", "p-1", "dem", "Demo-2"}));
}

TEST(FileColumnsTest, CalendarDayReadsTheNearestDay) {
  EXPECT_EQ(CalendarDayConverter::toSql(DateTime::local(2024, 3, 20, 17, 45)), DateTime::local(2024, 3, 20));
  EXPECT_EQ(CalendarDayConverter::fromSql(DateTime::local(2024, 3, 20)), DateTime::local(2024, 3, 20));
  // Half an hour before midnight reads as the 20th, and 11:00 still falls back to it.
  EXPECT_EQ(CalendarDayConverter::fromSql(DateTime::local(2024, 3, 19, 23, 30)), DateTime::local(2024, 3, 20));
  EXPECT_EQ(CalendarDayConverter::fromSql(DateTime::local(2024, 3, 20, 11, 0)), DateTime::local(2024, 3, 20));
}

TEST(FileColumnsTest, RefusalTexts) {
  EXPECT_EQ(LocalDataChangedException().text(),
            "LocalDataChangedException: the local data changed hands while this job ran; its write was refused");
  EXPECT_EQ(FollowUpWriteRefused().text(), "FollowUpWriteRefused");
}

}  // namespace
}  // namespace qiv::test
