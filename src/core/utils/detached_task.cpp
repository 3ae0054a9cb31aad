#include "core/utils/detached_task.h"

#include "core/utils/app_logger.h"

#include <exception>

namespace qiv {

namespace {

// Owns the started task: the frame of this coroutine holds it (the arguments
// are copied into the frame), so it lives until the task ends even though
// the returned Task is dropped at once.
QCoro::Task<> awaitAndLog(QCoro::Task<> task, QString tag, QString what) {
  try {
    co_await std::move(task);
  } catch (...) {
    AppLogger::failure(tag, what + QStringLiteral(" failed"), std::current_exception());
  }
}

}  // namespace

void startDetached(QCoro::Task<> task, const QString& tag, const QString& what) {
  awaitAndLog(std::move(task), tag, what);
}

}  // namespace qiv
