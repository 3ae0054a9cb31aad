#include "data/sync/changed_columns.h"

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
      {"a column both changed takes this desk's value",
       {{"id", "p-1"}, {"phone", "0999"}},
       {{"id", "p-1"}, {"phone", "0912"}},
       {{"id", "p-1"}, {"phone", "0935"}},
       {{"id", "p-1"}, {"phone", "0999"}}},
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
