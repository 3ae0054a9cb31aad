/*
 * Checks that requests made in one turn of the event loop end in a single later run. Each test
 * gives an Owner its own QueuedOnce and delivers the posted events by hand, so no event loop has
 * to run.
 */
#include "uikit/layout/queued_once.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>

namespace qiv {
namespace {

// An owner as the screens have it: the remake a member of its own.
struct Owner : QObject {
  explicit Owner(std::function<void(Owner&)> body = {})
      : body(std::move(body)), remake(this, [this] {
          ++runs;
          if (this->body) this->body(*this);
        }) {}

  int runs = 0;
  std::function<void(Owner&)> body;
  // Declared last, so it is built after body and destroyed before it.
  QueuedOnce remake;
};

// Qt delivers queued calls as MetaCall events, so sending just those to the receiver stands for
// one turn.
void runPosted(QObject* receiver) { QCoreApplication::sendPostedEvents(receiver, QEvent::MetaCall); }

TEST(QueuedOnceTest, RequestsOfOneTurnRunOnceOnTheNext) {
  Owner owner;
  owner.remake.request();
  owner.remake.request();
  owner.remake.request();
  EXPECT_EQ(owner.runs, 0) << "never at once: the sweep may still hold the widgets";
  EXPECT_TRUE(owner.remake.pending());
  runPosted(&owner);
  EXPECT_EQ(owner.runs, 1);
  EXPECT_FALSE(owner.remake.pending());
  runPosted(&owner);
  EXPECT_EQ(owner.runs, 1);
  // Once run, a new request runs again.
  owner.remake.request();
  runPosted(&owner);
  EXPECT_EQ(owner.runs, 2);
}

TEST(QueuedOnceTest, ARequestDuringTheRunQueuesOneMore) {
  bool pendingInside = false;
  Owner owner([&](Owner& self) {
    // runs is raised before the body is called: the first run sees 1 and requests again, the
    // second sees 2 and stops. The two inner requests count as one.
    if (self.runs > 1) return;
    self.remake.request();
    self.remake.request();
    pendingInside = self.remake.pending();
  });
  owner.remake.request();
  for (int turn = 0; turn < 5 && owner.remake.pending(); ++turn) runPosted(&owner);
  EXPECT_TRUE(pendingInside);
  EXPECT_EQ(owner.runs, 2);
  EXPECT_FALSE(owner.remake.pending());
}

TEST(QueuedOnceTest, AnOwnerGoneBeforeTheTurnRunsNothing) {
  int runs = 0;
  auto* owner = new Owner([&](Owner&) { ++runs; });
  owner->remake.request();
  delete owner;
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(runs, 0);
}

}  // namespace
}  // namespace qiv
