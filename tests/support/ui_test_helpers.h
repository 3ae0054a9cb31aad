#pragma once

#include <QDir>
#include <QEventLoop>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <exception>
#include <optional>
#include <qcoro/qcorotask.h>
#include <stdexcept>

namespace qiv::test {

// Runs the event loop until the task completes; rethrows its failure.
template <typename T>
T waitFor(QCoro::Task<T> task, int timeoutMs = 5000) {
  QEventLoop loop;
  std::optional<T> value;
  std::exception_ptr error;
  bool done = false;
  auto runner = [&]() -> QCoro::Task<> {
    try {
      value = co_await std::move(task);
    } catch (...) {
      error = std::current_exception();
    }
    done = true;
    loop.quit();
  };
  auto running = runner();
  if (!done) {
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
  }
  if (error) std::rethrow_exception(error);
  if (!done) throw std::runtime_error("task did not complete in time");
  return std::move(*value);
}

inline void waitFor(QCoro::Task<> task, int timeoutMs = 5000) {
  QEventLoop loop;
  std::exception_ptr error;
  bool done = false;
  auto runner = [&]() -> QCoro::Task<> {
    try {
      co_await std::move(task);
    } catch (...) {
      error = std::current_exception();
    }
    done = true;
    loop.quit();
  };
  auto running = runner();
  if (!done) {
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
  }
  if (error) std::rethrow_exception(error);
  if (!done) throw std::runtime_error("task did not complete in time");
}

// Saves a picture of the widget under the build folder for a person to look at.
inline QString saveScreenshot(QWidget* widget, const QString& name) {
  const QString dir = QStringLiteral(QIV_TEST_BUILD_DIR "/screenshots");
  QDir().mkpath(dir);
  const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
  widget->grab().save(path);
  return path;
}

}  // namespace qiv::test
