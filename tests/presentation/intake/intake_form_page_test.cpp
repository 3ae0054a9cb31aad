// A patient's intake forms on the real store: the cards' day, status, signer,
// the delete buttons by the member's rights and the form's state, delete and
// Undo, a tap against a long press (and the context menu's view), and the
// notice while the editor and view are not in this build.

#include "support/chart_store_fixture.h"
#include "support/shown_notice.h"
#include "support/ui_test_helpers.h"

#include "core/utils/app_date.h"
#include "data/forms/offline_intake_form_repository.h"
#include "data/forms/offline_pending_intake_repository.h"
#include "presentation/features/intake/intake_form_page.h"
#include "presentation/shared/records/record_delete.h"
#include "uikit/components/icon_button.h"
#include "uikit/components/list_row.h"
#include "uikit/components/orvane_button.h"
#include "uikit/empty/empty_state.h"
#include "uikit/feedback/app_notice.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QTest>
#include <QTimer>

namespace qiv::test {
namespace {

// Runs the list page over repositories on the fixture's store and follows it as forms are saved,
// deleted and restored. The page redraws by itself after a store change or a new session revision,
// so tests wait for the expected rows instead of reopening it. Delete rights come from two flags
// read by a replaced permission check, while the store itself sees an owner. Screens the page
// would open are recorded as text in opened_, such as "view:done".
class IntakePage : public ChartStoreFixture {
 protected:
  void SetUp() override {
    ChartStoreFixture::SetUp();
    intakes_ = std::make_unique<OfflineIntakeFormRepository>(*db_, *engine_, session_, *permissions_);
    pending_ = std::make_unique<OfflinePendingIntakeRepository>(*db_, *engine_);
    // This check is static and shared beyond the test, and it captures the fixture, so TearDown
    // has to clear it. Any capability other than the two named here is refused.
    RecordDelete::setPermissionCheck([this](const QString& capability, bool) {
      if (capability == u"patientRecordsWrite") return recordsRight_;
      return capability == u"clinicSettingsWrite" && settingsRight_;
    });
    session_.role = UserRole::owner;  // the store's own check lets every write through
    session_.bumpRevision();
  }
  void TearDown() override {
    // A confirmation still open after a failed check is closed first, while the page behind it
    // exists. The events are then processed so that work queued by the closing runs before the
    // page is deleted.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
    QApplication::processEvents();
    page_.reset();
    RecordDelete::setPermissionCheck({});
    closeStore();
    intakes_.reset();
    pending_.reset();
    ChartStoreFixture::TearDown();
  }
  // The signer is filled in for drafts as well, which is what lets a test show that a draft's card
  // leaves the name out.
  void save(const QString& id, bool completed, DateTime createdAt, std::optional<DateTime> signedAt = std::nullopt) {
    IntakeForm f;
    f.id = id;
    f.patientId = QStringLiteral("patient-1");
    f.status = completed ? QStringLiteral("completed") : QStringLiteral("draft");
    f.signerName = QStringLiteral("Sara Karimi");
    f.signedAt = signedAt;
    f.createdAt = createdAt;
    runTask(intakes_->saveForm(f));
  }
  // With withScreens false both functions stay empty, which is how the page learns that there is
  // no editor or view to open. A failed wait in here ends this helper, not the test that called
  // it.
  void open(bool withScreens) {
    IntakePageDeps deps;
    deps.intakes = intakes_.get();
    deps.pending = pending_.get();
    deps.permissions = permissions_.get();
    if (withScreens) {
      deps.openEditor = [this](QWidget*, const QString&, const std::optional<IntakeForm>& f) {
        // No form means the user asked for a new one, recorded as "editor:new".
        opened_ << QStringLiteral("editor:") + (f ? f->id : QStringLiteral("new"));
      };
      deps.openView = [this](QWidget*, const IntakeForm& f) { opened_ << QStringLiteral("view:") + f.id; };
    }
    page_ = std::make_unique<IntakeFormPage>(QStringLiteral("patient-1"), std::move(deps));
    applyLook(page_.get(), false, false);
    page_->resize(1000, 760);
    page_->show();
    ASSERT_TRUE(waitUntil([&] { return !page_->loading(); }));
  }

  std::unique_ptr<OfflineIntakeFormRepository> intakes_;
  std::unique_ptr<OfflinePendingIntakeRepository> pending_;
  std::unique_ptr<IntakeFormPage> page_;
  QStringList opened_;
  bool recordsRight_ = true;
  bool settingsRight_ = false;
};

TEST_F(IntakePage, CardsShowTheDayStatusAndSigner) {
  open(true);
  EXPECT_TRUE(page_->showsEmpty());
  EXPECT_FALSE(page_->newButton()->isVisible());  // the empty panel carries the action
  const DateTime created = DateTime::local(2024, 3, 1, 9, 0);
  const DateTime signedAt = DateTime::local(2024, 3, 5, 10, 0);
  save(QStringLiteral("draft"), false, DateTime::local(2024, 4, 2, 9, 0));
  save(QStringLiteral("done"), true, created, signedAt);
  // The page was opened while empty, so the two rows can appear only if it follows the store.
  ASSERT_TRUE(waitUntil([&] { return page_->shownIds().size() == 2; }));
  EXPECT_EQ(page_->shownIds(), QList<QString>({"draft", "done"}));  // newest created first
  EXPECT_EQ(page_->rowOf(QStringLiteral("draft"))->title(),
            AppDate::formatAt(page_.get(), DateTime::local(2024, 4, 2, 9, 0)));
  EXPECT_TRUE(page_->rowOf(QStringLiteral("draft"))->subtitle().startsWith(QStringLiteral("Draft")));
  EXPECT_FALSE(page_->rowOf(QStringLiteral("draft"))->subtitle().contains(QStringLiteral("Sara")));
  // A signed form is dated by its signature: the card shows 5 March, not the creation day of 1
  // March. The draft above, with no signature, shows its creation day.
  EXPECT_EQ(page_->rowOf(QStringLiteral("done"))->title(), AppDate::formatAt(page_.get(), signedAt));
  EXPECT_TRUE(page_->rowOf(QStringLiteral("done"))->subtitle().startsWith(QStringLiteral("Completed")));
  EXPECT_TRUE(page_->rowOf(QStringLiteral("done"))->subtitle().contains(QStringLiteral("Sara Karimi")));
  shootAndCheckEveryLook(
      QStringLiteral("intake"), QStringLiteral("intake_list"), page_.get(),
      [this](bool fa, bool dark) { applyLook(page_.get(), fa, dark); },
      [](bool fa) {
        // The rows' texts are painted; the header is a label.
        return QStringList{fa ? QStringLiteral(u"فرم‌های پذیرش") : QStringLiteral("Intake forms")};
      });
}

TEST_F(IntakePage, DeleteButtonsFollowTheRightsAndTheFormsState) {
  save(QStringLiteral("draft"), false, DateTime::local(2024, 4, 2, 9, 0));
  save(QStringLiteral("done"), true, DateTime::local(2024, 3, 1, 9, 0), DateTime::local(2024, 3, 5, 10, 0));
  struct Case {
    bool records;
    bool settings;
    bool onDraft;
    bool onCompleted;
  };
  // The settings right alone allows no deletion. The records right allows deleting a draft, and a
  // completed form needs both.
  for (const Case& c : {Case{false, false, false, false}, Case{false, true, false, false},
                        Case{true, false, true, false}, Case{true, true, true, true}}) {
    recordsRight_ = c.records;
    settingsRight_ = c.settings;
    session_.bumpRevision();  // the page redraws with the member's rights
    // The page is opened in the first case and kept for the rest, so the later cases prove that a
    // change of rights reaches a page already on screen.
    if (!page_) open(true);
    ASSERT_TRUE(waitUntil([&] { return page_->shownIds().size() == 2; }));
    // Both buttons are judged in one wait, because right after the change the rows may still be
    // drawn with the rights of the case before.
    ASSERT_TRUE(waitUntil([&] {
      return (page_->deleteButtonOf(QStringLiteral("draft")) != nullptr) == c.onDraft &&
             (page_->deleteButtonOf(QStringLiteral("done")) != nullptr) == c.onCompleted;
    })) << c.records
        << c.settings;
  }
}

TEST_F(IntakePage, ADeletedDraftComesBackWithUndo) {
  save(QStringLiteral("draft"), false, DateTime::local(2024, 4, 2, 9, 0));
  save(QStringLiteral("done"), true, DateTime::local(2024, 3, 1, 9, 0), DateTime::local(2024, 3, 5, 10, 0));
  open(true);
  ASSERT_TRUE(waitUntil([&] { return page_->shownIds().size() == 2; }));
  page_->deleteButtonOf(QStringLiteral("draft"))->click();
  ASSERT_TRUE(waitUntil([] { return RecordDelete::openConfirmation() != nullptr; }));
  // The button is found by its object name, so the step does not depend on the wording or language
  // of the dialog.
  RecordDelete::openConfirmation()->findChild<QAbstractButton*>(QStringLiteral("delete"))->click();
  ASSERT_TRUE(waitUntil([&] { return page_->shownIds() == QList<QString>{QStringLiteral("done")}; }));
  std::optional<NoticeAction> undo;
  // The notice may come later than the row's removal, so the action is fetched again on every try
  // and the one found is kept for the press below.
  ASSERT_TRUE(waitUntil([&] { return (undo = noticeAction(page_.get())).has_value(); }));
  undo->onPressed();
  ASSERT_TRUE(waitUntil([&] { return page_->shownIds().size() == 2; }));
}

TEST_F(IntakePage, ATapOpensALongPressViews) {
  save(QStringLiteral("draft"), false, DateTime::local(2024, 4, 2, 9, 0));
  save(QStringLiteral("done"), true, DateTime::local(2024, 3, 1, 9, 0), DateTime::local(2024, 3, 5, 10, 0));
  open(true);
  ASSERT_TRUE(waitUntil([&] { return page_->shownIds().size() == 2; }));
  ListRow* draft = page_->rowOf(QStringLiteral("draft"));
  QTest::mouseClick(draft, Qt::LeftButton, {}, QPoint(40, 20));
  QTest::mouseClick(page_->rowOf(QStringLiteral("done")), Qt::LeftButton, {}, QPoint(40, 20));
  // The same tap leads to different screens: a draft goes to the editor, a completed form to the
  // view.
  EXPECT_EQ(opened_, QStringList({"editor:draft", "view:done"}));  // a completed form opens read-only

  // Held for the long press: the view, and its release is no tap.
  opened_.clear();
  QTest::mousePress(draft, Qt::LeftButton, {}, QPoint(40, 20));
  // Checked before the wait, so that a press which never started the timer fails here at once and
  // not after a timeout.
  ASSERT_TRUE(page_->holdTimer()->isActive());
  EXPECT_EQ(page_->holdTimer()->interval(), IntakeFormPage::kLongPressMs);
  ASSERT_TRUE(waitUntil([&] { return !opened_.isEmpty(); }));
  QTest::mouseRelease(draft, Qt::LeftButton, {}, QPoint(40, 20));
  // The full list shows that letting go added no "editor:draft" after the view had opened.
  EXPECT_EQ(opened_, QStringList({"view:draft"}));
  // The context menu offers the same view.
  draft->actions().value(0)->trigger();
  EXPECT_EQ(opened_, QStringList({"view:draft", "view:draft"}));
}

TEST_F(IntakePage, WithoutTheEditorATapSaysItIsNotAvailableYet) {
  save(QStringLiteral("draft"), false, DateTime::local(2024, 4, 2, 9, 0));
  open(false);
  ASSERT_TRUE(waitUntil([&] { return page_->shownIds().size() == 1; }));
  // With no editor to open, the button for a new form is hidden, although the list is not empty.
  EXPECT_FALSE(page_->newButton()->isVisible());
  QTest::mouseClick(page_->rowOf(QStringLiteral("draft")), Qt::LeftButton, {}, QPoint(40, 20));
  ASSERT_TRUE(waitUntil([&] { return noticeText(page_.get()).contains(QStringLiteral("not available yet")); }));
}

// The empty page asks for what this member can do from it: send the intake
// link where it is offered, else fill a form in with the patient, else wait
// for one. Before, it asked to send a form on a build with no way to send one.
TEST_F(IntakePage, TheEmptyPageAsksOnlyForWhatCanBeDoneHere) {
  // The rows go from least to most the member can do. In the last one both ways are open, and the
  // message about sending wins over the one about filling in.
  const struct {
    bool editor;
    bool link;
    const char* message;
    QString persian;
  } cases[] = {
      {false, false, "The intake forms this patient fills in will appear here.",
       QStringLiteral(
           "فرم‌های پذیرشی که این بیمار پر می‌کند اینجا دیده می‌شوند.")},
      {true, false, "Fill in an intake form with the patient to collect medical history.",
       QStringLiteral("برای ثبت سابقهٔ پزشکی، فرم پذیرش را همراه بیمار پر کنید.")},
      {true, true, "Send an intake form to collect medical history.",
       QStringLiteral("برای دریافت سابقهٔ پزشکی، فرم پذیرش بفرستید.")},
  };
  for (const auto& c : cases) {
    // Adds the row's message to any failure inside the loop, which tells which of the three cases
    // broke.
    SCOPED_TRACE(c.message);
    IntakePageDeps deps;
    deps.intakes = intakes_.get();
    deps.pending = pending_.get();
    deps.permissions = permissions_.get();
    // An empty function is enough, since the page's text depends on whether an editor is set and
    // nothing here opens it.
    if (c.editor) deps.openEditor = [](QWidget*, const QString&, const std::optional<IntakeForm>&) {};
    // The channel, the right to contact patients and the sending function are supplied together;
    // the cases without a link leave all three at their defaults.
    if (c.link) {
      deps.channel = PatientChannel::email;
      deps.mayContactPatients = [] { return true; };
      deps.sendLink = [](QString, QString, QString) -> QCoro::Task<IntakeLinkSent> { co_return IntakeLinkSent::sent; };
    }
    page_ = std::make_unique<IntakeFormPage>(QStringLiteral("patient-1"), std::move(deps));
    applyLook(page_.get(), false, false);
    page_->resize(1000, 760);
    page_->show();
    ASSERT_TRUE(waitUntil([&] { return !page_->loading(); }));
    EXPECT_TRUE(page_->empty()->isVisible());
    EXPECT_EQ(page_->empty()->message(), QString::fromLatin1(c.message));
    EXPECT_EQ(page_->sendButton()->isVisible(), c.link);
    // The language is switched on the page already shown, so the empty message must be translated
    // again without a reload.
    applyLook(page_.get(), true, false);
    EXPECT_EQ(page_->empty()->message(), c.persian);
  }
}

}  // namespace
}  // namespace qiv::test
