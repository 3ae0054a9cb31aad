// A user reaches FormTemplateEditorPage from the clinic's form templates page
// (a template's row, Duplicate or New form) through the registered
// FormTemplateEditorPages (the form templates app test drives it), and
// FormTemplatePreviewPage from the editor's Preview, which the editor pushes
// itself (tested here).
// The template editor page over the real template store, driven as a person
// does: questions added and changed in the question sheet (choices through
// their dialog), moved, removed and brought back with Undo, a library form's
// first save becoming the clinic's row, leaving with changes asking first;
// the preview in either language; every look of the editor and the sheet.

#include "support/chart_store_fixture.h"
#include "support/shown_notice.h"
#include "support/ui_test_helpers.h"

#include "core/errors/app_error_kind.h"
#include "core/utils/detached_task.h"
#include "data/forms/offline_form_template_repository.h"
#include "data/local/tables/form_templates_table.h"
#include "domain/forms/form_library.h"
#include "presentation/features/forms/form_field_editor_sheet.h"
#include "presentation/features/forms/form_field_inputs.h"
#include "presentation/features/forms/form_template_editor.h"
#include "presentation/features/forms/form_template_editor_page.h"
#include "presentation/features/forms/form_template_preview_page.h"
#include "support/store_unit.h"
#include "uikit/components/icon_button.h"
#include "uikit/components/list_row.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/question_dialog.h"
#include "uikit/feedback/fresh_values.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <algorithm>

namespace qiv::test {
namespace {

// Drives the real template editor page, its question sheet and the preview through clicks and
// typed text, over a repository on a test store. The fixture builds the repository, the field
// inputs and a host widget; open() wires them into a new page, and the tests then check the page's
// question order, the editor's state or the stored rows. Sheets and dialogs come up later than the
// click that asks for them, so they are waited for before they are touched, and waited out before
// the next one. Saves are coroutines, run to their end before anything is checked.
FormFieldDef editorQuestion(const char* key) {
  FormFieldDef f;
  f.key = QString::fromLatin1(key);
  f.labelEn = QStringLiteral("Q ") + f.key;
  return f;
}

// The page is a child of host_, so host_ owns it and page_ only watches it: deleting either the
// page or the host leaves page_ null rather than dangling.
class EditorPage : public ChartStoreFixture {
 protected:
  void SetUp() override {
    // The base goes first, since the next line dereferences the store, engine and permissions.
    ChartStoreFixture::SetUp();
    templates_ = std::make_unique<OfflineFormTemplateRepository>(*db_, *engine_, session_, *permissions_);
    // The date callback returns a fixed day, so inputs that ask for it do not vary with the day of
    // the run.
    inputs_ = makeFormFieldInputs({[] { return QString(); }, [] { return DateTime::local(2025, 3, 1); }});
    host_ = std::make_unique<QWidget>();
    // Constructed with a parent, the layout installs itself on the host and belongs to it; pages
    // are added later through host_->layout().
    new QVBoxLayout(host_.get());
    host_->resize(900, 820);
    applyLook(host_.get(), false, false);
    host_->show();
  }
  // The order matters: dialogs are dismissed while everything they may call still exists, then the
  // host takes the page with it, and only then does the repository go, because the page's deps
  // hold a raw pointer to it.
  void TearDown() override {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
    // Lets whatever the rejections queued run before the page is destroyed.
    QApplication::processEvents();
    host_.reset();
    closeStore();
    templates_.reset();
    ChartStoreFixture::TearDown();
  }
  // Replaces the page shown before, so a pointer from an earlier call is no longer valid after
  // this one. The new page is shown and its pending events are handled before it is returned.
  FormTemplateEditorPage* open(const FormTemplate& tpl) {
    // Deleting a null page does nothing, so the first call needs no check; a deleted page also
    // leaves the layout by itself.
    delete page_;
    FormTemplateEditorDeps deps;
    deps.templates = templates_.get();
    // Read from the session at each call, not copied when the page is built.
    deps.clinicId = [this] { return session_.clinicId; };
    deps.now = [] { return DateTime::local(2025, 3, 1, 10, 0); };
    deps.inputs = &inputs_;
    page_ = new FormTemplateEditorPage(tpl, std::move(deps), host_.get());
    host_->layout()->addWidget(page_);
    page_->show();
    settleEvents();
    return page_;
  }
  // Keys a to e with the labels "Q a" to "Q e", and an English title only. Nothing is stored until
  // a test saves it.
  static FormTemplate fiveQuestions() {
    FormTemplate t;
    t.id = QStringLiteral("own-1");
    t.code = QStringLiteral("custom_1");
    t.titleEn = QStringLiteral("Check-in");
    for (const char* k : {"a", "b", "c", "d", "e"}) t.fields << editorQuestion(k);
    return t;
  }
  QStringList keys() const {
    QStringList out;
    for (const auto& f : page_->fields()) out << f.key;
    return out;
  }
  // Waits until the sheet is both current and visible. On a timeout the result can be null, so
  // callers assert it before use.
  FormFieldEditorSheet* sheet() {
    FormFieldEditorSheet* s = nullptr;
    waitUntil([&] { return (s = FormFieldEditorSheet::current()) && s->isVisible(); });
    return s;
  }
  // Adds a question through the sheet as a person does.
  void addQuestion(const QString& text) {
    QTest::mouseClick(page_->addQuestionButton(), Qt::LeftButton);
    FormFieldEditorSheet* s = sheet();
    // ASSERT macros return from the function they stand in, which is why this helper returns void.
    ASSERT_TRUE(s);
    s->labelEn()->setPlainText(text);
    QTest::mouseClick(s->doneButton(), Qt::LeftButton);
    // Waits for the old sheet to go; otherwise the next sheet() call could find it again.
    ASSERT_TRUE(waitUntil([] { return !FormFieldEditorSheet::current(); }));
  }

  std::unique_ptr<OfflineFormTemplateRepository> templates_;
  FormFieldInputs inputs_;
  std::unique_ptr<QWidget> host_;
  QPointer<FormTemplateEditorPage> page_;
};

// The editor held open while another desk renames the template (pulled
// here): the member's own title is refused, the other desk's shown under the
// field with the member's typing kept, and a save again is made over the
// title she has now seen. A template another desk removed meanwhile is never
// brought back: the save is refused and told, the page kept open.
TEST_F(EditorPage, ASaveOverAnotherDesksRenameOrRemovalIsRefusedAndToldAndTheNextSaveIsOverWhatWasShown) {
  signInAs(UserRole::owner);
  for (const bool removed : {false, true}) {
    SCOPED_TRACE(removed ? "removed on another desk" : "renamed on another desk");
    FormTemplate stored = fiveQuestions();
    // Each round has its own id, so the second does not meet the row the first one left behind.
    stored.id = removed ? QStringLiteral("own-gone") : QStringLiteral("own-renamed");
    runTask(templates_->saveTemplate(stored));
    // The page opens what the store gives back rather than the local copy, so it starts from the
    // values as they were saved.
    const auto live = onStore(*db_, [](Connection& c) { return OfflineFormTemplateRepository::liveTemplates(c); });
    const auto shown = std::find_if(live.begin(), live.end(), [&](const FormTemplate& t) { return t.id == stored.id; });
    ASSERT_NE(shown, live.end());
    open(*shown);
    // Another desk's change, pulled while the page stands open.
    Json pulled = OfflineFormTemplateRepository::payloadOf(*onStore(*db_, [id = stored.id](Connection& c) {
      return c.selectOne<FormTemplatesTable>(QStringLiteral("WHERE id = ?"), {id});
    }));
    pulled["title_en"] = "Check-in (adults)";
    pulled["deleted"] = removed;
    // Far later than any time the save above can have written, so the pulled change counts as the
    // newer one.
    pulled["updated_at"] = "2099-01-01T00:00:00.000Z";
    onStore(*db_, [pulled](Connection& c) { OfflineFormTemplateRepository::applyRemote(c, pulled); });

    page_->titleEn()->setText(QStringLiteral("Arrival questions"));
    runTask(page_->save());
    EXPECT_TRUE(page_->isVisible()) << "the page stays open";
    // The error is kept as an exception_ptr; rethrowing it is how its type is checked.
    EXPECT_THROW(std::rethrow_exception(page_->editor().lastError()), ChangedElsewhereRefused);
    EXPECT_EQ(page_->titleEn()->text(), QStringLiteral("Arrival questions")) << "the member's typing stays";
    // Reads the store afresh at each call, so it serves both before and after the second save.
    // Removal only sets the deleted flag, so the row is still found in the removed round.
    const auto row = [&] {
      return *onStore(*db_, [id = stored.id](Connection& c) {
        return c.selectOne<FormTemplatesTable>(QStringLiteral("WHERE id = ?"), {id});
      });
    };
    EXPECT_EQ(row().titleEn, QStringLiteral("Check-in (adults)"));
    EXPECT_EQ(row().deleted, removed) << "a removed template stays removed";
    if (removed) {
      runTask(page_->save());
      EXPECT_TRUE(row().deleted) << "saved again, still never brought back";
      continue;
    }
    // Only the title differs between the two desks, so exactly one mark is expected.
    const QList<FreshValueMark*> marks = page_->findChildren<FreshValueMark*>();
    ASSERT_EQ(marks.size(), 1);
    EXPECT_EQ(marks.front()->clash().column, QStringLiteral("title_en"));
    EXPECT_TRUE(marks.front()->text().contains(QStringLiteral("Check-in (adults)")))
        << marks.front()->text().toStdString();
    // What the editor counts as opened has moved on to the other desk's title while the typed text
    // stayed, and the save below goes through from there.
    EXPECT_EQ(page_->editor().opened().titleEn, QStringLiteral("Check-in (adults)"));
    // Saved again, over the title the member has now seen: her title stands.
    runTask(page_->save());
    EXPECT_EQ(row().titleEn, QStringLiteral("Arrival questions"));
  }
}

TEST_F(EditorPage, MovingRemovingAndUndoKeepEachQuestionsPlaceAndKey) {
  open(fiveQuestions());
  // The first question cannot go up nor the last one down. Calling move() directly at either end,
  // past the disabled buttons, must change nothing either.
  EXPECT_FALSE(page_->moveButton(0, -1)->isEnabled());
  EXPECT_FALSE(page_->moveButton(4, +1)->isEnabled());
  page_->move(0, -1);
  page_->move(4, +1);
  EXPECT_EQ(keys(), QStringList({"a", "b", "c", "d", "e"}));
  EXPECT_FALSE(page_->editor().changed());
  QTest::mouseClick(page_->moveButton(0, +1), Qt::LeftButton);
  EXPECT_EQ(keys(), QStringList({"b", "a", "c", "d", "e"}));
  EXPECT_TRUE(page_->editor().changed());
  // Puts a back in front of b, so index 2 is c again when the remove button is clicked.
  page_->move(1, -1);

  QTest::mouseClick(page_->removeButton(2), Qt::LeftButton);
  EXPECT_EQ(keys(), QStringList({"a", "b", "d", "e"}));
  ASSERT_EQ(noticeText(page_), "Question removed.");
  // The action is held apart from the notice, so it can be pressed twice.
  const auto undo = noticeAction(page_);
  ASSERT_TRUE(undo);
  EXPECT_EQ(undo->label, "Undo");
  undo->onPressed();
  EXPECT_EQ(keys(), QStringList({"a", "b", "c", "d", "e"}));
  undo->onPressed();  // already back: nothing
  EXPECT_EQ(keys(), QStringList({"a", "b", "c", "d", "e"}));
  // The flag follows a comparison with the opened form: after a move there and back and a removal
  // undone, nothing differs any more.
  EXPECT_FALSE(page_->editor().changed());
}

// Two questions may not share a key. The one that comes back keeps its own, and the one added
// meanwhile is renamed.
TEST_F(EditorPage, AQuestionAddedWhileAnotherWasGoneGivesWayOnUndo) {
  FormTemplate t = fiveQuestions();
  t.fields = {editorQuestion("pain"), editorQuestion("x")};
  // The same text as is typed below, so the added question derives the key "pain" too.
  t.fields[0].labelEn = QStringLiteral("Pain");
  open(t);
  page_->remove(0);
  const auto undo = noticeAction(page_);
  ASSERT_TRUE(undo);
  // The held action still works once its notice is gone.
  clearNotices(page_);
  addQuestion(QStringLiteral("Pain"));  // the key was free again
  EXPECT_EQ(keys(), QStringList({"x", "pain"}));
  undo->onPressed();
  // From x and the new pain, undo puts the old pain back at index 0 and the newcomer becomes
  // pain_2.
  EXPECT_EQ(keys(), QStringList({"pain", "x", "pain_2"}));
  // Removed again, it comes back once more with the same key.
  clearNotices(page_);
  page_->remove(0);
  EXPECT_EQ(keys(), QStringList({"x", "pain_2"}));
  // A new removal brings a new notice, so its action is fetched again rather than reusing the
  // first.
  const auto again = noticeAction(page_);
  ASSERT_TRUE(again);
  again->onPressed();
  EXPECT_EQ(keys(), QStringList({"pain", "x", "pain_2"}));
}

// Walks the sheet's checks one at a time, then the keys and values derived from the texts, and
// last an edit of an existing question.
TEST_F(EditorPage, TheSheetWritesAChoiceQuestionWithItsChoices) {
  open(fiveQuestions());
  QTest::mouseClick(page_->addQuestionButton(), Qt::LeftButton);
  FormFieldEditorSheet* s = sheet();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->type(), FormFieldType::shortText);
  // isVisibleTo asks about the button's own state relative to the sheet, whatever the sheet's
  // parents show.
  EXPECT_FALSE(s->addChoiceButton()->isVisibleTo(s));
  // Found by the type stored with the item, so the order of the list does not matter.
  s->typeBox()->setCurrentIndex(s->typeBox()->findData(int(FormFieldType::choice)));
  EXPECT_TRUE(s->addChoiceButton()->isVisibleTo(s));
  QTest::mouseClick(s->doneButton(), Qt::LeftButton);
  // Both the text and the choices are missing here; the text is asked for first.
  EXPECT_EQ(s->error()->text(), "Write the question text.");
  s->labelEn()->setPlainText(QStringLiteral("How often do you floss?"));
  QTest::mouseClick(s->doneButton(), Qt::LeftButton);
  EXPECT_EQ(s->error()->text(), "Add at least two choices.");
  // The repeated choice forces two values to clash. The empty one is refused once and then given a
  // Persian text only, which is enough to be accepted.
  for (const QString& choice : {QStringLiteral("Once a week!"), QStringLiteral("Once a week!"), QStringLiteral("")}) {
    QTest::mouseClick(s->addChoiceButton(), Qt::LeftButton);
    FormOptionDialog* d = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (d = s->optionDialog()) && d->isVisible(); }));
    if (choice.isEmpty()) {
      QTest::mouseClick(d->doneButton(), Qt::LeftButton);
      EXPECT_EQ(d->error()->text(), "Write the choice.");
      d->labelFa()->setText(QStringLiteral(u"هرگز"));
    } else {
      d->labelEn()->setText(choice);
    }
    QTest::mouseClick(d->doneButton(), Qt::LeftButton);
    // The closed dialog must be gone before the next round looks for a new one.
    ASSERT_TRUE(waitUntil([&] { return !s->optionDialog(); }));
  }
  EXPECT_EQ(s->choiceLabels(), QStringList({"Once a week!", "Once a week!", QStringLiteral(u"هرگز")}));
  s->required()->setChecked(true);
  QTest::mouseClick(s->doneButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([] { return !FormFieldEditorSheet::current(); }));
  ASSERT_EQ(page_->fields().size(), 6);
  const FormFieldDef added = page_->fields().back();
  // The key comes from the English text: lower case, underscores for spaces, and no question mark.
  EXPECT_EQ(added.key, "how_often_do_you_floss");
  EXPECT_TRUE(added.required);
  QStringList values;
  for (const auto& o : added.options) values << o.value;
  // The second "Once a week!" gets the suffix _2. The Persian-only choice has no English text to
  // derive from and becomes option_1, so the number is not its place in the list, which is third.
  EXPECT_EQ(values, QStringList({"once_a_week", "once_a_week_2", "option_1"}));
  // Index 5 is the added question, after a to e.
  EXPECT_EQ(page_->questionRow(5)->subtitle(), QStringLiteral("Choose one · Required"));

  // Editing keeps the question's key and place.
  page_->questionRow(0)->tapped();
  s = sheet();
  ASSERT_TRUE(s);
  s->labelEn()->setPlainText(QStringLiteral("Something else entirely"));
  QTest::mouseClick(s->doneButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([] { return !FormFieldEditorSheet::current(); }));
  // The new wording does not derive a new key: the question is still "a".
  EXPECT_EQ(page_->fields()[0].key, "a");
  EXPECT_EQ(page_->fields()[0].labelEn, "Something else entirely");
}

TEST_F(EditorPage, ALibraryFormsFirstSaveBecomesTheClinicsCopyAndLeavingAsksFirst) {
  signInAs(UserRole::manager);
  const FormTemplate library = FormLibrary::templates()[5];  // the photograph release
  open(library);
  EXPECT_TRUE(runTask(page_->confirmLeaving()));  // untouched: leaving asks nothing
  page_->titleEn()->setText(QStringLiteral("Our photo release"));
  page_->recommended()->setChecked(true);
  ASSERT_TRUE(page_->editor().changed());
  // A guarded pointer for the coroutine below, which goes null if the page is destroyed while the
  // question is open.
  QPointer<FormTemplateEditorPage> page = page_;
  // Empty until the question is answered, so has_value() tells an answer of false from no answer
  // yet.
  std::optional<bool> leave;
  // confirmLeaving() does not finish until someone answers, and this test has to click the answer
  // itself, so it runs detached. The page and the result go in as parameters because a coroutine's
  // frame copies its parameters, while a lambda's captures would die with the temporary lambda.
  startDetached([](QPointer<FormTemplateEditorPage> p,
                   std::optional<bool>* out) -> QCoro::Task<> { *out = co_await p->confirmLeaving(); }(page, &leave),
                QStringLiteral("test"), QStringLiteral("leave"));
  QDialog* d = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (d = openQuestion()) && d->isVisible(); }));
  EXPECT_EQ(d->objectName(), "form-template-discard");
  QTest::mouseClick(d->findChild<OrvaneButton*>(QStringLiteral("keep")), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return leave.has_value(); }));
  // Keeping the edits means not leaving, and the page stays usable for the save below.
  EXPECT_FALSE(*leave);

  runTask(page_->save());
  const auto rows = onStore(*db_, [](Connection& c) { return c.selectRows<FormTemplatesTable>(); });
  ASSERT_EQ(rows.size(), 1u);
  // The clinic's id in front of the library form's id, so the clinic's copy has a row id of its
  // own.
  EXPECT_EQ(rows[0].id, "clinic-1:builtin:photo_release");
  EXPECT_TRUE(rows[0].builtIn);
  EXPECT_TRUE(rows[0].recommended);
  EXPECT_EQ(rows[0].titleEn, "Our photo release");
  // The Persian title and the questions were not touched, so they are carried over from the
  // library form.
  EXPECT_EQ(rows[0].titleFa, library.titleFa);
  EXPECT_EQ(decodeFormFields(rows[0].fieldsJson), library.fields);
  EXPECT_TRUE(runTask(page_->confirmLeaving()));  // saved: nothing to ask
}

TEST_F(EditorPage, ATitlelessFormIsNotSaved) {
  signInAs(UserRole::manager);
  FormTemplate fresh;
  fresh.id = QStringLiteral("new-1");
  fresh.code = QStringLiteral("custom_9");
  open(fresh);
  // A form without questions shows a placeholder in their place.
  EXPECT_TRUE(page_->noQuestions()->isVisibleTo(page_));
  runTask(page_->save());
  EXPECT_EQ(noticeText(page_), "Give the form a title.");
  // The missing title stops the save before anything reaches the store.
  EXPECT_TRUE(onStore(*db_, [](Connection& c) { return c.selectRows<FormTemplatesTable>(); }).empty());
}

TEST_F(EditorPage, ThePreviewKeepsAnswersAcrossLanguagesAndShowsNoErrors) {
  FormTemplate t = fiveQuestions();
  t.fields = {editorQuestion("name")};
  t.fields[0].required = true;
  t.titleFa = QStringLiteral(u"پذیرش");
  t.requiresSignature = false;
  FormTemplatePreviewPage preview(t, inputs_);
  applyLook(&preview, false, false);
  preview.show();
  EXPECT_FALSE(preview.persian());
  EXPECT_EQ(preview.title()->text(), "Check-in");
  // The input is found by the question's key, then the line edit inside it.
  auto* box = preview.inputOf(QStringLiteral("name"))->findChild<QLineEdit*>();
  ASSERT_TRUE(box);
  QTest::keyClicks(box, QStringLiteral("Sara"));
  EXPECT_EQ(preview.answers()["name"], "Sara");
  preview.setPersian(true);
  settleEvents();
  EXPECT_EQ(preview.title()->text(), QStringLiteral(u"پذیرش"));
  EXPECT_EQ(preview.answers()["name"], "Sara");
  // Looked up again rather than through box, so the check holds whether or not the language switch
  // rebuilds the inputs.
  EXPECT_EQ(preview.inputOf(QStringLiteral("name"))->findChild<QLineEdit*>()->text(), "Sara");
  // The question is required, yet the Persian word for that must not appear in the preview.
  EXPECT_FALSE(shownTexts(&preview).contains(QStringLiteral(u"الزامی")));
  EXPECT_FALSE(preview.showsSignHere());

  t.fields.clear();
  t.requiresSignature = true;
  // Never shown: both answers below come from the template alone. A form with no questions can
  // still ask for a signature.
  FormTemplatePreviewPage empty(t, inputs_);
  EXPECT_TRUE(empty.showsNoQuestions());
  EXPECT_TRUE(empty.showsSignHere());
}

TEST_F(EditorPage, EveryLookOfTheEditorAndTheSheet) {
  FormTemplate t = fiveQuestions();
  t.fields[1].required = true;
  t.fields[1].labelFa = QStringLiteral(u"نام کامل");
  t.fields[1].labelEn = QStringLiteral("Full name");
  shootAndCheckEveryLook(
      QStringLiteral("forms"), QStringLiteral("form_template_editor"), host_.get(),
      [&](bool fa, bool dark) {
        // The look is set on the host before open() builds the page, so each page is created under
        // the look it is pictured in.
        applyLook(host_.get(), fa, dark);
        open(t);
      },
      [](bool fa) {
        return fa ? QStringList{QStringLiteral(u"پرسش‌ها"), QStringLiteral(u"افزودن پرسش"),
                                QStringLiteral(u"ذخیره"), QStringLiteral(u"پیش‌نمایش")}
                  : QStringList{QStringLiteral("Questions"), QStringLiteral("Add question"), QStringLiteral("Save"),
                                QStringLiteral("Preview")};
      });
  FormFieldDef choice = editorQuestion("often");
  choice.type = FormFieldType::choice;
  choice.options = {{"weekly", "Weekly", QStringLiteral(u"هر هفته")}, {"never", "Never", QStringLiteral(u"هرگز")}};
  // Hides the fixture's sheet() helper in this scope. The host owns the sheet, and the guarded
  // pointer lets each look delete the one before.
  QPointer<FormFieldEditorSheet> sheet;
  shootAndCheckEveryLook(
      QStringLiteral("forms"), QStringLiteral("form_field_editor_sheet"), host_.get(),
      [&](bool fa, bool dark) {
        applyLook(host_.get(), fa, dark);
        delete sheet;
        sheet = new FormFieldEditorSheet(choice, {}, host_.get());
        // Turns the sheet from a window into a plain child, so the layout can place it and it is
        // drawn in the host's picture.
        sheet->setWindowFlags(Qt::Widget);
        host_->layout()->addWidget(sheet);
        // The page left by the first set of pictures would share the host with the sheet. On later
        // looks the pointer is null and this does nothing.
        delete page_;
        // Changing the window flags hides a widget, so it has to be shown explicitly.
        sheet->show();
      },
      [](bool fa) {
        return fa ? QStringList{QStringLiteral(u"ویرایش پرسش"), QStringLiteral(u"افزودن گزینه"),
                                QStringLiteral(u"انجام شد")}
                  : QStringList{QStringLiteral("Edit question"), QStringLiteral("Add choice"), QStringLiteral("Done")};
      });
}

}  // namespace
}  // namespace qiv::test
