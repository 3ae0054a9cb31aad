// A user reaches FormViewPage by opening a signed form on this page or its
// event in the patient's timeline (the registered FormViewPages).
// A patient's forms over the real stores: loading until the filled forms
// arrive, the library's recommended forms suggested until signed, drafts and
// signed rows with their day and summary, delete rights by signed state and
// undo, a new draft prefilled from the patient; the read-only view (the PDF's
// language both ways, the signature's fallbacks, "—"); the looks.

#include "support/chart_store_fixture.h"
#include "support/patient_forms_rows.h"
#include "support/shown_notice.h"
#include "support/ui_test_helpers.h"

#include "data/forms/offline_form_submission_repository.h"
#include "data/forms/offline_form_template_repository.h"
#include "data/forms/offline_intake_form_repository.h"
#include "domain/forms/form_filling.h"
#include "domain/forms/form_library.h"
#include "presentation/features/forms/form_view_page.h"
#include "presentation/features/forms/patient_forms_page.h"
#include "presentation/features/forms/patient_forms_rows.h"
#include "presentation/shared/records/record_delete.h"
#include "uikit/components/orvane_button.h"

#include <QFile>
#include <QImage>

namespace qiv::test {
namespace {

// Builds a form of patient-1 from the library template with this code, with no answers yet. A code
// the library doesn't have falls back to the first template instead of failing, so a mistyped code
// shows up only later, as another kind of form.
FormSubmission patientForm(const QString& id, const QString& code, bool isSigned, const DateTime& created) {
  const FormTemplate* library = nullptr;
  for (const FormTemplate& t : FormLibrary::templates())
    if (t.code == code) library = &t;
  FormTemplate t = library ? *library : FormLibrary::templates().first();
  FormSubmission s = FormSubmission::fromTemplate(t, id, QStringLiteral("patient-1"), Json::object(), created);
  if (isSigned) {
    s.status = QStringLiteral("completed");
    // 26 hours put the signing on the next calendar day: a form made on 2 March at 9:00 is signed
    // on 3 March, so a row that shows the wrong one of the two days is caught.
    s.signedAt = created.add(std::chrono::hours(26));
    s.signerName = QStringLiteral("Sara Karimi");
    s.signerRelation = FormSignerRelation::self;
  }
  return s;
}

// Puts PatientFormsPage over repositories that work on the fixture's own database. A test saves
// its records, sets the rights or the member, then calls open() and waits for the rows, since the
// page fills in only as the stores answer.
class PatientFormsScreen : public ChartStoreFixture {
 protected:
  void SetUp() override {
    ChartStoreFixture::SetUp();
    applyLook(nullptr, false, false);
    submissions_ = std::make_unique<OfflineFormSubmissionRepository>(*db_, *engine_, session_, *permissions_);
    templates_ = std::make_unique<OfflineFormTemplateRepository>(*db_, *engine_, session_, *permissions_);
    intakes_ = std::make_unique<OfflineIntakeFormRepository>(*db_, *engine_, session_, *permissions_);
    // The check is set through a static call and the lambda holds this, so TearDown has to clear
    // it. It reads settingsRight_ at each call; capabilities other than these two are refused.
    RecordDelete::setPermissionCheck([this](const QString& capability, bool) {
      return capability == u"patientRecordsWrite" || (capability == u"clinicSettingsWrite" && settingsRight_);
    });
  }
  void TearDown() override {
    RecordDelete::setPermissionCheck({});
    // PatientFormsPage got raw pointers to the repositories, so it has to go before them. The
    // repositories were built over the base fixture's database and engine, so they go before its
    // TearDown.
    page_.reset();
    view_.reset();
    closeStore();
    intakes_.reset();
    templates_.reset();
    submissions_.reset();
    ChartStoreFixture::TearDown();
  }
  // The page borrows the three repositories; the fixture keeps owning them. The reference is good
  // until TearDown or the next open(), which replaces the page.
  PatientFormsPage& open() {
    PatientFormsDeps deps;
    deps.intakes = intakes_.get();
    deps.submissions = submissions_.get();
    deps.templates = templates_.get();
    deps.prefill.clinicName = [] { return QStringLiteral("Lotus Dental"); };
    page_ = std::make_unique<PatientFormsPage>(QStringLiteral("patient-1"), std::move(deps));
    page_->resize(900, 900);
    page_->show();
    return *page_;
  }
  // The filled forms and the templates are waited for together, as the suggested rows depend on
  // both. This promises nothing about a particular saved row: tests wait for that row's key on
  // their own.
  bool settled() {
    return waitUntil([this] { return !page_->loading() && !page_->cubit().state().templates.isEmpty(); });
  }

  std::unique_ptr<OfflineFormSubmissionRepository> submissions_;
  std::unique_ptr<OfflineFormTemplateRepository> templates_;
  std::unique_ptr<OfflineIntakeFormRepository> intakes_;
  std::unique_ptr<PatientFormsPage> page_;
  std::unique_ptr<FormViewPage> view_;
  bool settingsRight_ = true;
};

TEST_F(PatientFormsScreen, AFreshPatientSeesTheRecommendedFormsNotTheEmptyPanel) {
  PatientFormsPage& page = open();
  // No wait comes between open() and this check, so the page is still in its first state. After
  // settled() the same check would fail.
  EXPECT_TRUE(page.loading()) << "loading until the filled forms arrive";
  ASSERT_TRUE(settled());
  EXPECT_FALSE(page.showsEmpty());
  // A key is the row's group and its id: the template code for a suggested form, the submission id
  // for a draft or a signed one. These suggestions alone keep showsEmpty() false.
  EXPECT_EQ(page.shownRows(), QStringList({"suggested:patient_registration", "suggested:financial_agreement",
                                           "suggested:cancellation_policy", "suggested:privacy_notice"}))
      << page.shownRows().join(',').toStdString();
}

TEST_F(PatientFormsScreen, DraftsAndSignedRowsWithTheirDaySummaryAndRights) {
  FormSubmission draft = patientForm("d1", "patient_registration", false, DateTime::local(2024, 3, 1, 9));
  draft.answers = {{"full_name", "Sara Karimi"}};
  runTask(submissions_->saveSubmission(draft, std::nullopt));
  runTask(submissions_->saveSubmission(patientForm("s1", "financial_agreement", true, DateTime::local(2024, 3, 2, 9)),
                                       std::nullopt));
  FormSubmission noStamp = patientForm("s2", "privacy_notice", true, DateTime::local(2024, 3, 3, 9));
  // The status stays completed, so the form still counts as signed; only the day to show has to
  // come from elsewhere.
  noStamp.signedAt.reset();
  runTask(submissions_->saveSubmission(noStamp, std::nullopt));
  settingsRight_ = false;
  PatientFormsPage& page = open();
  ASSERT_TRUE(settled());
  ASSERT_TRUE(waitUntil([&] { return page.shownRows().contains("signed:s2"); }));
  // Registration has a draft: still suggested, with Continue draft; the signed ones are not.
  EXPECT_EQ(page.shownRows(), QStringList({"suggested:patient_registration", "suggested:cancellation_policy",
                                           "draft:d1", "signed:s2", "signed:s1"}));
  EXPECT_EQ(page.tileFor("suggested:patient_registration")->chip, "Continue draft");
  EXPECT_EQ(page.tileFor("suggested:cancellation_policy")->chip, "") << "the forward arrow";
  // As painted: the title, the status line, and the summary when there is one.
  const QStringList signedLines = page.shownTexts("signed:s1");
  ASSERT_EQ(signedLines.size(), 2) << signedLines.join('|').toStdString();
  EXPECT_TRUE(signedLines[1].startsWith("Signed")) << signedLines[1].toStdString();
  EXPECT_TRUE(signedLines[1].contains("Mar 3, 2024")) << "the signing day: " << signedLines[1].toStdString();
  EXPECT_TRUE(page.shownTexts("signed:s2").value(1).contains("Mar 3, 2024")) << "no signing stamp: the day it was made";
  const QStringList draftLines = page.shownTexts("draft:d1");
  ASSERT_EQ(draftLines.size(), 3) << draftLines.join('|').toStdString();
  EXPECT_TRUE(draftLines[2].contains("Sara Karimi")) << draftLines[2].toStdString();
  // An empty rect means the row offers no delete button. The draft needs patientRecordsWrite,
  // which the check grants; s1 needs clinicSettingsWrite, which it now refuses.
  EXPECT_FALSE(page.deleteRect("d1").isEmpty());
  EXPECT_TRUE(page.deleteRect("s1").isEmpty()) << "a signed form needs the clinic settings right";
}

// d1 of 1 March is listed above d0 of 1 February, so any growth of d1 must push d0 down. The
// summary arrives through the store while the page is open, so the page has to lay its rows out
// again, not just repaint them.
TEST_F(PatientFormsScreen, ADraftAnsweredOnAnotherScreenGrowsByItsSummaryLine) {
  FormSubmission draft = patientForm("d1", "patient_registration", false, DateTime::local(2024, 3, 1, 9));
  runTask(submissions_->saveSubmission(draft, std::nullopt));
  runTask(submissions_->saveSubmission(patientForm("d0", "photo_release", false, DateTime::local(2024, 2, 1, 9)),
                                       std::nullopt));
  PatientFormsPage& page = open();
  ASSERT_TRUE(settled());
  ASSERT_TRUE(waitUntil([&] { return page.shownRows().contains("draft:d0"); }));
  const QRect before = page.rowRect("draft:d1");
  const int nextTop = page.rowRect("draft:d0").top();
  EXPECT_EQ(page.shownTexts("draft:d1").size(), 2) << "no summary yet";
  draft.answers = {{"full_name", "Sara Karimi"}};
  runTask(submissions_->saveSubmission(draft, std::nullopt));
  ASSERT_TRUE(waitUntil([&] { return page.shownTexts("draft:d1").size() == 3; }));
  // The new text can be there before the rows have been moved, so pending events run before
  // anything is measured.
  settleEvents();
  const QRect after = page.rowRect("draft:d1");
  EXPECT_GT(after.height(), before.height()) << "the card takes its third line";
  EXPECT_EQ(page.rowRect("draft:d0").top() - nextTop, after.height() - before.height())
      << "the card under it moves down, not painted over";
}

// d1 is the older draft, made on 1 March against d2's 5 March, so it belongs under d2. An undo
// that put the row back at the top would break the order checked at the end.
TEST_F(PatientFormsScreen, DeleteAndUndoBringTheRowBackInItsPlace) {
  runTask(submissions_->saveSubmission(patientForm("d1", "patient_registration", false, DateTime::local(2024, 3, 1)),
                                       std::nullopt));
  runTask(submissions_->saveSubmission(patientForm("d2", "photo_release", false, DateTime::local(2024, 3, 5)),
                                       std::nullopt));
  PatientFormsPage& page = open();
  ASSERT_TRUE(settled());
  ASSERT_TRUE(waitUntil([&] { return page.shownRows().contains("draft:d1"); }));
  ASSERT_TRUE(tapFormsDelete(&page, "d1"));
  ASSERT_TRUE(waitUntil([] { return RecordDelete::openConfirmation() != nullptr; }));
  auto* confirm = RecordDelete::openConfirmation()->findChild<QAbstractButton*>(QStringLiteral("delete"));
  ASSERT_NE(confirm, nullptr);
  QTest::mouseClick(confirm, Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return !page.shownRows().contains("draft:d1"); }));
  // The row's removal and the notice with its action need not come together, so each has its own
  // wait. Pressing the action undoes the delete.
  ASSERT_TRUE(waitUntil([&] { return noticeAction(&page).has_value(); }));
  noticeAction(&page)->onPressed();
  ASSERT_TRUE(waitUntil([&] { return page.shownRows().contains("draft:d1"); }));
  const QStringList rows = page.shownRows();
  EXPECT_LT(rows.indexOf("draft:d2"), rows.indexOf("draft:d1")) << "newest created first";
}

TEST_F(PatientFormsScreen, ADeleteOutsideTheMembersDoctorsIsRefusedWithAViewOnlyNoticeAndTheRowStays) {
  runTask(submissions_->saveSubmission(patientForm("d1", "patient_registration", false, DateTime::local(2024, 3, 1)),
                                       std::nullopt));
  // An assistant of dr-1; the patient is seen by dr-2 only. The button shows (rights are asked
  // without the scope), and the store refuses inside its write.
  sql(
      QStringLiteral("INSERT INTO appointments (id, patient_id, start_time, end_time, operatory_id, provider_id, "
                     "clinic_id, created_at, updated_at) VALUES ('ap-1', 'patient-1', 0, 1800, 'op1', 'dr-2', "
                     "'clinic-1', 0, 0);"));
  // The member changes after the draft and the appointment are stored and before the page opens,
  // so the records are written with the fixture's own rights and the delete is tried with the
  // assistant's.
  signInAs(UserRole::assistant, {QStringLiteral("dr-1")});
  PatientFormsPage& page = open();
  ASSERT_TRUE(settled());
  ASSERT_TRUE(waitUntil([&] { return page.shownRows().contains("draft:d1"); }));
  ASSERT_TRUE(tapFormsDelete(&page, "d1"));
  ASSERT_TRUE(waitUntil([] { return RecordDelete::openConfirmation() != nullptr; }));
  auto* confirm = RecordDelete::openConfirmation()->findChild<QAbstractButton*>(QStringLiteral("delete"));
  ASSERT_NE(confirm, nullptr);
  QTest::mouseClick(confirm, Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return !noticeText(&page).isEmpty(); }));
  EXPECT_EQ(noticeText(&page), "View only: this patient isn't one of your providers' patients.");
  EXPECT_FALSE(noticeAction(&page).has_value()) << "nothing to undo";
  // The checks that follow expect nothing to happen, so pending events run first: a row removed
  // late would otherwise go unseen.
  settleEvents();
  EXPECT_TRUE(page.shownRows().contains("draft:d1"));
  bool stored = false;
  // The page could still show the row while the store had already lost it, so the store is asked
  // too.
  for (const FormSubmission& s : runTask(submissions_->getSubmissionsForPatient(QStringLiteral("patient-1"))))
    stored = stored || s.id == u"d1";
  EXPECT_TRUE(stored) << "not deleted in the store";
}

// The page only supplies the stored draft and the current template; refreshDraft is called
// directly. A new title leaves the questions as they were, so fieldsChanged stays false; one added
// question makes it true.
TEST_F(PatientFormsScreen, ATemplateChangedInItsQuestionsOnlyMarksTheDraft) {
  runTask(submissions_->saveSubmission(patientForm("d1", "photo_release", false, DateTime::local(2024, 3, 1)),
                                       std::nullopt));
  PatientFormsPage& page = open();
  ASSERT_TRUE(settled());
  ASSERT_TRUE(waitUntil([&] { return page.cubit().state().draftFor("photo_release").has_value(); }));
  const FormSubmission draft = *page.cubit().state().draftFor("photo_release");
  FormTemplate renamed = *page.cubit().state().templateFor("photo_release");
  renamed.titleEn = QStringLiteral("Photo permission");
  const DraftRefresh titleOnly = refreshDraft(draft, renamed);
  EXPECT_FALSE(titleOnly.fieldsChanged);
  FormTemplate moreQuestions = renamed;
  FormFieldDef extra;
  extra.key = QStringLiteral("new_question");
  extra.type = FormFieldType::yesNo;
  moreQuestions.fields.append(extra);
  EXPECT_TRUE(refreshDraft(draft, moreQuestions).fieldsChanged);
}

TEST_F(PatientFormsScreen, EveryLook) {
  FormSubmission draft = patientForm("d1", "patient_registration", false, DateTime::local(2024, 3, 1, 9));
  draft.answers = {{"full_name", "Sara"}};
  runTask(submissions_->saveSubmission(draft, std::nullopt));
  runTask(submissions_->saveSubmission(patientForm("s1", "financial_agreement", true, DateTime::local(2024, 3, 2, 9)),
                                       std::nullopt));
  PatientFormsPage& page = open();
  ASSERT_TRUE(settled());
  ASSERT_TRUE(waitUntil([&] { return page.shownRows().contains("signed:s1"); }));
  // The headings and cards are painted: what they say is read from the list, in each look.
  const auto painted = [&page] {
    QStringList out;
    for (const QString& key : {"heading:suggested", "heading:drafts", "heading:signed", "draft:d1"})
      out << page.shownTexts(key);
    return out.join('|');
  };
  shootAndCheckEveryLook(
      QStringLiteral("forms"), QStringLiteral("patient_forms"), &page,
      [&](bool fa, bool dark) {
        applyLook(&page, fa, dark);
        // The rows are read only after the new look has been handled, or they could still hold the
        // previous language.
        settleEvents();
        const QString shown = painted();
        for (const QString& key :
             fa ? QStringList{QStringLiteral(u"پیشنهاد برای این بیمار"), QStringLiteral(u"پیش‌نویس‌ها"),
                              QStringLiteral(u"امضاشده"), QStringLiteral(u"پیش‌نویس")}
                : QStringList{"Suggested for this patient", "Drafts", "Signed", "Full name: Sara"})
          EXPECT_TRUE(shown.contains(key)) << key.toStdString() << " not painted in " << shown.toStdString();
      },
      [](bool fa) {
        return fa ? QStringList{QStringLiteral(u"فرم‌ها"), QStringLiteral(u"فرم جدید")}
                  : QStringList{"Forms", "New form"};
      });
}

// The read-only view.
class FormView : public PatientFormsScreen {
 protected:
  // Replaces the view on each call, so a reference from an earlier call is dead. The PDF maker
  // given to it writes no file: it notes the language and the clinic it was asked for and returns
  // a path, or throws when fail_ is set.
  FormViewPage& show(const FormSubmission& s) {
    FormViewDeps deps;
    deps.clinicName = [] { return QStringLiteral("Lotus Dental"); };
    deps.pdf = [this](FormSubmission, bool fa, QString patient, QString clinic) -> QCoro::Task<QString> {
      asked_.push_back(fa);
      clinic_ = clinic;
      Q_UNUSED(patient);
      // The lambda is a coroutine, so the exception travels in the task and comes out where the
      // task is awaited. The request has already been noted by then.
      if (fail_) throw std::runtime_error("disk full");
      co_return QStringLiteral("/tmp/form.pdf");
    };
    view_ = std::make_unique<FormViewPage>(s, std::move(deps));
    view_->resize(800, 900);
    view_->show();
    return *view_;
  }
  std::vector<bool> asked_;
  QString clinic_;
  bool fail_ = false;
};

// The language the form was signed in wins over the interface: a form signed in fa gives a Persian
// PDF in an English interface, and the other way round. With no signedLocale the interface
// decides.
TEST_F(FormView, ThePdfFollowsTheLanguageItWasSignedIn) {
  struct Case {
    std::optional<QString> signedLocale;
    bool interfaceFa;
    bool pdfFa;
  };
  const Case cases[] = {
      {"fa", false, true}, {"en", true, false}, {std::nullopt, true, true}, {std::nullopt, false, false}};
  for (const Case& c : cases) {
    FormSubmission s = patientForm("s1", "financial_agreement", true, DateTime::local(2024, 3, 2, 9));
    s.signedLocale = c.signedLocale;
    applyLook(nullptr, c.interfaceFa, false);
    FormViewPage& view = show(s);
    applyLook(&view, c.interfaceFa, false);
    asked_.clear();
    runTask(view.exportPdf());
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0], c.pdfFa) << c.signedLocale.value_or("none").toStdString() << " " << c.interfaceFa;
    EXPECT_EQ(clinic_, "Lotus Dental");
  }
  applyLook(nullptr, false, false);
  // From here on the maker throws; the page has to turn that into a notice, and exportPdf() has to
  // finish normally.
  fail_ = true;
  FormViewPage& view = show(patientForm("s1", "financial_agreement", true, DateTime::local(2024, 3, 2, 9)));
  runTask(view.exportPdf());
  EXPECT_EQ(noticeText(&view), "Export failed");
}

TEST_F(FormView, TheSignatureFromTheFileElseTheStoredCopyElseALine) {
  const QString path = QDir::temp().filePath(QStringLiteral("form_view_signature.png"));
  QImage picture(300, 90, QImage::Format_RGB32);
  picture.fill(Qt::white);
  ASSERT_TRUE(picture.save(path));
  FormSubmission s = patientForm("s1", "financial_agreement", true, DateTime::local(2024, 3, 2, 9));
  s.signaturePath = path;
  s.signatureUrl = QStringLiteral("signatures/s1.png");
  EXPECT_EQ(show(s).signatureArea()->objectName(), "formView:signatureFile");
  // signaturePath still names the removed file from here on. Each show() builds a new view, so the
  // choice is made afresh: the file first, then signatureUrl, then the line for a signature that
  // can't be shown.
  QFile::remove(path);
  EXPECT_EQ(show(s).signatureArea()->objectName(), "formView:signatureStored");
  s.signatureUrl.reset();
  EXPECT_EQ(show(s).signatureArea()->objectName(), "formView:signatureMissing");
  s.requiresSignature = false;
  EXPECT_EQ(show(s).signatureArea(), nullptr) << "no signature rule, none drawn: no area";
  FormSubmission draft = patientForm("d1", "financial_agreement", false, DateTime::local(2024, 3, 2, 9));
  FormViewPage& view = show(draft);
  EXPECT_EQ(view.statusText(), "Draft");
  EXPECT_EQ(view.signatureArea(), nullptr) << "an unsigned draft shows no signature line";
  EXPECT_FALSE(shownTexts(&view).join('|').contains("Signing as"));
}

TEST_F(FormView, AnswersAsTextAndADashForNone) {
  FormSubmission s = patientForm("s1", "patient_registration", true, DateTime::local(2024, 3, 2, 9));
  // Only one question is answered; those without an answer must show as a dash instead of being
  // left out.
  s.answers = {{"full_name", "Sara"}};
  FormViewPage& view = show(s);
  EXPECT_EQ(view.statusText(), "Signed");
  EXPECT_TRUE(view.shownAnswers().contains("Sara"));
  EXPECT_TRUE(view.shownAnswers().contains(QStringLiteral("—")));
  shootAndCheckEveryLook(
      QStringLiteral("forms"), QStringLiteral("form_view"), &view,
      [&](bool fa, bool dark) { applyLook(&view, fa, dark); },
      [](bool fa) {
        return fa ? QStringList{QStringLiteral(u"امضا به‌عنوان"), QStringLiteral(u"خودِ بیمار")}
                  : QStringList{"Signing as: The patient", "Sara Karimi"};
      });
}

}  // namespace
}  // namespace qiv::test
