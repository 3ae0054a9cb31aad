/*
 * Splits a range into slices that the caller and helpers from the global pool claim from one
 * shared counter, until none is left or one has thrown. The counter, the failure flag and the
 * error live in the caller's frame, so every helper is waited for before the function returns or
 * raises.
 */
#include "core/utils/slices_on_cores.h"

#include <QFuture>
#include <QList>
#include <QMutex>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <atomic>
#include <exception>

namespace qiv {

void forEachSliceOnCores(qsizetype count, qsizetype slice, const std::function<void(qsizetype, qsizetype)>& work) {
  if (count <= 0) return;
  slice = std::max<qsizetype>(slice, 1);
  // Rounded up: 10 items in slices of 4 give 3, the last one holding items 8 and 9.
  const qsizetype slices = (count + slice - 1) / slice;
  if (slices == 1) {
    work(0, count);
    return;
  }
  std::atomic<qsizetype> next{0};
  std::atomic<bool> failed{false};
  QMutex errorLock;
  std::exception_ptr error;
  const auto drain = [&] {
    try {
      for (qsizetype from; !failed.load(std::memory_order_relaxed) && (from = next.fetch_add(slice)) < count;)
        work(from, std::min(from + slice, count));
    } catch (...) {
      const QMutexLocker lock(&errorLock);
      if (!error) error = std::current_exception();
      failed = true;
    }
  };
  // A helper the pool cannot start before the slices run out is taken back
  // by waitForFinished and finds nothing left to do.
  const qsizetype helpers = std::min<qsizetype>(slices, std::max(QThread::idealThreadCount(), 1)) - 1;
  QList<QFuture<void>> running;
  running.reserve(helpers);
  for (qsizetype h = 0; h < helpers; ++h) running.append(QtConcurrent::run(QThreadPool::globalInstance(), drain));
  drain();
  for (QFuture<void>& helper : running) helper.waitForFinished();
  if (error) std::rethrow_exception(error);
}

}  // namespace qiv
