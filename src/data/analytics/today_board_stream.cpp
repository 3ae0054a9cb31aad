/*
 * Turns change notices into board reads that never overlap. start() and refresh() lead to loop(),
 * which awaits the read and emits its result or its failure. While it runs, refresh() only sets
 * again_, and the loop checks that flag after each board. cancel() cannot stop a running read,
 * only keep its result from being emitted.
 */
#include "data/analytics/today_board_stream.h"

#include "core/utils/detached_task.h"

#include <QPointer>

namespace qiv {

TodayBoardStream::TodayBoardStream(Read read, QObject* parent) : QObject(parent), read_(std::move(read)) {}

TodayBoardStream::~TodayBoardStream() { cancel(); }

void TodayBoardStream::start() {
  if (started_ || cancelled_) return;
  started_ = true;
  refresh();
}

void TodayBoardStream::refresh() {
  if (!started_ || cancelled_) return;
  if (running_) {
    again_ = true;
    return;
  }
  // Set before loop() is called, since the coroutine runs at once up to its first suspension.
  running_ = true;
  startDetached(loop(), QStringLiteral("TodayBoard"), QStringLiteral("read the today board"));
}

void TodayBoardStream::cancel() {
  cancelled_ = true;
  for (const QMetaObject::Connection& c : connections_) QObject::disconnect(c);
  connections_.clear();
}

void TodayBoardStream::holdConnection(QMetaObject::Connection connection) {
  if (cancelled_) {
    QObject::disconnect(connection);
    return;
  }
  connections_.append(connection);
}

QCoro::Task<> TodayBoardStream::loop() {
  QPointer<TodayBoardStream> self(this);
  // A copy, so the read outlives a stream deleted while it runs.
  Read read = read_;
  do {
    again_ = false;
    std::exception_ptr failure;
    std::optional<TodayBoard> board;
    try {
      board = co_await read();
    } catch (...) {
      failure = std::current_exception();
    }
    if (!self) co_return;
    if (cancelled_) break;
    if (failure) {
      // The loop ends even when a notice came meanwhile: the next one reads again.
      running_ = false;
      Q_EMIT readFailed(failure);
      co_return;
    }
    Q_EMIT boardRead(*board);
    // A slot of boardRead may have deleted the stream, so members are off limits until this check.
    if (!self) co_return;
  } while (again_ && !cancelled_);
  running_ = false;
}

}  // namespace qiv
