// A device's software dropping a batch into the watched export folder: a
// writer thread writes 1,000 files of 500 KB at once (each in a few chunks,
// as a program saving a film does), and the watcher the radiology workspace
// uses delivers them to a counting listener; by notices, and again polled as
// a network share is. Against a baseline in the same run that lists the
// folder and reads each file once. Goals: all 1,000 delivered whole (the
// bytes equal the final file), each within 3 s of its last write (5 s
// polled).
#include "data/capture/hot_folder_watcher.h"

#include "bench_goal.h"
#include "support/backend/run_task.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <atomic>
#include <mutex>
#include <thread>

namespace {

using namespace qiv;

constexpr int kFiles = 1000;
constexpr qsizetype kBytes = 500 * 1024;
constexpr int kChunks = 4;

QByteArray contentOf(int index) { return QByteArray(kBytes, char(index % 251)); }

struct Batch {
  int delivered = 0;
  int whole = 0;
  double worstLatency = 0;
  double seconds = 0;
};

Batch dropBatch(bool polled) {
  QTemporaryDir root;
  const QString folder = QDir(root.path()).filePath(QStringLiteral("exports"));
  QDir().mkpath(folder);
  HotFolderWatcher watcher(nullptr, {nullptr, [polled](const QString&) { return polled; }});
  QElapsedTimer clock;
  clock.start();
  std::mutex lock;
  QHash<QString, qint64> lastWrite;
  Batch batch;
  test::runTask(watcher.start(folder, [&](QString path, QByteArray bytes) -> QCoro::Task<> {
    const qint64 at = clock.nsecsElapsed();
    const int index = QFileInfo(path).baseName().toInt();
    ++batch.delivered;
    if (bytes == contentOf(index)) ++batch.whole;
    std::lock_guard guard(lock);
    batch.worstLatency = std::max(batch.worstLatency, (at - lastWrite.value(path)) / 1e9);
    co_return;
  }));
  std::thread writer([&] {
    for (int i = 0; i < kFiles; ++i) {
      const QString path = QDir(folder).filePath(QStringLiteral("%1.jpg").arg(i));
      const QByteArray bytes = contentOf(i);
      QFile file(path);
      if (!file.open(QIODevice::WriteOnly)) continue;
      for (int c = 0; c < kChunks; ++c) {
        file.write(bytes.constData() + c * (kBytes / kChunks), kBytes / kChunks);
        file.flush();
      }
      file.close();
      std::lock_guard guard(lock);
      lastWrite.insert(path, clock.nsecsElapsed());
    }
  });
  bench::spinUntil([&] { return batch.delivered >= kFiles; }, 120000);
  writer.join();
  batch.seconds = clock.nsecsElapsed() / 1e9;
  test::runTask(watcher.stop());
  return batch;
}

// The baseline: the same batch, listed once and each file read once.
double listAndRead() {
  QTemporaryDir root;
  for (int i = 0; i < kFiles; ++i) {
    QFile file(QDir(root.path()).filePath(QStringLiteral("%1.jpg").arg(i)));
    if (file.open(QIODevice::WriteOnly)) file.write(contentOf(i));
  }
  QElapsedTimer clock;
  clock.start();
  qsizetype total = 0;
  for (const QFileInfo& entry : QDir(root.path()).entryInfoList(QDir::Files)) {
    QFile file(entry.filePath());
    if (file.open(QIODevice::ReadOnly)) total += file.readAll().size();
  }
  return total == qsizetype(kFiles) * kBytes ? clock.nsecsElapsed() / 1e9 : -1;
}

void batchIntoTheWatchedFolder() {
  const double baseline = listAndRead();
  for (const bool polled : {false, true}) {
    const Batch batch = dropBatch(polled);
    const double limit = polled ? 5.0 : 3.0;
    bench::report({polled ? QStringLiteral("1,000 files of 500 KB into a polled folder (a share)")
                          : QStringLiteral("1,000 files of 500 KB into a watched folder"),
                   QStringLiteral("%1 delivered, %2 whole, worst %3 s after the last write, all in %4 s")
                       .arg(batch.delivered)
                       .arg(batch.whole)
                       .arg(batch.worstLatency, 0, 'f', 2)
                       .arg(batch.seconds, 0, 'f', 2),
                   QStringLiteral("%1 ms list and read once").arg(baseline * 1000, 0, 'f', 0), QStringLiteral("-"),
                   QStringLiteral("all delivered whole, each <= %1 s").arg(limit, 0, 'f', 0),
                   baseline > 0 && batch.delivered == kFiles && batch.whole == kFiles && batch.worstLatency <= limit});
  }
}
QIV_BENCH_GOAL(batchIntoTheWatchedFolder);

}  // namespace
