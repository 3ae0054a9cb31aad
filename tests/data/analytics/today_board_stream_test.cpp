/*
 * Drives TodayBoardStream with a fake read that stops at a gate, so each test decides when a read
 * ends and whether it fails. A read raises the gate's counter as it begins, waits for open(), then
 * gives a board or throws, which the stream passes on as boardRead or readFailed. The tests check
 * that notices during a read are merged, that a failure or a cancel drops the pending one, and
 * that nothing runs before start(). The gate is declared before the stream, because the read holds
 * a reference to it. The last test covers the service that answers nothing yet.
 */
#include "data/analytics/today_board_stream.h"
#include "core/errors/not_available_yet.h"
#include "data/analytics/operations_service.h"
#include "support/backend/run_task.h"
#include "support/test_gate.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QSignalSpy>
#include <QTest>

namespace qiv {
namespace {

// Holds each board read until the test lets it finish.
struct BoardGate : test::TestGate {
  // Counts the reads begun, over all streams that share the gate. It goes up before the wait, so a
  // test can check it right after start() without running the event loop.
  int started = 0;
  // Looked at after the gate opens, so a test may set it while a read is already waiting. The read
  // that fails clears it, and the next one succeeds.
  bool failNext = false;
};

TodayBoardStream::Read gatedRead(BoardGate& gate) {
  return [&gate]() -> QCoro::Task<TodayBoard> {
    // The read's own number, kept across the wait and returned as waitingRequests, so a test can
    // tell which read a board came from.
    const int n = ++gate.started;
    co_await qCoro(&gate, &BoardGate::opened);
    if (gate.failNext) {
      gate.failNext = false;
      throw std::runtime_error("read failed");
    }
    TodayBoard board;
    board.waitingRequests = n;
    co_return board;
  };
}

TEST(TodayBoardStreamTest, NothingIsReadBeforeStart) {
  BoardGate gate;
  TodayBoardStream stream(gatedRead(gate));
  stream.refresh();
  QCoreApplication::processEvents();
  EXPECT_EQ(gate.started, 0);
  stream.start();
  EXPECT_EQ(gate.started, 1);
  // The read ends, so its frame does not outlive the test.
  gate.open();
  ASSERT_TRUE(test::waitUntil([&] { return !stream.reading(); }));
}

// Ten refreshes while read 1 waits leave one pending read, not ten. The last board carries 2,
// which shows it came from the second read and not from the first again.
TEST(TodayBoardStreamTest, TenNoticesDuringAReadGiveOneMoreRead) {
  BoardGate gate;
  TodayBoardStream stream(gatedRead(gate));
  QSignalSpy boards(&stream, &TodayBoardStream::boardRead);
  stream.start();
  for (int i = 0; i < 10; ++i) stream.refresh();
  EXPECT_EQ(gate.started, 1);
  gate.open();
  ASSERT_TRUE(test::waitUntil([&] { return gate.started == 2; }));
  ASSERT_EQ(boards.size(), 1);
  gate.open();
  ASSERT_TRUE(test::waitUntil([&] { return boards.size() == 2; }));
  EXPECT_FALSE(stream.reading());
  EXPECT_EQ(gate.started, 2);
  EXPECT_EQ(boards.at(1).at(0).value<TodayBoard>().waitingRequests, 2);
}

TEST(TodayBoardStreamTest, AFailedReadEmitsOnceAndTheNextNoticeReadsAgain) {
  BoardGate gate;
  TodayBoardStream stream(gatedRead(gate));
  QSignalSpy boards(&stream, &TodayBoardStream::boardRead);
  QSignalSpy failures(&stream, &TodayBoardStream::readFailed);
  stream.start();
  stream.refresh();  // pending, but a failure ends the loop
  gate.failNext = true;
  gate.open();
  ASSERT_TRUE(test::waitUntil([&] { return failures.size() == 1; }));
  // Gives a wrongly kept pending read the chance to begin before the counter is checked.
  QCoreApplication::processEvents();
  EXPECT_EQ(gate.started, 1);
  EXPECT_FALSE(stream.reading());
  stream.refresh();
  EXPECT_EQ(gate.started, 2);
  gate.open();
  ASSERT_TRUE(test::waitUntil([&] { return boards.size() == 1; }));
  EXPECT_EQ(failures.size(), 1);
}

// The refresh before cancel() is pending, so opening the gate checks two things: the board of the
// waiting read is not emitted, and no second read follows.
TEST(TodayBoardStreamTest, AReadThatEndsAfterCancelIsDropped) {
  BoardGate gate;
  auto stream = std::make_unique<TodayBoardStream>(gatedRead(gate));
  QSignalSpy boards(stream.get(), &TodayBoardStream::boardRead);
  stream->start();
  stream->refresh();
  stream->cancel();
  gate.open();
  QCoreApplication::processEvents();
  EXPECT_EQ(boards.size(), 0);
  EXPECT_EQ(gate.started, 1);
  stream->refresh();
  EXPECT_EQ(gate.started, 1);
  // Deleting the stream while a read waits drops it too.
  auto second = std::make_unique<TodayBoardStream>(gatedRead(gate));
  second->start();
  second.reset();
  gate.open();
  QCoreApplication::processEvents();
  // One read per stream: the counter stood at 1 from the cancelled stream, and the deleted one
  // made it 2.
  EXPECT_EQ(gate.started, 2);
}

TEST(OperationsServiceNotYetTest, EveryReadSaysNotAvailableInsteadOfAnswering) {
  OperationsServiceNotYet service;
  EXPECT_FALSE(service.available());
  EXPECT_THROW(test::runTask(service.today()), NotAvailableYetException);
  EXPECT_THROW(test::runTask(service.overdueBalances()), NotAvailableYetException);
  EXPECT_THROW(test::runTask(service.patientDerivedStates()), NotAvailableYetException);
  EXPECT_THROW(test::runTask(service.reactivationCandidates()), NotAvailableYetException);
  // The live board has no caller to throw to, so the same exception arrives through readFailed as
  // an exception_ptr and is rethrown here to check its type.
  auto stream = service.watchToday();
  QSignalSpy failures(stream.get(), &TodayBoardStream::readFailed);
  stream->start();
  ASSERT_TRUE(test::waitUntil([&] { return failures.size() == 1; }));
  const auto failure = failures.at(0).at(0).value<std::exception_ptr>();
  EXPECT_THROW(std::rethrow_exception(failure), NotAvailableYetException);
  auto signedVisits = service.watchSignedVisits();
  // No value at all, which a reader can tell from an empty set of signed visits.
  EXPECT_FALSE(signedVisits->value().has_value());
}

}  // namespace
}  // namespace qiv
