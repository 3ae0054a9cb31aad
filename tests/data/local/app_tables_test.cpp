/*
 * Checks the app's table definitions and upgrade path against real SQLite stores, so that
 * defaults, checks, keys and indexes are judged by what the database keeps. Fixture tests start
 * from a new store, pass a lambda over a Connection to run, and compare the values it returns
 * outside the lambda. Ladder tests shape a store like an earlier one, set its user_version by
 * hand, let the first handle go out of scope, and then open the same path again so that opening
 * performs the upgrade. The rule tests call plain functions and need no store.
 */
#include "data/local/app_database.h"
#include "data/local/connection.h"
#include "data/local/drift_wire.h"
#include "data/local/tables/account_deletion_requests_table.h"
#include "data/local/tables/alert_receipts_table.h"
#include "data/local/tables/alerts_table.h"
#include "data/local/tables/audit_log_table.h"
#include "data/local/tables/clinic_members_table.h"
#include "data/local/tables/clinic_roles_table.h"
#include "data/local/tables/clinic_settings_table.h"
#include "data/local/tables/devices_table.h"
#include "data/local/tables/dot_phrase_macros_table.h"
#include "data/local/tables/insurance_claims_table.h"
#include "data/local/tables/intake_forms_table.h"
#include "data/local/tables/member_doctor_links_table.h"
#include "data/local/tables/outbox_entries_table.h"
#include "data/local/tables/patients_table.h"
#include "data/local/tables/pending_intakes_table.h"
#include "data/local/tables/providers_table.h"
#include "data/local/tables/receipt_prints_table.h"
#include "data/local/tables/rx_templates_table.h"
#include "data/local/tables/support_messages_table.h"
#include "data/local/tables/support_tickets_table.h"
#include "data/local/tables/sync_checkpoints_table.h"
#include "new_store_fixture.h"
#include "support/store_unit.h"
#include "support/test_store_key.h"
#include "test_tables.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

namespace qiv::test {
namespace {

class AppTablesTest : public NewStoreTest {
 protected:
  // Inserts the change and reads the table's only row back.
  template <typename Change>
  typename Change::Table::Row roundTrip(const Change& change) {
    // The first row is taken without a key, so the table has to be empty before the call. A second
    // round trip on the same table within one test could read back the earlier row.
    return run([change](Connection& c) {
      c.insert(change);
      return c.selectRows<typename Change::Table>().at(0);
    });
  }
};

// The two name lists are compared as sets because sqlite_master lists tables in creation order,
// which need not be the order of the schema list.
TEST_F(AppTablesTest, NewStoreHasEveryRegisteredTableAtTheCurrentVersion) {
  const auto names = run([](Connection& c) {
    QStringList out;
    // Names starting with sqlite_ belong to SQLite itself, such as the sequence table it adds for
    // AUTOINCREMENT, and would never match a registered table.
    for (const auto& r :
         c.select("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'").rows)
      out << r[0].toText();
    return out;
  });
  QStringList expected;
  for (const auto* t : AppDatabase::appSchema().tables) expected << t->sqlName();
  EXPECT_EQ(QSet<QString>(names.begin(), names.end()), QSet<QString>(expected.begin(), expected.end()));
  // Both sets follow the same schema list, so they would still agree if a table were dropped from
  // it or listed twice. The fixed count and the first and last names catch that, and have to be
  // changed along with the list.
  EXPECT_EQ(expected.size(), 71);
  EXPECT_EQ(expected.first(), "patients");
  EXPECT_EQ(expected.last(), "interview_drafts");
  // The fixture's database is released first, so the version is read from the file through a plain
  // connection. Nothing after this point in the test can use run.
  db_.reset();
  EXPECT_EQ(Connection::open(path(), testStoreKey())->userVersion(), AppDatabase::schemaVersion);
}

TEST_F(AppTablesTest, InsertFormsStoreTheDefaults) {
  // Only the id and the time are given; the other values come from the column defaults. Fields not
  // named in an expected row keep the row type's own initial values and still take part in the
  // comparison.
  EXPECT_EQ(roundTrip(ClinicSettingsTableCompanion::insert("c1", t0)),
            (ClinicSettingsRow{.id = "c1",
                               .recallIntervalMonths = 6,
                               .reminderLeadDays = 1,
                               .inactiveAfterMonths = 18,
                               .currencySymbol = "$",
                               .dayStartHour = 8,
                               .dayEndHour = 19,
                               .toothStatusColorsJson = "{}",
                               .visitStatusColorsJson = "{}",
                               .confirmationStatusColorsJson = "{}",
                               .procedureCatalogJson = "{}",
                               .toothNumbering = "fdi",
                               .onboardingJson = "{}",
                               .overdueBalanceDays = 60,
                               .reminderEmailJson = "{}",
                               .interviewJson = "{}",
                               .followUpJson = "{}",
                               .updatedAt = t0}));
  EXPECT_EQ(roundTrip(ClinicMembersCompanion::insert("m1", "c1", "u1", t0)), (ClinicMemberRow{.id = "m1",
                                                                                              .clinicId = "c1",
                                                                                              .userId = "u1",
                                                                                              .role = "receptionist",
                                                                                              .status = "invited",
                                                                                              .capabilities = "{}",
                                                                                              .updatedAt = t0}));
  // A role stored through the short insert form comes back with isBuiltin true, so code that adds
  // a role of another kind has to set the field itself.
  EXPECT_EQ(roundTrip(ClinicRolesCompanion::insert("c1:dentist", "c1", "dentist", t0)),
            (ClinicRoleRow{.id = "c1:dentist",
                           .clinicId = "c1",
                           .role = "dentist",
                           .isBuiltin = true,
                           .permissionsJson = "{}",
                           .updatedAt = t0}));
  EXPECT_EQ(roundTrip(DevicesCompanion::insert("d1", "c1", "u1", "dev", t0)),
            (DeviceRow{.id = "d1", .clinicId = "c1", .userId = "u1", .deviceId = "dev", .updatedAt = t0}));
  EXPECT_EQ(roundTrip(ProvidersCompanion::insert("p1", "Dr A", "c1", t0)),
            (ProviderRow{.id = "p1", .name = "Dr A", .active = true, .clinicId = "c1", .updatedAt = t0}));
  EXPECT_EQ(
      roundTrip(RxTemplatesCompanion::insert("r1", "Amox", t0, "c1", t0)),
      (RxTemplateRow{
          .id = "r1", .name = "Amox", .medicationsJson = "[]", .createdAt = t0, .clinicId = "c1", .updatedAt = t0}));
  // Two different kinds of unset: expansion is stored as empty text, while printedBy stays NULL
  // and reads back as nullopt.
  EXPECT_EQ(roundTrip(DotPhraseMacrosCompanion::insert("x1", ".perio", t0, "c1", t0)).expansion, "");
  EXPECT_EQ(roundTrip(ReceiptPrintsCompanion::insert("rp", "le", t0, "c1", t0)).printedBy, std::nullopt);
  EXPECT_EQ(roundTrip(SupportTicketsCompanion::insert("t1", "c1", "Printer", t0, t0, t0)),
            (SupportTicketRow{.id = "t1",
                              .clinicId = "c1",
                              .kind = "problem",
                              .title = "Printer",
                              .status = "new",
                              .channel = "app",
                              .lastMessageAt = t0,
                              .lastFrom = "clinic",
                              .createdAt = t0,
                              .updatedAt = t0}));
  // The defaults describe a message written by the clinic, which therefore starts as seen. A
  // message from the other side needs both side and seen set.
  EXPECT_EQ(roundTrip(SupportMessagesCompanion::insert("s1", "c1", "t1", "Hello", t0, t0)),
            (SupportMessageRow{.id = "s1",
                               .clinicId = "c1",
                               .ticketId = "t1",
                               .side = "clinic",
                               .body = "Hello",
                               .attachments = "[]",
                               .seen = true,
                               .createdAt = t0,
                               .updatedAt = t0}));
  EXPECT_EQ(
      roundTrip(AccountDeletionRequestsCompanion::insert("a1", "c1", t0, t0)),
      (AccountDeletionRequestRow{.id = "a1", .clinicId = "c1", .status = "pending", .createdAt = t0, .updatedAt = t0}));
  const auto alert = roundTrip(AlertRowsCompanion::insert("c1:low:1", "low_stock", "low:1", t0, "c1", t0));
  EXPECT_EQ(alert.label, "");
  EXPECT_EQ(alert.argsJson, "{}");
  EXPECT_EQ(alert.resolvedAt, std::nullopt);
  EXPECT_TRUE(DriftWire::toWire(alert)["resolved_at"].is_null());
  const auto audit = roundTrip(AuditLogsCompanion::insert("e1", "ledger_entries", "l1", "upsert", t0, "c1", t0));
  EXPECT_EQ(audit, (AuditLogRow{.id = "e1",
                                .entityTable = "ledger_entries",
                                .rowId = "l1",
                                .operation = "upsert",
                                .at = t0,
                                .clinicId = "c1",
                                .updatedAt = t0}));
  // Zero is a real amount and differs from none: a row with 0.0 is unequal to one without an
  // amount, and its JSON holds 0.0 instead of null.
  auto withAmount = audit;
  withAmount.amount = 0.0;
  EXPECT_NE(withAmount, audit);
  EXPECT_EQ(withAmount.toJson()["amount"], 0.0);
  EXPECT_TRUE(audit.toJson()["amount"].is_null());
}

TEST_F(AppTablesTest, RequiredColumnsAreReportedByFieldName) {
  // The second argument decides whether left-out columns count. The settings companion with only
  // an id lacks updatedAt when the flag is true, and the same companion has nothing to report when
  // it is false, as suits a partial update.
  const std::pair<ValidationReport, QStringList> cases[] = {
      {OutboxEntriesTable::validateIntegrity(OutboxEntriesCompanion{.remoteTable = "x", .rowId = "r", .createdAt = t0},
                                             true),
       {"operation"}},
      {SyncCheckpointsTable::validateIntegrity(SyncCheckpointsCompanion{.lastPulledAt = t0}, true), {"remoteTable"}},
      {AuditLogsTable::validateIntegrity(
           AuditLogsCompanion{.id = "a", .entityTable = "e", .rowId = "r", .operation = "o"}, true),
       {"at", "clinicId", "updatedAt"}},
      {AlertRowsTable::validateIntegrity(AlertRowsCompanion{.id = "a", .kind = "k", .clinicId = "c", .updatedAt = t0},
                                         true),
       {"dedupeKey", "raisedAt"}},
      {ClinicSettingsTableTable::validateIntegrity(ClinicSettingsTableCompanion{.id = "c"}, true), {"updatedAt"}},
      {ClinicSettingsTableTable::validateIntegrity(ClinicSettingsTableCompanion{.id = "c"}, false), {}},
      {MemberDoctorLinksTable::validateIntegrity(
           MemberDoctorLinksCompanion{.id = "l", .clinicId = "c", .updatedAt = t0}, true),
       {"memberId", "doctorMemberId"}},
      {DevicesTable::validateIntegrity(DevicesCompanion{.id = "d", .clinicId = "c", .deviceId = "x", .updatedAt = t0},
                                       true),
       {"userId"}},
      {AuditLogsTable::validateIntegrity(
           [] {
             // Left out and explicitly null are different states. The earlier audit case leaves
             // deleted out and it is not reported, because the default fills it; here null is set
             // on purpose, and the required column refuses it.
             auto c = AuditLogsCompanion::insert("a", "e", "r", "o", t0, "c", t0);
             c.deleted = std::nullopt;
             return c;
           }(),
           true),
       {"deleted"}},
  };
  // The lists are compared in order, so the report has to name fields in the order given in the
  // cases. The names are the camelCase field names, not the column names.
  for (const auto& [report, fields] : cases) {
    QStringList got;
    for (const auto& f : report) got << f.field;
    EXPECT_EQ(got, fields);
  }
}

TEST_F(AppTablesTest, OutboxIdsGrowAndFailedAttemptsCountInPlace) {
  const auto ids = run([](Connection& c) {
    const qint64 a = c.insert(OutboxEntriesCompanion::insert("patients", "p1", "upsert", t0));
    const qint64 b = c.insert(OutboxEntriesCompanion::insert("patients", "p2", "upsert", t0, QString("{}")));
    // The newest row is deleted before the next insert. A plain SQLite rowid is the largest one
    // present plus one, so with a = 1 and b = 2 the id 2 would be handed out again; the test
    // demands an id above b, which keeps an old id from ever meaning a different change.
    c.deleteWhere<OutboxEntriesTable>("id = ?", {b});
    const qint64 d = c.insert(OutboxEntriesCompanion::insert("patients", "p3", "insert", t0));
    c.update([&] {
      // The custom form takes SQL expressions with their bound values, so the count is changed
      // inside the database without reading it first: 0 - 26 gives -26. The message is bound as
      // well, which is why its apostrophe needs no escaping.
      auto change = OutboxEntriesCompanion::custom({"\"attempts\" - ?", {SqlValue(26)}}, {"?", {"it's refused"}});
      // The id selects the row to update. The entry for p3 keeps attempts at 0 and has no error,
      // which shows that the change stays on this one row.
      change.id = a;
      return change;
    }());
    return std::tuple(a, b, d);
  });
  EXPECT_GT(std::get<2>(ids), std::get<1>(ids));
  const auto rows = run([](Connection& c) { return c.selectRows<OutboxEntriesTable>("ORDER BY id"); });
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].attempts, -26);
  EXPECT_EQ(rows[0].lastError, "it's refused");
  // The first insert passed no payload, and the later update did not name the column, so it is
  // still NULL.
  EXPECT_EQ(rows[0].payload, std::nullopt);
  EXPECT_EQ(rows[1].attempts, 0);
  EXPECT_EQ(rows[1].lastError, std::nullopt);
}

TEST_F(AppTablesTest, CheckpointsUpdateOnlyWhatIsGiven) {
  const auto rows = run([](Connection& c) {
    c.insertOrUpdate(
        SyncCheckpointsCompanion{.remoteTable = "patients", .lastPulledAt = t0, .feedCursor = QString("{\"c\":1}")});
    // The feed cursor is left out here, so the conflict on remote_table must leave the stored one
    // alone. The time is replaced, and its 900 milliseconds are lost because the column keeps
    // whole seconds: 10:15:30.900 reads back as 10:15:30.
    c.insertOrUpdate(SyncCheckpointsCompanion{.remoteTable = "patients",
                                              .lastPulledAt = DateTime::local(2024, 5, 2, 10, 15, 30, 900)});
    // The second pass meets the key written by the first. With orIgnore it leaves that row as it
    // is; a plain insert would fail on the primary key.
    for (int i = 0; i < 2; ++i)
      c.insert(SyncCheckpointsCompanion{.remoteTable = "reader:audit_log"}, InsertMode::orIgnore);
    return c.selectRows<SyncCheckpointsTable>("ORDER BY remote_table");
  });
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (SyncCheckpoint{.remoteTable = "patients",
                                     .lastPulledAt = DateTime::local(2024, 5, 2, 10, 15, 30),
                                     .feedCursor = "{\"c\":1}"}));
  EXPECT_EQ(rows[1], (SyncCheckpoint{.remoteTable = "reader:audit_log"}));
}

TEST_F(AppTablesTest, UpsertKeepsOneRowPerKey) {
  const auto receipts = run([](Connection& c) {
    auto first = AlertReceiptsCompanion::insert("a:u", "a", "u", "c1", t0);
    first.readAt = t0;
    c.insertOrUpdate(first);
    // The second receipt has the same id but leaves readAt unset. The merged row must hold the
    // read time of the first write and the dismissal time of the second, so neither write wipes
    // out the other's mark.
    auto second = AlertReceiptsCompanion::insert("a:u", "a", "u", "c1", t0.add(std::chrono::hours(1)));
    second.dismissedAt = t0.add(std::chrono::hours(1));
    c.insertOrUpdate(second);
    // When both writes give the same column, the later one wins: one settings row remains, named
    // B.
    c.insertOrUpdate(ClinicSettingsTableCompanion{.id = "c1", .clinicName = "A", .updatedAt = t0});
    c.insertOrUpdate(ClinicSettingsTableCompanion{.id = "c1", .clinicName = "B", .updatedAt = t0});
    return std::pair(c.selectRows<AlertReceiptsTable>(), c.selectRows<ClinicSettingsTableTable>());
  });
  ASSERT_EQ(receipts.first.size(), 1u);
  EXPECT_EQ(receipts.first[0].readAt, t0);
  EXPECT_EQ(receipts.first[0].dismissedAt, t0.add(std::chrono::hours(1)));
  ASSERT_EQ(receipts.second.size(), 1u);
  EXPECT_EQ(receipts.second[0].clinicName, "B");
}

TEST_F(AppTablesTest, JsonAndWireForms) {
  const auto settings =
      ClinicSettingsRow{.id = "c1", .toothStatusColorsJson = "{}", .procedureCatalogJson = "{}", .updatedAt = t0};
  // Keys come out in a fixed order, from id to deleted, because this JSON type keeps insertion
  // order. The count of 41 has to change whenever a field is added or removed.
  const Json json = settings.toJson();
  EXPECT_EQ(json.size(), 41u);
  EXPECT_EQ(json.begin().key(), "id");
  EXPECT_TRUE(json.contains("toothStatusColorsJson") && json.contains("procedureCatalogJson"));
  EXPECT_EQ(std::prev(json.end()).key(), "deleted");
  // In the default form a time is an integer number of milliseconds. The columns hold whole
  // seconds, so the remainder by 1000 is 0.
  EXPECT_EQ(json["updatedAt"].get<qint64>() % 1000, 0);

  // displayName is never set on this row and still has its key, so a reader finds the same keys in
  // the same order whatever the row holds.
  const Json role = ClinicRoleRow{.id = "c1:owner", .clinicId = "c1", .role = "owner", .updatedAt = t0}.toJson();
  std::vector<std::string> keys;
  for (auto it = role.begin(); it != role.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "clinicId", "role", "displayName", "isBuiltin", "permissionsJson",
                                            "updatedAt", "deleted"}));
  // The colour needs 64-bit handling throughout: 0xFF2A6F97 is 4280971159, above the signed 32-bit
  // limit of 2147483647, and would turn into -13996137 if it were narrowed on its way through JSON
  // or the database.
  const ProviderRow provider{
      .id = "p", .name = "Dr", .colorValue = 0xFF2A6F97, .active = true, .clinicId = "c", .updatedAt = t0};
  const Json wire = provider.toJson(JsonForm::wire);
  // The wire form differs from the default one in its times, which become ISO text; the colour
  // stays the same number in both.
  EXPECT_EQ(wire["updatedAt"], SyncDate::toIso(t0).toStdString());
  EXPECT_EQ(wire["colorValue"], provider.toJson()["colorValue"]);
  EXPECT_EQ(wire["colorValue"].get<qint64>(), 0xFF2A6F97);
  EXPECT_EQ(run([provider](Connection& c) {
              c.insert(provider);
              return c.selectRows<ProvidersTable>().at(0).colorValue;
            }),
            0xFF2A6F97);
  const DeviceRow device{.id = "d", .clinicId = "c", .userId = "u", .deviceId = "x", .updatedAt = t0};
  EXPECT_TRUE(device.toJson()["approvedAt"].is_null());
  // An unset optional is null in JSON but is left out of the column list entirely, so an insert
  // built from it does not name approved_at. Each entry holds a column index, which is looked up
  // in the table's info to get the name.
  for (const auto& v : device.toColumns())
    EXPECT_NE(DevicesTable::info().columns()[size_t(v.column)].name(), "approved_at");
}

TEST_F(AppTablesTest, BooleanColumnsRefuseOtherValues) {
  // Raw SQL goes around the typed companions, so the refusal has to come from the database's own
  // CHECK. Each statement fills the columns that the short insert forms ask for and adds one
  // boolean out of range, 2 or 5.
  for (const char* sql :
       {"INSERT INTO clinic_settings (id, updated_at, public_booking_enabled) VALUES ('c', 0, 2)",
        "INSERT INTO clinic_members (id, clinic_id, user_id, updated_at, is_owner) VALUES ('m', 'c', 'u', 0, 2)",
        "INSERT INTO clinic_roles (id, clinic_id, role, updated_at, is_builtin) VALUES ('r', 'c', 'x', 0, 2)",
        "INSERT INTO support_messages (id, clinic_id, ticket_id, body, created_at, updated_at, seen) "
        "VALUES ('s', 'c', 't', 'b', 0, 0, 5)"})
    EXPECT_THROW(run([sql](Connection& c) { c.execute(sql); }), SqliteException) << sql;
}

TEST(TableRulesTest, SettingsLists) {
  // Blank items and items that are not numbers are skipped without failing the whole list: from
  // six items only 1, 2 and 7 remain.
  EXPECT_EQ(workingDaysFromCsv("1, ,2,,x,7"), (QList<int>{1, 2, 7}));
  EXPECT_TRUE(workingDaysFromCsv("").isEmpty());
  // Items are trimmed at both ends but keep their inner space, and the empty items between and
  // after the commas disappear.
  EXPECT_EQ(settingsCsvItems(" Chair 1 ,, Chair 2,"), (QStringList{"Chair 1", "Chair 2"}));
}

TEST(TableRulesTest, SupportTitlesBodiesAndAttachments) {
  // The title is the first line that is not blank, with each run of spaces and tabs reduced to one
  // space. Later lines are ignored, and text made of blanks alone gives an empty title.
  EXPECT_EQ(supportTicketTitle("\n   \n  The   printer\tjams  \nsecond line"), "The printer jams");
  EXPECT_EQ(supportTicketTitle(" \n \t"), "");
  // The 119 letters and the space fill the 120 places, so the emoji and the b are cut off. The
  // space is then last and goes too, leaving 119.
  const QString longLine = QString(119, u'a') + QStringLiteral(" 😀b");
  EXPECT_EQ(supportTicketTitle(longLine), QString(119, u'a'));  // cut at 120 code points, trimmed again
  // These are 120 code points but 122 UTF-16 units, because each emoji takes two in a QString. A
  // cut counted by size() would drop the last emoji.
  EXPECT_EQ(supportTicketTitle(QString(118, u'a') + QStringLiteral("😀😀")),
            QString(118, u'a') + QStringLiteral("😀😀"));
  // The 4005 letters exceed the limit for a body and are cut to 4000.
  EXPECT_EQ(supportMessageBody("  " + QString(4005, u'x')).size(), 4000);
  // Entries are trimmed before duplicates are compared, so " a.png " and "a.png" become one. The
  // empty text and the number 5 are skipped, and the order of first appearance is kept.
  EXPECT_EQ(supportAttachments(R"([" a.png ", "", "a.png", 5, "b.png"])"), (QStringList{"a.png", "b.png"}));
  // JSON that is not an array, and text that is not JSON at all, both give an empty list instead
  // of an error.
  EXPECT_TRUE(supportAttachments("{\"a\": 1}").isEmpty());
  EXPECT_TRUE(supportAttachments("not json").isEmpty());
}

TEST(TableRulesTest, LatestOpenDeletionRequest) {
  const DateTime monday = DateTime::local(2024, 6, 3), tuesday = DateTime::local(2024, 6, 4);
  // Both times of a request are equal, so the expected results do not depend on which of the two
  // the function sorts by.
  auto request = [](const char* id, const char* status, DateTime at, bool deleted = false) {
    return AccountDeletionRequestRow{
        .id = id, .clinicId = "c", .status = status, .createdAt = at, .updatedAt = at, .deleted = deleted};
  };
  // Acknowledged and pending both count as open, so the later request wins here. Once that one is
  // marked deleted, the next check falls back to the earlier one.
  EXPECT_EQ(latestOpenDeletionRequest({request("m", "acknowledged", monday), request("t", "pending", tuesday)})->id,
            "t");
  EXPECT_EQ(
      latestOpenDeletionRequest({request("m", "acknowledged", monday), request("t", "pending", tuesday, true)})->id,
      "m");
  // Cancelled requests are not open, and with nothing else in the list the result is empty, so
  // callers have to test it before using it.
  EXPECT_FALSE(latestOpenDeletionRequest({request("m", "cancelled", monday), request("t", "cancelled", tuesday)}));
}

// The sync engine asks this for every pulled row; it must not read the whole outbox.
constexpr const char* kPendingQuery =
    "SELECT 1 FROM outbox_entries WHERE remote_table = 'notes' AND row_id = 'r' AND attempts > -1000 LIMIT 1";

// Returns SQLite's plan as text, one step per line. The readable description is the last column of
// each EXPLAIN QUERY PLAN row, hence the index from the end.
QString appQueryPlan(Connection& c, const QString& query) {
  QStringList steps;
  for (const auto& r : c.select("EXPLAIN QUERY PLAN " + query).rows) steps << r[r.size() - 1].toText();
  return steps.join(u'\n');
}

// A lookup that scanned the table would return the same answer, only more slowly, so the plan text
// is what reveals whether the index is used.
TEST_F(AppTablesTest, PendingChangeLookupsUseTheOutboxIndex) {
  const QString plan = run([](Connection& c) { return appQueryPlan(c, kPendingQuery); });
  EXPECT_TRUE(plan.contains("USING INDEX outbox_entries_row_id")) << plan.toStdString();
}

TEST(AppLadderTest, AStoreAlreadyAtTheCurrentVersionGainsNewIndexes) {
  QTemporaryDir dir;
  const QString path = dir.filePath("app.db");
  {
    AppDatabase db(fixedKeyOpener(path, testStoreKey()));
    // Only the index is removed and user_version stays current, so no version step is due at the
    // next opening. The index must therefore come back through work done on every opening,
    // whatever the version.
    test::onStore(db, [](Connection& c) { c.executeScript("DROP INDEX outbox_entries_row_id"); });
  }
  AppDatabase reopened(fixedKeyOpener(path, testStoreKey()));
  const QString plan = test::onStore(reopened, [](Connection& c) { return appQueryPlan(c, kPendingQuery); });
  EXPECT_TRUE(plan.contains("USING INDEX outbox_entries_row_id")) << plan.toStdString();
}

TEST(AppLadderTest, VersionOneStoreClimbsToTheCurrentSchema) {
  QTemporaryDir dir;
  const QString oldPath = dir.filePath("old.db"), newPath = dir.filePath("new.db");
  {
    // A plain connection is used because an AppDatabase would create the current schema in the
    // file, and there would be nothing left to upgrade.
    auto c = Connection::open(oldPath, testStoreKey());
    c->executeScript(OutboxEntriesTable::info().createStatement());
    c->executeScript(PatientsTable::info().createStatement());  // version 1 had patients
    // The checkpoint table is written out by hand because its early shape has no feed_cursor; the
    // climb has to add that column. The version is set to 1 last, once the tables and rows are in
    // place.
    c->executeScript(
        "CREATE TABLE IF NOT EXISTS \"sync_checkpoints\" (\"remote_table\" TEXT NOT NULL, \"last_pulled_at\" INTEGER "
        "NULL, "
        "PRIMARY KEY (\"remote_table\"));"
        "INSERT INTO sync_checkpoints (remote_table) VALUES ('reminders'), ('lab:reminders'), ('devices'), "
        "('clinic_settings'), ('support_tickets'), ('appointments'), ('audit_log'), ('treatment_plan_items');"
        "PRAGMA user_version = 1;");
  }
  // Opening the path does the real work: it upgrades the old file and creates the new one. The
  // lambda then returns the columns of each registered table together with the checkpoint names.
  auto columnsOf = [](const QString& path) {
    AppDatabase db(fixedKeyOpener(path, testStoreKey()));
    return test::onStore(db, [](Connection& c) {
      QMap<QString, QSet<QString>> out;
      for (const auto* t : AppDatabase::appSchema().tables) {
        QSet<QString> names;
        // Fields 1 to 4 of table_info are the name, type, NOT NULL flag and default. They are
        // gathered in a set because a column added to an existing table goes to its end, so its
        // position may differ from a new store. A missing table yields an empty set and fails the
        // comparison.
        for (const auto& r : c.select("PRAGMA table_info(" + t->sqlName() + ")").rows)
          names.insert(r[1].toText() + u' ' + r[2].toText() + u' ' + r[3].toText() + u' ' + r[4].toText());
        out.insert(t->sqlName(), names);
      }
      return std::pair(out, c.select("SELECT remote_table FROM sync_checkpoints ORDER BY remote_table"));
    });
  };
  const auto upgraded = columnsOf(oldPath);
  const auto fresh = columnsOf(newPath);
  for (auto it = fresh.first.begin(); it != fresh.first.end(); ++it)
    EXPECT_EQ(upgraded.first.value(it.key()), it.value()) << it.key().toStdString();
  QStringList kept;
  for (const auto& r : upgraded.second.rows) kept << r[0].toText();
  // Six of the eight checkpoints are dropped on the way up. "reminders" goes while "lab:reminders"
  // stays, so a name has to match as a whole and not merely by its ending.
  EXPECT_EQ(kept, (QStringList{"audit_log", "lab:reminders"}));
  EXPECT_EQ(Connection::open(oldPath, testStoreKey())->userVersion(), AppDatabase::schemaVersion);
}

// A store from before claims kept their mark gains it from what it holds: a
// status past the draft, or a payment of the claim (a voided one too).
TEST(AppLadderTest, ClaimsThatLeftTheirDraftBeforeTheMarkWasKeptGainIt) {
  QTemporaryDir dir;
  const QString path = dir.filePath("app.db");
  {
    AppDatabase db(fixedKeyOpener(path, testStoreKey()));
    test::onStore(db, [](Connection& c) {
      // The earlier table is today's statement with the one column cut out, so the other columns
      // follow the current schema without a second copy to maintain.
      QString before = InsuranceClaimsTable::info().createStatement();
      const QString mark =
          QStringLiteral(", \"left_draft\" INTEGER NOT NULL DEFAULT 0 CHECK (\"left_draft\" IN (0, 1))");
      // If the wording of the column definition changed, remove would do nothing and the test
      // would run on a table that already has the mark. This stops it there.
      ASSERT_TRUE(before.contains(mark));
      before.remove(mark);
      c.executeScript(QStringLiteral("DROP TABLE insurance_claims;") + before);
      // Each text is an id and a status joined by a colon. Sent, Submitted and denied are past the
      // draft by themselves; the four drafts depend on the ledger entries below.
      for (const char* claim : {"k-sent:Sent", "k-submitted:Submitted", "k-paid:draft", "k-again:Draft",
                                "k-denied:denied", "k-plain:draft", "k-near:draft"}) {
        const QStringList parts = QString::fromLatin1(claim).split(u':');
        c.execute(QStringLiteral("INSERT INTO insurance_claims (id, patient_id, claim_date, status, procedures_list, "
                                 "clinic_id, updated_at) VALUES (?, 'p', 0, ?, '[]', 'c', 0)"),
                  {parts[0], parts[1]});
      }
      // The ids decide which claim an entry pays. k-paid counts though its payment is deleted, and
      // "claim-k-again~2" still belongs to k-again. "claim-k-nearby" merely begins like k-near,
      // and "rev-claim-k-plain" has something before the prefix, so neither marks a claim.
      for (const auto& [entry, deleted] : std::initializer_list<std::pair<const char*, int>>{
               {"claim-k-paid", 1}, {"claim-k-again~2", 0}, {"claim-k-nearby", 0}, {"rev-claim-k-plain", 0}})
        c.execute(QStringLiteral("INSERT INTO ledger_entries (id, patient_id, type, amount, date, description, "
                                 "clinic_id, updated_at, deleted) VALUES (?, 'p', 'Payment', 1, 0, '', 'c', 0, ?)"),
                  {QString::fromLatin1(entry), deleted});
      // Lowering the version makes the next opening treat this file as an older store and run the
      // steps after 115.
      c.executeScript(QStringLiteral("PRAGMA user_version = 115;"));
    });
  }
  AppDatabase upgraded(fixedKeyOpener(path, testStoreKey()));
  const auto marked = test::onStore(upgraded, [](Connection& c) {
    QStringList ids;
    for (const auto& r : c.select("SELECT id FROM insurance_claims WHERE left_draft = 1 ORDER BY id").rows)
      ids << r[0].toText();
    return ids;
  });
  // k-near and k-plain are absent: both are drafts with no payment of their own.
  EXPECT_EQ(marked, (QStringList{"k-again", "k-denied", "k-paid", "k-sent", "k-submitted"}));
}

// A store from before a yes-or-no answer could be not asked keeps every
// answer it holds (yes and no stay) and takes none from then on, in both
// tables that hold the answer; their indexes are made again. Each case is
// the store as it was made just before its answer became nullable.
TEST(AppLadderTest, StoredYesNoAnswersStayAndANotAskedOneCanBeHeld) {
  struct Case {
    const char* column;
    int before;                       // the store version it was made at
    QList<const char*> stillNotNull;  // the yes-or-no columns that held a default then
  };
  // At 118 both answers still refused NULL; at 120 is_pregnant had already become nullable and
  // only is_smoker had not. The table has to match its version, or the upgrade would start from a
  // shape no store had.
  const Case cases[] = {
      {"is_pregnant", 118, {"is_pregnant", "is_smoker"}},
      {"is_smoker", 120, {"is_smoker"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.column);
    const QString column = QString::fromLatin1(k.column);
    // Each case gets a directory of its own, so the second does not open the store that the first
    // has already upgraded.
    QTemporaryDir dir;
    const QString path = dir.filePath("app.db");
    {
      AppDatabase db(fixedKeyOpener(path, testStoreKey()));
      test::onStore(db, [&](Connection& c) {
        for (const TableInfo* table : {&IntakeFormsTable::info(), &PendingIntakesTable::info()}) {
          QString before = table->createStatement();
          for (const char* old : k.stillNotNull) {
            const QString name = QString::fromLatin1(old);
            // Both markers %1 are filled by a single arg call. The text has to equal the generated
            // column definition exactly, and the assertion below stops the test when it does not,
            // since replace would then change nothing.
            const QString nullable = QStringLiteral("\"%1\" INTEGER NULL CHECK (\"%1\" IN (0, 1))").arg(name);
            ASSERT_TRUE(before.contains(nullable)) << before.toStdString();
            before.replace(nullable,
                           QStringLiteral("\"%1\" INTEGER NOT NULL DEFAULT 0 CHECK (\"%1\" IN (0, 1))").arg(name));
          }
          // SQLite drops a table's indexes along with it, which is why they are looked up again
          // after the upgrade.
          c.executeScript(QStringLiteral("DROP TABLE %1;").arg(table->quotedName()) + before);
        }
        // Both answers are stored, because a rebuild that turned 0 into NULL would lose every no
        // while the yes rows still looked right.
        for (const auto& [id, answer] : std::initializer_list<std::pair<const char*, int>>{{"f-yes", 1}, {"f-no", 0}})
          c.execute(QStringLiteral("INSERT INTO intake_forms (id, patient_id, %1, created_at, clinic_id, "
                                   "updated_at) VALUES (?, 'p', ?, 0, 'c', 0)")
                        .arg(column),
                    {QString::fromLatin1(id), answer});
        c.execute(QStringLiteral("INSERT INTO pending_intakes (id, patient_id, %1, submitted_at, clinic_id, "
                                 "updated_at) VALUES ('q-yes', 'p', 1, 0, 'c', 0)")
                      .arg(column));
        // The version is lowered after the tables and rows are in place, so the next opening finds
        // a complete store of that age.
        c.executeScript(QStringLiteral("PRAGMA user_version = %1;").arg(k.before));
      });
    }
    AppDatabase upgraded(fixedKeyOpener(path, testStoreKey()));
    test::onStore(upgraded, [&](Connection& c) {
      QStringList answers;
      for (const auto& r : c.select(QStringLiteral("SELECT id, %1 FROM intake_forms ORDER BY id").arg(column)).rows)
        answers << r[0].toText() + u'=' + r[1].toText();
      EXPECT_EQ(answers, (QStringList{"f-no=0", "f-yes=1"}));
      EXPECT_EQ(c.select(QStringLiteral("SELECT %1 FROM pending_intakes WHERE id = 'q-yes'").arg(column))
                    .rows.at(0)[0]
                    .toText(),
                "1");
      // The answer is left out on purpose. Under the earlier definition the default would have
      // stored 0, a plain no; after the upgrade the same insert must leave NULL.
      c.execute(
          QStringLiteral("INSERT INTO intake_forms (id, patient_id, created_at, clinic_id, updated_at) VALUES "
                         "('f-unasked', 'p', 0, 'c', 0)"));
      c.execute(
          QStringLiteral("INSERT INTO pending_intakes (id, patient_id, submitted_at, clinic_id, updated_at) VALUES "
                         "('q-unasked', 'p', 0, 'c', 0)"));
      for (const char* table : {"intake_forms", "pending_intakes"}) {
        const QString id =
            QString::fromLatin1(table) == u"intake_forms" ? QStringLiteral("f-unasked") : QStringLiteral("q-unasked");
        // Table and column names cannot be bound as parameters, so they are placed in the text,
        // while the id is bound.
        EXPECT_TRUE(c.select(QStringLiteral("SELECT %1 FROM %2 WHERE id = ?").arg(column, QLatin1String(table)), {id})
                        .rows.at(0)[0]
                        .isNull())
            << table;
      }
      for (const char* index : {"intake_forms_patient_id", "pending_intakes_patient_id"})
        EXPECT_EQ(c.select(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = '%1'")
                               .arg(QLatin1String(index)))
                      .rows.size(),
                  1u)
            << index;
      // The upgrade must clean up after itself: no table, index or other object with
      // before_rebuild in its name may remain.
      EXPECT_TRUE(c.select("SELECT 1 FROM sqlite_master WHERE name LIKE '%before_rebuild%'").rows.empty());
    });
  }
}

}  // namespace
}  // namespace qiv::test
