#include "data/imaging/object_file_store.h"

#include "core/errors/app_exception.h"

#include <QHash>
#include <QMutex>

namespace qiv {

namespace {

QMutex marksLock;

// How many holders mark each path; a path can be marked twice (a retry of
// a film that kept its file).
QHash<QString, int>& marks() {
  static QHash<QString, int> held;
  return held;
}

}  // namespace

UploadInFlight::UploadInFlight(QString localPath) : path_(std::move(localPath)) {
  const QMutexLocker lock(&marksLock);
  ++marks()[path_];
}

UploadInFlight::~UploadInFlight() {
  const QMutexLocker lock(&marksLock);
  if (--marks()[path_] <= 0) marks().remove(path_);
}

bool UploadInFlight::held(const QString& localPath) {
  const QMutexLocker lock(&marksLock);
  return marks().contains(localPath);
}

QCoro::Task<QString> ObjectFileStore::uploadFile(std::shared_ptr<QIODevice> file, QString extension) {
  co_return co_await uploadBytes(file->readAll(), extension);
}

QCoro::Task<> ObjectFileStore::removeObject(QString) {
  throw AppException(QStringLiteral("this storage removes no objects"));
  co_return;
}

}  // namespace qiv
