#include "data/sync/changed_columns.h"

#include "core/errors/app_error_kind.h"
#include "data/local/tables/prescriptions_table.h"
#include "data/local/tables/radiograph_mounts_table.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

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
  for (const EditedOverCase& c : cases) EXPECT_EQ(editedOver(c.edited, c.opened, c.fresh), c.expected) << c.name;
}

// A value the member changed that the fresh row also holds changed, to
// something else, is never written over: the save is refused and names it,
// with the member's value beside the fresh one.
TEST(EditedOverTest, AColumnBothSidesChangedIsRefusedWithBothValues) {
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
    EXPECT_EQ(e.clashes(),
              (std::vector<ColumnClash>{{QStringLiteral("phone"), QString(), Json("0999"), Json("0935")},
                                        {QStringLiteral("note"), QString(), Json("mine"), Json("theirs")}}));
    EXPECT_EQ(classifyError(&e), AppErrorKind::changedElsewhere);
    // The log names the columns, never their values.
    EXPECT_FALSE(e.logText().contains(QStringLiteral("0999"))) << e.logText().toStdString();
  }
}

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
  const std::string amox1 = R"({"name":"Amoxicillin 500 mg","dose":"1 capsule"})";
  const std::string amoxHalf = R"({"name":"Amoxicillin 500 mg","dose":"half a capsule"})";
  const std::string amox2 = R"({"name":"Amoxicillin 500 mg","dose":"2 capsules"})";
  const std::string ibu = R"({"name":"Ibuprofen 400 mg","dose":"1 tablet"})";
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
    const TableInfo& table = slots ? RadiographMountsTable::info() : PrescriptionsTable::info();
    const auto row = [&c](const std::string& value) { return Json{{"id", "r-1"}, {c.column, value}}; };
    if (!c.expected.empty()) {
      const Json merged = editedOver(row(c.edited), row(c.opened), row(c.fresh), &table);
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

TEST(EditedOverTest, ItsMergeUploadsOnlyTheEditorsColumns) {
  const Json fresh{{"id", "p-1"}, {"phone", "0935"}, {"email", nullptr}, {"national_id", nullptr}};
  const Json opened{{"id", "p-1"}, {"phone", "0912"}, {"email", nullptr}, {"national_id", nullptr}};
  Json edited = opened;
  edited["email"] = "a@b.c";
  edited["national_id"] = "0012345678";
  const Json payload = withChangedColumns(editedOver(edited, opened, fresh), fresh);
  EXPECT_EQ(payload["phone"], "0935");
  EXPECT_EQ(payload["changed_columns"], Json::array({"email", "national_id"}));
}

}  // namespace
}  // namespace qiv::test
