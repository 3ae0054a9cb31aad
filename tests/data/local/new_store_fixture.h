#pragma once

// The real encrypted store as a new install creates it, for the tests of
// its tables.

#include "core/utils/date_time.h"
#include "data/local/app_database.h"
#include "data/local/connection.h"
#include "support/store_unit.h"
#include "support/test_store_key.h"
#include "test_tables.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>
#include <memory>

namespace qiv::test {

// The time the tables' tests write into their rows and read back.
inline const DateTime t0 = DateTime::local(2024, 5, 1, 10, 15, 30);

class NewStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    db_ = std::make_unique<AppDatabase>(fixedKeyOpener(path(), testStoreKey()));
  }
  QString path() const { return dir_.filePath("app.db"); }
  template <typename F>
  auto run(F work) {
    return onStore(*db_, std::move(work));
  }
  // Inserts the change and reads the row of its id back.
  template <typename Change>
  typename Change::Table::Row roundTrip(const Change& change) {
    return run([change](Connection& c) {
      c.insert(change);
      return *c.selectOne<typename Change::Table>(QStringLiteral("WHERE id = ?"), {*change.id.value()});
    });
  }

  QTemporaryDir dir_;
  std::unique_ptr<AppDatabase> db_;
};

}  // namespace qiv::test
