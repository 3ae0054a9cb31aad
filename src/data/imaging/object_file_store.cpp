#include "data/imaging/object_file_store.h"

#include <atomic>

namespace qiv {

namespace {
std::atomic<int> uploadsHeld{0};
}  // namespace

UploadInFlight::UploadInFlight() { ++uploadsHeld; }
UploadInFlight::~UploadInFlight() { --uploadsHeld; }
int UploadInFlight::count() { return uploadsHeld.load(); }

QCoro::Task<QString> ObjectFileStore::uploadFile(std::shared_ptr<QIODevice> file, QString extension) {
  co_return co_await uploadBytes(file->readAll(), extension);
}

}  // namespace qiv
