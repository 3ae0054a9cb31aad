// The clinic's dot-phrase macros on the real encrypted store: saves and soft
// deletes with their outbox entries, the newest-first list, and pulled rows.

#include "support/chart_store_fixture.h"

#include "core/errors/app_error_kind.h"
#include "core/utils/sync_date.h"
#include "data/clinical_notes/offline_dot_phrase_macro_repository.h"
#include "data/local/tables/dot_phrase_macros_table.h"
#include "domain/entities/entity_json.h"
#include "support/store_unit.h"

namespace qiv::test {
namespace {

// Runs the macro repository over the fixture's store and session, looking at each write twice:
// through the list the app reads and through the entries queued for the server.
class Macros : public ChartStoreFixture {
 protected:
  void SetUp() override {
    ChartStoreFixture::SetUp();
    macros_ = std::make_unique<OfflineDotPhraseMacroRepository>(*db_, *engine_, session_);
  }
  void TearDown() override {
    // The repository was built on the fixture's database and engine, so it is released before the
    // base class takes those down.
    macros_.reset();
    ChartStoreFixture::TearDown();
  }
  // The id ends the token, so macro "a" has the token ".impa", and the day sets the creation time
  // that the list is ordered by.
  static DotPhraseMacro macro(const QString& id, int day) {
    return {id, QStringLiteral(".imp") + id, QStringLiteral("Implant placed"), DateTime::utc(2024, 2, day, 10)};
  }
  std::vector<Json> pushed() { return queued(QStringLiteral("dot_phrase_macros")); }
  void pull(const Json& row) { pullRow(QStringLiteral("dot_phrase_macros"), row); }
  // Keeps the repository's order, so comparing with a list checks both which macros show and how
  // they are sorted.
  QStringList ids() {
    QStringList out;
    for (const auto& m : runTask(macros_->getAll())) out << m.id;
    return out;
  }

  std::unique_ptr<OfflineDotPhraseMacroRepository> macros_;
};

TEST_F(Macros, SavedNewestFirstDeletedAsAFlagAndRestoredInPlace) {
  runTask(macros_->save(macro(QStringLiteral("a"), 1)));
  runTask(macros_->save(macro(QStringLiteral("b"), 2)));
  EXPECT_EQ(ids(), (QStringList{"b", "a"}));
  Json saved = pushed().at(0);
  for (const char* key : {"id", "token", "expansion", "created_at", "clinic_id", "updated_at", "deleted"})
    EXPECT_TRUE(saved.contains(key)) << key;
  EXPECT_EQ(jsonString(saved, "clinic_id"), "clinic-1");

  runTask(macros_->remove(QStringLiteral("b")));
  runTask(macros_->remove(QStringLiteral("missing")));  // nothing stored, nothing queued
  EXPECT_EQ(ids(), (QStringList{"a"}));
  const auto all = pushed();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_TRUE(all[2]["deleted"].get<bool>());
  // A delete sends the flag without the macro's text, unlike a save, which sends the full row.
  EXPECT_FALSE(all[2].contains("token"));

  // Saving over a deleted row clears its flag. With the creation time unchanged, "b" returns to
  // its old place ahead of "a".
  runTask(macros_->save(macro(QStringLiteral("b"), 2)));  // Undo: same id and creation time
  EXPECT_EQ(ids(), (QStringList{"b", "a"}));
}

TEST_F(Macros, PulledRowsMergeByStampAndAHardDeleteRemovesTheRow) {
  runTask(macros_->save(macro(QStringLiteral("a"), 1)));
  // Reads the table directly, since getAll hides deleted macros and could not tell a flagged row
  // from a removed one.
  const auto stored = [this] {
    return onStore(*db_,
                   [](Connection& c) { return c.selectOne<DotPhraseMacrosTable>(QStringLiteral("WHERE id = 'a'")); });
  };
  // A stamp from 2000 is older than the save just made, so the local token stays; the one from
  // 2100 below is newer and replaces it.
  Json older{{"id", "a"}, {"token", ".old"}, {"expansion", "old"}, {"updated_at", "2000-01-01T00:00:00Z"}};
  pull(older);
  EXPECT_EQ(stored()->token, ".impa");
  Json newer{{"id", "a"},
             {"token", ".new"},
             {"expansion", "new"},
             {"created_at", "2024-02-01T10:00:00Z"},
             {"clinic_id", "clinic-1"},
             {"updated_at", "2100-01-01T00:00:00Z"},
             {"deleted", true}};
  pull(newer);
  EXPECT_EQ(stored()->token, ".new");
  EXPECT_TRUE(stored()->deleted);
  EXPECT_TRUE(ids().isEmpty());
  // The deleted flag above left the row in the table, hidden from the list. This marker takes the
  // row itself away.
  pull(Json{{"id", "a"}, {"__deleted", true}});
  EXPECT_FALSE(stored());
}

// A macro is clinical text the whole clinic expands: saving or deleting one
// takes the right to write the chart, and without it nothing is written.
TEST_F(Macros, WritingAMacroTakesTheChartWriteRight) {
  struct RightCase {
    const char* name;
    UserRole role;
    MemberStatus status;
    // Empty means no exception is set and the role decides; false takes the right away even from a
    // dentist.
    std::optional<bool> personalChartWrite;  // the member's own exception
    bool allowed;
  };
  const RightCase cases[] = {
      {"dentist", UserRole::dentist, MemberStatus::active, std::nullopt, true},
      {"receptionist", UserRole::receptionist, MemberStatus::active, std::nullopt, false},
      {"lab", UserRole::lab, MemberStatus::active, std::nullopt, false},
      {"no role", UserRole::none, MemberStatus::active, std::nullopt, false},
      {"dentist without the chart right", UserRole::dentist, MemberStatus::active, false, false},
      {"paused dentist", UserRole::dentist, MemberStatus::paused, std::nullopt, false},
  };
  // Saved before the roles change, so each case has a stored macro to try to remove. Removing a
  // missing one would queue nothing and prove little.
  runTask(macros_->save(macro(QStringLiteral("kept"), 1)));
  int n = 0;
  for (const RightCase& c : cases) {
    signInAs(c.role);
    session_.status = c.status;
    // An exception must not carry over to the next case: the paused dentist follows one whose
    // right was withdrawn, and has to be refused for the pause alone.
    session_.capabilities.clear();
    if (c.personalChartWrite) session_.capabilities.insert(QStringLiteral("clinicalChartWrite"), *c.personalChartWrite);
    const QString id = QStringLiteral("m%1").arg(n++);
    // Counted per case because the allowed dentist adds entries; a refused save or remove must
    // leave this number as it was.
    const auto before = pushed().size();
    const std::exception_ptr saved = failureOf(macros_->save(macro(id, 2)));
    const std::exception_ptr removed = failureOf(macros_->remove(QStringLiteral("kept")));
    if (c.allowed) {
      EXPECT_FALSE(saved) << c.name;
      EXPECT_FALSE(removed) << c.name;
      EXPECT_TRUE(ids().contains(id)) << c.name;
      // The allowed case has just deleted "kept", so it is saved again for the later cases, which
      // expect to find it listed.
      runTask(macros_->save(macro(QStringLiteral("kept"), 1)));
      continue;
    }
    // Both attempts are checked, so a guard on saving alone would not pass.
    for (const std::exception_ptr& error : {saved, removed}) {
      ASSERT_TRUE(error) << c.name;
      EXPECT_THROW(std::rethrow_exception(error), ChartWriteRefused) << c.name;
    }
    EXPECT_FALSE(ids().contains(id)) << c.name;
    EXPECT_TRUE(ids().contains(QStringLiteral("kept"))) << c.name;
    EXPECT_EQ(pushed().size(), before) << c.name;
  }
}

}  // namespace
}  // namespace qiv::test
