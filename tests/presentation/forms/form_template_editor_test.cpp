// The template editor's state over the real template store: the changed flag
// told only when it flips, a missing title, a built-in's first save becoming
// the clinic's version, and a refused save keeping the edits.

#include "support/chart_store_fixture.h"

#include "data/forms/offline_form_template_repository.h"
#include "data/local/tables/form_templates_table.h"
#include "domain/access/access_refused.h"
#include "presentation/features/forms/form_template_editor.h"
#include "support/store_unit.h"

#include <QSignalSpy>

namespace qiv::test {
namespace {

// Exercises the template editor's state without any page: edits go in as a whole TemplateEdits
// value, the changed flag is watched through a signal spy, and save() runs to its outcome against
// a repository on a test store. The fixture prepares an unsaved built-in form, and rows() shows
// what really reached the store.
class TemplateEditor : public ChartStoreFixture {
 protected:
  void SetUp() override {
    ChartStoreFixture::SetUp();
    templates_ = std::make_unique<OfflineFormTemplateRepository>(*db_, *engine_, session_, *permissions_);
    opened_.id = FormTemplate::builtInId(QStringLiteral("medical_history"));
    opened_.code = QStringLiteral("medical_history");
    opened_.titleEn = QStringLiteral("Medical history");
    opened_.active = true;
  }
  void TearDown() override {
    // The store is closed before the repository that was built on it is destroyed.
    closeStore();
    templates_.reset();
    ChartStoreFixture::TearDown();
  }
  std::vector<FormTemplateRow> rows() {
    return onStore(*db_, [](Connection& c) { return c.selectRows<FormTemplatesTable>(); });
  }
  std::unique_ptr<OfflineFormTemplateRepository> templates_;
  FormTemplate opened_;
};

TEST_F(TemplateEditor, TypingTellsOnlyWhenTheChangedFlagFlips) {
  FormTemplateEditor editor(opened_, *templates_, [this] { return session_.clinicId; });
  QSignalSpy flips(&editor, &FormTemplateEditor::changedFlipped);
  TemplateEdits e = editor.edits();
  // A trailing space does not count as a change: "Medical history " is taken as equal to the
  // opened title, so neither round flips the flag.
  for (const QString& typed : {QStringLiteral("Medical history "), QStringLiteral("Medical history")}) {
    e.titleEn = typed;
    editor.edit(e);
  }
  EXPECT_EQ(flips.size(), 0);
  e.titleEn = QStringLiteral("Medical history 2");
  editor.edit(e);
  e.titleEn = QStringLiteral("Medical history 24");
  editor.edit(e);
  // The first real change flips the flag; typing on from "2" to "24" leaves it set and tells
  // nothing more.
  EXPECT_EQ(flips.size(), 1);
  EXPECT_TRUE(editor.changed());
}

TEST_F(TemplateEditor, SavingABuiltInCreatesTheClinicsVersionAndARefusalKeepsTheEdits) {
  FormTemplateEditor editor(opened_, *templates_, [this] { return session_.clinicId; });
  TemplateEdits blank = editor.edits();
  blank.titleEn = QStringLiteral("  ");
  editor.edit(blank);
  EXPECT_EQ(runTask(editor.save()), FormTemplateEditor::SaveOutcome::titleMissing);
  EXPECT_TRUE(rows().empty());

  // A dentist may not change the clinic's forms: the edits stay for a retry.
  TemplateEdits e = TemplateEdits::of(opened_);
  e.titleFa = QStringLiteral(u"سابقهٔ پزشکی");
  editor.edit(e);
  EXPECT_EQ(runTask(editor.save()), FormTemplateEditor::SaveOutcome::failed);
  // The saving flag is cleared after a failure too, so the editor can try again.
  EXPECT_FALSE(editor.saving());
  EXPECT_THROW(std::rethrow_exception(editor.lastError()), AccessRefused);
  EXPECT_EQ(editor.edits().titleFa, QStringLiteral(u"سابقهٔ پزشکی"));

  // Same editor, no new edit: only the role differs, so what gets stored is the text kept from the
  // refused save.
  signInAs(UserRole::owner);
  EXPECT_EQ(runTask(editor.save()), FormTemplateEditor::SaveOutcome::saved);
  const auto stored = rows();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].id, "clinic-1:builtin:medical_history");
  EXPECT_TRUE(stored[0].builtIn);
  EXPECT_TRUE(stored[0].active);
  EXPECT_EQ(stored[0].titleFa, QStringLiteral(u"سابقهٔ پزشکی"));
}

}  // namespace
}  // namespace qiv::test
