/*
 * Checks the twelve money tables of the store against lists written out by hand: columns,
 * defaults, JSON keys, SQL text, indexes and calendar days. Rows go in through companions on a new
 * store and come back through the table declarations, as standard or wire JSON. A second group
 * loads an earlier store from an SQL fixture, opens it as AppDatabase so that it climbs to the
 * present schema, and compares its shape and values with the old rows and with a fresh store. The
 * order of kMoneyTables is shared with insertMinimalMoneyRows and the expected defaults, so the
 * three must change together.
 */
#include "data/local/app_database.h"
#include "data/local/connection.h"
#include "data/local/tables/claim_submissions_table.h"
#include "data/local/tables/insurance_claims_table.h"
#include "data/local/tables/inventory_items_table.h"
#include "data/local/tables/inventory_transactions_table.h"
#include "data/local/tables/lab_cases_table.h"
#include "data/local/tables/ledger_entries_table.h"
#include "data/local/tables/payer_contracts_table.h"
#include "data/local/tables/payment_requests_table.h"
#include "data/local/tables/prescriptions_table.h"
#include "data/local/tables/treatment_materials_table.h"
#include "data/local/tables/treatment_plan_items_table.h"
#include "data/local/tables/treatment_plans_table.h"
#include "new_store_fixture.h"
#include "support/qstring_printer.h"
#include "support/store_unit.h"
#include "support/test_paths.h"
#include "support/test_store_key.h"
#include "test_tables.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>
#include <ctime>

namespace qiv::test {
namespace {

// Has whole seconds on purpose of the comparisons below: the tables drop the fraction of an
// instant, so a value with milliseconds would not read back equal to itself in the defaults test.
const DateTime moneyAt = DateTime::local(2024, 5, 1, 10, 15, 30);

// Puts the device in a time zone for the lifetime of the object.
class MoneyTablesZone {
 public:
  // The old value is taken before the new one is set. TZ belongs to the whole process, so one
  // object at a time should be alive; each loop below makes its own and drops it at the end of the
  // turn.
  explicit MoneyTablesZone(const char* zone) : old_(qgetenv("TZ")) {
    qputenv("TZ", zone);
    // The C library keeps the zone it worked out earlier, and tzset makes it read TZ again.
    // Without this call local times could still follow the previous zone.
    tzset();
  }
  ~MoneyTablesZone() {
    // A null array means that TZ was not set at all. It is then removed again, because an empty TZ
    // is a setting of its own and not the same as the system's zone.
    if (old_.isNull()) qunsetenv("TZ");
    else qputenv("TZ", old_);
    tzset();
  }

 private:
  QByteArray old_;
};

// Adds a view of the stored columns to the new-store fixture, whose run and roundTrip carry the
// work of these tests to the store.
class MoneyTablesTest : public NewStoreTest {
 protected:
  // Each column of the table as stored: "name TYPE notnull default".
  QStringList storedColumns(const QString& table) {
    return run([table](Connection& c) {
      QStringList out;
      for (const auto& r : c.select("PRAGMA table_info(" + table + ")").rows)
        out << r[1].toText() + u' ' + r[2].toText() + u' ' + r[3].toText() + u' ' + r[4].toText();
      return out;
    });
  }
};

// What one table must look like from three sides: its name and row class, the keys of its JSON
// form, and its columns in the store. Both lists are in declaration order and are compared in that
// order, so a column declared after "deleted", such as left_draft, stands after it here too.
struct TableCase {
  // A function and not a reference, so building this list at program start does not call into the
  // table declarations; the tests call it when they run.
  const TableInfo& (*info)();
  const char* sqlName;
  const char* rowClass;
  std::vector<const char*> jsonKeys;
  // The columns as the app's stores hold them ("name TYPE notnull default"),
  // written out here: a change of a declaration shows as a change of this list.
  std::vector<const char*> columns;
};

// The position of an entry counts, not just its content: the defaults test pairs entry i with row
// i of insertMinimalMoneyRows and with entry i of its own expected list. A new table therefore
// goes into the same place in all three.
const TableCase kMoneyTables[] = {
    {&TreatmentPlansTable::info,
     "treatment_plans",
     "TreatmentPlanRow",
     {"id", "patientId", "planDate", "status", "totalEstimate", "notes", "createdAt", "createdBy", "clinicId",
      "updatedAt", "deleted"},
     {"id TEXT 1", "patient_id TEXT 1", "plan_date INTEGER 1", "status TEXT 1 'Proposed'", "total_estimate REAL 1 0.0",
      "notes TEXT 0", "created_at INTEGER 1", "created_by TEXT 0", "clinic_id TEXT 1", "updated_at INTEGER 1",
      "deleted INTEGER 1 0"}},
    {&TreatmentPlanItemsTable::info,
     "treatment_plan_items",
     "TreatmentPlanItemRow",
     {"id", "planId", "toothNumber", "procedureCode", "description", "fee", "status", "sequenceOrder", "acceptance",
      "visitNumber", "completedAt", "undoneAt", "completedBy", "acceptedAt", "clinicId", "updatedAt", "deleted"},
     {"id TEXT 1", "plan_id TEXT 1", "tooth_number INTEGER 0", "procedure_code TEXT 1", "description TEXT 1",
      "fee REAL 1 0.0", "status TEXT 1 'Planned'", "sequence_order INTEGER 1 0", "acceptance TEXT 1 'Undecided'",
      "visit_number INTEGER 1 1", "completed_at INTEGER 0", "undone_at INTEGER 0", "completed_by TEXT 0",
      "accepted_at INTEGER 0", "clinic_id TEXT 1", "updated_at INTEGER 1", "deleted INTEGER 1 0"}},
    {&TreatmentMaterialsTable::info,
     "treatment_materials",
     "TreatmentMaterialRow",
     {"id", "planItemId", "itemId", "itemName", "qty", "unit", "consumedQty", "consumedAt", "clinicId", "updatedAt",
      "deleted"},
     {"id TEXT 1", "plan_item_id TEXT 1", "item_id TEXT 1", "item_name TEXT 1", "qty INTEGER 1 1", "unit TEXT 1 ''",
      "consumed_qty INTEGER 1 0", "consumed_at INTEGER 0", "clinic_id TEXT 1", "updated_at INTEGER 1",
      "deleted INTEGER 1 0"}},
    {&InsuranceClaimsTable::info,
     "insurance_claims",
     "InsuranceClaimRow",
     {"id", "patientId", "claimDate", "status", "totalAmount", "proceduresList", "payerName", "memberId",
      "dateOfService", "payerId", "insurerShare", "patientShare", "referralNumber", "referralCeiling", "clinicId",
      "updatedAt", "deleted", "leftDraft"},
     {"id TEXT 1", "patient_id TEXT 1", "claim_date INTEGER 1", "status TEXT 1 'Draft'", "total_amount REAL 1 0.0",
      "procedures_list TEXT 1", "payer_name TEXT 0", "member_id TEXT 0", "date_of_service INTEGER 0", "payer_id TEXT 0",
      "insurer_share REAL 0", "patient_share REAL 0", "referral_number TEXT 0", "referral_ceiling REAL 0",
      "clinic_id TEXT 1", "updated_at INTEGER 1", "deleted INTEGER 1 0", "left_draft INTEGER 1 0"}},
    {&ClaimSubmissionsTable::info,
     "claim_submissions",
     "ClaimSubmissionRow",
     {"id", "claimId", "payer", "submissionRef", "submittedAt", "responseStatus", "responseMessage", "clinicId",
      "updatedAt", "deleted"},
     {"id TEXT 1", "claim_id TEXT 1", "payer TEXT 1 'tamin'", "submission_ref TEXT 0", "submitted_at INTEGER 0",
      "response_status TEXT 1 'pending'", "response_message TEXT 0", "clinic_id TEXT 1", "updated_at INTEGER 1",
      "deleted INTEGER 1 0"}},
    {&PayerContractsTable::info,
     "payer_contracts",
     "PayerContractRow",
     {"id", "payerId", "payerNameEn", "payerNameFa", "kind", "patientSharePercent", "defaultAnnualCeiling",
      "requiresReferral", "coverageRules", "notes", "active", "clinicId", "updatedAt", "deleted"},
     {"id TEXT 1", "payer_id TEXT 1", "payer_name_en TEXT 1 ''", "payer_name_fa TEXT 1 ''",
      "kind TEXT 1 'supplementary'", "patient_share_percent REAL 1 0.0", "default_annual_ceiling REAL 0",
      "requires_referral INTEGER 1 0", "coverage_rules TEXT 1 '[]'", "notes TEXT 0", "active INTEGER 1 1",
      "clinic_id TEXT 1", "updated_at INTEGER 1", "deleted INTEGER 1 0"}},
    {&LedgerEntriesTable::info,
     "ledger_entries",
     "LedgerEntryRow",
     {"id", "patientId", "type", "amount", "date", "description", "providerId", "createdBy", "clinicId", "updatedAt",
      "deleted", "procedureCode"},
     {"id TEXT 1", "patient_id TEXT 1", "type TEXT 1", "amount REAL 1", "date INTEGER 1", "description TEXT 1",
      "provider_id TEXT 0", "created_by TEXT 0", "clinic_id TEXT 1", "updated_at INTEGER 1", "deleted INTEGER 1 0",
      "procedure_code TEXT 0"}},
    {&PaymentRequestsTable::info,
     "payment_requests",
     "PaymentRequestRow",
     {"id", "patientId", "amount", "reference", "note", "status", "ledgerEntryId", "createdAt", "emailedAt", "paidAt",
      "createdBy", "clinicId", "updatedAt", "deleted"},
     {"id TEXT 1", "patient_id TEXT 1", "amount REAL 1", "reference TEXT 1", "note TEXT 1 ''",
      "status TEXT 1 'pending'", "ledger_entry_id TEXT 0", "created_at INTEGER 1", "emailed_at INTEGER 0",
      "paid_at INTEGER 0", "created_by TEXT 0", "clinic_id TEXT 1", "updated_at INTEGER 1", "deleted INTEGER 1 0"}},
    {&PrescriptionsTable::info,
     "prescriptions",
     "PrescriptionRow",
     {"id", "patientId", "date", "medicationsJson", "notes", "doctorName", "createdBy", "imagesJson", "status",
      "signedAt", "clinicId", "updatedAt", "deleted", "signedBy"},
     {"id TEXT 1", "patient_id TEXT 1", "date INTEGER 1", "medications_json TEXT 1", "notes TEXT 0",
      "doctor_name TEXT 1", "created_by TEXT 0", "images_json TEXT 1 '[]'", "status TEXT 1 'signed'",
      "signed_at INTEGER 0", "clinic_id TEXT 1", "updated_at INTEGER 1", "deleted INTEGER 1 0", "signed_by TEXT 0"}},
    {&LabCasesTable::info,
     "lab_cases",
     "LabCaseRow",
     {"id", "patientId", "labName", "sentDate", "expectedReturnDate", "status", "notes", "createdAt", "createdBy",
      "clinicId", "updatedAt", "deleted"},
     {"id TEXT 1", "patient_id TEXT 1", "lab_name TEXT 1", "sent_date INTEGER 1", "expected_return_date INTEGER 1",
      "status TEXT 1 'Sent'", "notes TEXT 0", "created_at INTEGER 1", "created_by TEXT 0", "clinic_id TEXT 1",
      "updated_at INTEGER 1", "deleted INTEGER 1 0"}},
    {&InventoryItemsTable::info,
     "inventory_items",
     "InventoryItemRow",
     {"id", "name", "quantity", "reorderLevel", "unit", "note", "clinicId", "updatedAt", "deleted"},
     {"id TEXT 1", "name TEXT 1", "quantity INTEGER 1 0", "reorder_level INTEGER 1 0", "unit TEXT 1 ''", "note TEXT 0",
      "clinic_id TEXT 1", "updated_at INTEGER 1", "deleted INTEGER 1 0"}},
    {&InventoryTransactionsTable::info,
     "inventory_transactions",
     "InventoryTransactionRow",
     {"id", "itemId", "delta", "resultingQty", "reason", "note", "at", "byUserId", "clinicId", "updatedAt", "deleted"},
     {"id TEXT 1", "item_id TEXT 1", "delta INTEGER 1", "resulting_qty INTEGER 1", "reason TEXT 1 'adjust'",
      "note TEXT 0", "at INTEGER 1", "by_user_id TEXT 0", "clinic_id TEXT 1", "updated_at INTEGER 1",
      "deleted INTEGER 1 0"}},
};

// One stored row of the table, read back through its declaration, as JSON.
template <typename Table>
Json storedJson(Connection& c, JsonForm form = JsonForm::standard) {
  // The result is dereferenced at once, so a row with the id 'm1' must already be in the table.
  // insertMinimalMoneyRows sees to that by making all its inserts before its first read.
  return c.selectOne<Table>(QStringLiteral("WHERE id = 'm1'"))->toJson(form);
}

// The minimal insert of each table, read back as its default JSON form.
std::vector<Json> insertMinimalMoneyRows(Connection& c) {
  // One id serves for all twelve rows, since each goes into a different table. It also means that
  // the function can run once per store: a second run would meet the primary key of the first.
  const QString id = QStringLiteral("m1");
  // The insert factories take the values a table cannot fill in by itself. What is not passed
  // here, such as the status and the estimate of a plan, is left to the defaults of the store, and
  // those are what the callers examine.
  c.insert(TreatmentPlansCompanion::insert(id, "p1", moneyAt, moneyAt, "c1", moneyAt));
  c.insert(TreatmentPlanItemsCompanion::insert(id, "plan1", "D2391", "Filling", "c1", moneyAt));
  c.insert(TreatmentMaterialsCompanion::insert(id, "line1", "item1", "Composite", "c1", moneyAt));
  c.insert(InsuranceClaimsCompanion::insert(id, "p1", moneyAt, "[]", "c1", moneyAt));
  c.insert(ClaimSubmissionsCompanion::insert(id, "claim1", "c1", moneyAt));
  c.insert(PayerContractsCompanion::insert(id, "tamin", "c1", moneyAt));
  c.insert(LedgerEntriesCompanion::insert(id, "p1", "Charge", 120.5, moneyAt, "Filling", "c1", moneyAt));
  c.insert(PaymentRequestsCompanion::insert(id, "p1", 50.0, "PR-ABC123", moneyAt, "c1", moneyAt));
  c.insert(PrescriptionsCompanion::insert(id, "p1", moneyAt, "[]", "Dr A", "c1", moneyAt));
  c.insert(LabCasesCompanion::insert(id, "p1", "Lab", moneyAt, moneyAt, moneyAt, "c1", moneyAt));
  c.insert(InventoryItemsCompanion::insert(id, "Gloves", "c1", moneyAt));
  c.insert(InventoryTransactionsCompanion::insert(id, "item1", -3, 0, moneyAt, "c1", moneyAt));
  // Listed in the order of kMoneyTables, because the rows carry no table name and the caller tells
  // them apart by position alone.
  return {storedJson<TreatmentPlansTable>(c),     storedJson<TreatmentPlanItemsTable>(c),
          storedJson<TreatmentMaterialsTable>(c), storedJson<InsuranceClaimsTable>(c),
          storedJson<ClaimSubmissionsTable>(c),   storedJson<PayerContractsTable>(c),
          storedJson<LedgerEntriesTable>(c),      storedJson<PaymentRequestsTable>(c),
          storedJson<PrescriptionsTable>(c),      storedJson<LabCasesTable>(c),
          storedJson<InventoryItemsTable>(c),     storedJson<InventoryTransactionsTable>(c)};
}

TEST_F(MoneyTablesTest, NewStoreHasTheTwelveTablesWithTheirDeclaredColumnsAndIndexes) {
  for (const TableCase& t : kMoneyTables) {
    const TableInfo& info = t.info();
    EXPECT_EQ(info.sqlName(), t.sqlName);
    EXPECT_STREQ(info.rowClassName(), t.rowClass);
    // The declaration alone does not put a table into the app's store; it must also be in the
    // schema's registry. The check stops the test here, since the column lists below would say
    // little about a table that is not registered.
    ASSERT_NE(AppDatabase::appSchema().table(info.sqlName()), nullptr) << t.sqlName << " is in the registry";
    const QStringList expected(t.columns.begin(), t.columns.end());
    QStringList declared;
    for (const ColumnInfo& c : info.columns()) {
      QString def;
      if (c.hasDefault()) {
        const QString full = c.definition();
        // " DEFAULT " is nine characters long, so mid starts right after it, and section cuts off
        // a following check. For active, the definition ends in DEFAULT 1 CHECK ("active" IN (0,
        // 1)): mid leaves the text from 1 onwards and section keeps just "1".
        def = full.mid(full.indexOf(QStringLiteral(" DEFAULT ")) + 9).section(QStringLiteral(" CHECK"), 0, 0);
      }
      declared << (c.name() + u' ' +
                   (c.kind == ColumnKind::text   ? "TEXT"
                    : c.kind == ColumnKind::real ? "REAL"
                                                 : "INTEGER") +
                   u' ' + (c.nullable ? u'0' : u'1') + u' ' + def)
                      .trimmed();
    }
    QStringList stored;
    for (const QString& column : storedColumns(info.sqlName())) stored << column.trimmed();
    // The store and the declaration are each compared with the written list and not with each
    // other. If both changed together they would still agree, and the change of the stored form
    // would pass unseen.
    EXPECT_EQ(stored, expected) << t.sqlName << ": the new store's columns";
    EXPECT_EQ(declared, expected) << t.sqlName << ": the row declaration's columns";
  }
  const auto indexes = run([](Connection& c) {
    QStringList out;
    // The sqlite_ names are left out because SQLite makes such indexes itself, for instance for a
    // TEXT primary key. treatment_materials and payment_requests are asked about although the list
    // below has no index of theirs, so one added to them would show up here.
    for (const auto& r : c.select("SELECT name, tbl_name FROM sqlite_master WHERE type = 'index' AND name NOT LIKE "
                                  "'sqlite_%' AND tbl_name IN ('treatment_plans', 'treatment_plan_items', "
                                  "'ledger_entries', 'treatment_materials', 'payment_requests', 'lab_cases') "
                                  "ORDER BY name")
                             .rows)
      out << r[0].toText();
    return out;
  });
  EXPECT_EQ(indexes, (QStringList{"lab_cases_patient_id", "ledger_entries_by_patient", "ledger_entries_charges",
                                  "ledger_entries_date", "ledger_entries_reversals", "treatment_plan_items_plan_id",
                                  "treatment_plans_patient_id"}));
}

TEST_F(MoneyTablesTest, SqlFormOfATableFollowsItsDeclaration) {
  // The whole statement is compared as text, so quoting, the explicit NULL, the order of the parts
  // and the check on a flag column are all fixed by it.
  EXPECT_EQ(PaymentRequestsTable::info().createStatement(),
            "CREATE TABLE IF NOT EXISTS \"payment_requests\" (\"id\" TEXT NOT NULL, \"patient_id\" TEXT NOT NULL, "
            "\"amount\" REAL NOT NULL, \"reference\" TEXT NOT NULL, \"note\" TEXT NOT NULL DEFAULT '', \"status\" TEXT "
            "NOT NULL DEFAULT 'pending', \"ledger_entry_id\" TEXT NULL, \"created_at\" INTEGER NOT NULL, "
            "\"emailed_at\" INTEGER NULL, \"paid_at\" INTEGER NULL, \"created_by\" TEXT NULL, \"clinic_id\" TEXT NOT "
            "NULL, \"updated_at\" INTEGER NOT NULL, \"deleted\" INTEGER NOT NULL DEFAULT 0 CHECK (\"deleted\" IN (0, "
            "1)), PRIMARY KEY (\"id\"));");
  const auto& contracts = PayerContractsTable::info();
  EXPECT_EQ(contracts.columns()[size_t(contracts.columnIndex(u"active"))].definition(),
            "\"active\" INTEGER NOT NULL DEFAULT 1 CHECK (\"active\" IN (0, 1))");
  // The default is written 0.0 and not 0. SQLite hands back a default as the text it was declared
  // with, so the two spellings would differ in the column lists even though their value is the
  // same.
  EXPECT_EQ(contracts.columns()[size_t(contracts.columnIndex(u"patient_share_percent"))].definition(),
            "\"patient_share_percent\" REAL NOT NULL DEFAULT 0.0");
}

TEST_F(MoneyTablesTest, MinimalInsertsReadBackTheirDefaultsWithJsonKeysInDeclarationOrder) {
  const std::vector<Json> rows = run([](Connection& c) { return insertMinimalMoneyRows(c); });
  // Stops the test on a mismatch, since the loops below use one index for the rows, the table list
  // and the expected defaults.
  ASSERT_EQ(rows.size(), std::size(kMoneyTables));
  for (size_t i = 0; i < rows.size(); ++i) {
    std::vector<std::string> keys;
    // The keys are collected in the order the object gives them. They are expected in declaration
    // order, with "id" first, which an object sorted by name would not give: "clinicId" would come
    // before it.
    for (auto it = rows[i].begin(); it != rows[i].end(); ++it) keys.push_back(it.key());
    std::vector<std::string> expected(kMoneyTables[i].jsonKeys.begin(), kMoneyTables[i].jsonKeys.end());
    EXPECT_EQ(keys, expected) << kMoneyTables[i].sqlName;
    // The column holds the integer 0, and the JSON form must turn it into a real false. The number
    // 0 would not compare equal to it.
    EXPECT_EQ(rows[i]["deleted"], false) << kMoneyTables[i].sqlName;
    EXPECT_EQ(rows[i]["updatedAt"], moneyAt.millisecondsSinceEpoch()) << kMoneyTables[i].sqlName;
  }
  // What each table fills in by itself (null where a nullable column was left out).
  const Json expected[] = {
      {{"status", "Proposed"}, {"totalEstimate", 0.0}, {"notes", nullptr}, {"createdBy", nullptr}},
      {{"toothNumber", nullptr},
       {"fee", 0.0},
       {"status", "Planned"},
       {"sequenceOrder", 0},
       {"acceptance", "Undecided"},
       {"visitNumber", 1},
       {"completedAt", nullptr},
       {"undoneAt", nullptr},
       {"completedBy", nullptr},
       {"acceptedAt", nullptr}},
      {{"qty", 1}, {"unit", ""}, {"consumedQty", 0}, {"consumedAt", nullptr}},
      {{"status", "Draft"},
       {"totalAmount", 0.0},
       {"payerName", nullptr},
       {"memberId", nullptr},
       {"dateOfService", nullptr},
       {"payerId", nullptr},
       {"insurerShare", nullptr},
       {"patientShare", nullptr},
       {"referralNumber", nullptr},
       {"referralCeiling", nullptr}},
      {{"payer", "tamin"},
       {"submissionRef", nullptr},
       {"submittedAt", nullptr},
       {"responseStatus", "pending"},
       {"responseMessage", nullptr}},
      {{"payerNameEn", ""},
       {"payerNameFa", ""},
       {"kind", "supplementary"},
       {"patientSharePercent", 0.0},
       {"defaultAnnualCeiling", nullptr},
       {"requiresReferral", false},
       {"coverageRules", "[]"},
       {"notes", nullptr},
       {"active", true}},
      {{"amount", 120.5}, {"providerId", nullptr}, {"createdBy", nullptr}},
      {{"note", ""},
       {"status", "pending"},
       {"ledgerEntryId", nullptr},
       {"emailedAt", nullptr},
       {"paidAt", nullptr},
       {"createdBy", nullptr}},
      {{"imagesJson", "[]"},
       {"status", "signed"},
       {"notes", nullptr},
       {"createdBy", nullptr},
       {"signedAt", nullptr},
       {"signedBy", nullptr}},
      {{"status", "Sent"}, {"notes", nullptr}, {"createdBy", nullptr}},
      {{"quantity", 0}, {"reorderLevel", 0}, {"unit", ""}, {"note", nullptr}},
      {{"delta", -3}, {"resultingQty", 0}, {"reason", "adjust"}, {"note", nullptr}, {"byUserId", nullptr}},
  };
  // Walks the expected keys and not those of the row, so values that the insert passed in need no
  // mention. The ledger's amount and the delta and quantity of a stock move are listed all the
  // same, to show that a given value comes back unchanged beside the defaults.
  for (size_t i = 0; i < rows.size(); ++i)
    for (auto it = expected[i].begin(); it != expected[i].end(); ++it)
      EXPECT_EQ(rows[i][it.key()], it.value()) << kMoneyTables[i].sqlName << "." << it.key();
}

TEST_F(MoneyTablesTest, InstantsGoOutAsMillisecondsOrAsUtcTextAndLoseTheirFractionInTheTable) {
  // The 750 milliseconds tell the two paths apart: the JSON form of a row in memory keeps them,
  // and a trip through the table does not.
  const DateTime at = DateTime::utc(2024, 3, 5, 9, 30, 0, 750);
  // This row is filled in by hand and never stored, so the checks that follow concern the JSON
  // forms alone.
  LedgerEntryRow row{.id = "e1",
                     .patientId = "p1",
                     .type = "Payment",
                     .amount = -25.5,
                     .date = at,
                     .description = "Refund",
                     .clinicId = "c1",
                     .updatedAt = at};
  EXPECT_EQ(row.toJson()["date"], at.millisecondsSinceEpoch());
  // The equality above would also hold for a floating-point number of the same value, so the type
  // is checked by itself.
  EXPECT_TRUE(row.toJson()["date"].is_number_integer());
  EXPECT_EQ(row.toJson(JsonForm::wire)["date"], "2024-03-05T09:30:00.750Z");
  // The wire form names a column without a value and sends null for it; the key is not dropped.
  // The author columns are the exception, as a later test shows.
  EXPECT_EQ(row.toJson(JsonForm::wire)["providerId"], nullptr);
  EXPECT_EQ(row.toJson(JsonForm::wire)["deleted"], false);

  const LedgerEntryRow stored =
      roundTrip(LedgerEntriesCompanion::insert("e1", "p1", "Payment", -25.5, at, "Refund", "c1", at));
  // The column holds whole seconds, so 09:30:00.750 comes back as 09:30:00. The value read is a
  // local one whatever was stored, which is why the expected instant is built in UTC and then
  // converted.
  EXPECT_EQ(stored.date, DateTime::utc(2024, 3, 5, 9, 30).toLocal());
  EXPECT_FALSE(stored.date.isUtc());
  EXPECT_EQ(stored.amount, -25.5) << "a refund is a payment with a negative amount";
  EXPECT_EQ(stored.providerId, std::nullopt);
  // A row read with a null provider and author writes neither column back.
  for (const auto& v : stored.toColumns()) {
    // Each entry of toColumns gives the position of its column, which is looked up in the
    // declaration to get the SQL name. A null in these columns is left out of the write altogether
    // and not written as NULL.
    const QString name = LedgerEntriesTable::info().columns()[size_t(v.column)].name();
    EXPECT_NE(name, "provider_id");
    EXPECT_NE(name, "created_by");
  }
  // A type outside the three reads without error.
  const auto odd = roundTrip(LedgerEntriesCompanion::insert("e2", "p1", "Refund?", 1, at, "", "c1", at));
  // The text comes back as it was stored, so a type this app does not know survives the trip and
  // is not replaced by a known one.
  EXPECT_EQ(odd.type, "Refund?");
}

// The sent and due days of a lab case are calendar days in every device zone:
// any time of a day stores that day's local midnight, and a stored instant
// reads back as the local day nearest to it.
TEST_F(MoneyTablesTest, LabCaseDaysFollowTheCalendarDayRuleInEveryZone) {
  struct DayCase {
    const char* zone;
    // A function, because a local time depends on the zone in force when it is built. As a plain
    // value in the list it would be made before the loop has set the zone of its case.
    DateTime (*given)();
    int day;  // of May 2024, as read back
  };
  // Every case must end on the 10th. 23:00 UTC on that day is already 02:30 on the 11th in Tehran,
  // at 3:30 ahead of UTC, and 12:00 on the 10th in Pago Pago, eleven hours behind. A day taken
  // from the local clock would thus fail in Tehran, while the value's own UTC date holds in both.
  const DayCase cases[] = {
      {"UTC", [] { return DateTime::local(2024, 5, 10, 18, 30); }, 10},
      {"Asia/Tehran", [] { return DateTime::local(2024, 5, 10, 18, 30); }, 10},
      {"America/Los_Angeles", [] { return DateTime::local(2024, 5, 10, 18, 30); }, 10},
      {"Pacific/Kiritimati", [] { return DateTime::local(2024, 5, 10, 23, 59, 59); }, 10},
      // A UTC value gives its own UTC date, whatever the local offset.
      {"UTC", [] { return DateTime::utc(2024, 5, 10, 23, 0); }, 10},
      {"Asia/Tehran", [] { return DateTime::utc(2024, 5, 10, 23, 0); }, 10},
      {"America/Los_Angeles", [] { return DateTime::utc(2024, 5, 10, 23, 0); }, 10},
      {"Pacific/Pago_Pago", [] { return DateTime::utc(2024, 5, 10, 23, 0); }, 10},
  };
  // Runs on through both loops, so the ids keep growing: all the rows of this test lie in one
  // table.
  int n = 0;
  for (const DayCase& d : cases) {
    // Has to come before d.given() and stay alive to the end of the turn: building the value,
    // storing it, reading it and forming the expected dates must all see the same zone.
    MoneyTablesZone zone(d.zone);
    const QString id = QStringLiteral("lab%1").arg(n++);
    const DateTime given = d.given();
    const LabCaseRow row = roundTrip(LabCasesCompanion::insert(id, "p1", "Lab", given, given, moneyAt, "c1", moneyAt));
    EXPECT_EQ(row.sentDate, DateTime::local(2024, 5, d.day)) << d.zone << " " << id.toStdString();
    EXPECT_EQ(row.expectedReturnDate, DateTime::local(2024, 5, d.day)) << d.zone;
    // Reads the bare number past the column's conversion. A mistake made in storing and undone in
    // reading would not show in the row above.
    const qint64 stored = run([id](Connection& c) {
      return c.scalar(QStringLiteral("SELECT sent_date FROM lab_cases WHERE id = ?"), {id}).toInteger();
    });
    // The column is in seconds, hence the division by 1000. Tehran's midnight of 10 May is 20:30
    // UTC on the 9th, and that instant is the number stored.
    EXPECT_EQ(stored, DateTime::local(2024, 5, d.day).millisecondsSinceEpoch() / 1000) << d.zone;
    // The standard form holds the row's local midnight; the wire form the
    // day's own date, never the instant of that midnight.
    EXPECT_EQ(row.toJson()["sentDate"], DateTime::local(2024, 5, d.day).millisecondsSinceEpoch());
    // The expected text is the same in each zone because every case means the 10th. Sending the
    // instant of Tehran's midnight would give 20:30 on 9 May, and a receiver that looks at the
    // date would be a day off.
    EXPECT_EQ(row.toJson(JsonForm::wire)["sentDate"], "2024-05-10T00:00:00.000Z") << d.zone;
    EXPECT_EQ(row.toWire()["sent_date"], "2024-05-10T00:00:00.000Z") << d.zone;
  }

  // A stored instant before local noon reads as its own day, from noon on as the next.
  struct StoredCase {
    const char* zone;
    int hour, minute;
    int day;
  };
  // The cut lies at local noon because a day is read as the nearest midnight. 11:59 is less than
  // twelve hours past the midnight of the 10th and reads as the 10th; 12:00 is equally far from
  // both midnights and goes to the later one, the 11th.
  const StoredCase stored[] = {{"UTC", 11, 59, 10},
                               {"UTC", 12, 0, 11},
                               {"Asia/Tehran", 11, 59, 10},
                               {"Asia/Tehran", 12, 0, 11},
                               {"America/Los_Angeles", 11, 59, 10},
                               {"America/Los_Angeles", 12, 0, 11}};
  for (const StoredCase& s : stored) {
    MoneyTablesZone zone(s.zone);
    const QString id = QStringLiteral("raw%1").arg(n++);
    const qint64 seconds = DateTime::local(2024, 5, 10, s.hour, s.minute).millisecondsSinceEpoch() / 1000;
    const LabCaseRow row = run([id, seconds](Connection& c) {
      // Written as plain SQL with the number given, because the companion would turn the value
      // into a midnight before storing it, and no instant within the day would ever reach the
      // reading side.
      c.execute(QStringLiteral("INSERT INTO lab_cases (id, patient_id, lab_name, sent_date, expected_return_date, "
                               "created_at, clinic_id, updated_at) VALUES (?, 'p1', 'Lab', ?, ?, 0, 'c1', 0)"),
                {id, seconds, seconds});
      return *c.selectOne<LabCasesTable>(QStringLiteral("WHERE id = ?"), {id});
    });
    // The expected midnight is built while the zone of the case is still set, so it is the
    // midnight of the same zone in which the row was read.
    EXPECT_EQ(row.sentDate, DateTime::local(2024, 5, s.day)) << s.zone << " " << s.hour << ":" << s.minute;
  }
}

TEST_F(MoneyTablesTest, IntegrityChecksNameTheFieldAndTheConvertedDaysAreLeftToTheStore) {
  auto plan = TreatmentPlansCompanion::insert("pl1", "p1", moneyAt, moneyAt, "c1", moneyAt);
  // Absent means that the companion does not mention the column at all, which is different from
  // giving it a null.
  plan.clinicId = Value<QString>::absent();
  // The second argument says whether the row is to be inserted. For an insert the missing clinic
  // is reported, under the name of the field and not of the SQL column; with false, further down,
  // the same companion passes.
  const auto report = TreatmentPlansTable::validateIntegrity(plan, true);
  ASSERT_EQ(report.size(), 1);
  EXPECT_EQ(report[0].field, "clinicId");
  EXPECT_EQ(report[0].failure, "This value was required, but isn't present");
  EXPECT_TRUE(TreatmentPlansTable::validateIntegrity(plan, false).isEmpty()) << "an update needs no required column";

  // The two days are not examined; the NOT NULL of the table refuses the row.
  auto lab = LabCasesCompanion::insert("l1", "p1", "Lab", moneyAt, moneyAt, moneyAt, "c1", moneyAt);
  lab.sentDate = Value<DateTime>::absent();
  EXPECT_TRUE(LabCasesTable::validateIntegrity(lab, true).isEmpty());
  // The check before let this companion through without its sent date, so the refusal comes from
  // SQLite, as an exception out of the unit of work.
  EXPECT_THROW(run([lab](Connection& c) { c.insert(lab); }), SqliteException);
  // The refused insert leaves no row behind.
  EXPECT_EQ(run([](Connection& c) { return c.selectRows<LabCasesTable>().size(); }), 0u);

  // An update of two columns writes exactly those two.
  TreatmentPlansCompanion settle{.id = "pl1", .status = "Accepted", .updatedAt = moneyAt};
  std::vector<QString> written;
  // Columns that were not set do not appear at all, so an update made from this companion cannot
  // overwrite the stored estimate, notes or author with a default.
  for (const auto& v : settle.toColumns())
    written.push_back(TreatmentPlansTable::info().columns()[size_t(v.column)].name());
  EXPECT_EQ(written, (std::vector<QString>{"id", "status", "updated_at"}));

  // copyWith sets the author and keeps every other value.
  const auto entry = LedgerEntriesCompanion::insert("e1", "p1", "Charge", 10, moneyAt, "x", "c1", moneyAt);
  const auto authored = entry.copyWith(QStringLiteral("u1"));
  EXPECT_EQ(authored.createdBy.value(), QStringLiteral("u1"));
  // Taking the author out again must give back the first companion. One comparison thus covers
  // every other field, including fields added later if the equality takes them in.
  auto back = authored;
  back.createdBy = Value<QString>::absent();
  EXPECT_EQ(back, entry);
  // An absent argument means no change, so the copy equals its source.
  EXPECT_EQ(entry.copyWith(Value<QString>::absent()), entry);
}

// Who wrote a row is never sent; a pulled row changes it only when it carries
// the key (a null clears it). A plan's author is the one that travels.
TEST_F(MoneyTablesTest, AuthorColumnsStayOffThePayloadAndComeFromAPulledRowOnlyWhenItCarriesThem) {
  // One table whose author column must stay at home: the name for the message, the wire form of a
  // row with an author, and the key that must not be in it.
  struct AuthorCase {
    const char* table;
    Json wire;
    const char* key;
  };
  // This row and the ones after it have their author set to "u1". With no author, a missing key
  // could just as well come from the empty value and would show nothing about the rule.
  LabCaseRow lab{.id = "l1",
                 .patientId = "p1",
                 .labName = "Lab",
                 .sentDate = moneyAt,
                 .expectedReturnDate = moneyAt,
                 .createdAt = moneyAt,
                 .createdBy = "u1",
                 .clinicId = "c1",
                 .updatedAt = moneyAt};
  TreatmentPlanItemRow line{.id = "i1",
                            .planId = "pl1",
                            .procedureCode = "D1",
                            .description = "x",
                            .completedBy = "u1",
                            .clinicId = "c1",
                            .updatedAt = moneyAt};
  InventoryTransactionRow move{.id = "t1",
                               .itemId = "i1",
                               .delta = 1,
                               .resultingQty = 1,
                               .at = moneyAt,
                               .byUserId = "u1",
                               .clinicId = "c1",
                               .updatedAt = moneyAt};
  LedgerEntryRow entry{.id = "e1",
                       .patientId = "p1",
                       .type = "Charge",
                       .amount = 1,
                       .date = moneyAt,
                       .description = "",
                       .createdBy = "u1",
                       .clinicId = "c1",
                       .updatedAt = moneyAt};
  PaymentRequestRow request{.id = "r1",
                            .patientId = "p1",
                            .amount = 1,
                            .reference = "PR-1",
                            .createdAt = moneyAt,
                            .createdBy = "u1",
                            .clinicId = "c1",
                            .updatedAt = moneyAt};
  PrescriptionRow rx{.id = "x1",
                     .patientId = "p1",
                     .date = moneyAt,
                     .medicationsJson = "[]",
                     .doctorName = "Dr",
                     .createdBy = "u1",
                     .clinicId = "c1",
                     .updatedAt = moneyAt};
  // The column has a different name from table to table: created_by in four of them, completed_by
  // for a plan item and by_user_id for a stock move.
  const AuthorCase cases[] = {{"lab_cases", lab.toWire(), "created_by"},
                              {"treatment_plan_items", line.toWire(), "completed_by"},
                              {"inventory_transactions", move.toWire(), "by_user_id"},
                              {"ledger_entries", entry.toWire(), "created_by"},
                              {"payment_requests", request.toWire(), "created_by"},
                              {"prescriptions", rx.toWire(), "created_by"}};
  for (const AuthorCase& c : cases) {
    EXPECT_FALSE(c.wire.contains(c.key)) << c.table;
    // Guards the check above it, which an empty wire object would pass too.
    EXPECT_TRUE(c.wire.contains("updated_at")) << c.table;
  }
  TreatmentPlanRow plan{.id = "pl1",
                        .patientId = "p1",
                        .planDate = moneyAt,
                        .createdAt = moneyAt,
                        .createdBy = "u1",
                        .clinicId = "c1",
                        .updatedAt = moneyAt};
  EXPECT_EQ(plan.toWire()["created_by"], "u1");

  // Starts from the row's own wire form, which lacks the author, and then takes the key through
  // its three states: missing leaves the field absent, null makes it present without a value, and
  // text makes it present with that value. An update writes the last two and leaves the column
  // alone in the first.
  Json pulled = line.toWire();
  EXPECT_FALSE(TreatmentPlanItemsCompanion::fromWire(pulled).completedBy.isPresent()) << "the local value stays";
  pulled["completed_by"] = nullptr;
  const auto cleared = TreatmentPlanItemsCompanion::fromWire(pulled).completedBy;
  // Being present is what counts here: the update will write the column, and what it writes is
  // NULL.
  EXPECT_TRUE(cleared.isPresent());
  EXPECT_EQ(cleared.value(), std::nullopt);
  pulled["completed_by"] = "u2";
  EXPECT_EQ(TreatmentPlanItemsCompanion::fromWire(pulled).completedBy.value(), QStringLiteral("u2"));

  // The echo of this device's own write keeps the author it stored.
  run([&line](Connection& c) {
    // The stored row has completed_by "u1". The second write brings the same row back in its wire
    // form, without that key, as a server would return it. If a missing key counted as null, each
    // pull of a device's own change would wipe the author.
    c.insert(line);
    c.insertOrUpdate(TreatmentPlanItemsCompanion::fromWire(line.toWire()));
  });
  EXPECT_EQ(run([](Connection& c) { return c.selectRows<TreatmentPlanItemsTable>().at(0).completedBy; }), "u1");
}

TEST_F(MoneyTablesTest, APulledRowTakesTheDeclaredDefaultsAndOneWithoutItsStampIsNotTaken) {
  // Leaves out the columns that have a declared default, as well as the nullable ones, so that
  // both rules for missing keys can be seen in one result.
  const Json line = {{"id", "i1"},         {"plan_id", "pl1"},  {"procedure_code", "D1"},
                     {"description", "x"}, {"clinic_id", "c1"}, {"updated_at", "2024-05-01T08:00:00.000Z"}};
  const auto change = TreatmentPlanItemsCompanion::fromPulled(line);
  ASSERT_TRUE(change);
  // Columns that must not be null are filled from their declaration: "Undecided", visit 1,
  // "Planned", a fee of 0 and not deleted. They are present in the change and will be written,
  // unlike completedBy, which is nullable and stays absent.
  EXPECT_EQ(change->acceptance.value(), QStringLiteral("Undecided"));
  EXPECT_EQ(change->visitNumber.value(), 1);
  EXPECT_EQ(change->status.value(), QStringLiteral("Planned"));
  EXPECT_EQ(change->fee.value(), 0.0);
  EXPECT_EQ(change->deleted.value(), false);
  EXPECT_FALSE(change->completedBy.isPresent()) << "a nullable column the row lacks stays as stored";

  // Also lacks the plan and the procedure code, which are required and have no default. The row is
  // still taken, with empty text in their place.
  Json bare = {{"id", "i2"}, {"clinic_id", "c1"}, {"updated_at", "2024-05-01T08:00:00.000Z"}};
  const auto filled = TreatmentPlanItemsCompanion::fromPulled(bare);
  ASSERT_TRUE(filled);
  EXPECT_EQ(filled->planId.value(), QStringLiteral(""));
  EXPECT_EQ(filled->procedureCode.value(), QStringLiteral(""));

  // The stamp is the one of the missing values so far that cannot be made up, so the result is
  // empty and the row is not taken. Instants that a row requires follow the same rule, as the plan
  // without its dates shows next.
  bare.erase("updated_at");
  EXPECT_FALSE(TreatmentPlanItemsCompanion::fromPulled(bare)) << "never stamped with this device's time";
  const Json plan = {{"id", "pl1"}, {"patient_id", "p1"}, {"clinic_id", "c1"}, {"updated_at", "2024-05-01T08:00:00Z"}};
  EXPECT_FALSE(TreatmentPlansCompanion::fromPulled(plan)) << "a plan without its dates";

  // The base of the rows below. Each is a copy with the keys of its table merged in, so the base
  // itself stays as it is.
  const Json stamp = {{"id", "x"}, {"clinic_id", "c1"}, {"updated_at", "2024-05-01T08:00:00Z"}};
  Json lab = stamp;
  // The three instants a lab case needs are given, and its lab name and status are not: the name
  // becomes empty text and the status takes its default.
  lab.update(Json{{"patient_id", "p1"},
                  {"sent_date", "2024-05-01T00:00:00Z"},
                  {"expected_return_date", "2024-05-08T00:00:00Z"},
                  {"created_at", "2024-05-01T08:00:00Z"}});
  const auto labChange = LabCasesCompanion::fromPulled(lab);
  ASSERT_TRUE(labChange);
  EXPECT_EQ(labChange->labName.value(), QStringLiteral(""));
  EXPECT_EQ(labChange->status.value(), QStringLiteral("Sent"));
  Json claim = stamp;
  claim.update(Json{{"patient_id", "p1"}, {"claim_date", "2024-05-01T08:00:00Z"}, {"procedures_list", ""}});
  EXPECT_EQ(InsuranceClaimsCompanion::fromPulled(claim)->status.value(), QStringLiteral("Draft"));
  Json rx = stamp;
  rx.update(
      Json{{"patient_id", "p1"}, {"date", "2024-05-01T08:00:00Z"}, {"medications_json", "[]"}, {"doctor_name", "Dr"}});
  EXPECT_EQ(PrescriptionsCompanion::fromPulled(rx)->status.value(), QStringLiteral("signed"));
  Json item = stamp;
  // The base alone is enough for an inventory item, as it has no required instant besides the
  // stamp.
  EXPECT_EQ(InventoryItemsCompanion::fromPulled(item)->name.value(), QStringLiteral(""));
  Json movement = stamp;
  // The delta of 2.9 tries out a fraction in a whole-number column. It becomes 2, cut off towards
  // zero, where rounding would have given 3.
  movement.update(Json{{"item_id", "i1"}, {"delta", 2.9}, {"resulting_qty", 5}, {"at", "2024-05-01T08:00:00Z"}});
  const auto movementChange = InventoryTransactionsCompanion::fromPulled(movement);
  ASSERT_TRUE(movementChange);
  EXPECT_EQ(movementChange->reason.value(), QStringLiteral("adjust"));
  EXPECT_EQ(movementChange->delta.value(), 2) << "a number from the server is truncated to a whole one";
}

// The lists a patient's file opens, and an item's stock moves (summed at every
// move), read their rows through an index, not the whole table.
TEST_F(MoneyTablesTest, APatientsLedgerPlansAndLinesAndAnItemsStockMovesAreReadThroughTheirIndexes) {
  // A query as the app asks it, and the index that SQLite must choose for it.
  struct PlanCase {
    const char* query;
    const char* index;
  };
  const PlanCase cases[] = {
      {"SELECT * FROM ledger_entries WHERE patient_id = ? AND deleted = 0 ORDER BY date", "ledger_entries_by_patient"},
      {"SELECT * FROM treatment_plans WHERE patient_id = ? AND deleted = 0 ORDER BY plan_date DESC",
       "treatment_plans_patient_id"},
      {"SELECT * FROM treatment_plan_items WHERE plan_id = ? AND deleted = 0 ORDER BY sequence_order",
       "treatment_plan_items_plan_id"},
      // What InventoryLedgerStore asks of an item.
      {"SELECT COALESCE(SUM(delta), 0) FROM inventory_transactions WHERE item_id = ? AND deleted = 0",
       "inventory_transactions_item_id"},
      {"SELECT * FROM inventory_transactions WHERE item_id = ? AND deleted = 0 ORDER BY at DESC, id DESC",
       "inventory_transactions_item_id"},
      // What a pulled move asks of its item's counts.
      {"SELECT 1 FROM inventory_transactions WHERE item_id = ? AND deleted = 0 AND reason = 'count' AND at >= "
       "'2024-01-01'",
       "inventory_transactions_counts"},
  };
  // Gives the planner tables in which an index is worth using. The 300 rows spread over 50
  // patients, 60 plans and 40 items, so a patient has 6 ledger entries and 6 plans, a plan has 5
  // lines, and an item has 7 or 8 moves. One transaction holds all 1200 inserts.
  test::waitFor(db_->transaction([](Connection& c) {
    for (int i = 0; i < 300; ++i) {
      const QString n = QString::number(i);
      // Micros counts microseconds, so the rows lie one second apart. That is the finest step the
      // table keeps, and each row has a date of its own.
      const DateTime at = moneyAt.add(Micros(qint64(i) * 1000000));
      c.insert(LedgerEntriesCompanion::insert("e" + n, "p" + QString::number(i % 50), "Charge", i, at, "", "c1", at));
      c.insert(TreatmentPlansCompanion::insert("pl" + n, "p" + QString::number(i % 50), at, at, "c1", at));
      c.insert(TreatmentPlanItemsCompanion::insert("i" + n, "pl" + QString::number(i % 60), "D1", "x", "c1", at));
      c.insert(InventoryTransactionsCompanion::insert("t" + n, "item" + QString::number(i % 40), 1, i, at, "c1", at));
    }
  }));
  // Comes after the rows are in, since it records how they are spread for the planner to weigh one
  // index against another. Run on empty tables it would have nothing to record.
  run([](Connection& c) { c.executeScript(QStringLiteral("ANALYZE")); });
  for (const PlanCase& p : cases) {
    const QString plan = run([&p](Connection& c) {
      QStringList details;
      // Each query has a single placeholder, so one bound value fits them all. The queries are
      // explained and not run, and whether a row matches "p1" plays no part in the checks.
      for (const auto& r : c.select(QStringLiteral("EXPLAIN QUERY PLAN ") + QLatin1String(p.query), {"p1"}).rows)
        details << r[r.size() - 1].toText();
      return details.join(u'\n');
    });
    // The wording matters: a query answered from the index alone is shown as USING COVERING INDEX
    // and would not match. Adding columns to one of these indexes can therefore fail this check
    // although the query still uses it.
    EXPECT_TRUE(plan.contains(QStringLiteral("USING INDEX ") + QLatin1String(p.index))) << plan.toStdString();
    EXPECT_FALSE(plan.contains(QStringLiteral("SCAN TABLE"))) << plan.toStdString();
  }
}

// ---- Stores of the clinic's earlier app, climbing the ladder

// Every value of every row of the twelve tables, by table, row id and column.
using MoneyStoreRows = QMap<QString, QMap<QString, QMap<QString, SqlValue>>>;

// Takes a store as it stands, with the tables and columns of its own version, so the same function
// serves before and after a climb. Column names come from the result and not from the
// declarations, which may not fit an old store.
MoneyStoreRows moneyRowsOf(Connection& c) {
  MoneyStoreRows out;
  for (const TableCase& t : kMoneyTables) {
    // An old store may lack some of the twelve tables, and selecting from one would fail. Such a
    // table gets no entry in the map, so the upgrade test does not look for rows of it.
    if (c.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?"),
                 {QString::fromLatin1(t.sqlName)})
            .toInteger() == 0)
      continue;
    const SqlRows rows = c.select(QStringLiteral("SELECT * FROM ") + QLatin1String(t.sqlName));
    auto& table = out[QString::fromLatin1(t.sqlName)];
    for (const auto& row : rows.rows) {
      QMap<QString, SqlValue> values;
      // Values are kept in their stored form, with no conversion, so a later comparison also
      // notices a changed storage type or a number turned into text.
      for (qsizetype i = 0; i < rows.columns.size(); ++i) values.insert(rows.columns[i], row[size_t(i)]);
      // Rows are found by their id, so the order in which the two stores return them does not
      // matter.
      table.insert(values.value(QStringLiteral("id")).toText(), values);
    }
  }
  return out;
}

// The columns ("name TYPE notnull default") of the twelve tables and their indexes.
QMap<QString, QSet<QString>> moneyShapeOf(Connection& c) {
  QMap<QString, QSet<QString>> shape;
  for (const TableCase& t : kMoneyTables)
    for (const auto& r : c.select(QStringLiteral("PRAGMA table_info(%1)").arg(QLatin1String(t.sqlName))).rows)
      shape[QString::fromLatin1(t.sqlName)].insert(r[1].toText() + u' ' + r[2].toText() + u' ' + r[3].toText() + u' ' +
                                                   r[4].toText());
  // No table is named in the query, so the indexes of the whole store come back under the one key
  // "indexes", each as "name table". An index of the right name on the wrong table is thus a
  // difference.
  for (const auto& r : c.select("SELECT name, tbl_name FROM sqlite_master WHERE type = 'index' AND name NOT LIKE "
                                "'sqlite_%'")
                           .rows)
    shape[QStringLiteral("indexes")].insert(r[0].toText() + u' ' + r[1].toText());
  return shape;
}

// Runs once for each stored version it is given. The old store is old.db and the store to compare
// it with is new.db, both in a directory made anew for each run.
class MoneySchemaUpgradeTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  // Gives back the rows as they were before any upgrade. The connection is closed when the
  // function returns, so the app opens the file afterwards with no other connection on it.
  MoneyStoreRows writeOldStore(int version) {
    QFile file(testSourceDir() + QStringLiteral("/support/fixtures/schema/store_v%1.sql").arg(version));
    // EXPECT and not ASSERT, because ASSERT leaves the function with a plain return, which does
    // not compile in one that returns a value.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << "fixture of version " << version;
    auto c = Connection::open(dir_.filePath("old.db"), testStoreKey());
    c->executeScript(QString::fromUtf8(file.readAll()));
    // The version has to come from the fixture's script itself. With the wrong number the climb
    // would start at the wrong step.
    EXPECT_EQ(c->userVersion(), version);
    return moneyRowsOf(*c);
  }
  template <typename F>
  auto withApp(const QString& name, F work) {
    // The database lives for this one call, so what is read next, through a bare connection or
    // another AppDatabase, is the file as the app left it. On old.db the first call does the
    // climb, and later calls find the store already at the current version.
    AppDatabase db(fixedKeyOpener(dir_.filePath(name), testStoreKey()));
    return test::onStore(db, std::move(work));
  }
  QTemporaryDir dir_;
};

TEST_P(MoneySchemaUpgradeTest, ClimbsToTheNewStoreKeepingEveryRowAndValue) {
  const int version = GetParam();
  // Must come before the first withApp on old.db, both to make the file and to note its rows while
  // they are still in the old form.
  const MoneyStoreRows before = writeOldStore(version);
  const auto [upgradedShape, after, checkpoints] = withApp("old.db", [](Connection& c) {
    QStringList kept;
    // Reads which tables still have a sync checkpoint after the climb; the end of the test
    // compares them with the ones that should have kept theirs.
    for (const auto& r : c.select("SELECT remote_table FROM sync_checkpoints ORDER BY remote_table").rows)
      kept << r[0].toText();
    return std::tuple(moneyShapeOf(c), moneyRowsOf(c), kept);
  });
  const auto freshShape = withApp("new.db", [](Connection& c) { return moneyShapeOf(c); });
  // Read through a bare connection, so it shows the number that is in the file.
  EXPECT_EQ(Connection::open(dir_.filePath("old.db"), testStoreKey())->userVersion(), AppDatabase::schemaVersion);
  // The columns of each table must be the same as in a new store, with nothing missing and nothing
  // left over. For the indexes the next loop asks less: the climbed store must have all those of a
  // new one and may have others besides.
  for (auto it = freshShape.begin(); it != freshShape.end(); ++it)
    if (it.key() != u"indexes") EXPECT_EQ(upgradedShape.value(it.key()), it.value()) << it.key().toStdString();
  for (const QString& index : freshShape.value(QStringLiteral("indexes")))
    EXPECT_TRUE(upgradedShape.value(QStringLiteral("indexes")).contains(index)) << index.toStdString();

  // Every row of the old store, every value it held, and the new columns' defaults.
  qsizetype rowCount = 0;
  for (auto table = before.begin(); table != before.end(); ++table) {
    // The sizes are compared first, since the loop below looks up the old rows and would not
    // notice one that the upgrade had added.
    ASSERT_EQ(after.value(table.key()).size(), table.value().size()) << table.key().toStdString();
    for (auto row = table.value().begin(); row != table.value().end(); ++row) {
      ++rowCount;
      const auto upgraded = after.value(table.key()).value(row.key());
      // Goes through the columns of the old store, so a column that the upgrade added is not
      // compared here. A value that was moved, rounded or reset fails with its table, row and
      // column in the message.
      for (auto v = row.value().begin(); v != row.value().end(); ++v)
        EXPECT_EQ(upgraded.value(v.key()), v.value())
            << table.key().toStdString() << "/" << row.key().toStdString() << "." << v.key().toStdString();
    }
  }
  // Makes sure that the loops had something to compare: an empty fixture would otherwise pass each
  // of them.
  EXPECT_GE(rowCount, 4);
  // Each stored row reads through today's declarations.
  const auto read = withApp("old.db", [](Connection& c) {
    return std::tuple(c.selectRows<TreatmentPlanItemsTable>(), c.selectRows<PrescriptionsTable>(),
                      c.selectRows<InsuranceClaimsTable>(), c.selectRows<LabCasesTable>(),
                      c.selectRows<InventoryTransactionsTable>(), c.selectRows<LedgerEntriesTable>());
  });
  // These rows went through the typed reading, which the raw comparison above did not touch: a
  // stored value that today's declaration could not read would fail here.
  const auto& [lines, prescriptions, claims, labCases, movements, entries] = read;
  ASSERT_EQ(lines.size(), 2u);
  // The fixtures predate these columns or hold no other value in them, so the rows show what the
  // upgrade gives a line that says nothing: undecided, first visit, and no author or date of
  // acceptance.
  for (const auto& line : lines) {
    EXPECT_EQ(line.acceptance, "Undecided");
    EXPECT_EQ(line.visitNumber, 1);
    EXPECT_EQ(line.completedBy, std::nullopt);
    EXPECT_EQ(line.acceptedAt, std::nullopt);
  }
  // Of the versions run, this leaves out 4, whose store is not expected to have these rows.
  if (version >= 5) {
    ASSERT_EQ(prescriptions.size(), 1u);
    EXPECT_EQ(prescriptions[0].status, "signed") << "prescriptions older than the status were signed";
    // The status is filled in as signed, but no time of signing is made up: the date stays null.
    EXPECT_EQ(prescriptions[0].signedAt, std::nullopt);
    EXPECT_EQ(prescriptions[0].imagesJson, "[]");
    EXPECT_EQ(claims.at(0).referralCeiling, std::nullopt);
    // A fraction that survives the climb, as a sign that amounts stay real numbers and are not cut
    // to whole ones.
    EXPECT_EQ(claims.at(0).totalAmount, 1000.5);
    EXPECT_EQ(labCases.at(0).createdBy, std::nullopt);
    EXPECT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries.at(0).createdBy, std::nullopt);
  }
  if (version >= 25) EXPECT_EQ(movements.at(0).byUserId, std::nullopt);
  // The pulls of the tables that gained columns the backend fills start over.
  QStringList expected{"treatment_plans"};
  // Of the versions run, this holds for 61 and 83. It goes in front because the query sorts by
  // name and "payer_contracts" comes before "treatment_plans".
  if (version >= 58) expected.prepend("payer_contracts");
  // A table whose pull is to start over has lost its checkpoint, so this list holds the tables
  // that keep theirs.
  EXPECT_EQ(checkpoints, expected);

  // A new row of each table gets the defaults a new store gives it.
  EXPECT_EQ(withApp("old.db", [](Connection& c) { return insertMinimalMoneyRows(c); }),
            withApp("new.db", [](Connection& c) { return insertMinimalMoneyRows(c); }));
}

// Makes five tests, named Version4, Version25 and so on, so a failure shows at once which store
// did not climb.
INSTANTIATE_TEST_SUITE_P(EarlierAppStores, MoneySchemaUpgradeTest, ::testing::Values(4, 25, 36, 61, 83),
                         [](const auto& info) { return "Version" + std::to_string(info.param); });

// The stores of this app before the money tables came (versions 2, 72, 93) get them whole.
TEST(MoneySchemaFromThisAppsStores, StoresWithoutTheTablesGetThemWithEveryColumn) {
  for (int version : {2, 72, 93}) {
    // Made anew on each turn, so the fixed names old.db and new.db do not meet the files of the
    // version before.
    QTemporaryDir dir;
    QFile file(testSourceDir() + QStringLiteral("/support/fixtures/schema/store_v%1.sql").arg(version));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The connection is a temporary that is closed at the end of this statement, before
    // AppDatabase opens the same file.
    Connection::open(dir.filePath("old.db"), testStoreKey())->executeScript(QString::fromUtf8(file.readAll()));
    AppDatabase old(fixedKeyOpener(dir.filePath("old.db"), testStoreKey()));
    AppDatabase fresh(fixedKeyOpener(dir.filePath("new.db"), testStoreKey()));
    // This first unit of work makes the old store climb, so the shape it returns is already the
    // upgraded one. The same call on the fresh store makes it from nothing.
    const auto oldShape = test::onStore(old, [](Connection& c) { return moneyShapeOf(c); });
    const auto freshShape = test::onStore(fresh, [](Connection& c) { return moneyShapeOf(c); });
    // Compares the columns of the twelve tables by name, type, null rule and default, without
    // regard to their order.
    for (const TableCase& t : kMoneyTables)
      EXPECT_EQ(oldShape.value(t.sqlName), freshShape.value(t.sqlName)) << version << " " << t.sqlName;
  }
}

}  // namespace
}  // namespace qiv::test
