#pragma once

#include "support/backend/run_task.h"

#include <QDir>
#include <QImage>
#include <QWidget>

namespace qiv::test {

// Runs the event loop until the task completes; rethrows its failure.
template <typename T>
T waitFor(QCoro::Task<T> task, int timeoutMs = 5000) {
  return runTask(std::move(task), std::chrono::milliseconds(timeoutMs));
}

inline void waitFor(QCoro::Task<> task, int timeoutMs = 5000) {
  runTask(std::move(task), std::chrono::milliseconds(timeoutMs));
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
