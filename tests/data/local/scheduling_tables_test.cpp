/*
 * Checks how the schedule's tables store, read back and serialise their rows, and how a store of
 * an earlier schema gains them. The first group of tests writes companions (partial rows whose
 * fields may be absent, null or set) through the real connection and compares the rows that come
 * back. The second group builds an old store file by hand, lets AppDatabase open and upgrade it,
 * and then inspects rows, columns and sync checkpoints. The order matters there: the hand-built
 * file has to be complete before the app first opens it. Ids such as a1 and p1 are plain labels,
 * reused from test to test.
 */
#include "data/local/app_database.h"
#include "data/local/connection.h"
#include "data/local/tables/appointment_requests_table.h"
#include "data/local/tables/appointment_series_table.h"
#include "data/local/tables/appointment_types_table.h"
#include "data/local/tables/appointments_table.h"
#include "data/local/tables/communication_log_table.h"
#include "data/local/tables/follow_ups_table.h"
#include "data/local/tables/form_submissions_table.h"
#include "data/local/tables/form_templates_table.h"
#include "data/local/tables/intake_forms_table.h"
#include "data/local/tables/pending_intakes_table.h"
#include "data/local/tables/reminders_table.h"
#include "new_store_fixture.h"
#include "support/qstring_printer.h"
#include "support/store_unit.h"
#include "support/test_paths.h"
#include "support/test_store_key.h"
#include "test_tables.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>

namespace qiv::test {
namespace {

// A second instant, different from t0. It serves as the end of a visit and, in the status update
// test, as a new updatedAt that can be told apart from the t0 written at insert.
const DateTime t1 = DateTime::local(2024, 5, 1, 11, 0, 0);

// The schedule's tables on the real encrypted store, as a new install creates them.
class SchedulingTablesTest : public NewStoreTest {};

// The whole row is compared, so an optional field missing from the expected value must read back
// as empty too. A new nullable column that came back filled would fail here without being named.
TEST_F(SchedulingTablesTest, AppointmentInsertFormStoresTheDefaults) {
  // Two columns hold the state: status carries the display word "Scheduled" and visitStatus the
  // code "scheduled". Neither is passed to insert, so both come from defaults and have to agree
  // from the first write.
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

// Each insert form gets just its required values, and the rest of the row has to come from
// defaults. The rows go into different tables, so one store serves them all without clashing ids.
TEST_F(SchedulingTablesTest, EveryOtherInsertFormStoresTheDefaults) {
  // The series defaults describe a single occurrence: weekly at interval 1, but with a count of 1,
  // lasting 60 minutes. A repeating series therefore has to set occurrenceCount itself.
  EXPECT_EQ(roundTrip(AppointmentSeriesCompanion::insert("s1", "p1", "Chair 1", t0, "c1", t0, t0)),
            (AppointmentSeriesRow{.id = "s1",
                                  .patientId = "p1",
                                  .operatoryId = "Chair 1",
                                  .frequency = "weekly",
                                  .recurInterval = 1,
                                  .occurrenceCount = 1,
                                  .startDate = t0,
                                  .durationMinutes = 60,
                                  .clinicId = "c1",
                                  .createdAt = t0,
                                  .updatedAt = t0}));
  // An empty patientId is accepted and read back as an empty string, so the column is text without
  // a value here and not null.
  EXPECT_EQ(roundTrip(AppointmentRequestsCompanion::insert("r1", "", t0, "c1", t0)),
            (AppointmentRequestRow{.id = "r1",
                                   .patientId = "",
                                   .preferredWindow = "any",
                                   .priority = "normal",
                                   .status = "waiting",
                                   .source = "staff",
                                   .createdAt = t0,
                                   .clinicId = "c1",
                                   .updatedAt = t0}));
  EXPECT_EQ(roundTrip(AppointmentTypesCompanion::insert("t1", "exam", t0, "c1", t0)),
            (AppointmentTypeRow{.id = "t1",
                                .code = "exam",
                                .kind = "other",
                                .color = 0xFF6B7280LL,
                                .defaultMinutes = 30,
                                .suggestInterview = false,
                                .builtIn = false,
                                .active = true,
                                .sortOrder = 0,
                                .createdAt = t0,
                                .clinicId = "c1",
                                .updatedAt = t0}));
  // No patient is passed for the reminder, and the column still reads as an empty string, so code
  // that looks for reminders without a patient has to test for empty text.
  EXPECT_EQ(roundTrip(RemindersCompanion::insert("m1", "Call back", t0, "c1", t0)),
            (ReminderRow{.id = "m1",
                         .patientId = "",
                         .type = "custom",
                         .title = "Call back",
                         .dueDate = t0,
                         .channel = "notification",
                         .status = "pending",
                         .clinicId = "c1",
                         .updatedAt = t0}));
  EXPECT_EQ(roundTrip(CommunicationLogCompanion::insert("l1", "p1", "sms", t0, "c1", t0)),
            (CommunicationLogRow{.id = "l1",
                                 .patientId = "p1",
                                 .channel = "sms",
                                 .status = "sent",
                                 .sentAt = t0,
                                 .clinicId = "c1",
                                 .updatedAt = t0}));
  // The day column anchorOn drops the time of the t0 it is given and reads as 1 May at local
  // midnight, while createdAt and updatedAt keep the full instant.
  EXPECT_EQ(roundTrip(FollowUpsCompanion::insert("f1", "manual", t0, t0, "c1", t0)),
            (FollowUpRow{.id = "f1",
                         .kind = "manual",
                         .rulesVersion = 1,
                         .status = "open",
                         .epoch = 1,
                         .priority = 0,
                         .anchorOn = DateTime::local(2024, 5, 1),
                         .reasonJson = "{}",
                         .autoPaused = false,
                         .createdAt = t0,
                         .clinicId = "c1",
                         .updatedAt = t0}));
  // requiresSignature starts as true while recommended and builtIn start as false, so a template
  // that needs no signature has to say so explicitly.
  EXPECT_EQ(roundTrip(FormTemplatesCompanion::insert("ft1", "consent", t0, "c1", t0)),
            (FormTemplateRow{.id = "ft1",
                             .code = "consent",
                             .category = "custom",
                             .fieldsJson = "[]",
                             .recommended = false,
                             .requiresSignature = true,
                             .builtIn = false,
                             .active = true,
                             .sortOrder = 0,
                             .createdAt = t0,
                             .clinicId = "c1",
                             .updatedAt = t0}));
  EXPECT_EQ(roundTrip(FormSubmissionsCompanion::insert("fs1", "p1", "ft1", "consent", t0, "c1", t0)),
            (FormSubmissionRow{.id = "fs1",
                               .patientId = "p1",
                               .templateId = "ft1",
                               .templateCode = "consent",
                               .category = "custom",
                               .fieldsJson = "[]",
                               .answersJson = "{}",
                               .requiresSignature = true,
                               .status = "draft",
                               .createdAt = t0,
                               .clinicId = "c1",
                               .updatedAt = t0}));
  // isSmoker and isPregnant stay null until answered, which keeps "not asked" distinct from a
  // "no". The same holds for the pending intake below.
  EXPECT_EQ(roundTrip(IntakeFormsCompanion::insert("i1", "p1", t0, "c1", t0)),
            (IntakeFormRow{.id = "i1",
                           .patientId = "p1",
                           .conditionsJson = "[]",
                           .isSmoker = std::nullopt,
                           .isPregnant = std::nullopt,
                           .status = "draft",
                           .createdAt = t0,
                           .clinicId = "c1",
                           .updatedAt = t0}));
  EXPECT_EQ(roundTrip(PendingIntakesCompanion::insert("pi1", "p1", t0, "c1", t0)),
            (PendingIntakeRow{.id = "pi1",
                              .patientId = "p1",
                              .conditionsJson = "[]",
                              .isSmoker = std::nullopt,
                              .isPregnant = std::nullopt,
                              .submittedAt = t0,
                              .attached = false,
                              .clinicId = "c1",
                              .updatedAt = t0}));
}

// A preferred day or an anchor day is stored as the local midnight of its date and read back as the local day
// nearest to the stored instant, so a day written under another offset still reads as its day.
TEST_F(SchedulingTablesTest, CalendarDaysKeepTheirDate) {
  auto request = AppointmentRequestsCompanion::insert("r1", "p1", t0, "c1", t0);
  // The afternoon time is deliberate: 14:45 lies nearer to the midnight of 11 March than to that
  // of 10 March. Reading back 10 March shows that the write cuts the time off before storing;
  // rounding on read alone would give the 11th.
  request.preferredDate = DateTime::local(2024, 3, 10, 14, 45);
  EXPECT_EQ(roundTrip(request).preferredDate, DateTime::local(2024, 3, 10));
  // Looks at the raw column, past the conversion done on reading. It holds whole seconds since the
  // epoch, hence the division by 1000, and the table has a single row, so no WHERE clause is
  // needed.
  const auto stored = run([](Connection& c) { return c.scalar("SELECT preferred_date FROM appointment_requests"); });
  EXPECT_EQ(stored.toInteger(), DateTime::local(2024, 3, 10).millisecondsSinceEpoch() / 1000);

  // Stored instants around a day's edges: 23:00 on the 9th is one hour before the 10th and reads
  // as the 10th, 10:59 on the 10th still reads as the 10th, and 12:00 already counts as the 11th.
  // Noon is thus the point where the result moves to the next day.
  const struct {
    DateTime stored;
    DateTime reads;
  } cases[] = {
      {DateTime::local(2024, 3, 9, 23, 0), DateTime::local(2024, 3, 10)},
      {DateTime::local(2024, 3, 10, 10, 59), DateTime::local(2024, 3, 10)},
      {DateTime::local(2024, 3, 10, 12, 0), DateTime::local(2024, 3, 11)},
  };
  for (const auto& c : cases) {
    const auto rows = run([&c](Connection& db) {
      // Each case inserts f1 again, so the previous row has to go first; otherwise the repeated id
      // would clash and at(0) could return an earlier case's row.
      db.execute("DELETE FROM follow_ups");
      db.insert(FollowUpsCompanion::insert("f1", "manual", t0, t0, "c1", t0));
      // The instants are written with plain SQL because the companion would reduce them to local
      // midnight first, and the rounding on read would then have nothing to do.
      db.execute("UPDATE follow_ups SET anchor_on = ?, snoozed_until = ?",
                 {c.stored.millisecondsSinceEpoch() / 1000, c.stored.millisecondsSinceEpoch() / 1000});
      return db.selectRows<FollowUpsTable>();
    });
    // Both day columns go through the same reading rule, so each case checks the required anchor
    // and the nullable snooze day together. The message prints the stored instant, which
    // identifies the failing case.
    EXPECT_EQ(rows.at(0).anchorOn, c.reads) << c.stored.toIso8601String().toStdString();
    EXPECT_EQ(rows.at(0).snoozedUntil, c.reads) << c.stored.toIso8601String().toStdString();
  }
}

// The device's copy of a signature stays on the device; everything else of the row travels.
TEST_F(SchedulingTablesTest, SignaturePathsNeverTravel) {
  auto form = IntakeFormsCompanion::insert("i1", "p1", t0, "c1", t0);
  form.signaturePath = QStringLiteral("/data/sig.png");
  form.signatureUrl = QStringLiteral("sig/i1.png");
  const IntakeFormRow intake = roundTrip(form);
  // The two JSON forms differ on purpose: toJson keeps the local path under its member name, while
  // toWire uses column names and leaves the path out. signatureUrl does travel, so another device
  // can refer to the signature through it.
  EXPECT_EQ(intake.toJson()["signaturePath"], "/data/sig.png");
  EXPECT_FALSE(intake.toWire().contains("signature_path"));
  EXPECT_EQ(intake.toWire()["signature_url"], "sig/i1.png");

  auto filled = FormSubmissionsCompanion::insert("fs1", "p1", "ft1", "consent", t0, "c1", t0);
  filled.signaturePath = QStringLiteral("/data/fs.png");
  const FormSubmissionRow submission = roundTrip(filled);
  EXPECT_FALSE(submission.toWire().contains("signature_path"));
  // A null field stays in toJson as an explicit null, so its key is still there to look up.
  EXPECT_TRUE(submission.toJson()["signedLocale"].is_null());
  // The rule holds in the other direction too. A path that arrives in a pulled row is ignored and
  // the field stays absent, which is different from a present null: null would clear the column in
  // an update, absent leaves it alone.
  const auto pulled = FormSubmissionsCompanion::fromWire(Json{{"id", "fs1"}, {"signature_path", "/elsewhere.png"}});
  EXPECT_FALSE(pulled.signaturePath.isPresent());
}

// Two types with the code "exam" are both stored, so the code is no unique key, and a lookup by
// code has to expect more than one row.
TEST_F(SchedulingTablesTest, TypeColourIsAPlainNumberAndCodesMayRepeat) {
  const auto rows = run([](Connection& c) {
    c.insert(AppointmentTypesCompanion::insert("t1", "exam", t0, "c1", t0));
    c.insert(AppointmentTypesCompanion::insert("t2", "exam", t0, "c1", t0));
    return c.selectRows<AppointmentTypesTable>("ORDER BY id");
  });
  ASSERT_EQ(rows.size(), 2u);
  // 4285231744 is 0xFF6B7280 in decimal. It exceeds 2147483647, the largest signed 32-bit value,
  // so the colour needs a 64-bit integer on its way through the store and JSON; a 32-bit one would
  // turn it negative.
  EXPECT_EQ(rows[0].toJson()["color"], 4285231744LL);
  EXPECT_TRUE(rows[0].toJson()["color"].is_number_integer());
}

// Covers the two ways a required value can be missing: operatoryId is absent, startTime is present
// but null. Both have to be refused before anything is written.
TEST_F(SchedulingTablesTest, AppointmentInsertWithoutARequiredColumnIsRefused) {
  auto change = AppointmentsCompanion::insert("a1", "p1", t0, t1, "Chair 1", "c1", t0, t0);
  change.operatoryId = Value<QString>::absent();
  change.startTime = std::nullopt;
  try {
    run([change](Connection& c) { c.insert(change); });
    FAIL() << "an insert without its required columns must not be written";
  } catch (const InvalidDataException& e) {
    // One exception names both columns, by member name and not by SQL column name, so the check
    // collects the problems instead of stopping at the first.
    EXPECT_TRUE(e.text().contains("operatoryId")) << e.text().toStdString();
    EXPECT_TRUE(e.text().contains("startTime")) << e.text().toStdString();
  }
  EXPECT_EQ(run([](Connection& c) { return c.selectRows<AppointmentsTable>().size(); }), 0u);
}

// The first write fills notes, statusBy and providerId so that the partial update has something it
// could wrongly overwrite.
TEST_F(SchedulingTablesTest, AppointmentStatusUpdateWritesOnlyItsColumns) {
  auto full = AppointmentsCompanion::insert("a1", "p1", t0, t1, "Chair 1", "c1", t0, t0);
  full.notes = QStringLiteral("bring x-rays");
  full.statusBy = QStringLiteral("u1");
  full.providerId = QStringLiteral("d1");
  roundTrip(full);

  // A default-constructed companion has its fields absent. The id picks the row to update, the
  // assigned fields are written, and statusBy set to nullopt is a real write of NULL: it has to
  // clear "u1", while the unmentioned notes and providerId survive.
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

// The store keeps seconds, so milliseconds are lost on the first write. Code that compares a value
// in memory with its stored copy has to allow for that.
TEST_F(SchedulingTablesTest, AppointmentTimesKeepWholeSecondsAndSerialise) {
  const DateTime fine = DateTime::fromMillisecondsSinceEpoch(1714555815750);  // 2024-05-01 09:30:15.750 UTC
  const auto row = roundTrip(AppointmentsCompanion::insert("a1", "p1", fine, t1, "Chair 1", "c1", t0, t0));
  // The fraction is cut, not rounded: 15.750 seconds becomes 15.000, where rounding would give 16.
  EXPECT_EQ(row.startTime.millisecondsSinceEpoch(), 1714555815000);
  const Json standard = row.toJson();
  EXPECT_EQ(standard["startTime"], 1714555815000);
  EXPECT_TRUE(standard["arrivedAt"].is_null());
  EXPECT_EQ(standard["status"], "Scheduled");
  // The same instant has two forms: milliseconds since the epoch in the standard form, and a UTC
  // text with a fraction and a Z on the wire.
  EXPECT_EQ(row.toJson(JsonForm::wire)["startTime"], "2024-05-01T09:30:15.000Z");
  // The keys come out in a fixed order, with id first and deleted last. The counts tie in with the
  // column list below: 22 keys include the nulls, while toColumns gives 12 entries because the 10
  // null fields are skipped, arrivedAt among them.
  std::vector<std::string> keys;
  for (auto it = standard.begin(); it != standard.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys.size(), 22u);
  EXPECT_EQ(keys.front(), "id");
  EXPECT_EQ(keys.back(), "deleted");
  bool hasArrival = false;
  for (const auto& v : row.toColumns())
    if (AppointmentsTable::info().columns()[size_t(v.column)].name() == "arrived_at") hasArrival = true;
  EXPECT_FALSE(hasArrival);
  EXPECT_EQ(row.toColumns().size(), 12u);
}

// Asks SQLite for its query plan instead of measuring time, so the test fails if an index is
// dropped or renamed, or if the planner no longer uses it for these reads.
TEST_F(SchedulingTablesTest, AppointmentIndexesServeDayAndPatientReads) {
  const auto plans = run([](Connection& c) {
    QStringList out;
    for (const QString& sql :
         {QStringLiteral("EXPLAIN QUERY PLAN SELECT * FROM appointments WHERE start_time >= 1 AND start_time < 2"),
          QStringLiteral("EXPLAIN QUERY PLAN SELECT * FROM appointments WHERE patient_id = 'p1'")}) {
      QString plan;
      // Column 3 of an EXPLAIN QUERY PLAN row is the detail text, which names the index in use. A
      // plan may have several rows, so their texts are joined before the search.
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
  // Returns void because the ASSERT macros need it. The extra SQL runs after the appointments
  // table is created and before its rows are inserted, so it can alter that table or add others;
  // the final INSERT names its columns and still works if extra added one.
  void writeStore(const QString& extra = {}) {
    QFile fixture(qiv::test::testSourceDir() + QStringLiteral("/support/fixtures/schema/store_v2.sql"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    auto c = Connection::open(path(), testStoreKey());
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
    // Confirms that the script left the version at 2, since that number decides which upgrade
    // steps the app runs on opening.
    ASSERT_EQ(c->userVersion(), 2);
  }
  // Opening through AppDatabase is what runs the upgrade. Rows come back ordered by id, so index 0
  // is a1 and index 5 is a6, and the database object is gone on return, which lets a test open the
  // file directly afterwards.
  std::vector<AppointmentRow> openWithApp() {
    AppDatabase db(fixedKeyOpener(path(), testStoreKey()));
    return test::onStore(db, [](Connection& c) { return c.selectRows<AppointmentsTable>("ORDER BY id"); });
  }
  // Each column as name, type, NOT NULL and default (an added column comes last, so order is not compared).
  QSet<QString> columnsOf(const QString& file) {
    auto c = Connection::open(file, testStoreKey());
    QSet<QString> out;
    for (const auto& r : c->select("PRAGMA table_info(appointments)").rows)
      out << r[1].toText() + u' ' + r[2].toText() + u' ' + r[3].toText() + u' ' + r[4].toText();
    return out;
  }
  // Holds both old.db and new.db, and is removed with its contents when the test object is
  // destroyed, so no store carries over to another test.
  QTemporaryDir dir_;
};

TEST_F(SchedulingUpgradeTest, OldVisitsGainTheirStateCodeAndTheNewColumns) {
  writeStore();
  const auto rows = openWithApp();
  ASSERT_EQ(rows.size(), 6u);
  QStringList codes;
  for (const auto& r : rows) codes << r.visitStatus;
  // The display words are matched to codes in order a1 to a6. "Seated" becomes in_chair, which no
  // change of case or spacing would give, lower-case "scheduled" is accepted, and "Rescheduled"
  // ends up as scheduled too.
  EXPECT_EQ(codes, (QStringList{"no_show", "in_chair", "checked_out", "scheduled", "scheduled", "completed"}));
  for (const auto& r : rows) {
    EXPECT_EQ(r.confirmationStatus, "unconfirmed");
    EXPECT_EQ(r.arrivedAt, std::nullopt);
    EXPECT_EQ(r.typeCode, std::nullopt);
    EXPECT_EQ(r.statusBy, std::nullopt);
  }
  // Same columns, in the same order, as a new store's.
  {
    AppDatabase fresh(fixedKeyOpener(dir_.filePath("new.db"), testStoreKey()));
    // The empty body is enough: reaching the store makes the app open the file and create its
    // tables. The enclosing block closes it before columnsOf opens the same file.
    test::onStore(fresh, [](Connection&) {});
  }
  EXPECT_EQ(columnsOf(path()), columnsOf(dir_.filePath("new.db")));
  // The rows already here get their new columns' values from the next pull.
  auto c = Connection::open(path(), testStoreKey());
  // writeStore put a checkpoint for appointments in place. With it gone, the next pull has no
  // saved position to continue from and fetches the older rows again.
  EXPECT_EQ(c->scalar("SELECT count(*) FROM sync_checkpoints WHERE remote_table = 'appointments'").toInteger(), 0);
  EXPECT_EQ(c->userVersion(), AppDatabase::schemaVersion);
}

// SQLite refuses to add a column that exists, so the upgrade has to check first. The column is
// added before the rows, which therefore all start as "scheduled"; reading no_show for a1 shows
// that the backfill ran and did not take the default for a real state.
TEST_F(SchedulingUpgradeTest, AColumnAlreadyThereIsKeptAndTheBackfillStillRuns) {
  writeStore("ALTER TABLE appointments ADD COLUMN \"visit_status\" TEXT NOT NULL DEFAULT 'scheduled';");
  const auto rows = openWithApp();
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[0].visitStatus, "no_show");
  EXPECT_EQ(rows[5].visitStatus, "completed");
}

// The table as an earlier version created it: its present definition without the columns added since.
QString oldTable(const TableInfo& table, const QStringList& later) {
  QStringList parts;
  // The names in later are SQL column names. Building from the current definitions keeps the old
  // table in step with the columns it shares with the new one, and the primary key is added
  // separately as a table constraint.
  for (const auto& c : table.columns())
    if (!later.contains(c.name())) parts << c.definition();
  return QStringLiteral("CREATE TABLE %1 (%2, PRIMARY KEY (\"id\"));").arg(table.sqlName(), parts.join(", "));
}

// Each old table gets one row before the upgrade, because adding columns to an empty table would
// not show what existing rows receive.
TEST_F(SchedulingUpgradeTest, OlderTablesGainTheirLaterColumnsAndPullAgain) {
  writeStore(
      oldTable(RemindersTable::info(), {"email_sent_at"}) +
      oldTable(CommunicationLogTable::info(), {"created_by", "follow_up_id", "epoch", "step", "direction", "outcome"}) +
      oldTable(AppointmentRequestsTable::info(), {"source", "contact_name", "contact_info", "appointment_id"}) +
      oldTable(FormSubmissionsTable::info(), {"signed_locale", "created_by"}) +
      oldTable(IntakeFormsTable::info(), {"created_by"}) +
      "INSERT INTO reminders (id, title, due_date, clinic_id, updated_at) VALUES ('m1', 'Recall', 1, 'c1', 1);"
      "INSERT INTO communication_log (id, patient_id, channel, sent_at, clinic_id, updated_at) VALUES ('l1', 'p1', "
      "'sms', 1, 'c1', 1);"
      "INSERT INTO appointment_requests (id, patient_id, reason, created_at, clinic_id, updated_at) VALUES ('r1', "
      "'p1', 'pain', 1, 'c1', 1);"
      "INSERT INTO form_submissions (id, patient_id, template_id, template_code, created_at, clinic_id, updated_at) "
      "VALUES ('fs1', 'p1', 'ft1', 'consent', 1, 'c1', 1);"
      "INSERT INTO intake_forms (id, patient_id, created_at, clinic_id, updated_at) VALUES ('i1', 'p1', 1, 'c1', 1);"
      "INSERT INTO sync_checkpoints VALUES ('reminders', 5), ('communication_log', 5), ('appointment_requests', 5), "
      "('form_submissions', 5), ('intake_forms', 5), ('form_templates', 5);");
  AppDatabase db(fixedKeyOpener(path(), testStoreKey()));
  test::onStore(db, [](Connection& c) {
    const auto reminder = c.selectRows<RemindersTable>().at(0);
    EXPECT_EQ(reminder.title, "Recall");
    EXPECT_EQ(reminder.emailSentAt, std::nullopt);
    const auto entry = c.selectRows<CommunicationLogTable>().at(0);
    EXPECT_EQ(entry.channel, "sms");
    EXPECT_EQ(entry.followUpId, std::nullopt);
    EXPECT_EQ(entry.epoch, std::nullopt);
    const auto request = c.selectRows<AppointmentRequestsTable>().at(0);
    EXPECT_EQ(request.reason, "pain");
    // The added columns fill old rows in two ways: source and contactName take their column
    // defaults, "staff" and an empty string, while appointmentId is nullable and reads as null.
    EXPECT_EQ(request.source, "staff");
    EXPECT_EQ(request.contactName, "");
    EXPECT_EQ(request.appointmentId, std::nullopt);
    EXPECT_EQ(c.selectRows<FormSubmissionsTable>().at(0).signedLocale, std::nullopt);
    EXPECT_EQ(c.selectRows<IntakeFormsTable>().at(0).createdBy, std::nullopt);
    // Checkpoints of the five tables that gained columns, and of appointments, are gone.
    // form_templates was given one as well but gained no column in this test, so it keeps its
    // position.
    QStringList kept;
    for (const auto& r : c.select("SELECT remote_table FROM sync_checkpoints ORDER BY remote_table").rows)
      kept << r[0].toText();
    // The streams whose new columns the backend fills start over; the others keep their place.
    EXPECT_EQ(kept, (QStringList{"clinical_records", "form_templates", "lab:patients"}));
  });
}

// A store of this app at the version before the schedule's tables: it gains them, empty.
TEST_F(SchedulingUpgradeTest, StoreWithoutTheScheduleGainsItsTables) {
  {
    AppDatabase made(fixedKeyOpener(path(), testStoreKey()));
    test::onStore(made, [](Connection&) {});
  }
  {
    auto c = Connection::open(path(), testStoreKey());
    // Drops just the one table and sets the version back, so the upgrade runs in a file where the
    // other schedule tables already exist and has to cope with both cases.
    c->executeScript("DROP TABLE appointments; PRAGMA user_version = 100;");
  }
  EXPECT_TRUE(openWithApp().empty());
  {
    AppDatabase fresh(fixedKeyOpener(dir_.filePath("new.db"), testStoreKey()));
    test::onStore(fresh, [](Connection&) {});
  }
  // A table created by the upgrade has to match one from a new install, so the two ways of
  // creating it cannot drift apart unnoticed.
  EXPECT_EQ(columnsOf(path()), columnsOf(dir_.filePath("new.db")));
}

}  // namespace
}  // namespace qiv::test
