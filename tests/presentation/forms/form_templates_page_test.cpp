// The clinic's form templates page over the real template store: a fresh
// clinic's five groups, hiding a library form (its clinic row) and restoring
// its shipped wording, a refused write, new and duplicated forms handed to
// the editor; every look of the page.

#include "support/chart_store_fixture.h"
#include "support/shown_notice.h"
#include "support/ui_test_helpers.h"

#include "data/forms/offline_form_template_repository.h"
#include "data/local/tables/form_templates_table.h"
#include "domain/forms/form_filling.h"
#include "presentation/features/forms/form_templates_page.h"
#include "support/store_unit.h"
#include "uikit/components/list_row.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/question_dialog.h"

#include <QDialog>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace qiv::test {
namespace {

using Action = FormTemplatesPage::Action;

// Runs the clinic's form templates page against a repository on a test store, with the editor
// replaced by a list that records which forms would be opened. Tests act through row menus or the
// page's run() and create(), answer any question that comes up, and wait for the list to load
// again. They then compare the rows, chips and actions shown with what is stored. A library form
// is listed under its own id until the clinic has a row for it.
const QString kPhoto = QStringLiteral("builtin:photo_release");
// The same form once the clinic has its own row: the clinic's id in front of the library id. The
// tests tell the two states apart by which id has a row on the page.
const QString kPhotoRow = QStringLiteral("clinic-1:builtin:photo_release");

class TemplatesPage : public ChartStoreFixture {
 protected:
  void SetUp() override {
    ChartStoreFixture::SetUp();
    templates_ = std::make_unique<OfflineFormTemplateRepository>(*db_, *engine_, session_, *permissions_);
  }
  void TearDown() override {
    // A test that stopped halfway may leave its question open, and it must not be found by the
    // next one.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
    QApplication::processEvents();
    // The page goes before the repository, to which its deps hold a raw pointer.
    page_.reset();
    closeStore();
    templates_.reset();
    ChartStoreFixture::TearDown();
  }
  // Returns once the first load is over, so rows can be read straight away. Anything a test wants
  // listed from the start has to be stored before this call.
  void open() {
    FormTemplatesDeps deps;
    deps.templates = templates_.get();
    deps.clinicId = [this] { return session_.clinicId; };
    deps.now = [] { return DateTime::local(2025, 3, 1, 10, 0); };
    // Records the form instead of pushing an editor, so its exact content can be checked.
    deps.openEditor = [this](QWidget*, const FormTemplate& t) { edited_.append(t); };
    page_ = std::make_unique<FormTemplatesPage>(std::move(deps));
    applyLook(page_.get(), false, false);
    page_->resize(1000, 900);
    page_->show();
    ASSERT_TRUE(waitUntil([&] { return !page_->loading(); }));
  }
  // Reads the table directly, so a row marked deleted is still returned, while a form the clinic
  // never changed gives nothing.
  std::optional<FormTemplateRow> stored(const QString& id) {
    return onStore(
        *db_, [id](Connection& c) { return c.selectOne<FormTemplatesTable>(QStringLiteral("WHERE id = ?"), {id}); });
  }
  // Presses the confirming answer of the question now shown.
  void confirm(const QString& name) {
    QDialog* d = nullptr;
    // Waits for the question with this name, so a different one is never answered by mistake.
    ASSERT_TRUE(waitUntil([&] { return (d = openQuestion()) && d->isVisible() && d->objectName() == name; }));
    OrvaneButton* yes = d->findChild<OrvaneButton*>(QStringLiteral("confirm"));
    ASSERT_TRUE(yes);
    QTest::mouseClick(yes, Qt::LeftButton);
    // The click is only the answer; callers go on once the question has closed.
    ASSERT_TRUE(waitUntil([] { return !openQuestion(); }));
  }

  std::unique_ptr<OfflineFormTemplateRepository> templates_;
  std::unique_ptr<FormTemplatesPage> page_;
  QList<FormTemplate> edited_;
};

TEST_F(TemplatesPage, AFreshClinicFindsTheLibraryInFiveGroups) {
  open();
  EXPECT_EQ(page_->shownHeadings(), QStringList({"Admission", "Agreements & policies", "Authorizations & releases",
                                                 "Treatment consent", "Clinical"}));
  QList<int> sizes;
  for (const auto& [category, list] : groupByCategory(page_->shown())) sizes << int(list.size());
  // One number for each heading above, in the same order.
  EXPECT_EQ(sizes, QList<int>({2, 3, 4, 8, 2}));
  QStringList suggested;
  for (const FormTemplate& t : page_->shown()) {
    // Nothing is stored yet, so there is no original to restore, and a library form cannot be
    // deleted.
    EXPECT_FALSE(page_->actionsOf(t.id).contains(Action::reset)) << t.code.toStdString();
    EXPECT_FALSE(page_->actionsOf(t.id).contains(Action::remove)) << t.code.toStdString();
    ASSERT_TRUE(page_->rowOf(t.id));
    if (page_->chipsOf(t.id) == QStringList({"Suggested"})) suggested << t.code;
    else EXPECT_TRUE(page_->chipsOf(t.id).isEmpty());
  }
  EXPECT_EQ(suggested,
            QStringList({"patient_registration", "financial_agreement", "cancellation_policy", "privacy_notice"}));
  // Edit, duplicate and hide.
  EXPECT_EQ(page_->menuOf(kPhoto)->actions().size(), 3);

  shootAndCheckEveryLook(
      QStringLiteral("forms"), QStringLiteral("form_templates"), page_.get(),
      [this](bool fa, bool dark) { applyLook(page_.get(), fa, dark); },
      [](bool fa) {
        return fa ? QStringList{QStringLiteral(u"قالب‌های فرم"), QStringLiteral(u"پذیرش"),
                                QStringLiteral(u"قالب فرم جدید")}
                  : QStringList{QStringLiteral("Form templates"), QStringLiteral("Admission"),
                                QStringLiteral("New form template")};
      });
}

// Every row's menu can be reached wherever the row is scrolled to: the new
// template button sits below the list, never over a row. Before, it floated
// over the list and a row scrolled under it had its menu covered.
TEST_F(TemplatesPage, NoRowsMenuIsEverUnderTheNewTemplateButton) {
  open();
  // Lower than open() makes it, so the list is longer than its viewport.
  page_->resize(1000, 600);
  // Persian lays the page out from right to left, which moves the menus to the other side.
  for (bool fa : {false, true}) {
    applyLook(page_.get(), fa, false);
    settleEvents();
    QScrollArea* scroller = nullptr;
    // The page may hold other scroll areas; the one wanted has a form's row inside it.
    for (QScrollArea* area : page_->findChildren<QScrollArea*>())
      if (area->widget() && area->widget()->isAncestorOf(page_->rowOf(page_->shown().first().id))) scroller = area;
    ASSERT_TRUE(scroller);
    ASSERT_GT(scroller->verticalScrollBar()->maximum(), 0) << "the list must scroll for this test";
    for (const FormTemplate& t : page_->shown()) {
      SCOPED_TRACE(t.code.toStdString() + (fa ? " fa" : " en"));
      auto* more = page_->rowOf(t.id)->findChild<QWidget*>(QStringLiteral("form-template-menu"));
      ASSERT_TRUE(more);
      // Brought in at the list's bottom edge, as a scroll down leaves it.
      scroller->ensureWidgetVisible(more, 0, 20);
      settleEvents();
      // childAt takes page coordinates, so the menu's centre is mapped out of the scrolled row
      // first.
      const QPoint centre = more->mapTo(page_.get(), more->rect().center());
      // Returns the topmost visible child at that point, so anything lying over the menu would be
      // found in its place.
      QWidget* hit = page_->childAt(centre);
      EXPECT_EQ(hit, more) << "the menu is covered by " << (hit ? hit->objectName().toStdString() : "nothing");
    }
  }
}

TEST_F(TemplatesPage, HidingALibraryFormStoresTheClinicsRowAndRestoringBringsTheLibraryBack) {
  signInAs(UserRole::manager);
  open();
  QMenu* menu = page_->menuOf(kPhoto);
  ASSERT_TRUE(menu);
  // The text is checked before index 2 is triggered, so a reordered menu fails here and not
  // further down.
  ASSERT_EQ(menu->actions()[2]->text(), "Hide from the picker");
  menu->actions()[2]->trigger();
  // Hiding writes a clinic row, and the form is then listed under that row's id; the library id
  // disappears from the list.
  ASSERT_TRUE(waitUntil([&] { return page_->rowOf(kPhotoRow); }));
  EXPECT_FALSE(page_->rowOf(kPhoto));
  const auto row = stored(kPhotoRow);
  ASSERT_TRUE(row);
  EXPECT_TRUE(row->builtIn);
  EXPECT_FALSE(row->active);
  // The stored row counts as edited even though only its active flag was changed.
  EXPECT_EQ(page_->chipsOf(kPhotoRow), QStringList({"Hidden", "Edited"}));
  // The clinic row adds the restore action to the three a library form has.
  EXPECT_EQ(page_->actionsOf(kPhotoRow),
            QList<Action>({Action::edit, Action::duplicate, Action::toggleActive, Action::reset}));
  EXPECT_EQ(page_->menuOf(kPhotoRow)->actions()[2]->text(), "Show in the picker");
  EXPECT_EQ(page_->menuOf(kPhotoRow)->actions()[3]->text(), "Restore original");

  page_->run(kPhotoRow, Action::reset);
  confirm(QStringLiteral("form-template-restore"));
  ASSERT_TRUE(waitUntil([&] { return page_->rowOf(kPhoto); }));
  // Restoring marks the clinic's row deleted and does not erase it; with the row out of the way
  // the library form is listed again under its own id.
  EXPECT_TRUE(stored(kPhotoRow)->deleted);
  EXPECT_TRUE(page_->chipsOf(kPhoto).isEmpty());
  EXPECT_EQ(page_->actionsOf(kPhoto).size(), 3);
}

TEST_F(TemplatesPage, ARefusedWriteSaysSoAndTheListStays) {
  open();  // a dentist: the clinic's forms are not theirs to change
  page_->run(kPhoto, Action::toggleActive);
  // The refusal comes back after run() has returned, so the notice is waited for before the store
  // is checked.
  ASSERT_TRUE(waitUntil([&] { return !noticeText(page_.get()).isEmpty(); }));
  // No clinic row was written, so the form keeps its library id on the page.
  EXPECT_FALSE(stored(kPhotoRow));
  EXPECT_TRUE(page_->rowOf(kPhoto));
}

TEST_F(TemplatesPage, NewAndDuplicatedFormsGoToTheEditorUnstored) {
  open();
  page_->create();
  // run() goes the same way as the row's menu, without opening it.
  page_->run(QStringLiteral("builtin:patient_registration"), Action::duplicate);
  page_->run(QStringLiteral("builtin:consent_implant"), Action::edit);
  ASSERT_EQ(edited_.size(), 3);
  // The code is made from the deps' clock, which is fixed here, so the new form and the copy get
  // the same one and only their ids differ.
  const QString code =
      QStringLiteral("custom_") + QString::number(DateTime::local(2025, 3, 1, 10, 0).millisecondsSinceEpoch());
  const FormTemplate& fresh = edited_[0];
  EXPECT_EQ(fresh.code, code);
  EXPECT_EQ(fresh.category, FormCategory::custom);
  EXPECT_TRUE(fresh.fields.isEmpty());
  EXPECT_TRUE(fresh.requiresSignature);
  EXPECT_FALSE(fresh.builtIn);
  // The length of a UUID written without braces: 32 digits and 4 hyphens.
  EXPECT_EQ(fresh.id.size(), 36);
  const FormTemplate& copy = edited_[1];
  EXPECT_EQ(copy.code, code);
  EXPECT_NE(copy.id, fresh.id);
  EXPECT_EQ(copy.category, FormCategory::custom);
  EXPECT_FALSE(copy.builtIn);
  EXPECT_FALSE(copy.recommended);  // the registration is suggested; its copy is not
  EXPECT_EQ(copy.fields.size(), 23);
  // The first form listed is the patient registration that was duplicated.
  EXPECT_EQ(copy.titleEn, page_->shown()[0].titleEn);
  EXPECT_EQ(edited_[2].id, "builtin:consent_implant");  // a library form as listed
  // All three were only handed to the editor; a row comes into being when the editor saves.
  EXPECT_EQ(onStore(*db_, [](Connection& c) { return c.selectRows<FormTemplatesTable>(); }).size(), 0u);
}

TEST_F(TemplatesPage, TheClinicsOwnFormsFollowTheLibraryAndDeleteWithAQuestion) {
  signInAs(UserRole::manager);
  FormTemplate own;
  own.id = QStringLiteral("own-1");
  own.code = QStringLiteral("custom_1");
  // Only a Persian title, to show what the English page falls back to.
  own.titleFa = QStringLiteral(u"فرم ما");
  // Stored before open(), so the first load already lists it.
  runTask(templates_->saveTemplate(own));
  open();
  ASSERT_TRUE(page_->rowOf(QStringLiteral("own-1")));
  EXPECT_EQ(page_->shownHeadings().back(), "Your forms");
  EXPECT_EQ(page_->rowOf(QStringLiteral("own-1"))->title(), "custom_1");  // no English title: its code
  EXPECT_EQ(page_->chipsOf(QStringLiteral("own-1")), QStringList({"Your form"}));
  EXPECT_EQ(page_->actionsOf(QStringLiteral("own-1")).back(), Action::remove);
  page_->run(QStringLiteral("own-1"), Action::remove);
  confirm(QStringLiteral("form-template-delete"));
  ASSERT_TRUE(waitUntil([&] { return !page_->rowOf(QStringLiteral("own-1")); }));
  // The clinic's own group went with its only form, leaving the library's five.
  EXPECT_EQ(page_->shownHeadings().size(), 5);
  // Deleting sets a flag as well: the form leaves the page but its row stays in the table.
  EXPECT_TRUE(stored(QStringLiteral("own-1"))->deleted);
}

}  // namespace
}  // namespace qiv::test
