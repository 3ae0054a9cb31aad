// A user reaches FormFillPage from a patient's forms page (New form through
// the picker, or a draft resumed), which pushes it through the registered
// FormFillPages; tests/app/whole/form_fill_app_test.cpp drives it so.
// The form fill screen over the real submission store, driven by events:
// progress and required lines, each refusal's notice and where it scrolls,
// the template changed under the draft, the leave question, double presses,
// everything read-only while a save runs (an edit that still arrives keeps
// the page open), a form signed elsewhere, and the four looks.

#include "support/chart_store_fixture.h"
#include "support/shown_notice.h"
#include "support/ui_test_helpers.h"

#include "data/forms/offline_form_submission_repository.h"
#include "data/imaging/radiograph_storage.h"
#include "data/local/tables/form_submissions_table.h"
#include "presentation/features/forms/form_field_inputs.h"
#include "presentation/features/forms/form_fill_page.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/question_dialog.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/signature/signature_pad.h"

#include "core/utils/detached_task.h"
#include "support/store_unit.h"

#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

namespace qiv::test {
namespace {

// The fixture opens a FormFillPage over an OfflineFormSubmissionRepository on its own test
// database, with a fixed clock and either the real inputs or recording ones. Each test calls
// open() first, since the helpers work through the page it creates. It then clicks, types, draws
// or presses, waits with settleBar(), and compares three things: the page's texts and state, the
// arguments caught by the finished spy, and the row read back by stored(). open() writes no row
// itself, so an empty stored() shows that nothing was saved. TearDown() takes the page down before
// the store it points to.
FormFieldDef pageQuestion(const QString& key, FormFieldType type, bool required, const QString& label = {}) {
  FormFieldDef f;
  f.key = key;
  f.type = type;
  f.labelEn = label.isEmpty() ? key : label;
  f.labelFa = QStringLiteral(u"پرسش ") + key;
  f.required = required;
  return f;
}

// Records what the screen hands each input.
class RecordingInput : public FormFieldInput {
 public:
  // The widget draws nothing and has no children, so the fixed height gives it a size in the
  // form's layout.
  explicit RecordingInput(FormFieldChanged changed) : changed_(std::move(changed)) { setFixedHeight(30); }
  void setValue(const Json& value) override { values.push_back(value); }
  void setShowErrors(bool show) override { showErrors = show; }
  void setReadOnly(bool readOnly) override { readOnlyCalls.push_back(readOnly); }
  // Calls the page's callback directly without looking at the read-only state. That lets a test
  // deliver an edit while a save is running, which a disabled real input would not take.
  void answer(const Json& v) { changed_(v); }
  std::vector<Json> values;
  bool showErrors = false;
  // Calls are kept in order, so back() is the latest state the page asked for. It may only be read
  // once setReadOnly has been called at least once.
  std::vector<bool> readOnlyCalls;

 private:
  FormFieldChanged changed_;
};

class FormFillScreen : public ChartStoreFixture {
 protected:
  void SetUp() override {
    // The base class comes first because the repository built below needs its database, engine and
    // permissions.
    ChartStoreFixture::SetUp();
    applyLook(nullptr, false, false);
    store_ = std::make_unique<OfflineFormSubmissionRepository>(*db_, *engine_, session_, *permissions_);
    realInputs_ = makeFormFieldInputs({[] { return QStringLiteral("$"); }, [] { return DateTime::now(); }});
    // Keeps each input under its field key so a test can reach it later. The map never deletes
    // what it points to, and building another field with the same key replaces the earlier entry.
    recording_.build = [this](const FormFieldDef& f, const Json&, FormFieldChanged changed, bool, QWidget*) {
      auto* input = new RecordingInput(std::move(changed));
      recorded_.insert(f.key, input);
      return input;
    };
  }
  void TearDown() override {
    // The page goes first because it was given plain pointers to the store, the file storage and
    // the inputs. The store is closed and released only after nothing on screen can call it.
    page_.reset();
    // Signature pictures are real files that would outlive the database. Left behind, they would
    // break the test that expects this folder to hold no PNG.
    for (const QString& path : QDir(RadiographStorage::folder()).entryList({"*.png"}, QDir::Files))
      QFile::remove(RadiographStorage::folder() + u'/' + path);
    closeStore();
    store_.reset();
    ChartStoreFixture::TearDown();
  }
  FormTemplate tpl(QList<FormFieldDef> fields, bool requiresSignature = true) {
    FormTemplate t;
    t.id = QStringLiteral("builtin:medical");
    t.code = QStringLiteral("medical");
    t.titleEn = QStringLiteral("Medical history");
    t.titleFa = QStringLiteral(u"سابقهٔ پزشکی");
    t.requiresSignature = requiresSignature;
    t.fields = std::move(fields);
    return t;
  }
  // Six fields, of which four ask something: the section and the statement count towards neither
  // line. Three of the four are required, which gives "0 of 4 answered" and "3 required left" on a
  // fresh page.
  FormTemplate usual(bool requiresSignature = true) {
    return tpl({pageQuestion("about", FormFieldType::section, false, "About you"),
                pageQuestion("intro", FormFieldType::statement, false, "Please answer honestly."),
                pageQuestion("smoker", FormFieldType::yesNo, true, "Do you smoke?"),
                pageQuestion("allergies", FormFieldType::shortText, true, "Allergies"),
                pageQuestion("meds", FormFieldType::shortText, true, "Medicines"),
                pageQuestion("extra", FormFieldType::longText, false, "Anything else")},
               requiresSignature);
  }
  // Replaces any page opened before, so a reference from an earlier call must not be used again.
  // Without a third argument the current template equals the draft's, and completing meets no
  // template change.
  FormFillPage& open(const FormTemplate& t, bool recording = false, std::optional<FormTemplate> current = {}) {
    current_ = current ? *current : t;
    FormFillRequest request;
    // The id "s1" is the one stored() looks for, so the two must change together.
    request.submission = FormSubmission::fromTemplate(t, QStringLiteral("s1"), QStringLiteral("patient-1"),
                                                      Json::object(), DateTime::local(2024, 5, 1, 9, 0));
    // Reads the member when the page asks, not when the request is built, and hands out a copy.
    request.currentTemplate = [this] { return std::optional<FormTemplate>(current_); };
    FormFillPageDeps deps;
    deps.fill = {store_.get(), &files_, nullptr, [] { return DateTime::local(2024, 5, 2, 10, 0); }};
    deps.inputs = recording ? &recording_ : &realInputs_;
    page_ = std::make_unique<FormFillPage>(std::move(request), std::move(deps));
    page_->resize(900, 700);
    page_->show();
    settleEvents();
    // Made after the page has settled, so it counts only what the test causes. Each open() starts
    // again from zero signals.
    finished_ = std::make_unique<QSignalSpy>(page_.get(), &FormFillPage::finished);
    return *page_;
  }
  // A missing widget fails the test here, but the assertion returns only from this helper and the
  // caller carries on. GoogleTest's ASSERT macros need a void function, which is why the helpers
  // that use them return nothing.
  void click(QWidget* w) {
    ASSERT_NE(w, nullptr);
    page_->scroller()->ensureWidgetVisible(w);
    QTest::mouseClick(w, Qt::LeftButton);
  }
  template <class T>
  T* named(const QString& name) {
    return page_->findChild<T*>(name);
  }
  // Draws one stroke as press, move and release, from (20, 40) to (120, 90) in the pad's own
  // coordinates.
  void draw() {
    SignaturePad* pad = page_->pad();
    page_->scroller()->ensureWidgetVisible(pad);
    QTest::mousePress(pad, Qt::LeftButton, {}, QPoint(20, 40));
    // Built by hand so that the left button is reported as held. Qt describes a drag this way: the
    // move itself names no button, while the held buttons are listed separately.
    QMouseEvent move(QEvent::MouseMove, QPointF(120, 90), pad->mapToGlobal(QPointF(120, 90)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pad, &move);
    QTest::mouseRelease(pad, Qt::LeftButton, {}, QPoint(120, 90));
  }
  // Sends real key presses, so the text passes through the line edit's own handling and is added
  // to what the box already holds. The answer boxes are named "text_" plus the field key.
  void type(const QString& boxName, const QString& text) {
    auto* box = named<AppTextField>(boxName);
    ASSERT_NE(box, nullptr) << boxName.toStdString();
    page_->scroller()->ensureWidgetVisible(box);
    box->lineEdit()->setFocus();
    QTest::keyClicks(box->lineEdit(), text);
  }
  // Waits for the running action to end, then lets queued events run, so notices and signals are
  // in place before a test reads them. A press that is refused at once passes straight through.
  void settleBar() {
    ASSERT_TRUE(waitUntil([this] { return !page_->busy(); }));
    settleEvents();
  }
  // Reads the table directly and not through the repository under test. The result is empty while
  // no row with this id exists.
  std::optional<FormSubmissionRow> stored() {
    return onStore(*db_,
                   [](Connection& c) { return c.selectOne<FormSubmissionsTable>(QStringLiteral("WHERE id = 's1'")); });
  }

  std::unique_ptr<OfflineFormSubmissionRepository> store_;
  RadiographStorage files_;
  FormFieldInputs realInputs_;
  FormFieldInputs recording_;
  QHash<QString, RecordingInput*> recorded_;
  // A member because the page's callback reads it long after open() has returned.
  FormTemplate current_;
  std::unique_ptr<FormFillPage> page_;
  std::unique_ptr<QSignalSpy> finished_;
};

TEST_F(FormFillScreen, ProgressAndRequiredLinesFollowTheAnswers) {
  struct Case {
    const char* name;
    FormTemplate form;
    bool progress;
    QString progressLine;
    QString requiredLine;
  };
  // In "onlyText" both fields are marked required, yet neither can be answered: the flag is
  // ignored, the progress is hidden and the required line is empty. With questions but none
  // required, the line is also empty, not "All required questions answered".
  const Case cases[] = {
      {"usual", usual(), true, "0 of 4 answered", "3 required left"},
      {"onlyText",
       tpl({pageQuestion("a", FormFieldType::section, true), pageQuestion("b", FormFieldType::statement, true)}), false,
       "", ""},
      {"noneRequired", tpl({pageQuestion("a", FormFieldType::shortText, false)}), true, "0 of 1 answered", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FormFillPage& page = open(c.form);
    EXPECT_EQ(page.showsProgress(), c.progress);
    if (c.progress) EXPECT_EQ(page.progressText(), c.progressLine);
    EXPECT_EQ(page.requiredText(), c.requiredLine);
  }
  // A fresh page, so the counts below start from 0 of 4 and 3 required.
  FormFillPage& page = open(usual());
  // "No" is an answer like any other: one of four is answered and 3 - 1 = 2 required remain.
  click(named<QWidget>("no_smoker"));
  EXPECT_EQ(page.progressText(), "1 of 4 answered");
  EXPECT_EQ(page.requiredText(), "2 required left");
  type("text_allergies", "None");
  type("text_meds", "Aspirin");
  // The two typed answers bring the required count to zero. The optional "extra" is still blank
  // and does not hold the line back.
  EXPECT_EQ(page.requiredText(), "All required questions answered");
  EXPECT_EQ(page.cubit().state().submission.answers["meds"], "Aspirin");
}

// The window names the form being filled, in the page's language, not the
// app alone.
TEST_F(FormFillScreen, TheWindowNamesTheFormInThePagesLanguage) {
  FormFillPage& page = open(usual());
  // Goes to Persian and back again, so a title that is set only once or changes in one direction
  // fails.
  for (const bool fa : {false, true, false}) {
    page.setLocale(fa ? QLocale(QLocale::Persian, QLocale::Iran) : QLocale(QLocale::English));
    settleEvents();
    EXPECT_EQ(page.windowTitle(), fa ? QStringLiteral(u"سابقهٔ پزشکی") : QStringLiteral("Medical history"));
  }
}

// Each step mends just the fault named by the last refusal and presses again, which pins the
// order: required answers, then the signature, then the signer. Notices are cleared in between so
// that an old one cannot satisfy the next check.
TEST_F(FormFillScreen, EachRefusalSaysWhatIsMissingAndScrollsToIt) {
  FormFillPage& page = open(usual());
  click(page.completeButton());
  settleBar();
  // "Next" names the first unanswered required question in the order of the form, and the page
  // scrolls to that same input.
  EXPECT_EQ(noticeText(&page), "Answer the required questions first. 3 left. Next: Do you smoke?");
  EXPECT_EQ(page.lastScrollTarget(), page.inputOf("smoker"));
  EXPECT_FALSE(stored()) << "nothing written";
  clearNotices(&page);

  click(named<QWidget>("yes_smoker"));
  type("text_allergies", "None");
  type("text_meds", "Aspirin");
  click(page.completeButton());
  settleBar();
  EXPECT_EQ(noticeText(&page), "Please sign before saving.");
  EXPECT_EQ(page.lastScrollTarget(), page.pad());
  clearNotices(&page);

  draw();
  click(page.completeButton());
  settleBar();
  EXPECT_EQ(noticeText(&page), "Say who is signing: enter their name and choose how they relate to the patient.");
  EXPECT_EQ(page.lastScrollTarget(), page.signerHeading());
  // Name and relation are both marked in one press, not one after the other.
  EXPECT_EQ(page.signerError(), "Required");
  EXPECT_EQ(page.relationError(), "Required");
  clearNotices(&page);

  type("formFill:signer", "Sara Karimi");
  click(page.relationChip(FormSignerRelation::self));
  // Both errors go as the fields are filled, before the button is pressed again.
  EXPECT_EQ(page.signerError(), "");
  EXPECT_EQ(page.relationError(), "");
  click(page.completeButton());
  settleBar();
  ASSERT_EQ(finished_->size(), 1);
  // The signal's argument is true when something was saved and false when the page closes without
  // saving.
  EXPECT_EQ(finished_->at(0).at(0).toBool(), true);
  EXPECT_EQ(noticeText(&page), "Form signed");
  const auto row = stored();
  ASSERT_TRUE(row);
  EXPECT_EQ(row->status, "completed");
  EXPECT_EQ(row->signerName, "Sara Karimi");
  EXPECT_EQ(row->signedLocale, "en");
  ASSERT_TRUE(row->signaturePath);
  EXPECT_TRUE(QFile::exists(*row->signaturePath));
}

TEST_F(FormFillScreen, WithoutASignatureRuleTheSignerBlockShowsNoStarNorErrors) {
  FormFillPage& page = open(tpl({pageQuestion("a", FormFieldType::shortText, true, "Name")}, false));
  click(page.completeButton());
  settleBar();
  EXPECT_EQ(page.signerError(), "");
  EXPECT_EQ(page.relationError(), "");
  EXPECT_FALSE(shownTexts(&page).contains("Signing as *"));
  EXPECT_TRUE(shownTexts(&page).contains("Signing as"));
  // One answer is enough here: the form completes with an empty pad and no signer.
  type("text_a", "Sara");
  click(page.completeButton());
  settleBar();
  ASSERT_EQ(finished_->size(), 1);
  EXPECT_EQ(stored()->status, "completed");
}

// The draft has six fields and the current template seven. Three required questions are still
// unanswered, yet the notice speaks of the change, so the template is compared before the answers
// are checked. The added question is optional, and still it stops the completion.
TEST_F(FormFillScreen, AQuestionAddedToTheTemplateStopsTheCompletion) {
  FormTemplate changed = usual(false);
  changed.fields.append(pageQuestion("new", FormFieldType::yesNo, false, "New question"));
  FormFillPage& page = open(usual(false), false, changed);
  EXPECT_FALSE(page.showsChangedNotice());
  draw();
  // Starts from the bottom, so going to the top marker is a real move.
  page.scroller()->verticalScrollBar()->setValue(page.scroller()->verticalScrollBar()->maximum());
  click(page.completeButton());
  settleBar();
  EXPECT_TRUE(page.showsChangedNotice());
  EXPECT_TRUE(page.signature()->isEmpty()) << "the pad is cleared";
  EXPECT_TRUE(noticeText(&page).startsWith("This form was changed after the draft was started"));
  EXPECT_EQ(page.lastScrollTarget(), page.topMarker());
  EXPECT_FALSE(stored());
  EXPECT_EQ(finished_->size(), 0);
  // The draft has taken over the new field list, 6 + 1 = 7, so the next press is judged against
  // the current questions.
  EXPECT_EQ(page.cubit().state().submission.fields.size(), changed.fields.size());
}

TEST_F(FormFillScreen, LeavingWithChangesAsksAndDiscardLeavesWithFalse) {
  FormFillPage& page = open(usual());
  EXPECT_TRUE(runTask(page.confirmLeaving())) << "nothing changed: leaves at once";
  draw();
  EXPECT_TRUE(page.cubit().state().dirty) << "a drawn signature is a change";
  page.signature()->clear();
  EXPECT_TRUE(page.cubit().state().dirty) << "clearing the pad does not undo it";

  // Both answers give false, for different reasons: keeping on editing stays on the page, while
  // discarding makes the page report finished itself. Keeping comes first because discarding ends
  // the page's work.
  for (const char* answer : {"formFill:keepEditing", "formFill:discard"}) {
    // Empty until the coroutine ends, which tells "still asking" apart from an answer of false.
    std::optional<bool> leaves;
    auto ask = [&]() -> QCoro::Task<> { leaves = co_await page.confirmLeaving(); };
    // Started detached because the coroutine waits for the dialog, and the test has to go on to
    // press its button.
    startDetached(ask(), QStringLiteral("test"), QStringLiteral("leave"));
    ASSERT_TRUE(waitUntil([] { return openQuestion() != nullptr; }));
    QDialog* dialog = openQuestion();
    EXPECT_TRUE(shownTexts(dialog).join('|').contains("Discard your changes to this form?"));
    auto* button = dialog->findChild<QAbstractButton*>(QString::fromLatin1(answer));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return leaves.has_value(); }));
    EXPECT_FALSE(*leaves) << answer;
  }
  // One signal over both rounds, so keeping on editing sent none.
  ASSERT_TRUE(waitUntil([&] { return finished_->size() == 1; }));
  EXPECT_EQ(finished_->at(0).at(0).toBool(), false);
  EXPECT_FALSE(stored()) << "no automatic save";
}

TEST_F(FormFillScreen, ASecondPressWhileAnActionRunsDoesNothing) {
  FormFillPage& page = open(tpl({pageQuestion("a", FormFieldType::shortText, false)}, false));
  // The press methods are called directly because a disabled button would swallow a mouse click
  // and the page's own guard would go untested.
  page.pressSaveDraft();
  EXPECT_TRUE(page.busy());
  EXPECT_FALSE(page.saveDraftButton()->isEnabled());
  EXPECT_TRUE(page.completeButton()->busy()) << "the complete button shows its ring";
  page.pressComplete();
  page.pressSaveDraft();
  settleBar();
  // Three presses, one result: a second save or the completion would have added a signal, and a
  // completion would have left "completed" in the row.
  ASSERT_EQ(finished_->size(), 1);
  EXPECT_EQ(finished_->at(0).at(0).toBool(), true);
  EXPECT_EQ(stored()->status, "draft") << "the completion pressed meanwhile never ran";
}

TEST_F(FormFillScreen, EverythingIsReadOnlyWhileASaveRunsAndALateEditKeepsThePage) {
  FormFillPage& page = open(usual(), true);
  RecordingInput* smoker = recorded_.value("smoker");
  ASSERT_NE(smoker, nullptr);
  draw();
  page.pressSaveDraft();
  ASSERT_TRUE(page.cubit().state().saving);
  EXPECT_EQ(smoker->readOnlyCalls.back(), true);
  EXPECT_FALSE(page.signerField()->lineEdit()->isEnabled());
  EXPECT_FALSE(page.pad()->isEnabled());
  EXPECT_FALSE(page.relationChip(FormSignerRelation::parent)->isEnabled());
  // Arrives after the save has begun, so the draft being written does not contain it. The page
  // therefore still has a change to keep and must not close.
  smoker->answer(Json(true));  // an edit that still arrives
  settleBar();
  // The lock is lifted once the save ends, so the user can go on and save the late edit.
  EXPECT_EQ(smoker->readOnlyCalls.back(), false);
  EXPECT_EQ(finished_->size(), 0) << "the late edit is unsaved: the page stays";
  EXPECT_TRUE(page.cubit().state().dirty);
  EXPECT_EQ(noticeText(&page), "Draft saved. The signature was not kept: it is taken when the form is completed.");
  EXPECT_EQ(stored()->status, "draft");
  EXPECT_FALSE(stored()->signaturePath) << "a draft keeps no signature";
}

TEST_F(FormFillScreen, AFormSignedElsewhereLeavesWithFalseAndWritesNothing) {
  FormFillPage& page = open(tpl({pageQuestion("a", FormFieldType::shortText, false)}, false));
  // A copy with the same id as the page's draft, stored as completed behind the page's back. The
  // note marks it, so the last checks can tell which version survived.
  FormSubmission elsewhere = page.cubit().state().submission;
  elsewhere.status = QStringLiteral("completed");
  elsewhere.notes = QStringLiteral("signed on the tablet");
  runTask(store_->saveSubmission(elsewhere, std::nullopt));
  type("text_a", "typed here");
  click(page.completeButton());
  settleBar();
  EXPECT_EQ(noticeText(&page), "This form was already signed on another device, so your changes were not saved.");
  ASSERT_EQ(finished_->size(), 1);
  EXPECT_EQ(finished_->at(0).at(0).toBool(), false);
  EXPECT_EQ(stored()->notes, "signed on the tablet");
  EXPECT_TRUE(QDir(RadiographStorage::folder()).entryList({"*.png"}, QDir::Files).isEmpty());
}

TEST_F(FormFillScreen, EveryLook) {
  FormFillPage& page = open(usual());
  click(named<QWidget>("yes_smoker"));
  // Much taller than the 700 used by open(), to give the signature block room in the picture as
  // well.
  page.resize(900, 1500);
  shootAndCheckEveryLook(
      QStringLiteral("forms"), QStringLiteral("form_fill"), &page,
      [&](bool fa, bool dark) { applyLook(&page, fa, dark); },
      [](bool fa) {
        return fa ? QStringList{QStringLiteral(u"سابقهٔ پزشکی"), QStringLiteral(u"اینجا امضا کنید"),
                                QStringLiteral(u"تکمیل و امضا"), QStringLiteral(u"خودِ بیمار"), QStringLiteral(u"بله")}
                  : QStringList{"Medical history", "Sign here", "Complete & sign", "The patient", "1 of 4 answered",
                                "2 required left", "Yes"};
      });
}

}  // namespace
}  // namespace qiv::test
