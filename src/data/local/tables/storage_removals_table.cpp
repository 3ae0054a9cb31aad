/*
 * Defines the storage removals table from its header's column list.
 */
#include "data/local/tables/storage_removals_table.h"

namespace qiv {

QIV_DEFINE_TABLE(StorageRemovalsTable, QIV_STORAGE_REMOVALS_COLUMNS)

}  // namespace qiv
