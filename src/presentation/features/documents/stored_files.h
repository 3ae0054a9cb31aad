#pragma once

#include "data/documents/document_storage.h"
#include "data/imaging/object_file_store.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <optional>

namespace qiv {

// The largest file fetched from object storage: as large as a document may be.
inline constexpr qint64 kStoredFileBudget = DocumentStorage::kMaxFileBytes;

// The bytes of a file a record keeps both on this device (`path`) and in
// object storage (`url`): the local file first, else a signed download, each
// network step within `limit`. The download goes over https only (plain http
// only from this device's loopback) and stops past `budget` bytes. Never
// throws; nothing when neither can be had.
QCoro::Task<std::optional<QByteArray>> signatureBytes(ObjectFileStore* store, std::optional<QString> url,
                                                      std::chrono::milliseconds limit,
                                                      std::optional<QString> path = std::nullopt,
                                                      qint64 budget = kStoredFileBudget);

}  // namespace qiv
