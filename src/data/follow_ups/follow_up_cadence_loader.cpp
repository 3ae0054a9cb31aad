/*
 * Reads the cadence file on a worker thread and hands the same outcome to every caller. The first
 * ensureLoaded() starts the read and keeps its future; later calls wait on that future or take its
 * finished result.
 */
#include "data/follow_ups/follow_up_cadence_loader.h"

#include "core/utils/worker_run.h"

#include <QFile>
#include <QtConcurrentRun>

namespace qiv {

// Holds either the cadence or the text for the exception, so the worker reports failure as a
// value.
struct FollowUpCadenceLoader::Read {
  std::optional<FollowUpCadence> cadence;
  QString error;
};

namespace {

// Far above any cadence; a file past it is not read into memory.
constexpr qint64 kFileLimit = 1024 * 1024;

std::shared_ptr<const FollowUpCadenceLoader::Read> readCadence(const QString& path) {
  auto out = std::make_shared<FollowUpCadenceLoader::Read>();
  QFile f(path);
  // The size is checked before readAll(); a file of exactly 1 MiB is still accepted.
  if (!f.open(QIODevice::ReadOnly) || f.size() > kFileLimit) {
    out->error = QStringLiteral("follow-up cadence: ") + path + QStringLiteral(" cannot be read");
    return out;
  }
  out->cadence = FollowUpCadence::fromJson(QString::fromUtf8(f.readAll()));
  if (!out->cadence) out->error = QStringLiteral("follow-up cadence: a value of the wrong type");
  return out;
}

}  // namespace

FollowUpCadenceLoader::FollowUpCadenceLoader(QString path) : path_(std::move(path)) {}

QCoro::Task<FollowUpCadence> FollowUpCadenceLoader::ensureLoaded() {
  if (!read_) {
    ++reads_;
    // The path is copied because the worker may still be running after the loader is gone.
    read_ = QtConcurrent::run([path = path_] { return readCadence(path); });
  }
  const QFuture<std::shared_ptr<const Read>> future = *read_;
  co_await finishedWhileOwned(this, QFuture<void>(future));
  const std::shared_ptr<const Read> read = future.result();
  if (!read->cadence) throw FollowUpCadenceError(read->error.toStdString());
  if (!current_) current_ = read->cadence;
  co_return *read->cadence;
}

}  // namespace qiv
