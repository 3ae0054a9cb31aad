#include "data/imaging/object_file_store.h"

namespace qiv {

QCoro::Task<QString> ObjectFileStore::uploadFile(std::shared_ptr<QIODevice> file, QString extension) {
  co_return co_await uploadBytes(file->readAll(), extension);
}

}  // namespace qiv
