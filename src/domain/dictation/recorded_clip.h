#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <optional>

namespace qiv {

// One finished recording, held in memory until the dictation queue stores it.
struct RecordedClip {
  QByteArray bytes;
  std::chrono::milliseconds duration{0};  // by the recorder's own stopwatch
  std::optional<double> level;            // the loudest level 0..1; absent when no usable reading came
  QString format = QStringLiteral("m4a");
};

}  // namespace qiv
