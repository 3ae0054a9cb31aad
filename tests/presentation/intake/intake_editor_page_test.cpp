// A user reaches IntakeEditorPage and IntakeViewPage from a patient's intake
// forms page (a form's row, its long press, New intake form), which pushes
// them as the composition root wires it; the intake app test drives both.
// The intake editor and view over the real store, driven by events: an
// unsigned completion writes nothing and never turns busy, a draft never
// keeps a signature and keeps its id and creation time, a signed one stores
// its picture, a form completed meanwhile is refused (its picture removed);
// the view's answers and signature by source, and "Update in a new form";
// every look of both.

#include "support/chart_store_fixture.h"
#include "support/shown_notice.h"
#include "support/ui_test_helpers.h"

#include "data/forms/offline_intake_form_repository.h"
#include "data/imaging/radiograph_storage.h"
#include "presentation/features/intake/intake_editor_page.h"
#include "presentation/features/intake/intake_view_page.h"
#include "uikit/components/orvane_button.h"
#include "uikit/feedback/fresh_values.h"
#include "uikit/signature/signature_pad.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

namespace qiv::test {
namespace {

class IntakeScreens : public ChartStoreFixture {
 protected:
  void SetUp() override {
    ChartStoreFixture::SetUp();
    session_.role = UserRole::owner;
    session_.bumpRevision();
    intakes_ = std::make_unique<OfflineIntakeFormRepository>(*db_, *engine_, session_, *permissions_);
    host_ = std::make_unique<QWidget>();
    // The layout installs itself on the host given as its parent, which owns it from then on;
    // openEditor and openView add their pages through host_->layout().
    new QVBoxLayout(host_.get());
    host_->resize(1000, 900);
    applyLook(host_.get(), false, false);
    host_->show();
    // The folder may already hold files, so pictures() subtracts this listing to find the ones
    // written since.
    picturesBefore_ = QDir(RadiographStorage::folder()).entryList(QDir::Files);
  }
  // Order matters: the host goes first and takes the open page with it, as the page was given a
  // raw pointer to the repository. The store is then closed before the repository that works on it
  // is released, and the base fixture comes last.
  void TearDown() override {
    host_.reset();
    closeStore();
    intakes_.reset();
    ChartStoreFixture::TearDown();
  }
  IntakeEditorPage* openEditor(std::optional<IntakeForm> form = std::nullopt) {
    delete shown_;
    // The fixed clock is what lets a test expect signedAt to be exactly 1 March 2025, 10:00.
    IntakeEditorDeps deps{intakes_.get(), &files_, [] { return DateTime::local(2025, 3, 1, 10, 0); }};
    auto* page = new IntakeEditorPage(QStringLiteral("patient-1"), std::move(form), deps, host_.get());
    shown_ = page;
    host_->layout()->addWidget(page);
    page->show();
    return page;
  }
  IntakeViewPage* openView(const IntakeForm& form) {
    delete shown_;
    IntakeViewDeps deps;
    deps.intakes = intakes_.get();
    deps.mayWrite = [] { return true; };
    // A month later than the editor's clock, so a new draft's creation time can be told from that
    // of the form it came from.
    deps.now = [] { return DateTime::local(2025, 4, 1, 9, 0); };
    deps.openEditor = [this](QWidget*, const IntakeForm& draft) { drafts_ << draft; };
    // The form is taken by value so the coroutine holds its own copy. The call is recorded before
    // the throw, so a failed export leaves an entry as well.
    deps.exportPdf = [this](IntakeForm form, bool fa) -> QCoro::Task<> {
      exported_ << form.id + (fa ? QStringLiteral(":fa") : QStringLiteral(":en"));
      if (exportFails_) throw std::runtime_error("disk full");
      co_return;
    };
    auto* page = new IntakeViewPage(form, deps, host_.get());
    shown_ = page;
    host_->layout()->addWidget(page);
    page->show();
    return page;
  }
  // Draws one stroke straight on the pad, without mouse events: a start point and one more to make
  // a line.
  static void sign(IntakeEditorPage* page) {
    page->signature()->startStroke({10, 10});
    page->signature()->appendPoint({80, 40});
  }
  QList<IntakeForm> stored() { return runTask(intakes_->getFormsForPatient(QStringLiteral("patient-1"))); }
  // The signature pictures this test wrote.
  QStringList pictures() {
    QStringList now = QDir(RadiographStorage::folder()).entryList(QDir::Files);
    for (const QString& before : picturesBefore_) now.removeAll(before);
    return now;
  }

  std::unique_ptr<OfflineIntakeFormRepository> intakes_;
  RadiographStorage files_;
  std::unique_ptr<QWidget> host_;
  // A QPointer turns null when the host deletes the page, so the delete at the next opening never
  // hits a page that is already gone.
  QPointer<QWidget> shown_;
  QList<IntakeForm> drafts_;
  QStringList picturesBefore_;
  QStringList exported_;
  bool exportFails_ = false;
};

TEST_F(IntakeScreens, AnUnsignedCompletionWritesNothingAndADraftNeverKeepsASignature) {
  IntakeEditorPage* page = openEditor();
  QTest::mouseClick(page->conditionChip(QStringLiteral("anticoagulants")), Qt::LeftButton);
  QTest::mouseClick(page->conditionChip(QStringLiteral("diabetes")), Qt::LeftButton);
  QTest::keyClicks(page->allergies(), QStringLiteral(" penicillin "));
  QTest::mouseClick(page->completeButton(), Qt::LeftButton);
  // Read straight after the click with no waiting: the missing signature is meant to stop the
  // completion before any saving begins.
  EXPECT_FALSE(page->saving());
  EXPECT_EQ(noticeText(page), "Please sign before saving.");
  EXPECT_TRUE(stored().isEmpty());

  sign(page);  // drawn, yet a draft carries none
  QTest::mouseClick(page->draftButton(), Qt::LeftButton);
  // The click only starts the save, so the test has to wait for the row to appear before reading
  // it.
  ASSERT_TRUE(waitUntil([&] { return stored().size() == 1; }));
  const IntakeForm draft = stored()[0];
  EXPECT_EQ(draft.status, "draft");
  EXPECT_EQ(draft.conditions, QList<QString>({"anticoagulants", "diabetes"}));  // in the order ticked
  EXPECT_EQ(draft.allergies, "penicillin");
  EXPECT_FALSE(draft.signaturePath);
  EXPECT_FALSE(draft.signedAt);
  EXPECT_TRUE(pictures().isEmpty());

  // The same draft saved again keeps its id and creation time; completing it stores the picture.
  page = openEditor(draft);
  EXPECT_TRUE(page->signature()->isEmpty());  // every opening starts a fresh pad
  EXPECT_TRUE(page->conditionChip(QStringLiteral("diabetes"))->isChecked());
  page->signer()->setText(QStringLiteral("Sara Karimi"));
  sign(page);
  runTask(page->save(true));
  const QList<IntakeForm> after = stored();
  // Still one row: completing the draft updated it under the same id instead of adding a second
  // form.
  ASSERT_EQ(after.size(), 1);
  EXPECT_EQ(after[0].id, draft.id);
  EXPECT_EQ(after[0].createdAt, draft.createdAt);
  EXPECT_EQ(after[0].status, "completed");
  EXPECT_EQ(after[0].signerName, "Sara Karimi");
  EXPECT_EQ(after[0].signedAt, DateTime::local(2025, 3, 1, 10, 0));
  ASSERT_TRUE(after[0].signaturePath);
  EXPECT_TRUE(QFile::exists(*after[0].signaturePath));
}

// An unreadable list differs from an empty one, which would claim the patient has no conditions.
// The flag must therefore survive a save that did not touch the chips, and the first ticked chip
// clears it and hides the notice at once.
TEST_F(IntakeScreens, AnUnreadConditionsListStaysUnreadUntilAChipIsTicked) {
  IntakeForm unread;
  unread.id = QStringLiteral("unread-draft");
  unread.patientId = QStringLiteral("patient-1");
  unread.conditionsUnreadable = true;
  unread.createdAt = DateTime::local(2025, 3, 1, 9, 0);
  IntakeEditorPage* page = openEditor(unread);
  EXPECT_TRUE(page->unreadableNotice()->isVisible());
  QTest::mouseClick(page->draftButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return stored().size() == 1; }));
  EXPECT_TRUE(stored()[0].conditionsUnreadable);  // saved untouched: still unknown, never "none"

  // Asked again: the ticked answer replaces the unread one.
  page = openEditor(stored()[0]);
  ASSERT_TRUE(page->conditionsUnreadable());
  QTest::mouseClick(page->conditionChip(QStringLiteral("asthma")), Qt::LeftButton);
  EXPECT_FALSE(page->conditionsUnreadable());
  EXPECT_FALSE(page->unreadableNotice()->isVisible());
  runTask(page->save(false));
  ASSERT_EQ(stored().size(), 1);
  EXPECT_FALSE(stored()[0].conditionsUnreadable);
  EXPECT_EQ(stored()[0].conditions, QList<QString>({"asthma"}));
}

TEST_F(IntakeScreens, AFormCompletedMeanwhileIsNotWrittenOverAndItsPictureGoes) {
  IntakeForm draft;
  draft.id = QStringLiteral("i-1");
  draft.patientId = QStringLiteral("patient-1");
  draft.createdAt = DateTime::local(2025, 2, 1, 9, 0);
  runTask(intakes_->saveForm(draft));
  IntakeEditorPage* page = openEditor(draft);
  // Another device completes it while this editor is open.
  IntakeForm elsewhere = draft;
  elsewhere.status = QStringLiteral("completed");
  elsewhere.chiefComplaint = QStringLiteral("Signed elsewhere");
  // Written through the repository and not the open page, so the editor still holds the draft as
  // it was when opened.
  runTask(intakes_->saveForm(elsewhere));
  // Both ways of saving must be refused. The pad is signed just for the completion, because an
  // unsigned one would be stopped by the request to sign and never reach this check.
  for (const bool complete : {false, true}) {
    page->chiefComplaint()->setPlainText(QStringLiteral("Typed here"));
    if (complete) sign(page);
    runTask(page->save(complete));
    EXPECT_TRUE(noticeText(page).startsWith(u"This intake was completed and signed on another device")) << complete;
    EXPECT_FALSE(page->saving());
    // Without this the second pass could be satisfied by the notice left from the first.
    clearNotices(page);
  }
  EXPECT_EQ(stored()[0].chiefComplaint, "Signed elsewhere");
  EXPECT_TRUE(pictures().isEmpty());  // the refused completion's picture removed
  // The store refuses a second completion from the editor even when the read above had not seen it.
  elsewhere.chiefComplaint = QStringLiteral("Twice");
  // The two saves differ: saveEditedForm throws for a form that is already completed, while
  // saveForm takes the same form and writes it.
  EXPECT_THROW(runTask(intakes_->saveEditedForm(elsewhere)), IntakeFormCompletedException);
  runTask(intakes_->saveForm(elsewhere));  // the plain save keeps its narrower rule

  // A completion the store refuses (no right to the patient's records) leaves no picture behind.
  signInAs(UserRole::lab);
  page = openEditor();
  sign(page);
  runTask(page->save(true));
  EXPECT_FALSE(noticeText(page).isEmpty());
  EXPECT_FALSE(page->saving());
  EXPECT_EQ(stored().size(), 1);
  EXPECT_TRUE(pictures().isEmpty());
  EXPECT_FALSE(page->signature()->isEmpty());  // the pad stays as it was
}

// Another device changed the answers while the editor stood open: the
// patient's completion signs nothing, the answers as they stand are shown
// first (hers kept where she answered too, the other shown under it), her
// picture goes, and a signature again over what it shows stands.
TEST_F(IntakeScreens, ACompletionOverAnswersChangedSinceTheEditorOpenedShowsThemFirst) {
  IntakeForm draft;
  draft.id = QStringLiteral("i-1");
  draft.patientId = QStringLiteral("patient-1");
  draft.allergies = QStringLiteral("Latex");
  draft.conditions = {QStringLiteral("diabetes")};
  draft.createdAt = DateTime::local(2025, 2, 1, 9, 0);
  runTask(intakes_->saveForm(draft));
  IntakeEditorPage* page = openEditor(draft);
  IntakeForm elsewhere = draft;
  elsewhere.allergies = QStringLiteral("Latex, penicillin");
  elsewhere.medications = QStringLiteral("Aspirin 80 mg");
  elsewhere.conditions = {QStringLiteral("diabetes"), QStringLiteral("asthma")};
  elsewhere.isSmoker = true;
  runTask(intakes_->saveForm(elsewhere));

  page->chiefComplaint()->setPlainText(QStringLiteral("Loose filling"));
  page->medications()->setPlainText(QStringLiteral("Metformin 500 mg"));
  QTest::mouseClick(page->conditionChip(QStringLiteral("hypertension")), Qt::LeftButton);
  sign(page);
  runTask(page->save(true));
  EXPECT_TRUE(noticeText(page).startsWith(u"This intake changed on another device while it was open"))
      << noticeText(page).toStdString();
  // The list names the answers the other device changed. The chief complaint is missing from it
  // because that one was changed in this editor alone.
  EXPECT_TRUE(
      noticeText(page).endsWith(u"Changed there: Current medications, Allergies, Smoker / tobacco use, "
                                u"Medical conditions."))
      << noticeText(page).toStdString();
  EXPECT_FALSE(page->saving());
  EXPECT_EQ(stored()[0].status, "draft");
  EXPECT_EQ(stored()[0].medications, "Aspirin 80 mg") << "nothing of the refused completion was written";
  EXPECT_TRUE(pictures().isEmpty());
  // The pad is emptied because the signature was given over answers that have since changed; a
  // refusal for missing rights leaves the drawing in place.
  EXPECT_TRUE(page->signature()->isEmpty()) << "signed again over what it shows";
  EXPECT_EQ(page->allergies()->toPlainText(), "Latex, penicillin");
  EXPECT_TRUE(page->smoker()->isChecked());
  EXPECT_EQ(page->chiefComplaint()->toPlainText(), "Loose filling");
  EXPECT_EQ(page->medications()->toPlainText(), "Metformin 500 mg") << "both answered: hers stays";
  // Medications started empty and were filled in on both sides, so this is the one true clash: the
  // typed text stays in the field and the mark carries the other value.
  FreshValueMark* mark = page->findChild<FreshValueMark*>();
  ASSERT_TRUE(mark);
  EXPECT_TRUE(mark->isVisible());
  EXPECT_EQ(mark->clash().column, "medications");
  EXPECT_EQ(mark->clash().theirs, Json("Aspirin 80 mg"));
  // Both sides' additions are kept. The draft had diabetes, the other device added asthma and this
  // editor hypertension, which gives diabetes, asthma, hypertension.
  EXPECT_EQ(page->conditions(),
            QList<QString>({QStringLiteral("diabetes"), QStringLiteral("asthma"), QStringLiteral("hypertension")}));
  EXPECT_TRUE(page->conditionChip(QStringLiteral("asthma"))->isChecked());

  clearNotices(page);
  sign(page);
  // The second attempt goes through because the stored form has not changed since its answers were
  // shown, and what is stored is the merged set.
  runTask(page->save(true));
  const IntakeForm done = stored()[0];
  EXPECT_EQ(done.status, "completed");
  EXPECT_EQ(done.allergies, "Latex, penicillin");
  EXPECT_EQ(done.medications, "Metformin 500 mg");
  EXPECT_EQ(done.chiefComplaint, "Loose filling");
  // The answer is optional, so it is compared with a set value: an unanswered question is not the
  // same as a no.
  EXPECT_EQ(done.isSmoker, std::optional(true));
  EXPECT_EQ(done.conditions,
            QList<QString>({QStringLiteral("diabetes"), QStringLiteral("asthma"), QStringLiteral("hypertension")}));
}

TEST_F(IntakeScreens, TheViewShowsEachAnswerAndTheSignatureFromTheFirstSourceThatFits) {
  IntakeForm f;
  f.id = QStringLiteral("i-2");
  f.patientId = QStringLiteral("patient-1");
  f.conditions = {QStringLiteral("asthma"), QStringLiteral("old_code")};
  f.isSmoker = true;
  f.status = QStringLiteral("completed");
  f.createdAt = DateTime::local(2025, 2, 1, 9, 0);
  IntakeViewPage* view = openView(f);
  EXPECT_TRUE(view->lines().contains(QStringLiteral("Chief complaint / reason for visit: None reported")));
  // A condition code the app has no label for is shown as it is stored, so no answer drops out of
  // the view.
  EXPECT_TRUE(view->lines().contains(QStringLiteral("Medical conditions: Asthma, old_code")));
  EXPECT_TRUE(view->lines().contains(QStringLiteral("Smoker / tobacco use: Yes")));
  EXPECT_EQ(view->signatureShown(), IntakeViewPage::SignatureShown::noSignature);

  // A real picture file is needed for the local case, so a stroke is drawn in memory, exported as
  // PNG and saved through the storage class.
  const QString picture = files_.saveBytes(
      *[] {
        SignatureController c;
        c.startStroke({1, 1});
        c.appendPoint({50, 20});
        return c.exportPng();
      }(),
      QStringLiteral("png"));
  // The cases run from most to least available. With both a path and a URL the local file wins; a
  // path whose file is gone, with no URL, gives notLoaded; a URL alone gives uploaded; nothing at
  // all gives noSignature.
  const struct {
    std::optional<QString> path;
    std::optional<QString> url;
    std::optional<DateTime> signedAt;
    IntakeViewPage::SignatureShown shown;
  } cases[] = {
      {picture, QStringLiteral("signatures/x.png"), DateTime::local(2025, 2, 2, 9, 0),
       IntakeViewPage::SignatureShown::localFile},
      {QStringLiteral("/gone/sig.png"), std::nullopt, DateTime::local(2025, 2, 2, 9, 0),
       IntakeViewPage::SignatureShown::notLoaded},
      {std::nullopt, QStringLiteral("signatures/x.png"), DateTime::local(2025, 2, 2, 9, 0),
       IntakeViewPage::SignatureShown::uploaded},
      {std::nullopt, std::nullopt, std::nullopt, IntakeViewPage::SignatureShown::noSignature},
  };
  // Each pass deletes the page before it, so view points nowhere until it is assigned again below.
  // The form leaves the loop with the last case's empty signature fields.
  for (const auto& c : cases) {
    f.signaturePath = c.path;
    f.signatureUrl = c.url;
    f.signedAt = c.signedAt;
    EXPECT_EQ(openView(f)->signatureShown(), c.shown);
  }

  // A completed form is carried into a new draft; a draft offers no update.
  view = openView(f);
  // isVisibleTo asks whether the button would show if the page did, so the answer does not depend
  // on the window being on screen.
  ASSERT_TRUE(view->updateButton()->isVisibleTo(view));
  QTest::mouseClick(view->updateButton(), Qt::LeftButton);
  ASSERT_EQ(drafts_.size(), 1);
  EXPECT_NE(drafts_[0].id, f.id);
  EXPECT_EQ(drafts_[0].status, "draft");
  EXPECT_EQ(drafts_[0].createdAt, DateTime::local(2025, 4, 1, 9, 0));
  EXPECT_EQ(drafts_[0].conditions, f.conditions);
  f.status = QStringLiteral("draft");
  view = openView(f);
  EXPECT_FALSE(view->updateButton()->isVisibleTo(view));
  EXPECT_TRUE(view->lines().contains(QStringLiteral("Draft")));
  // A draft is not expected to be signed, so it has no signature section, unlike a completed form,
  // which reports the missing signature.
  EXPECT_EQ(view->signatureShown(), IntakeViewPage::SignatureShown::none);

  // Export: in the interface language; a failure says so.
  runTask(view->exportPdf());
  EXPECT_EQ(exported_, QStringList({"i-2:en"}));
  EXPECT_TRUE(noticeText(view).isEmpty());
  exportFails_ = true;
  runTask(view->exportPdf());
  EXPECT_EQ(noticeText(view), "Export failed");
  // The button must come out of its busy state after a failure too, or the export could not be
  // tried again.
  EXPECT_FALSE(view->exportButton()->busy());
}

TEST_F(IntakeScreens, EveryLookOfTheEditorAndTheView) {
  IntakeForm f;
  f.id = QStringLiteral("i-3");
  f.patientId = QStringLiteral("patient-1");
  f.chiefComplaint = QStringLiteral("Pain on chewing");
  f.conditions = {QStringLiteral("diabetes"), QStringLiteral("anticoagulants")};
  f.allergies = QStringLiteral("Penicillin");
  f.status = QStringLiteral("completed");
  f.signerName = QStringLiteral("Sara Karimi");
  f.signedAt = DateTime::local(2025, 3, 1, 10, 0);
  f.createdAt = DateTime::local(2025, 3, 1, 9, 0);
  shootAndCheckEveryLook(
      QStringLiteral("intake"), QStringLiteral("intake_editor"), host_.get(),
      [&](bool fa, bool dark) {
        applyLook(host_.get(), fa, dark);
        // The page is opened anew after the look is applied, so each shot is of a page built in
        // that language and theme.
        openEditor(f);
      },
      [](bool fa) {
        return fa ? QStringList{QStringLiteral(u"فرم پذیرش"),
                                QStringLiteral(u"بیماری‌های زمینه‌ای"),
                                QStringLiteral(u"تکمیل و امضا")}
                  : QStringList{QStringLiteral("Intake form"), QStringLiteral("Medical conditions"),
                                QStringLiteral("Complete & sign")};
      });
  shootAndCheckEveryLook(
      QStringLiteral("intake"), QStringLiteral("intake_view"), host_.get(),
      [&](bool fa, bool dark) {
        applyLook(host_.get(), fa, dark);
        openView(f);
      },
      [](bool fa) {
        return fa ? QStringList{QStringLiteral(u"فرم پذیرش"), QStringLiteral(u"حساسیت‌ها"),
                                QStringLiteral(u"امضا شد")}
                  : QStringList{QStringLiteral("Intake form"), QStringLiteral("Allergies"), QStringLiteral("Signed")};
      });
}

}  // namespace
}  // namespace qiv::test
