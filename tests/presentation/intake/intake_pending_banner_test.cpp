// The intakes a patient sent, on the patient's intake page over the real
// store: no banner while there are none, one row each (the complaint on one
// line, none when empty), Attach pressed twice making one completed form
// without a signature, one attached elsewhere meanwhile writing nothing, and
// a form made once never made again; the banner in every look.

#include "support/chart_store_fixture.h"
#include "support/ui_test_helpers.h"

#include "data/forms/offline_intake_form_repository.h"
#include "data/forms/offline_pending_intake_repository.h"
#include "presentation/features/intake/intake_form_page.h"
#include "uikit/components/list_row.h"
#include "uikit/components/orvane_button.h"

#include <QTest>

namespace qiv::test {
namespace {

// Builds a submission of patient-1 as a pulled row. The conditions are JSON text inside a string,
// not an array, and updated_at is fixed, so a later version of the row has to set its own.
Json submission(const char* id, const char* submittedAt, const char* complaint) {
  return Json{{"id", id},
              {"patient_id", "patient-1"},
              {"chief_complaint", complaint},
              {"conditions_json", "[\"asthma\"]"},
              {"allergies", "Latex"},
              {"submitted_at", submittedAt},
              {"clinic_id", "clinic-1"},
              {"updated_at", "2024-05-01T10:00:00.000Z"}};
}

// Fixture with the page over both real repositories and no faked call. Submissions come in through
// pullRow(), and what the page writes is read back through forms() and queued().
class PendingBanner : public ChartStoreFixture {
 protected:
  void SetUp() override {
    ChartStoreFixture::SetUp();
    signInAs(UserRole::owner);
    intakes_ = std::make_unique<OfflineIntakeFormRepository>(*db_, *engine_, session_, *permissions_);
    pending_ = std::make_unique<OfflinePendingIntakeRepository>(*db_, *engine_, permissions_.get());
  }
  void TearDown() override {
    // The page goes first because it points into both repositories, which in turn stay alive until
    // the store is closed.
    page_.reset();
    closeStore();
    intakes_.reset();
    pending_.reset();
    ChartStoreFixture::TearDown();
  }
  // Returns void because ASSERT_TRUE needs that; a failure leaves only this helper, not the test.
  // Waiting for the load to end lets a test check the banner at once.
  void open() {
    IntakePageDeps deps;
    deps.intakes = intakes_.get();
    deps.pending = pending_.get();
    deps.permissions = permissions_.get();
    page_ = std::make_unique<IntakeFormPage>(QStringLiteral("patient-1"), std::move(deps));
    applyLook(page_.get(), false, false);
    page_->resize(1000, 700);
    page_->show();
    ASSERT_TRUE(waitUntil([&] { return !page_->loading(); }));
  }
  // Lists the forms that are not deleted; a deleted one can still be read by its id, as the second
  // test does.
  QList<IntakeForm> forms() { return runTask(intakes_->getFormsForPatient(QStringLiteral("patient-1"))); }

  std::unique_ptr<OfflineIntakeFormRepository> intakes_;
  std::unique_ptr<OfflinePendingIntakeRepository> pending_;
  std::unique_ptr<IntakeFormPage> page_;
};

TEST_F(PendingBanner, AttachPressedTwiceMakesOneCompletedFormAndTheRowLeaves) {
  open();
  EXPECT_FALSE(page_->banner()->isVisibleTo(page_.get()));
  // The rows arrive after the page has loaded, so the page has to pick up the change by itself,
  // which is why the test waits for a button.
  pullRow(QStringLiteral("pending_intakes"), submission("p-1", "2024-04-20T08:00:00.000Z", "Broken filling"));
  pullRow(QStringLiteral("pending_intakes"), submission("p-2", "2024-04-01T08:00:00.000Z", ""));
  ASSERT_TRUE(waitUntil([&] { return page_->attachButtonOf(QStringLiteral("p-2")) != nullptr; }));
  EXPECT_TRUE(page_->banner()->isVisibleTo(page_.get()));
  auto* row = page_->findChild<ListRow*>(QStringLiteral("intake-pending:p-2"));
  ASSERT_TRUE(row);
  EXPECT_TRUE(row->title().startsWith(u"Submitted "));

  OrvaneButton* attach = page_->attachButtonOf(QStringLiteral("p-1"));
  QTest::mouseClick(attach, Qt::LeftButton);
  // The button is looked up again because the first press may have rebuilt the row or already
  // removed it. If it is still there, it must be busy and the second press must add nothing.
  if (OrvaneButton* again = page_->attachButtonOf(QStringLiteral("p-1"))) {
    EXPECT_TRUE(again->busy());
    QTest::mouseClick(again, Qt::LeftButton);  // a second press while it runs
  }
  // Waits for the row to leave and for the attach to end, so the counts below are not read
  // halfway.
  ASSERT_TRUE(waitUntil([&] { return !page_->attachButtonOf(QStringLiteral("p-1")) && page_->attaching().isEmpty(); }));
  const QList<IntakeForm> made = forms();
  ASSERT_EQ(made.size(), 1);
  // The form's id comes from the submission's: "p-1" gives "intake-p-1".
  EXPECT_EQ(made[0].id, "intake-p-1");
  EXPECT_EQ(made[0].status, "completed");
  EXPECT_EQ(made[0].allergies, "Latex");
  EXPECT_FALSE(made[0].signedAt);
  // One queued change for each table: the submission's mark and the new form. The pulled rows
  // themselves queue nothing.
  EXPECT_EQ(queued(QStringLiteral("pending_intakes")).size(), 1u);
  EXPECT_EQ(queued(QStringLiteral("intake_forms")).size(), 1u);

  // "p-2" is still waiting at this point, so the banner has a row and an Attach button to show in
  // each look.
  shootAndCheckEveryLook(
      QStringLiteral("intake"), QStringLiteral("intake_pending_banner"), page_.get(),
      [this](bool fa, bool dark) { applyLook(page_.get(), fa, dark); },
      [](bool fa) {
        return QStringList{
            fa ? QStringLiteral(u"ارسال‌شده توسط بیمار") : QStringLiteral("Submitted by patient"),
            fa ? QStringLiteral(u"پیوست") : QStringLiteral("Attach")};
      });
}

TEST_F(PendingBanner, AnAttachElsewhereWritesNothingAndAFormIsNeverMadeTwice) {
  pullRow(QStringLiteral("pending_intakes"), submission("p-1", "2024-04-20T08:00:00.000Z", "Pain"));
  pullRow(QStringLiteral("pending_intakes"), submission("p-3", "2024-04-21T08:00:00.000Z", "Pain"));
  open();
  ASSERT_TRUE(waitUntil([&] { return page_->attachButtonOf(QStringLiteral("p-3")) != nullptr; }));
  // The list runs newest first, so back() is "p-1" of 20 April and front() would be "p-3" of 21
  // April. The copy is taken now, while the row is still unattached.
  const PendingIntake p1 = runTask(pending_->getPendingForPatient(QStringLiteral("patient-1"))).back();
  // Another device attached p-1: the pulled row says so before this tap lands.
  Json attached = submission("p-1", "2024-04-20T08:00:00.000Z", "Pain");
  attached["attached"] = true;
  // One day after the updated_at that submission() sets, which makes this the newer version of the
  // row.
  attached["updated_at"] = "2024-05-02T10:00:00.000Z";
  pullRow(QStringLiteral("pending_intakes"), attached);
  // Called directly with the outdated copy, past the button, so the attach has to notice the
  // stored row's state and not rely on p1.
  runTask(page_->attachPending(p1));
  EXPECT_TRUE(forms().isEmpty());
  EXPECT_TRUE(queued(QStringLiteral("pending_intakes")).empty());

  // A form made from p-3 once, then deleted: the attach only marks it attached.
  const PendingIntake p3 = runTask(pending_->getPendingForPatient(QStringLiteral("patient-1"))).front();
  // With "p-1" attached, "p-3" is the only submission left. The earlier form takes the id that
  // attaching would give it, so the two would meet on the same row.
  IntakeForm earlier = intakeFormFromPending(p3, IntakeForm::idForPending(p3.id), DateTime::local(2024, 4, 22));
  earlier.chiefComplaint = QStringLiteral("Made before");
  runTask(intakes_->saveForm(earlier));
  runTask(intakes_->deleteForm(earlier.id));
  runTask(page_->attachPending(p3));
  EXPECT_TRUE(forms().isEmpty());
  // The deleted form is still there by id with its old text, so the attach neither rewrote it nor
  // brought it back.
  EXPECT_EQ(runTask(intakes_->getFormById(earlier.id))->chiefComplaint, "Made before");
  // The single entry is the mark on "p-3"; attaching "p-1" queued nothing, as checked above.
  EXPECT_EQ(queued(QStringLiteral("pending_intakes")).size(), 1u);
  // Both submissions are attached now, so no row is left and the banner has to hide.
  ASSERT_TRUE(waitUntil([&] { return !page_->banner()->isVisibleTo(page_.get()); }));
}

}  // namespace
}  // namespace qiv::test
