#include "data/local/app_database.h"
#include "data/local/connection.h"
#include "data/local/tables/appointments_table.h"
#include "support/qstring_printer.h"
#include "test_tables.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>

namespace qiv::test {
namespace {

const DateTime t0 = DateTime::local(2024, 5, 1, 10, 15, 30);
const DateTime t1 = DateTime::local(2024, 5, 1, 11, 0, 0);

// The schedule's tables on the real encrypted store, as a new install creates them.
class SchedulingTablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    db_ = std::make_unique<AppDatabase>(fixedKeyOpener(dir_.filePath("app.db"), "k"));
  }
  template <typename F>
  auto run(F work) {
    return test::waitFor(db_->run(std::move(work)));
  }
  template <typename Change>
  typename Change::Table::Row roundTrip(const Change& change) {
    return run([change](Connection& c) {
      c.insert(change);
      return *c.selectOne<typename Change::Table>("WHERE id = ?", {*change.id.value()});
    });
  }

  QTemporaryDir dir_;
  std::unique_ptr<AppDatabase> db_;
};

TEST_F(SchedulingTablesTest, AppointmentInsertFormStoresTheDefaults) {
  EXPECT_EQ(roundTrip(AppointmentsCompanion::insert("a1", "p1", t0, t1, "Chair 1", "c1", t0, t0)),
            (AppointmentRow{.id = "a1",
                            .patientId = "p1",
                            .startTime = t0,
                            .endTime = t1,
                            .operatoryId = "Chair 1",
                            .status = "Scheduled",
                            .visitStatus = "scheduled",
                            .confirmationStatus = "unconfirmed",
                            .clinicId = "c1",
                            .createdAt = t0,
                            .updatedAt = t0,
                            .deleted = false}));
}

TEST_F(SchedulingTablesTest, AppointmentInsertWithoutARequiredColumnIsRefused) {
  auto change = AppointmentsCompanion::insert("a1", "p1", t0, t1, "Chair 1", "c1", t0, t0);
  change.operatoryId = Value<QString>::absent();
  change.startTime = std::nullopt;
  try {
    run([change](Connection& c) { c.insert(change); });
    FAIL() << "an insert without its required columns must not be written";
  } catch (const InvalidDataException& e) {
    EXPECT_TRUE(e.text().contains("operatoryId")) << e.text().toStdString();
    EXPECT_TRUE(e.text().contains("startTime")) << e.text().toStdString();
  }
  EXPECT_EQ(run([](Connection& c) { return c.selectRows<AppointmentsTable>().size(); }), 0u);
}

TEST_F(SchedulingTablesTest, AppointmentStatusUpdateWritesOnlyItsColumns) {
  auto full = AppointmentsCompanion::insert("a1", "p1", t0, t1, "Chair 1", "c1", t0, t0);
  full.notes = QStringLiteral("bring x-rays");
  full.statusBy = QStringLiteral("u1");
  full.providerId = QStringLiteral("d1");
  roundTrip(full);

  AppointmentsCompanion status;
  status.id = QStringLiteral("a1");
  status.visitStatus = QStringLiteral("arrived");
  status.status = QStringLiteral("Arrived");
  status.statusBy = std::nullopt;
  status.updatedAt = t1;
  const auto row = run([status](Connection& c) {
    c.update(status);
    return *c.selectOne<AppointmentsTable>("WHERE id = 'a1'");
  });
  EXPECT_EQ(row.visitStatus, "arrived");
  EXPECT_EQ(row.status, "Arrived");
  EXPECT_EQ(row.statusBy, std::nullopt);
  EXPECT_EQ(row.updatedAt, t1);
  EXPECT_EQ(row.notes, "bring x-rays");
  EXPECT_EQ(row.providerId, "d1");
  EXPECT_EQ(row.confirmationStatus, "unconfirmed");
}

TEST_F(SchedulingTablesTest, AppointmentTimesKeepWholeSecondsAndSerialise) {
  const DateTime fine = DateTime::fromMillisecondsSinceEpoch(1714555815750);  // 2024-05-01 09:30:15.750 UTC
  const auto row = roundTrip(AppointmentsCompanion::insert("a1", "p1", fine, t1, "Chair 1", "c1", t0, t0));
  EXPECT_EQ(row.startTime.millisecondsSinceEpoch(), 1714555815000);
  const Json standard = row.toJson();
  EXPECT_EQ(standard["startTime"], 1714555815000);
  EXPECT_TRUE(standard["arrivedAt"].is_null());
  EXPECT_EQ(standard["status"], "Scheduled");
  EXPECT_EQ(row.toJson(JsonForm::wire)["startTime"], "2024-05-01T09:30:15.000Z");
  std::vector<std::string> keys;
  for (auto it = standard.begin(); it != standard.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys.size(), 21u);
  EXPECT_EQ(keys.front(), "id");
  EXPECT_EQ(keys.back(), "deleted");
  bool hasArrival = false;
  for (const auto& v : row.toColumns())
    if (AppointmentsTable::info().columns()[size_t(v.column)].name() == "arrived_at") hasArrival = true;
  EXPECT_FALSE(hasArrival);
  EXPECT_EQ(row.toColumns().size(), 12u);
}

TEST_F(SchedulingTablesTest, AppointmentIndexesServeDayAndPatientReads) {
  const auto plans = run([](Connection& c) {
    QStringList out;
    for (const QString& sql :
         {QStringLiteral("EXPLAIN QUERY PLAN SELECT * FROM appointments WHERE start_time >= 1 AND start_time < 2"),
          QStringLiteral("EXPLAIN QUERY PLAN SELECT * FROM appointments WHERE patient_id = 'p1'")}) {
      QString plan;
      for (const auto& r : c.select(sql).rows) plan += r[3].toText();
      out << plan;
    }
    return out;
  });
  EXPECT_TRUE(plans[0].contains("appointments_start_time")) << plans[0].toStdString();
  EXPECT_TRUE(plans[1].contains("appointments_patient_id")) << plans[1].toStdString();
}

// A store of an earlier release at version 2 (the fixture of the patient tables)
// with the visits table of its first version, holding visits whose state is only
// the older display word.
class SchedulingUpgradeTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  QString path() const { return dir_.filePath("old.db"); }
  void writeStore(const QString& extra = {}) {
    QFile fixture(QStringLiteral(QIV_TEST_SOURCE_DIR "/support/fixtures/schema/store_v2.sql"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    auto c = Connection::open(path(), "k");
    c->executeScript(QString::fromUtf8(fixture.readAll()));
    c->executeScript(
        "INSERT INTO sync_checkpoints VALUES ('appointments', 5);"
        "CREATE TABLE appointments (\"id\" TEXT NOT NULL, \"patient_id\" TEXT NOT NULL, \"start_time\" INTEGER NOT "
        "NULL, \"end_time\" INTEGER NOT NULL, \"operatory_id\" TEXT NOT NULL, \"notes\" TEXT NULL, \"status\" TEXT NOT "
        "NULL DEFAULT 'Scheduled', \"clinic_id\" TEXT NOT NULL, \"created_at\" INTEGER NOT NULL, \"updated_at\" "
        "INTEGER NOT NULL, \"deleted\" INTEGER NOT NULL DEFAULT 0 CHECK (\"deleted\" IN (0, 1)), PRIMARY KEY "
        "(\"id\"));" +
        extra +
        "INSERT INTO appointments (id, patient_id, start_time, end_time, operatory_id, status, clinic_id, created_at, "
        "updated_at) VALUES ('a1', 'p1', 100, 200, 'Chair 1', 'No Show', 'c1', 1, 1), ('a2', 'p1', 100, 200, 'Chair "
        "1', 'Seated', 'c1', 1, 1), ('a3', 'p1', 100, 200, 'Chair 1', 'Checked-Out', 'c1', 1, 1), ('a4', 'p1', 100, "
        "200, 'Chair 1', 'scheduled', 'c1', 1, 1), ('a5', 'p1', 100, 200, 'Chair 1', 'Rescheduled', 'c1', 1, 1), "
        "('a6', 'p1', 100, 200, 'Chair 1', 'Completed', 'c1', 1, 1);");
    ASSERT_EQ(c->userVersion(), 2);
  }
  std::vector<AppointmentRow> openWithApp() {
    AppDatabase db(fixedKeyOpener(path(), "k"));
    return test::waitFor(db.run([](Connection& c) { return c.selectRows<AppointmentsTable>("ORDER BY id"); }));
  }
  // Each column as name, type, NOT NULL and default (an added column comes last, so order is not compared).
  QSet<QString> columnsOf(const QString& file) {
    auto c = Connection::open(file, "k");
    QSet<QString> out;
    for (const auto& r : c->select("PRAGMA table_info(appointments)").rows)
      out << r[1].toText() + u' ' + r[2].toText() + u' ' + r[3].toText() + u' ' + r[4].toText();
    return out;
  }
  QTemporaryDir dir_;
};

TEST_F(SchedulingUpgradeTest, OldVisitsGainTheirStateCodeAndTheNewColumns) {
  writeStore();
  const auto rows = openWithApp();
  ASSERT_EQ(rows.size(), 6u);
  QStringList codes;
  for (const auto& r : rows) codes << r.visitStatus;
  EXPECT_EQ(codes, (QStringList{"no_show", "in_chair", "checked_out", "scheduled", "scheduled", "completed"}));
  for (const auto& r : rows) {
    EXPECT_EQ(r.confirmationStatus, "unconfirmed");
    EXPECT_EQ(r.arrivedAt, std::nullopt);
    EXPECT_EQ(r.typeCode, std::nullopt);
    EXPECT_EQ(r.statusBy, std::nullopt);
  }
  // Same columns, in the same order, as a new store's.
  {
    AppDatabase fresh(fixedKeyOpener(dir_.filePath("new.db"), "k"));
    test::waitFor(fresh.run([](Connection&) {}));
  }
  EXPECT_EQ(columnsOf(path()), columnsOf(dir_.filePath("new.db")));
  // The rows already here get their new columns' values from the next pull.
  auto c = Connection::open(path(), "k");
  EXPECT_EQ(c->scalar("SELECT count(*) FROM sync_checkpoints WHERE remote_table = 'appointments'").toInteger(), 0);
  EXPECT_EQ(c->userVersion(), AppDatabase::schemaVersion);
}

TEST_F(SchedulingUpgradeTest, AColumnAlreadyThereIsKeptAndTheBackfillStillRuns) {
  writeStore("ALTER TABLE appointments ADD COLUMN \"visit_status\" TEXT NOT NULL DEFAULT 'scheduled';");
  const auto rows = openWithApp();
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[0].visitStatus, "no_show");
  EXPECT_EQ(rows[5].visitStatus, "completed");
}

// A store of this app at the version before the schedule's tables: it gains them, empty.
TEST_F(SchedulingUpgradeTest, StoreWithoutTheScheduleGainsItsTables) {
  {
    AppDatabase made(fixedKeyOpener(path(), "k"));
    test::waitFor(made.run([](Connection&) {}));
  }
  {
    auto c = Connection::open(path(), "k");
    c->executeScript("DROP TABLE appointments; PRAGMA user_version = 100;");
  }
  EXPECT_TRUE(openWithApp().empty());
  {
    AppDatabase fresh(fixedKeyOpener(dir_.filePath("new.db"), "k"));
    test::waitFor(fresh.run([](Connection&) {}));
  }
  EXPECT_EQ(columnsOf(path()), columnsOf(dir_.filePath("new.db")));
}

}  // namespace
}  // namespace qiv::test
