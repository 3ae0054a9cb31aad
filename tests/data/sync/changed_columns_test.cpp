/*
 * Checks the three-way merge used when an edited row is saved over one that may have changed
 * meanwhile. editedOver weighs the editor's values against the copy it opened and the fresh row,
 * and either returns the merged row or throws ChangedElsewhereRefused with the clashes. Given a
 * table's info, it merges declared list columns item by item and sums a claim's lines again.
 * setSumsOf is checked alone for those sums, and withChangedColumns for what is uploaded after a
 * merge.
 */
#include "data/sync/changed_columns.h"

#include "core/errors/app_error_kind.h"
#include "data/local/tables/insurance_claims_table.h"
#include "data/local/tables/intake_forms_table.h"
#include "data/local/tables/prescriptions_table.h"
#include "data/local/tables/radiograph_mounts_table.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

// The three copies a merge needs: `opened` is what the editor started from, `edited` what it
// saves, and `fresh` what the row holds now. A difference from `opened` is what marks a side as
// having changed a column.
struct EditedOverCase {
  const char* name;
  Json edited;
  Json opened;
  Json fresh;
  Json expected;
};

TEST(EditedOverTest, TakesOnlyWhatTheEditorChangedOverTheFreshRow) {
  const std::vector<EditedOverCase> cases{
      {"another device's phone stays when this desk changed only the email",
       {{"id", "p-1"}, {"phone", "0912"}, {"email", "a@b.c"}},
       {{"id", "p-1"}, {"phone", "0912"}, {"email", nullptr}},
       {{"id", "p-1"}, {"phone", "0935"}, {"email", nullptr}},
       {{"id", "p-1"}, {"phone", "0935"}, {"email", "a@b.c"}}},
      {"a column both changed to the same value is no clash",
       {{"id", "p-1"}, {"phone", "0935"}},
       {{"id", "p-1"}, {"phone", "0912"}},
       {{"id", "p-1"}, {"phone", "0935"}},
       {{"id", "p-1"}, {"phone", "0935"}}},
      {"a column cleared in the editor is cleared",
       {{"id", "p-1"}, {"email", nullptr}},
       {{"id", "p-1"}, {"email", "a@b.c"}},
       {{"id", "p-1"}, {"email", "a@b.c"}},
       {{"id", "p-1"}, {"email", nullptr}}},
      {"the stamp and the key stay the fresh row's",
       {{"id", "p-2"}, {"updated_at", "2026-01-02"}, {"changed_columns", Json::array({"x"})}},
       {{"id", "p-1"}, {"updated_at", "2026-01-01"}},
       {{"id", "p-1"}, {"updated_at", "2026-01-03"}},
       {{"id", "p-1"}, {"updated_at", "2026-01-03"}}},
      {"a column the editor does not carry keeps the fresh value",
       {{"id", "p-1"}},
       {{"id", "p-1"}, {"note", "old"}},
       {{"id", "p-1"}, {"note", "new"}},
       {{"id", "p-1"}, {"note", "new"}}},
      {"a column the opened copy lacks counts as changed",
       {{"id", "p-1"}, {"note", "typed"}},
       {{"id", "p-1"}},
       {{"id", "p-1"}, {"note", "theirs"}},
       {{"id", "p-1"}, {"note", "typed"}}},
  };
  // No table is passed, so every column is compared as one whole value.
  for (const EditedOverCase& c : cases) EXPECT_EQ(editedOver(c.edited, c.opened, c.fresh), c.expected) << c.name;
}

// A value the member changed that the fresh row also holds changed, to
// something else, is never written over: the save is refused and names it,
// with the member's value beside the fresh one.
TEST(EditedOverTest, AColumnBothSidesChangedIsRefusedWithBothValues) {
  // Phone and note are changed on both sides, to different values, and email only in the editor.
  // One clash is enough to refuse the whole save, so the email is not merged either.
  const Json opened{{"id", "p-1"}, {"phone", "0912"}, {"email", "old@b.c"}, {"note", nullptr}};
  Json fresh = opened;
  fresh["phone"] = "0935";
  fresh["note"] = "theirs";
  Json edited = opened;
  edited["phone"] = "0999";
  edited["email"] = "new@b.c";
  edited["note"] = "mine";
  try {
    editedOver(edited, opened, fresh);
    FAIL() << "merged over a value another device changed";
  } catch (const ChangedElsewhereRefused& e) {
    // A clash holds the column, the item, the editor's value and the fresh value, in that order.
    // The item is empty for a plain column. Email is missing from the list because only one side
    // changed it.
    EXPECT_EQ(e.clashes(),
              (std::vector<ColumnClash>{{QStringLiteral("phone"), QString(), Json("0999"), Json("0935")},
                                        {QStringLiteral("note"), QString(), Json("mine"), Json("theirs")}}));
    EXPECT_EQ(classifyError(&e), AppErrorKind::changedElsewhere);
    // The log names the columns, never their values.
    EXPECT_FALSE(e.logText().contains(QStringLiteral("0999"))) << e.logText().toStdString();
  }
}

// The three copies and the result are JSON texts, as the column itself stores its list. An empty
// `expected` marks a case that must be refused, and then clashedItem names the item told.
struct ItemListCase {
  const char* name;
  const char* column;
  std::string edited;
  std::string opened;
  std::string fresh;
  std::string expected;  // empty: refused
  const char* clashedItem = "";
};

// A column the table declares a list of items merges item by item: the
// items the two sides changed both stand, and the one both changed is refused.
TEST(EditedOverTest, AListColumnMergesItemByItemAndRefusesAnItemBothChanged) {
  // These lines have no code, so the name is what makes them one item; only the dose differs
  // between the three.
  const std::string amox1 = R"({"name":"Amoxicillin 500 mg","dose":"1 capsule"})";
  const std::string amoxHalf = R"({"name":"Amoxicillin 500 mg","dose":"half a capsule"})";
  const std::string amox2 = R"({"name":"Amoxicillin 500 mg","dose":"2 capsules"})";
  const std::string ibu = R"({"name":"Ibuprofen 400 mg","dose":"1 tablet"})";
  // In the first case the editor adds ibuprofen while the fresh row has the corrected dose.
  // Amoxicillin changed only in fresh and ibuprofen only in edited, so both changes stand. Taking
  // a line off is also a change, so it clashes with a correction of that same line.
  const std::vector<ItemListCase> cases{
      {"one desk corrects a dose, the other adds a line", "medications_json", "[" + amox1 + "," + ibu + "]",
       "[" + amox1 + "]", "[" + amoxHalf + "]", "[" + amoxHalf + "," + ibu + "]"},
      {"one desk removes a line, the other corrects another", "medications_json", "[" + amox1 + "]",
       "[" + amox1 + "," + ibu + "]", "[" + amoxHalf + "," + ibu + "]", "[" + amoxHalf + "]"},
      {"both desks correct the same line", "medications_json", "[" + amox2 + "]", "[" + amox1 + "]",
       "[" + amoxHalf + "]", "", "Amoxicillin 500 mg"},
      {"one desk removes the line the other corrected", "medications_json", "[]", "[" + amox1 + "]",
       "[" + amoxHalf + "]", "", "Amoxicillin 500 mg"},
      {"two desks fill different slots", "slots", R"({"1":"film-a"})", "{}", R"({"2":"film-b"})",
       R"({"2":"film-b","1":"film-a"})"},
      {"two desks fill the same slot", "slots", R"({"1":"film-a"})", "{}", R"({"1":"film-b"})", "", "1"},
  };
  for (const ItemListCase& c : cases) {
    SCOPED_TRACE(c.name);
    const bool slots = std::string(c.column) == "slots";
    // Slots are an object keyed by slot number, medicines an array, so both shapes of a list
    // column are covered. The slot's key is then the item a clash names.
    const TableInfo& table = slots ? RadiographMountsTable::info() : PrescriptionsTable::info();
    const auto row = [&c](const std::string& value) { return Json{{"id", "r-1"}, {c.column, value}}; };
    if (!c.expected.empty()) {
      const Json merged = editedOver(row(c.edited), row(c.opened), row(c.fresh), &table);
      // Both texts are parsed first, so spacing does not count, while the order of the items in an
      // array still does.
      EXPECT_EQ(Json::parse(merged[c.column].get<std::string>()), Json::parse(c.expected)) << merged.dump();
      // Without the declaration the same edit is one value both changed.
      EXPECT_THROW(editedOver(row(c.edited), row(c.opened), row(c.fresh)), ChangedElsewhereRefused);
      continue;
    }
    try {
      editedOver(row(c.edited), row(c.opened), row(c.fresh), &table);
      FAIL() << "merged over an item another device changed";
    } catch (const ChangedElsewhereRefused& e) {
      ASSERT_EQ(e.clashes().size(), 1u);
      EXPECT_EQ(e.clashes()[0].column, QString::fromLatin1(c.column));
      EXPECT_EQ(e.clashes()[0].item, QString::fromUtf8(c.clashedItem));
    }
  }
}

// Like the case above, with the table chosen per case. `total` is set only for claims that merge,
// and is compared with the merged total_amount.
struct ItemsAndSumCase {
  const char* name;
  const TableInfo* table;
  const char* column;
  std::string edited;
  std::string opened;
  std::string fresh;
  std::string expected;  // empty: refused, told on the item
  const char* clashedItem = "";
  std::optional<double> total = std::nullopt;  // the merged claim's total
};

// Items are known by what they are (the charge a claim line bills, its code
// and tooth; a medicine's code), never by their turn in the list: two lines
// of one code on two teeth are two items, and items nothing tells apart
// are one group, whose change on both desks is refused and told. A claim's
// total is the sum of its merged lines, whatever each desk's total said.
TEST(EditedOverTest, ItemsAreKnownByIdentityAndAMergedClaimSumsItsMergedLines) {
  const auto line = [](const char* code, int tooth, int fee) {
    return Json{{"code", code}, {"description", "Composite"}, {"fee", fee}, {"tooth", tooth}}.dump();
  };
  // The two lines differ in the tooth alone, which is enough to make them two items.
  const std::string f16 = line("D2391", 16, 400000), f26 = line("D2391", 26, 400000);
  const std::string scaling = R"({"code":"D1110","description":"Scaling","fee":700000})";
  const std::string crown = line("D2740", 36, 900000);
  // Here only the source differs, the charge that each line bills, and no tooth is given. That too
  // makes two items of one code.
  const std::string billed = R"({"code":"D2391","description":"Composite","fee":400000,"source":"tp-l1"})";
  const std::string billedAgain = R"({"code":"D2391","description":"Composite","fee":400000,"source":"tp-l2"})";
  // All three share one code, and the dose is no part of what a medicine is known by. They
  // therefore form one group, and a change to any of them changes the group.
  const std::string amoxA = R"({"code":"amox-500","name":"Amoxicillin 500 mg","dose":"1 capsule"})";
  const std::string amoxB = R"({"code":"amox-500","name":"Amoxicillin 500 mg","dose":"2 capsules"})";
  const std::string amoxB3 = R"({"code":"amox-500","name":"Amoxicillin 500 mg","dose":"3 capsules"})";
  const std::string ibu = R"({"code":"ibu-400","name":"Ibuprofen 400 mg","dose":"1 tablet"})";
  const TableInfo* claims = &InsuranceClaimsTable::info();
  const TableInfo* rx = &PrescriptionsTable::info();
  const TableInfo* intake = &IntakeFormsTable::info();
  // The text starts as "[", so a size above 1 means an item is already in and a comma is due.
  const auto list = [](std::initializer_list<std::string> items) {
    std::string out = "[";
    for (const std::string& item : items) out += (out.size() > 1 ? "," : "") + item;
    return out + "]";
  };
  // Where one desk takes one of two equal lines off and the other adds a crown, only one side
  // changed the f16 group, so one f16 stays. With the crown and the scaling the total is 400000 +
  // 900000 + 700000 = 2000000.
  const std::vector<ItemsAndSumCase> cases{
      {"#16 and #26 of one code and fee: desk 1 takes #26 off, desk 2 #16", claims, "procedures_list",
       list({f16, scaling}), list({f16, f26, scaling}), list({f26, scaling}), list({scaling}), "", 700000},
      {"lines billing two charges of one code: each desk takes one off", claims, "procedures_list", list({billed}),
       list({billed, billedAgain}), list({billedAgain}), list({}), "", 0},
      {"one desk takes a line off, the other adds one", claims, "procedures_list", list({f16, f26, scaling, crown}),
       list({f16, f26, scaling}), list({f16, f26}), list({f16, f26, crown}), "", 1700000},
      {"two lines nothing tells apart: each desk takes one off", claims, "procedures_list", list({f16}),
       list({f16, f16}), list({f16}), "", "D2391"},
      {"two lines nothing tells apart: one desk takes one off, the other adds a line", claims, "procedures_list",
       list({f16, scaling}), list({f16, f16}), list({f16, f16, crown}), list({f16, crown, scaling}), "", 2000000},
      {"one medicine twice: desk 1 takes the second off, desk 2 the first", rx, "medications_json", list({amoxB}),
       list({amoxA, amoxB}), list({amoxA}), "", "Amoxicillin 500 mg"},
      {"one medicine twice: one desk corrects a dose, the other adds a medicine", rx, "medications_json",
       list({amoxA, amoxB, ibu}), list({amoxA, amoxB}), list({amoxA, amoxB3}), list({amoxA, amoxB3, ibu})},
      {"a condition told twice: each desk takes one off", intake, "conditions_json", R"(["other"])",
       R"(["other","other"])", R"(["other"])", "", "\"other\""},
      {"a condition off here, another added there", intake, "conditions_json", R"(["diabetes","asthma","other"])",
       R"(["diabetes","asthma"])", R"(["asthma"])", R"(["asthma","other"])"},
  };
  const auto sumOf = [](const std::string& lines) {
    double total = 0;
    for (const Json& l : Json::parse(lines)) total += l.value("fee", 0.0);
    return total;
  };
  for (const ItemsAndSumCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Compares addresses: a case is a claim when it points at the same table info, and only claims
    // get a total.
    const bool claim = c.table == claims;
    const auto row = [&](const std::string& value) {
      Json r{{"id", "r-1"}, {c.column, value}};
      // Each copy's total fits its own lines, so the totals can differ on all three sides. In the
      // third case they are 2400000 edited, 1500000 opened and 800000 fresh; this must not clash,
      // and the merge ends at 1700000, the sum of its own three lines.
      if (claim) r["total_amount"] = sumOf(value);
      return r;
    };
    if (!c.expected.empty()) {
      const Json merged = editedOver(row(c.edited), row(c.opened), row(c.fresh), c.table);
      EXPECT_EQ(Json::parse(merged[c.column].get<std::string>()), Json::parse(c.expected)) << merged.dump();
      if (c.total) EXPECT_EQ(merged["total_amount"], Json(*c.total)) << merged.dump();
      continue;
    }
    // With two equal lines, both desks end at the same list, [f16]. A plain column would let that
    // pass, but here nobody can tell whether both took off the same line or one each, so it is
    // refused.
    try {
      const Json merged = editedOver(row(c.edited), row(c.opened), row(c.fresh), c.table);
      ADD_FAILURE() << "merged over items another desk changed: " << merged.dump();
    } catch (const ChangedElsewhereRefused& e) {
      ASSERT_EQ(e.clashes().size(), 1u);
      EXPECT_EQ(e.clashes()[0].column, QString::fromLatin1(c.column));
      // A claim line is told by its code, a medicine by its name, and a bare text item as JSON,
      // which is why "other" keeps its quotes.
      EXPECT_EQ(e.clashes()[0].item, QString::fromUtf8(c.clashedItem));
    }
  }
}

// A claim's shares are the sums of its lines' parts, told only where every
// line carries its part: a line without one (written before lines carried
// them) leaves the split unknown, never the sum of the others, while the
// total still sums every fee.
TEST(SetSumsOfTest, AClaimsSplitIsItsLinesPartsOrUnknown) {
  const struct {
    const char* name;
    const char* lines;
    double total;
    Json insurer;
    Json patient;
  } cases[] = {
      {"every line with its part",
       R"([{"code":"A","fee":400000,"insurer_share":280000,"patient_share":120000},)"
       R"({"code":"B","fee":900000,"insurer_share":630000,"patient_share":270000}])",
       1300000, Json(910000.0), Json(390000.0)},
      {"one line without its part",
       R"([{"code":"A","fee":400000,"insurer_share":280000,"patient_share":120000},{"code":"B","fee":900000}])",
       1300000, Json(), Json()},
      {"no lines", "[]", 0, Json(), Json()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The shares start at 1 and 2, which no case expects. An unknown split must therefore be
    // written as null; leaving the old numbers in place would fail.
    Json row{{"id", "k-1"}, {"procedures_list", c.lines}, {"insurer_share", 1.0}, {"patient_share", 2.0}};
    const std::vector<std::string> set = setSumsOf(row, "procedures_list", InsuranceClaimsTable::info());
    // The names of all three columns come back even when a share was set to null, so a caller
    // learns that it was written too.
    EXPECT_EQ(set.size(), 3u);
    // With both parts present the sums are 400000 + 900000 = 1300000 in fees and 280000 + 630000 =
    // 910000 for the insurer. Without any lines the total is 0, yet the split is unknown, not
    // zero.
    EXPECT_EQ(row["total_amount"], Json(c.total)) << row.dump();
    EXPECT_EQ(row["insurer_share"], c.insurer) << row.dump();
    EXPECT_EQ(row["patient_share"], c.patient) << row.dump();
  }
}

TEST(EditedOverTest, ItsMergeUploadsOnlyTheEditorsColumns) {
  const Json fresh{{"id", "p-1"}, {"phone", "0935"}, {"email", nullptr}, {"national_id", nullptr}};
  // The opened phone is already out of date: the editor left it at 0912 while the fresh row moved
  // to 0935.
  const Json opened{{"id", "p-1"}, {"phone", "0912"}, {"email", nullptr}, {"national_id", nullptr}};
  Json edited = opened;
  edited["email"] = "a@b.c";
  edited["national_id"] = "0012345678";
  // The merged row is compared with `fresh`, not with `opened`. Its phone equals the fresh 0935
  // and so is not listed; against the opened 0912 it would count as changed, and the other desk's
  // value would go up as this editor's.
  const Json payload = withChangedColumns(editedOver(edited, opened, fresh), fresh);
  EXPECT_EQ(payload["phone"], "0935");
  EXPECT_EQ(payload["changed_columns"], Json::array({"email", "national_id"}));
}

}  // namespace
}  // namespace qiv::test
