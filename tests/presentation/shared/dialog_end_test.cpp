// How a flow waits on a dialog: it ends once, with the dialog's answer or
// with Rejected when the dialog goes first; it resumes from the event loop,
// never inside the answer or the destruction; and its frame is freed. A
// dialog tied to its page goes at once with the page.

#include "uikit/components/dialog_end.h"
#include "support/backend/run_task.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <memory>

namespace qiv::test {
namespace {

// What a waiting flow saw. `inside` is up while the test answers or deletes
// the dialog: a flow resumed then would run inside that call.
struct WaitSeen {
  bool inside = false;
  bool ended = false;
  bool resumedInside = false;
  int result = -1;
  bool frameFreed = false;
};

// Lives in the flow's frame: its destruction is the frame's.
struct FrameMark {
  WaitSeen* seen;
  ~FrameMark() { seen->frameFreed = true; }
};

QCoro::Task<> flowWaitingOn(QDialog* dialog, WaitSeen* seen) {
  FrameMark mark{seen};
  const int result = co_await dialogEnd(dialog);
  seen->resumedInside = seen->inside;
  seen->result = result;
  seen->ended = true;
}

// Starts the flow and lets it go on by itself, as the screens do: its frame
// is freed only by its own end.
void startWaiting(QDialog* dialog, WaitSeen* seen) { QCoro::Task<> detached = flowWaitingOn(dialog, seen); }

enum class DialogFate {
  accepted,
  rejected,
  doneWithCode,
  deletedWhileOpen,
  deletedInFinishedAfterTheWait,
  deletedInFinishedBeforeTheWait,
  answeredThenDeleted,
  alreadyGone,
};

TEST(DialogEnd, AFlowEndsOnceFromTheEventLoopWhateverBecomesOfItsDialog) {
  const struct {
    const char* name;
    DialogFate fate;
    int expected;
  } cases[] = {
      {"accepted", DialogFate::accepted, QDialog::Accepted},
      {"rejected", DialogFate::rejected, QDialog::Rejected},
      {"done with its own code", DialogFate::doneWithCode, 7},
      {"deleted while open", DialogFate::deletedWhileOpen, QDialog::Rejected},
      // The answer was given before the dialog went.
      {"deleted by a later handler of its answer", DialogFate::deletedInFinishedAfterTheWait, QDialog::Accepted},
      // The wait never hears the answer, only that the dialog went.
      {"deleted by an earlier handler of its answer", DialogFate::deletedInFinishedBeforeTheWait, QDialog::Rejected},
      {"answered, then deleted before the loop ran", DialogFate::answeredThenDeleted, QDialog::Accepted},
      {"gone before the wait", DialogFate::alreadyGone, QDialog::Rejected},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto window = std::make_unique<QWidget>();
    QPointer<QDialog> dialog = new QDialog(window.get());
    WaitSeen seen;
    const auto deleteInside = [&seen, &dialog] {
      seen.inside = true;
      delete dialog.data();
      seen.inside = false;
    };
    if (c.fate == DialogFate::deletedInFinishedBeforeTheWait)
      QObject::connect(dialog, &QDialog::finished, window.get(), deleteInside);
    if (c.fate == DialogFate::alreadyGone) delete dialog.data();
    if (dialog) dialog->open();
    startWaiting(dialog, &seen);
    if (c.fate == DialogFate::deletedInFinishedAfterTheWait)
      QObject::connect(dialog, &QDialog::finished, window.get(), deleteInside);

    seen.inside = true;
    switch (c.fate) {
      case DialogFate::accepted:
      case DialogFate::deletedInFinishedAfterTheWait:
      case DialogFate::deletedInFinishedBeforeTheWait: dialog->accept(); break;
      case DialogFate::rejected: dialog->reject(); break;
      case DialogFate::doneWithCode: dialog->done(7); break;
      case DialogFate::deletedWhileOpen: delete dialog.data(); break;
      case DialogFate::answeredThenDeleted:
        dialog->accept();
        delete dialog.data();
        break;
      case DialogFate::alreadyGone: break;
    }
    seen.inside = false;
    if (c.fate == DialogFate::alreadyGone) {
      EXPECT_TRUE(seen.ended) << "a wait on no dialog ends at once";
    } else {
      EXPECT_FALSE(seen.ended) << "the flow resumed inside the dialog's answer or its destruction";
    }
    settleEvents();
    EXPECT_TRUE(seen.ended) << "the flow still waits";
    EXPECT_FALSE(seen.resumedInside);
    EXPECT_EQ(seen.result, c.expected);
    EXPECT_TRUE(seen.frameFreed) << "the flow's frame was never freed";
    // A late call (the destruction after the answer) must not resume it again.
    seen.ended = false;
    window.reset();
    settleEvents();
    EXPECT_FALSE(seen.ended) << "the flow was resumed twice";
  }
}

TEST(DialogEnd, RunDialogOpensTheDialogAndDeletesItOnceAnswered) {
  auto window = std::make_unique<QWidget>();
  QPointer<QDialog> dialog = new QDialog(window.get());
  QCoro::Task<int> flow = runDialog(dialog);
  ASSERT_TRUE(dialog->isVisible());
  dialog->done(3);
  EXPECT_EQ(runTask(std::move(flow)), 3);
  settleEvents();
  EXPECT_FALSE(dialog) << "the dialog outlived its answer";
}

// The dialog is shown over the window, but what it calls belongs to the
// page: it goes while the page is destroyed, before any event (a click
// already queued) can reach it, and the flow that waited on it ends.
TEST(DialogEnd, ADialogTiedToItsPageGoesAtOnceWithThePage) {
  auto window = std::make_unique<QWidget>();
  auto* page = new QWidget(window.get());
  QPointer<QDialog> dialog = new QDialog(window.get());
  closeWithPage(dialog, page);
  WaitSeen seen;
  dialog->open();
  startWaiting(dialog, &seen);
  delete page;
  EXPECT_FALSE(dialog) << "the dialog outlived its page";
  settleEvents();
  EXPECT_TRUE(seen.ended);
  EXPECT_EQ(seen.result, QDialog::Rejected);
  EXPECT_TRUE(seen.frameFreed);

  // A dialog that ended first leaves nothing behind to go with the page.
  auto* secondPage = new QWidget(window.get());
  QPointer<QDialog> answered = new QDialog(window.get());
  closeWithPage(answered, secondPage);
  delete answered.data();
  delete secondPage;
  EXPECT_EQ(window->findChildren<QDialog*>().size(), 0);
}

}  // namespace
}  // namespace qiv::test
