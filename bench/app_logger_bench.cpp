// A line of the app's log, in the file before the call returns (the log's
// own thread syncs it to the disk), against the floor: the same text appended
// to a plain file and synced (fdatasync) on the calling thread. Goal: within
// 1.5 times the floor (the scrubbing and formatting must stay small beside
// the disk).
#include "bench_goal.h"
#include "core/utils/app_logger.h"
#include "core/utils/app_support_dir.h"

#include <unistd.h>
#include <QFile>
#include <QTemporaryDir>

namespace qiv::bench {
namespace {

void logLine() {
  QTemporaryDir dir;
  AppSupportDir::setResolver([p = dir.path()] { return p; });
  AppLogger::resetForTesting();
  AppLogger::init();
  const QString message = QStringLiteral("pushed 25 rows to patients in 120 ms (user sa***@clinic.example)");
  QFile plain(dir.filePath(QStringLiteral("plain.log")));
  if (!plain.open(QIODevice::Append)) qFatal("cannot open the plain log");
  const QByteArray line =
      QStringLiteral("2026-12-18T04:50:00.000Z INFO SyncEngine: ").toUtf8() + message.toUtf8() + '\n';
  const Paired paired = interleave(
      301, [&] { AppLogger::info(QStringLiteral("SyncEngine"), message); },
      [&] {
        plain.write(line);
        plain.flush();
        ::fdatasync(plain.handle());
      });
  report({QStringLiteral("log line on disk"), millis(paired.subject), millis(paired.baseline), ratioText(paired.ratio),
          QStringLiteral("<= 1.5 times the plain synced write"), paired.ratio.median <= 1.5});
  AppLogger::resetForTesting();
}
QIV_BENCH_GOAL(logLine);

}  // namespace
}  // namespace qiv::bench
