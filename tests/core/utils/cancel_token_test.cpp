/*
 * Checks that copies of a CancelToken share one stop, that its signal fires once however often
 * cancel is called, and that a receiver is told in its own thread.
 */
#include "core/utils/cancel_token.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <thread>

namespace qiv {
namespace {

// A job's own failure, carrying what it was made with.
struct JobStopped {
  int step;
};

TEST(CancelTokenTest, CopiesShareOneStopToldOnceAndThrowTheJobsOwnFailure) {
  const CancelToken job;
  const CancelToken copy = job;
  int told = 0;
  QObject receiver;
  QObject::connect(job.signal(), &CancelSignal::cancelled, &receiver, [&told] { ++told; });
  EXPECT_NO_THROW(job.throwIfCancelled<JobStopped>(1));
  EXPECT_EQ(copy, job);
  EXPECT_NE(CancelToken(), job) << "another job's token is not this one";

  // Cancelling the copy must stop the original.
  copy.cancel();
  copy.cancel();
  EXPECT_TRUE(job.isCancelled());
  EXPECT_EQ(told, 1) << "a second cancel tells nobody again";
  EXPECT_FALSE(CancelToken().isCancelled());
  try {
    // The arguments build the failure that is thrown, so 7 comes back as its step.
    job.throwIfCancelled<JobStopped>(7);
    ADD_FAILURE() << "a cancelled token let the job go on";
  } catch (const JobStopped& stopped) {
    EXPECT_EQ(stopped.step, 7);
  }
}

TEST(CancelTokenTest, ACancelFromAnotherThreadReachesEachReceiverInItsOwnThread) {
  const CancelToken job;
  QObject receiver;
  QList<QThread*> toldOn;
  // With the receiver as context, a signal emitted in another thread is queued for the receiver's
  // thread.
  QObject::connect(job.signal(), &CancelSignal::cancelled, &receiver,
                   [&toldOn] { toldOn.append(QThread::currentThread()); });
  std::thread worker([job] {
    job.cancel();
    job.cancel();
  });
  // Both cancels are over after the join, so only the delivery is still pending.
  worker.join();
  EXPECT_TRUE(job.isCancelled());
  EXPECT_TRUE(toldOn.isEmpty()) << "told in the worker's thread";
  // Runs the queued call; two cancels give one entry.
  QCoreApplication::processEvents();
  EXPECT_EQ(toldOn, QList<QThread*>{QThread::currentThread()});
}

}  // namespace
}  // namespace qiv
