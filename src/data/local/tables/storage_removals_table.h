#pragma once

#include "data/local/table.h"

namespace qiv {

// Objects in the clinic's storage that a deletion here still owes a removal
// (the pictures of a deleted consult case); kept on this device only. A row
// holds the object's address alone and goes once the backend has removed it
// or says it is gone; `tries` counts answered refusals, `retry_at` is the
// earliest time the next one is asked.
#define QIV_STORAGE_REMOVALS_COLUMNS(C)   \
  C(QString, url, "url", col.key())       \
  C(DateTime, queuedAt, "queued_at", col) \
  C(qint64, tries, "tries", col.def(0))   \
  C(std::optional<DateTime>, retryAt, "retry_at", col)
QIV_DECLARE_TABLE(StorageRemovalsTable, "storage_removals", StorageRemovalRow, StorageRemovalsCompanion,
                  QIV_STORAGE_REMOVALS_COLUMNS)

}  // namespace qiv
