/*
 * Runs the confirmations page on an appointment list that the test sets, while its answers go to
 * the fixture's repository. The fixture saves one visit, fills the list, and builds the page with
 * a fixed clock and a permission callback it can switch off later. The tests then wait for loads
 * to finish and read the cards, notices and outbox, so a refused answer shows both as a message
 * and as no queued write.
 */
#include "presentation/features/confirmations/confirmations_page.h"
#include "core/utils/clinic_clock.h"
#include "data/analytics/operations_service.h"
#include "data/appointments/appointment_store_fixture.h"
#include "presentation/features/triage/front_desk_parts.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/ui_test_helpers.h"
#include "uikit/empty/empty_state.h"
#include "uikit/feedback/app_notice.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QTest>

namespace qiv::test {
namespace {

// The list a test sets; the answers go to the real store.
class ConfirmationsOperations : public OperationsServiceNotYet {
 public:
  bool available() const override { return true; }
  QCoro::Task<QList<UnconfirmedAppointment>> upcomingUnconfirmed(Now) override {
    // Read afresh on each call, so a change to `items` reaches the page only with its next load.
    QList<UnconfirmedAppointment> list = items;
    co_return list;
  }
  QList<UnconfirmedAppointment> items;
};

class ConfirmationsPageTest : public AppointmentRepositoryTest {
 protected:
  void SetUp() override {
    AppointmentRepositoryTest::SetUp();
    applyLook(nullptr, false, false);
    // Only v1 is in the store. v2 exists just in the list, without patient id, name or phone, to
    // bring out the card's fallbacks.
    save(visit("v1", nine));
    ops.items = {UnconfirmedAppointment{"v1", "p1", "Sara Ahmadi", nine, "unconfirmed", QStringLiteral("09121234567")},
                 UnconfirmedAppointment{"v2", "", "", nine.add(std::chrono::hours(1)), "sent", std::nullopt}};
  }
  void TearDown() override {
    // The page holds raw pointers to `ops` and the repository, so it goes before the base class
    // tears the store down.
    page_.reset();
    QApplication::processEvents();
    AppointmentRepositoryTest::TearDown();
  }
  ConfirmationsPage* open(bool mayChange, bool fa = false) {
    ConfirmationsPageDeps deps;
    deps.operations = &ops;
    deps.appointments = repo_.get();
    // `mayChange` is copied because the callback outlives this call; `revoked` is read through
    // `this`, so a test can withdraw the right while the page is open.
    deps.canSchedule = [this, mayChange] { return mayChange && !revoked; };
    deps.clock = [this] { return nine.add(-std::chrono::hours(2)); };
    page_ = std::make_unique<ConfirmationsPage>(std::move(deps));
    applyLook(page_.get(), fa, false);
    page_->resize(1000, 700);
    page_->show();
    // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(waitUntil([this] { return page_->loadsDone() >= 1; }));
    return page_.get();
  }
  QString notice() const {
    SnackBarHost* host = SnackBarHost::of(page_->window());
    return host && host->current() ? host->current()->request().message : QString();
  }

  void clearNotices() {
    SnackBarHost* host = SnackBarHost::of(page_->window());
    (void)waitUntil([host] {
      // Closing one notice may let a queued one appear, so each poll closes the current one until
      // none is showing or waiting.
      if (host && host->current()) host->current()->close(false);
      QApplication::processEvents();
      return !host || (!host->current() && host->queued() == 0);
    });
  }

  ConfirmationsOperations ops;
  bool revoked = false;
  std::unique_ptr<ConfirmationsPage> page_;
};

TEST_F(ConfirmationsPageTest, CardsAnswersAndTheirRefusals) {
  open(true);
  ASSERT_EQ(page_->shown(), "list");
  QWidget* first = page_->cardFor("v1");
  EXPECT_EQ(first->findChild<QLabel*>("name")->text(), "Sara Ahmadi");
  EXPECT_EQ(first->findChild<QLabel*>("when")->text(), "Today · " + frontDeskTime(nine, false));
  ASSERT_TRUE(first->findChild<QLabel*>("phone"));
  EXPECT_EQ(page_->cardFor("v2")->findChild<QLabel*>("name")->text(), "Unknown patient");
  EXPECT_EQ(page_->cardFor("v2")->findChild<QLabel*>("phone"), nullptr);

  // The answer the card shows already: nothing written.
  clearOutbox();
  waitFor(page_->setStatus("v1", "unconfirmed"));
  EXPECT_TRUE(queued().empty());

  // Rights withdrawn after the cards were built: the role's sentence, nothing written.
  revoked = true;
  waitFor(page_->setStatus("v1", "confirmed"));
  EXPECT_EQ(notice(),
            "Your role can see the schedule but not change it. Ask an owner or manager to book, move or "
            "cancel.");
  EXPECT_TRUE(queued().empty());
  revoked = false;
  clearNotices();

  // Deleted on another device before the choice: its notice and a new read.
  runTask(repo_->deleteAppointment("v1"));
  // Counted before the answer is given, so a reload that finishes during `setStatus` is still
  // noticed.
  const int loads = page_->loadsDone();
  waitFor(page_->setStatus("v1", "left_message"));
  ASSERT_TRUE(waitUntil([&] { return page_->loadsDone() > loads; }));
  EXPECT_EQ(notice(), "This visit has been deleted. Nothing was changed.");
}

TEST_F(ConfirmationsPageTest, NoMenuWithoutTheRightAndTheEmptyDaysInEachLanguage) {
  open(false);
  EXPECT_EQ(page_->menuButtonFor("v1"), nullptr);
  ops.items.clear();
  page_->reload();
  ASSERT_TRUE(waitUntil([this] { return page_->shown() == u"empty"; }));
  EXPECT_EQ(page_->emptyState()->title(), "No appointments to confirm");
  EXPECT_EQ(page_->emptyState()->message(), "No unconfirmed visits in the next 3 days.");
  // Replaces the first page with a Persian one; `items` is still empty, so its first load already
  // gives the empty state.
  open(true, true);
  EXPECT_EQ(page_->emptyState()->message(),
            QStringLiteral("در ۳ روز آینده نوبت تأییدنشده‌ای نیست."));
}

}  // namespace
}  // namespace qiv::test
